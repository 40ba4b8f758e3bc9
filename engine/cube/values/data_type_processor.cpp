/*
 * Creates, compares, hashes, sorts, streams and converts the unique values of cube fields. A rules
 * struct per value type holds what differs between types, and the class templates TplxFixedDTP and
 * TplxTextDTP build processors from it. Input arrives as a variant, a stream or a data-set buffer,
 * becomes a TplxRawValue in one normal form, and NewUValue turns that into a node in memory the
 * caller supplies. A static class record per type exposes the entry points that need no instance,
 * and cplProcessorMap finds the record by type. Comparison, hash and radix key of a type must
 * agree on which values are equal.
 */
#include "engine/cube/values/data_type_processor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/cube/base/qsort.h"
#include "engine/cube/values/large_block.h"
#include "engine/cube/values/radix_sort.h"
#include "engine/cube/values/stream_utils.h"
#include "platform/locale/collation.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8.h"

using plat::Variant;

// ---------------------------------------------------------------------------
// Date numbers, packed decimals, time stamps

namespace {

// Two comparisons instead of a subtraction, which could overflow for operands far apart.
template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Sorts nodes by a key each: the quicksort sees the same comparison results
// as with the nodes themselves, so it makes the same moves.
template <typename Key, typename KeyOf, typename Cmp>
void SortByKey(TplxCommonUV** ANodes, std::int32_t* AFrom, std::int32_t ACount, TplxQSStack& AStack,
               KeyOf AKeyOf, Cmp ACompare) {
  // Also keeps a count of zero or less away from the vector size below.
  if (ACount < 2) return;
  struct TItem {
    Key K;
    TplxCommonUV* Node;
    std::int32_t From;
  };
  // Key, node and source position travel as one item, so comparisons read keys that lie side by
  // side and AFrom stays in step with ANodes.
  std::vector<TItem> items(static_cast<std::size_t>(ACount));
  for (std::int32_t i = 0; i < ACount; ++i)
    items[static_cast<std::size_t>(i)] = {AKeyOf(ANodes[i], i), ANodes[i], AFrom ? AFrom[i] : 0};
  // The bounds are inclusive, hence ACount - 1. The caller lends the stack the sort uses in place
  // of recursion.
  SortNoRecurseGlobalStack<TItem>(
      items.data(), 0, ACount - 1,
      [&ACompare](const TItem& a, const TItem& b) { return ACompare(a.K, b.K); }, AStack);
  // The arrays are written only here, after the sort has finished; an exception before this point
  // leaves both as they were.
  for (std::int32_t i = 0; i < ACount; ++i) {
    ANodes[i] = items[static_cast<std::size_t>(i)].Node;
    if (AFrom) AFrom[i] = items[static_cast<std::size_t>(i)].From;
  }
}

// Floats: equal as numbers, else 1 when the first is greater, else -1.
// Every NaN is one value, after every number: the order stays total.
int CompareFloat(double a, double b) {
  // Only a NaN differs from itself. Plain < and > are false for a NaN on either side, which would
  // make it look equal to every number and break the sort.
  if (a != a) return b != b ? 0 : 1;
  if (b != b) return -1;
  return a == b ? 0 : (a > b ? 1 : -1);
}

// Unsigned keys whose order is the order of CompareFloat: -0.0 is 0.0 and
// every NaN one key above +infinity.
std::uint64_t FloatKey(double v) {
  // All ones. The key of +infinity is 0xFFF0000000000000, so no number can reach this one.
  if (v != v) return ~std::uint64_t(0);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v);
  // Negative numbers have the top bit set and grow in magnitude with their pattern, so inverting
  // puts them in the lower half in rising order; the others get the top bit and land above. -2.0
  // gives 0x3FFFFFFFFFFFFFFF, -1.0 gives 0x400FFFFFFFFFFFFF and 1.0 gives 0xBFF0000000000000.
  return bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
}
// The same mapping at 32 bits, so a Single is sorted by keys half as wide: -1.0f gives 0x407FFFFF
// and 1.0f gives 0xBF800000.
std::uint32_t FloatKey(float v) {
  if (v != v) return ~std::uint32_t(0);
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(v == 0 ? 0.0f : v);
  return bits >> 31 ? ~bits : bits | (std::uint32_t(1) << 31);
}

// Moves ANodes (and AFrom, when given) into the order AOrder names.
void ApplyOrder(TplxCommonUV** ANodes, std::int32_t* AFrom,
                const TplxLargeArray<std::uint32_t>& AOrder) {
  const std::size_t n = AOrder.size();
  {
    // The inner block frees this copy before the copy of AFrom is made, so the two never take
    // memory together.
    TplxLargeArray<TplxCommonUV*> nodes(n);
    std::copy(ANodes, ANodes + n, nodes.data());
    // AOrder[i] is the old place of the node that goes to place i: the order 2, 0, 1 turns A B C
    // into C A B. Reading from the copy is needed because ANodes is overwritten on the way.
    for (std::size_t i = 0; i < n; ++i) ANodes[i] = nodes[AOrder[i]];
  }
  if (AFrom) {
    TplxLargeArray<std::int32_t> from(n);
    std::copy(AFrom, AFrom + n, from.data());
    for (std::size_t i = 0; i < n; ++i) AFrom[i] = from[AOrder[i]];
  }
}

// The starting order 0, 1, 2 and so on, which a sort permutes and ApplyOrder then carries out.
TplxLargeArray<std::uint32_t> Identity(std::int32_t ACount) {
  TplxLargeArray<std::uint32_t> order(static_cast<std::size_t>(ACount));
  std::iota(order.begin(), order.end(), 0u);
  return order;
}

// One form per float value: -0.0 is 0.0 and every NaN the quiet NaN, so
// that equal values hash, compare and store alike.
template <typename F>
struct PlainFloat {
  static F Normalize(F v) {
    if (v != v) return std::numeric_limits<F>::quiet_NaN();
    return v == 0 ? F(0) : v;
  }
};

// In C++ the remainder takes the sign of the dividend, so -7 % 5 is -2 and gives 2 here. For a
// positive n the result lies in 0 to n - 1 and can serve as a bucket number.
std::int32_t NonNegativeRemainder(std::int64_t v, std::int64_t n) {
  const std::int64_t r = v % n;
  return static_cast<std::int32_t>(r < 0 ? -r : r);
}

}  // namespace

