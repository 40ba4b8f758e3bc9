#pragma once
// The cell matrix of a slice: the shape of its cells over the two axis trees,
// the records behind them and the memory their value records lie in.
//
// For every pair of a base-axis level and a second-axis level, and for every
// base node of that level, one list tells under which second-axis nodes at
// least one record lies (the cells of that base node). A list is dense
// (Simple: the cell of second node i sits at position i) when the node has
// cells under at least about half of the level's second nodes, and sparse
// otherwise (IndexList holds the second nodes with cells, strictly
// ascending; a cell sits at its entry's position). Every list also says how
// many source records lie behind each position and, where they lie
// together, where they start in a detail-record list.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/cube/base/parallel.h"
#include "engine/cube/base/types.h"
#include "engine/cube/values/large_block.h"
#include "engine/slice/measures/aggregates.h"
#include "engine/slice/measures/final_tables.h"

class TplxAxisContainer;
class TplxSlice;

// The records behind one cell: their number, and the offset of the first in
// the detail-record list of the cell's base or second leaf (-1 when they are
// not contiguous in either).
struct TplxCellDetailInfo {
  std::int32_t Count = 0;
  std::int32_t Start = 0;
};

// Absolute record indexes of the cube, in the order the calculation fed them.
struct TplxMeasureCellDetailRecords {
  std::int32_t Count = 0;
  std::vector<std::int32_t> Records;
};

struct _plxLevelInCellList {
  // Sparse lists: the second nodes that have cells, ascending; empty when dense.
  std::vector<std::int32_t> IndexList;
  // Sparse: the number of cells; dense: the node count of the second level.
  std::int32_t Count = 0;
  std::int32_t Capacity = 0;
  std::int32_t FreeIndex = 0;
  bool Simple = false;
  // One entry per position (Count entries).
  std::vector<TplxCellDetailInfo> CellDetailInfo;
};

// The fed records sorted out by runs of the deepest nodes of one axis (the
// one with more of them), about as many records in each: a part owns the
// leaf cells of its nodes, so the passes over the leaves run a part on each
// thread, every cell taking its records in record order as on one. A part's
// records lie together, with what those passes read of them.
struct TplxLeafParts {
  bool BySecond = false;
  // Where each part starts, and the end.
  std::vector<std::int64_t> Starts;
  // Per record, part after part, each part's in record order: the leaves
  // and the position in the leaf's deepest list.
  TplxLargeArray<std::int32_t> Base;
  TplxLargeArray<std::int32_t> Second;
  TplxLargeArray<std::int32_t> Positions;
  // How the records were sorted out: the part of each deepest node of the
  // owning axis, and per chunk of record order where its next record of
  // each part goes.
  std::vector<std::int32_t> PartOfLeaf;
  std::vector<std::vector<std::int64_t>> ChunkStarts;  // [chunk][part]
  std::size_t Count() const { return Starts.empty() ? 0 : Starts.size() - 1; }
  // The chunks of ARecords records in record order.
  TplxIndexRanges Chunks(std::size_t ARecords) const {
    return TplxIndexRanges(static_cast<std::int64_t>(ARecords),
                           static_cast<std::int64_t>(ChunkStarts.size()));
  }
  // AVisit(place, record) for every fed record, given its leaves on the
  // owning axis (AOwner): a chunk of record order on each thread, each in
  // record order, so that what is read per record is read in row order.
  template <class TVisit>
  void ForEachPlace(const TplxRecordIndexes& AOwner, TVisit&& AVisit) const {
    Chunks(AOwner.size()).Run([&](std::size_t AChunk, std::int64_t AFrom, std::int64_t ATo) {
      std::vector<std::int64_t> to = ChunkStarts[AChunk];
      for (auto r = static_cast<std::size_t>(AFrom); r < static_cast<std::size_t>(ATo); ++r)
        AVisit(static_cast<std::size_t>(
                   to[static_cast<std::size_t>(PartOfLeaf[static_cast<std::size_t>(AOwner[r])])]++),
               r);
    });
  }
};

