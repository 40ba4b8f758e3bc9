#pragma once
// The measure editor: one measure of a slice, new or existing, its name,
// caption, source field, aggregate, display format and visibility, edited in
// a modal window. Run shows the measure's present settings; OK writes what
// changed in one slice bracket (one rebuild), Cancel or closing the window
// changes nothing. A name or caption left empty is refused (painted) and the
// window stays open.
//
// The fields are listed in the slice's display order. Only the aggregates
// the chosen field's type allows are offered (plxAgrFuncsOfType); a measure
// whose aggregate the type does not allow shows none chosen and keeps it
// unless one is picked. Picking another field takes that field's display
// format into the format boxes. Formula aggregates are not offered: they
// need a script, which the measure's own script settings carry.

#include <cstdint>

#include "engine/cube/base/types.h"
#include "platform/widgets/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TplxFormat;
class TplxSlice;
class TplxSliceField;

namespace views::widgets {

class TplxMeasureEditor : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TplxMeasureEditor(QWidget* Parent = nullptr);

  // Edits measure AIndex of the slice's measures container; mrOk when the
  // changes were written, mrCancel when nothing changed.
  plat::widgets::TModalResult Run(TplxSlice& ASlice, std::int16_t AIndex);

 private:
  void btnOKClick();
  void FillFields(TplxSlice& ASlice);
  void UpdateDistinct();
  // The slice field chosen in cmbField; none when none is.
  TplxSliceField* ChosenField() const;
  // The aggregates of the chosen field's type, AKeep chosen when offered.
  void FillAggregates(TplxAgrFunc AKeep);
  void ShowFormat(const TplxFormat* AFormat);
  void cmbFieldChange();
  // A count picked instead of another aggregate, or the other way round:
  // the format of counts, or the field's own, is shown.
  void cmbAggregateChange();
  TplxAgrFunc ChosenAggregate() const;
  // The format the chosen field and aggregate start with.
  void ShowChosenFormat();

  TplxSlice* FSlice = nullptr;
  std::int16_t FIndex = -1;
  // The aggregate shown counts (its format is the format of counts).
  bool FShowsCount = false;
  QLineEdit* edtName = nullptr;
  QLineEdit* edtCaption = nullptr;
  QComboBox* cmbField = nullptr;
  QComboBox* cmbAggregate = nullptr;
  QComboBox* cmbFormatKind = nullptr;
  QLineEdit* edtFormat = nullptr;
  QCheckBox* chkDistinct = nullptr;
  QCheckBox* chkVisible = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

}  // namespace views::widgets
