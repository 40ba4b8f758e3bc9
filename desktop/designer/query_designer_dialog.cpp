/*
 * Shows a modal dialog for one relation: a source field, a foreign table with its key field, and a
 * growing list of select fields. ShowModal stores the arguments and opens the connection before
 * the modal loop, because FormShow fills the combo boxes from both. Picking a foreign table
 * reloads the two column lists through cmbForeignTableChange. SelectFields holds the chosen names
 * and pnlSelectFields shows a row for each, so adding and deleting change both together.
 */
#include "desktop/designer/query_designer_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/widgets/controls.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/panels.h"

using namespace plat::widgets;

namespace {

// The start height of 206 leaves 206 - 132 - 41 = 33 pixels for the select-field rows, enough for
// one row of 25.
constexpr int kClientWidth = 342;
constexpr int kClientHeight = 206;
constexpr int kGroupHeight = 132;
constexpr int kBottomHeight = 41;
// Serves both as the fixed height of a row and as the amount the form grows per row, so the two
// stay in step.
constexpr int kSelectFieldRowHeight = 25;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// The labels are placed by hand rather than by a layout, so adjustSize is what fits them to their
// text.
QLabel* Label(const char* name, const char* text, QWidget* parent, int x, int y) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromUtf8(name));
  l->move(x, y);
  l->adjustSize();
  return l;
}

// At x = 112 the fixed width of 190 ends at 302, just short of the buttons placed at 306.
QComboBox* Combo(const char* name, QWidget* parent, int x, int y) {
  auto* c = new QComboBox(parent);
  c->setObjectName(QString::fromUtf8(name));
  c->setGeometry(x, y, 190, 21);
  return c;
}

void Fill(QComboBox* Box, const std::vector<std::string>& Names) {
  Box->clear();
  for (const std::string& name : Names) Box->addItem(Q(name));
  // Qt selects the first item added to an empty box; resetting to -1 leaves the box blank until
  // something is chosen.
  Box->setCurrentIndex(-1);
}

// The panel that holds the select-field rows: its layout stacks them at
// the top.
class TSelectFieldsPanel : public QWidget {
 public:
  explicit TSelectFieldsPanel(QWidget* Parent) : QWidget(Parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch takes up the spare height, which keeps the rows at the top at their own height.
    layout->addStretch();
  }
  void AddRow(QWidget* Row) {
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // Inserting before the last item keeps the stretch at the end: with two rows the count is 3,
    // so the new row goes in at index 2.
    layout->insertWidget(layout->count() - 1, Row);
  }
};

}  // namespace

TQueryDesignerDialog::TQueryDesignerDialog() : TForm(QStringLiteral("QueryDesignerDialog")) {
  setWindowTitle(QStringLiteral("Configure Relation"));
  setWindowFlags(Qt::Tool);
  QFont tahoma(QStringLiteral("Tahoma"));
  // Only the family changes; the size stays that of the application font.
  tahoma.setPointSize(QApplication::font().pointSize());
  setFont(tahoma);
  BuildWidgets();
}

TQueryDesignerDialog::~TQueryDesignerDialog() = default;

void TQueryDesignerDialog::BuildWidgets() {
  grbConfigure = new QGroupBox(QStringLiteral("Configure Relation"), this);
  grbConfigure->setObjectName(QStringLiteral("grbConfigure"));
  lblSourceField = Label("lblSourceField", "Source Field", grbConfigure, 8, 23);
  cmbSourceField = Combo("cmbSourceField", grbConfigure, 112, 20);
  lblForeignTable = Label("lblForeignTable", "Foreign Table", grbConfigure, 8, 49);
  cmbForeignTable = Combo("cmbForeignTable", grbConfigure, 112, 46);
  lblForeignKey = Label("lblForeignKey", "Key Field", grbConfigure, 8, 75);
  cmbValueMember = Combo("cmbValueMember", grbConfigure, 112, 72);
  lblDisplayField = Label("lblDisplayField", "Add Select Field", grbConfigure, 8, 101);
  cmbDisplayMember = Combo("cmbDisplayMember", grbConfigure, 112, 98);
  btnAddField = new QPushButton(QStringLiteral("+"), grbConfigure);
  btnAddField->setObjectName(QStringLiteral("btnAddField"));
  btnAddField->setGeometry(306, 98, 25, 21);
  // The template of the rows' "-" buttons.
  btnDel = new QToolButton(grbConfigure);
  btnDel->setObjectName(QStringLiteral("btnDel"));
  btnDel->setText(QStringLiteral("-"));
  btnDel->setGeometry(306, 72, 25, 21);
  btnDel->setVisible(false);

  pnlSelectFields = new TSelectFieldsPanel(this);
  pnlSelectFields->setObjectName(QStringLiteral("pnlSelectFields"));

  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
  btnAccept = new QPushButton(QStringLiteral("OK"), pnlBottom);
  btnAccept->setObjectName(QStringLiteral("btnAccept"));
  btnAccept->setGeometry(176, 8, 75, 25);
  btnAccept->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlBottom);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setGeometry(259, 8, 75, 25);
  SetButtonModalResult(btnAccept, mrOk);
  SetButtonModalResult(btnCancel, mrCancel);

  // A pick by the user, not a change the dialog makes itself.
  connect(cmbForeignTable, &QComboBox::activated, this,
          Guard(cmbForeignTable, [this] { cmbForeignTableChange(); }));
  connect(cmbSourceField, &QComboBox::activated, this,
          Guard(cmbSourceField, [this] { cmbForeignTableChange(); }));
  connect(btnAddField, &QPushButton::clicked, this,
          Guard(btnAddField, [this] { btnAddFieldClick(); }));
  // Comes last because resizeEvent uses the three areas without checking that they exist.
  resize(kClientWidth, kClientHeight);
}

