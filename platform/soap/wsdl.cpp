/*
 * Describes a contract as text, appended piece by piece to one string: WriteWsdl for client tools,
 * WriteServicePage for people. The parts of the WSDL refer to each other by name, from the service
 * to the binding, on to the portType, its messages and the types of the schema, so a name has to
 * be built the same way where it is declared and where it is referred to. Values from the contract
 * go through Attr or AppendEscapedText; only fixed markup is appended directly.
 */
#include "platform/soap/wsdl.h"

#include "platform/soap/namespaces.h"
#include "platform/soap/xml_text.h"

namespace plat::soap {
namespace {

// Prefixes inside the WSDL: the interface's namespace and the types'.
std::string TypeRef(const Type& type) {
  // The prefixes are those WriteWsdl binds on the root element: a simple type named string gives
  // xs:string, a declared type TItem gives ns1:TItem.
  return (type.IsSimple() ? "xs:" : "ns1:") + type.Name;
}

// Adds the leading space itself, so callers leave the tag open and close it after the last
// attribute. Only the value is escaped; the name goes in as it stands.
void Attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendEscapedAttribute(out, value);
  out += '"';
}

void WriteSchema(std::string& out, const Contract& contract) {
  out += "<types><xs:schema";
  Attr(out, "targetNamespace", contract.TypesNamespace());
  // Replaces, within the schema, the default namespace that WriteWsdl sets on the root, which is
  // why the schema's own elements carry the xs prefix.
  Attr(out, "xmlns", contract.TypesNamespace());
  out += "><xs:import";
  // The array types below derive from soapenc:Array and refer to soapenc:arrayType, which belong
  // to this imported namespace.
  Attr(out, "namespace", kEncodingNamespace);
  out += "/>";
  for (const auto& t : contract.Types()) {
    switch (t->Kind) {
      case TypeKind::Enumeration:
        out += "<xs:simpleType";
        Attr(out, "name", t->Name);
        out += "><xs:restriction base=\"xs:string\">";
        for (const auto& id : t->Identifiers) {
          out += "<xs:enumeration";
          Attr(out, "value", id);
          out += "/>";
        }
        out += "</xs:restriction></xs:simpleType>";
        break;
      case TypeKind::Class:
        out += "<xs:complexType";
        Attr(out, "name", t->Name);
        out += "><xs:sequence>";
        for (const auto& p : t->Properties) {
          out += "<xs:element";
          Attr(out, "name", p.Name);
          Attr(out, "type", TypeRef(*p.PropertyType));
          out += "/>";
        }
        out += "</xs:sequence></xs:complexType>";
        break;
      case TypeKind::Array:
        out += "<xs:complexType";
        Attr(out, "name", t->Name);
        // The items are declared as well as the arrayType, so that clients
        // that build arrays from the schema accept empty ones.
        out +=
            "><xs:complexContent><xs:restriction base=\"soapenc:Array\"><xs:sequence>"
            "<xs:element name=\"item\"";
        Attr(out, "type", TypeRef(*t->Element));
        out +=
            " minOccurs=\"0\" maxOccurs=\"unbounded\"/></xs:sequence>"
            "<xs:attribute ref=\"soapenc:arrayType\"";
        // An array of TItem gives ns1:TItem[], with the length left open, whereas an answer states
        // it. The attribute needs its prefix, since an attribute without one belongs to no
        // namespace.
        Attr(out, "wsdl:arrayType", TypeRef(*t->Element) + "[]");
        out += "/></xs:restriction></xs:complexContent></xs:complexType>";
        break;
      // Other kinds get no declaration; TypeRef takes simple types from XML Schema itself.
      default:
        break;
    }
  }
  out += "</xs:schema></types>";
}

// Serves input and output alike, so both directions of an operation declare the same encoding and
// namespace.
void WriteBody(std::string& out, const Contract& contract) {
  out += "<soap:body use=\"encoded\"";
  Attr(out, "encodingStyle", kEncodingNamespace);
  Attr(out, "namespace", contract.Namespace());
  out += "/>";
}

}  // namespace