// The leaves of the last calculation kept for the next one. A calculation
// whose axes and records are those of the last one (only the measures
// changed) takes the leaves, their positions, the lists and the cell flags
// of the last one instead of making them again. Invariant: Matches holds
// only between Keep, at the end of a calculation that may leave them, and
// the next Drop; the key is what they were read under.
class TplxKeptLeaves {
 public:
  struct TKey {
    std::uint64_t BaseTick = 0;
    std::uint64_t SecondTick = 0;
    bool BaseAxisIsX = false;
    std::int32_t GoodRecCount = 0;
    std::int16_t BaseLevels = 0;
    std::int16_t SecondLevels = 0;
    bool operator==(const TKey&) const = default;
  };
  // The leaves stand for a calculation under AKey.
  bool Matches(const TKey& AKey) const { return FKept && FKey == AKey; }
  bool Kept() const { return FKept; }
  void Keep(const TKey& AKey) {
    FKey = AKey;
    FKept = true;
  }
  void Drop() { FKept = false; }

 private:
  TKey FKey;
  bool FKept = false;
};

// The matrix of one slice's cells, made by a calculation (CreateMatrix of
// the measures container) and read by every reader of a cell. It holds the
// shape of the axes it was laid out on (their level counts, the additional
// totals of their levels, their node counts), the lists of every level pair,
// a flag per possible cell (while the calculation needs them or the kept
// leaves keep them), each fed record's leaves, cube record and position, the
// leaf parts, the pool of the cells' value records and the detail-record
// index. The value records themselves belong to the measures' cell tables.
//
// Invariants: the lists exist (HasLists) only between a MakeShape and the
// next Clear, and then match the axis trees of LayOut; the leaves, parts and
// flags are those of the records the lists were made from; the pool holds no
// record still pointed at once Clear runs (the measures' cells are destroyed
// before); the detail index, once made, matches the leaves until Clear.
class TplxCellMatrix {
 public:
  explicit TplxCellMatrix(TplxSlice* ASlice) : FSlice(ASlice) {}
  TplxCellMatrix(const TplxCellMatrix&) = delete;
  TplxCellMatrix& operator=(const TplxCellMatrix&) = delete;

  // ---- the axes
  // Takes the level counts, the additional totals of every level and the
  // node counts of the base and the second axis.
  void LayOut(TplxAxisContainer* ABase, TplxAxisContainer* ASecond);
  TplxAxisContainer* Base() const { return FBase; }
  TplxAxisContainer* Second() const { return FSecond; }
  std::int16_t BaseLevels() const { return FBaseLevels; }
  std::int16_t SecondLevels() const { return FSecondLevels; }
  // The additional total aggregates of each level ([level + 1], in aggregate order).
  const std::vector<std::vector<TplxAgrFunc>>& BaseAdditionalTotals() const {
    return FBaseAdditionalTotals;
  }
  const std::vector<std::vector<TplxAgrFunc>>& SecondAdditionalTotals() const {
    return FSecondAdditionalTotals;
  }
  // Node counts of all levels of each axis, and of one level.
  std::int32_t BaseCount() const { return FBaseCount; }
  std::int32_t SecondCount() const { return FSecondCount; }
  std::int32_t BaseNodeCount(std::int16_t ALevel) const;
  std::int32_t SecondNodeCount(std::int16_t ALevel) const;

  // ---- lists; addresses are (base level, second level, node index in the
  // base level, node index in the second level), levels from -1
  bool HasLists() const { return !FLevelsProp.empty(); }
  // No range check.
  const _plxLevelInCellList& List(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                  std::int32_t AIndexInBaseLevel) const {
    return FLevelsProp[static_cast<std::size_t>(ABaseLevel + 1)][static_cast<std::size_t>(
        ASecondLevel + 1)][static_cast<std::size_t>(AIndexInBaseLevel)];
  }
  // The address lies in the matrix.
  bool Contains(std::int16_t ABaseLevel, std::int16_t ASecondLevel, std::int32_t AIndexInBaseLevel,
                std::int32_t AIndexInSecondLevel) const;
  // The position of a second node in a sparse list: true and the position,
  // or false and -1.
  bool FindByIndex(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                   std::int32_t AIndexInBaseLevel, std::int32_t AIndexInSecondLevel,
                   std::int32_t& AResIndex) const;
  // The cell's position: the second node itself in a dense list or with
  // AAllCells (a measure that creates all cells there), else its place in
  // the sparse list; -1 when the address has no position (or is outside).
  std::int32_t Position(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                        std::int32_t AIndexInBaseLevel, std::int32_t AIndexInSecondLevel,
                        bool AAllCells) const;
  // The position of leaf cell (ib, is) in its list (-1: none).
  std::int32_t LeafPosition(std::int32_t ib, std::int32_t is) const;

