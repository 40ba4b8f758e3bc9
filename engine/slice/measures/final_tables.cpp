/*
 * Keeps what a calculation needs only until its cells are reduced: a memory account, the unique
 * values each cell has counted and the value lists of median cells. CreateFinalTables comes first
 * and SetMemoryBudget after it, because creating the tables resets the budget. Check then hands a
 * cell its set on first use. Growth is charged before it is allocated, so a passed limit raises
 * with the indexes held so far intact. ClearFinalTables ends it all and leaves no target behind
 * the set pointers that cells still hold.
 */
#include "engine/slice/measures/final_tables.h"

#include <algorithm>
#include <bit>

#include "engine/cube/base/errors.h"
#include "engine/slice/measures/aggregates.h"

// ---------------------------------------------------------------- TplxMemoryBudget

void TplxMemoryBudget::Take(std::int64_t ABytes) {
  if (ABytes < 0) {
    // Giving back more than is in use stops at zero, since the unsigned total would wrap round
    // otherwise.
    const auto back = static_cast<std::uint64_t>(-ABytes);
    Used = back > Used ? 0 : Used - back;
    return;
  }
  // Reaching the limit exactly is allowed: with Used 90 and Limit 100, 10 more bytes pass, while
  // 11 raise and leave Used at 90.
  if (Used + static_cast<std::uint64_t>(ABytes) > Limit)
    RaiseplError(explError, {"Not enough memory for the cells of the slice"});
  Used += static_cast<std::uint64_t>(ABytes);
}

// ---------------------------------------------------------------- TplxUniqueCellSet

void TplxUniqueCellSet::Start(std::int32_t AUniqueCount, TplxMemoryBudget* ABudget) {
  Clear();
  FUniqueCount = AUniqueCount > 0 ? AUniqueCount : 0;
  FBudget = ABudget;
}

void TplxUniqueCellSet::Charge(std::uint64_t ABytes) {
  // Take may raise, so FBytes grows only after it and counts granted bytes alone.
  if (FBudget != nullptr) FBudget->Take(static_cast<std::int64_t>(ABytes));
  FBytes += ABytes;
}

void TplxUniqueCellSet::GiveBack(std::uint64_t ABytes) {
  if (FBudget != nullptr) FBudget->Take(-static_cast<std::int64_t>(ABytes));
  FBytes -= std::min(ABytes, FBytes);
}

