/*
 * Loads one measure into a modal form, keeps the field, aggregate and format boxes in step, and
 * writes the choices back on OK. Run fills the boxes in order of dependence: the field list, the
 * field, the aggregates its type allows, then the format. Picking a field refills the aggregates
 * and the format, while picking an aggregate replaces the format only when it moves between
 * counting and not counting. btnOKClick runs while Run is still waiting in ShowModal, and it is
 * the step that changes the slice. FSlice is set for that time, and the handlers rely on it.
 */
#include "views/widgets/measure_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/cube/base/formats.h"
#include "engine/cube/base/resources.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "engine/slice/slice/slice_fields.h"
#include "platform/widgets/controls.h"

using namespace plat::widgets;

namespace views::widgets {

namespace {

// The aggregates a measure over a field can take, in the order offered.
constexpr TplxAgrFunc kAggregates[] = {
    af_Sum,          af_Count,     af_Min,       af_Max,         af_Avg,           af_Mul,
    af_Variance,     af_StdDev,    af_VarianceS, af_StdDevS,     af_CountOfUnique, af_FirstValue,
    af_ListOfUnique, af_LastValue, af_Median,    af_WeightedMean};

// The enum value is the index into sFuncCaptions, so that table must keep the enum's order.
// Without a resource text the enum's name is used less its first three characters: af_FirstValue
// becomes "FirstValue".
QString AggregateCaption(TplxAgrFunc AFunc) {
  const std::string_view key = sFuncCaptions[static_cast<std::size_t>(AFunc)];
  std::string text = plxResources().Get(key);
  if (text.empty()) text = std::string(EnumToName(AFunc)).substr(3);  // "af_FirstValue"
  return QString::fromStdString(text).trimmed();
}

// The kinds of display format, in the order offered.
struct TFormatKind {
  TplxFormatKind Kind;
  const char* Caption;
};
constexpr TFormatKind kFormatKinds[] = {{fkText, "Text"},
                                        {fkNumeric, "Number"},
                                        {fkDateTime, "Date and time"},
                                        {fkBoolean, "Yes/No"},
                                        {fkCustom, "Custom"}};

}  // namespace

TplxMeasureEditor::TplxMeasureEditor(QWidget* Parent)
    : TForm(QStringLiteral("plxMeasureEditor"), Parent) {
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QStringLiteral("Measure"));
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  edtName = new QLineEdit(this);
  edtName->setObjectName(QStringLiteral("edtName"));
  edtCaption = new QLineEdit(this);
  edtCaption->setObjectName(QStringLiteral("edtCaption"));
  cmbField = new QComboBox(this);
  cmbField->setObjectName(QStringLiteral("cmbField"));
  cmbAggregate = new QComboBox(this);
  cmbAggregate->setObjectName(QStringLiteral("cmbAggregate"));
  cmbFormatKind = new QComboBox(this);
  cmbFormatKind->setObjectName(QStringLiteral("cmbFormatKind"));
  for (const TFormatKind& k : kFormatKinds)
    cmbFormatKind->addItem(QString::fromUtf8(k.Caption), int(k.Kind));
  edtFormat = new QLineEdit(this);
  edtFormat->setObjectName(QStringLiteral("edtFormat"));
  chkDistinct = new QCheckBox(QStringLiteral("Distinct values"), this);
  chkDistinct->setObjectName(QStringLiteral("chkDistinct"));
  chkVisible = new QCheckBox(QStringLiteral("Visible"), this);
  chkVisible->setObjectName(QStringLiteral("chkVisible"));
  fields->addRow(QStringLiteral("Name"), edtName);
  fields->addRow(QStringLiteral("Caption"), edtCaption);
  fields->addRow(QStringLiteral("Field"), cmbField);
  fields->addRow(QStringLiteral("Aggregate"), cmbAggregate);
  auto* format = new QHBoxLayout;
  format->addWidget(cmbFormatKind);
  format->addWidget(edtFormat, 1);
  fields->addRow(QStringLiteral("Format"), format);
  fields->addRow(QString(), chkDistinct);
  fields->addRow(QString(), chkVisible);
  layout->addLayout(fields);
  const TOkCancel buttons = AddOkCancelButtons(*layout);
  btnOK = buttons.OK;
  btnCancel = buttons.Cancel;
  // The handlers are connected last, when all the controls they read exist.
  QObject::connect(btnOK, &QPushButton::clicked, this, Guard(btnOK, [this] { btnOKClick(); }));
  // This signal also fires when code changes the index, so the methods that refill a combo box
  // block it.
  QObject::connect(cmbAggregate, &QComboBox::currentIndexChanged, this, Guard(cmbAggregate, [this] {
                     UpdateDistinct();
                     cmbAggregateChange();
                   }));
  QObject::connect(cmbField, &QComboBox::currentIndexChanged, this,
                   Guard(cmbField, [this] { cmbFieldChange(); }));
  resize(380, 260);
}

