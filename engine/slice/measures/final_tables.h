#pragma once
// The tables of one measure that live only from the start of a calculation to
// its final reduction: which cells have already counted which unique value
// (the gate of the distinct and unique aggregates), and the value lists of the
// median cells. The measure field holds them; the aggregate processors reach
// them through the measure they are given.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/variant.h"

struct _plxMeasureValueWithValuesList;
class TplxMeasureFinalTables;

// The set of (cell, unique-value index) pairs seen so far. Open addressing
// with linear probing: one probe on average, 16 bytes per slot.
class TplxUniqueCellSet {
 public:
  // True when the pair was already there; otherwise it is added.
  bool CheckAndAdd(const void* ACell, std::int32_t AIndex);
  void Clear();
  std::size_t Count() const { return FCount; }

 private:
  struct Slot {
    const void* Cell = nullptr;  // nullptr: free
    std::int32_t Index = 0;
  };
  static std::size_t Hash(const void* ACell, std::int32_t AIndex);
  void Grow(std::size_t ACapacity);

  std::vector<Slot> FSlots;  // a power of two in size, or empty
  std::size_t FCount = 0;
};

// The unique-value indexes that one median cell has received, in arrival
// order. They are sorted only when the cell's value is asked for: keeping
// them sorted on every record would cost a shift per record.
struct TplxValuesList {
  std::vector<std::int32_t> Items;
  bool Settled = true;                             // the cell's value is the median of Items
  _plxMeasureValueWithValuesList* Cell = nullptr;  // nullptr once the cell is gone
  TplxMeasureFinalTables* Owner = nullptr;         // reads the values of the indexes
};

class TplxMeasureFinalTables {
 public:
  TplxMeasureFinalTables() = default;
  TplxMeasureFinalTables(const TplxMeasureFinalTables&) = delete;
  TplxMeasureFinalTables& operator=(const TplxMeasureFinalTables&) = delete;
  virtual ~TplxMeasureFinalTables();

  // Starts an empty gate for a distinct field of AUniqueCount unique values
  // and drops the value lists of an earlier calculation.
  void CreateFinalTables(std::int32_t AUniqueCount);
  // Releases the gate and the value lists. A median cell that is still alive
  // gets its final value first, so reading it afterwards loses nothing.
  void ClearFinalTables();
  bool FinalTablesActive() const { return FFinalTablesActive; }

  // The gate: true when ACell has already counted unique value AIndex;
  // otherwise the pair is recorded and the answer is false. Without active
  // tables there is no gate and the answer is false.
  bool Check(const void* ACell, std::int32_t AIndex);
  // Gives a median cell its value list, owned by these tables; without
  // active tables the cell gets none.
  void AddVLArr(_plxMeasureValueWithValuesList* ACell);

  // The value behind a unique-value index of the measure's distinct field
  // (no value here; the measure field reads its slice field).
  virtual plat::Variant GetUniqueValue(std::int32_t AIndex) const;

  std::int32_t UCArrayCount() const { return FUCArrayCount; }
  std::int32_t VLArrayCount() const { return static_cast<std::int32_t>(FVLArray.size()); }

 protected:
  TplxUniqueCellSet FUCArray;
  std::int32_t FUCArrayCount = 0;
  std::vector<std::unique_ptr<TplxValuesList>> FVLArray;

 private:
  bool FFinalTablesActive = false;
};