// Compares from the year down to the second, and the first field that differs decides. The
// fractions matter only when all six are equal.
int CompareSQLTimeStamp(const plat::SQLTimeStamp& Value1, const plat::SQLTimeStamp& Value2) {
  const std::uint16_t a[6] = {static_cast<std::uint16_t>(Value1.Year),
                              Value1.Month,
                              Value1.Day,
                              Value1.Hour,
                              Value1.Minute,
                              Value1.Second};
  const std::uint16_t b[6] = {static_cast<std::uint16_t>(Value2.Year),
                              Value2.Month,
                              Value2.Day,
                              Value2.Hour,
                              Value2.Minute,
                              Value2.Second};
  for (int i = 0; i < 6; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  // The sign of the 32-bit difference decides: fractions of 500 against 250 leave 250, so the
  // result is 1.
  const auto diff = static_cast<std::int32_t>(Value1.Fractions - Value2.Fractions);
  return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Processor bases

TplxCommonDataTypeProcessor::TplxCommonDataTypeProcessor(TplxProcessorOwner* AOwner)
    : FOwner(AOwner), FDisplayFormat(nullptr, nullptr) {}

TplxCommonDataTypeProcessor::~TplxCommonDataTypeProcessor() = default;

// A format set on the processor wins over the owner's default. The result is null when there is
// neither a format nor an owner, so callers must check it.
const TplxFormat* TplxCommonDataTypeProcessor::GetDisplayFormat() const {
  return FDisplayFormat ? FDisplayFormat.get() : GetDefaultDisplayFormat();
}

TplxDataTypeProcessor::TplxDataTypeProcessor(TplxProcessorOwner* AOwner, TplxDataType ADataType)
    : TplxCommonDataTypeProcessor(AOwner) {
  // The type indexes the table directly and must be one of its ordinals. The text kinds take their
  // modulus from this field; the fixed-size kinds read the same table at compile time through N.
  FHashBucketSize = cHashBucketSize[ADataType];
}

// The default belongs to the owner and is chosen by value type; a processor made without an owner
// has none.
const TplxFormat* TplxDataTypeProcessor::GetDefaultDisplayFormat() const {
  return FOwner ? FOwner->DefaultDisplayFormat(DataType()) : nullptr;
}

std::string TplxDataTypeProcessor::GetNullCaption() const {
  return FOwner ? FOwner->NullCaption() : std::string();
}

// The general sort: the nodes serve as their own keys and the virtual Compare orders them.
// TplxFixedDTP and TplxTextDTP override it with sorts that avoid a virtual call per comparison.
void TplxDataTypeProcessor::SortNodes(TplxCommonUV** ANodes, std::int32_t* AFrom,
                                      std::int32_t ACount, TplxQSStack& AStack) const {
  SortByKey<const TplxCommonUV*>(
      ANodes, AFrom, ACount, AStack, [](const TplxCommonUV* n, std::int32_t) { return n; },
      [this](const TplxCommonUV* a, const TplxCommonUV* b) { return Compare(a, b); });
}

// Null is known by the address of the owner's one null node, not by content: another node holding
// 0 or an empty text is not null. Without an owner no node is null.
bool TplxDataTypeProcessor::IsNull(const TplxCommonUV* AUValue) const {
  if (!FOwner) return false;
  const TplxCommonUV* null = FOwner->NullValue();
  return null != nullptr && null == AUValue;
}

// The value is read in full before the node is built, so a read that throws leaves AMemory without
// a node to destroy.
TplxCommonUV* TplxDataTypeProcessor::LoadFromStream(void* AMemory, plat::Stream& AStream) const {
  return NewUValue(AMemory, LoadValueFromStream(AStream));
}

// Reads nothing from the stream and gives a node with the type's empty value: zero for the
// fixed-size kinds, no text for the text kinds.
TplxCommonUV* TplxDataTypeProcessor::LoadFromOldStream(void* AMemory, plat::Stream&) const {
  return NewUValue(AMemory, TplxRawValue());
}

// Undoes plNewHeapUValue in two steps: the processor runs the destructor of the real node type,
// then the bytes are released as the array they were allocated as. The processor must therefore
// outlive the pointer.
void TplxUValueDeleter::operator()(TplxCommonUV* AUValue) const {
  if (!AUValue) return;
  processor_->FreeUValue(AUValue);
  delete[] reinterpret_cast<std::byte*>(AUValue);
}

TplxUValuePtr plNewHeapUValue(const TplxDataTypeProcessor& AProcessor, TplxRawValue AValue) {
  // A new byte array is aligned only as far as operator new promises by default, and the node is
  // built right at its start.
  static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= cplUValueAlignment);
  // The array stays owned here while NewUValue runs, so it is freed if building the node throws.
  auto memory = std::make_unique<std::byte[]>(static_cast<std::size_t>(AProcessor.GetSize()));
  TplxCommonUV* node = AProcessor.NewUValue(memory.get(), std::move(AValue));
  memory.release();  // now owned through the node
  return TplxUValuePtr(node, TplxUValueDeleter(&AProcessor));
}

// ---------------------------------------------------------------------------
// Per-type rules

namespace {

// The modulus as a signed 64-bit number: an unsigned 32-bit dividend keeps its value in the
// division, and signed kinds can use it as it is.
template <TplxDataType T>
constexpr std::int64_t N = cHashBucketSize[T];

// For kinds whose data-set buffer is usable as it stands. The empty Correct is still needed,
// because the class record stores its address.
struct NoCorrection {
  static constexpr bool kCorrects = false;
  static void Correct(TplxRawValue&) {}
};

// A conversion failure of these kinds gives no raw value; date kinds raise.
template <bool Raises>
struct Conversion {
  // Read by TplxFixedDTP::ToPointerImpl alone. SetVariantValue catches the platform's errors
  // whichever value this has.
  static constexpr bool kRaises = Raises;
};

// For kinds whose values are kept just as they come, with no second form to fold together.
template <typename V>
struct Plain {
  static V Normalize(V v) { return v; }
};

// A rules struct is a set of static members that TplxFixedDTP calls by name. A struct derived from
// this one hides what it changes, but the inherited Hash still names pldt_Integer: Date and Time
// can share it because their bucket counts are the same 65521. A kind with another count needs its
// own Hash.
struct IntegerRules : NoCorrection, Conversion<false>, Plain<std::int32_t> {
  using V = std::int32_t;
  static constexpr TplxDataType kType = pldt_Integer;
  static constexpr std::string_view kName = "TplxIntegerDTP";
  static int Compare(V a, V b) { return Sign(a, b); }
  // Flipping the sign bit makes unsigned order match signed order: -1 becomes 0x7FFFFFFF, 0
  // becomes 0x80000000 and 1 becomes 0x80000001.
  static std::uint32_t RadixKey(V v) { return std::uint32_t(v) ^ 0x80000000u; }
  // Taken over the unsigned pattern, so the remainder cannot be negative: -1 is 4294967295 and
  // lands in bucket 224.
  static std::int32_t Hash(V v) { return std::int32_t(std::uint32_t(v) % N<kType>); }
  static void Save(plat::Stream& s, V v) { s.WriteValue<std::int32_t>(v); }
  static V Load(plat::Stream& s) { return s.ReadValue<std::int32_t>(); }
  static Variant ToVariant(V v) { return Variant(v); }
  static V FromVariant(const Variant& v) { return v.AsInteger(); }
};

// Day number (0001-01-01 is day 1).
struct DateRules : IntegerRules {
  static constexpr TplxDataType kType = pldt_Date;
  static constexpr std::string_view kName = "TplxDateDTP";
  // Hides the inherited false, so ToPointerImpl lets a failed conversion reach the caller and does
  // not turn it into null.
  static constexpr bool kRaises = true;
  static Variant ToVariant(V v) { return Variant::Date(plat::DayNumberToDateTime(v)); }
  // The variant is read as a floating date and only a whole number is kept, so comparison, hash,
  // radix key and stream form are those of an integer.
  static V FromVariant(const Variant& v) { return plat::DateTimeToDayNumber(v.AsDouble()); }
};

// Milliseconds since midnight.
struct TimeRules : IntegerRules {
  static constexpr TplxDataType kType = pldt_Time;
  static constexpr std::string_view kName = "TplxTimeDTP";
  // As for dates, a variant that cannot be converted raises in ToPointerImpl.
  static constexpr bool kRaises = true;
  static Variant ToVariant(V v) { return Variant::Date(plat::MSecsOfDayToDateTime(v)); }
  static V FromVariant(const Variant& v) { return plat::DateTimeToMSecsOfDay(v.AsDouble()); }
};

// The whole-number kinds other than Integer, stored at their own width.
template <typename T, TplxDataType AType>
struct FixedIntRules : NoCorrection, Conversion<false>, Plain<T> {
  using V = T;
  static constexpr TplxDataType kType = AType;
  static int Compare(V a, V b) { return Sign(a, b); }
  using K = std::conditional_t<sizeof(V) == sizeof(std::uint64_t), std::uint64_t, std::uint32_t>;
  // Narrow kinds are widened to 32 bits, 64-bit ones stay as wide as they are. A signed value is
  // sign-extended before its top bit is flipped: the 16-bit -1 becomes 0xFFFFFFFF and then
  // 0x7FFFFFFF, below the key 0x80000000 of 0. Unsigned values are in order already.
  static K RadixKey(V v) {
    if constexpr (std::is_signed_v<V>)
      return static_cast<K>(static_cast<std::make_signed_t<K>>(v)) ^ (K(1) << (8 * sizeof(K) - 1));
    else
      return static_cast<K>(v);
  }
  // A signed value and its negative share a bucket, as the sign of the remainder is dropped: -5
  // and 5 both give 5. This differs from IntegerRules, which hashes the unsigned pattern.
  static std::int32_t Hash(V v) {
    if constexpr (std::is_signed_v<V>)
      return NonNegativeRemainder(v, N<kType>);
    else
      return std::int32_t(v % N<kType>);
  }
  // Written at the kind's own width, so Load must read the same V or the rest of the stream falls
  // out of step.
  static void Save(plat::Stream& s, V v) { s.WriteValue<V>(v); }
  static V Load(plat::Stream& s) { return s.ReadValue<V>(); }
  static Variant ToVariant(V v) { return Variant(v); }
  // 64-bit values need their own path, since AsInteger would not carry them whole. Narrower kinds
  // keep the low bits only: 300 taken as a Byte becomes 44.
  static V FromVariant(const Variant& v) {
    if constexpr (sizeof(V) == sizeof(std::int64_t))
      return v.AsInt64();
    else
      return static_cast<V>(v.AsInteger());
  }
};

// The one-byte kinds inherit a RadixKey too, but the size test of RadixOrdered keeps them on the
// quicksort.
struct ByteRules : FixedIntRules<std::uint8_t, pldt_Byte> {
  static constexpr std::string_view kName = "TplxByteDTP";
};
struct ShortIntegerRules : FixedIntRules<std::int8_t, pldt_ShortInteger> {
  static constexpr std::string_view kName = "TplxShortIntegerDTP";
};
struct WordRules : FixedIntRules<std::uint16_t, pldt_Word> {
  static constexpr std::string_view kName = "TplxWordDTP";
};
struct SmallIntRules : FixedIntRules<std::int16_t, pldt_SmallInteger> {
  static constexpr std::string_view kName = "TplxSmallIntDTP";
};
struct LargeIntRules : FixedIntRules<std::int64_t, pldt_LargeInteger> {
  static constexpr std::string_view kName = "TplxLargeIntDTP";
};

// Hash of a 64-bit float by the bit pattern of its one form: values that
// compare equal land in one bucket.
std::int32_t HashDouble(double v, std::int64_t n) {
  // Without this step -0.0, whose pattern is only the sign bit, would go to bucket 58073 of 65521
  // while the equal 0.0 goes to 0.
  v = PlainFloat<double>::Normalize(v);
  std::int64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return NonNegativeRemainder(bits, n);
}

// Normalize comes from PlainFloat, and Compare, RadixKey and Hash treat -0.0 and NaN the same way
// it does. A change to one of the four has to be made in the others.
struct DoubleRules : NoCorrection, Conversion<false>, PlainFloat<double> {
  using V = double;
  static constexpr TplxDataType kType = pldt_Double;
  static constexpr std::string_view kName = "TplxDoubleDTP";
  static int Compare(V a, V b) { return CompareFloat(a, b); }
  static std::uint64_t RadixKey(V v) { return FloatKey(v); }
  static std::int32_t Hash(V v) { return HashDouble(v, N<kType>); }
  static void Save(plat::Stream& s, V v) { s.WriteValue<double>(v); }
  static V Load(plat::Stream& s) { return s.ReadValue<double>(); }
  static Variant ToVariant(V v) { return Variant(v); }
  static V FromVariant(const Variant& v) { return v.AsDouble(); }
};

// Held, compared and streamed as a double; only the type and the name differ. The inherited Hash
// uses the bucket count of Double, which equals that of Currency.
struct CurrencyRules : DoubleRules {
  static constexpr TplxDataType kType = pldt_Currency;
  static constexpr std::string_view kName = "TplxCurrencyDTP";
};

// A double like its base, but it travels as a date in variants and needs its data-set buffers
// converted before use.
struct DateTimeRules : DoubleRules {
  static constexpr TplxDataType kType = pldt_DateTime;
  static constexpr std::string_view kName = "TplxDateTimeDTP";
  static constexpr bool kRaises = true;
  static Variant ToVariant(V v) { return Variant::Date(v); }
  static V FromVariant(const Variant& v) { return v.AsDate(); }
  // A data-set buffer holds milliseconds since 0001-01-01 (day 1 at 0).
  static constexpr bool kCorrects = true;
  // Rewrites a raw buffer from a millisecond count to a date-time number. The count is split into
  // whole days and the rest of the day: 90000000 gives day 1 and 3600000 ms, with 86400000 ms to a
  // day.
  static void Correct(TplxRawValue& ABuffer) {
    // No buffer means a null field and stays so.
    if (!ABuffer) return;
    const double raw = ABuffer.As<double>();
    // Written as a negated test so that a NaN leaves here too. The bound also keeps the casts
    // below in range: 1.0e17 ms fit 64 bits and make about 1.16e9 days, which fit 32.
    if (!(std::fabs(raw) < 1.0e17)) return;  // not a time a field can hold
    const auto ms = static_cast<std::int64_t>(std::nearbyint(raw));
    std::int64_t day = ms / plat::kMSecsPerDay;
    // Division cuts towards zero, so a negative count needs one day less. For -1 the quotient is 0
    // and the remainder -1: day becomes -1 and the time 86399999, the last millisecond of that
    // day.
    if (ms % plat::kMSecsPerDay < 0) --day;  // the time of day never counts backwards
    plat::TimeStamp ts;
    ts.Date = static_cast<std::int32_t>(day);
    ts.Time = static_cast<std::int32_t>(ms - day * plat::kMSecsPerDay);
    const double dt = plat::TimeStampToDateTime(ts);
    // The buffer is reused when it can hold a double; a shorter one is replaced, as writing into
    // it would run past its end.
    if (ABuffer.Size() >= sizeof(double))
      std::memcpy(ABuffer.Data(), &dt, sizeof dt);
    else
      ABuffer = TplxRawValue::Of(dt);
  }
};

struct SingleRules : NoCorrection, Conversion<false>, PlainFloat<float> {
  using V = float;
  static constexpr TplxDataType kType = pldt_Single;
  static constexpr std::string_view kName = "TplxSingleDTP";
  static int Compare(V a, V b) { return CompareFloat(a, b); }
  static std::uint32_t RadixKey(V v) { return FloatKey(v); }
  static std::int32_t Hash(V v) {
    // Hashing works on the bit pattern, so both zeros and all NaNs need one pattern first.
    v = Normalize(v);
    std::int32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return NonNegativeRemainder(bits, N<kType>);
  }
  static void Save(plat::Stream& s, V v) { s.WriteValue<float>(v); }
  static V Load(plat::Stream& s) { return s.ReadValue<float>(); }
  static Variant ToVariant(V v) { return Variant(v); }
  // The variant gives a double, which is rounded to the nearest float; the node, the hash and the
  // stream see that rounded value.
  static V FromVariant(const Variant& v) { return static_cast<float>(v.AsDouble()); }
};

// Has no RadixKey, so these values are sorted by comparison at any count.
struct BCDRules : NoCorrection, Conversion<false>, Plain<plat::Bcd> {
  using V = plat::Bcd;
  static constexpr TplxDataType kType = pldt_BCD;
  static constexpr std::string_view kName = "TplxBCDDTP";
  static int Compare(const V& a, const V& b) { return plat::BcdCompare(a, b); }
  // Hashes the numeric value and not the bytes, since one number can be written with different
  // scales, such as 1.5 and 1.50.
  static std::int32_t Hash(const V& v) { return HashDouble(plat::BcdToDouble(v), N<kType>); }
  static void Save(plat::Stream& s, const V& v) {
    // The record is two single bytes and then the whole Fraction array, whatever the precision.
    // Load reads the same parts in the same order.
    s.WriteValue<std::uint8_t>(v.Precision);
    s.WriteValue<std::uint8_t>(v.SignSpecialPlaces);
    s.WriteBuffer(v.Fraction, sizeof v.Fraction);
  }
  static V Load(plat::Stream& s) {
    V v;
    v.Precision = s.ReadValue<std::uint8_t>();
    v.SignSpecialPlaces = s.ReadValue<std::uint8_t>();
    s.ReadBuffer(v.Fraction, sizeof v.Fraction);
    plat::CheckBcd(v);  // a damaged record is a read error, not a value
    return v;
  }
  // Leaves as a double, so digits beyond a double's precision are not in the variant, while
  // FromVariant takes a packed decimal in.
  static Variant ToVariant(const V& v) { return Variant(plat::BcdToDouble(v)); }
  static V FromVariant(const Variant& v) { return v.AsBcd(); }
};

struct TimeStampRules : NoCorrection, Conversion<true>, Plain<plat::SQLTimeStamp> {
  using V = plat::SQLTimeStamp;
  static constexpr TplxDataType kType = pldt_TimeStamp;
  static constexpr std::string_view kName = "TplxTimeStampDTP";
  static int Compare(const V& a, const V& b) { return CompareSQLTimeStamp(a, b); }
  static std::int32_t Hash(const V& v) {
    // Only the date enters the hash, so all times of one day share a bucket. With 31 days to a
    // month and 372 to a year, 2024-03-15 gives 752928 + 93 + 15 = 753036, which is bucket 36 of
    // 251.
    const std::uint32_t h = std::uint32_t(static_cast<std::uint16_t>(v.Year)) * 372u +
                            std::uint32_t(v.Month) * 31u + v.Day;
    return std::int32_t(h % N<kType>);
  }
  // Field by field, 16 bytes in all, so the stream does not depend on how the struct is padded.
  static void Save(plat::Stream& s, const V& v) {
    s.WriteValue<std::int16_t>(v.Year);
    s.WriteValue<std::uint16_t>(v.Month);
    s.WriteValue<std::uint16_t>(v.Day);
    s.WriteValue<std::uint16_t>(v.Hour);
    s.WriteValue<std::uint16_t>(v.Minute);
    s.WriteValue<std::uint16_t>(v.Second);
    s.WriteValue<std::uint32_t>(v.Fractions);
  }
  static V Load(plat::Stream& s) {
    // One statement per field fixes the order of the reads, which must repeat the order in Save.
    V v;
    v.Year = s.ReadValue<std::int16_t>();
    v.Month = s.ReadValue<std::uint16_t>();
    v.Day = s.ReadValue<std::uint16_t>();
    v.Hour = s.ReadValue<std::uint16_t>();
    v.Minute = s.ReadValue<std::uint16_t>();
    v.Second = s.ReadValue<std::uint16_t>();
    v.Fractions = s.ReadValue<std::uint32_t>();
    return v;
  }
  static Variant ToVariant(const V& v) { return Variant(v); }
  static V FromVariant(const Variant& v) { return v.AsSQLTimeStamp(); }
};

// True is held as 0xFFFF wherever it comes from (data set, variant, stream), so
// one value has one form: one bucket, one stream byte (0xFF).
struct BooleanRules : NoCorrection, Conversion<false> {
  using V = std::uint16_t;
  static constexpr TplxDataType kType = pldt_Boolean;
  static constexpr std::string_view kName = "TplxBooleanDTP";
  static V Normalize(V v) { return v != 0 ? 0xFFFF : 0; }
  // Compares truth and not the stored number, so any non-zero pattern equals any other.
  static int Compare(V a, V b) { return Sign(a != 0, b != 0); }
  // False goes to bucket 0 and true to 65535 % 65521 = 14.
  static std::int32_t Hash(V v) { return std::int32_t(Normalize(v) % N<kType>); }
  static void Save(plat::Stream& s, V v) {
    s.WriteValue<std::uint8_t>(static_cast<std::uint8_t>(Normalize(v) & 0xFF));
  }
  // Any non-zero byte is read as true, not only the 0xFF that Save writes.
  static V Load(plat::Stream& s) { return Normalize(s.ReadValue<std::uint8_t>()); }
  static Variant ToVariant(V v) { return Variant(v != 0); }
  static V FromVariant(const Variant& v) { return v.AsBoolean() ? 0xFFFF : 0; }
};

// Kinds whose Compare is the order of an unsigned key (RadixKey) and that
// can hold enough distinct values for a radix sort to pay.
template <typename R>
concept RadixOrdered = sizeof(typename R::V) > 1 && requires(typename R::V v) {
  // BCD, time stamps and booleans have no such function and fail here; the one-byte kinds have one
  // but fail the size test.
  R::RadixKey(v);
};

// Processor of a kind whose value has a fixed size.
template <typename R>
class TplxFixedDTP final : public TplxDataTypeProcessor {
 public:
  using V = typename R::V;
  using Node = TplxValueUV<V>;

  explicit TplxFixedDTP(TplxProcessorOwner* AOwner) : TplxDataTypeProcessor(AOwner, R::kType) {}

  // The record of this processor type, one per rules struct. It lets code that holds only a type
  // ask for the node size, convert values or create a processor.
  static const TplxDataTypeProcessorClass kClass;
  const TplxDataTypeProcessorClass& ClassType() const override { return kClass; }
  // The number of bytes NewUValue needs at the memory it is given.
  std::int32_t GetSize() const override { return sizeof(Node); }

  Variant AsVariant(const TplxCommonUV* AUValue) const override {
    // The null node carries an ordinary value such as 0, so it must be recognised before that
    // value is read.
    if (IsNull(AUValue)) return Variant::Null();
    return R::ToVariant(ValueOf(AUValue));
  }
  void SaveToStream(const TplxCommonUV* AUValue, plat::Stream& AStream) const override {
    // Writes the value alone and no mark for null; the null node would go out as the value it
    // holds.
    R::Save(AStream, ValueOf(AUValue));
  }
  TplxRawValue LoadValueFromStream(plat::Stream& AStream) const override {
    // Normalizing after the read gives a streamed value the same form as one from a variant, so
    // both hash and compare alike.
    return TplxRawValue::Of<V>(R::Normalize(R::Load(AStream)));
  }
  // Never passes on a platform error, even for the date kinds: null, empty and unconvertible input
  // all store the zero value V{}.
  void SetVariantValue(TplxCommonUV* AUValue, const Variant& Value) const override {
    V v{};
    if (!Value.IsEmptyOrNull()) {
      try {
        v = R::Normalize(R::FromVariant(Value));
      } catch (const plat::Error&) {
        v = V{};
      }
    }
    static_cast<Node*>(AUValue)->Value = v;
  }
  std::int32_t Compare(const TplxCommonUV* AUValue1, const TplxCommonUV* AUValue2) const override {
    return R::Compare(ValueOf(AUValue1), ValueOf(AUValue2));
  }
  // Compares a node with a value that has no node yet; negative means the node comes first. An
  // absent value counts as V{}.
  std::int32_t CompareForInsert(const TplxCommonUV* AUValue,
                                const TplxRawValue& AValue) const override {
    return R::Compare(ValueOf(AUValue), RawOf(AValue));
  }
  // Picks the cheapest sort that applies: radix for large counts of kinds with a key, then
  // quicksort in place, or over copied values when AFrom must follow.
  void SortNodes(TplxCommonUV** ANodes, std::int32_t* AFrom, std::int32_t ACount,
                 TplxQSStack& AStack) const override {
    if constexpr (RadixOrdered<R>) {
      // A false result means that nothing was moved, so the sorts below start from the caller's
      // order.
      if (ACount >= cplRadixSortMin && SortByRadix(ANodes, AFrom, ACount)) return;
    }
    if (!AFrom) {
      // In place: no copy of the values beside the dictionary.
      if (ACount > 1)
        SortNoRecurseGlobalStack<TplxCommonUV*>(
            ANodes, 0, ACount - 1,
            [](const TplxCommonUV* a, const TplxCommonUV* b) {
              return R::Compare(ValueOf(a), ValueOf(b));
            },
            AStack);
      return;
    }
    // The positions have to move with the nodes, so each value is copied into an item beside its
    // node and position.
    SortByKey<V>(
        ANodes, AFrom, ACount, AStack,
        [](const TplxCommonUV* n, std::int32_t) { return ValueOf(n); },
        [](const V& a, const V& b) { return R::Compare(a, b); });
  }
  // Builds the node in the caller's memory, which must be aligned for it and hold GetSize() bytes.
  TplxCommonUV* NewUValue(void* AMemory, TplxRawValue AValue) const override {
    Node* node = new (AMemory) Node;
    node->Value = RawOf(AValue);
    return node;
  }
  // Runs the destructor only. The memory stays with whoever supplied it.
  void FreeUValue(TplxCommonUV* AUValue) const override { static_cast<Node*>(AUValue)->~Node(); }
  std::int32_t Hash(const TplxRawValue& AValue) const override {
    // An absent value shares bucket 0 with values that hash to 0.
    return AValue ? R::Hash(RawOf(AValue)) : 0;
  }

 private:
  // An unchecked cast: the node must have been made by a processor of this same kind.
  static const V& ValueOf(const TplxCommonUV* AUValue) {
    return static_cast<const Node*>(AUValue)->Value;
  }
  // Many values: sorted by their keys, copied out of the nodes in one sweep.
  // Equal values are left to the quicksort, which decides where they go.
  static bool SortByRadix(TplxCommonUV** ANodes, std::int32_t* AFrom,
                          std::int32_t ACount) requires RadixOrdered<R> {
    using K = decltype(R::RadixKey(V{}));
    const auto keyOf = [ANodes](std::uint32_t i) { return R::RadixKey(ValueOf(ANodes[i])); };
    if (AFrom) {
      // Sorting numbers instead of nodes yields one permutation that ApplyOrder can apply to both
      // arrays.
      TplxLargeArray<std::uint32_t> order = Identity(ACount);
      if (!plRadixSortNumbers<K>(order.data(), order.size(), keyOf)) return false;
      ApplyOrder(ANodes, AFrom, order);
      return true;
    }
    // Without positions to carry the items hold the nodes themselves.
    struct TItem {
      // The key sits beside its node, so the radix passes need not follow the pointers. Equal keys
      // end up as neighbours, and a single such pair returns false before ANodes is written.
      K Key;
      TplxCommonUV* Node;
    };
    const auto n = static_cast<std::size_t>(ACount);
    TplxLargeArray<TItem> items(n), scratch(n);
    for (std::size_t i = 0; i < n; ++i)
      items[i] = {keyOf(static_cast<std::uint32_t>(i)), ANodes[i]};
    plRadixSort(items.data(), scratch.data(), n);
    for (std::size_t i = 1; i < n; ++i)
      if (items[i - 1].Key == items[i].Key) return false;
    for (std::size_t i = 0; i < n; ++i) ANodes[i] = items[i].Node;
    return true;
  }
  // The one way from a raw value to a V: nodes, insert comparisons and hashes go through it, so
  // they see the same normal form. Absent gives V{}.
  static V RawOf(const TplxRawValue& AValue) { return AValue ? R::Normalize(AValue.As<V>()) : V{}; }

  static std::unique_ptr<TplxDataTypeProcessor> CreateImpl(TplxProcessorOwner* AOwner) {
    return std::make_unique<TplxFixedDTP>(AOwner);
  }
  // An empty result stands for null and differs from a raw value that holds zero.
  static TplxRawValue ToPointerImpl(const Variant& Value) {
    if (Value.IsEmptyOrNull()) return {};
    if constexpr (R::kRaises) {
      return TplxRawValue::Of<V>(R::Normalize(R::FromVariant(Value)));
    } else {
      try {
        return TplxRawValue::Of<V>(R::Normalize(R::FromVariant(Value)));
      } catch (const plat::Error&) {
        // For kinds that do not raise, input that cannot be converted becomes indistinguishable
        // from null.
        return {};
      }
    }
  }
  // The way back from ToPointerImpl, where the empty raw value becomes a null variant again.
  static Variant PointerAsVariantImpl(const TplxRawValue& AValue) {
    return AValue ? R::ToVariant(RawOf(AValue)) : Variant::Null();
  }
};

// The fields are filled by position, so their order must follow the declaration of
// TplxDataTypeProcessorClass. &R::Correct picks the function of the most derived rules struct.
template <typename R>
const TplxDataTypeProcessorClass TplxFixedDTP<R>::kClass = {R::kType,
                                                            R::kName,
                                                            sizeof(Node),
                                                            &TplxFixedDTP::CreateImpl,
                                                            &TplxFixedDTP::ToPointerImpl,
                                                            &TplxFixedDTP::PointerAsVariantImpl,
                                                            &R::Correct,
                                                            R::kCorrects};

// h = h * 31 + c over the text's 8-bit units.
std::uint32_t HashBytes(std::string_view AText) {
  // Wraps at 32 bits. For "ab" it runs 97, then 97 * 31 + 98 = 3105.
  std::uint32_t h = 0;
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be added as negative
  // numbers.
  for (unsigned char c : AText) h = h * 31u + c;
  return h;
}

// The same over the UTF-16 units of a UTF-8 text, as plat::Utf8ToUtf16 makes
// them: every ill-formed byte counts as one U+FFFD.
std::uint32_t HashUtf16Units(std::string_view AText) {
  std::uint32_t h = 0;
  // The loop has no step of its own; Decode reports in len how many bytes it used.
  for (std::size_t i = 0; i < AText.size();) {
    std::size_t len;
    bool ok;
    std::uint32_t cp = plat::utf8::Decode(AText, i, len, ok);
    if (!ok) cp = 0xFFFD;
    i += len;
    if (cp >= 0x10000) {
      // Code points above the 16-bit range count as two surrogate units. U+1F600 leaves 0xF600,
      // which gives 0xD83D and then 0xDC00 + 0x200 = 0xDE00.
      cp -= 0x10000;
      h = h * 31u + (0xD800 + (cp >> 10));
      h = h * 31u + (0xDC00 + (cp & 0x3FF));
    } else {
      h = h * 31u + cp;
    }
  }
  return h;
}

// A pldt_String value is 8-bit text in the ANSI code page (Windows-1252),
// held here as UTF-8 that the code page can hold: what it cannot hold is
// replaced on the way in, as the platform's conversion does, and the stream
// form carries the code page's bytes, as files from older writers do.
struct StringRules {
  using Node = TplxStringUV;
  // A data-set buffer of a single-byte text field holds such text already.
  static constexpr bool kCorrects = false;
  static void Correct(TplxRawValue&) {}
  static TplxRawValue FromVariantText(std::string t) {
    // The round trip through the code page replaces what it cannot hold at once, so the value in
    // memory already equals the one a save and load would give.
    return TplxRawValue::OfText(plat::AnsiToUtf8(plat::Utf8ToAnsi(t)));
  }
  static constexpr TplxDataType kType = pldt_String;
  static constexpr std::string_view kName = "TplxStringDTP";
  // Runs over the UTF-8 bytes held in memory, not over the code page's bytes.
  static std::uint32_t HashText(std::string_view t) { return HashBytes(t); }
  static void Save(plat::Stream& s, std::string_view t) {
    std::string bytes = plat::Utf8ToAnsi(t);  // one byte a character: cut anywhere
    // Cut after the conversion, because the limit counts stream bytes. The same text may be longer
    // in UTF-8.
    if (bytes.size() > cplMaxStreamTextLength) bytes.resize(cplMaxStreamTextLength);
    WritePChar(s, bytes);
  }
  static TplxRawValue Load(plat::Stream& s) {
    TplxRawValue raw = ReadPChar(s);
    // An empty raw value is passed on untouched, so an absent text does not turn into a text of
    // length 0.
    if (raw) raw = TplxRawValue::OfText(plat::AnsiToUtf8(raw.Text()));
    return raw;
  }
  static Variant ToVariant(std::string t) { return Variant::AnsiString(std::move(t)); }
};

struct WideStringRules {
  using Node = TplxWideStringUV;
  // A wide field's buffer holds UTF-16 units up to a zero unit; nodes hold UTF-8.
  static constexpr bool kCorrects = true;
  // Replaces the whole buffer, because UTF-8 may need more room than the UTF-16 it came from.
  static void Correct(TplxRawValue& ABuffer) {
    if (!ABuffer) return;
    // Counts whole units; an odd last byte is ignored.
    const std::size_t count = ABuffer.Size() / 2;
    std::u16string units;
    units.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto* b = reinterpret_cast<const unsigned char*>(ABuffer.Data()) + 2 * i;
      // The unit is put together low byte first, so neither the buffer's alignment nor the byte
      // order of the machine matters.
      const auto u = static_cast<char16_t>(b[0] | (b[1] << 8));
      // What follows the zero unit is the unused rest of the field and not text. A buffer without
      // one is read to its end.
      if (u == 0) break;
      units.push_back(u);
    }
    ABuffer = TplxRawValue::OfText(plat::Utf16ToUtf8(units));
  }
  static constexpr TplxDataType kType = pldt_WideString;
  static constexpr std::string_view kName = "TplxWideStringDTP";
  // The unit is the UTF-16 one, so a character outside the 16-bit range enters the hash as two
  // steps.
  static std::uint32_t HashText(std::string_view t) { return HashUtf16Units(t); }
  // Ill-formed bytes become U+FFFD, one per byte, as on the way in from a
  // data set or a stream (both pass through UTF-16): a wide value is
  // well-formed whichever way it came.
  static TplxRawValue FromVariantText(std::string t) {
    if (!plat::IsValidUtf8(t)) t = plat::WellFormedUtf8(t);
    return TplxRawValue::OfText(std::move(t));
  }
  static void Save(plat::Stream& s, std::string_view t) { WritePWideChar(s, t); }
  static TplxRawValue Load(plat::Stream& s) { return ReadPWideChar(s); }
  static Variant ToVariant(std::string t) { return Variant::OleStr(std::move(t)); }
};

// Processor of the two text kinds. An absent text orders and hashes as empty.
template <typename R>
class TplxTextDTP final : public TplxDataTypeProcessor {
 public:
  using Node = typename R::Node;

  explicit TplxTextDTP(TplxProcessorOwner* AOwner) : TplxDataTypeProcessor(AOwner, R::kType) {}

  static const TplxDataTypeProcessorClass kClass;
  const TplxDataTypeProcessorClass& ClassType() const override { return kClass; }
  std::int32_t GetSize() const override { return sizeof(Node); }

  Variant AsVariant(const TplxCommonUV* AUValue) const override {
    // The null node's text would otherwise come out as an empty string.
    if (IsNull(AUValue)) return Variant::Null();
    return R::ToVariant(std::string(TextOf(AUValue)));
  }
  void SaveToStream(const TplxCommonUV* AUValue, plat::Stream& AStream) const override {
    R::Save(AStream, TextOf(AUValue));
  }
  TplxRawValue LoadValueFromStream(plat::Stream& AStream) const override {
    return R::Load(AStream);
  }
  // Null or unconvertible input leaves raw empty, and SetText then clears the node, so the old
  // text never stays behind.
  void SetVariantValue(TplxCommonUV* AUValue, const Variant& Value) const override {
    TplxRawValue raw;
    try {
      raw = ToPointerImpl(Value);
    } catch (const plat::Error&) {
    }
    SetText(static_cast<Node*>(AUValue), std::move(raw));
  }
  // The order follows the owner's case setting at the moment of the call. CompareForInsert, Hash
  // and the sorts read the same setting, so they agree as long as it does not change between them.
  std::int32_t Compare(const TplxCommonUV* AUValue1, const TplxCommonUV* AUValue2) const override {
    return plat::CompareText(TextOf(AUValue1), TextOf(AUValue2), IgnoreCase());
  }
  std::int32_t CompareForInsert(const TplxCommonUV* AUValue,
                                const TplxRawValue& AValue) const override {
    return plat::CompareText(TextOf(AUValue), AValue.Text(), IgnoreCase());
  }
  void SortNodes(TplxCommonUV** ANodes, std::int32_t* AFrom, std::int32_t ACount,
                 TplxQSStack& AStack) const override {
    SortTexts(ANodes, AFrom, ACount, AStack, nullptr, 0);
  }
  // The case setting is fixed into the preparation here; SortByKeyBytes checks it again before
  // using the keys.
  std::unique_ptr<TplxSortPreparation> NewSortPreparation() const override {
    return std::make_unique<TPreparation>(IgnoreCase());
  }
  // AFirst is the place in the preparation of the first node of ANodes, so a part of the prepared
  // nodes can be sorted too.
  void SortPreparedNodes(TplxCommonUV** ANodes, std::int32_t* AFrom, std::int32_t ACount,
                         TplxQSStack& AStack, const TplxSortPreparation& APrepared,
                         std::size_t AFirst) const override {
    // A preparation of another kind gives a null pointer here, and SortTexts then makes its own
    // keys.
    SortTexts(ANodes, AFrom, ACount, AStack, dynamic_cast<const TPreparation*>(&APrepared), AFirst);
  }
  TplxCommonUV* NewUValue(void* AMemory, TplxRawValue AValue) const override {
    Node* node = new (AMemory) Node;
    try {
      SetText(node, std::move(AValue));
    } catch (...) {
      // SetText may fail to allocate. The destructor runs here, so the caller gets back plain
      // memory and no half-made node.
      node->~Node();
      throw;
    }
    return node;
  }
  void FreeUValue(TplxCommonUV* AUValue) const override { static_cast<Node*>(AUValue)->~Node(); }
  // Without case the hash runs over the folded text, the same folding the
  // comparison uses, so texts that compare equal share a bucket.
  std::int32_t Hash(const TplxRawValue& AValue) const override {
    const std::string_view t = AValue.Text();
    const std::uint32_t h = IgnoreCase() ? R::HashText(plat::FoldCase(t)) : R::HashText(t);
    // FHashBucketSize comes from the base constructor and is the entry for R::kType.
    return std::int32_t(h % FHashBucketSize);
  }

 private:
  bool IgnoreCase() const { return FOwner != nullptr && FOwner->IgnoreCase(); }
  static std::string_view TextOf(const TplxCommonUV* AUValue) {
    return static_cast<const Node*>(AUValue)->Text();
  }
  // The collation key of every value added in the load phase, made as it
  // arrives: the sort at the end then compares bytes only.
  class TPreparation final : public TplxSortPreparation {
   public:
    explicit TPreparation(bool AIgnoreCase) : Keys(AIgnoreCase) {}
    void Add(const TplxCommonUV* AUValue) override {
      // Nodes and Keys grow by one together: the key number of a node is its place in Nodes, and
      // SortByKeyBytes relies on that.
      Nodes.push_back(AUValue);
      Keys.Add(TextOf(AUValue));
    }
    std::size_t MemoryBytes() const override {
      return sizeof(*this) + Keys.MemoryBytes() + Nodes.capacity() * sizeof(Nodes[0]);
    }
    plat::TextSortKeys Keys;
    // Not owned. The sort compares these addresses with those it is given and does not read
    // through them.
    std::vector<const TplxCommonUV*> Nodes;
  };

  // Tries the byte keys first for large counts. Otherwise it makes one key per text, numbers the
  // nodes through their Index, and runs the quicksort on those keys.
  void SortTexts(TplxCommonUV** ANodes, std::int32_t* AFrom, std::int32_t ACount,
                 TplxQSStack& AStack, const TPreparation* APrepared, std::size_t AFirst) const {
    if (ACount < 2) return;
    if (ACount >= cplRadixSortMin && SortByKeyBytes(ANodes, AFrom, ACount, APrepared, AFirst))
      return;
    // Each node's Index is borrowed as the number of its key and given back.
    // Until all are borrowed the list is in its first order; afterwards
    // every node's Index names its first place.
    struct TGiveBack {
      TplxCommonUV** Nodes;
      std::int32_t Borrowed = 0;
      std::vector<std::int32_t> Index;
      ~TGiveBack() {
        // Runs on normal exit and on an exception alike. If A with Index 7 and B with Index 3 were
        // numbered 0 and 1 and are now B, A, then B's 1 finds 3 again and A's 0 finds 7.
        for (std::int32_t i = 0; i < Borrowed; ++i)
          Nodes[i]->Index = Index[static_cast<std::size_t>(Nodes[i]->Index)];
      }
    } giveBack{ANodes, 0, std::vector<std::int32_t>(static_cast<std::size_t>(ACount))};
    plat::TextSortKeys keys(IgnoreCase(), static_cast<std::size_t>(ACount));
    for (std::int32_t i = 0; i < ACount; ++i) {
      // The order matters: the old Index is saved, then overwritten, then counted as borrowed, and
      // only then is the key added. If Add throws, this node is given back as well.
      giveBack.Index[static_cast<std::size_t>(i)] = ANodes[i]->Index;
      ANodes[i]->Index = i;
      giveBack.Borrowed = i + 1;
      keys.Add(TextOf(ANodes[i]));
    }
    // The number in Index moves with its node, so a node finds its key wherever the sort has put
    // it. The texts are passed along with the key numbers.
    const auto compare = [&keys](const TplxCommonUV* a, const TplxCommonUV* b) {
      return keys.Compare(static_cast<std::size_t>(a->Index), static_cast<std::size_t>(b->Index),
                          TextOf(a), TextOf(b));
    };
    if (AFrom) {
      // The nodes act as keys here, since their borrowed Index already leads to the collation key;
      // the items exist to carry AFrom.
      SortByKey<TplxCommonUV*>(
          ANodes, AFrom, ACount, AStack, [](TplxCommonUV* n, std::int32_t) { return n; }, compare);
    } else {
      SortNoRecurseGlobalStack<TplxCommonUV*>(ANodes, 0, ACount - 1, compare, AStack);
    }
  }

  // Sorts by the bytes of the collation keys (prepared or made here); keys
  // that are the same bytes are ordered by CompareText, as Compare does.
  // False, with nothing moved, when a text has no key or two texts are
  // equal: the quicksort over Compare then decides.
  bool SortByKeyBytes(TplxCommonUV** ANodes, std::int32_t* AFrom, std::int32_t ACount,
                      const TPreparation* APrepared, std::size_t AFirst) const {
    const bool ignoreCase = IgnoreCase();
    // Keys made under the other case setting would sort in another order, so the whole preparation
    // is dropped and fresh keys are made.
    if (APrepared && APrepared->Keys.IgnoreCase() != ignoreCase) APrepared = nullptr;
    const std::size_t n = static_cast<std::size_t>(ACount);
    // Holds the keys the preparation cannot supply. The sort reads key bytes through pointers, so
    // this object must live until it is done.
    plat::TextSortKeys fresh(ignoreCase);
    TplxLargeArray<TplxByteKey> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t p = AFirst + i;
      const plat::TextSortKeys* from = &fresh;
      std::size_t k;
      // A prepared key is used only if the same node stands at the expected place. Moved or later
      // nodes fail the test and get a fresh key, so a stale preparation costs time and not order.
      if (APrepared && p < APrepared->Nodes.size() && APrepared->Nodes[p] == ANodes[i]) {
        from = &APrepared->Keys;
        k = p;
      } else {
        // The count before Add is the number the new key will get.
        k = fresh.Count();
        fresh.Add(TextOf(ANodes[i]));
      }
      keys[i] = {from->Key(k), from->KeyLength(k)};
      // Nothing has been moved yet, so giving up here leaves the caller's order for the quicksort.
      if (!keys[i].Bytes) return false;
    }
    TplxLargeArray<std::uint32_t> order = Identity(ACount);
    const auto tieBreak = [ANodes, ignoreCase](std::uint32_t a, std::uint32_t b) {
      return plat::CompareText(TextOf(ANodes[a]), TextOf(ANodes[b]), ignoreCase);
    };
    // Both arrays are first touched by ApplyOrder below, which keeps the promise that false means
    // unmoved.
    if (!plSortByByteKeys(keys.data(), order.data(), n, tieBreak)) return false;
    ApplyOrder(ANodes, AFrom, order);
    return true;
  }
  // Keeps the raw buffer when it is exactly sized, else an exact copy.
  static void SetText(Node* ANode, TplxRawValue AValue) {
    // An absent text clears pointer and length together; readers use the two as a pair.
    if (!AValue) {
      ANode->Value.reset();
      ANode->Length = 0;
      return;
    }
    const std::string_view t = AValue.Text();
    const std::size_t len = t.size();
    // One byte more than the text is the exact size. Such a buffer is taken over without copying;
    // a larger one would waste its spare room for as long as the node lives.
    if (AValue.Capacity() == len + 1) {
      ANode->Value = AValue.Release();
    } else {
      // make_unique zeroes the array, so the byte after the copied text is 0. The node changes
      // only after this allocation has succeeded.
      auto copy = std::make_unique<std::byte[]>(len + 1);
      std::memcpy(copy.get(), t.data(), len);
      ANode->Value = std::move(copy);
    }
    ANode->Length = static_cast<std::uint32_t>(len);
  }

  static std::unique_ptr<TplxDataTypeProcessor> CreateImpl(TplxProcessorOwner* AOwner) {
    return std::make_unique<TplxTextDTP>(AOwner);
  }
  // Text kinds turn a failed conversion into null and have no raising variant, unlike the date
  // kinds of TplxFixedDTP.
  static TplxRawValue ToPointerImpl(const Variant& Value) {
    if (Value.IsEmptyOrNull()) return {};
    try {
      return R::FromVariantText(Value.AsString());
    } catch (const plat::Error&) {
      return {};
    }
  }
  static Variant PointerAsVariantImpl(const TplxRawValue& AValue) {
    return AValue ? R::ToVariant(std::string(AValue.Text())) : Variant::Null();
  }
};

