/*
 * Ties Qt widgets to the current record of a table. Display brings the field's value into the
 * control; a user's change first asks BeginEdit to put the table into edit mode and is then
 * written to the field. Text controls hold typed text back until WritePending, while the check box
 * and the drop-downs write at once and show the field again if that fails. The grid reads its
 * cells straight from the table and turns a row selection into a move of the current record. Busy
 * flags keep a control from answering changes it caused itself.
 */
#include "platform/widgets/data_controls.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>

#include "platform/db/field_buffer.h"
#include "platform/widgets/form.h"

namespace plat::widgets {

using plat::db::Field;
using plat::db::FieldType;
using plat::db::Table;

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The text a control shows for the bound field: "" when there is none.
QString FieldText(const Field* f) {
  return f != nullptr ? Q(f->AsString()) : QString();
}

// Null, empty and inconvertible values count as false, so showing such a field does not raise a
// conversion error.
bool IsTrue(const plat::Variant& v) {
  if (v.IsEmptyOrNull()) return false;
  try {
    return v.AsBoolean();
  } catch (const plat::EConvertError&) {
    return false;
  }
}

// Sets a flag for the length of a scope.
class TFlag {
 public:
  explicit TFlag(bool& Flag) : FFlag(Flag) { FFlag = true; }
  // Sets the flag to false, not back to its earlier value, so two of these on the same flag must
  // not overlap: the inner one would end the outer one's protection.
  ~TFlag() { FFlag = false; }
  TFlag(const TFlag&) = delete;
  TFlag& operator=(const TFlag&) = delete;

 private:
  bool& FFlag;
};

}  // namespace

Field* TFieldDataLink::CurrentField() const {
  Table* t = ActiveDataSet();
  // Record number 0 means there is no current record, except in edit mode, where a record being
  // entered into an empty table still has fields to show and write.
  if (t == nullptr || (t->RecNo() == 0 && !t->InEditMode())) return nullptr;
  return FindField(FDataField);
}

void TFieldDataLink::FieldChanged(const Field& F) {
  if (plat::db::SameName(F.FieldName(), FDataField)) Display();
}

// ---- Text controls

void TTextFieldLink::Display() {
  if (FBusy) return;
  TFlag busy(FBusy);
  // Showing the field replaces the typed text, so nothing is left to write. Without this a later
  // WritePending would write the displayed text back as if the user had typed it.
  FPending = false;
  SetControlText(FieldText(CurrentField()));
}

void TTextFieldLink::FieldChanged(const Field& F) {
  if (!FBusy && plat::db::SameName(F.FieldName(), DataField())) Display();
}

void TTextFieldLink::UserEdited() {
  if (FBusy) return;  // the control's own change of its text
  // Starting the edit may make the table notify its controls; the flag turns Display away, which
  // would otherwise put the old value over what was just typed.
  TFlag busy(FBusy);
  // Text is pending only if the table accepted the edit; when BeginEdit refuses, WritePending has
  // nothing to do.
  FPending = BeginEdit();
}

void TTextFieldLink::WritePending() {
  if (!FPending) return;
  Field* f = CurrentField();
  const Table* t = ActiveDataSet();
  // The edit may have ended since the typing, or the record may be gone; the text then belongs to
  // no open edit and is dropped.
  if (f == nullptr || t == nullptr || !t->InEditMode()) {
    FPending = false;
    return;
  }
  // Keeps the field's change notice from redrawing the control during its own write.
  TFlag busy(FBusy);
  f->SetAsString(ControlText().toStdString());
  // Reached only when the field took the text. If SetAsString throws, the text stays pending and
  // the next call tries again.
  FPending = false;
}

TDBEdit::TDBEdit(QWidget* Parent) : QLineEdit(Parent) {
  // textEdited fires only for the user's typing, not for setText; editingFinished comes with Enter
  // or the loss of focus and triggers the write.
  QObject::connect(this, &QLineEdit::textEdited, this, Guard(this, [this] { UserEdited(); }));
  QObject::connect(this, &QLineEdit::editingFinished, this,
                   Guard(this, [this] { WritePending(); }));
}

