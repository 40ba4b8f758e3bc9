// The cell matrix: its axes, its shape (flags, lists and exact-size cells of
// every level pair), the records' leaves and parts, the detail-record index,
// and the readers of them.

#include "engine/slice/measures/cell_matrix.h"

#include <unistd.h>

#include <atomic>
#include <bit>
#include <new>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/index.h"
#include "engine/cube/base/parallel.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/base/pass_plan.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/slice/slice.h"
#include "platform/rtl/memory_budget.h"

namespace {

// Memory of the machine in bytes, pages times page size. When the system cannot tell either
// number, 2^40 bytes (1 TiB) stands in, so an unknown size does not refuse ordinary slices.
std::uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return std::uint64_t{1} << 40;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

// Zero means no limit was set, and plxMatrixMemoryLimit then answers with the machine's memory. It
// is atomic because it may be set while other threads calculate.
std::atomic<std::uint64_t> gMatrixMemoryLimit{0};

// Refuses a matrix whose tables would pass the limit.
void CheckMemory(std::uint64_t ABytes) {
  // The test is strict: a matrix of exactly the limit still passes.
  if (ABytes > plxMatrixMemoryLimit())
    RaiseplError(explError, {"Not enough memory for the cells of the slice"});
}

}  // namespace

// The presence of the cells of one level pair: one bit per (base node,
// second node), a row of Words 64-bit words per base node.
struct TplxCellMatrix::TPresence {
  // Second nodes rounded up to whole words: 64 nodes take 1 word, 65 take 2.
  std::size_t Words = 0;
  // The pair's rows start at Bits + Offset.
  std::uint64_t* Bits = nullptr;
  // Counted in 64-bit words from the start of the shared array, not in bytes.
  std::size_t Offset = 0;

  // True when the bit was set before. Threads may set bits of one word at
  // once.
  bool TestAndSet(std::int32_t AIndexInBase, std::int32_t AIndexInSecond) const {
    // Nodes of one base row share words, so a plain read-and-write could lose a bit another thread
    // sets at the same moment. Second node 70 lies in word 1 of its row, at bit 6.
    std::atomic_ref<std::uint64_t> word(
        Bits[Offset + ToIndex(AIndexInBase) * Words + ToIndex(AIndexInSecond) / 64]);
    const std::uint64_t bit = std::uint64_t{1} << (ToIndex(AIndexInSecond) % 64);
    // The plain load spares the costlier fetch_or for cells already flagged. When two threads both
    // see the bit clear, the old value from fetch_or decides: exactly one of them gets false and
    // goes on as the one that set the flag.
    if (word.load(std::memory_order_relaxed) & bit) return true;
    return (word.fetch_or(bit, std::memory_order_relaxed) & bit) != 0;
  }
  // Reads without an atomic, so it must not run while threads are still in TestAndSet. MakeShape
  // keeps to this by flagging first and reading the rows afterwards.
  bool Test(std::int32_t AIndexInBase, std::int32_t AIndexInSecond) const {
    return (Bits[Offset + ToIndex(AIndexInBase) * Words + ToIndex(AIndexInSecond) / 64] >>
            (ToIndex(AIndexInSecond) % 64)) &
           1;
  }
  // The second nodes flagged for a base node, ascending.
  void AppendSet(std::int32_t AIndexInBase, std::vector<std::int32_t>& AList) const {
    // Each round takes the lowest set bit and bits &= bits - 1 clears it, so the order is
    // ascending, which the binary search in FindByIndex relies on. Word 1 with bits 2 and 4 set
    // gives nodes 66 and 68.
    for (std::size_t w = 0; w < Words; ++w) {
      for (std::uint64_t bits = Bits[Offset + ToIndex(AIndexInBase) * Words + w]; bits != 0;
           bits &= bits - 1)
        AList.push_back(static_cast<std::int32_t>(w * 64 + ToIndex(std::countr_zero(bits))));
    }
  }
  // For a base node, the number of second nodes that share at least one record with it; MakeLists
  // chooses between a dense and a sparse list by it.
  std::int32_t RowCount(std::int32_t AIndexInBase) const {
    std::int32_t count = 0;
    for (std::size_t w = 0; w < Words; ++w)
      count += std::popcount(Bits[Offset + ToIndex(AIndexInBase) * Words + w]);
    return count;
  }
};

std::uint64_t plxMatrixMemoryLimit() {
  const std::uint64_t limit = gMatrixMemoryLimit.load();
  return limit != 0 ? limit : PhysicalMemory();
}

// Storing 0 does not forbid matrices: it brings back the default, the machine's memory.
void plxSetMatrixMemoryLimit(std::uint64_t ABytes) {
  gMatrixMemoryLimit.store(ABytes);
}

// ---------------------------------------------------------------- readers
// ---------------------------------------------------------------- the axes

void TplxCellMatrix::LayOut(TplxAxisContainer* ABase, TplxAxisContainer* ASecond) {
  FBase = ABase;
  FSecond = ASecond;
  FBaseLevels = ABase->GetLevelCount();
  FSecondLevels = ASecond->GetLevelCount();
  auto save = [](const TplxAxisContainer* AAxis, std::int16_t ALevels,
                 std::vector<std::vector<TplxAgrFunc>>& ATotals) {
    // Levels run from -1, so level L is kept in slot L + 1 and an axis of 3 levels needs 4 slots.
    // The same shift by one applies to the pair table, the lists and the ancestor chains below.
    ATotals.assign(ToIndex(ALevels) + 1, {});
    for (std::int16_t level = -1; level < ALevels; ++level) {
      const std::int16_t count = AAxis->GetCountAdditionalTotalFunctionsInLevel(level);
      for (std::int16_t k = 0; k < count; ++k)
        ATotals[ToIndex(level + 1)].push_back(AAxis->GetAdditionalTotalFunctionInLevel(level, k));
    }
  };
  save(ABase, FBaseLevels, FBaseAdditionalTotals);
  save(ASecond, FSecondLevels, FSecondAdditionalTotals);
  FBaseCount = ABase->CellsCount();
  FSecondCount = ASecond->CellsCount();
}