std::string WriteWsdl(const Contract& contract, std::string_view endpoint) {
  const std::string& name = contract.InterfaceName();
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<definitions";
  Attr(out, "xmlns", kWsdlNamespace);
  // Bound a second time, because the default namespace covers unprefixed elements but not the
  // wsdl:arrayType attribute in the schema.
  Attr(out, "xmlns:wsdl", kWsdlNamespace);
  Attr(out, "xmlns:xs", kSchemaNamespace);
  Attr(out, "xmlns:soap", kWsdlSoapNamespace);
  Attr(out, "xmlns:soapenc", kEncodingNamespace);
  Attr(out, "xmlns:tns", contract.Namespace());
  Attr(out, "xmlns:ns1", contract.TypesNamespace());
  Attr(out, "name", name + "service");
  Attr(out, "targetNamespace", contract.Namespace());
  out += ">";
  WriteSchema(out, contract);

  // An operation Add gives the messages AddRequest and AddResponse, which the portType below
  // refers to as tns:AddRequest and tns:AddResponse. Without a result, AddResponse is still
  // written, but has no part.
  for (const auto& op : contract.Operations()) {
    out += "<message";
    Attr(out, "name", op->Name + "Request");
    out += ">";
    for (const auto& p : op->Parameters) {
      out += "<part";
      Attr(out, "name", p.Name);
      Attr(out, "type", TypeRef(*p.ParameterType));
      out += "/>";
    }
    out += "</message><message";
    Attr(out, "name", op->Name + "Response");
    out += ">";
    if (op->Result) {
      // The same name WriteResponse gives the element that holds the result.
      out += "<part name=\"return\"";
      Attr(out, "type", TypeRef(*op->Result));
      out += "/>";
    }
    out += "</message>";
  }

  out += "<portType";
  Attr(out, "name", name);
  out += ">";
  for (const auto& op : contract.Operations()) {
    out += "<operation";
    Attr(out, "name", op->Name);
    out += "><input";
    Attr(out, "message", "tns:" + op->Name + "Request");
    out += "/><output";
    Attr(out, "message", "tns:" + op->Name + "Response");
    out += "/></operation>";
  }
  out += "</portType><binding";
  // An interface ICalc gives the binding ICalcbinding, whose type points back to the portType as
  // tns:ICalc; the port at the end names this binding in turn.
  Attr(out, "name", name + "binding");
  Attr(out, "type", "tns:" + name);
  out += "><soap:binding style=\"rpc\"";
  Attr(out, "transport", kHttpTransport);
  out += "/>";
  for (const auto& op : contract.Operations()) {
    out += "<operation";
    Attr(out, "name", op->Name);
    out += "><soap:operation";
    Attr(out, "soapAction", contract.SoapAction(*op));
    out += " style=\"rpc\"/><input>";
    WriteBody(out, contract);
    out += "</input><output>";
    WriteBody(out, contract);
    out += "</output></operation>";
  }
  out += "</binding><service";
  Attr(out, "name", name + "service");
  out += "><port";
  Attr(out, "name", name + "Port");
  Attr(out, "binding", "tns:" + name + "binding");
  out += "><soap:address";
  Attr(out, "location", endpoint);
  out += "/></port></service></definitions>";
  return out;
}

std::string WriteServicePage(const Contract& contract, std::string_view wsdlPath) {
  const std::string& name = contract.InterfaceName();
  std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
  AppendEscapedText(out, name);
  out +=
      "</title><style>body{font-family:sans-serif;margin:2em}li{margin:.3em 0}"
      ".operation{font-weight:bold}.type{color:#555}</style></head><body><h1>";
  AppendEscapedText(out, name);
  out += "</h1><p>Namespace: <code>";
  AppendEscapedText(out, contract.Namespace());
  out += "</code></p><p>WSDL: <a id=\"wsdl\"";
  // The path is written twice, each time under the rules of its place: as an attribute here, as
  // text inside the link.
  Attr(out, "href", wsdlPath);
  out += ">";
  AppendEscapedText(out, wsdlPath);
  out += "</a></p><h2>Operations</h2><ol id=\"operations\">";
  for (const auto& op : contract.Operations()) {
    out += "<li><span class=\"operation\">";
    AppendEscapedText(out, op->Name);
    out += "</span>(";
    for (std::size_t k = 0; k < op->Parameters.size(); ++k) {
      if (k) out += ", ";
      out += "<span class=\"parameter\">";
      AppendEscapedText(out, op->Parameters[k].Name);
      out += "</span>: <span class=\"type\">";
      AppendEscapedText(out, op->Parameters[k].ParameterType->Name);
      out += "</span>";
    }
    out += ")";
    if (op->Result) {
      out += ": <span class=\"type\">";
      AppendEscapedText(out, op->Result->Name);
      out += "</span>";
    }
    out += "</li>";
  }
  out += "</ol></body></html>\n";
  return out;
}

}  // namespace plat::soap
