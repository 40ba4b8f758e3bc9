#pragma once
// The sorted mirror of an axis tree: for every node, its children in
// ascending display order. The header walk and the visible list take
// children from here (backwards for a level sorted descending), so the order
// of an axis's values is decided once per rebuild. Nodes and child lists
// live in one arena and are only dropped all at once by Clear.
//
// Every comparison ends in the order of the nodes in their level, so the
// order is total and re-sorting gives the same result whatever order the
// lists had before.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/cube/base/heap.h"

class TplxAxisContainer;

// A node of the sort tree: a node of the axis tree by level and index, with
// its children in sorted order (none on the last level or without children).
struct _plxSTNode {
  _plxSTNode** Nodes = nullptr;
  std::int32_t Count = 0;
  std::int16_t FLevel = -1;
  std::int32_t FIndex = 0;
};
using TplxSTNode = _plxSTNode;

class TplxAxisSortTree {
 public:
  explicit TplxAxisSortTree(TplxAxisContainer* AAxisContainer);
  ~TplxAxisSortTree();
  TplxAxisSortTree(const TplxAxisSortTree&) = delete;
  TplxAxisSortTree& operator=(const TplxAxisSortTree&) = delete;

  // Drops every node; a new root (level -1, index 0) stays.
  void Clear();
  // Mirrors the axis tree under the root, in the axis tree's node order.
  void FillSortTree();
  // Orders every child list by the container's default sort, and indexes
  // where each node stands.
  void SortTree();

  const _plxSTNode* RootNode() const { return FRootNode; }
  // The sort node of an axis node (level -1 .. last), and its position among
  // its parent's sorted children; none and -1 outside the tree or before the
  // first sort.
  const _plxSTNode* NodeOf(std::int16_t ALevel, std::int32_t AIndex) const;
  std::int32_t PositionOf(std::int16_t ALevel, std::int32_t AIndex) const;
  TplxAxisContainer* AxisContainer() const { return FAxisContainer; }
  // The bytes the nodes' arena holds: sized to the axis tree at each fill.
  std::uint64_t HeapBytes() const { return FMainTreeHeap->Capacity(); }

 private:
  struct TSortKey;

  _plxSTNode* CreateSTNode(std::int16_t ALevel, std::int32_t AIndex);
  void FillNode(_plxSTNode* ANode);
  void IndexNodes();

  TplxAxisContainer* FAxisContainer;
  std::unique_ptr<TplxHeap> FMainTreeHeap;
  _plxSTNode* FRootNode = nullptr;
  // [level + 1][node index]: the node and its place in its parent's list.
  std::vector<std::vector<const _plxSTNode*>> FNodeOf;
  std::vector<std::vector<std::int32_t>> FPositionOf;
};
