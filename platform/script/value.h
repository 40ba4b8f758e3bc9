#pragma once
// The value a script computes with: a 16-byte tagged value. Texts, arrays and
// kinds the interpreter does not compute with itself (SQL time stamps, BCD,
// error codes) live in reference-counted blocks; copying a value never copies
// them, and writing through a shared block first makes it unique, so every
// value behaves as a value (arrays too). Counts are not atomic: one value
// belongs to one thread.
//
// Object values carry a handle of an ObjectTable (object_table.h), never an
// address, so no number a script computes can become an object.
//
// Arithmetic and comparison follow plat::Variant; the interpreter only adds
// fast paths for integers, floats and texts and hands every other case to it.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/variant.h"

namespace plat::script {

enum class Kind : std::uint8_t {
  Empty,  // Unassigned
  Null,
  Boolean,
  Integer,  // 64-bit signed
  Double,
  Currency,  // units of 1/10,000
  Date,      // date-time number
  Object,    // handle; 0 is nil
  Ref,       // a var parameter's target; never seen outside a frame
  String,    // from here on the payload is a counted block (texts and arrays
             // may have none: the empty text, the empty array)
  Array,
  Boxed,  // any other plat::Variant, kept as it is
};

// Handle of an object in an ObjectTable: slot number in the low 32 bits, the
// slot's generation in the high 32 bits. 0 is nil.
using ObjectHandle = std::uint64_t;

class Value;

namespace detail {

// The memory budget of one engine: the bytes its values hold. Every text,
// array and boxed block made while a meter is current (an engine compiling or
// running on this thread) is counted against it until the block is freed,
// whenever and wherever that happens; a block that would pass the limit is
// not made (ScriptAbort). Blocks keep their meter alive.
class Meter {
 public:
  explicit Meter(std::size_t limit) : limit_(limit) {}
  void SetLimit(std::size_t limit) { limit_ = limit; }
  std::size_t Limit() const { return limit_; }
  std::size_t Used() const { return used_.load(std::memory_order_relaxed); }
  // Raises ScriptAbort when the bytes do not fit.
  void Charge(std::size_t bytes);
  void Credit(std::size_t bytes) noexcept { used_.fetch_sub(bytes, std::memory_order_relaxed); }
  void AddRef() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<std::size_t> used_{0};
  std::size_t limit_;
  std::atomic<std::uint32_t> refs_{1};
};

// The meter blocks made on this thread count against (null: none).
Meter*& CurrentMeter() noexcept;

// Makes a meter current for its lifetime, and the previous one again after.
class MeterScope {
 public:
  explicit MeterScope(Meter* m) noexcept : saved_(CurrentMeter()) { CurrentMeter() = m; }
  ~MeterScope() { CurrentMeter() = saved_; }
  MeterScope(const MeterScope&) = delete;
  MeterScope& operator=(const MeterScope&) = delete;

 private:
  Meter* saved_;
};

struct Block {
  std::uint32_t Refs = 1;
  std::size_t Charged = 0;  // bytes counted against M
  Meter* M = nullptr;
};
struct StrBlock : Block {
  std::string Text;
  std::int8_t Ascii = -1;  // -1 not known yet, 0 no, 1 only ASCII bytes
};
struct ArrBlock : Block {
  std::int64_t Low = 0;
  std::vector<Value> Items;
};
// The index of an array's last item (Low - 1 when it has none), without
// overflow at the ends of the Int64 range. Defined below Value: the item
// count needs the complete type.
inline std::int64_t HighBound(const ArrBlock& a);
struct BoxBlock : Block {
  plat::Variant Boxed;
};
}  // namespace detail

class Value {
 public:
  Value() noexcept : kind_(Kind::Empty), i_(0) {}
  Value(bool b) noexcept : kind_(Kind::Boolean), i_(0) { b_ = b; }
  Value(int v) noexcept : kind_(Kind::Integer), i_(v) {}
  Value(std::int64_t v) noexcept : kind_(Kind::Integer), i_(v) {}
  Value(double v) noexcept : kind_(Kind::Double) { d_ = v; }
  Value(std::string_view text);
  Value(const char* text) : Value(std::string_view(text)) {}
  Value(const std::string& text) : Value(std::string_view(text)) {}
  Value(std::string&& text);

  static Value Null() noexcept {
    Value v;
    v.kind_ = Kind::Null;
    return v;
  }
  static Value Date(double dateTime) noexcept {
    Value v(dateTime);
    v.kind_ = Kind::Date;
    return v;
  }
  static Value Currency(std::int64_t units) noexcept {
    Value v(units);
    v.kind_ = Kind::Currency;
    return v;
  }
  static Value Object(ObjectHandle h) noexcept {
    Value v;
    v.kind_ = Kind::Object;
    v.h_ = h;
    return v;
  }
  static Value Nil() noexcept { return Object(0); }
  static Value Array(std::vector<Value> items, std::int64_t low = 0);
  // The empty text and the empty array without a block.
  static Value EmptyString() noexcept { return Value(nullptr, Kind::String); }
  static Value EmptyArray() noexcept { return Value(nullptr, Kind::Array); }
  // The ordinary form of a platform value (integer kinds become Integer,
  // Single becomes Double, texts become String; SQL time stamps, BCD and
  // error codes stay boxed).
  static Value FromVariant(const plat::Variant& v);

