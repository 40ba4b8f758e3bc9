/*
 * Builds a second tree over the axis's nodes whose child lists can be reordered while the axis
 * tree itself stays as it is. The order of calls is Clear, FillSortTree, SortTree: the first
 * leaves a bare root, the second copies the child ranges under it, the third sorts each list and
 * then records where every reached node landed. NodeOf and PositionOf read only that record, so
 * they find nothing between Clear and the next SortTree. All nodes point into one heap, which
 * Clear replaces as a whole.
 */
#include "engine/slice/axes/axis_sort_tree.h"

#include <algorithm>
#include <vector>

#include "engine/cube/base/index.h"
#include "engine/cube/base/qsort.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/matrix_cells.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

namespace {

// Blocks as the heap lays them out: each starts on its alignment.
constexpr std::uint64_t Aligned(std::uint64_t ABytes) {
  constexpr std::uint64_t a = TplxHeap::cplBlockAlignment;
  // Rounds up to a multiple of a: with an alignment of 16, 40 bytes give 55 / 16 * 16 = 48.
  return (ABytes + a - 1) / a * a;
}
// The heap after Clear holds the root alone; FillSortTree sizes it to the tree.
constexpr std::uint32_t cRootHeapSize = static_cast<std::uint32_t>(Aligned(sizeof(_plxSTNode)));

using TIndex = std::size_t;

}  // namespace

// A child with the value it sorts by, read once per sort.
struct TplxAxisSortTree::TSortKey {
  _plxSTNode* Node = nullptr;
  bool HasValue = false;
  // Meaningful only while HasValue is true.
  plat::Variant Value;
};

TplxAxisSortTree::TplxAxisSortTree(TplxAxisContainer* AAxisContainer)
    : FAxisContainer(AAxisContainer) {
  Clear();
}

TplxAxisSortTree::~TplxAxisSortTree() = default;

void TplxAxisSortTree::Clear() {
  // Both indexes go first because their pointers lead into the heap that is replaced next.
  FNodeOf.clear();
  FPositionOf.clear();
  FMainTreeHeap = std::make_unique<TplxHeap>(cRootHeapSize, cRootHeapSize);
  FRootNode = CreateSTNode(-1, 0);
}

const _plxSTNode* TplxAxisSortTree::NodeOf(std::int16_t ALevel, std::int32_t AIndex) const {
  // Slot 0 belongs to the root at level -1, so every level is shifted by one. The size test also
  // covers the time before the first sort, when there are no slots.
  if (ALevel < -1 || ToIndex(ALevel + 1) >= FNodeOf.size()) return nullptr;
  const std::vector<const _plxSTNode*>& nodes = FNodeOf[ToIndex(ALevel + 1)];
  return AIndex >= 0 && ToIndex(AIndex) < nodes.size() ? nodes[ToIndex(AIndex)] : nullptr;
}

std::int32_t TplxAxisSortTree::PositionOf(std::int16_t ALevel, std::int32_t AIndex) const {
  if (NodeOf(ALevel, AIndex) == nullptr) return -1;
  return FPositionOf[ToIndex(ALevel + 1)][ToIndex(AIndex)];
}

void TplxAxisSortTree::IndexNodes() {
  const std::int16_t n = FAxisContainer->GetLevelCount();
  FNodeOf.assign(ToIndex(n) + 1, {});
  FPositionOf.assign(ToIndex(n) + 1, {});
  FNodeOf[0].assign(1, FRootNode);
  FPositionOf[0].assign(1, 0);
  // Without cells the slots of the real levels stay empty and only the root can be found.
  for (std::int16_t k = 0; k < n && FAxisContainer->CellsCount() > 0; ++k) {
    // Nodes that the walk below doesn't reach keep null and -1.
    FNodeOf[ToIndex(k) + 1].assign(ToIndex(FAxisContainer->AxisTree(k).Count), nullptr);
    FPositionOf[ToIndex(k) + 1].assign(ToIndex(FAxisContainer->AxisTree(k).Count), -1);
  }
  std::vector<const _plxSTNode*> pending{FRootNode};
  while (!pending.empty()) {
    const _plxSTNode* node = pending.back();
    pending.pop_back();
    for (std::int32_t i = 0; i < node->Count; ++i) {
      const _plxSTNode* child = node->Nodes[i];
      const TIndex level = ToIndex(child->FLevel + 1);
      // A child outside the sized slots is skipped together with its subtree, as it is never
      // pushed.
      if (level >= FNodeOf.size() || ToIndex(child->FIndex) >= FNodeOf[level].size()) continue;
      FNodeOf[level][ToIndex(child->FIndex)] = child;
      FPositionOf[level][ToIndex(child->FIndex)] = i;
      pending.push_back(child);
    }
  }
}

_plxSTNode* TplxAxisSortTree::CreateSTNode(std::int16_t ALevel, std::int32_t AIndex) {
  auto* node = static_cast<_plxSTNode*>(FMainTreeHeap->AllocMem(sizeof(_plxSTNode)));
  node->FLevel = ALevel;
  node->FIndex = AIndex;
  return node;
}

