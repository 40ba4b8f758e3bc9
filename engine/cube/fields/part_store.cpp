/*
 * Keeps, for a date or time part field, one part per master value and the ascending list of
 * distinct parts that lookups and groups index into. A first fill calls AddPathValue per master
 * value, which marks a bitmap, and then CreatePathUVsArray, which turns the bitmap into the list;
 * later values come through InsertValue and InsertPathValue, and streams restore both arrays
 * directly. Group positions are indexes into the distinct list, so inserting or dropping a value
 * there must also be told to the group manager. The store classes own the processor and, while
 * groups are on, that manager.
 */
#include "engine/cube/fields/part_store.h"

#include <algorithm>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/formats.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/values/stream_primitives.h"

// --- TplxCommonStdPathDTP ---

void TplxCommonStdPathDTP::ClearGroups() {
  // Switching groups off destroys the manager and its groups with it; the next SetWithGroup(true)
  // starts with a new one.
  FStore->SetWithGroup(false);
}

// --- date and time bases ---

TplxCommonDatePathDTP::TplxCommonDatePathDTP(TplxStandardPathUniqueValues* AStore,
                                             TplxPathFieldLink* AOwner, TplxDateType ADateType)
    : TplxCommonStdPathDTP(AStore, AOwner, cplSizeOfDatePath[ADateType]), FDateType(ADateType) {
  // One bit per possible value; AddPathValue enlarges the table when a value lies beyond it.
  FHashTable.assign(cplHashSizeOfDatePath[ADateType], 0);
}

std::string TplxCommonDatePathDTP::GetCaption(std::int32_t v) const {
  if (v == cNullValue) return GetNullCaption();
  // Without any display format the part field captions the value.
  const TplxFormat* format = GetDisplayFormat();
  const TplxDateTimeConsts consts = FPathField->DateTimeConsts();
  const auto value = static_cast<std::uint16_t>(v);
  return format != nullptr ? format->FormatDatePath(value, FDateType, consts)
                           : FPathField->FormatDatePath(value, FDateType, consts);
}

void TplxCommonDatePathDTP::SaveGroupsToXML(TplxXMLItem& AItem) {
  // HasGroups has to be asked first, because GetGroupManager raises an error while groups are off.
  if (FCount <= 0 || !FStore->HasGroups()) return;
  TplxXMLItem* item = AItem.Add("field");
  item->SetProp("name", FPathField->CubeFieldName());
  item->SetProp("DateType", EnumToName(FDateType));
  FStore->GetGroupManager()->SaveToXML(*item);
}

void TplxCommonDatePathDTP::LoadGroupsFromXML(const TplxXMLItem& AItem) {
  // Creates the manager if there is none and otherwise keeps the present one, so groups are not
  // cleared here.
  FStore->SetWithGroup(true);
  FStore->GetGroupManager()->LoadFromXML(AItem);
}

TplxCommonTimePathDTP::TplxCommonTimePathDTP(TplxStandardPathUniqueValues* AStore,
                                             TplxPathFieldLink* AOwner, TplxTimeType ATimeType)
    : TplxCommonStdPathDTP(AStore, AOwner, cplSizeOfTimePath[ATimeType]), FTimeType(ATimeType) {
  FHashTable.assign(cplHashSizeOfTimePath[ATimeType], 0);
}

std::string TplxCommonTimePathDTP::GetCaption(std::int32_t v) const {
  // Must come before the cast: the time Null is negative and would turn into a large unsigned
  // number.
  if (v == cNullValue) return GetNullCaption();
  const TplxFormat* format = GetDisplayFormat();
  const auto value = static_cast<std::uint16_t>(v);
  return format != nullptr ? format->FormatTimePath(value, FTimeType)
                           : FPathField->FormatTimePath(value, FTimeType);
}