  // ---- the records
  // The records fed into the matrix.
  std::int32_t RecordCount() const { return FRecordCount; }
  void SetRecordCount(std::int32_t ACount) { FRecordCount = ACount; }
  TplxKeptLeaves& KeptLeaves() { return FKeptLeaves; }
  // Every good record's leaves (given per good record, or none for the grand
  // total alone) and cube record index.
  void ReadLeaves(const TplxRecordIndexes* ABaseLeaves, const TplxRecordIndexes* ASecondLeaves);
  // The leaves are read when the detail records are first asked for: the
  // layout has no fields and no measures, so nothing else needs them.
  void OweLeaves() { FLeavesOwed = true; }
  // The parts from the leaves, for the passes over them (none where they
  // run on one thread).
  void SortLeavesIntoParts();
  // Each record's position in its leaf's list: on the parts where there are
  // any, else in record order.
  void PositionLeaves();
  // The positions in record order, unless they are there.
  void PositionRecords();
  // Per fed record (good record order): its deepest base and second node,
  // its cube record index and its position in its leaf's deepest list (-1:
  // none; made by PositionRecords).
  const TplxRecordIndexes& BaseLeaves() const { return FLeafBase; }
  const TplxRecordIndexes& SecondLeaves() const { return FLeafSecond; }
  const TplxRecordIndexes& RecordIndexes() const { return FLeafAbs; }
  const TplxRecordIndexes& RecordPositions() const { return FLeafPositions; }
  const TplxLeafParts& Parts() const { return FLeafParts; }
  // At the end of a calculation under AKey: the leaves stay for the next one
  // (ARecordsStay: no top-N rule chooses the records) unless the cell flags
  // would take more memory than a table of the leaves; otherwise the flags
  // and parts go.
  void KeepLeaves(const TplxKeptLeaves::TKey& AKey, bool ARecordsStay);

  // ---- the shape
  // The flags and the lists of every level pair from the leaves. With
  // AShapeKept those of the last calculation.
  void MakeShape(bool AShapeKept);
  // Of a level pair's lists: the positions, and those with records.
  std::uint64_t Positions(std::int16_t ABaseLevel, std::int16_t ASecondLevel) const;
  std::uint64_t PositionsWithRecords(std::int16_t ABaseLevel, std::int16_t ASecondLevel) const;
  // The matrix takes ACellBytes for its cells beside its flags: refused
  // with EplError past the matrix memory limit, and taken from the request
  // the calling thread works for. The budget of the growing tables starts
  // from there.
  void Reckon(std::uint64_t ACellBytes);
  // The bytes the matrix was reckoned at.
  std::uint64_t Bytes() const { return FBytes; }
  TplxMemoryBudget& Budget() { return FBudget; }
  // ATable, [base node][position] of level pair (b, s), sized to its lists
  // (every second node with AAllCells), with a new record of AProcessor for
  // AOwner where a cell exists: at every position of a sparse list, where a
  // record lies in a dense one or with AAllCells, everywhere with
  // AWithoutRecords. Filled as it is made, so that a failure leaves only
  // records that a release of the table finds.
  void MakeCells(std::int16_t b, std::int16_t s, bool AAllCells, bool AWithoutRecords,
                 TplxMeasureProcessorClass AProcessor, TplxMeasureFinalTables* AOwner,
                 std::vector<std::vector<PplxMeasureValue>>& ATable);

  // ---- the detail-record index, made from the leaves when it is first
  // asked for (a drill-through, a script reading a cell's records) and kept
  // until the matrix goes; nothing before there are lists
  // The number of cube records behind a cell; 0 where there is no cell.
  std::int32_t DetailRecordsCount(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                  std::int32_t AIndexInBaseLevel,
                                  std::int32_t AIndexInSecondLevel) const;
  // The cube record index of the cell's record ARecIndex (from 0); -1 where
  // there is no cell or ARecIndex is not below the count.
  std::int32_t DetailRecord(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                            std::int32_t AIndexInBaseLevel, std::int32_t AIndexInSecondLevel,
                            std::int32_t ARecIndex) const;
  // The records per deepest base node and per deepest second node.
  const std::vector<TplxMeasureCellDetailRecords>& BaseDetailRecords() const {
    EnsureDetailIndex();
    return FBaseDetailRecords;
  }
  const std::vector<TplxMeasureCellDetailRecords>& SecondDetailRecords() const {
    EnsureDetailIndex();
    return FSecondDetailRecords;
  }

