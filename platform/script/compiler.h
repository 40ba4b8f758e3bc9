#pragma once
// From script text to the compiled program: one pass over the tokens that
// declares, resolves and type-checks as it goes (names must be declared
// before use; "forward" declares a procedure ahead of its body).

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/script/nodes.h"

namespace plat::script {

class ObjectTable;

// A name found outside the script being compiled: in the engine's own
// registrations, or in a parent engine's program and registrations.
struct Resolved {
  enum class K { None, Var, Const, Proc, HostFunc, Class, Type } Kind = K::None;
  Value* Storage = nullptr;  // Var
  const Type* T = nullptr;   // Var, Const, Type
  Value Constant;            // Const
  const Procedure* Proc = nullptr;
  const HostFunction* Fn = nullptr;
  const ClassDef* Class = nullptr;
};
// Looks a lower-case name up; false when nothing has it.
using NameLookup = std::function<bool(const std::string& lowerName, Resolved& out)>;

// A compiled script: its procedures, global variables, constants and types.
struct Program {
  struct Global {
    std::string Name;
    const Type* T = nullptr;
    Value* Storage = nullptr;
  };
  std::vector<std::unique_ptr<Procedure>> Procs;
  std::unique_ptr<Procedure> Main;  // body null when the script has no main block
  std::deque<Value> GlobalStorage;  // a deque: compiled code keeps addresses
  std::vector<Global> Globals;
  std::vector<std::unique_ptr<Type>> Types;
  // Everything the script declares at its top level, by lower-case name.
  std::unordered_map<std::string, Resolved> Names;

  const Procedure* FindProc(std::string_view name) const;
};

// Raises ScriptError (with the position) for any fault of the source; the
// limits bound the arrays it declares and the texts its constants make.
std::unique_ptr<Program> Compile(std::string_view source, const NameLookup& lookup,
                                 ObjectTable* objects, const Limits& limits = {});

// The static type a registered type name stands for (a built-in type, a
// class, an enumeration); Variant when it is empty, null when unknown.
const Type* ResolveTypeName(const std::string& name, const NameLookup& lookup,
                            std::vector<std::unique_ptr<Type>>& made);

}  // namespace plat::script
