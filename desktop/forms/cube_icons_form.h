#pragma once
// The cube icon picker: the main window's cube icons in an icon view, one
// item per icon (an item's index is its icon's index). OK or a double-click
// ends it with OK; the caller reads SelectedIndex.

#include "platform/widgets/form.h"

class QListWidget;
class QPushButton;
class TDesktop;

class TCubeIconsForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TCubeIconsForm(TDesktop& Desktop);

  // Fills the list from the main window's icons.
  void FormCreate();
  // The selected item's index; -1 when none.
  int SelectedIndex() const;

  QListWidget* lvIcons = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 private:
  TDesktop& FDesktop;
};