void TplxCommonTimePathDTP::SaveGroupsToXML(TplxXMLItem& AItem) {
  if (FCount <= 0 || !FStore->HasGroups()) return;
  TplxXMLItem* item = AItem.Add("field");
  item->SetProp("name", FPathField->CubeFieldName());
  // Apart from this property the element is built like that of a date part.
  item->SetProp("TimeType", EnumToName(FTimeType));
  FStore->GetGroupManager()->SaveToXML(*item);
}

void TplxCommonTimePathDTP::LoadGroupsFromXML(const TplxXMLItem& AItem) {
  FStore->SetWithGroup(true);
  FStore->GetGroupManager()->LoadFromXML(AItem);
}

// --- TplxPathDTP ---

template <typename T, typename Base>
void TplxPathDTP<T, Base>::AddPathValue(std::int32_t v, std::int32_t p) {
  const T value = Clamp(v);
  EnsurePathValues(p + 1);
  FPathValues[p] = value;
  const std::int32_t sv = value;
  if (sv == Base::cNullValue) {
    if constexpr (Base::cNullValue < 0) {
      // The time Null is not in the bitmap.
      if (!this->FHasNull) {
        this->FHasNull = true;
        ++this->FCount;
      }
      // A negative Null would give an index far outside the bitmap below.
      return;
    }
  }
  // Values beyond the bitmap of the kind (years above 4095, time stamps with
  // large fractions) grow it instead of writing past it.
  const std::size_t byte = static_cast<std::size_t>(sv) / 8;
  // Year 4100 falls in byte 512 with bit index 4, so a table of 512 bytes grows to 513.
  if (byte >= this->FHashTable.size()) this->FHashTable.resize(byte + 1, 0);
  const std::uint8_t mask = BitmapSet[static_cast<std::size_t>(sv) % 8];
  // A repeated value ends here, which keeps FCount the number of distinct values.
  if (this->FHashTable[byte] & mask) return;
  this->FHashTable[byte] |= mask;
  ++this->FCount;
  if (sv == Base::cNullValue) {
    this->FHasNull = true;
    return;  // the running minimum is of values other than Null
  }
  // A minimum at or below Null means that none is set yet, so the first real value replaces it.
  if (this->FMinNotNull > sv || this->FMinNotNull <= Base::cNullValue) this->FMinNotNull = sv;
}

// Reads the bitmap from the lowest byte and bit upwards, so the list comes out sorted without a
// sort. Marks for 3, 9 and 12 are bit 3 of byte 0 and bits 1 and 4 of byte 1, and give 3, 9, 12.
// The walk stops as soon as FCount values are placed.
template <typename T, typename Base>
void TplxPathDTP<T, Base>::CreatePathUVsArray() {
  FUValues.clear();
  const std::size_t count = static_cast<std::size_t>(std::max(this->FCount, 0));
  FUValues.reserve(count);
  const auto& bitmap = this->FHashTable;
  // Appends the values of one bitmap byte; true once all are placed.
  auto take = [&](std::size_t byte) {
    for (std::size_t bit = 0; bit < 8; ++bit) {
      if (FUValues.size() >= count) return true;
      if (bitmap[byte] & BitmapSet[bit]) FUValues.push_back(static_cast<T>(byte * 8 + bit));
    }
    return FUValues.size() >= count;
  };
  std::size_t start;
  if constexpr (Base::cNullValue < 0) {
    // Null is below all the bitmap's values, so putting it first keeps the list ascending.
    if (this->FHasNull && count > 0) FUValues.push_back(static_cast<T>(Base::cNullValue));
    start = static_cast<std::size_t>(std::max(this->FMinNotNull, 0)) / 8;
  } else {
    // Byte 0 first, so Null (0) comes first.
    if (!bitmap.empty()) take(0);
    // Skips the empty bytes below the minimum, but never returns to byte 0, which is already
    // taken. A smallest year of 2001 starts the walk at byte 250, a smallest month of 3 at byte 1.
    start = std::max<std::size_t>(static_cast<std::size_t>(std::max(this->FMinNotNull, 0)) / 8, 1);
  }
  for (std::size_t b = start; b < bitmap.size() && FUValues.size() < count; ++b)
    if (take(b)) break;
  this->FCount = static_cast<std::int32_t>(FUValues.size());
  // Swapping with an empty vector gives the memory back, which clear() need not do. From here on
  // new values belong in InsertPathValue.
  std::vector<std::uint8_t>().swap(this->FHashTable);
}