// Lists the fields by display position p, but stores each one's base index with its entry. If
// BaseIndex(0) is 3, the first entry carries 3 and ChosenField asks the slice for field 3. Signals
// are blocked because clearing and adding the first entry both move the current index.
void TplxMeasureEditor::FillFields(TplxSlice& ASlice) {
  const QSignalBlocker quiet(cmbField);
  cmbField->clear();
  const TplxSliceFields* fields = ASlice.SliceFields();
  for (std::int32_t p = 0; p < fields->Count(); ++p) {
    const std::int32_t i = fields->BaseIndex(p);
    cmbField->addItem(QString::fromStdString(fields->Items(i)->GetCaption()),
                      QVariant::fromValue(i));
  }
}

// The check for no entry matters: missing data converts to 0, which would pass for the field with
// index 0.
TplxSliceField* TplxMeasureEditor::ChosenField() const {
  if (FSlice == nullptr || cmbField->currentIndex() < 0) return nullptr;
  return FSlice->SliceField(cmbField->currentData().toInt());
}

void TplxMeasureEditor::FillAggregates(TplxAgrFunc AKeep) {
  const QSignalBlocker quiet(cmbAggregate);
  cmbAggregate->clear();
  // With no field chosen, only af_Count is offered.
  const TplxSliceField* field = ChosenField();
  const TplxSetAgrFunc allowed =
      field != nullptr ? plxAgrFuncsOfType(field->DataType()) : TplxSetAgrFunc{af_Count};
  for (const TplxAgrFunc f : kAggregates)
    if (allowed.Contains(f)) cmbAggregate->addItem(AggregateCaption(f), int(f));
  // findData gives -1 when AKeep is not offered, and setting -1 leaves no aggregate chosen.
  cmbAggregate->setCurrentIndex(cmbAggregate->findData(int(AKeep)));
  // Called by hand, because the blocked signal would otherwise have done it.
  UpdateDistinct();
}

// A null format shows as text with an empty format string. A kind that is not in the list falls
// back to the first entry, Text.
void TplxMeasureEditor::ShowFormat(const TplxFormat* AFormat) {
  const TplxFormatKind kind = AFormat != nullptr ? AFormat->TypeFormat().Kind() : fkText;
  cmbFormatKind->setCurrentIndex(std::max(0, cmbFormatKind->findData(int(kind))));
  edtFormat->setText(AFormat != nullptr ? QString::fromStdString(AFormat->TypeFormat().FormatStr())
                                        : QString());
}

void TplxMeasureEditor::cmbFieldChange() {
  // Read before FillAggregates clears the box. If nothing was chosen, af_Count is tried instead.
  const auto kept = static_cast<TplxAgrFunc>(cmbAggregate->currentData().toInt());
  FillAggregates(cmbAggregate->currentIndex() >= 0 ? kept : af_Count);
  // An aggregate the new field's type does not allow gives way to the first
  // one it does.
  if (cmbAggregate->currentIndex() < 0) cmbAggregate->setCurrentIndex(0);
  // Needed even when the aggregate is kept: no aggregate signal fires then, yet the format must
  // come from the new field.
  ShowChosenFormat();
}

// Tests the index first, since missing data converts to 0 and would be taken for the aggregate
// with that value.
TplxAgrFunc TplxMeasureEditor::ChosenAggregate() const {
  return cmbAggregate->currentIndex() >= 0
             ? static_cast<TplxAgrFunc>(cmbAggregate->currentData().toInt())
             : af_None;
}

// Also records which side the format belongs to, for cmbAggregateChange to compare with. With
// neither a counting aggregate nor a field, the format boxes keep what they show.
void TplxMeasureEditor::ShowChosenFormat() {
  FShowsCount = plxCountingFuncs.Contains(ChosenAggregate());
  if (FShowsCount)
    ShowFormat(plxCountFormat(FSlice));
  else if (const TplxSliceField* field = ChosenField())
    ShowFormat(field->GetDisplayFormat());
}

