/*
 * Makes, frees, converts and computes with script values. A text, array or boxed variant first
 * books its bytes with the thread's current meter and only then allocates; the block keeps that
 * booking until its last reference goes. The writers copy a shared block before handing it out, so
 * other holders of it see no change. Operators replace references by their targets, try the quick
 * paths for integers, floats and texts, and pass what is left through ToVariant, the platform's
 * own operator and FromVariant. Objects have to be refused before that last step, because a handle
 * converts to a plain number there.
 */
#include "platform/script/value.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/utf8.h"
#include "platform/script/error.h"

namespace plat::script {

namespace detail {

// Returns a reference to the thread's own slot, so a MeterScope can swap the pointer and put it
// back. It starts as null on each thread, and blocks made then are not counted.
Meter*& CurrentMeter() noexcept {
  thread_local Meter* current = nullptr;
  return current;
}

void Meter::Charge(std::size_t bytes) {
  // Adds first and checks after, so two threads charging at once cannot both slip under the limit
  // on an old total. With limit 100 and 90 used, a charge of 20 sees 110, takes the 20 back and
  // throws, while a charge of 10 reaches exactly 100 and passes.
  const std::size_t now = used_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  if (now > limit_) {
    used_.fetch_sub(bytes, std::memory_order_relaxed);
    throw ScriptAbort(
        "The script needs more memory than its budget of " + std::to_string(limit_) + " bytes", 0,
        0);
  }
}

}  // namespace detail

namespace {

using detail::Meter;

// Counts a block about to be made against the current meter; Attach hands
// the bytes to the block, and a block never made gives them back.
class Charge {
 public:
  // If the meter refuses, the constructor throws and the destructor does not run, so nothing is
  // credited that the meter has already taken back.
  explicit Charge(std::size_t bytes) : m_(detail::CurrentMeter()), bytes_(bytes) {
    if (m_) m_->Charge(bytes_);
  }
  ~Charge() {
    if (m_) m_->Credit(bytes_);
  }
  Charge(const Charge&) = delete;
  Charge& operator=(const Charge&) = delete;
  // Passes the bytes to the block together with a counted reference to the meter. Clearing m_
  // afterwards keeps the destructor from crediting bytes that the block will credit when it dies.
  void Attach(detail::Block* b) noexcept {
    if (!m_) return;
    m_->AddRef();
    b->M = m_;
    b->Charged = bytes_;
    m_ = nullptr;
  }

 private:
  Meter* m_;
  std::size_t bytes_;
};

// Counts capacity, not length, because that is what the string holds on to. A capacity of 40 adds
// 40 bytes to the block's size, one of 15 or less adds nothing.
std::size_t TextBytes(const std::string& t) {
  return sizeof(detail::StrBlock) + (t.capacity() > 15 ? t.capacity() : 0);
}
std::size_t ArrayBytes(std::size_t items) {
  return sizeof(detail::ArrBlock) + items * sizeof(Value);
}

// The credit has to come before Release, which may delete the meter.
void Uncharge(detail::Block* b) noexcept {
  if (b->M) {
    b->M->Credit(b->Charged);
    b->M->Release();
  }
}

// Brings a block's count to `bytes` (the current meter takes a block that
// has none).
void Recharge(detail::Block* b, std::size_t bytes) {
  if (!b->M) {
    Meter* m = detail::CurrentMeter();
    if (!m) return;
    m->Charge(bytes);
    m->AddRef();
    b->M = m;
    b->Charged = bytes;
    return;
  }
  // Only the difference moves, and on the block's own meter even if another one is current: from
  // 100 to 160 charges 60, from 100 to 70 credits 30. If the charge throws, Charged keeps its old
  // value and still matches the meter.
  if (bytes > b->Charged) {
    b->M->Charge(bytes - b->Charged);
  } else {
    b->M->Credit(b->Charged - bytes);
  }
  b->Charged = bytes;
}

// Text() returns a reference, so the empty text it falls back on must outlive the call.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

[[noreturn]] void BadOperation(Kind k) {
  throw plat::EMathError(std::string("Invalid variant operation on type (") + KindName(k) + ")");
}

// Currency, Date and Boolean are left out on purpose of the float path: Binary sends them to
// plat::Variant, which decides the kind of the result.
bool IsNumber(Kind k) {
  return k == Kind::Integer || k == Kind::Double;
}

}  // namespace

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Empty:
      return "Empty";
    case Kind::Null:
      return "Null";
    case Kind::Boolean:
      return "Boolean";
    case Kind::Integer:
      return "Integer";
    case Kind::Double:
      return "Double";
    case Kind::Currency:
      return "Currency";
    case Kind::Date:
      return "Date";
    case Kind::Object:
      return "Object";
    case Kind::Ref:
      return "Reference";
    case Kind::String:
      return "String";
    case Kind::Array:
      return "Array";
    case Kind::Boxed:
      return "Variant";
  }
  return "Unknown";
}