// Binary search over the distinct list. On a miss, i is the place where v would have to be
// inserted: in 0, 3, 5, 9 with Null 0, looking for 6 ends with i = 3. A missing Null leaves i at
// 0, which is also its place.
template <typename T, typename Base>
bool TplxPathDTP<T, Base>::FindIndexAtValue(std::int32_t v, std::int32_t& i) const {
  i = 0;
  const std::int32_t n = static_cast<std::int32_t>(FUValues.size());
  if (n == 0) return false;
  const bool leadingNull = FUValues[0] == static_cast<T>(Base::cNullValue);
  if (v == Base::cNullValue) return leadingNull;
  // Null has been answered above, so the search starts behind it.
  std::int32_t lo = leadingNull ? 1 : 0;
  std::int32_t hi = n - 1;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t e = FUValues[static_cast<std::size_t>(mid)];
    if (e < v) {
      lo = mid + 1;
    } else if (e == v) {
      i = mid;
      return true;
    } else {
      hi = mid - 1;
    }
  }
  i = lo;
  return false;
}

// Opens a gap at master position p. MasterCount must already include the new value: with a count
// of 5 and p = 2, elements 2 and 3 move to 3 and 4. Position 2 keeps its old part until
// InsertPathValue writes the new one.
template <typename T, typename Base>
void TplxPathDTP<T, Base>::InsertValue(std::int32_t p) {
  const std::int32_t count = this->FPathField->MasterCount();
  EnsurePathValues(count);
  // The ranges overlap and move upwards, so copying has to run from the end. An insert at the last
  // position moves nothing.
  if (p < count - 1)
    std::copy_backward(FPathValues.begin() + p, FPathValues.begin() + (count - 1),
                       FPathValues.begin() + count);
}

// AOldPositions[p] is the old position of the master value now at p. With parts 5, 7, 9 and
// positions 2, 0 the array begins 9, 5; no master value has part 7 any more, so the distinct list
// shrinks to 5, 9 and the groups receive the kept indexes 0, 2.
template <typename T, typename Base>
void TplxPathDTP<T, Base>::Reorder(const std::vector<std::int32_t>& AOldPositions) {
  const std::size_t n = AOldPositions.size();
  std::vector<T> moved(std::max(FPathValues.size(), n), T{});
  for (std::size_t p = 0; p < n; ++p) {
    const auto from = static_cast<std::size_t>(AOldPositions[p]);
    // An old position beyond the array has no part yet and leaves zero.
    if (from < FPathValues.size()) moved[p] = FPathValues[from];
  }
  FPathValues = std::move(moved);
  if (FUValues.empty()) return;  // not filled yet
  // A part value that no master value has any more leaves with it.
  std::vector<bool> used(FUValues.size(), false);
  for (std::size_t p = 0; p < n; ++p) {
    std::int32_t i;
    if (FindIndexAtValue(FPathValues[p], i)) used[static_cast<std::size_t>(i)] = true;
  }
  std::vector<std::int32_t> kept;
  kept.reserve(FUValues.size());
  for (std::size_t i = 0; i < used.size(); ++i)
    if (used[i]) kept.push_back(static_cast<std::int32_t>(i));
  // No value was dropped, so the indexes that groups use are still right.
  if (kept.size() == FUValues.size()) return;
  std::vector<T> values;
  values.reserve(kept.size());
  for (std::int32_t i : kept) values.push_back(FUValues[static_cast<std::size_t>(i)]);
  FUValues = std::move(values);
  this->FCount = static_cast<std::int32_t>(FUValues.size());
  // Null may be among the values dropped; if it is still there, it is first.
  this->FHasNull = !FUValues.empty() && FUValues[0] == static_cast<T>(Base::cNullValue);
  // Has the same meaning as AOldPositions, but for distinct values: kept[i] is the old index of
  // the value now at i.
  if (TplxPathGroupManager* groups = this->FStore->GroupManagerOrNone()) groups->Reorder(kept);
}