// Asked of the axis tree on each call, not of a saved number. Rows, lists and offsets are sized by
// it, so the trees must not change between making the shape and reading it.
std::int32_t TplxCellMatrix::BaseNodeCount(std::int16_t ALevel) const {
  return FBase->AxisTree(ALevel).Count;
}

std::int32_t TplxCellMatrix::SecondNodeCount(std::int16_t ALevel) const {
  return FSecond->AxisTree(ALevel).Count;
}

// ---------------------------------------------------------------- readers

bool TplxCellMatrix::Contains(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                              std::int32_t AIndexInBaseLevel,
                              std::int32_t AIndexInSecondLevel) const {
  // The order of the tests matters: a cleared matrix has no lists, and the levels must be in range
  // before the axis trees are asked for their node counts.
  return !FLevelsProp.empty() && ABaseLevel >= -1 && ABaseLevel < FBaseLevels &&
         ASecondLevel >= -1 && ASecondLevel < FSecondLevels && AIndexInBaseLevel >= 0 &&
         AIndexInBaseLevel < BaseNodeCount(ABaseLevel) && AIndexInSecondLevel >= 0 &&
         AIndexInSecondLevel < SecondNodeCount(ASecondLevel);
}

// Looks up a second node in the ascending list of a sparse row. A dense row keeps its IndexList
// empty and so gives false here, which is why Position handles dense rows itself. Levels and base
// node are not checked and must be in range.
bool TplxCellMatrix::FindByIndex(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                 std::int32_t AIndexInBaseLevel, std::int32_t AIndexInSecondLevel,
                                 std::int32_t& AResIndex) const {
  AResIndex = -1;
  const std::vector<std::int32_t>& list =
      List(ABaseLevel, ASecondLevel, AIndexInBaseLevel).IndexList;
  // Nodes outside the stretch of the list are turned away before any search, and an empty list
  // must stop here because front and back need an element.
  if (list.empty() || AIndexInSecondLevel > list.back() || AIndexInSecondLevel < list.front())
    return false;
  if (AIndexInSecondLevel == list.back()) {
    AResIndex = static_cast<std::int32_t>(list.size()) - 1;
    return true;
  }
  // With the list 2, 5, 9, 14 and node 5 wanted, lo 0 and hi 3 give mid 1, which holds 5, so the
  // position is 1. For node 6 the range closes and the answer stays -1.
  std::int32_t lo = 0;
  std::int32_t hi = static_cast<std::int32_t>(list.size()) - 1;
  while (lo <= hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const std::int32_t v = list[ToIndex(mid)];
    if (v == AIndexInSecondLevel) {
      AResIndex = mid;
      return true;
    }
    if (AIndexInSecondLevel < v)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return false;
}

// Turns a cell's address into its place in the row's cell table, or -1. Dense rows, and tables
// that keep all cells, use the second node's own index; a sparse row uses its rank in the list. In
// the sparse row 2, 5, 9 node 9 is at place 2 and node 6 gives -1. A place in a dense row does not
// prove that records lie there.
std::int32_t TplxCellMatrix::Position(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                      std::int32_t AIndexInBaseLevel,
                                      std::int32_t AIndexInSecondLevel, bool AAllCells) const {
  if (!Contains(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel)) return -1;
  if (AAllCells || List(ABaseLevel, ASecondLevel, AIndexInBaseLevel).Simple)
    return AIndexInSecondLevel;
  std::int32_t position;
  FindByIndex(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel, position);
  return position;
}

// The deepest level of each axis is its level count less one; an axis without levels gives level
// -1.
std::int32_t TplxCellMatrix::LeafPosition(std::int32_t ib, std::int32_t is) const {
  return Position(static_cast<std::int16_t>(FBaseLevels - 1),
                  static_cast<std::int16_t>(FSecondLevels - 1), ib, is, false);
}

// An address outside the matrix, or a cell left out of a sparse row, has no records and gives 0
// without building the index.
std::int32_t TplxCellMatrix::DetailRecordsCount(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                                std::int32_t AIndexInBaseLevel,
                                                std::int32_t AIndexInSecondLevel) const {
  const std::int32_t p =
      Position(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel, false);
  if (p < 0) return 0;
  // CellDetailInfo stays empty until the index is made, so this call must come before the entry is
  // read.
  EnsureDetailIndex();
  return List(ABaseLevel, ASecondLevel, AIndexInBaseLevel).CellDetailInfo[ToIndex(p)].Count;
}

// Gives the ARecIndex-th record of a cell, or -1. A cell at the deepest level of either axis is
// one stretch of that leaf's record list; a cell above the deepest level on both axes has no such
// stretch and is put together from the stretches of leaf cells at each call.
std::int32_t TplxCellMatrix::DetailRecord(std::int16_t ABaseLevel, std::int16_t ASecondLevel,
                                          std::int32_t AIndexInBaseLevel,
                                          std::int32_t AIndexInSecondLevel,
                                          std::int32_t ARecIndex) const {
  const std::int32_t p =
      Position(ABaseLevel, ASecondLevel, AIndexInBaseLevel, AIndexInSecondLevel, false);
  if (p < 0) return -1;
  EnsureDetailIndex();
  const TplxCellDetailInfo& info =
      List(ABaseLevel, ASecondLevel, AIndexInBaseLevel).CellDetailInfo[ToIndex(p)];
  if (ARecIndex < 0 || ARecIndex >= info.Count) return -1;
  const std::int16_t nb = FBaseLevels;
  const std::int16_t ns = FSecondLevels;
  // A slice of a detail list; -1 rather than a read past it.
  auto slice = [](const TplxMeasureCellDetailRecords& AList, std::int32_t AAt) {
    return AAt >= 0 && ToIndex(AAt) < AList.Records.size() ? AList.Records[ToIndex(AAt)] : -1;
  };
  // This test must come before the one for the second axis: where both levels are the deepest,
  // Start is an offset into the base leaf's list, not the second leaf's.
  if (ABaseLevel == nb - 1)
    return slice(FBaseDetailRecords[ToIndex(AIndexInBaseLevel)], info.Start + ARecIndex);
  if (ASecondLevel == ns - 1)
    return slice(FSecondDetailRecords[ToIndex(AIndexInSecondLevel)], info.Start + ARecIndex);
  // Above the deepest level on both axes: gathered from the leaves of the
  // axis with fewer levels between the cell and its leaves.
  std::int32_t t = 0;
  // With 2 second levels, 3 base levels and a cell at level 0 on both axes, 2 < 3 holds and the
  // second axis's leaves are walked.
  if (ns - ASecondLevel < nb - ABaseLevel) {
    // The row of this base node at the deepest second level: each entry's Start points into the
    // list of its second leaf, so the stretches can be read directly once the leaves under the
    // wanted second node are picked out.
    const _plxLevelInCellList& list =
        List(ABaseLevel, static_cast<std::int16_t>(ns - 1), AIndexInBaseLevel);
    const auto positions = static_cast<std::int32_t>(list.CellDetailInfo.size());
    for (std::int32_t q = 0; q < positions; ++q) {
      const TplxCellDetailInfo& leaf = list.CellDetailInfo[ToIndex(q)];
      if (leaf.Count == 0) continue;
      // A place in a dense row is the second node itself; in a sparse row it must be translated
      // through the list.
      const std::int32_t j = list.Simple ? q : list.IndexList[ToIndex(q)];
      const std::int32_t cell =
          FSecond->AxisTree(static_cast<std::int16_t>(ns - 1)).IndexInLastLevel[ToIndex(j)];
      const std::int32_t ancestor = FSecond->GetIndexOfTotalInLevel(cell, ASecondLevel);
      if (FSecond->IndexInLevel(ancestor) != AIndexInSecondLevel) continue;
      // t counts the records of the leaves passed so far. With leaves of 3 and 4 records and
      // ARecIndex 5, the first leaf makes t 3 and the second answers with its record 2.
      if (ARecIndex < t + leaf.Count)
        return slice(FSecondDetailRecords[ToIndex(j)], leaf.Start + (ARecIndex - t));
      t += leaf.Count;
    }
    return -1;
  }
  const auto deepest = static_cast<std::int16_t>(nb - 1);
  // The same walk along the base axis: entries at the deepest base level point into the base
  // leaves' lists. A leaf with no cell at the wanted second node has place -1 and is passed over.
  for (std::int32_t i = 0; i < BaseNodeCount(deepest); ++i) {
    const std::int32_t cell = FBase->AxisTree(deepest).IndexInLastLevel[ToIndex(i)];
    const std::int32_t ancestor = FBase->GetIndexOfTotalInLevel(cell, ABaseLevel);
    if (FBase->IndexInLevel(ancestor) != AIndexInBaseLevel) continue;
    const std::int32_t q = Position(deepest, ASecondLevel, i, AIndexInSecondLevel, false);
    if (q < 0) continue;
    const TplxCellDetailInfo& leaf = List(deepest, ASecondLevel, i).CellDetailInfo[ToIndex(q)];
    if (ARecIndex < t + leaf.Count)
      return slice(FBaseDetailRecords[ToIndex(i)], leaf.Start + (ARecIndex - t));
    t += leaf.Count;
  }
  return -1;
}

// ---------------------------------------------------------------- shape

void TplxCellMatrix::MakeShape(bool AShapeKept) {
  // The steps build on each other: flags need the offsets of the pairs, and lists are made from
  // the flags. A kept shape skips the flagging, but its pairs are laid out anew and MakeLists
  // fills their counters again.
  LayOutPresence(AShapeKept);
  if (!AShapeKept) FlagCells();
  MakeLists(AShapeKept);
}

// The result is a view into FPresence without ownership, so it holds only until that array is
// resized or released.
TplxCellMatrix::TPresence TplxCellMatrix::PresenceOf(std::int16_t ABaseLevel,
                                                     std::int16_t ASecondLevel) {
  const TPair& pair = PairOf(ABaseLevel, ASecondLevel);
  return {pair.Words, FPresence.data(), pair.Offset};
}

void TplxCellMatrix::LayOutPresence(bool AShapeKept) {
  const std::int16_t nb = FBaseLevels;
  const std::int16_t ns = FSecondLevels;
  // One bit per possible cell of every level pair, the pairs one after the
  // other in one array.
  std::uint64_t bytes = 0;
  // Reckoned in 64 bits and checked before the array is allocated, so too large a slice is refused
  // without taking the memory. 100 base nodes by 130 second nodes need 3 words a row, 100 * 3 * 8
  // = 2400 bytes.
  for (std::int16_t b = -1; b < nb; ++b)
    for (std::int16_t s = -1; s < ns; ++s)
      bytes += static_cast<std::uint64_t>(BaseNodeCount(b)) *
               ((static_cast<std::uint64_t>(SecondNodeCount(s)) + 63) / 64) * 8;
  CheckMemory(bytes);
  // A server's request holds its share of the memory while its cells exist.
  plat::TakeRequestMemory(bytes);
  // Remembered for Reckon, which adds the bytes of the cells to it.
  FPresenceBytes = bytes;
  std::size_t offset = 0;
  // The pairs must be renewed at each layout because MakeLists adds to their Positions and
  // WithRecords and does not reset them.
  FPairs.assign((ToIndex(nb) + 1) * (ToIndex(ns) + 1), {});
  for (std::int16_t b = -1; b < nb; ++b) {
    for (std::int16_t s = -1; s < ns; ++s) {
      // Pairs are stored by base level, then second level. With 2 second levels the pair (0, 1) is
      // at 1 * 3 + 2 = 5; PresenceOf and MakeLists depend on this order.
      TPair& pair = FPairs[ToIndex(b + 1) * (ToIndex(ns) + 1) + ToIndex(s + 1)];
      pair.Words = (ToIndex(SecondNodeCount(s)) + 63) / 64;
      pair.Offset = offset;
      offset += ToIndex(BaseNodeCount(b)) * pair.Words;
    }
  }
  // Flags of a kept shape stay as they are, which holds because the same node counts give each
  // pair the same offset again.
  if (!AShapeKept) FPresence.assign(offset, 0);
}

void TplxCellMatrix::FlagCells() {
  const TplxRecordIndexes& ABaseLeaves = FLeafBase;
  const TplxRecordIndexes& ASecondLeaves = FLeafSecond;
  const std::int16_t nb = FBaseLevels;
  const std::int16_t ns = FSecondLevels;
  const std::size_t pairsB = ToIndex(nb) + 1;
  const std::size_t pairsS = ToIndex(ns) + 1;
  // The views are made once and in the order presenceAt reckons with, so the loop over the records
  // does not look up a pair for each flag.
  std::vector<TPresence> presenceOf;
  for (std::int16_t b = -1; b < nb; ++b)
    for (std::int16_t s = -1; s < ns; ++s) presenceOf.push_back(PresenceOf(b, s));
  auto presenceAt = [&](std::size_t AB, std::size_t AS) -> const TPresence& {
    return presenceOf[AB * pairsS + AS];
  };
  // A record flags its leaf cell and, when that is new, every pair of its
  // ancestors; flags are closed upwards, so a flag already set ends the walk
  // along the second axis, and at the deepest second level the whole walk.
  // On several threads the one that set a flag makes the walk above it, so
  // the flags end up as one thread sets them. Each thread takes parts of the
  // leaves, whose leaf cells no other thread flags.
  auto flag = [&](std::int32_t ib, std::int32_t is, std::vector<std::int32_t>& ABaseChain,
                  std::vector<std::int32_t>& ASecondChain) {
    if (presenceAt(ToIndex(nb), ToIndex(ns)).TestAndSet(ib, is)) return;
    // A chain holds the node of level L in slot L + 1: the leaf in the last slot, and each parent
    // index taken from the node one level deeper. With 2 levels, slot 2 is the leaf, slot 1 its
    // parent at level 0 and slot 0 the node at level -1.
    ABaseChain[ToIndex(nb)] = ib;
    for (std::int16_t b = static_cast<std::int16_t>(nb - 1); b >= 0; --b)
      ABaseChain[ToIndex(b)] =
          FBase->AxisTree(b).Nodes[ToIndex(ABaseChain[ToIndex(b + 1)])].IndParent;
    ASecondChain[ToIndex(ns)] = is;
    for (std::int16_t s = static_cast<std::int16_t>(ns - 1); s >= 0; --s)
      ASecondChain[ToIndex(s)] =
          FSecond->AxisTree(s).Nodes[ToIndex(ASecondChain[ToIndex(s + 1)])].IndParent;
    for (std::int16_t b = static_cast<std::int16_t>(nb - 1); b >= -1; --b) {
      for (std::int16_t s = static_cast<std::int16_t>(ns - 1); s >= -1; --s) {
        // The leaf pair was flagged before the chains were built; testing it again would find it
        // set and end the walk at once.
        if (b == nb - 1 && s == ns - 1) continue;
        // A set flag at the deepest second level means another walk covers this base ancestor and
        // all coarser pairs, so nothing is left to do. A set flag higher up covers just the
        // coarser second levels; the next base level must still be walked, as its deeper second
        // levels may be new.
        if (presenceAt(ToIndex(b + 1), ToIndex(s + 1))
                .TestAndSet(ABaseChain[ToIndex(b + 1)], ASecondChain[ToIndex(s + 1)])) {
          if (s == ns - 1) return;
          break;
        }
      }
    }
  };
  // No parts means SortLeavesIntoParts found no use for a split, so the records are walked in
  // their own order on this thread with one pair of chains.
  if (FLeafParts.Count() == 0) {
    std::vector<std::int32_t> baseChain(pairsB), secondChain(pairsS);
    for (std::size_t r = 0; r < ABaseLeaves.size(); ++r)
      flag(ABaseLeaves[r], ASecondLeaves[r], baseChain, secondChain);
    return;
  }
  plxRunPartsOn(FLeafParts.Count(),
                TplxPassPlan(*FSlice, static_cast<std::int64_t>(ABaseLeaves.size())).Threads(),
                [&](std::size_t APart) {
                  // The chains are scratch space written for each new leaf cell, so each part has
                  // its own; shared ones would mix the ancestors of different records.
                  std::vector<std::int32_t> baseChain(pairsB), secondChain(pairsS);
                  for (auto i = static_cast<std::size_t>(FLeafParts.Starts[APart]);
                       i < static_cast<std::size_t>(FLeafParts.Starts[APart + 1]); ++i)
                    flag(FLeafParts.Base[i], FLeafParts.Second[i], baseChain, secondChain);
                });
}

void TplxCellMatrix::MakeLists(bool AShapeKept) {
  const std::int16_t nb = FBaseLevels;
  const std::int16_t ns = FSecondLevels;
  const std::size_t pairsB = ToIndex(nb) + 1;
  const std::size_t pairsS = ToIndex(ns) + 1;
  // Lists: dense from about half of the second level, sparse below; the
  // lists of the last calculation are filled again where there are any.
  if (!AShapeKept) {
    // Takes back the tables put aside by Clear, so inner vectors keep their memory. They still
    // hold old contents, hence the clearing list by list further down.
    FLevelsProp.swap(FSpareLevelsProp);
    FSpareLevelsProp.clear();
    FLevelsProp.resize(pairsB);
    for (auto& row : FLevelsProp) row.resize(pairsS);
  }
  for (std::int16_t b = -1; b < nb; ++b) {
    for (std::int16_t s = -1; s < ns; ++s) {
      const TPresence p = PresenceOf(b, s);
      TPair& pair = FPairs[ToIndex(b + 1) * pairsS + ToIndex(s + 1)];
      const std::int32_t n = SecondNodeCount(s);
      std::vector<_plxLevelInCellList>& lists = FLevelsProp[ToIndex(b + 1)][ToIndex(s + 1)];
      if (!AShapeKept) lists.resize(ToIndex(BaseNodeCount(b)));
      for (std::int32_t ib = 0; ib < BaseNodeCount(b); ++ib) {
        _plxLevelInCellList& list = lists[ToIndex(ib)];
        // A kept sparse list has one entry per flagged node, so its Count is the answer. A dense
        // list's Count is the whole level, and the flags must be counted again.
        const std::int32_t count = !AShapeKept || list.Simple ? p.RowCount(ib) : list.Count;
        if (!AShapeKept) {
          list.IndexList.clear();
          list.CellDetailInfo.clear();
          // For 10 second nodes the half is 5: 5 flagged nodes give 6 > 5 and a dense list, 4 give
          // 5 > 5, which fails, and a sparse one. The cell at level -1 on both axes is dense
          // whatever its count.
          list.Simple = (b == -1 && s == -1) || count + 1 > n / 2;
          if (list.Simple) {
            list.Count = n;
          } else {
            list.Count = count;
            list.IndexList.reserve(ToIndex(count));
            p.AppendSet(ib, list.IndexList);
          }
          list.Capacity = list.Count;
          list.FreeIndex = list.Simple ? 0 : list.Count;
        }
        // Positions counts places in the rows, WithRecords the flagged cells. A dense row of 10
        // nodes with 6 flagged adds 10 and 6; a sparse row with 3 adds 3 to both.
        pair.Positions += ToIndex(list.Count);
        pair.WithRecords += ToIndex(count);
      }
    }
  }
}

std::uint64_t TplxCellMatrix::Positions(std::int16_t ABaseLevel, std::int16_t ASecondLevel) const {
  return PairOf(ABaseLevel, ASecondLevel).Positions;
}

std::uint64_t TplxCellMatrix::PositionsWithRecords(std::int16_t ABaseLevel,
                                                   std::int16_t ASecondLevel) const {
  return PairOf(ABaseLevel, ASecondLevel).WithRecords;
}

// The limit is tested for flags and cells together, but just the cells' bytes are taken from the
// request's memory, since LayOutPresence took those of the flags already. The test comes first, so
// a refused matrix takes nothing more.
void TplxCellMatrix::Reckon(std::uint64_t ACellBytes) {
  FBytes = FPresenceBytes + ACellBytes;
  CheckMemory(FBytes);
  plat::TakeRequestMemory(ACellBytes);
  // The unique-value sets grow with the records: they share the matrix's limit.
  FBudget.Limit = plxMatrixMemoryLimit();
  FBudget.Used = FBytes;
}

// Fills one measure's table for a level pair, with null where no cell exists. It reads the flags,
// so it must run before KeepLeaves, which may release them.
void TplxCellMatrix::MakeCells(std::int16_t b, std::int16_t s, bool AAllCells, bool AWithoutRecords,
                               TplxMeasureProcessorClass AProcessor, TplxMeasureFinalTables* AOwner,
                               std::vector<std::vector<PplxMeasureValue>>& ATable) {
  const TPresence p = PresenceOf(b, s);
  const std::vector<_plxLevelInCellList>& lists = FLevelsProp[ToIndex(b + 1)][ToIndex(s + 1)];
  const std::int32_t n = SecondNodeCount(s);
  ATable.resize(lists.size());
  for (std::size_t ib = 0; ib < lists.size(); ++ib) {
    const _plxLevelInCellList& list = lists[ib];
    std::vector<PplxMeasureValue>& cells = ATable[ib];
    // For 10 second nodes and a sparse list of 3, the row gets 3 places, or 10 when all cells are
    // kept. In the second case a place is the second node's index, and Position must be asked with
    // the same AAllCells.
    cells.assign(ToIndex(AAllCells ? n : list.Count), nullptr);
    for (std::size_t q = 0; q < cells.size(); ++q) {
      // A sparse list's positions are its cells; a position of a dense
      // list, or where all cells are kept, has one where a record lies (or
      // everywhere for a formula of every cell).
      const bool exists = AWithoutRecords || (!list.Simple && !AAllCells) ||
                          p.Test(static_cast<std::int32_t>(ib), static_cast<std::int32_t>(q));
      if (exists) cells[q] = AProcessor->NewPooledMeasureValue(FCellPool, AOwner);
    }
  }
}

// ---------------------------------------------------------------- the records

void TplxCellMatrix::ReadLeaves(const TplxRecordIndexes* ABaseLeaves,
                                const TplxRecordIndexes* ASecondLeaves) {
  // Without a filter manager there are no records: the leaf arrays become empty and the steps
  // after this run over nothing.
  const TplxFilterManager* manager = FSlice->FilterManager();
  const TplxTopNs* topNs = FSlice->TopNs();
  const std::size_t n = manager != nullptr ? ToIndex(FRecordCount) : 0;
  if (n > 0) FSlice->NoteRecordPass();
  FLeafBase.resize(n);
  FLeafSecond.resize(n);
  FLeafAbs.resize(n);
  const std::int32_t baseCount = BaseNodeCount(static_cast<std::int16_t>(FBaseLevels - 1));
  const std::int32_t secondCount = SecondNodeCount(static_cast<std::int16_t>(FSecondLevels - 1));
  TplxPassPlan(*FSlice, static_cast<std::int64_t>(n))
      .Ranges()
      .Run([&](std::size_t, std::int64_t AFrom, std::int64_t ATo) {
        for (auto r = static_cast<std::size_t>(AFrom); r < static_cast<std::size_t>(ATo); ++r) {
          // Two steps lead to the absolute record: the top-N rules map the running number to a
          // filtered one, and the filter manager maps that one on.
          FLeafAbs[r] = manager->GetAbsIndex(topNs->GetGoodIndex(static_cast<std::int32_t>(r)));
          // A missing leaf array puts each record at node 0 of that axis's deepest level.
          const std::int32_t ib = ABaseLeaves != nullptr ? (*ABaseLeaves)[r] : 0;
          const std::int32_t is = ASecondLeaves != nullptr ? (*ASecondLeaves)[r] : 0;
          // Leaves are used later as indexes into node tables, flag rows and counters without
          // another test, so a number outside the trees must stop the calculation here.
          if (ib < 0 || ib >= baseCount || is < 0 || is >= secondCount)
            RaiseplError(explError, {"The axis trees do not match the records of the slice"});
          FLeafBase[r] = ib;
          FLeafSecond[r] = is;
        }
      });
  FLeavesOwed = false;
}

// Groups the records by leaf with a counting sort over chunks, so that threads can later work on
// whole leaves without sharing a leaf cell. Every early return leaves FLeafParts empty, which
// tells FlagCells and PositionLeaves to go by record order.
void TplxCellMatrix::SortLeavesIntoParts() {
  FLeafParts = {};
  const auto records = static_cast<std::int64_t>(FLeafBase.size());
  const TplxPassPlan plan(*FSlice, records);
  if (!plan.Parallel() || records == 0) return;
  const std::int32_t baseLeaves = BaseNodeCount(static_cast<std::int16_t>(FBaseLevels - 1));
  const std::int32_t secondLeaves = SecondNodeCount(static_cast<std::int16_t>(FSecondLevels - 1));
  // The axis with more leaves is split, as a leaf is not divided between parts and more leaves
  // allow a more even share.
  const bool bySecond = secondLeaves > baseLeaves;
  const TplxRecordIndexes& owner = bySecond ? FLeafSecond : FLeafBase;
  const std::int32_t leaves = bySecond ? secondLeaves : baseLeaves;
  if (leaves < 2) return;
  // The records of each leaf, counted in chunks of record order (one per
  // thread, no more than there are records per leaf).
  const TplxIndexRanges chunkRanges(records, plan.Parts(records / leaves));
  const std::size_t chunks = chunkRanges.Count();
  std::vector<std::vector<std::int32_t>> counts(chunks);
  chunkRanges.Run([&](std::size_t AChunk, std::int64_t AFrom, std::int64_t ATo) {
    std::vector<std::int32_t>& count = counts[AChunk];
    count.assign(ToIndex(leaves), 0);
    for (auto r = static_cast<std::size_t>(AFrom); r < static_cast<std::size_t>(ATo); ++r)
      ++count[ToIndex(owner[r])];
  });
  // Runs of leaves with about as many records each, a few per thread: a
  // thread that gets on faster takes more of them.
  const std::int64_t wanted = plan.Shares(leaves);
  std::vector<std::int32_t> partOfLeaf(ToIndex(leaves));
  std::vector<std::int64_t> starts{0};
  std::int64_t taken = 0;
  for (std::int32_t leaf = 0; leaf < leaves; ++leaf) {
    // A new part starts once the records taken reach the next share. With 100 records, 4 shares
    // and leaves of 30, 10, 40 and 20, cuts fall at 30 (120 >= 100) and 80 (320 >= 200), giving
    // parts of 30, 50 and 20. The last condition stops two cuts at the same place.
    if (taken * wanted >= static_cast<std::int64_t>(starts.size()) * records &&
        static_cast<std::int64_t>(starts.size()) < wanted && taken > starts.back())
      starts.push_back(taken);
    partOfLeaf[ToIndex(leaf)] = static_cast<std::int32_t>(starts.size()) - 1;
    for (const std::vector<std::int32_t>& count : counts) taken += count[ToIndex(leaf)];
  }
  // The closing bound lets every part, the last included, end at Starts[part + 1].
  starts.push_back(records);
  const std::size_t parts = starts.size() - 1;
  if (parts < 2) return;
  // Each chunk writes its records of a part after those of the chunks before.
  std::vector<std::vector<std::int64_t>> next(chunks, std::vector<std::int64_t>(parts, 0));
  for (std::size_t c = 0; c < chunks; ++c)
    for (std::int32_t leaf = 0; leaf < leaves; ++leaf)
      next[c][ToIndex(partOfLeaf[ToIndex(leaf)])] += counts[c][ToIndex(leaf)];
  counts.clear();
  // Turns the counts into first write places. If a part starts at 30 and two chunks bring 12 and
  // 18 records to it, they write from 30 and from 42, so chunks do not overlap and record order is
  // kept within a part.
  for (std::size_t part = 0; part < parts; ++part) {
    std::int64_t at = starts[part];
    for (std::vector<std::int64_t>& n : next) {
      const std::int64_t count = n[part];
      n[part] = at;
      at += count;
    }
  }
  FLeafParts.BySecond = bySecond;
  FLeafParts.Starts = std::move(starts);
  FLeafParts.PartOfLeaf = std::move(partOfLeaf);
  FLeafParts.ChunkStarts = std::move(next);
  const auto size = static_cast<std::size_t>(records);
  FLeafParts.Base = TplxLargeArray<std::int32_t>(size);
  FLeafParts.Second = TplxLargeArray<std::int32_t>(size);
  FLeafParts.Positions = TplxLargeArray<std::int32_t>(size);
  // Here i is the place in part order and r the record number; the leaves are copied so that a
  // part's loop reads memory in sequence. Positions is left for PositionLeaves to fill.
  FLeafParts.ForEachPlace(owner, [&](std::size_t i, std::size_t r) {
    FLeafParts.Base[i] = FLeafBase[r];
    FLeafParts.Second[i] = FLeafSecond[r];
  });
}

// Needs the lists, so it belongs after MakeShape. With parts, the places go to parts.Positions in
// part order; without them, to FLeafPositions in record order.
void TplxCellMatrix::PositionLeaves() {
  // PositionRecords takes an array of the right size as finished, so places from earlier lists
  // must be dropped first.
  FLeafPositions.clear();
  if (FLeafParts.Count() == 0) {
    PositionRecords();
    return;
  }
  TplxLeafParts& parts = FLeafParts;
  plxRunPartsOn(parts.Count(),
                TplxPassPlan(*FSlice, static_cast<std::int64_t>(FLeafBase.size())).Threads(),
                [&](std::size_t APart) {
                  for (auto i = static_cast<std::size_t>(parts.Starts[APart]);
                       i < static_cast<std::size_t>(parts.Starts[APart + 1]); ++i)
                    parts.Positions[i] = LeafPosition(parts.Base[i], parts.Second[i]);
                });
}

void TplxCellMatrix::PositionRecords() {
  // Equal sizes mean the places are already there, as when the detail index is built after a
  // calculation without parts. After one with parts the array is empty and is filled now.
  if (FLeafPositions.size() == FLeafBase.size()) return;
  FLeafPositions.resize(FLeafBase.size());
  TplxPassPlan(*FSlice, static_cast<std::int64_t>(FLeafBase.size()))
      .Ranges()
      .Run([&](std::size_t, std::int64_t AFrom, std::int64_t ATo) {
        for (auto r = static_cast<std::size_t>(AFrom); r < static_cast<std::size_t>(ATo); ++r)
          FLeafPositions[r] = LeafPosition(FLeafBase[r], FLeafSecond[r]);
      });
}

// Keeps leaves and flags for a next calculation only if the leaves were read, the records stay and
// the flags take no more room than one leaf array. A million records take 4,000,000 bytes there,
// so up to 500,000 words of flags are kept.
void TplxCellMatrix::KeepLeaves(const TplxKeptLeaves::TKey& AKey, bool ARecordsStay) {
  if (!FLeavesOwed && ARecordsStay &&
      FPresence.size() * sizeof(std::uint64_t) <= FLeafBase.size() * sizeof(std::int32_t)) {
    FKeptLeaves.Keep(AKey);
    return;
  }
  FKeptLeaves.Drop();
  // Swapping with an empty vector gives the memory back, where clear would hold on to it.
  std::vector<std::uint64_t>().swap(FPresence);
  FLeafParts = {};
}

// ---------------------------------------------------------------- detail-record index

void TplxCellMatrix::EnsureDetailIndex() const {
  // The acquire pairs with the release store at the end: a thread that sees true here also sees
  // the finished index and needs no lock.
  if (FDetailIndexMade.load(std::memory_order_acquire)) return;
  const std::lock_guard<std::mutex> lock(FDetailIndexLock);
  // Another thread may have built the index while this one waited for the lock. A matrix without
  // lists returns with the flag unset, so a later call tries again.
  if (FDetailIndexMade.load(std::memory_order_relaxed) || FLevelsProp.empty()) return;
  // The index is a cache of what the leaves say: making it changes no cell.
  auto* self = const_cast<TplxCellMatrix*>(this);
  // Leaves still owed are read now without leaf arrays, which places each record at node 0 on both
  // axes.
  if (FLeavesOwed) self->ReadLeaves(nullptr, nullptr);
  self->CreateDetailIndex();
  // Set last, so no reader passes the first test with a half-built index. If a step above throws,
  // the flag stays false and the next call starts over.
  FDetailIndexMade.store(true, std::memory_order_release);
}

// Builds the base leaves' record lists with one pass that counts and one that places, then derives
// the second leaves' lists and the offsets of the higher cells from them. It expects the leaves
// read and the lists made.
void TplxCellMatrix::CreateDetailIndex() {
  const TplxRecordIndexes& ABaseLeaves = FLeafBase;
  const TplxRecordIndexes& AAbsIndexes = FLeafAbs;
  const std::int16_t nb = FBaseLevels;
  const std::int16_t ns = FSecondLevels;
  const auto deepB = static_cast<std::int16_t>(nb - 1);
  const auto deepS = static_cast<std::int16_t>(ns - 1);
  for (auto& row : FLevelsProp)
    for (auto& lists : row)
      for (_plxLevelInCellList& list : lists) list.CellDetailInfo.assign(ToIndex(list.Count), {});
  FBaseDetailRecords.assign(ToIndex(BaseNodeCount(deepB)), {});
  FSecondDetailRecords.assign(ToIndex(SecondNodeCount(deepS)), {});

  // Each record's position in its leaf's deepest list (the calculation's,
  // unless it read no leaves), and the counts.
  PositionRecords();
  const TplxRecordIndexes& positions = FLeafPositions;
  for (std::size_t r = 0; r < ABaseLeaves.size(); ++r) {
    const std::int32_t p = positions[r];
    if (p >= 0)
      ++FLevelsProp[ToIndex(nb)][ToIndex(ns)][ToIndex(ABaseLeaves[r])]
            .CellDetailInfo[ToIndex(p)]
            .Count;
  }
  // Base lists: the cells of a base leaf in position order, each cell's
  // records in fed order.
  for (std::size_t i = 0; i < FBaseDetailRecords.size(); ++i) {
    std::int32_t k = 0;
    // The counts become offsets: cells with 2, 0 and 3 records start at 0, nowhere and 2, and the
    // leaf holds 5. An empty cell keeps Count 0, so its Start is not read.
    for (TplxCellDetailInfo& info : FLevelsProp[ToIndex(nb)][ToIndex(ns)][i].CellDetailInfo) {
      if (info.Count == 0) continue;
      info.Start = k;
      k += info.Count;
      info.Count = 0;  // counted again while the records are placed
    }
    FBaseDetailRecords[i].Count = k;
    FBaseDetailRecords[i].Records.assign(ToIndex(k), 0);
  }
  for (std::size_t r = 0; r < ABaseLeaves.size(); ++r) {
    if (positions[r] < 0) continue;
    TplxCellDetailInfo& info = FLevelsProp[ToIndex(nb)][ToIndex(ns)][ToIndex(ABaseLeaves[r])]
                                   .CellDetailInfo[ToIndex(positions[r])];
    // Count serves as the write cursor and ends at the number counted before. Records are taken in
    // ascending r, which keeps the fed order within a cell.
    FBaseDetailRecords[ToIndex(ABaseLeaves[r])].Records[ToIndex(info.Start + info.Count++)] =
        AAbsIndexes[r];
  }

  // Second lists: the records of a second leaf by base leaf ascending. The
  // offsets of the higher cells follow on the way.
  for (std::size_t i = 0; i < FBaseDetailRecords.size(); ++i) {
    const _plxLevelInCellList& list = FLevelsProp[ToIndex(nb)][ToIndex(ns)][i];
    for (std::size_t q = 0; q < list.CellDetailInfo.size(); ++q)
      if (list.CellDetailInfo[q].Count > 0)
        FSecondDetailRecords[ToIndex(list.Simple ? static_cast<std::int32_t>(q)
                                                 : list.IndexList[q])]
            .Count += list.CellDetailInfo[q].Count;
  }
  for (TplxMeasureCellDetailRecords& second : FSecondDetailRecords) {
    second.Records.reserve(ToIndex(second.Count));
  }
  // The entry of a cell at a level pair (it exists: records lie below it).
  auto entry = [this](std::int16_t b, std::int16_t s, std::int32_t ib,
                      std::int32_t is) -> TplxCellDetailInfo& {
    const std::int32_t p = Position(b, s, ib, is, false);
    return FLevelsProp[ToIndex(b + 1)][ToIndex(s + 1)][ToIndex(ib)].CellDetailInfo[ToIndex(p)];
  };
  std::vector<std::int32_t> baseChain(ToIndex(nb) + 1), secondChain(ToIndex(ns) + 1);
  for (std::size_t i = 0; i < FBaseDetailRecords.size(); ++i) {
    const auto ib = static_cast<std::int32_t>(i);
    baseChain[ToIndex(nb)] = ib;
    for (std::int16_t b = static_cast<std::int16_t>(nb - 1); b >= 0; --b)
      baseChain[ToIndex(b)] =
          FBase->AxisTree(b).Nodes[ToIndex(baseChain[ToIndex(b + 1)])].IndParent;
    const _plxLevelInCellList& list = FLevelsProp[ToIndex(nb)][ToIndex(ns)][i];
    const std::vector<std::int32_t>& records = FBaseDetailRecords[i].Records;
    for (std::size_t q = 0; q < list.CellDetailInfo.size(); ++q) {
      const std::int32_t c = list.CellDetailInfo[q].Count;
      if (c == 0) continue;
      const std::int32_t start = list.CellDetailInfo[q].Start;
      const std::int32_t j = list.Simple ? static_cast<std::int32_t>(q) : list.IndexList[q];
      std::vector<std::int32_t>& secondRecords = FSecondDetailRecords[ToIndex(j)].Records;
      // Taken before the insert, as the old size is where this cell's records begin in the second
      // leaf's list.
      const auto secondStart = static_cast<std::int32_t>(secondRecords.size());
      secondRecords.insert(secondRecords.end(), records.begin() + start,
                           records.begin() + start + c);
      secondChain[ToIndex(ns)] = j;
      for (std::int16_t s = static_cast<std::int16_t>(ns - 1); s >= 0; --s)
        secondChain[ToIndex(s)] =
            FSecond->AxisTree(s).Nodes[ToIndex(secondChain[ToIndex(s + 1)])].IndParent;
      // The deepest base level under a higher second node: contiguous in the
      // base leaf's list; higher on both axes: not contiguous.
      for (std::int16_t s = static_cast<std::int16_t>(ns - 2); s >= -1; --s) {
        TplxCellDetailInfo& own = entry(deepB, s, ib, secondChain[ToIndex(s + 1)]);
        if (own.Count == 0) own.Start = start;
        own.Count += c;
        for (std::int16_t b = static_cast<std::int16_t>(nb - 2); b >= -1; --b) {
          TplxCellDetailInfo& above =
              entry(b, s, baseChain[ToIndex(b + 1)], secondChain[ToIndex(s + 1)]);
          // A mark that no single stretch exists. DetailRecord does not use it, since it gathers
          // the records of such cells from the leaves.
          if (above.Count == 0) above.Start = -1;
          above.Count += c;
        }
      }
      // A higher base level at the deepest second level: contiguous in the
      // second leaf's list.
      for (std::int16_t b = static_cast<std::int16_t>(nb - 2); b >= -1; --b) {
        TplxCellDetailInfo& above = entry(b, deepS, baseChain[ToIndex(b + 1)], j);
        // The first leaf cell met fixes the start and later ones just add to the count; this works
        // because base leaves are visited in ascending order.
        if (above.Count == 0) above.Start = secondStart;
        above.Count += c;
      }
    }
  }
}

// AKeepLeaves has an effect only if KeepLeaves decided to keep them; otherwise leaves, flags and
// lists go too. In both cases the cells, the detail index and the axis data are reset, so LayOut
// has to run before the next shape.
void TplxCellMatrix::Clear(bool AKeepLeaves) {
  if (AKeepLeaves && FKeptLeaves.Kept()) {
    // The detail index goes with the cells; the lists stay.
    for (auto& row : FLevelsProp)
      for (auto& lists : row)
        for (_plxLevelInCellList& list : lists)
          std::vector<TplxCellDetailInfo>().swap(list.CellDetailInfo);
  } else {
    // The tables keep their memory for the next calculation: a recalculation
    // of a layout of about the same size allocates none of it again.
    if (FSpareLevelsProp.empty()) FSpareLevelsProp.swap(FLevelsProp);
    FLevelsProp.clear();
    FLeafBase.clear();
    FLeafSecond.clear();
    FLeafAbs.clear();
    FLeafPositions.clear();
    FLeafParts = {};
    std::vector<std::uint64_t>().swap(FPresence);
    FKeptLeaves.Drop();
  }
  // Every record of the pool was destroyed with its measure's cells.
  FCellPool.Reset();
  FLeavesOwed = false;
  // The entries and record lists are released here, so the flag must fall with them or readers
  // would skip rebuilding and index into empty vectors.
  FDetailIndexMade.store(false);
  std::vector<TplxMeasureCellDetailRecords>().swap(FBaseDetailRecords);
  std::vector<TplxMeasureCellDetailRecords>().swap(FSecondDetailRecords);
  FBaseAdditionalTotals.clear();
  FSecondAdditionalTotals.clear();
  FBaseCount = 0;
  FSecondCount = 0;
  FRecordCount = 0;
  FBaseLevels = 0;
  FSecondLevels = 0;
}