  // Lets the matrix go (the measures' cells must be destroyed before). With
  // AKeepLeaves the kept leaves, their flags and lists stay for the next
  // calculation; otherwise they go too, the tables keeping their memory for
  // the next one.
  void Clear(bool AKeepLeaves);

 private:
  struct TPresence;
  // The flags of a level pair.
  TPresence PresenceOf(std::int16_t ABaseLevel, std::int16_t ASecondLevel);
  // The phases of MakeShape: where each pair's flags lie (and, unless the
  // shape is kept, the flags cleared), the flags from the leaves, and the
  // lists from the flags.
  void LayOutPresence(bool AShapeKept);
  void FlagCells();
  void MakeLists(bool AShapeKept);
  void EnsureDetailIndex() const;
  void CreateDetailIndex();

  TplxSlice* FSlice;
  TplxAxisContainer* FBase = nullptr;
  TplxAxisContainer* FSecond = nullptr;
  std::int16_t FBaseLevels = 0;
  std::int16_t FSecondLevels = 0;
  std::vector<std::vector<TplxAgrFunc>> FBaseAdditionalTotals;
  std::vector<std::vector<TplxAgrFunc>> FSecondAdditionalTotals;
  std::int32_t FBaseCount = 0;
  std::int32_t FSecondCount = 0;
  std::int32_t FRecordCount = 0;
  // [b + 1][s + 1][base node]
  std::vector<std::vector<std::vector<_plxLevelInCellList>>> FLevelsProp;
  // The lists of every level pair that the last calculation leaves for the
  // next one to fill again (while no matrix is there).
  std::vector<std::vector<std::vector<_plxLevelInCellList>>> FSpareLevelsProp;
  // One bit per possible cell of every level pair, the pairs one after the
  // other, and the bytes they take; per pair ([(b + 1) * (second levels + 1)
  // + s + 1]) where its rows lie and what its lists hold.
  std::vector<std::uint64_t> FPresence;
  std::uint64_t FPresenceBytes = 0;
  struct TPair {
    std::size_t Words = 0;   // per base node
    std::size_t Offset = 0;  // of the first row in FPresence
    std::uint64_t Positions = 0;
    std::uint64_t WithRecords = 0;
  };
  std::vector<TPair> FPairs;
  const TPair& PairOf(std::int16_t ABaseLevel, std::int16_t ASecondLevel) const {
    return FPairs[static_cast<std::size_t>(ABaseLevel + 1) *
                      (static_cast<std::size_t>(FSecondLevels) + 1) +
                  static_cast<std::size_t>(ASecondLevel + 1)];
  }
  TplxRecordIndexes FLeafBase;
  TplxRecordIndexes FLeafSecond;
  TplxRecordIndexes FLeafAbs;
  TplxRecordIndexes FLeafPositions;
  TplxLeafParts FLeafParts;
  TplxKeptLeaves FKeptLeaves;
  // The leaves are still to be read (see OweLeaves).
  bool FLeavesOwed = false;
  // The bytes the matrix was reckoned at, and the budget its growing tables
  // (the unique-value sets) take from.
  std::uint64_t FBytes = 0;
  TplxMemoryBudget FBudget;
  // The value records of the cells (their chunks kept for the next
  // calculation).
  TplxCellPool FCellPool;
  // The detail-record index (made on demand: see EnsureDetailIndex; the
  // CellDetailInfo of the lists belongs to it).
  mutable std::mutex FDetailIndexLock;
  mutable std::atomic<bool> FDetailIndexMade{false};
  std::vector<TplxMeasureCellDetailRecords> FBaseDetailRecords;
  std::vector<TplxMeasureCellDetailRecords> FSecondDetailRecords;
};

// The most memory one slice's matrix may take, in bytes; a layout that needs
// more is refused with an error instead of exhausting the process. Defaults
// to the machine's physical memory.
std::uint64_t plxMatrixMemoryLimit();
void plxSetMatrixMemoryLimit(std::uint64_t ABytes);
