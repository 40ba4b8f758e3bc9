#pragma once
// The measure editor: one measure of a slice, its name, caption, source
// field, aggregate and visibility, edited in a modal window. Run shows the
// measure's present settings; OK writes what changed in one slice bracket
// (one rebuild), Cancel or closing the window changes nothing. A name or
// caption left empty is refused (painted) and the window stays open.
//
// Formula aggregates are not offered: they need a script, which the
// measure's own script settings carry.

#include <cstdint>

#include "engine/cube/base/types.h"
#include "platform/widgets/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TplxSlice;

namespace plat::widgets {

class TplxMeasureEditor : public TForm {
  Q_OBJECT

 public:
  explicit TplxMeasureEditor(QWidget* Parent = nullptr);

  // Edits measure AIndex of the slice's measures container; mrOk when the
  // changes were written, mrCancel when nothing changed.
  TModalResult Run(TplxSlice& ASlice, std::int16_t AIndex);

 private:
  void btnOKClick();
  void FillFields(TplxSlice& ASlice);
  void UpdateDistinct();

  TplxSlice* FSlice = nullptr;
  std::int16_t FIndex = -1;
  QLineEdit* edtName = nullptr;
  QLineEdit* edtCaption = nullptr;
  QComboBox* cmbField = nullptr;
  QComboBox* cmbAggregate = nullptr;
  QCheckBox* chkDistinct = nullptr;
  QCheckBox* chkVisible = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

}  // namespace plat::widgets