template <typename R>
const TplxDataTypeProcessorClass TplxTextDTP<R>::kClass = {R::kType,
                                                           R::kName,
                                                           sizeof(Node),
                                                           &TplxTextDTP::CreateImpl,
                                                           &TplxTextDTP::ToPointerImpl,
                                                           &TplxTextDTP::PointerAsVariantImpl,
                                                           &R::Correct,
                                                           R::kCorrects};

// Processor of pldt_Error and pldt_NotImplemented: every value is 0, equal to
// every other, and nothing is streamed.
template <TplxDataType T>
class TplxNotImplementedDTP final : public TplxDataTypeProcessor {
 public:
  using Node = TplxNotImplementedUV;

  explicit TplxNotImplementedDTP(TplxProcessorOwner* AOwner) : TplxDataTypeProcessor(AOwner, T) {}

  static const TplxDataTypeProcessorClass kClass;
  const TplxDataTypeProcessorClass& ClassType() const override { return kClass; }
  std::int32_t GetSize() const override { return sizeof(Node); }

  std::string GetCaption(const TplxCommonUV* AUValue) const override {
    // All values look alike, so the caption is a fixed text; only the null node is told apart.
    return IsNull(AUValue) ? GetNullCaption() : std::string("NotImplementedUniqueValue");
  }
  Variant AsVariant(const TplxCommonUV* AUValue) const override {
    // Null gives a null variant, any other node an empty one.
    return IsNull(AUValue) ? Variant::Null() : Variant();
  }
  // Writes no bytes, and LoadValueFromStream reads none, so the stream stays in step.
  void SaveToStream(const TplxCommonUV*, plat::Stream&) const override {}
  TplxRawValue LoadValueFromStream(plat::Stream&) const override { return {}; }
  void SetVariantValue(TplxCommonUV* AUValue, const Variant&) const override {
    static_cast<Node*>(AUValue)->Value = 0;
  }
  // Compare, CompareForInsert and Hash agree: equal values, all in bucket 0.
  std::int32_t Compare(const TplxCommonUV*, const TplxCommonUV*) const override { return 0; }
  std::int32_t CompareForInsert(const TplxCommonUV*, const TplxRawValue&) const override {
    return 0;
  }
  // The raw value is ignored, as there is nothing to keep from it.
  TplxCommonUV* NewUValue(void* AMemory, TplxRawValue) const override { return new (AMemory) Node; }
  void FreeUValue(TplxCommonUV* AUValue) const override { static_cast<Node*>(AUValue)->~Node(); }
  std::int32_t Hash(const TplxRawValue&) const override { return 0; }