Value::Value(std::string_view text) : kind_(Kind::String), i_(0) {
  // An empty text keeps the null block set through i_, so it costs no allocation and no budget.
  if (text.empty()) return;
  Charge c(sizeof(detail::StrBlock) + (text.size() > 15 ? text.size() : 0));
  auto* b = new detail::StrBlock;
  b->Text.assign(text);
  c.Attach(b);
  block_ = b;
}

Value::Value(std::string&& text) : kind_(Kind::String), i_(0) {
  if (text.empty()) return;
  // The moved string brings its buffer along, so its capacity is charged, where the copying
  // constructor charges the length.
  Charge c(TextBytes(text));
  auto* b = new detail::StrBlock;
  b->Text = std::move(text);
  c.Attach(b);
  block_ = b;
}

// Unlike an empty text, an empty vector still gets a block here, which is what keeps its low
// bound. Only the item slots are charged; blocks the items refer to carry their own charges.
Value Value::Array(std::vector<Value> items, std::int64_t low) {
  Charge c(ArrayBytes(items.capacity()));
  auto* b = new detail::ArrBlock;
  b->Low = low;
  b->Items = std::move(items);
  c.Attach(b);
  return Value(b, Kind::Array);
}

// Runs only from Release, when the count of an existing block has reached 0. The default case is
// therefore a Boxed value.
void Value::Free() noexcept {
  switch (kind_) {
    case Kind::String: {
      auto* b = static_cast<detail::StrBlock*>(block_);
      Uncharge(b);
      delete b;
      break;
    }
    case Kind::Array: {
      // Arrays of arrays may nest as deep as a script made them: the blocks
      // that die with this one go on a list (linked through their Low field)
      // instead of being freed by recursion.
      auto* head = static_cast<detail::ArrBlock*>(block_);
      // Low is no longer needed as a bound in a dying block, so it serves as the link; 0 ends the
      // list.
      head->Low = 0;
      while (head) {
        detail::ArrBlock* b = head;
        // The next link is read before the loop over the items pushes more blocks in front. If the
        // outer array solely owns A and then B, the list becomes B, A and both are freed in later
        // rounds.
        head = reinterpret_cast<detail::ArrBlock*>(static_cast<std::intptr_t>(b->Low));
        for (Value& item : b->Items) {
          // Texts and boxed items cannot nest further, so they are left to their destructors when
          // the block is deleted.
          if (item.kind_ != Kind::Array || !item.block_) continue;
          // Does by hand what the item's destructor would do. An array held twice by the dying one
          // is counted down twice but listed once, when its count reaches 0.
          if (--item.block_->Refs == 0) {
            auto* dead = static_cast<detail::ArrBlock*>(item.block_);
            dead->Low = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(head));
            head = dead;
          }
          item.kind_ = Kind::Empty;  // released already
        }
        Uncharge(b);
        delete b;
      }
      break;
    }
    default: {
      auto* b = static_cast<detail::BoxBlock*>(block_);
      Uncharge(b);
      delete b;
    }
  }
}

