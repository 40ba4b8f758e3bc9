#pragma once
// The small dialog through which a measure is removed: the slice's measure
// names in a list; "-" ends it with Abort, closing it (or Escape) with
// Cancel.

#include "platform/widgets/form.h"

class QListWidget;
class QPushButton;

class TCubeMeasuresDlg : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TCubeMeasuresDlg(QWidget* Parent = nullptr);

  QListWidget* lstMeasures = nullptr;
  QPushButton* btnDel = nullptr;
};