// Stores the part of one master value after the first fill and adds it to the distinct list if it
// is new. It overwrites position p, so InsertValue must have moved the later parts up beforehand.
template <typename T, typename Base>
void TplxPathDTP<T, Base>::InsertPathValue(std::int32_t v, std::int32_t p) {
  const T value = Clamp(v);
  EnsurePathValues(p + 1);
  FPathValues[p] = value;
  std::int32_t i;
  if (FindIndexAtValue(value, i)) return;
  // The failed search left i at the sorted place: 6 goes into 3, 5, 9 at index 2.
  FUValues.insert(FUValues.begin() + i, value);
  this->FCount = static_cast<std::int32_t>(FUValues.size());
  if (value == static_cast<T>(Base::cNullValue)) this->FHasNull = true;
  // The groups' positions after i move up with it; the new value is in OTHER.
  if (TplxPathGroupManager* groups = this->FStore->GroupManagerOrNone()) groups->Insert(i);
}

template <typename T, typename Base>
std::int32_t TplxPathDTP<T, Base>::GetUVIndex(const plat::Variant& AValue) const {
  // An empty variant asks for Null, and gets -1 if the list holds none.
  std::int32_t v = Base::cNullValue;
  if (!AValue.IsEmptyOrNull()) {
    try {
      v = AValue.AsInteger();
    } catch (const plat::EConvertError&) {
      return -1;  // not a part value
    }
  }
  std::int32_t i;
  // The value is compared at full width and not narrowed to T first, so 300 is not mistaken for 44
  // in a list of bytes.
  return FindIndexAtValue(v, i) ? i : -1;
}

template <typename T, typename Base>
plat::Variant TplxPathDTP<T, Base>::AsVariant(std::int32_t v) const {
  // Null becomes an empty variant, which GetUVIndex maps back to Null.
  if (v == Base::cNullValue) return {};
  return plat::Variant(v);
}

template <typename T, typename Base>
void TplxPathDTP<T, Base>::CreatePathValuesArray() {
  // Sized by the master's capacity, not its count, to leave room for values still to come. A
  // negative capacity counts as 0.
  FPathValues.assign(static_cast<std::size_t>(std::max(this->FPathField->MasterCapacity(), 0)),
                     T{});
}

template <typename T, typename Base>
void TplxPathDTP<T, Base>::SetCapacity(bool ASetAllToNil) {
  FPathValues.resize(static_cast<std::size_t>(std::max(this->FPathField->MasterCapacity(), 0)));
  if (ASetAllToNil) {
    // Only positions in use are reset; those that the resize adds are zero already.
    const std::size_t n = std::min(
        FPathValues.size(), static_cast<std::size_t>(std::max(this->FPathField->MasterCount(), 0)));
    std::fill_n(FPathValues.begin(), n, T{});
  }
}

template <typename T, typename Base>
void TplxPathDTP<T, Base>::Recapacity() {
  // Cuts the array down to the master's count; shrink_to_fit then asks for the spare memory back.
  FPathValues.resize(static_cast<std::size_t>(std::max(this->FPathField->MasterCount(), 0)));
  FPathValues.shrink_to_fit();
}

