/*
 * Builds the description of one SOAP interface as it is declared: its types, its operations and
 * the namespaces that name them. Declared types and operations are held through unique_ptr, so the
 * references the Add methods return stay valid while the vectors grow, for as long as the Contract
 * lives. A type has to be added before a property, an array, a parameter or a result can point to
 * it. The simple types are shared statics that no Contract owns.
 */
#include "platform/soap/contract.h"

namespace plat::soap {
namespace {

Type Simple(TypeKind kind, const char* name) {
  Type t;
  t.Kind = kind;
  t.Name = name;
  return t;
}

}  // namespace

// Members initialize in the order the header declares them, so interfaceName_ is already set when
// namespace_ reads it. Unit "Shop" with interface "IOrders" gives "urn:Shop-IOrders" and
// "urn:Shop".
Contract::Contract(std::string unitName, std::string interfaceName)
    : interfaceName_(std::move(interfaceName)),
      namespace_("urn:" + unitName + "-" + interfaceName_),
      typesNamespace_("urn:" + unitName) {}

const Type& Contract::String() {
  static const Type t = Simple(TypeKind::String, "string");
  return t;
}
const Type& Contract::Integer() {
  static const Type t = Simple(TypeKind::Integer, "int");
  return t;
}
const Type& Contract::Double() {
  static const Type t = Simple(TypeKind::Double, "double");
  return t;
}
const Type& Contract::Boolean() {
  static const Type t = Simple(TypeKind::Boolean, "boolean");
  return t;
}
const Type& Contract::Bytes() {
  static const Type t = Simple(TypeKind::Bytes, "base64Binary");
  return t;
}

const Type& Contract::AddEnumeration(std::string name, std::vector<std::string> identifiers) {
  auto t = std::make_unique<Type>();
  t->Kind = TypeKind::Enumeration;
  t->Name = std::move(name);
  t->Identifiers = std::move(identifiers);
  types_.push_back(std::move(t));
  return *types_.back();
}

const Type& Contract::AddClass(std::string name, std::vector<Property> properties) {
  auto t = std::make_unique<Type>();
  t->Kind = TypeKind::Class;
  t->Name = std::move(name);
  t->Properties = std::move(properties);
  types_.push_back(std::move(t));
  return *types_.back();
}

const Type& Contract::AddArray(std::string name, const Type& element) {
  auto t = std::make_unique<Type>();
  t->Kind = TypeKind::Array;
  t->Name = std::move(name);
  // Only the address is kept, so the element type must live as long as this array type.
  t->Element = &element;
  types_.push_back(std::move(t));
  return *types_.back();
}

const Operation& Contract::AddOperation(std::string name, std::vector<Parameter> parameters,
                                        const Type* result) {
  auto op = std::make_unique<Operation>();
  op->Name = std::move(name);
  op->Parameters = std::move(parameters);
  op->Result = result;
  // Taken before the push, so the first operation gets 0.
  op->Index = static_cast<int>(operations_.size());
  operations_.push_back(std::move(op));
  return *operations_.back();
}

std::string Contract::SoapAction(const Operation& operation) const {
  return namespace_ + "#" + operation.Name;
}

// Letter case counts, and of two operations with one name the first added is found.
const Operation* Contract::FindOperation(std::string_view name) const {
  for (const auto& op : operations_) {
    if (op->Name == name) return op.get();
  }
  return nullptr;
}

}  // namespace plat::soap