TDBMemo::TDBMemo(QWidget* Parent) : QPlainTextEdit(Parent) {
  // textChanged also fires when the program sets the text, so here the busy flag in UserEdited is
  // what tells the two apart.
  QObject::connect(this, &QPlainTextEdit::textChanged, this, Guard(this, [this] { UserEdited(); }));
}

void TDBMemo::focusOutEvent(QFocusEvent* Event) {
  // A plain text edit has no editingFinished signal, so leaving the memo is the moment to write.
  // The base class goes first to finish its own focus handling.
  QPlainTextEdit::focusOutEvent(Event);
  Guard(this, [this] { WritePending(); })();
}

// ---- TDBCheckBox

TDBCheckBox::TDBCheckBox(const QString& Caption, QWidget* Parent) : QCheckBox(Caption, Parent) {
  // clicked is not emitted by setChecked, so Display can set the mark without starting an edit.
  QObject::connect(this, &QCheckBox::clicked, this, Guard(this, [this] { UserClicked(); }));
}

void TDBCheckBox::Display() {
  const Field* f = CurrentField();
  setChecked(f != nullptr && IsTrue(f->Value()));
}

void TDBCheckBox::UserClicked() {
  // Read before BeginEdit, whose notices may run Display and set the box back to the field's old
  // value.
  const bool checked = isChecked();
  try {
    Field* f = CurrentField();
    if (f == nullptr || !BeginEdit()) {
      Display();
      return;
    }
    // Fetched again because starting the edit may have changed what the link points to.
    f = CurrentField();
    if (f->DataType() == FieldType::ftBoolean) {
      f->SetValue(plat::Variant(checked));
    } else {
      // Fields that are not boolean store the mark as 1 or 0.
      f->SetValue(plat::Variant(checked ? 1 : 0));
    }
  } catch (...) {
    // Undoes the click on screen by showing what the field holds, then passes the error on.
    Display();
    throw;
  }
}

// ---- TDBComboBox

TDBComboBox::TDBComboBox(QWidget* Parent) : QComboBox(Parent) {
  setEditable(false);
  // activated comes only from the user's choice, not from setCurrentIndex, so Display does not
  // write back. The index is passed as a value and survives a Display during BeginEdit.
  QObject::connect(this, &QComboBox::activated, this,
                   Guard(this, [this] { UserPicked(currentIndex()); }));
}

void TDBComboBox::Display() {
  const Field* f = CurrentField();
  // findText gives -1 for a value that is not among the items, which leaves the box without a
  // selection.
  setCurrentIndex(f != nullptr ? findText(FieldText(f)) : -1);
}

void TDBComboBox::UserPicked(int Index) {
  try {
    Field* f = CurrentField();
    if (f == nullptr || Index < 0 || !BeginEdit()) {
      Display();
      return;
    }
    CurrentField()->SetAsString(itemText(Index).toStdString());
  } catch (...) {
    Display();
    throw;
  }
}

// ---- TDBLookupComboBox

class TDBLookupComboBox::TListLink : public TDataLink {
 public:
  // A second link beside the control's own: the control follows the record being edited, this one
  // follows the table that supplies the choices and refills the list when it changes.
  explicit TListLink(TDBLookupComboBox& Owner) : FOwner(Owner) {}
  void DataSetChanged() override { FOwner.FillList(); }

 private:
  TDBLookupComboBox& FOwner;
};

TDBLookupComboBox::TDBLookupComboBox(QWidget* Parent)
    : QComboBox(Parent), FListLink(std::make_unique<TListLink>(*this)) {
  setEditable(false);
  QObject::connect(this, &QComboBox::activated, this,
                   Guard(this, [this] { UserPicked(currentIndex()); }));
}

// Defined here, where TListLink is a complete type, as the unique_ptr needs to delete it.
TDBLookupComboBox::~TDBLookupComboBox() = default;

