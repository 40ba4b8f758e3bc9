#pragma once
// The field editor of the pivot grid: every field of the slice, in the
// slice's display order, in one of four lists (not shown, filter, columns,
// rows); the arrow buttons move the selected field to another list, and the
// slice changes at once.

#include "platform/widgets/form.h"

class QListWidget;
class QPushButton;
class TplxSlice;
class TplxSliceField;

namespace views::widgets {

class TPivotFieldsEditor : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TPivotFieldsEditor(TplxSlice& Slice, QWidget* Parent = nullptr);

  // Fills the lists from the slice.
  void Refresh();

 private:
  enum TList { lsFields, lsPage, lsColumns, lsRows, lsCount };
  // Moves the field selected in any list to the list ATarget.
  void MoveSelected(TList ATarget);
  TplxSliceField* Selected() const;

  TplxSlice& FSlice;
  QListWidget* FLists[lsCount] = {};
  QPushButton* btnClose = nullptr;
};

}  // namespace views::widgets