  Value(const Value& o) noexcept : kind_(o.kind_), i_(o.i_) {
    if (kind_ >= Kind::String && block_) block_->Refs++;
  }
  Value(Value&& o) noexcept : kind_(o.kind_), i_(o.i_) { o.kind_ = Kind::Empty; }
  Value& operator=(const Value& o) noexcept {
    if (o.kind_ >= Kind::String && o.block_) o.block_->Refs++;
    Release();
    kind_ = o.kind_;
    i_ = o.i_;
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      Release();
      kind_ = o.kind_;
      i_ = o.i_;
      o.kind_ = Kind::Empty;
    }
    return *this;
  }
  ~Value() { Release(); }

  Kind kind() const noexcept { return kind_; }
  bool IsEmpty() const noexcept { return kind_ == Kind::Empty; }
  bool IsNull() const noexcept { return kind_ == Kind::Null; }
  bool IsObject() const noexcept { return kind_ == Kind::Object; }
  bool IsString() const noexcept { return kind_ == Kind::String; }
  bool IsArray() const noexcept { return kind_ == Kind::Array; }

  // Raw payloads: only for the kind they belong to.
  std::int64_t RawInt() const noexcept { return i_; }
  double RawDouble() const noexcept { return d_; }
  bool RawBool() const noexcept { return b_; }
  ObjectHandle RawHandle() const noexcept { return h_; }
  std::int64_t& IntRef() noexcept { return i_; }
  double& DoubleRef() noexcept { return d_; }

  // Text of a String value ("" for an empty one).
  const std::string& Text() const noexcept;
  bool TextIsAscii() const noexcept;
  // The array block of an Array value; Mutable makes it unique first.
  const detail::ArrBlock& Arr() const noexcept;
  detail::ArrBlock& MutableArr();
  // The text of a String value, unique and writable; after changing its
  // length, Recount() counts the new size against the memory budget.
  std::string& MutableText();
  void Recount();
  // Sets the length of an Array value (made unique first; new items are
  // Unassigned), counting the new size before it is made.
  void ResizeArray(std::size_t items);
  const plat::Variant& Boxed() const noexcept {
    return static_cast<detail::BoxBlock*>(block_)->Boxed;
  }

  // Var parameters: a Ref points at the caller's variable.
  static Value MakeRef(Value* target) noexcept {
    Value v;
    v.kind_ = Kind::Ref;
    v.ref_ = target;
    return v;
  }
  Value* RefTarget() const noexcept { return ref_; }

  // Conversions (as plat::Variant's; each raises plat::EConvertError on
  // failure). Objects convert to nothing but Boolean tests of nil.
  bool ToBool() const;
  std::int64_t ToInt() const;
  double ToDouble() const;
  std::string ToString() const;  // display text: Null and Empty give ""
  plat::Variant ToVariant() const;

 private:
  void Release() noexcept {
    if (kind_ >= Kind::String && block_ && --block_->Refs == 0) Free();
  }
  void Free() noexcept;
  explicit Value(detail::Block* b, Kind k) noexcept : kind_(k) { block_ = b; }

  Kind kind_;
  union {
    std::int64_t i_;
    double d_;
    bool b_;
    ObjectHandle h_;
    Value* ref_;
    detail::Block* block_;
  };
};

static_assert(sizeof(Value) == 16);

// Kind names as error messages show them ("Integer", "String", ...).
const char* KindName(Kind k);

enum class BinOp : std::uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  IntDiv,
  Mod,
  And,
  Or,
  Xor,
  Shl,
  Shr,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge
};

// Whether comparison `op` holds for a three-way result (below, at or above 0).
inline bool Truth(BinOp op, int c) {
  switch (op) {
    case BinOp::Eq:
      return c == 0;
    case BinOp::Ne:
      return c != 0;
    case BinOp::Lt:
      return c < 0;
    case BinOp::Le:
      return c <= 0;
    case BinOp::Gt:
      return c > 0;
    default:
      return c >= 0;
  }
}

namespace detail {
inline std::int64_t HighBound(const ArrBlock& a) {
  std::int64_t high;
  if (__builtin_add_overflow(a.Low, static_cast<std::int64_t>(a.Items.size()) - 1, &high))
    return a.Low;
  return high;
}
}  // namespace detail

// Operators on any two values. Null propagates through arithmetic and logic;
// comparisons order as plat::Variant::Compare (Empty < Null < numbers < texts)
// and two objects are equal when they are the same object. Raise
// plat::EMathError or plat::EConvertError on bad operands.
Value Binary(BinOp op, const Value& a, const Value& b);
int Compare(const Value& a, const Value& b);
Value Negate(const Value& a);
Value Not(const Value& a);

// Integer arithmetic with the overflow and division checks scripts get.
std::int64_t CheckedAdd(std::int64_t a, std::int64_t b);
std::int64_t CheckedSub(std::int64_t a, std::int64_t b);
std::int64_t CheckedMul(std::int64_t a, std::int64_t b);
std::int64_t CheckedDiv(std::int64_t a, std::int64_t b);
std::int64_t CheckedMod(std::int64_t a, std::int64_t b);
std::int64_t ShiftLeft(std::int64_t x, std::int64_t n);
std::int64_t ShiftRight(std::int64_t x, std::int64_t n);
// The IEEE result r of an operation on a and b (b = 0 for one operand):
// raises where finite operands gave an infinity (overflow) or NaN (an
// invalid operation), never where an operand already was one, so that an
// infinite or NaN value goes through a script as it goes through the
// aggregates. A finite number divided by zero raises too.
double CheckedFloat(double r, double a, double b = 0);
double FloatDivide(double a, double b);

// Texts count in characters (code points; an ill-formed byte counts as one).
std::size_t CodePointCount(std::string_view text, bool ascii);
// Byte offset of character `index` (from 0) of a text; text.size() past the end.
std::size_t CodePointOffset(std::string_view text, bool ascii, std::size_t index);

}  // namespace plat::script
