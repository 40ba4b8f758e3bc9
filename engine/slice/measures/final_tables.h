#pragma once
// The tables of one measure that live only from the start of a calculation to
// its final reduction: which cells have already counted which unique value
// (the gate of the distinct and unique aggregates), and the value lists of the
// median cells. The measure field holds them; the aggregate processors reach
// them through the measure they are given.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/rtl/variant.h"

struct _plxMeasureValueWithValuesList;
class TplxMeasureFinalTables;

// The memory a calculation may still take beyond its matrix: the tables that
// grow while the records are fed count against the same limit as the matrix.
struct TplxMemoryBudget {
  std::uint64_t Used = 0;
  std::uint64_t Limit = 0;
  // Takes (or, negative, gives back) bytes; raises the "Not enough memory"
  // error when the limit is passed.
  void Take(std::int64_t ABytes);
};

// The set of (cell, unique-value index) pairs seen so far, one compact set
// per cell: a small open-addressing table of the indexes while they are few,
// a bitmap of every unique value once that is smaller (more than one index
// in 32).
class TplxUniqueCellSet {
 public:
  struct TCellSet {
    std::vector<std::int32_t> Slots;  // a power of two in size, -1 free; empty once Bits is used
    std::vector<std::uint64_t> Bits;
    std::uint32_t Count = 0;  // indexes in Slots
  };
  // An empty set for a field of AUniqueCount unique values.
  void Start(std::int32_t AUniqueCount, TplxMemoryBudget* ABudget);
  // True when the cell's set already held AIndex; otherwise it is added. A
  // cell without a set (ASet null) gets one.
  bool CheckAndAdd(TCellSet*& ASet, std::int32_t AIndex);
  void Clear();
  std::size_t Count() const { return FCount; }
  // The bytes the sets take.
  std::uint64_t Bytes() const { return FBytes; }

 private:
  void Charge(std::uint64_t ABytes);
  void GiveBack(std::uint64_t ABytes);
  std::deque<TCellSet> FSets;
  std::size_t FCount = 0;
  std::uint64_t FBytes = 0;
  std::int32_t FUniqueCount = 0;
  TplxMemoryBudget* FBudget = nullptr;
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
  // The budget the tables count their memory against until they are
  // cleared; none: unbounded.
  void SetMemoryBudget(TplxMemoryBudget* ABudget);
  // Releases the gate and the value lists. A median cell that is still alive
  // gets its final value first, so reading it afterwards loses nothing.
  void ClearFinalTables();
  bool FinalTablesActive() const { return FFinalTablesActive; }

  // The gate: true when ACell has already counted unique value AIndex;
  // otherwise the pair is recorded and the answer is false. Without active
  // tables there is no gate and the answer is false.
  bool Check(TplxUniqueCellSet::TCellSet*& ASet, std::int32_t AIndex);
  // Gives a median cell its value list, owned by these tables; without
  // active tables the cell gets none.
  void AddVLArr(_plxMeasureValueWithValuesList* ACell);

  // The value behind a unique-value index of the field a median orders (no
  // value here; the measure field reads its own slice field).
  virtual plat::Variant GetUniqueValue(std::int32_t AIndex) const;

  std::int32_t UCArrayCount() const { return FUCArrayCount; }
  std::int32_t VLArrayCount() const { return static_cast<std::int32_t>(FVLArray.size()); }

 protected:
  TplxUniqueCellSet FUCArray;
  std::int32_t FUCArrayCount = 0;
  std::vector<std::unique_ptr<TplxValuesList>> FVLArray;
  TplxMemoryBudget* FBudget = nullptr;

 private:
  bool FFinalTablesActive = false;
};
