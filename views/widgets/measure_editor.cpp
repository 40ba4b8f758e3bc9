#include "views/widgets/measure_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/cube/base/resources.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/widgets/controls.h"

namespace plat::widgets {

namespace {

// The aggregates a measure over a field can take, in the order offered.
constexpr TplxAgrFunc kAggregates[] = {
    af_Sum,          af_Count,     af_Min,       af_Max,         af_Avg,           af_Mul,
    af_Variance,     af_StdDev,    af_VarianceS, af_StdDevS,     af_CountOfUnique, af_FirstValue,
    af_ListOfUnique, af_LastValue, af_Median,    af_WeightedMean};

QString AggregateCaption(TplxAgrFunc AFunc) {
  const std::string_view key = sFuncCaptions[static_cast<std::size_t>(AFunc)];
  std::string text = plxResources().Get(key);
  if (text.empty()) text = std::string(EnumToName(AFunc)).substr(3);  // "af_FirstValue"
  return QString::fromStdString(text).trimmed();
}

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
  for (const TplxAgrFunc f : kAggregates) cmbAggregate->addItem(AggregateCaption(f), int(f));
  chkDistinct = new QCheckBox(QStringLiteral("Distinct values"), this);
  chkDistinct->setObjectName(QStringLiteral("chkDistinct"));
  chkVisible = new QCheckBox(QStringLiteral("Visible"), this);
  chkVisible->setObjectName(QStringLiteral("chkVisible"));
  fields->addRow(QStringLiteral("Name"), edtName);
  fields->addRow(QStringLiteral("Caption"), edtCaption);
  fields->addRow(QStringLiteral("Field"), cmbField);
  fields->addRow(QStringLiteral("Aggregate"), cmbAggregate);
  fields->addRow(QString(), chkDistinct);
  fields->addRow(QString(), chkVisible);
  layout->addLayout(fields);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  SetButtonModalResult(btnOK, mrOk);
  SetButtonModalResult(btnCancel, mrCancel);
  QObject::connect(btnOK, &QPushButton::clicked, this, Guard(btnOK, [this] { btnOKClick(); }));
  QObject::connect(cmbAggregate, &QComboBox::currentIndexChanged, this,
                   Guard(cmbAggregate, [this] { UpdateDistinct(); }));
  resize(360, 230);
}

void TplxMeasureEditor::FillFields(TplxSlice& ASlice) {
  cmbField->clear();
  for (std::int32_t i = 0; i < ASlice.SliceFieldCount(); ++i) {
    TplxSliceField* f = ASlice.SliceField(i);
    cmbField->addItem(QString::fromStdString(f->GetCaption()), QVariant::fromValue(i));
  }
}

void TplxMeasureEditor::UpdateDistinct() {
  const auto f = static_cast<TplxAgrFunc>(cmbAggregate->currentData().toInt());
  chkDistinct->setEnabled(CanDistinctFuncs.Contains(f));
}

TModalResult TplxMeasureEditor::Run(TplxSlice& ASlice, std::int16_t AIndex) {
  TplxMeasuresContainer* measures = ASlice.MeasuresContainer();
  if (AIndex < 0 || AIndex >= measures->Count()) return mrCancel;
  FSlice = &ASlice;
  FIndex = AIndex;
  const TplxMeasureField* m = measures->GetMeasure(AIndex);
  FillFields(ASlice);
  edtName->setText(QString::fromStdString(m->Name()));
  edtCaption->setText(QString::fromStdString(m->Caption()));
  MarkInvalid(edtName, false);
  MarkInvalid(edtCaption, false);
  int field = -1;
  for (std::int32_t i = 0; i < ASlice.SliceFieldCount(); ++i)
    if (ASlice.SliceField(i) == m->SliceField()) field = i;
  cmbField->setCurrentIndex(field);
  cmbAggregate->setCurrentIndex(cmbAggregate->findData(int(m->AgrFunc())));
  chkDistinct->setChecked(m->Distinct());
  chkVisible->setChecked(m->Visible());
  UpdateDistinct();
  const TModalResult result = ShowModal();
  FSlice = nullptr;
  return result == mrOk ? mrOk : mrCancel;
}

void TplxMeasureEditor::btnOKClick() {
  const std::string name = edtName->text().trimmed().toStdString();
  const std::string caption = edtCaption->text().trimmed().toStdString();
  MarkInvalid(edtName, name.empty());
  MarkInvalid(edtCaption, caption.empty());
  if (name.empty() || caption.empty()) {
    SetModalResult(mrNone);
    return;
  }
  TplxMeasureField* m = FSlice->MeasuresContainer()->GetMeasure(FIndex);
  TplxSliceBracket bracket(FSlice);
  if (m->Name() != name) m->SetName(name);
  if (m->Caption() != caption) m->SetCaption(caption);
  const int field = cmbField->currentIndex();
  TplxSliceField* source = field >= 0 ? FSlice->SliceField(field) : nullptr;
  if (source != nullptr && source != m->SliceField()) m->SetSliceField(source);
  const auto func = static_cast<TplxAgrFunc>(cmbAggregate->currentData().toInt());
  if (cmbAggregate->currentIndex() >= 0 && func != m->AgrFunc()) m->SetAgrFunc(func);
  const bool distinct = chkDistinct->isEnabled() && chkDistinct->isChecked();
  if (distinct != m->Distinct()) m->SetDistinct(distinct);
  if (chkVisible->isChecked() != m->Visible()) m->SetVisible(chkVisible->isChecked());
  bracket.Close({});
}

}  // namespace plat::widgets