void TDBLookupComboBox::SetListSource(TDataSource* ListSource, const std::string& KeyField,
                                      const std::string& ListField) {
  // The names are stored before the source is attached, so a refill set off by attaching already
  // uses the new fields. The call at the end fills the list even if no notice comes.
  FKeyField = KeyField;
  FListField = ListField;
  FListLink->SetDataSource(ListSource);
  FillList();
}

void TDBLookupComboBox::FillList() {
  // FKeys[i] is the key of item i, so keys and items are cleared and added together. If the table
  // or either field is missing, both stay empty.
  FKeys.clear();
  clear();
  const Table* list = FListLink->ActiveDataSet();
  const Field* key = list != nullptr ? list->FindField(FKeyField) : nullptr;
  const Field* shown = list != nullptr ? list->FindField(FListField) : nullptr;
  if (key != nullptr && shown != nullptr) {
    FKeyType = key->DataType();
    for (int row = 0; row < list->RecordCount(); ++row) {
      FKeys.push_back(list->ValueAt(row, key->Index()));
      addItem(Q(list->TextAt(row, shown->Index())));
    }
  }
  // Qt selects the first item added to an empty drop-down; this puts back the entry that matches
  // the field, or none.
  Display();
}

// Gives the key of the entry shown in the box, which need not be what the field holds: a field
// value missing from the list yields Null here.
plat::Variant TDBLookupComboBox::KeyValue() const {
  const int i = currentIndex();
  return i >= 0 && static_cast<std::size_t>(i) < FKeys.size() ? FKeys[static_cast<std::size_t>(i)]
                                                              : plat::Variant::Null();
}

void TDBLookupComboBox::Display() {
  const Field* f = CurrentField();
  int index = -1;
  if (f != nullptr && !f->IsNull()) {
    const plat::Variant value = f->Value();
    for (std::size_t i = 0; i < FKeys.size(); ++i) {
      // Compared by the key field's type; if a key occurs twice in the list, the first entry is
      // shown.
      if (plat::db::ValueMatches(FKeyType, FKeys[i], value, false)) {
        index = static_cast<int>(i);
        break;
      }
    }
  }
  setCurrentIndex(index);
}

void TDBLookupComboBox::UserPicked(int Index) {
  try {
    // BeginEdit stands last, so a pick without a field or a valid key does not put the table into
    // edit mode.
    if (CurrentField() == nullptr || Index < 0 || static_cast<std::size_t>(Index) >= FKeys.size() ||
        !BeginEdit()) {
      Display();
      return;
    }
    CurrentField()->SetValue(FKeys[static_cast<std::size_t>(Index)]);
  } catch (...) {
    Display();
    throw;
  }
}

// ---- TDBGrid

class TDBGridModel : public QAbstractTableModel {
 public:
  explicit TDBGridModel(TDBGrid& Grid) : QAbstractTableModel(&Grid), FGrid(Grid) {}

  // Rebuilds the map from grid columns to field positions: with four fields of which the second is
  // hidden it holds 0, 2, 3, so grid column 1 shows field 2. It has to run again whenever the
  // fields or their visibility change.
  void Reset() {
    beginResetModel();
    FColumns.clear();
    if (const Table* t = FGrid.ActiveDataSet()) {
      for (int i = 0; i < t->FieldCount(); ++i) {
        if (t->FieldAt(i).Visible()) FColumns.push_back(i);
      }
    }
    endResetModel();
  }

  void RowChanged(int Row) {
    if (Row < 0 || Row >= rowCount()) return;
    emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
  }

  int rowCount(const QModelIndex& Parent = {}) const override {
    const Table* t = FGrid.ActiveDataSet();
    // The table is flat, so a valid parent has no children; with no visible column there are no
    // rows either.
    return Parent.isValid() || t == nullptr || FColumns.empty() ? 0 : t->RecordCount();
  }
  int columnCount(const QModelIndex& Parent = {}) const override {
    return Parent.isValid() ? 0 : static_cast<int>(FColumns.size());
  }