bool TplxUniqueCellSet::CheckAndAdd(TCellSet*& ASet, std::int32_t AIndex) {
  // A negative index is answered as not seen every time and leaves no trace, not even an empty
  // set.
  if (AIndex < 0) return false;
  const auto index = static_cast<std::size_t>(AIndex);
  const std::uint64_t bit = std::uint64_t{1} << (index % 64);
  if (ASet == nullptr) {
    Charge(sizeof(TCellSet));
    // A deque does not move its elements when it grows at the end, so the set pointers held by
    // other cells stay valid.
    ASet = &FSets.emplace_back();
  }
  TCellSet& set = *ASet;
  if (!set.Bits.empty()) {
    if (index / 64 >= set.Bits.size()) {
      // An index past the field's count when the set started.
      Charge((index / 64 + 1 - set.Bits.size()) * sizeof(std::uint64_t));
      set.Bits.resize(index / 64 + 1, 0);
    }
    std::uint64_t& word = set.Bits[index / 64];
    if (word & bit) return true;
    word |= bit;
    ++FCount;
    return false;
  }
  // The table: at most three quarters full, so that probes stay short.
  auto slotOf = [](const std::vector<std::int32_t>& ASlots, std::int32_t AValue) {
    const std::size_t mask = ASlots.size() - 1;
    // The high bits of a multiplicative hash: strided indexes spread too.
    const int bits = std::countr_zero(ASlots.size());
    std::size_t i = (static_cast<std::uint32_t>(AValue) * 0x9E3779B1u) >> (32 - bits);
    while (ASlots[i] != -1 && ASlots[i] != AValue) i = (i + 1) & mask;
    return i;
  };
  if (!set.Slots.empty()) {
    if (set.Slots[slotOf(set.Slots, AIndex)] == AIndex) return true;
  }
  const std::size_t words = (std::max(static_cast<std::size_t>(FUniqueCount), index + 1) + 63) / 64;
  // For 1000 unique values the bitmap takes 16 words, or 1024 bits. The table serves up to 32
  // indexes; the 33rd gives 33 * 32 = 1056 > 1024 and turns it into the bitmap.
  if ((static_cast<std::size_t>(set.Count) + 1) * 32 > words * 64) {
    // The bitmap is smaller now; for a moment both are alive.
    Charge(words * sizeof(std::uint64_t));
    std::vector<std::uint64_t> bits(words, 0);
    for (const std::int32_t i : set.Slots)
      if (i >= 0)
        bits[static_cast<std::size_t>(i) / 64] |= std::uint64_t{1}
                                                  << (static_cast<std::size_t>(i) % 64);
    bits[index / 64] |= bit;
    const std::uint64_t table = set.Slots.capacity() * sizeof(std::int32_t);
    std::vector<std::int32_t>().swap(set.Slots);
    GiveBack(table);
    set.Bits = std::move(bits);
    set.Count = 0;
  } else {
    // Eight slots take six indexes; the seventh gives 28 > 24 and doubles the table to 16.
    if ((static_cast<std::size_t>(set.Count) + 1) * 4 > set.Slots.size() * 3) {
      // Twice the size: the old and the new table are alive together a moment.
      const std::size_t size = std::max<std::size_t>(8, set.Slots.size() * 2);
      Charge(size * sizeof(std::int32_t));
      std::vector<std::int32_t> grown(size, -1);
      // Each index is placed anew, because its slot depends on the table size.
      for (const std::int32_t i : set.Slots)
        if (i >= 0) grown[slotOf(grown, i)] = i;
      const std::uint64_t old = set.Slots.capacity() * sizeof(std::int32_t);
      set.Slots = std::move(grown);
      GiveBack(old);
    }
    set.Slots[slotOf(set.Slots, AIndex)] = AIndex;
    ++set.Count;
  }
  ++FCount;
  return false;
}

void TplxUniqueCellSet::Clear() {
  if (FBudget != nullptr) FBudget->Take(-static_cast<std::int64_t>(FBytes));
  std::deque<TCellSet>().swap(FSets);
  FCount = 0;
  FBytes = 0;
}

// ---------------------------------------------------------------- TplxMeasureFinalTables

TplxMeasureFinalTables::~TplxMeasureFinalTables() {
  ClearFinalTables();
}

void TplxMeasureFinalTables::CreateFinalTables(std::int32_t AUniqueCount) {
  ClearFinalTables();
  FUCArrayCount = AUniqueCount > 0 ? AUniqueCount : 0;
  FUCArray.Start(FUCArrayCount, nullptr);
  FFinalTablesActive = true;
}

void TplxMeasureFinalTables::SetMemoryBudget(TplxMemoryBudget* ABudget) {
  FBudget = ABudget;
  // Start empties the gate, so the budget has to be set before the first pair is recorded.
  FUCArray.Start(FUCArrayCount, ABudget);
}

void TplxMeasureFinalTables::ClearFinalTables() {
  for (const auto& list : FVLArray) {
    if (!list->Cell) continue;
    // Settling needs the list, so it comes before the lists are destroyed.
    TplxMedianMeasureProcessor::Settle(list->Cell);
    list->Cell->VLArr = nullptr;
  }
  std::vector<std::unique_ptr<TplxValuesList>>().swap(FVLArray);
  FUCArray.Clear();
  FUCArray.Start(0, nullptr);
  FBudget = nullptr;
  FUCArrayCount = 0;
  FFinalTablesActive = false;
}

bool TplxMeasureFinalTables::Check(TplxUniqueCellSet::TCellSet*& ASet, std::int32_t AIndex) {
  return FFinalTablesActive && FUCArray.CheckAndAdd(ASet, AIndex);
}

void TplxMeasureFinalTables::AddVLArr(_plxMeasureValueWithValuesList* ACell) {
  if (!FFinalTablesActive) return;
  auto list = std::make_unique<TplxValuesList>();
  list->Cell = ACell;
  list->Owner = this;
  ACell->VLArr = list.get();
  FVLArray.push_back(std::move(list));
}

plat::Variant TplxMeasureFinalTables::GetUniqueValue(std::int32_t) const {
  return plat::Variant();
}
