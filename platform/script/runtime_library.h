#pragma once
// The run-time library: pure functions every script may call (conversions,
// texts, arithmetic, dates, variant tests). None of them reaches files,
// processes, the network or the environment; formatting goes through
// platform/locale with the process's display settings.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/script/runtime.h"
#include "platform/script/types.h"

namespace plat::script {

struct Builtin {
  const char* Name;
  std::int8_t MinArgs;
  std::int8_t MaxArgs;    // -1: any number
  std::uint16_t VarMask;  // bit i set: argument i is a var parameter
  TypeKind Result;        // None for procedures
  Value (*Fn)(Runtime& rt, std::span<Value> args);
};

// The function of that name (ignoring case), or null.
const Builtin* FindBuiltin(std::string_view name);

// The static type of a built-in's result.
const Type& BuiltinResultType(const Builtin& b);

// Constants every script knows: True, False, MaxInt, Pi; false when the name
// is none of them.
bool FindBuiltinConstant(std::string_view name, Value& value, const Type*& type);

}  // namespace plat::script
