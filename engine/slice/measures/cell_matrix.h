#pragma once
// The shape of a slice's cell matrix. For every pair of a base-axis level and
// a second-axis level, and for every base node of that level, one list tells
// under which second-axis nodes at least one record lies (the cells of that
// base node). A list is dense (Simple: the cell of second node i sits at
// position i) when the node has cells under at least about half of the
// level's second nodes, and sparse otherwise (IndexList holds the second
// nodes with cells, strictly ascending; a cell sits at its entry's position).
// Every list also says how many source records lie behind each position and,
// where they lie together, where they start in a detail-record list.

#include <cstdint>
#include <vector>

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

// The most memory one slice's matrix may take, in bytes; a layout that needs
// more is refused with an error instead of exhausting the process. Defaults
// to the machine's physical memory.
std::uint64_t plxMatrixMemoryLimit();
void plxSetMatrixMemoryLimit(std::uint64_t ABytes);
// The fewest records that a slice passes over on more than one thread (the
// feed of the leaf cells, the values of an axis source tree); below it the
// threads would cost more than they save. 0 restores the default.
std::int32_t plxParallelCalcRecords();
void plxSetParallelCalcRecords(std::int32_t ARecords);
// The threads a pass of a slice over ARecords records takes: its
// CalcThreads, or one below plxParallelCalcRecords.
class TplxSlice;
std::int32_t plxRecordThreads(const TplxSlice& ASlice, std::int64_t ARecords);