const std::string& Value::Text() const noexcept {
  return kind_ == Kind::String && block_ ? static_cast<detail::StrBlock*>(block_)->Text
                                         : EmptyText();
}

// A value that is no array, or an array without a block, reads as one shared empty block with low
// bound 0, so readers need no null check.
const detail::ArrBlock& Value::Arr() const noexcept {
  static const detail::ArrBlock empty;
  return kind_ == Kind::Array && block_ ? *static_cast<detail::ArrBlock*>(block_) : empty;
}

// The answer is kept in the block, so all values sharing the text profit from one scan.
// MutableText resets it to unknown.
bool Value::TextIsAscii() const noexcept {
  if (kind_ != Kind::String || !block_) return true;
  auto* b = static_cast<detail::StrBlock*>(block_);
  if (b->Ascii < 0) {
    b->Ascii = 1;
    for (const char c : b->Text) {
      if (static_cast<unsigned char>(c) >= 0x80) {
        b->Ascii = 0;
        break;
      }
    }
  }
  return b->Ascii == 1;
}

// A value of another kind becomes an empty text here. The old text is copied before the assignment
// drops this value's reference to it.
std::string& Value::MutableText() {
  if (kind_ != Kind::String || !block_ || block_->Refs > 1) {
    const std::string& old = Text();
    Charge c(sizeof(detail::StrBlock) + (old.size() > 15 ? old.size() : 0));
    auto* b = new detail::StrBlock;
    b->Text = old;
    c.Attach(b);
    *this = Value(b, Kind::String);
  }
  auto* b = static_cast<detail::StrBlock*>(block_);
  // The caller may write any bytes, so the cached answer is dropped. Asking TextIsAscii before the
  // writing is finished would store an answer for the old bytes.
  b->Ascii = -1;
  return b->Text;
}

// Needed after writing through MutableText or MutableArr, since a buffer that grows there does so
// without telling the meter. Values without a block have nothing to count.
void Value::Recount() {
  if (kind_ == Kind::String && block_) {
    Recharge(block_, TextBytes(static_cast<detail::StrBlock*>(block_)->Text));
  } else if (kind_ == Kind::Array && block_) {
    Recharge(block_, ArrayBytes(static_cast<detail::ArrBlock*>(block_)->Items.capacity()));
  }
}

detail::ArrBlock& Value::MutableArr() {
  if (kind_ != Kind::Array || !block_) {
    *this = Array({});
  } else if (block_->Refs > 1) {
    // Copying the items only raises the counts of nested blocks, so inner arrays stay shared until
    // they are written to themselves.
    const auto& a = Arr();
    Charge c(ArrayBytes(a.Items.size()));
    auto* b = new detail::ArrBlock;
    b->Low = a.Low;
    b->Items = a.Items;
    c.Attach(b);
    *this = Value(b, Kind::Array);
  }
  return *static_cast<detail::ArrBlock*>(block_);
}

void Value::ResizeArray(std::size_t items) {
  detail::ArrBlock& a = MutableArr();
  // Books the memory before reserving it, so a script over budget fails before the allocation.
  // Shrinking keeps the capacity and therefore the charge: with capacity 8, a resize to 3 still
  // counts 8 slots, while one to 20 charges 12 more.
  Recharge(block_, ArrayBytes(std::max(items, a.Items.capacity())));
  if (items > a.Items.capacity()) a.Items.reserve(items);
  a.Items.resize(items);
}

