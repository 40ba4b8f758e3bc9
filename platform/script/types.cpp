/*
 * Holds the built-in script types in one table, built on first use, and converts values between
 * them. Lookups and accessors return pointers or references into that table, so aliases of a type
 * share one address and can be compared by it. Assignable judges a pair of static types without a
 * value, and lets Variant through on either side; Coerce then does the work on an actual value and
 * throws EConvertError when a range or kind does not fit. ZeroValue supplies the starting value of
 * a type, which Coerce also uses when an empty value is turned into an array.
 */
#include "platform/script/types.h"

#include <cmath>
#include <limits>

#include "platform/rtl/text.h"
#include "platform/script/classes.h"

namespace plat::script {

namespace {

// Min and Max matter for integer kinds alone; the others leave them at 0.
Type Make(TypeKind k, const char* name, std::int64_t min = 0, std::int64_t max = 0) {
  Type t;
  t.Kind = k;
  t.Name = name;
  t.Min = min;
  t.Max = max;
  return t;
}

constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// Names holds pointers to the members beside it, so a copy of this struct would still point into
// the original. Use it only through B().
struct Builtins {
  Type Variant = Make(TypeKind::Variant, "Variant");
  Type Integer = Make(TypeKind::Integer, "Integer", INT32_MIN, INT32_MAX);
  Type Int64 = Make(TypeKind::Integer, "Int64", kI64Min, kI64Max);
  Type Cardinal = Make(TypeKind::Integer, "Cardinal", 0, UINT32_MAX);
  Type Byte = Make(TypeKind::Integer, "Byte", 0, 255);
  Type Word = Make(TypeKind::Integer, "Word", 0, 65535);
  Type SmallInt = Make(TypeKind::Integer, "SmallInt", INT16_MIN, INT16_MAX);
  Type ShortInt = Make(TypeKind::Integer, "ShortInt", INT8_MIN, INT8_MAX);
  Type Pointer = Make(TypeKind::Integer, "Pointer", kI64Min, kI64Max);
  Type Double = Make(TypeKind::Double, "Double");
  Type Currency = Make(TypeKind::Currency, "Currency");
  Type Boolean = Make(TypeKind::Boolean, "Boolean");
  Type String = Make(TypeKind::String, "String");
  Type Char = Make(TypeKind::Char, "Char");
  Type Date = Make(TypeKind::Date, "TDateTime");
  Type None = Make(TypeKind::None, "");
  Type AnyObject = Make(TypeKind::Object, "TObject");
  Type Exception = Make(TypeKind::Exception, "Exception");

  struct Name {
    const char* Text;
    const Type* T;
  };
  // The texts must be in lower case, because BuiltinType lowers the name it is given before
  // comparing. Several names may share one Type: "longint" leads to Integer, and messages then say
  // Integer.
  std::vector<Name> Names;