namespace {

// Writes ACount elements, low byte first, whatever the machine's own byte order: the 16-bit year
// 2001 (0x07D1) becomes D1 07. Elements from AHave on are written as zero, so the output always
// has the full length.
template <typename T>
void PutElements(std::vector<std::uint8_t>& AOut, const T* AValues, std::size_t ACount,
                 std::size_t AHave) {
  for (std::size_t k = 0; k < ACount; ++k) {
    const auto u = static_cast<std::make_unsigned_t<T>>(k < AHave ? AValues[k] : T{});
    for (std::size_t b = 0; b < sizeof(T); ++b)
      AOut.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
  }
}

// A stream that cannot tell its size (a compressed body) fails when it ends.
bool BeyondEnd(plat::Stream& AStream, std::int64_t ABytes) {
  // A negative number of bytes left means an unknown size, and then only a negative ABytes is
  // refused.
  const std::int64_t left = plxBytesLeft(AStream);
  return ABytes < 0 || (left >= 0 && ABytes > left);
}

void Skip(plat::Stream& AStream, std::int64_t ABytes) {
  // Tested before moving, so that where the size is known a bad length fails here and not in a
  // later read.
  if (BeyondEnd(AStream, ABytes))
    throw plat::EStreamError("Part values beyond the end of the stream");
  AStream.Seek(ABytes, plat::SeekOrigin::Current);
}

}  // namespace

// Writes the int32 count, the distinct values, one part per master value, a flag byte and, if the
// flag is 1, the groups. An empty list is just the count 0, without a flag, and LoadFromStream
// likewise stops there.
template <typename T, typename Base>
void TplxPathDTP<T, Base>::SaveToStream(plat::Stream& AStream) const {
  const auto count = static_cast<std::int32_t>(FUValues.size());
  AStream.WriteValue<std::int32_t>(count);
  if (count <= 0) return;
  std::vector<std::uint8_t> out;
  // The reader takes the number of parts from MasterCount, so that many are written even if the
  // array is shorter.
  const std::size_t m = static_cast<std::size_t>(std::max(this->FPathField->MasterCount(), 0));
  out.reserve((FUValues.size() + m) * sizeof(T));
  PutElements(out, FUValues.data(), FUValues.size(), FUValues.size());
  PutElements(out, FPathValues.data(), m, FPathValues.size());
  AStream.WriteBuffer(out.data(), out.size());
  if (this->FStore->HasGroups()) {
    AStream.WriteValue<std::uint8_t>(1);
    this->FStore->GetGroupManager()->SaveToStream(AStream);
  } else {
    AStream.WriteValue<std::uint8_t>(0);
  }
}

// Reads ACount elements in the byte order of PutElements. The target grows if needed but is never
// cut, so FPathValues keeps its spare room.
template <typename T, typename Base>
void TplxPathDTP<T, Base>::ReadElements(plat::Stream& AStream, std::int32_t ACount,
                                        std::vector<T>* ATarget) {
  // Multiplied in 64 bits, so a large count cannot overflow before it is compared with the bytes
  // left.
  const std::int64_t bytes =
      static_cast<std::int64_t>(ACount) * static_cast<std::int64_t>(sizeof(T));
  if (ACount < 0 || BeyondEnd(AStream, bytes))
    throw plat::EStreamError("Part values beyond the end of the stream");
  // Allocated only after the length check, so a damaged count fails first where the stream knows
  // its size.
  std::vector<std::uint8_t> in(static_cast<std::size_t>(bytes));
  if (!in.empty()) AStream.ReadBuffer(in.data(), in.size());
  if (ATarget->size() < static_cast<std::size_t>(ACount))
    ATarget->resize(static_cast<std::size_t>(ACount));
  for (std::size_t k = 0; k < static_cast<std::size_t>(ACount); ++k) {
    std::make_unsigned_t<T> u = 0;
    for (std::size_t b = 0; b < sizeof(T); ++b)
      u = static_cast<std::make_unsigned_t<T>>(u | (in[k * sizeof(T) + b] << (8 * b)));
    (*ATarget)[k] = static_cast<T>(u);
  }
}