namespace {

// Platform values free and compare their arrays by recursion, so arrays
// cross between the script and the host only this deep.
constexpr int kMaxHostArrayNesting = 1000;

[[noreturn]] void NestedTooDeeply() {
  throw plat::EConvertError("An array nested more than " + std::to_string(kMaxHostArrayNesting) +
                            " levels deep cannot be converted");
}

plat::Variant ArrayToVariant(const Value& v, int depth) {
  // Depth starts at 1, so 1000 levels pass and the 1001st raises. Nested arrays recurse through
  // this function because item.ToVariant() would start the depth at 1 again.
  if (depth > kMaxHostArrayNesting) NestedTooDeeply();
  std::vector<plat::Variant> items;
  items.reserve(v.Arr().Items.size());
  for (const auto& item : v.Arr().Items)
    items.push_back(item.IsArray() ? ArrayToVariant(item, depth + 1) : item.ToVariant());
  return plat::Variant(std::move(items));
}

Value ArrayFromVariant(const plat::Variant& v, int depth) {
  if (depth > kMaxHostArrayNesting) NestedTooDeeply();
  std::vector<Value> items;
  items.reserve(v.AsArray().size());
  for (const auto& item : v.AsArray())
    items.push_back(item.IsArray() ? ArrayFromVariant(item, depth + 1) : Value::FromVariant(item));
  // A platform array is read by its items alone, so the script's array starts at low bound 0.
  return Value::Array(std::move(items));
}

}  // namespace

Value Value::FromVariant(const plat::Variant& v) {
  using plat::VarType;
  switch (v.Type()) {
    case VarType::Empty:
      return Value();
    case VarType::Null:
      return Null();
    case VarType::Boolean:
      return Value(v.AsBoolean());
    case VarType::Single:
    case VarType::Double:
      return Value(v.AsDouble());
    case VarType::Currency:
      return Currency(v.AsCurrency().Units);
    case VarType::Date:
      return Date(v.AsDouble());
    case VarType::String:
    case VarType::UString:
    case VarType::OleStr:
      return Value(v.AsString());
    case VarType::Array:
      return ArrayFromVariant(v, 1);
    default:
      // Integer kinds are tested here rather than listed as cases; whatever is left is boxed
      // unchanged, so ToVariant can give it back as it was.
      if (plat::IsIntegerKind(v.Type())) return Value(v.AsInt64());
      Charge c(sizeof(detail::BoxBlock));
      auto* b = new detail::BoxBlock;
      b->Boxed = v;
      c.Attach(b);
      return Value(b, Kind::Boxed);
  }
}

plat::Variant Value::ToVariant() const {
  switch (kind_) {
    case Kind::Empty:
      return plat::Variant();
    case Kind::Null:
      return plat::Variant::Null();
    case Kind::Boolean:
      return plat::Variant(b_);
    case Kind::Integer:
      // Values that fit 32 bits leave as a 32-bit variant: 2147483647 does, 2147483648 stays
      // 64-bit. FromVariant turns both back into Integer.
      if (i_ >= INT32_MIN && i_ <= INT32_MAX) return plat::Variant(static_cast<std::int32_t>(i_));
      return plat::Variant(i_);
    case Kind::Double:
      return plat::Variant(d_);
    case Kind::Currency:
      return plat::Variant(plat::Currency{i_});
    case Kind::Date:
      return plat::Variant::Date(d_);
    case Kind::Object:
      // The handle leaves as a plain number and FromVariant would bring it back as an Integer, not
      // as an Object. Operators must therefore catch objects before converting.
      return plat::Variant(static_cast<std::int64_t>(h_));
    case Kind::Ref:
      return ref_->ToVariant();
    case Kind::String:
      return plat::Variant(Text());
    case Kind::Array:
      return ArrayToVariant(*this, 1);
    case Kind::Boxed:
      return Boxed();
  }
  return plat::Variant();
}

bool Value::ToBool() const {
  switch (kind_) {
    case Kind::Boolean:
      return b_;
    case Kind::Integer:
      return i_ != 0;
    case Kind::Double:
      return d_ != 0;
    case Kind::Object:
      throw plat::EConvertError("Could not convert an object into type (Boolean)");
    case Kind::Ref:
      return ref_->ToBool();
    default:
      return ToVariant().AsBoolean();
  }
}

