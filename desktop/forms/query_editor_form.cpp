/*
 * Runs the modal window that lists the fact sources and lets the user insert, edit, delete and
 * test them. The list holds only ID and name; the name and query editors are bound to the main
 * window's data source, so selecting a list item moves the shared fact source table to that row.
 * Pending changes live in that table's edit state, but writing goes through the repository's row
 * functions, after which the edit state is cancelled and, for Post and Delete, the list filled
 * again. Each showing binds the controls and fills the list before anything can be edited, and
 * hiding drops what was not written.
 */
#include "desktop/forms/query_editor_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "desktop/app/desktop.h"
#include "desktop/app/main_window.h"
#include "desktop/app/repository_session.h"
#include "desktop/designer/query_designer_form.h"
#include "platform/db/connection.h"
#include "platform/rtl/text.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/data_controls.h"
#include "platform/widgets/data_source.h"
#include "platform/widgets/drag.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/message_box.h"
#include "repository/fact_query.h"
#include "repository/messages.h"
#include "workspace/cube_rows.h"

using namespace plat::widgets;

namespace {

// Reads the bytes as UTF-8, which is how QString::fromStdString converts.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

// Only builds the widgets; they stay unbound until FormShow, which runs for each showing and needs
// the main window and the repository.
TQueryEditorForm::TQueryEditorForm(TDesktop& Desktop)
    : TForm(QStringLiteral("QueryEditorForm")), FDesktop(Desktop) {
  setWindowTitle(QStringLiteral("Query Editor"));
  setWindowFlags(Qt::Dialog);
  BuildWidgets();
  actQueryDesigner->setVisible(true);
}

TQueryEditorForm::~TQueryEditorForm() = default;

// Called once, from the constructor. The actions are made before the toolbar that shows them, and
// the editors start disabled because no row is being edited yet.
void TQueryEditorForm::BuildWidgets() {
  auto* layout = new QVBoxLayout(this);

  ActionList1 = new TActionList(QStringLiteral("ActionList1"), this);
  const TDataSetActions data = AddDataSetActions(*ActionList1);
  DatasetInsert1 = data.Insert;
  DatasetEdit1 = data.Edit;
  DatasetDelete1 = data.Delete;
  DatasetPost1 = data.Post;
  DatasetCancel1 = data.Cancel;
  // The dataset actions run this form's handlers, so that the editors' enabled state, InsertMode
  // and the checks before a write stay in step with the table's state.
  DatasetInsert1->SetOnExecute([this] { DatasetInsert1Execute(); });
  DatasetEdit1->SetOnExecute([this] { DatasetEdit1Execute(); });
  DatasetDelete1->SetOnExecute([this] { DatasetDelete1Execute(); });
  DatasetPost1->SetOnExecute([this] { DatasetPost1Execute(); });
  DatasetCancel1->SetOnExecute([this] { DatasetCancel1Execute(); });
  actQueryDesigner =
      ActionList1->AddAction(QStringLiteral("actQueryDesigner"), QStringLiteral("SQL Builder"),
                             [this] { actQueryDesignerExecute(); });

  tlbGridControls = new QToolBar(this);
  tlbGridControls->setObjectName(QStringLiteral("tlbGridControls"));
  tlbGridControls->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (QAction* a : {static_cast<QAction*>(DatasetInsert1), static_cast<QAction*>(DatasetEdit1),
                     static_cast<QAction*>(DatasetDelete1), static_cast<QAction*>(DatasetPost1),
                     static_cast<QAction*>(DatasetCancel1)})
    tlbGridControls->addAction(a);
  tlbGridControls->addSeparator();
  txtSearch = new QLineEdit(tlbGridControls);
  txtSearch->setObjectName(QStringLiteral("txtSearch"));
  txtSearch->setToolTip(QStringLiteral("Search"));
  txtSearch->setPlaceholderText(QStringLiteral("Search"));
  txtSearch->setFixedWidth(200);
  tlbGridControls->addWidget(txtSearch);
  tlbGridControls->addSeparator();
  btnQueryDesigner = new QToolButton(tlbGridControls);
  btnQueryDesigner->setObjectName(QStringLiteral("btnQueryDesigner"));
  LinkButton(btnQueryDesigner, actQueryDesigner);
  tlbGridControls->addWidget(btnQueryDesigner);
  layout->addWidget(tlbGridControls);

  lvFactSources = new TListView(this, {QStringLiteral("ID"), QStringLiteral("Name")});
  lvFactSources->setObjectName(QStringLiteral("lvFactSources"));
  lvFactSources->setColumnWidth(0, 60);
  lvFactSources->setColumnWidth(1, 700);
  lvFactSources->setAlternatingRowColors(false);
  // Grid lines between the cells, and the selection as visible without the
  // focus as with it.
  lvFactSources->setStyleSheet(QStringLiteral(
      "QTreeView::item { border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4; }"
      "QTreeView::item:selected { background: palette(highlight); color: "
      "palette(highlighted-text); }"));
  lvFactSources->setMinimumHeight(150);
  layout->addWidget(lvFactSources, 2);

  lblName = new QLabel(QStringLiteral("Name"), this);
  lblName->setObjectName(QStringLiteral("lblName"));
  txtName = new TDBEdit(this);
  txtName->setObjectName(QStringLiteral("txtName"));
  lblQuery = new QLabel(QStringLiteral("SQL Query"), this);
  lblQuery->setObjectName(QStringLiteral("lblQuery"));
  txtQuery = new TDBMemo(this);
  txtQuery->setObjectName(QStringLiteral("txtQuery"));
  txtQuery->setFont(FixedWidthFont(QStringLiteral("Courier New")));
  txtQuery->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtQuery->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtQuery->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtQuery->setTabChangesFocus(false);
  chkValidate = new QCheckBox(QStringLiteral("Validate"), this);
  chkValidate->setObjectName(QStringLiteral("chkValidate"));
  chkValidate->setChecked(false);
  // From here on SetEditing switches both editors, together with the designer action.
  txtName->setEnabled(false);
  txtQuery->setEnabled(false);
  layout->addWidget(lblName);
  layout->addWidget(txtName);
  layout->addWidget(lblQuery);
  layout->addWidget(txtQuery, 3);
  layout->addWidget(chkValidate);

  // Return and Escape stay with the editors: typing a name or a query
  // never ends the window.
  const TOkCancel buttons =
      AddOkCancelButtons(*layout, this, {.DefaultOK = false, .CloseOnEscape = false});
  btnOK = buttons.OK;
  btnCancel = buttons.Cancel;

  connect(btnOK, &QPushButton::clicked, this, Guard(btnOK, [this] { btnOKClick(); }));
  connect(btnCancel, &QPushButton::clicked, this, Guard(btnCancel, [this] { btnCancelClick(); }));
  // FillFactSourceList changes the selection itself while the table already stands on the right
  // row; FFilling keeps those changes from running the handler, which would cancel and locate
  // again.
  connect(lvFactSources, &QTreeWidget::itemSelectionChanged, this, Guard(lvFactSources, [this] {
            if (!FFilling) lvFactSourcesSelectItem(lvFactSources->Selected());
          }));
  connect(txtSearch, &QLineEdit::textChanged, this,
          Guard(txtSearch, [this] { txtSearchChange(); }));
  // A list item may be dragged over the query text; dropping it changes nothing.
  SetDropTarget(
      txtQuery,
      [](TDragObject& Source, const QPoint&) {
        // Accepts only a drag that comes from a list view with a selected item; any other source
        // control gives a null cast and is refused.
        const auto* list = qobject_cast<const TListView*>(Source.Control());
        return list != nullptr && list->Selected() != nullptr;
      },
      [](TDragObject&, const QPoint&) {});
  resize(800, 600);
}

// Dereferences the pointer unchecked, so it may be called only while the main window exists;
// hideEvent tests for that itself.
TMainWindow& TQueryEditorForm::Main() const {
  return *FDesktop.MainWindow();
}

// The repository's shared table, fetched anew on each call rather than kept, so the form holds no
// reference across a change of repository session.
plat::db::Table& TQueryEditorForm::FactSources() const {
  return FDesktop.Repository().FactSourceTable();
}

// Prepares one showing. The language is applied before the list is filled because the list's
// header copies the text of lblName, and editing is switched off last so that each showing starts
// in browsing state.
void TQueryEditorForm::FormShow() {
  CentreOnScreen(this);
  ApplyLanguage(*FDesktop.Settings.MultiLang, FDesktop.Settings.CurrentLanguage);
  MarkInvalid(txtName, false);
  TDataSource* source = &Main().srcFactSourceTable();
  txtName->Bind(source, "Name");
  txtQuery->Bind(source, "SqlQuery");
  for (TDataSetAction* a :
       {DatasetInsert1, DatasetEdit1, DatasetDelete1, DatasetPost1, DatasetCancel1})
    a->TDataLink::SetDataSource(source);

  // Taken again at each showing; the designer and the SQL test use this pointer afterwards.
  FFDBInfo = &FDesktop.Repository().DbInfo();
  FConnection.reset();
  try {
    FConnection = FFDBInfo->GetFDConnection();
    FConnection->Open();
  } catch (const std::bad_alloc&) {
    // Running out of memory is passed on, unlike the connection errors below, which are swallowed.
    throw;
  } catch (const std::exception&) {
    // The fact database is not needed to list and edit the fact sources.
  }
  FillFactSourceList();
  SetEditing(false);
}

// Runs for OK, Cancel and the close box alike. After a successful OK the edit state has already
// been cancelled, so CancelPending finds nothing to do.
void TQueryEditorForm::hideEvent(QHideEvent* Event) {
  TForm::hideEvent(Event);
  if (Event->spontaneous()) return;  // minimised
  FConnection.reset();
  // Closed without OK or Cancel (the window's close box): the row being
  // edited is dropped, never posted later unchecked.
  if (FDesktop.MainWindow() != nullptr) CancelPending();
}

// Sets only the controls; the table's own edit state is changed separately by the callers, which
// must keep the two in step.
void TQueryEditorForm::SetEditing(bool Editing) {
  txtName->setEnabled(Editing);
  txtQuery->setEnabled(Editing);
  actQueryDesigner->setEnabled(Editing);
}

// Drops an insert or edit in progress and does nothing when the table is closed or only browsing,
// so callers need not test first.
void TQueryEditorForm::CancelPending() {
  plat::db::Table& table = FactSources();
  if (table.Active() && table.InEditMode()) table.Cancel();
}

// Reopens the table and rebuilds the list from it, then selects the item of the table's first row,
// so that list and table agree. Any previous selection is lost.
void TQueryEditorForm::FillFactSourceList() {
  // Clears FFilling on every way out, including the early return for an empty table and an
  // exception from Open; a flag left set would make the list ignore the user's selections.
  struct TFilling {
    bool& Flag;
    ~TFilling() { Flag = false; }
  } filling{FFilling};
  FFilling = true;
  lvFactSources->clear();
  plat::db::Table& table = FactSources();
  table.Close();
  table.Open();
  // The column positions are looked up once, after Open, and serve for all rows; TextAt reads by
  // row number.
  const int id = table.FieldByName("FactSourceID").Index();
  const int name = table.FieldByName("Name").Index();
  for (int row = 0; row < table.RecordCount(); ++row)
    lvFactSources->AddItem({Q(table.TextAt(row, id)), Q(table.TextAt(row, name))});
  table.First();
  lvFactSources->headerItem()->setText(1, lblName->text());
  // Without rows there is no current record to read an ID from, so nothing is selected.
  if (table.IsEmpty()) return;
  const QString first = Q(table.FieldByName("FactSourceID").AsString());
  for (int i = 0; i < lvFactSources->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvFactSources->topLevelItem(i);
    if (item->text(0) == first) {
      lvFactSources->setCurrentItem(item);
      item->setSelected(true);
      break;
    }
  }
}

// Moves the table to the row of the selected item, found by the ID in column 0. A null item, as
// when the selection is cleared, leaves the table where it is.
void TQueryEditorForm::lvFactSourcesSelectItem(QTreeWidgetItem* Item) {
  if (Item == nullptr) return;
  plat::db::Table& table = FactSources();
  // Moving to another row would post a modified one unchecked: its changes
  // are dropped first.
  CancelPending();
  plat::db::LocateOptions options;
  options.CaseInsensitive = true;
  if (table.Locate("FactSourceID", plat::Variant(Item->text(0).toStdString()), options)) {
    // The new row is shown for reading only; Edit must be chosen again to change it.
    SetEditing(false);
  } else {
    ShowMessage("Could not be found");
  }
}

void TQueryEditorForm::txtSearchChange() {
  FindFactSourceItem(txtSearch->text());
}

// Selects the first item whose name begins with the text, letter case ignored: "sal" finds "Sales
// 2020" but not "Total sales". Empty text or no match leaves the selection alone.
void TQueryEditorForm::FindFactSourceItem(const QString& Text) {
  if (Text.isEmpty()) return;
  const QString wanted = Text.toLower();
  for (int i = 0; i < lvFactSources->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvFactSources->topLevelItem(i);
    // Starts at 1 to leave out the ID column, so typing digits searches names, not IDs.
    for (int column = 1; column < item->columnCount(); ++column) {
      if (item->text(column).toLower().startsWith(wanted)) {
        // Changing the selection here runs lvFactSourcesSelectItem, so the table follows the
        // search just as it follows a click.
        lvFactSources->setCurrentItem(item);
        return;
      }
    }
  }
}

void TQueryEditorForm::DatasetInsert1Execute() {
  FactSources().Append();
  SetEditing(true);
  // Tells ValidateName that there is no own row to exempt: a new source may not bear any name
  // already found.
  InsertMode = true;
  txtName->setFocus();
}

void TQueryEditorForm::DatasetEdit1Execute() {
  plat::db::Table& table = FactSources();
  if (table.Active() && !table.IsEmpty()) {
    // Remembers the row as it was before editing. WriteFactSource passes it on to say which row to
    // change, and ValidateName compares its key to let the row keep its own name.
    FEdited = TNamedRow{true, table.FieldByName("FactSourceID").Value().AsInt64(),
                        plat::WellFormedUtf8(table.FieldByName("Name").AsString())};
  }
  table.Edit();
  SetEditing(true);
  InsertMode = false;
  txtName->setFocus();
}

// Deletes the table's current row after a confirmation. A row that has already gone is reported
// and the list filled again, which removes the stale item; a source still in use leaves the list
// as it was.
void TQueryEditorForm::DatasetDelete1Execute() {
  if (MessageBox(FDesktop.Messages().ConfirmDeleteRecord, "Confirm", TMsgIcon::Question,
                 TMsgButtons::YesNo) != mrYes)
    return;
  plat::db::Table& table = FactSources();
  if (!table.Active() || table.IsEmpty()) return;
  // Comes before the name is read, so that the row is identified by its stored name and not by a
  // half-typed one.
  CancelPending();
  const TNamedRow listed{true, table.FieldByName("FactSourceID").Value().AsInt64(),
                         plat::WellFormedUtf8(table.FieldByName("Name").AsString())};
  try {
    // Its cubes would be in no list and their names still taken: a data
    // source that cubes use stays, and the message names them.
    if (!DeleteFactSourceRow(FDesktop.Repository().Tables(), listed))
      ShowMessage("The data source " + listed.Name + " is no longer in the repository");
  } catch (const EDataSourceInUse& e) {
    ShowMessage(e.what());
    return;
  }
  SetEditing(false);
  FillFactSourceList();
}

// Both checks run before either result is tested, so a failing query does not keep a bad name from
// being marked in the same attempt. On any failure the editors stay enabled with the typed text.
void TQueryEditorForm::DatasetPost1Execute() {
  const bool sqlValid = !chkValidate->isChecked() || ValidateSql();
  const bool nameValid = ValidateName();
  if (!sqlValid || !nameValid || !WriteFactSource()) return;
  SetEditing(false);
  FillFactSourceList();
}

// Writes the pending row through the repository's functions instead of posting the table. Returns
// false only when the name is taken, with the edit state kept; true also covers having nothing to
// write and an edited row that no longer exists, which is reported and then dropped.
bool TQueryEditorForm::WriteFactSource() {
  plat::db::Table& table = FactSources();
  if (!table.Active() || !table.InEditMode()) return true;
  // Must precede the field reads below, so that they see what was typed in the bound editors.
  table.UpdateRecord();
  const std::string name = table.FieldByName("Name").AsString();
  const std::string sql = table.FieldByName("SqlQuery").AsString();
  try {
    // The table's own state, not InsertMode, decides between adding a row and changing the one
    // kept in FEdited.
    if (table.State() == plat::db::TableState::Insert) {
      AddFactSourceRow(FDesktop.Repository().Tables(), name, sql);
    } else if (!ChangeFactSourceRow(FDesktop.Repository().Tables(), FEdited, name, sql)) {
      ShowMessage("The data source " + FEdited.Name + " is no longer in the repository");
    }
  } catch (const ENameTaken&) {
    // The typed values stay for another name.
    MarkInvalid(txtName, true);
    ShowMessage(FDesktop.Messages().QueryDuplicateName);
    return false;
  }
  // Written: the table reads the rows again.
  table.Cancel();
  return true;
}

void TQueryEditorForm::DatasetCancel1Execute() {
  FactSources().Cancel();
  SetEditing(false);
}

void TQueryEditorForm::actQueryDesignerExecute() {
  TQueryDesignerForm* designer = FDesktop.QueryDesignerForm();
  if (designer == nullptr || FFDBInfo == nullptr) return;
  // Anything but OK leaves the query text untouched.
  if (designer->ShowModal(*FFDBInfo) != mrOk) return;
  SetMemoText(txtQuery, designer->SQLQuery());
}

// With no edit in progress there is nothing to write. An edit without changes is cancelled rather
// than written, so the repository row is not touched.
void TQueryEditorForm::btnOKClick() {
  plat::db::Table& table = FactSources();
  if (!table.Active() || !table.InEditMode()) return;
  table.UpdateRecord();
  if (!table.Modified()) {
    table.Cancel();
    return;
  }
  // Written without the query's test; a name another data source bears
  // keeps the window open.
  if (!WriteFactSource()) SetModalResult(mrNone);
}

void TQueryEditorForm::btnCancelClick() {
  CancelPending();
}

// Checks the text in the editor, not the table's field, because it runs before WriteFactSource
// moves the typed text into the record. A refused name is marked, and the mark goes away at the
// next check that finds the name filled in and free.
bool TQueryEditorForm::ValidateName() {
  const QString entered = txtName->text();
  if (entered.isEmpty()) {
    MarkInvalid(txtName, true);
    return false;
  }
  MarkInvalid(txtName, false);
  // The one rule of data source names (the writer checks it again in the
  // step that writes): another row's name, letter case ignored.
  const TNamedRow taken = FindFactSourceRow(FDesktop.Repository().ConfigDatabase(),
                                            FDesktop.Settings, entered.toStdString());
  // While row 7 is edited, a match with key 7 is the row itself and passes, so "Sales" may become
  // "SALES"; a match with key 9 is refused. In insert mode any match is refused.
  if (taken.Found && (InsertMode || taken.Key != FEdited.Key)) {
    MarkInvalid(txtName, true);
    ShowMessage(FDesktop.Messages().QueryDuplicateName);
    return false;
  }
  return true;
}

// Tests the query by running it for one row on a connection of its own, opened for this test and
// closed with it. Runs only from Post, and only while chkValidate is ticked.
bool TQueryEditorForm::ValidateSql() {
  const std::string sql = txtQuery->toPlainText().toStdString();
  // A query with its own row limit is refused before OneRowQuery adds one; this refusal shows no
  // message.
  if (HasRowLimit(sql)) return false;
  try {
    std::unique_ptr<plat::db::DriverConnection> connection = FFDBInfo->GetFDConnection();
    connection->Open();
    // Declared after the connection, so it is destroyed first and never outlives the connection it
    // points to.
    plat::db::Query probe(connection.get(), OneRowQuery(sql, FFDBInfo->GetDbType()));
    probe.Open();
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    ShowMessage(FDesktop.Messages().ErrorInvalidSql + ": \r\n" + e.what());
    return false;
  }
}