// Replaces the part values with those of a saved block. The master's count must be restored
// already, because the block does not hold the number of parts itself.
template <typename T, typename Base>
void TplxPathDTP<T, Base>::LoadFromStream(plat::Stream& AStream) {
  const std::int32_t count = AStream.ReadValue<std::int32_t>();
  // The old values go first, so a count of 0 leaves the field empty.
  std::vector<std::uint8_t>().swap(this->FHashTable);
  FUValues.clear();
  this->FCount = 0;
  this->FHasNull = false;
  if (count <= 0) return;
  // A distinct list cannot hold more values than the element has.
  if (static_cast<std::int64_t>(count) > (std::int64_t{1} << (8 * sizeof(T))))
    throw plat::EStreamError("Invalid part value count in stream");
  // The limit above is 256 values for one-byte parts and 65536 for two-byte ones, which also
  // bounds this read when the stream cannot tell its size.
  ReadElements(AStream, count, &FUValues);
  // Positions are looked up by binary search over the distinct values: they
  // must ascend, and every master value must be one of them.
  for (std::size_t k = 1; k < FUValues.size(); ++k)
    if (static_cast<std::int32_t>(FUValues[k - 1]) >= static_cast<std::int32_t>(FUValues[k]))
      throw plat::EStreamError("Part values out of order in stream");
  this->FCount = count;
  this->FHasNull = FUValues[0] == static_cast<T>(Base::cNullValue);
  const std::int32_t m = this->FPathField->MasterCount();
  if (m > 0) {
    ReadElements(AStream, m, &FPathValues);
    std::int32_t i;
    for (std::int32_t p = 0; p < m; ++p)
      if (!FindIndexAtValue(FPathValues[static_cast<std::size_t>(p)], i))
        throw plat::EStreamError("Part value not among the distinct values in stream");
  }
  // Groups come last, when the distinct values that their manager looks up are in place.
  if (AStream.ReadValue<std::uint8_t>() == 1) {
    this->FStore->SetWithGroup(true);
    this->FStore->GetGroupManager()->LoadFromStream(AStream);
  }
}

// Reads a block laid out as in SaveToStream, but takes only its groups: FUValues and FPathValues
// stay as they are. The distinct values are kept just long enough to hand them to the group
// manager.
template <typename T, typename Base>
void TplxPathDTP<T, Base>::AppendFromStream(plat::Stream& AStream) {
  const std::int32_t count = AStream.ReadValue<std::int32_t>();
  if (count <= 0) return;
  if (static_cast<std::int64_t>(count) > (std::int64_t{1} << (8 * sizeof(T))))
    throw plat::EStreamError("Invalid part value count in stream");
  // The appended values' parts are computed when the master inserts them;
  // the block's distinct values name the members of its groups.
  std::vector<T> values;
  ReadElements(AStream, count, &values);
  const std::int32_t m = this->FPathField->MasterAppendedCount();
  // The parts still have to be passed over to reach the flag byte. Their number is that of the
  // appended master values, not the whole MasterCount.
  if (m > 0) Skip(AStream, static_cast<std::int64_t>(m) * static_cast<std::int64_t>(sizeof(T)));
  if (AStream.ReadValue<std::uint8_t>() == 1) {
    this->FStore->SetWithGroup(true);
    TplxPathGroupManager* groups = this->FStore->GetGroupManager();
    // Must precede AppendFromStream: the block's groups name members by index in its own list, and
    // the manager needs the values behind them. In a block with 3 and 7, index 1 means 7, wherever
    // 7 stands in the current list.
    groups->SetAppendedValues(std::vector<std::int32_t>(values.begin(), values.end()));
    groups->AppendFromStream(AStream);
  }
}

// The template's members are defined in this source file, so other sources can link only to the
// element types instantiated here. A new type needs its own line.
template class TplxPathDTP<std::uint8_t, TplxCommonDatePathDTP>;
template class TplxPathDTP<std::uint16_t, TplxCommonDatePathDTP>;
template class TplxPathDTP<std::int8_t, TplxCommonTimePathDTP>;
template class TplxPathDTP<std::int16_t, TplxCommonTimePathDTP>;