std::int64_t Value::ToInt() const {
  switch (kind_) {
    case Kind::Integer:
      return i_;
    case Kind::Boolean:
      // True is -1, all bits set, so True div 1 gives -1.
      return b_ ? -1 : 0;
    case Kind::Object:
      throw plat::EConvertError("Could not convert an object into type (Integer)");
    case Kind::Ref:
      return ref_->ToInt();
    default:
      return ToVariant().AsInt64();
  }
}

double Value::ToDouble() const {
  switch (kind_) {
    case Kind::Integer:
      // Integers beyond 2^53 in size may be rounded to the nearest double.
      return static_cast<double>(i_);
    case Kind::Double:
    case Kind::Date:
      return d_;
    case Kind::Object:
      throw plat::EConvertError("Could not convert an object into type (Double)");
    case Kind::Ref:
      return ref_->ToDouble();
    default:
      return ToVariant().AsDouble();
  }
}

std::string Value::ToString() const {
  switch (kind_) {
    case Kind::Empty:
    case Kind::Null:
      return std::string();
    case Kind::String:
      return Text();
    case Kind::Integer:
      return std::to_string(i_);
    case Kind::Object:
      throw plat::EConvertError("Could not convert an object into type (String)");
    case Kind::Ref:
      return ref_->ToString();
    default:
      return ToVariant().AsString();
  }
}

// ---- Arithmetic ---------------------------------------------------------------

std::int64_t CheckedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // The builtin reports whether the exact sum fits; the wrapped r is dropped when it does not, as
  // for INT64_MAX + 1.
  if (__builtin_add_overflow(a, b, &r)) throw plat::EMathError("Integer overflow");
  return r;
}
std::int64_t CheckedSub(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw plat::EMathError("Integer overflow");
  return r;
}
std::int64_t CheckedMul(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw plat::EMathError("Integer overflow");
  return r;
}
std::int64_t CheckedDiv(std::int64_t a, std::int64_t b) {
  if (b == 0) throw plat::EMathError("Division by zero");
  // The quotient would be 2^63, one more than Int64 holds, and the division is undefined in C++.
  if (b == -1 && a == INT64_MIN) throw plat::EMathError("Integer overflow");
  // Rounds toward zero: -7 div 2 is -3.
  return a / b;
}
std::int64_t CheckedMod(std::int64_t a, std::int64_t b) {
  if (b == 0) throw plat::EMathError("Division by zero");
  // The remainder by -1 is 0 for every number, and computing it for INT64_MIN would be undefined.
  if (b == -1) return 0;
  return a % b;
}
double CheckedFloat(double r, double a, double b) {
  // 1e308 * 10 has finite operands and an infinite result, so it raises; infinity minus infinity
  // gives NaN but passes, since an operand was already infinite.
  if (std::isfinite(r) || !std::isfinite(a) || !std::isfinite(b)) return r;
  if (std::isnan(r)) throw plat::EMathError("Invalid floating point operation");
  throw plat::EMathError("Floating point overflow");
}
double FloatDivide(double a, double b) {
  // 5 / 0 raises a division by zero and 0 / 0 an invalid operation. An infinite or NaN dividend
  // skips this and goes through the plain division.
  if (b == 0 && std::isfinite(a)) {
    if (a == 0) throw plat::EMathError("Invalid floating point operation");
    throw plat::EMathError("Division by zero");
  }
  return CheckedFloat(a / b, a, b);
}

