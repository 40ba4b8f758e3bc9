#pragma once
// A published SOAP interface as data: its operations with their parameters in
// order, and the types that travel (simple types, enumerations with their
// identifiers by ordinal, classes with ordered properties, arrays, base64
// bytes). The reader, the writer, the WSDL and the service page all work
// from one Contract, so that what is published and what is accepted agree.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat::soap {

enum class TypeKind { String, Integer, Double, Boolean, Bytes, Enumeration, Class, Array };

struct Type;

struct Property {
  std::string Name;
  const Type* PropertyType = nullptr;
};

struct Type {
  TypeKind Kind = TypeKind::String;
  // The XML Schema name for the simple kinds ("string", "int"), the
  // declared name for the others.
  std::string Name;
  std::vector<std::string> Identifiers;  // enumerations, by ordinal
  std::vector<Property> Properties;      // classes, in order
  const Type* Element = nullptr;         // arrays

  bool IsSimple() const { return Kind <= TypeKind::Bytes; }
};

struct Parameter {
  std::string Name;
  const Type* ParameterType = nullptr;
};

struct Operation {
  std::string Name;
  std::vector<Parameter> Parameters;
  const Type* Result = nullptr;  // none for procedures
  int Index = 0;                 // place in the interface
};

class Contract {
 public:
  // The namespaces follow from the unit that declares the interface: the
  // interface's is "urn:<unit>-<interface>", the types' "urn:<unit>".
  Contract(std::string unitName, std::string interfaceName);
  Contract(const Contract&) = delete;
  Contract& operator=(const Contract&) = delete;

  static const Type& String();
  static const Type& Integer();  // 32-bit
  static const Type& Double();
  static const Type& Boolean();
  static const Type& Bytes();  // base64 binary

  const Type& AddEnumeration(std::string name, std::vector<std::string> identifiers);
  const Type& AddClass(std::string name, std::vector<Property> properties);
  const Type& AddArray(std::string name, const Type& element);
  const Operation& AddOperation(std::string name, std::vector<Parameter> parameters,
                                const Type* result = nullptr);

  const std::string& InterfaceName() const { return interfaceName_; }
  const std::string& Namespace() const { return namespace_; }
  const std::string& TypesNamespace() const { return typesNamespace_; }
  // Namespace, "#" and the operation's name.
  std::string SoapAction(const Operation& operation) const;

  const std::vector<std::unique_ptr<Operation>>& Operations() const { return operations_; }
  // Declared types (not the simple ones), in declaration order.
  const std::vector<std::unique_ptr<Type>>& Types() const { return types_; }
  const Operation* FindOperation(std::string_view name) const;  // exact name

 private:
  std::string interfaceName_;
  std::string namespace_;
  std::string typesNamespace_;
  std::vector<std::unique_ptr<Type>> types_;
  std::vector<std::unique_ptr<Operation>> operations_;
};

}  // namespace plat::soap
