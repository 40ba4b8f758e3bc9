/*
 * Turns the sort settings of the columns into an array that maps display positions to record
 * numbers. Update collects the keys, and CreateIndex fills the array with record numbers and has
 * Sort arrange it. Sort first tries to pack each record's key positions into one number and
 * compare those; without a row store, or when the positions do not fit, it compares records pair
 * by pair through CompareUVIndexes. Both routes break ties by record number, so they agree on the
 * order.
 */
#include "engine/cube/source/ordered_record_set.h"

#include <algorithm>
#include <utility>

#include "engine/cube/base/qsort.h"
#include "engine/cube/base/resources.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/cube/source/source_holder.h"

// ---- TplxOrderedRecordSetProvider

void TplxOrderedRecordSetProvider::Update() {
  TplxCubeFieldsInIndex keys;
  for (std::int32_t i = 0; i < FCubeDataColumns.Count(); ++i) {
    const TplxCubeDataColumn& column = FCubeDataColumns.AbsItems(i);
    // Hidden columns never sort; any negative rank means no key.
    if (!column.Visible || column.SortIndex < 0) continue;
    // SortIndex is the rank of the key. Ranks 0 and 2 alone make three entries with entry 1
    // unfilled, which is why the code reading the keys skips those without a field. Of two columns
    // with the same rank, the later one in this loop wins.
    if (keys.Count() <= column.SortIndex) keys.SetCount(column.SortIndex + 1);
    keys.Items(column.SortIndex) = {column.Field, column.SortDirection};
  }
  if (keys.Count() == 0) {
    ClearIndex();
    return;
  }
  // CreateIndex sorts by the member, so the new keys go in first; the local then holds the old
  // ones for the way back.
  std::swap(FCubeFieldsInIndex, keys);
  try {
    CreateIndex();
  } catch (...) {
    std::swap(FCubeFieldsInIndex, keys);
    throw;
  }
}

void TplxOrderedRecordSetProvider::CreateIndex() {
  // The old index stays aside until the new one is sorted.
  std::vector<std::int32_t> oldIndex = std::move(FRecordIndex);
  const std::int32_t oldCount = FRecordCount;
  const bool oldSorted = FSorted;
  try {
    // While this is false, GetRowIndex takes the default route and does not read the half-built
    // index.
    FSorted = false;
    FRecordCount = std::max<std::int32_t>(GetRecordCount(), 0);
    FRecordIndex.assign(static_cast<std::size_t>(FRecordCount), 0);
    FillRecordIndex();
    Sort();
  } catch (...) {
    FRecordIndex = std::move(oldIndex);
    FRecordCount = oldCount;
    FSorted = oldSorted;
    throw;
  }
  FSorted = true;
}

void TplxOrderedRecordSetProvider::ClearIndex() {
  FSorted = false;
  FCubeFieldsInIndex.Clear();
  FRecordIndex = {};
  FRecordCount = std::max<std::int32_t>(GetRecordCount(), 0);
}

void TplxOrderedRecordSetProvider::FillRecordIndex() {
  for (std::int32_t i = 0; i < FRecordCount; ++i) FRecordIndex[static_cast<std::size_t>(i)] = i;
}

void TplxOrderedRecordSetProvider::Sort() {
  if (!ValidProperties() || FRecordCount < 2) return;
  const TplxSourceHolder* rows = RecordRows();
  // A false result leaves the record index as FillRecordIndex made it, so the pairwise sort below
  // can start from it.
  if (rows && SortByKeyPositions(*rows)) return;
  TplxQSStack stack;
  SortNoRecurseGlobalStack(
      FRecordIndex.data(), 0, FRecordCount - 1,
      [this](std::int32_t a, std::int32_t b) {
        // The record number makes the order total, so the result does not depend on whether the
        // sort is stable.
        const std::int32_t c = CompareUVIndexes(a, b);
        return c != 0 ? c : (a > b) - (a < b);
      },
      stack);
}

std::int32_t TplxOrderedRecordSetProvider::CompareRowPositions(const TplxSourceHolder& ARows,
                                                               std::int32_t ARecord1,
                                                               std::int32_t ARecord2) const {
  for (std::int32_t k = 0; k < FCubeFieldsInIndex.Count(); ++k) {
    const TplxCubeFieldInIndex& key = FCubeFieldsInIndex.Items(k);
    if (!key.CubeField) continue;
    const std::int32_t p1 = ARows.GetUniqueValueIndex(ARecord1, *key.CubeField);
    const std::int32_t p2 = ARows.GetUniqueValueIndex(ARecord2, *key.CubeField);
    // The table turns the outcome into a sign: positions 3 and 5 give -1 for an ascending key and
    // 1 for a descending one.
    if (p1 != p2) return plxCompareHelperDirection[key.SortDirection][p1 > p2];
  }
  return 0;
}

std::string TplxOrderedRecordSetProvider::RowText(const TplxSourceHolder& ARows, std::int32_t ACol,
                                                  std::int32_t ARecord) const {
  const TplxCubeDataColumn* column = FCubeDataColumns.GetVisItem(ACol);
  if (!column || !column->Field) return {};
  return TplxResources::StringToControl(ARows.GetUniqueValueCaption(ARecord, *column->Field));
}