void TplxMeasureEditor::cmbAggregateChange() {
  // Moving between two aggregates on the same side keeps a format the user has typed. Outside Run
  // there is no slice and nothing to show.
  if (FSlice == nullptr || plxCountingFuncs.Contains(ChosenAggregate()) == FShowsCount) return;
  ShowChosenFormat();
}

// Only enables or disables the box and leaves its check mark alone, so btnOKClick has to ask for
// both.
void TplxMeasureEditor::UpdateDistinct() {
  const auto f = static_cast<TplxAgrFunc>(cmbAggregate->currentData().toInt());
  chkDistinct->setEnabled(cmbAggregate->currentIndex() >= 0 && CanDistinctFuncs.Contains(f));
}

TModalResult TplxMeasureEditor::Run(TplxSlice& ASlice, std::int16_t AIndex) {
  TplxMeasuresContainer* measures = ASlice.MeasuresContainer();
  // An index out of range ends here, before the form is shown or changed.
  if (AIndex < 0 || AIndex >= measures->Count()) return mrCancel;
  FSlice = &ASlice;
  FIndex = AIndex;
  const TplxMeasureField* m = measures->GetMeasure(AIndex);
  FillFields(ASlice);
  edtName->setText(QString::fromStdString(m->Name()));
  edtCaption->setText(QString::fromStdString(m->Caption()));
  // The form can be run again, so marks from a refused OK are cleared.
  MarkInvalid(edtName, false);
  MarkInvalid(edtCaption, false);
  {
    const QSignalBlocker quiet(cmbField);
    // The field is found by comparing pointers. It stays -1, no field chosen, when no entry is the
    // measure's source.
    int field = -1;
    for (int k = 0; k < cmbField->count(); ++k)
      if (ASlice.SliceField(cmbField->itemData(k).toInt()) == m->SliceField()) field = k;
    cmbField->setCurrentIndex(field);
  }
  FillAggregates(m->AgrFunc());
  // The format comes from the measure here, not from the field as in ShowChosenFormat, so opening
  // the editor shows the measure's own setting.
  ShowFormat(m->DisplayFormatFor(m->AgrFunc()));
  // Set by hand because ShowChosenFormat is not run. A stale value would make the first aggregate
  // change replace the format wrongly or not at all.
  FShowsCount = plxCountingFuncs.Contains(m->AgrFunc());
  chkDistinct->setChecked(m->Distinct());
  chkVisible->setChecked(m->Visible());
  const TModalResult result = ShowModal();
  // From here on, changes in the boxes no longer reach the slice.
  FSlice = nullptr;
  return result == mrOk ? mrOk : mrCancel;
}

void TplxMeasureEditor::btnOKClick() {
  const std::string name = edtName->text().trimmed().toStdString();
  const std::string caption = edtCaption->text().trimmed().toStdString();
  // Both boxes are marked before returning, so two empty ones are painted at once.
  MarkInvalid(edtName, name.empty());
  MarkInvalid(edtCaption, caption.empty());
  if (name.empty() || caption.empty()) {
    SetModalResult(mrNone);
    return;
  }
  TplxMeasureField* m = FSlice->MeasuresContainer()->GetMeasure(FIndex);
  // Opened after the checks, so a refused OK never touches the slice. The setters below run inside
  // it, and Close ends it once all have succeeded.
  TplxSliceBracket bracket(FSlice);
  if (m->Name() != name) m->SetName(name);
  if (m->Caption() != caption) m->SetCaption(caption);
  TplxSliceField* source = ChosenField();
  // No field chosen keeps the measure's present source, just as no aggregate chosen keeps its
  // aggregate below.
  if (source != nullptr && source != m->SliceField()) m->SetSliceField(source);
  const auto func = static_cast<TplxAgrFunc>(cmbAggregate->currentData().toInt());
  if (cmbAggregate->currentIndex() >= 0 && func != m->AgrFunc()) m->SetAgrFunc(func);
  // A check mark left on a disabled box counts as not distinct.
  const bool distinct = chkDistinct->isEnabled() && chkDistinct->isChecked();
  if (distinct != m->Distinct()) m->SetDistinct(distinct);
  if (chkVisible->isChecked() != m->Visible()) m->SetVisible(chkVisible->isChecked());
  // Starts from a copy of the measure's format, so the parts this form does not show are kept.
  TplxFormat format(*m->GetDisplayFormat());
  format.TypeFormat().SetKind(static_cast<TplxFormatKind>(cmbFormatKind->currentData().toInt()));
  format.TypeFormat().SetFormatStr(edtFormat->text().toStdString());
  m->SetDisplayFormat(format);
  bracket.Close({});
}

}  // namespace views::widgets