 private:
  static std::unique_ptr<TplxDataTypeProcessor> CreateImpl(TplxProcessorOwner* AOwner) {
    return std::make_unique<TplxNotImplementedDTP>(AOwner);
  }
  // Every variant becomes the empty raw value, so nothing is converted and nothing can fail.
  static TplxRawValue ToPointerImpl(const Variant&) { return {}; }
  static Variant PointerAsVariantImpl(const TplxRawValue& AValue) {
    return AValue ? Variant() : Variant::Null();
  }
  // Exists for its address, which the class record needs; buffers are left as they are.
  static void CorrectImpl(TplxRawValue&) {}
};

// Both instances carry the same name, so the type in the first field is what tells the records
// apart.
template <TplxDataType T>
const TplxDataTypeProcessorClass TplxNotImplementedDTP<T>::kClass = {
    T,
    "TplxNotImplementedDTP",
    sizeof(Node),
    &TplxNotImplementedDTP::CreateImpl,
    &TplxNotImplementedDTP::ToPointerImpl,
    &TplxNotImplementedDTP::PointerAsVariantImpl,
    &TplxNotImplementedDTP::CorrectImpl,
    false};

using TplxIntegerDTP = TplxFixedDTP<IntegerRules>;
using TplxDateDTP = TplxFixedDTP<DateRules>;
using TplxTimeDTP = TplxFixedDTP<TimeRules>;
using TplxByteDTP = TplxFixedDTP<ByteRules>;
using TplxShortIntegerDTP = TplxFixedDTP<ShortIntegerRules>;
using TplxWordDTP = TplxFixedDTP<WordRules>;
using TplxSmallIntDTP = TplxFixedDTP<SmallIntRules>;
using TplxLargeIntDTP = TplxFixedDTP<LargeIntRules>;
using TplxDoubleDTP = TplxFixedDTP<DoubleRules>;
using TplxCurrencyDTP = TplxFixedDTP<CurrencyRules>;
using TplxDateTimeDTP = TplxFixedDTP<DateTimeRules>;
using TplxSingleDTP = TplxFixedDTP<SingleRules>;
using TplxBCDDTP = TplxFixedDTP<BCDRules>;
using TplxTimeStampDTP = TplxFixedDTP<TimeStampRules>;
using TplxBooleanDTP = TplxFixedDTP<BooleanRules>;
using TplxStringDTP = TplxTextDTP<StringRules>;
using TplxWideStringDTP = TplxTextDTP<WideStringRules>;

