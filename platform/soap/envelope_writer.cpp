/*
 * Builds the XML text of an answer or a fault by appending to one string. WriteResponse opens the
 * envelope, hands the result to a Writer and closes the envelope; the contract's type steers the
 * walk, since a Value does not say which member is in use. Values set to multi-ref leave only an
 * href in place and join a pending list, which FlushReferences writes out afterwards. That list
 * holds pointers, so the result has to stay alive and unchanged until the last flush.
 */
#include "platform/soap/envelope_writer.h"

#include <charconv>
#include <cmath>

#include "platform/rtl/base64.h"
#include "platform/soap/fault.h"
#include "platform/soap/namespaces.h"
#include "platform/soap/xml_text.h"

namespace plat::soap {
namespace {

// Prefixes of the envelope: the interface's namespace and the types'.
constexpr char kOpPrefix[] = "NS1";
constexpr char kTypesPrefix[] = "NS2";

// `typesNamespace` empty: a fault, which has no encoded content.
std::string EnvelopeStart(std::string_view typesNamespace) {
  // The types' prefix and the encodingStyle go in together or not at all. With an empty namespace,
  // as WriteFault passes, NS2 stays undeclared, so what follows must not name a type of the
  // contract.
  const bool encoded = !typesNamespace.empty();
  std::string s =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
  s += kEnvelopeNamespace;
  s += "\" xmlns:xsd=\"";
  s += kSchemaNamespace;
  s += "\" xmlns:xsi=\"";
  s += kSchemaInstanceNamespace;
  s += "\" xmlns:SOAP-ENC=\"";
  s += kEncodingNamespace;
  s += "\"";
  if (encoded) {
    s += " xmlns:";
    s += kTypesPrefix;
    s += "=\"";
    AppendEscapedAttribute(s, typesNamespace);
    s += "\"";
  }
  s += "><SOAP-ENV:Body";
  if (encoded) {
    s += " SOAP-ENV:encodingStyle=\"";
    s += kEncodingNamespace;
    s += "\"";
  }
  s += ">";
  return s;
}

constexpr char kEnvelopeEnd[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// Relies on the prefixes EnvelopeStart declares: a simple type named string gives xsd:string,
// another type named TItem gives NS2:TItem.
std::string QualifiedTypeName(const Type& type) {
  if (type.IsSimple()) return "xsd:" + type.Name;
  return std::string(kTypesPrefix) + ":" + type.Name;
}

// Spells the special values as XML Schema does. For the rest to_chars gives the shortest digits
// that read back as the same double, whatever the locale; that takes at most 24 characters, so the
// buffer cannot run out.
void AppendDouble(std::string& out, double d) {
  if (std::isnan(d)) {
    out += "NaN";
  } else if (std::isinf(d)) {
    out += d < 0 ? "-INF" : "INF";
  } else {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
  }
}

class Writer {
 public:
  Writer(const WriterOptions& options) : options_(options) {}

  // Writes <name ...>value</name>, or a reference to a multi-ref element
  // written later.
  void Element(std::string& out, const std::string& name, const Type& type, const Value& value) {
    const bool multiRef = (type.Kind == TypeKind::Class && options_.MultiRefObjects) ||
                          (type.Kind == TypeKind::Array && options_.MultiRefArrays);
    if (multiRef) {
      // Ids count up from 1 over the whole answer; the pending entry keeps the number so that the
      // element written later matches this href.
      const int id = ++lastId_;
      out += "<" + name + " href=\"#" + std::to_string(id) + "\"/>";
      pending_.push_back({id, &type, &value});
      return;
    }
    out += "<" + name;
    TypeAttributes(out, type, value);
    out += ">";
    Content(out, type, value);
    out += "</" + name + ">";
  }

  // The multi-ref elements, including those their content refers to.
  void FlushReferences(std::string& out) {
    // The size is read anew each round because Content may append through Element: with id 1 an
    // array of two multi-ref objects, ids 2 and 3 are queued while it is written, and the loop
    // reaches both.
    for (std::size_t k = 0; k < pending_.size(); ++k) {
      const Pending p = pending_[k];  // the list grows while we write
      const std::string name = QualifiedTypeName(*p.type);
      out += "<" + name + " id=\"" + std::to_string(p.id) + "\"";
      TypeAttributes(out, *p.type, *p.value);
      out += ">";
      Content(out, *p.type, *p.value);
      out += "</" + name + ">";
    }
    pending_.clear();
  }

 private:
  struct Pending {
    int id;
    const Type* type;
    const Value* value;
  };

  void TypeAttributes(std::string& out, const Type& type, const Value& value) {
    if (type.Kind == TypeKind::Array) {
      // Typed as the declared array type (derived from SOAP-ENC:Array), so
      // that readers apply its item declarations.
      out += " xsi:type=\"" + QualifiedTypeName(type) + "\" SOAP-ENC:arrayType=\"" +
             QualifiedTypeName(*type.Element) + "[" + std::to_string(value.Items.size()) + "]\"";
    } else {
      out += " xsi:type=\"" + QualifiedTypeName(type) + "\"";
    }
  }

  void Content(std::string& out, const Type& type, const Value& value) {
    switch (type.Kind) {
      case TypeKind::String:
        // A document no client can read is not written.
        RequireAnswerText(value.Text);
        AppendEscapedText(out, value.Text);
        break;
      case TypeKind::Integer:
        out += std::to_string(value.Integer);
        break;
      case TypeKind::Double:
        AppendDouble(out, value.Real);
        break;
      case TypeKind::Boolean:
        out += value.Integer != 0 ? "true" : "false";
        break;
      case TypeKind::Bytes:
        AppendBase64(out, value.Bytes.data(), value.Bytes.size());
        break;
      case TypeKind::Enumeration:
        // The lower bound is tested before the cast to an unsigned index. With three identifiers,
        // ordinal 2 gives the third one, while 3 and -1 go out as numbers, a form ReadRequest also
        // takes.
        if (value.Integer >= 0 &&
            value.Integer < static_cast<std::int64_t>(type.Identifiers.size())) {
          out += type.Identifiers[static_cast<std::size_t>(value.Integer)];
        } else {
          out += std::to_string(value.Integer);
        }
        break;
      case TypeKind::Class:
        for (std::size_t k = 0; k < type.Properties.size(); ++k) {
          // Static because Element may keep its address in the pending list past this call. An
          // object with fewer items than its type has properties still gets an element for each,
          // the rest with the values of an empty Value.
          static const Value empty;
          Element(out, type.Properties[k].Name, *type.Properties[k].PropertyType,
                  k < value.Items.size() ? value.Items[k] : empty);
        }
        break;
      case TypeKind::Array:
        for (const auto& item : value.Items) Element(out, "item", *type.Element, item);
        break;
    }
  }

  const WriterOptions& options_;
  int lastId_ = 0;
  std::vector<Pending> pending_;
};

}  // namespace

std::string WriteResponse(const Contract& contract, const Operation& operation, const Value& result,
                          const WriterOptions& options) {
  std::string out = EnvelopeStart(contract.TypesNamespace());
  // A large byte array is most of the answer: room for it at once, rather
  // than the doublings of a growing text.
  if (!result.Bytes.empty()) out.reserve(out.size() + (result.Bytes.size() + 2) / 3 * 4 + 1024);
  const std::string name = std::string(kOpPrefix) + ":" + operation.Name + "Response";
  out += "<" + name + " xmlns:" + kOpPrefix + "=\"";
  AppendEscapedAttribute(out, contract.Namespace());
  out += "\">";
  Writer writer(options);
  if (operation.Result) writer.Element(out, "return", *operation.Result, result);
  // Writes the multi-ref elements inside the answer element and empties the list, so the flush
  // after the closing tag adds nothing. With RefNodesInBody set, that later flush writes them
  // beside the answer instead.
  if (!options.RefNodesInBody) writer.FlushReferences(out);
  out += "</" + name + ">";
  writer.FlushReferences(out);
  out += kEnvelopeEnd;
  return out;
}

std::string WriteFault(FaultCode code, const std::string& message) {
  std::string out = EnvelopeStart("");
  out += "<SOAP-ENV:Fault><faultcode>SOAP-ENV:";
  out += code == FaultCode::VersionMismatch ? "VersionMismatch"
         : code == FaultCode::Client        ? "Client"
                                            : "Server";
  out += "</faultcode><faultstring>";
  // Characters XML cannot carry are replaced here, not refused as in Content, so a bad character
  // in the message does not raise another Fault.
  AppendEscapedText(out, message);
  out += "</faultstring></SOAP-ENV:Fault>";
  out += kEnvelopeEnd;
  return out;
}

}  // namespace plat::soap
