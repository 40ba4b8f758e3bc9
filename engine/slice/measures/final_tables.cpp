#include "engine/slice/measures/final_tables.h"

#include "engine/slice/measures/aggregates.h"

// ---------------------------------------------------------------- TplxUniqueCellSet

std::size_t TplxUniqueCellSet::Hash(const void* ACell, std::int32_t AIndex) {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(ACell) ^
                    (static_cast<std::uint64_t>(static_cast<std::uint32_t>(AIndex)) << 32 |
                     static_cast<std::uint32_t>(AIndex));
  // The finaliser of MurmurHash3: cell addresses differ mostly in a few bits.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

bool TplxUniqueCellSet::CheckAndAdd(const void* ACell, std::int32_t AIndex) {
  // At most half full, so that probes stay short.
  if ((FCount + 1) * 2 > FSlots.size()) Grow(FSlots.empty() ? 64 : FSlots.size() * 2);
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t i = Hash(ACell, AIndex) & mask;; i = (i + 1) & mask) {
    Slot& slot = FSlots[i];
    if (!slot.Cell) {
      slot.Cell = ACell;
      slot.Index = AIndex;
      ++FCount;
      return false;
    }
    if (slot.Cell == ACell && slot.Index == AIndex) return true;
  }
}

void TplxUniqueCellSet::Grow(std::size_t ACapacity) {
  std::vector<Slot> old = std::move(FSlots);
  FSlots.assign(ACapacity, Slot{});
  const std::size_t mask = ACapacity - 1;
  for (const Slot& slot : old) {
    if (!slot.Cell) continue;
    std::size_t i = Hash(slot.Cell, slot.Index) & mask;
    while (FSlots[i].Cell) i = (i + 1) & mask;
    FSlots[i] = slot;
  }
}

void TplxUniqueCellSet::Clear() {
  std::vector<Slot>().swap(FSlots);
  FCount = 0;
}

// ---------------------------------------------------------------- TplxMeasureFinalTables

TplxMeasureFinalTables::~TplxMeasureFinalTables() {
  ClearFinalTables();
}

void TplxMeasureFinalTables::CreateFinalTables(std::int32_t AUniqueCount) {
  ClearFinalTables();
  FUCArrayCount = AUniqueCount > 0 ? AUniqueCount : 0;
  FFinalTablesActive = true;
}

void TplxMeasureFinalTables::ClearFinalTables() {
  for (const auto& list : FVLArray) {
    if (!list->Cell) continue;
    TplxMedianMeasureProcessor::Settle(list->Cell);
    list->Cell->VLArr = nullptr;
  }
  std::vector<std::unique_ptr<TplxValuesList>>().swap(FVLArray);
  FUCArray.Clear();
  FUCArrayCount = 0;
  FFinalTablesActive = false;
}

bool TplxMeasureFinalTables::Check(const void* ACell, std::int32_t AIndex) {
  return FFinalTablesActive && FUCArray.CheckAndAdd(ACell, AIndex);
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
