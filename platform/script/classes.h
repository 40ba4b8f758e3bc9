#pragma once
// Host classes as scripts see them: a name, a parent class, properties (plain
// or indexed, one of them possibly the default) and methods, each served by a
// callback of the host. Members are found by name ignoring case, in the class
// first and then in its parents.
//
// Declarations of methods and functions are written as script headers
// ("function Find(const Name: String; var Index: Integer): Boolean"); a
// parameter without a type is a Variant.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/value.h"

namespace plat::script {

class Instance;

enum class ParamMode : std::uint8_t { Value, Const, Var };

struct Param {
  std::string Name;
  ParamMode Mode = ParamMode::Value;
  std::string TypeName;  // empty: Variant
};

struct Signature {
  std::string Name;
  bool IsFunction = false;
  std::vector<Param> Params;
  std::string ResultType;  // functions; empty: Variant
};

// Reads a procedure or function header; raises ScriptError when it is none.
Signature ParseSignature(std::string_view declaration);

// Callbacks. Index and argument values are those the script passed, converted
// to the declared types. A method writes the new values of its var parameters
// into args; they are stored back into the script's variables.
using PropertyGetter = std::function<Value(const Instance& self, std::span<const Value> index)>;
using PropertySetter =
    std::function<void(const Instance& self, std::span<const Value> index, const Value& value)>;
using MethodCallback = std::function<Value(const Instance& self, std::span<Value> args)>;
using FunctionCallback = std::function<Value(std::span<Value> args)>;

struct PropertyDef {
  std::string Name;
  std::string TypeName;                 // empty: Variant
  std::vector<std::string> IndexTypes;  // empty for a plain property
  PropertyGetter Get;                   // empty: write-only
  PropertySetter Set;                   // empty: read-only
};

struct MethodDef {
  Signature Sig;
  MethodCallback Call;
};

class ClassDef : public std::enable_shared_from_this<ClassDef> {
 public:
  ClassDef(std::string name, std::shared_ptr<const ClassDef> parent, int marker)
      : name_(std::move(name)), parent_(std::move(parent)), marker_(marker) {}

  const std::string& Name() const { return name_; }
  const ClassDef* Parent() const { return parent_.get(); }
  int Marker() const { return marker_; }

  // A second member of the same name replaces the first.
  void AddProperty(std::string name, std::string typeName, PropertyGetter get,
                   PropertySetter set = {});
  void AddIndexedProperty(std::string name, std::string typeName,
                          std::vector<std::string> indexTypes, PropertyGetter get,
                          PropertySetter set = {}, bool isDefault = false);
  void AddMethod(std::string_view declaration, MethodCallback call);

  const PropertyDef* FindProperty(std::string_view name) const;
  const MethodDef* FindMethod(std::string_view name) const;
  const PropertyDef* DefaultProperty() const;
  // True for this class and every class derived from it.
  bool InheritsFrom(const ClassDef& other) const;

 private:
  std::string name_;
  std::shared_ptr<const ClassDef> parent_;
  int marker_;
  // Owned one by one so that compiled scripts may keep pointers to members.
  std::vector<std::unique_ptr<PropertyDef>> properties_;
  std::vector<std::unique_ptr<MethodDef>> methods_;
  const PropertyDef* default_ = nullptr;
};

// The classes every engine knows: TObject, and TPersistent derived from it.
const std::shared_ptr<const ClassDef>& ObjectClass();
const std::shared_ptr<const ClassDef>& PersistentClass();

}  // namespace plat::script