std::unique_ptr<TplxCommonDatePathDTP> plNewDatePathProcessor(TplxStandardPathUniqueValues* AStore,
                                                              TplxPathFieldLink* AOwner,
                                                              TplxDateType ADateType) {
  // Years and days of the year (up to 366) do not fit in a byte; the other parts do, the largest
  // being week 53.
  switch (ADateType) {
    case odt_Year:
    case odt_DayOfYear:
      return std::make_unique<TplxDatePathWordDTP>(AStore, AOwner, ADateType);
    case odt_Month:
    case odt_Day:
    case odt_DayOfWeek:
    case odt_Quarter:
    case odt_WeekNumber:
      return std::make_unique<TplxDatePathByteDTP>(AStore, AOwner, ADateType);
    default:
      throw plat::Error("Not a date part");
  }
}

std::unique_ptr<TplxCommonTimePathDTP> plNewTimePathProcessor(TplxStandardPathUniqueValues* AStore,
                                                              TplxPathFieldLink* AOwner,
                                                              TplxTimeType ATimeType) {
  // Hours, minutes and seconds reach 59 at most and leave a signed byte room for the negative
  // Null; milliseconds go up to 999 and need 16 bits.
  switch (ATimeType) {
    case ott_Hour:
    case ott_Minute:
    case ott_Second:
      return std::make_unique<TplxTimePathShortintDTP>(AStore, AOwner, ATimeType);
    case ott_Millisecond:
      return std::make_unique<TplxTimePathSmallintDTP>(AStore, AOwner, ATimeType);
    default:
      throw plat::Error("Not a time part");
  }
}

// --- part value stores ---

TplxStandardPathUniqueValues::TplxStandardPathUniqueValues(TplxPathFieldLink* AplField,
                                                           TplxPathGroupManagerFactory AFactory)
    : FplField(AplField), FGroupFactory(AFactory) {}

TplxStandardPathUniqueValues::~TplxStandardPathUniqueValues() {
  // The managers in use hold a reference to the processor, so they must go before it, whatever the
  // order of the members.
  FGroupManager.reset();
  FDataTypeProcessor.reset();
}

std::unique_ptr<TplxPathGroupManager> TplxStandardPathUniqueValues::CreateGroupManager() {
  // A store built without a factory cannot have groups, and switching them on raises this error.
  if (!FGroupFactory) RaiseplError(explGroupNotSupported);
  return FGroupFactory(*this);
}

void TplxStandardPathUniqueValues::SetWithGroup(bool Value) {
  // Asking for the present state changes nothing, so the load methods can call this without losing
  // groups.
  if (Value == FWithGroup) return;
  if (Value) {
    // Created before the flag is set: if the factory throws, the store stays without groups.
    FGroupManager = CreateGroupManager();
    FWithGroup = true;
  } else {
    // Cleared first, so GetGroupManager already refuses while the manager is being destroyed.
    FWithGroup = false;
    FGroupManager.reset();
  }
}

// The store keeps ownership; the pointer is valid until groups are switched off or the store is
// destroyed.
TplxPathGroupManager* TplxStandardPathUniqueValues::GetGroupManager() const {
  if (!FWithGroup) RaiseplError(explGroupNotSupported);
  return FGroupManager.get();
}

TplxDatePathUniqueValues::TplxDatePathUniqueValues(TplxPathFieldLink* AplField,
                                                   TplxDateType ADateType,
                                                   TplxPathGroupManagerFactory AFactory)
    : TplxStandardPathUniqueValues(AplField, AFactory), FDateType(ADateType) {
  // Only the processor is made here. The group manager waits for SetWithGroup(true), since the
  // factory is given the store and may ask it for this processor.
  FDataTypeProcessor = plNewDatePathProcessor(this, AplField, ADateType);
}

TplxTimePathUniqueValues::TplxTimePathUniqueValues(TplxPathFieldLink* AplField,
                                                   TplxTimeType ATimeType,
                                                   TplxPathGroupManagerFactory AFactory)
    : TplxStandardPathUniqueValues(AplField, AFactory), FTimeType(ATimeType) {
  // Throws for a type that is not a time part, so no store exists without a processor.
  FDataTypeProcessor = plNewTimePathProcessor(this, AplField, ATimeType);
}
