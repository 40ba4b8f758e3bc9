#pragma once
// Static types of script variables, parameters and expressions. A variable of
// a typed kind always holds a value of that kind (every store converts), so
// the evaluator can compute on it without looking at the tag.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/script/value.h"

namespace plat::script {

class ClassDef;

enum class TypeKind : std::uint8_t {
  Variant,
  Integer,  // every integer type; Min/Max give its range
  Double,   // Double, Extended, Single, Real
  Currency,
  Boolean,
  String,
  Char,  // a String of one character
  Date,  // TDateTime, TDate, TTime
  Array,
  Object,
  Exception,  // the message of an exception, in "on E: Exception do"
  None,       // no value (procedures)
};

struct Type {
  TypeKind Kind = TypeKind::Variant;
  std::string Name;
  std::int64_t Min = 0, Max = 0;  // Integer
  const Type* Element = nullptr;  // Array
  bool Fixed = false;             // Array with bounds
  std::int64_t Low = 0, High = -1;
  const ClassDef* Class = nullptr;  // Object; null for any object

  bool IsInteger() const { return Kind == TypeKind::Integer; }
  bool IsNumeric() const { return Kind == TypeKind::Integer || Kind == TypeKind::Double; }
  bool IsText() const { return Kind == TypeKind::String || Kind == TypeKind::Char; }
};

// The built-in types by name (ignoring case): Integer, Int64, Cardinal,
// Byte, Word, SmallInt, ShortInt, LongInt, LongWord, Double, Extended,
// Single, Real, Currency, Boolean, String and its wide forms, Char, WideChar,
// TDateTime, TDate, TTime, Variant, OleVariant, Pointer (an unsigned number).
// Null when the name is none of them.
const Type* BuiltinType(std::string_view name);

const Type& VariantType();
const Type& IntegerType();  // 64-bit range: what integer expressions have
const Type& DoubleType();
const Type& BooleanType();
const Type& StringType();
const Type& DateType();
const Type& NoneType();
const Type& AnyObjectType();
const Type& ExceptionType();

// The value a new variable of the type starts with (0, '', False, nil,
// Unassigned; a fixed array gets its elements).
Value ZeroValue(const Type& t);

// The value converted for a variable of the type; raises plat::EConvertError
// when it cannot be (and for integers out of the type's range).
Value Coerce(const Value& v, const Type& t);

// Whether a value of static type `from` may be assigned to `to` without a
// run-time conversion that must fail (Variant goes anywhere).
bool Assignable(const Type& to, const Type& from);

}  // namespace plat::script
