/*
 * Maintains the column list of a flat row view and the list of sort keys, both looked up by
 * comparing field pointers. Update is the central step: it saves the hidden and sort state of the
 * old columns, rebuilds the list from the cube's field tree and puts that state back by field. The
 * lookups return pointers into the vectors, so a later SetCount or Update can leave them dangling.
 */
#include "engine/cube/source/cube_data_columns.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/tree.h"
#include "engine/cube/fields/cube_fields.h"

namespace {

void CheckCount(std::int32_t ACount, const char* AWhat) {
  if (ACount < 0)
    RaiseplError(explError,
                 {std::string("negative ") + AWhat + " count " + std::to_string(ACount)});
}

}  // namespace

// ---- TplxCubeDataColumns

void TplxCubeDataColumns::SetCount(std::int32_t Value) {
  CheckCount(Value, "column");
  FCols.resize(static_cast<std::size_t>(Value), DefaultColValue);
}

std::int32_t TplxCubeDataColumns::GetVisibleCount() const {
  return static_cast<std::int32_t>(std::count_if(
      FCols.begin(), FCols.end(), [](const TplxCubeDataColumn& c) { return c.Visible; }));
}

const TplxCubeDataColumn* TplxCubeDataColumns::GetVisItem(std::int32_t i) const {
  if (i < 0) return nullptr;
  // The countdown moves only on visible columns, because the && skips the decrement for hidden
  // ones. With i = 1 and columns visible, hidden, visible, the third column is returned.
  for (const TplxCubeDataColumn& c : FCols)
    if (c.Visible && i-- == 0) return &c;
  return nullptr;
}

TplxCubeDataColumn* TplxCubeDataColumns::GetVisItem(std::int32_t i) {
  // The const_cast is valid because this overload runs on a non-const object; the search itself is
  // written once, in the const version.
  return const_cast<TplxCubeDataColumn*>(std::as_const(*this).GetVisItem(i));
}

const TplxCubeDataColumn* TplxCubeDataColumns::GetFieldItem(const TplxCommonField* AField) const {
  if (!AField) return nullptr;
  for (const TplxCubeDataColumn& c : FCols)
    if (c.Field == AField) return &c;
  return nullptr;
}

TplxCubeDataColumn* TplxCubeDataColumns::GetFieldItem(const TplxCommonField* AField) {
  return const_cast<TplxCubeDataColumn*>(std::as_const(*this).GetFieldItem(AField));
}

void TplxCubeDataColumns::Update(const TplxCubeHook* ACube) {
  std::vector<const TplxCommonField*> hidden;
  std::vector<TplxCubeDataColumn> sorted;
  // State is copied out before FCols is cleared. A column that is both hidden and a sort key goes
  // into both lists.
  for (const TplxCubeDataColumn& c : FCols) {
    if (!c.Visible) hidden.push_back(c.Field);
    if (c.SortIndex != -1) sorted.push_back(c);
  }
  FCols.clear();
  // The old columns are already gone here, so a missing cube or field list leaves the view empty.
  if (!ACube || !ACube->Fields()) return;
  const std::unique_ptr<TplxTree> tree = ACube->Fields()->BuildTree();
  // Depth first: a node, its children, then its next sibling.
  std::vector<const TplxTreeNode*> pending;
  if (tree->First()) pending.push_back(tree->First());
  while (!pending.empty()) {
    const TplxTreeNode* node = pending.back();
    pending.pop_back();
    // The sibling is pushed before the child so that the child is popped first. For A with child B
    // and sibling C, the order becomes A, B, C.
    if (node->NextSibling) pending.push_back(node->NextSibling);
    if (node->FirstChild) pending.push_back(node->FirstChild);
    TplxCubeDataColumn column = DefaultColValue;
    column.Field = static_cast<TplxCommonField*>(node->Data);
    // A field that had no column before is not in the hidden list and so starts visible.
    column.Visible = std::find(hidden.begin(), hidden.end(), column.Field) == hidden.end();
    const auto key = std::find_if(sorted.begin(), sorted.end(), [&](const TplxCubeDataColumn& c) {
      return c.Field == column.Field;
    });
    if (key != sorted.end()) {
      column.SortIndex = key->SortIndex;
      column.SortDirection = key->SortDirection;
    }
    FCols.push_back(column);
  }
}

// ---- TplxCubeFieldsInIndex

void TplxCubeFieldsInIndex::SetCount(std::int32_t Value) {
  CheckCount(Value, "sort key");
  FFields.resize(static_cast<std::size_t>(Value), DefaultFieldInIndexValue);
}

std::int32_t TplxCubeFieldsInIndex::GetFieldItemIndex(const TplxCommonField* AField) const {
  // Entries without a field hold a null pointer, so a null argument is turned away before it could
  // match one of them.
  if (!AField) return -1;
  for (std::size_t i = 0; i < FFields.size(); ++i)
    if (FFields[i].CubeField == AField) return static_cast<std::int32_t>(i);
  return -1;
}

const TplxCubeFieldInIndex* TplxCubeFieldsInIndex::GetFieldItem(
    const TplxCommonField* AField) const {
  const std::int32_t i = GetFieldItemIndex(AField);
  return i < 0 ? nullptr : &FFields[static_cast<std::size_t>(i)];
}

TplxCubeFieldInIndex* TplxCubeFieldsInIndex::GetFieldItem(const TplxCommonField* AField) {
  return const_cast<TplxCubeFieldInIndex*>(std::as_const(*this).GetFieldItem(AField));
}