void TplxAxisSortTree::FillNode(_plxSTNode* ANode) {
  const _plxAxisTreeNode& from =
      FAxisContainer->AxisTree(ANode->FLevel).Nodes[ToIndex(ANode->FIndex)];
  if (from.IndFirst < 0) return;
  // IndLast is inclusive: 4 to 6 gives three children, with indexes 4, 5 and 6.
  const std::int32_t count = from.IndLast - from.IndFirst + 1;
  ANode->Nodes = static_cast<_plxSTNode**>(
      FMainTreeHeap->AllocMem(static_cast<std::uint32_t>(ToIndex(count) * sizeof(_plxSTNode*))));
  ANode->Count = count;
  const auto level = static_cast<std::int16_t>(ANode->FLevel + 1);
  for (std::int32_t i = 0; i < count; ++i) ANode->Nodes[i] = CreateSTNode(level, from.IndFirst + i);
  // Nodes on the last level have no children to copy. With three levels, level 0 still descends
  // into level 1, whose nodes create the level 2 nodes and stop.
  if (ANode->FLevel < FAxisContainer->GetLevelCount() - 2)
    for (std::int32_t i = 0; i < count; ++i) FillNode(ANode->Nodes[i]);
}

void TplxAxisSortTree::FillSortTree() {
  if (FAxisContainer->GetLevelCount() == 0 || FAxisContainer->CellsCount() == 0) return;
  // At most every node of the axis tree, each with a block of its own and a
  // place in its parent's child list (one list, so one alignment, per parent).
  std::uint64_t nodes = 0;
  for (std::int16_t k = 0; k < FAxisContainer->GetLevelCount(); ++k)
    nodes += static_cast<std::uint64_t>(std::max(0, FAxisContainer->AxisTree(k).Count));
  // The root was allocated before this call and is used after it, so Reserve has to leave existing
  // blocks in place.
  FMainTreeHeap->Reserve(
      nodes * (Aligned(sizeof(_plxSTNode)) + sizeof(_plxSTNode*) + TplxHeap::cplBlockAlignment));
  FillNode(FRootNode);
}

void TplxAxisSortTree::SortTree() {
  TplxAxisContainer* axis = FAxisContainer;
  const TplxMeasuresContainer* measures = axis->Slice()->MeasuresContainer();
  const TplxAxisContainer* other = axis->OtherAxis();
  // One comparison for the whole tree: by the node order, or by the values
  // of the nodes against the other axis's grand total or selection.
  TplxTypeSortAxis sort = axis->DefaultTypeSort();
  if (!cpl_SortByValue.Contains(sort) || measures == nullptr || measures->GetCount() == 0 ||
      measures->IsCleared() || !other->CheckSelected(sort))
    sort = md_tsa_ByAxisValue;
  const bool base = measures->BaseContainer() == axis;
  // A negative selected measure index falls back to measure 0.
  const auto measure =
      static_cast<std::int16_t>(std::max<std::int16_t>(0, other->SelectedMeasureIndex()));
  const bool selected = sort == md_tsa_BySelected;
  // Level -1 with index 0 addresses the other axis's grand total.
  const std::int16_t otherLevel = selected ? other->SelectedLevelIndex() : std::int16_t{-1};
  const std::int32_t otherIndex = selected ? other->SelectedIndexInLevel() : 0;
  const std::int16_t otherTotal =
      selected ? other->SelectedAdditionalTotalIndex() : std::int16_t{-1};

  auto keyOf = [&](_plxSTNode* ANode) {
    TSortKey key{ANode, false, {}};
    if (sort == md_tsa_ByAxisValue) return key;
    // The cell lookup takes the base container's coordinates first, so this axis's node goes first
    // or second depending on which axis is the base.
    if (base)
      key.HasValue = plxMatrixCellValue(*measures, ANode->FLevel, otherLevel, ANode->FIndex,
                                        otherIndex, measure, -1, otherTotal, key.Value);
    else
      key.HasValue = plxMatrixCellValue(*measures, otherLevel, ANode->FLevel, otherIndex,
                                        ANode->FIndex, measure, otherTotal, -1, key.Value);
    return key;
  };
  // A node without a cell sorts below every node with one; equal values keep
  // the node order, so the order is total.
  auto compare = [](const TSortKey& A, const TSortKey& B) {
    // Values 5, none, 5 at indexes 0, 1, 2 come out in the order 1, 0, 2.
    if (A.HasValue && B.HasValue) {
      if (const int c = plat::Variant::Compare(A.Value, B.Value)) return c;
    } else if (A.HasValue != B.HasValue) {
      return A.HasValue ? 1 : -1;
    }
    return plxIntCompare(A.Node->FIndex, B.Node->FIndex);
  };

  TplxQSStack stack(cplQSStackGrowth);
  std::vector<TSortKey> keys;
  std::vector<_plxSTNode*> pending{FRootNode};
  // The deepest level whose nodes have child lists; their children are sorted but never pushed.
  const std::int16_t deepest = static_cast<std::int16_t>(axis->GetLevelCount() - 2);
  while (!pending.empty()) {
    _plxSTNode* node = pending.back();
    pending.pop_back();
    if (node->Count > 1) {
      keys.clear();
      // Each cell is read once here, not again at every comparison.
      for (std::int32_t i = 0; i < node->Count; ++i) keys.push_back(keyOf(node->Nodes[i]));
      SortNoRecurseGlobalStack(keys.data(), 0, node->Count - 1, compare, stack);
      // Only the pointers in the list move; the nodes keep their addresses.
      for (std::int32_t i = 0; i < node->Count; ++i) node->Nodes[i] = keys[ToIndex(i)].Node;
    }
    if (node->FLevel < deepest)
      for (std::int32_t i = 0; i < node->Count; ++i) pending.push_back(node->Nodes[i]);
  }
  // Positions are taken from the final lists, so this must follow the last sort.
  IndexNodes();
}
