#pragma once
// The sorted mirror of an axis tree: for every node, its children in display
// order. The header walk and the visible list take children from here, so
// the order of an axis's values is decided once per rebuild.

#include <cstdint>

class TplxAxisContainer;

// A node of the sort tree: a node of the axis tree by level and index.
struct TplxSTNode {
  std::int16_t FLevel = -1;
  std::int32_t FIndex = 0;
};

class TplxAxisSortTree {
 public:
  explicit TplxAxisSortTree(TplxAxisContainer* AAxisContainer) : FAxisContainer(AAxisContainer) {}
  TplxAxisSortTree(const TplxAxisSortTree&) = delete;
  TplxAxisSortTree& operator=(const TplxAxisSortTree&) = delete;

  // Drops every node but a new root.
  void Clear();
  // Mirrors the axis tree in its node order.
  void FillSortTree();
  // Orders every child list by the container's default sort.
  void SortTree();

  TplxAxisContainer* AxisContainer() const { return FAxisContainer; }

 private:
  TplxAxisContainer* FAxisContainer;
};