namespace {

struct TPositionKey {
  const TplxCommonField* Field;
  bool Desc;
  std::uint64_t Radix;  // positions -1 .. UVCount - 1, shifted by one
};

// A record with all its keys in one number: the keys' positions, each turned
// around for a descending key, in mixed radix with the first key most
// significant, so comparing numbers compares the keys in order. When the
// numbers fit 32 bits the record number goes into the low half of one word.
struct TKeyedRecord {
  std::uint64_t Key;
  std::int32_t Record;
};

int Compare(std::uint64_t a, std::uint64_t b) {
  return (a > b) - (a < b);
}
int Compare(const TKeyedRecord& a, const TKeyedRecord& b) {
  const int c = Compare(a.Key, b.Key);
  return c != 0 ? c : (a.Record > b.Record) - (a.Record < b.Record);
}
void Make(std::uint64_t AKey, std::int32_t ARecord, std::uint64_t& AItem) {
  // The key must be below 2^32 or its high bits would be shifted out; SortByKeyPositions picks
  // this form only then. Comparing whole words then also settles ties by record number.
  AItem = AKey << 32 | static_cast<std::uint32_t>(ARecord);
}
void Make(std::uint64_t AKey, std::int32_t ARecord, TKeyedRecord& AItem) {
  AItem = {AKey, ARecord};
}
std::int32_t RecordOf(std::uint64_t AItem) {
  return static_cast<std::int32_t>(AItem & 0xFFFFFFFFu);
}
std::int32_t RecordOf(const TKeyedRecord& AItem) {
  return AItem.Record;
}

template <typename Item>
bool SortKeyed(std::vector<std::int32_t>& ARecordIndex, const std::vector<TPositionKey>& AKeys,
               const TplxSourceHolder& ARows) {
  std::vector<Item> items(ARecordIndex.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::uint64_t number = 0;
    for (const TPositionKey& key : AKeys) {
      // Position -1 becomes 0. Anything lower wraps to a huge unsigned number, so the single test
      // below catches positions out of range on both sides.
      const std::uint64_t p =
          static_cast<std::uint64_t>(ARows.GetUniqueValueIndex(ARecordIndex[i], *key.Field)) + 1;
      // A position the field's count does not cover: compare record by record.
      if (p >= key.Radix) return false;
      // With 3 and 9 unique values the radices are 4 and 10. Positions 2 ascending and -1
      // descending give p = 3 and 0, hence 3 * 10 + (9 - 0) = 39; positions 2 and 8 give 3 * 10 +
      // (9 - 9) = 30 and sort earlier, as the descending second key demands.
      number = number * key.Radix + (key.Desc ? key.Radix - 1 - p : p);
    }
    Make(number, ARecordIndex[i], items[i]);
  }
  TplxQSStack stack;
  SortNoRecurseGlobalStack(
      items.data(), 0, static_cast<std::int32_t>(items.size()) - 1,
      [](const Item& a, const Item& b) { return Compare(a, b); }, stack);
  // The index is written only after all records have been packed and sorted, so an early false
  // leaves it untouched.
  for (std::size_t i = 0; i < items.size(); ++i) ARecordIndex[i] = RecordOf(items[i]);
  return true;
}

}  // namespace

bool TplxOrderedRecordSetProvider::SortByKeyPositions(const TplxSourceHolder& ARows) {
  std::vector<TPositionKey> keys;
  std::uint64_t span = 1;  // the keys of a record take the numbers 0 .. span - 1
  for (std::int32_t k = 0; k < FCubeFieldsInIndex.Count(); ++k) {
    const TplxCubeFieldInIndex& key = FCubeFieldsInIndex.Items(k);
    if (!key.CubeField) continue;
    const std::uint64_t radix =
        static_cast<std::uint64_t>(std::max(key.CubeField->UVCount(), 0)) + 1;
    // Three fields of a million values each still fit 64 bits (about 10^18); a fourth overflows
    // and sends the caller to the pairwise sort.
    if (__builtin_mul_overflow(span, radix, &span)) return false;
    keys.push_back({key.CubeField, key.SortDirection == plsd_Desc, radix});
  }
  // Record numbers are not negative, so they fit the low half.
  if (span <= (std::uint64_t{1} << 32)) return SortKeyed<std::uint64_t>(FRecordIndex, keys, ARows);
  // Three fields of 2,000 values reach this: 2001^3 is 8,012,006,001, above 2^32, so key and
  // record number need separate members.
  return SortKeyed<TKeyedRecord>(FRecordIndex, keys, ARows);
}

// ---- TplxCubeOrderedRecordSetProvider

void TplxCubeOrderedRecordSetProvider::SetCube(TplxCubeHook* ACube) {
  // The keys point to fields of the former cube. They go before Update, which would otherwise put
  // them back if building the index failed.
  if (ACube != FCube) FCubeFieldsInIndex.Clear();
  FCube = ACube;
  FCubeDataColumns.Update(ACube);
  Update();
}

const TplxSourceHolder* TplxCubeOrderedRecordSetProvider::Rows() const {
  return FCube ? FCube->SourceHolder() : nullptr;
}

std::int32_t TplxCubeOrderedRecordSetProvider::GetRecordCount() const {
  const TplxSourceHolder* rows = Rows();
  return rows ? rows->RecordsCount() : 0;
}

std::int32_t TplxCubeOrderedRecordSetProvider::CompareUVIndexes(std::int32_t ARecord1,
                                                                std::int32_t ARecord2) const {
  const TplxSourceHolder* rows = Rows();
  return rows ? CompareRowPositions(*rows, ARecord1, ARecord2) : 0;
}

std::string TplxCubeOrderedRecordSetProvider::GetText(std::int32_t ACol,
                                                      std::int32_t ARecord) const {
  const TplxSourceHolder* rows = Rows();
  return rows ? RowText(*rows, ACol, ARecord) : std::string();
}