namespace {

// Follows one reference only; Compare and Binary call themselves with the result, so a reference
// to a reference is resolved in the next round.
Value Deref(const Value& v) {
  return v.kind() == Kind::Ref ? *v.RefTarget() : v;
}

Value Logic(BinOp op, const Value& a, const Value& b) {
  // Null wins even where the other side would settle the answer: False and Null is Null.
  if (a.IsNull() || b.IsNull()) return Value::Null();
  if (a.kind() == Kind::Object || b.kind() == Kind::Object) BadOperation(Kind::Object);
  // One Boolean operand makes the operation logical: True and 2 is True. Two integers work on
  // bits, so 6 and 3 is 2.
  if (a.kind() == Kind::Boolean || b.kind() == Kind::Boolean) {
    const bool x = a.ToBool(), y = b.ToBool();
    switch (op) {
      case BinOp::And:
        return Value(x && y);
      case BinOp::Or:
        return Value(x || y);
      default:
        return Value(x != y);
    }
  }
  const std::int64_t x = a.ToInt(), y = b.ToInt();
  switch (op) {
    case BinOp::And:
      return Value(x & y);
    case BinOp::Or:
      return Value(x | y);
    case BinOp::Xor:
      return Value(x ^ y);
    case BinOp::Shl:
      return Value(ShiftLeft(x, y));
    default:
      return Value(ShiftRight(x, y));
  }
}

}  // namespace

// Shifts by 64 or more (or by a negative count) give 0 instead of undefined behaviour.
std::int64_t ShiftLeft(std::int64_t x, std::int64_t n) {
  if (n < 0 || n >= 64) return 0;
  // Shifting as unsigned lets bits reach or pass the sign: 1 shl 63 gives INT64_MIN.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) << n);
}
std::int64_t ShiftRight(std::int64_t x, std::int64_t n) {
  if (n < 0 || n >= 64) return 0;
  // The unsigned cast fills with zeros from the left, so -1 shr 1 is INT64_MAX, not -1.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) >> n);
}

