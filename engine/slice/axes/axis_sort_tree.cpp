#include "engine/slice/axes/axis_sort_tree.h"

// The tree holds no nodes of its own yet: the axis tree's order is the
// display order.
void TplxAxisSortTree::Clear() {}
void TplxAxisSortTree::FillSortTree() {}
void TplxAxisSortTree::SortTree() {}