// Indexed by the ordinal of TplxDataType, so the entries must stand in the order of
// cplDataTypeNames. The compiler does not notice two swapped entries, and a shorter list would
// leave null pointers for cplProcessorMap to dereference. A new type needs its entry here and in
// the other tables.
const TplxDataTypeProcessorClass* const kProcessorMap[cplDataTypeCount] = {
    &TplxNotImplementedDTP<pldt_Error>::kClass,
    &TplxNotImplementedDTP<pldt_NotImplemented>::kClass,
    &TplxIntegerDTP::kClass,
    &TplxByteDTP::kClass,
    &TplxWordDTP::kClass,
    &TplxDateTimeDTP::kClass,
    &TplxDateDTP::kClass,
    &TplxTimeDTP::kClass,
    &TplxSmallIntDTP::kClass,
    &TplxLargeIntDTP::kClass,
    &TplxDoubleDTP::kClass,
    &TplxBCDDTP::kClass,
    &TplxStringDTP::kClass,
    &TplxWideStringDTP::kClass,
    &TplxBooleanDTP::kClass,
    &TplxCurrencyDTP::kClass,
    &TplxTimeStampDTP::kClass,
    &TplxSingleDTP::kClass,
    &TplxShortIntegerDTP::kClass,
};

}  // namespace

const TplxDataTypeProcessorClass& cplProcessorMap(TplxDataType ADataType) {
  // A value past the last type falls back to pldt_NotImplemented, so the result always refers to a
  // record, and that record lives as long as the program.
  const int i = ADataType < cplDataTypeCount ? ADataType : pldt_NotImplemented;
  return *kProcessorMap[i];
}