int Compare(const Value& a0, const Value& b0) {
  if (a0.kind() == Kind::Ref || b0.kind() == Kind::Ref) return Compare(Deref(a0), Deref(b0));
  const Value& a = a0;
  const Value& b = b0;
  if (a.kind() == Kind::Integer && b.kind() == Kind::Integer)
    return a.RawInt() < b.RawInt() ? -1 : (a.RawInt() > b.RawInt() ? 1 : 0);
  // NaN is kept off this path because it is neither below nor above anything and would come out as
  // 0, equal.
  if (a.kind() == Kind::Double && b.kind() == Kind::Double && !std::isnan(a.RawDouble()) &&
      !std::isnan(b.RawDouble()))
    return a.RawDouble() < b.RawDouble() ? -1 : (a.RawDouble() > b.RawDouble() ? 1 : 0);
  if (a.kind() == Kind::String && b.kind() == Kind::String) {
    // Compares bytes as unsigned values, so case matters and 'B' sorts before 'a'.
    const int c = a.Text().compare(b.Text());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (a.kind() == Kind::Object || b.kind() == Kind::Object) {
    if (a.kind() == b.kind())
      return a.RawHandle() < b.RawHandle() ? -1 : (a.RawHandle() > b.RawHandle() ? 1 : 0);
    // From here exactly one side is an object. Empty and Null sort below it, even below nil; any
    // other kind raises.
    if (a.IsEmpty() || a.IsNull()) return -1;
    if (b.IsEmpty() || b.IsNull()) return 1;
    throw plat::EConvertError("Could not compare an object with a value of type (" +
                              std::string(KindName(a.IsObject() ? b.kind() : a.kind())) + ")");
  }
  return plat::Variant::Compare(a.ToVariant(), b.ToVariant());
}

Value Binary(BinOp op, const Value& a0, const Value& b0) {
  if (a0.kind() == Kind::Ref || b0.kind() == Kind::Ref) return Binary(op, Deref(a0), Deref(b0));
  const Value& a = a0;
  const Value& b = b0;
  // These two tests rely on the order of BinOp: arithmetic first, then And to Shr, then the
  // comparisons. A new operator has to go into its own group.
  if (op >= BinOp::Eq) return Value(Truth(op, Compare(a, b)));
  if (op >= BinOp::And) return Logic(op, a, b);
  const Kind ka = a.kind(), kb = b.kind();
  if (ka == Kind::Integer && kb == Kind::Integer) {
    const std::int64_t x = a.RawInt(), y = b.RawInt();
    switch (op) {
      case BinOp::Add:
        return Value(CheckedAdd(x, y));
      case BinOp::Sub:
        return Value(CheckedSub(x, y));
      case BinOp::Mul:
        return Value(CheckedMul(x, y));
      case BinOp::Div:
        // Division of integers gives a Double even when it comes out even: 6 / 2 is 3.0.
        return Value(FloatDivide(static_cast<double>(x), static_cast<double>(y)));
      case BinOp::IntDiv:
        return Value(CheckedDiv(x, y));
      default:
        return Value(CheckedMod(x, y));
    }
  }
  if (op == BinOp::IntDiv || op == BinOp::Mod) {
    // Null must be caught before ToInt, so that it propagates and is not converted.
    if (a.IsNull() || b.IsNull()) return Value::Null();
    if (ka == Kind::Object || kb == Kind::Object) BadOperation(Kind::Object);
    return Value(op == BinOp::IntDiv ? CheckedDiv(a.ToInt(), b.ToInt())
                                     : CheckedMod(a.ToInt(), b.ToInt()));
  }
  if (IsNumber(ka) && IsNumber(kb)) {
    const double x = a.ToDouble(), y = b.ToDouble();
    switch (op) {
      case BinOp::Add:
        return Value(CheckedFloat(x + y, x, y));
      case BinOp::Sub:
        return Value(CheckedFloat(x - y, x, y));
      case BinOp::Mul:
        return Value(CheckedFloat(x * y, x, y));
      default:
        return Value(FloatDivide(x, y));
    }
  }
  if (op == BinOp::Add && ka == Kind::String && kb == Kind::String) {
    std::string s;
    // Reserving the full length means one allocation, whose buffer then moves into the new value.
    s.reserve(a.Text().size() + b.Text().size());
    s += a.Text();
    s += b.Text();
    return Value(std::move(s));
  }
  // ToVariant would turn the handle into a number, and the script could then calculate with it.
  if (ka == Kind::Object) BadOperation(ka);
  if (kb == Kind::Object) BadOperation(kb);
  const plat::Variant x = a.ToVariant(), y = b.ToVariant();
  switch (op) {
    case BinOp::Add:
      return Value::FromVariant(x + y);
    case BinOp::Sub:
      return Value::FromVariant(x - y);
    case BinOp::Mul:
      return Value::FromVariant(x * y);
    default:
      return Value::FromVariant(x / y);
  }
}

Value Negate(const Value& a) {
  switch (a.kind()) {
    case Kind::Integer:
      // Subtracting from 0 with the check makes the negation of INT64_MIN raise an overflow.
      return Value(CheckedSub(0, a.RawInt()));
    case Kind::Double:
      return Value(-a.RawDouble());
    case Kind::Null:
      return a;
    case Kind::Ref:
      return Negate(*a.RefTarget());
    case Kind::Object:
      BadOperation(a.kind());
    default:
      return Value::FromVariant(plat::Variant(std::int64_t{0}) - a.ToVariant());
  }
}

Value Not(const Value& a) {
  switch (a.kind()) {
    case Kind::Boolean:
      return Value(!a.RawBool());
    case Kind::Null:
      return a;
    case Kind::Ref:
      return Not(*a.RefTarget());
    case Kind::Object:
      BadOperation(a.kind());
    default:
      // Flips all bits of the integer form: not 5 is -6.
      return Value(~a.ToInt());
  }
}

// The flag must be true only for pure ASCII text, as TextIsAscii reports it; bytes and characters
// then match and the scan is saved.
std::size_t CodePointCount(std::string_view text, bool ascii) {
  return ascii ? text.size() : plat::utf8::Length(text);
}

std::size_t CodePointOffset(std::string_view text, bool ascii, std::size_t index) {
  // In ASCII text the index is the offset, cut off at the end: index 9 of a 4-byte text gives 4.
  if (ascii) return index < text.size() ? index : text.size();
  return plat::utf8::PrefixBytes(text, index);
}

}  // namespace plat::script