  Builtins() {
    Names = {{"integer", &Integer},   {"longint", &Integer},      {"int64", &Int64},
             {"cardinal", &Cardinal}, {"longword", &Cardinal},    {"byte", &Byte},
             {"word", &Word},         {"smallint", &SmallInt},    {"shortint", &ShortInt},
             {"pointer", &Pointer},   {"double", &Double},        {"extended", &Double},
             {"single", &Double},     {"real", &Double},          {"currency", &Currency},
             {"boolean", &Boolean},   {"string", &String},        {"ansistring", &String},
             {"widestring", &String}, {"unicodestring", &String}, {"char", &Char},
             {"widechar", &Char},     {"ansichar", &Char},        {"tdatetime", &Date},
             {"tdate", &Date},        {"ttime", &Date},           {"variant", &Variant},
             {"olevariant", &Variant}};
  }
};

// Built on the first call and kept until the program ends, so pointers into it stay valid for
// scripts of any lifetime.
const Builtins& B() {
  static const Builtins b;
  return b;
}

[[noreturn]] void RangeError(const Type& t) {
  throw plat::EConvertError("Value out of range for type " + t.Name);
}

}  // namespace

// Ignores ASCII case and returns null for an unknown name. TObject and Exception have a Type but
// no entry in Names, so they are not found here.
const Type* BuiltinType(std::string_view name) {
  const std::string lower = plat::AsciiLower(name);
  for (const auto& n : B().Names) {
    if (lower == n.Text) return n.T;
  }
  return nullptr;
}

const Type& VariantType() {
  return B().Variant;
}
// Gives the 64-bit type, not the 32-bit one that the name "integer" finds, so its range covers
// each std::int64_t.
const Type& IntegerType() {
  return B().Int64;
}
const Type& DoubleType() {
  return B().Double;
}
const Type& BooleanType() {
  return B().Boolean;
}
const Type& StringType() {
  return B().String;
}
const Type& DateType() {
  return B().Date;
}
const Type& NoneType() {
  return B().None;
}
const Type& AnyObjectType() {
  return B().AnyObject;
}
const Type& ExceptionType() {
  return B().Exception;
}

// Exceptions start as an empty text, like strings, and objects as nil. Kinds without a case of
// their own, Variant among them, get a default-made Value.
Value ZeroValue(const Type& t) {
  switch (t.Kind) {
    case TypeKind::Integer:
      return Value(std::int64_t{0});
    case TypeKind::Double:
      return Value(0.0);
    case TypeKind::Currency:
      return Value::Currency(0);
    case TypeKind::Boolean:
      return Value(false);
    case TypeKind::String:
    case TypeKind::Char:
    case TypeKind::Exception:
      return Value::EmptyString();
    case TypeKind::Date:
      return Value::Date(0);
    case TypeKind::Object:
      return Value::Nil();
    case TypeKind::Array: {
      if (!t.Fixed) return Value::EmptyArray();
      // Both bounds count: Low 1 and High 3 give 3 elements. Element must be set for a fixed
      // array; its own zero value comes from the same function, so nested arrays work too.
      std::vector<Value> items(static_cast<std::size_t>(t.High - t.Low + 1), ZeroValue(*t.Element));
      return Value::Array(std::move(items), t.Low);
    }
    default:
      return Value();
  }
}

Value Coerce(const Value& v0, const Type& t) {
  // A reference is followed one level, so the conversions below see the variable's value and not
  // the reference.
  const Value& v = v0.kind() == Kind::Ref ? *v0.RefTarget() : v0;
  switch (t.Kind) {
    case TypeKind::Variant:
    case TypeKind::None:
      return v;
    case TypeKind::Integer: {
      std::int64_t i;
      if (v.kind() == Kind::Integer) {
        i = v.RawInt();
      } else if (v.kind() == Kind::Object && t.Name == "Pointer") {
        i = static_cast<std::int64_t>(v.RawHandle());
      } else {
        i = v.ToInt();
      }
      // Applies to each source kind: 300 for a Byte throws, whether it came as an integer or
      // through ToInt.
      if (i < t.Min || i > t.Max) RangeError(t);
      return Value(i);
    }
    case TypeKind::Double:
      if (v.kind() == Kind::Double) return v;
      return Value(v.ToDouble());
    case TypeKind::Currency:
      if (v.kind() == Kind::Currency) return v;
      // Value::Currency is given the Units field, not the amount as a floating-point number.
      return Value::Currency(v.ToVariant().AsCurrency().Units);
    case TypeKind::Boolean:
      if (v.kind() == Kind::Boolean) return v;
      return Value(v.ToBool());
    case TypeKind::String:
    case TypeKind::Char:
    case TypeKind::Exception:
      if (v.kind() == Kind::String) return v;
      // Empty and Null part ways here: Empty becomes an empty text, Null throws.
      if (v.IsEmpty()) return Value::EmptyString();
      if (v.IsNull())
        throw plat::EConvertError("Could not convert variant of type (Null) into type (String)");
      return Value(v.ToString());
    case TypeKind::Date:
      if (v.kind() == Kind::Date) return v;
      // A text is read as a date through the variant conversion; other kinds are taken as the
      // plain number of a date.
      if (v.kind() == Kind::String) return Value::Date(v.ToVariant().AsDate());
      return Value::Date(v.ToDouble());
    case TypeKind::Array:
      if (v.kind() == Kind::Array) {
        if (t.Element && t.Element->Kind != TypeKind::Variant) {
          // Elements take the declared type too.
          bool same = true;
          // This pass converts elements only to compare kinds, and throws if one cannot be
          // converted. For integers 1 and 2 going to Double, the first element already differs in
          // kind, so the array is rebuilt as 1.0 and 2.0 with its Low kept. With no difference the
          // value is returned as it came.
          for (const auto& item : v.Arr().Items) {
            const Value c = Coerce(item, *t.Element);
            if (c.kind() != item.kind()) {
              same = false;
              break;
            }
          }
          if (!same) {
            std::vector<Value> items;
            items.reserve(v.Arr().Items.size());
            for (const auto& item : v.Arr().Items) items.push_back(Coerce(item, *t.Element));
            return Value::Array(std::move(items), v.Arr().Low);
          }
        }
        return v;
      }
      // For a fixed array this gives the full number of zero elements, not an array without any.
      if (v.IsEmpty()) return ZeroValue(t);
      throw plat::EConvertError(std::string("Could not convert variant of type (") +
                                KindName(v.kind()) + ") into type (Array)");
    case TypeKind::Object:
      if (v.kind() == Kind::Object) return v;
      if (v.IsEmpty()) return Value::Nil();
      throw plat::EConvertError(std::string("Could not convert variant of type (") +
                                KindName(v.kind()) + ") into an object");
  }
  return v;
}

// A first check on types alone: a yes can still end in an error from Coerce, as with Int64 to
// Byte, which passes here whatever the number. Double to Integer is refused, while Integer to
// Double is allowed.
bool Assignable(const Type& to, const Type& from) {
  if (to.Kind == TypeKind::Variant || from.Kind == TypeKind::Variant) return true;
  switch (to.Kind) {
    case TypeKind::Integer:
      return from.Kind == TypeKind::Integer;
    case TypeKind::Double:
    case TypeKind::Currency:
    case TypeKind::Date:
      return from.IsNumeric() || from.Kind == TypeKind::Currency || from.Kind == TypeKind::Date;
    case TypeKind::Boolean:
      return from.Kind == TypeKind::Boolean;
    case TypeKind::String:
    case TypeKind::Char:
      return from.IsText() || from.Kind == TypeKind::Exception;
    case TypeKind::Exception:
      return from.Kind == TypeKind::Exception || from.IsText();
    case TypeKind::Array:
      // Element types are not compared here; Coerce deals with the elements.
      return from.Kind == TypeKind::Array;
    case TypeKind::Object:
      if (from.Kind != TypeKind::Object) return false;
      // Either class may descend from the other, so a base-typed value can go to a variable of a
      // derived class. An object type without a Class, such as TObject here, matches all object
      // types.
      return !to.Class || !from.Class || from.Class->InheritsFrom(*to.Class) ||
             to.Class->InheritsFrom(*from.Class);
    default:
      return false;
  }
}

}  // namespace plat::script