void TQueryDesignerDialog::resizeEvent(QResizeEvent* Event) {
  TForm::resizeEvent(Event);
  const int w = width(), h = height();
  grbConfigure->setGeometry(0, 0, w, kGroupHeight);
  // The rows get whatever the two fixed areas leave: at height 256 that is 83 pixels. Below a
  // height of 173 the difference would be negative, so it is held at 0.
  pnlSelectFields->setGeometry(0, kGroupHeight, w, std::max(0, h - kGroupHeight - kBottomHeight));
  pnlBottom->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
}

TModalResult TQueryDesignerDialog::ShowModal(const TDatabaseInfo& DbInfo, const std::string& Schema,
                                             const std::string& SourceTable,
                                             const std::string& SourceField,
                                             const std::string& ForiegnTable,
                                             const std::string& ForeignKeyField,
                                             const plat::StringList& aSelectFields) {
  // Keeps a pointer, not a copy: the settings must stay alive while the dialog can still load
  // table or column names.
  FDbInfo = &DbInfo;
  FDBSchema = Schema;
  FSourceTable = SourceTable;
  FSourceField = SourceField;
  FTableName = ForiegnTable;
  FKeyField = ForeignKeyField;
  // Rows of an earlier showing go first, since FormShow adds a row for every name in the new list.
  RemoveSelectFieldRows();
  SelectFields.Clear();
  for (const std::string& field : aSelectFields) SelectFields.Add(field);
  // The connection is made on the first call and kept for later ones; it is opened again only if
  // it is found closed.
  if (!FDbConnection) FDbConnection = DbInfo.GetFDConnection();
  if (!FDbConnection->Connected()) FDbConnection->Open();
  return TForm::ShowModal();
}

void TQueryDesignerDialog::FormShow() {
  MarkInvalid(cmbDisplayMember, false);
  // Back to the height without rows, because each AddSelectFieldRow below adds 25: three fields
  // give 206 + 75 = 281.
  resize(width(), kClientHeight);
  CentreOnScreen(this);
  const plat::db::CatalogScope scope{FDbInfo != nullptr ? FDbInfo->Database : "", FDBSchema};
  Fill(cmbForeignTable, FDbConnection->GetTableNames(scope));
  Fill(cmbSourceField, FDbConnection->GetFieldNames(FSourceTable, scope));
  // A name that is not in the list gives index -1 and leaves the box blank.
  cmbForeignTable->setCurrentIndex(cmbForeignTable->findText(Q(FTableName)));
  // Setting the index in code does not emit activated, so the column lists are loaded by hand.
  // This must precede the choice of the key field, as it refills that box.
  cmbForeignTableChange();
  cmbValueMember->setCurrentIndex(cmbValueMember->findText(Q(FKeyField)));
  if (!FSourceField.empty()) {
    cmbSourceField->setCurrentIndex(cmbSourceField->findText(Q(FSourceField)));
  } else if (cmbSourceField->count() > 0) {
    cmbSourceField->setCurrentIndex(0);
  }
  // The names are already in SelectFields, so only rows are added. It runs after the column lists
  // are loaded because each row copies the items of cmbDisplayMember.
  for (const std::string& field : SelectFields) AddSelectFieldRow(field);
}