  QVariant data(const QModelIndex& Index, int Role) const override {
    if (Role != Qt::DisplayRole || !Index.isValid()) return {};
    const Table* t = FGrid.ActiveDataSet();
    // The table may have lost records since the view last asked for the row count.
    if (t == nullptr || Index.row() >= t->RecordCount()) return {};
    const int column = FColumns[static_cast<std::size_t>(Index.column())];
    const Field& f = t->FieldAt(column);
    const auto text = FGrid.FColumnTexts.find(f.FieldName());
    // A column's own text function comes first, so it can also replace the placeholders for binary
    // and memo fields below.
    if (text != FGrid.FColumnTexts.end()) return text->second(t->ValueAt(Index.row(), column));
    if (plat::db::IsBinaryType(f.DataType())) return QStringLiteral("(BLOB)");
    using enum FieldType;
    if (f.DataType() == ftMemo || f.DataType() == ftWideMemo || f.DataType() == ftFmtMemo ||
        f.DataType() == ftOraClob)
      return QStringLiteral("(MEMO)");
    return Q(t->TextAt(Index.row(), column));
  }

  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal) return {};
    const Table* t = FGrid.ActiveDataSet();
    if (t == nullptr || Section < 0 || Section >= columnCount()) return {};
    return Q(t->FieldAt(FColumns[static_cast<std::size_t>(Section)]).DisplayLabel());
  }

 private:
  TDBGrid& FGrid;
  std::vector<int> FColumns;
};

TDBGrid::TDBGrid(QWidget* Parent) : QTableView(Parent), FModel(new TDBGridModel(*this)) {
  setModel(FModel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  horizontalHeader()->setVisible(true);
  verticalHeader()->setVisible(false);
  // Connected after setModel, which gives the view a new selection model. Changes made while
  // FSelecting is set come from the grid itself and must not move the table.
  QObject::connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                   [this](const QModelIndex& Current) {
                     if (!FSelecting && Current.isValid())
                       Guard(this, [this, Current] { UserSelected(Current.row()); })();
                   });
}

TDBGrid::~TDBGrid() {
  // Detaches while the model and the grid's members still exist, so a notice sent by the detaching
  // finds them whole.
  SetDataSource(nullptr);
}

void TDBGrid::SetColumnText(const std::string& Field, TColumnText Text) {
  if (Text) {
    FColumnTexts[Field] = std::move(Text);
  } else {
    FColumnTexts.erase(Field);
  }
  DataSetChanged();
}

void TDBGrid::DataSetChanged() {
  {
    // A reset drops the current row, which must not pass for a user's choice. The block ends the
    // flag before SelectCurrent sets its own on the same variable.
    TFlag selecting(FSelecting);
    FModel->Reset();
  }
  SelectCurrent();
}

void TDBGrid::SelectCurrent() {
  const Table* t = ActiveDataSet();
  // Record numbers start at 1 and grid rows at 0: record 3 is row 2, and record number 0 gives -1,
  // which clears the selection.
  const int row = t != nullptr ? t->RecNo() - 1 : -1;
  TFlag selecting(FSelecting);
  if (row < 0 || row >= FModel->rowCount()) {
    selectionModel()->clear();
    return;
  }
  const QModelIndex index = FModel->index(row, 0);
  selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(index);
}

void TDBGrid::UserSelected(int Row) {
  Table* t = ActiveDataSet();
  // Does nothing when the table already stands on that record, so clicking the current row does
  // not trigger a move.
  if (t == nullptr || Row < 0 || Row >= t->RecordCount() || t->RecNo() == Row + 1) return;
  try {
    t->SetRecNo(Row + 1);
  } catch (...) {
    // The table did not make the move, so the selection goes back to the record it reports before
    // the error travels on.
    SelectCurrent();
    throw;
  }
}

}  // namespace plat::widgets
