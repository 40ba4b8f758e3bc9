#pragma once
// The member list of a field of the pivot grid, shown under the drop-down of
// its button: every value of the field in the field's order with a check
// box that says whether the value passes the field's value filter, with
// select all and select none. OK writes the checks into the filter in one
// field transaction (one rebuild of the slice; a failure rolls the filter
// back); Cancel, Escape or a click outside change nothing. OK is off while
// no value is checked, so a field never filters out every row by a slip.
// Values no row under the other filters holds are shown grey. A search box
// above the list shows only the values whose captions contain what is typed
// (letter case ignored); select all and none then turn the values shown, and
// the hidden ones keep their checks.

#include <QPoint>

#include "platform/widgets/form.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TplxSliceField;

namespace views::widgets {

class TPivotFieldPopup : public plat::widgets::TForm {
  Q_OBJECT

 public:
  TPivotFieldPopup(TplxSliceField& AField, QWidget* Parent = nullptr);

  // Shows the list at a screen position (modal); true when OK changed the
  // filter.
  bool Run(const QPoint& AGlobalPos);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Fill();
  void Search();
  void CheckAll(bool AChecked);
  void UpdateOK();
  bool Apply();

  TplxSliceField& FField;
  QLabel* lblField = nullptr;
  QLineEdit* edtSearch = nullptr;
  QListWidget* lstValues = nullptr;
  QPushButton* btnSelectAll = nullptr;
  QPushButton* btnSelectNone = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

}  // namespace views::widgets