void TQueryDesignerDialog::cmbForeignTableChange() {
  cmbValueMember->clear();
  cmbDisplayMember->clear();
  // With no table chosen, both column boxes stay empty.
  if (cmbForeignTable->currentIndex() < 0 || !FDbConnection) return;
  const plat::db::CatalogScope scope{FDbInfo != nullptr ? FDbInfo->Database : "", FDBSchema};
  const std::vector<std::string> columns =
      FDbConnection->GetFieldNames(cmbForeignTable->currentText().toStdString(), scope);
  Fill(cmbValueMember, columns);
  Fill(cmbDisplayMember, columns);
}

void TQueryDesignerDialog::btnAddFieldClick() {
  const std::string field = cmbDisplayMember->currentText().toStdString();
  // Fill leaves the box without a choice, so the text is empty until the user picks a column; the
  // mark is removed by the next successful add or the next showing.
  if (field.empty()) {
    MarkInvalid(cmbDisplayMember);
    return;
  }
  if (SelectFields.IndexOf(field) >= 0) {
    ShowMessage("Already Exists");
    return;
  }
  MarkInvalid(cmbDisplayMember, false);
  SelectFields.Add(field);
  AddSelectFieldRow(field);
}

// Builds the visible row only; the caller must already have put Field into SelectFields. The hint
// keeps the name by which btnDelClick finds the entry again.
void TQueryDesignerDialog::AddSelectFieldRow(const std::string& Field) {
  auto* row = new TPanel(pnlSelectFields);
  row->Hint = Field;
  row->setFixedHeight(kSelectFieldRowHeight);
  auto* label = new QLabel(QStringLiteral("Select Field"), row);
  label->move(2, 3);
  label->adjustSize();
  auto* box = new QComboBox(row);
  // Being editable lets the box show a name that is not among the copied columns.
  box->setEditable(true);
  for (int i = 0; i < cmbDisplayMember->count(); ++i) box->addItem(cmbDisplayMember->itemText(i));
  box->setEditText(Q(Field));
  box->setGeometry(cmbDisplayMember->x(), 3, cmbDisplayMember->width(), cmbDisplayMember->height());
  box->setEnabled(false);
  box->setProperty("tag", SelectFields.Empty() ? 0 : SelectFields.Count() - 1);
  // Connected after the text is set, so filling the row does not run cmbSelectFieldChanged.
  connect(box, &QComboBox::editTextChanged, this,
          Guard(box, [this, box] { cmbSelectFieldChanged(box); }));
  auto* del = new QToolButton(row);
  del->setText(QStringLiteral("-"));
  del->setGeometry(btnDel->x(), 3, btnDel->width(), btnDel->height());
  connect(del, &QToolButton::clicked, this, Guard(del, [this, del] { btnDelClick(del); }));
  static_cast<TSelectFieldsPanel*>(pnlSelectFields)->AddRow(row);
  // The group and the bottom bar have fixed heights, so resizeEvent gives all of the added height
  // to the rows.
  resize(width(), height() + kSelectFieldRowHeight);
}

void TQueryDesignerDialog::cmbSelectFieldChanged(QComboBox* Box) {
  const int tag = Box->property("tag").toInt();
  // A tag outside the list leaves SelectFields unchanged.
  if (tag >= 0 && tag < SelectFields.Count())
    SelectFields.Put(tag, Box->currentText().toStdString());
}

void TQueryDesignerDialog::btnDelClick(QWidget* Button) {
  auto* row = qobject_cast<TPanel*>(Button->parentWidget());
  if (row == nullptr) return;
  if (!row->Hint.empty()) {
    // The entry is looked up by name because positions shift when earlier entries are deleted.
    const int i = SelectFields.IndexOf(row->Hint);
    if (i >= 0) SelectFields.Delete(i);
  }
  // The click of the row's own button is still running.
  row->hide();
  // Detaching takes the row out of the layout and out of the children that RemoveSelectFieldRows
  // deletes, while deleteLater waits for the event loop.
  row->setParent(nullptr);
  row->deleteLater();
}

void TQueryDesignerDialog::RemoveSelectFieldRows() {
  // findChildren returns a list of its own, so deleting rows during the loop is fine. Only direct
  // children are taken, as each row deletes its own label, box and button.
  for (TPanel* row : pnlSelectFields->findChildren<TPanel*>(QString(), Qt::FindDirectChildrenOnly))
    delete row;
}
