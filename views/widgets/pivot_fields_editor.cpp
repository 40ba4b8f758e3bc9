/*
 * Sorts the slice's fields into four lists by the container that holds them, and carries the
 * selected field to another container when an arrow button is clicked. The lists are only a
 * picture: Refresh rebuilds them from the slice, and an item carries the field's base index, which
 * Selected turns back into a field. MoveSelected changes the slice first and refreshes afterwards,
 * so the lists show what the slice then holds.
 */
#include "views/widgets/pivot_fields_editor.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "engine/slice/slice/slice_fields.h"

using namespace plat::widgets;

namespace views::widgets {

TPivotFieldsEditor::TPivotFieldsEditor(TplxSlice& Slice, QWidget* Parent)
    : TForm(QStringLiteral("plxFieldsEditor"), Parent), FSlice(Slice) {
  setWindowTitle(QStringLiteral("Fields"));
  auto* layout = new QGridLayout(this);
  // These arrays follow the order of TList, since the loop index is both the column and the target
  // of that column's button.
  const char* names[lsCount] = {"lstFields", "lstPage", "lstColumns", "lstRows"};
  const char* captions[lsCount] = {"Fields", "Filter", "Columns", "Rows"};
  const char* buttons[lsCount] = {"btnToFields", "btnToPage", "btnToColumns", "btnToRows"};
  for (int i = 0; i < lsCount; ++i) {
    auto* title = new QLabel(QString::fromUtf8(captions[i]), this);
    layout->addWidget(title, 0, i);
    FLists[i] = new QListWidget(this);
    FLists[i]->setObjectName(QString::fromUtf8(names[i]));
    layout->addWidget(FLists[i], 1, i);
    auto* to = new QPushButton(QStringLiteral("\u2192 ") + QString::fromUtf8(captions[i]), this);
    to->setObjectName(QString::fromUtf8(buttons[i]));
    layout->addWidget(to, 2, i);
    const auto target = static_cast<TList>(i);
    QObject::connect(to, &QPushButton::clicked, this,
                     Guard(to, [this, target] { MoveSelected(target); }));
    // One selection over the four lists.
    QObject::connect(FLists[i], &QListWidget::itemSelectionChanged, this, [this, i] {
      // clearSelection below makes the other lists signal too, now with nothing selected; without
      // this return they would clear the list the user just clicked.
      if (FLists[i]->selectedItems().isEmpty()) return;
      for (int j = 0; j < lsCount; ++j)
        if (j != i) FLists[j]->clearSelection();
    });
  }
  btnClose = new QPushButton(QStringLiteral("Close"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  SetButtonModalResult(btnClose, mrOk);
  layout->addWidget(btnClose, 3, lsCount - 1);
  resize(560, 360);
  Refresh();
}

void TPivotFieldsEditor::Refresh() {
  // Cleared before the null test, so a slice without fields leaves empty lists, not stale ones.
  for (QListWidget* list : FLists) list->clear();
  TplxSliceFields* fields = FSlice.SliceFields();
  if (fields == nullptr) return;
  // In the slice's display order.
  for (std::int32_t p = 0; p < fields->Count(); ++p) {
    // p is the place in the display order, i the field's base index; the item keeps i.
    const std::int32_t i = fields->BaseIndex(p);
    TplxSliceField* f = fields->Items(i);
    if (f == nullptr) continue;
    TList list = lsFields;
    // The first container that holds the field decides; a field in none stays in lsFields.
    if (FSlice.PageContainer()->ContainField(f))
      list = lsPage;
    else if (FSlice.XAxisContainer()->ContainField(f))
      list = lsColumns;
    else if (FSlice.YAxisContainer()->ContainField(f))
      list = lsRows;
    auto* item = new QListWidgetItem(QString::fromStdString(f->Caption()), FLists[list]);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(i)));
  }
}

TplxSliceField* TPivotFieldsEditor::Selected() const {
  for (QListWidget* list : FLists) {
    const QList<QListWidgetItem*> items = list->selectedItems();
    if (!items.isEmpty())
      return FSlice.SliceField(
          static_cast<std::int32_t>(items.front()->data(Qt::UserRole).toULongLong()));
  }
  return nullptr;
}

void TPivotFieldsEditor::MoveSelected(TList ATarget) {
  TplxSliceField* field = Selected();
  if (field == nullptr) return;
  // Taken now because Refresh deletes the items, and the caption is what finds the new one.
  const QString caption = QString::fromStdString(field->Caption());
  TplxSliceBracket bracket(&FSlice);
  switch (ATarget) {
    case lsFields:
      FSlice.RemoveSliceFieldFromContainers(field);
      break;
    case lsPage:
      if (!FSlice.PageContainer()->ContainField(field))
        FSlice.PageContainer()->AddFilterField(field, "", "");
      break;
    case lsColumns:
    case lsRows: {
      TplxAxisContainer* axis =
          ATarget == lsColumns ? FSlice.XAxisContainer() : FSlice.YAxisContainer();
      // A field already on the axis keeps its place; a new one goes last, at index 2 when two
      // fields stand there.
      if (!axis->ContainField(field))
        axis->InsertField(field, static_cast<std::int16_t>(axis->Fields()->Count()), "", "", false);
      break;
    }
    case lsCount:
      break;
  }
  bracket.Close({});
  Refresh();
  // The moved field stays selected.
  for (QListWidgetItem* item : FLists[ATarget]->findItems(caption, Qt::MatchExactly)) {
    item->setSelected(true);
    break;
  }
}

}  // namespace views::widgets
