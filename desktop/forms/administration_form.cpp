/*
 * Maintains user groups, users and the links between groups and cubes on three tab pages. The
 * first two share one grid and one set of actions, which RefreshPage points at the page's table
 * through FCurrentDataset and FCurrentDataSource. Name fields are bound to the row, while check
 * boxes, status lists and the password are carried by hand: AfterScroll handlers load them and
 * BeforePost handlers write them back. The third page bypasses the datasets: it writes links
 * directly and moves list items according to the result. FormShow has to run first, since it
 * names, connects and opens the tables.
 */
#include "desktop/forms/administration_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "desktop/app/desktop.h"
#include "desktop/app/main_window.h"
#include "desktop/app/repository_session.h"
#include "platform/rtl/text.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/message_box.h"
#include "repository/messages.h"
#include "repository/user_session.h"
#include "workspace/cube_links.h"
#include "workspace/cube_list.h"
#include "workspace/unique_names.h"

using namespace plat::widgets;

namespace {

QLabel* Label(QWidget* Parent, const char* Name, const char* Caption) {
  auto* l = new QLabel(QString::fromUtf8(Caption), Parent);
  l->setObjectName(QString::fromUtf8(Name));
  return l;
}

// The position in the list is the value stored in the Status column, 0 for the first entry and 1
// for the second. Inserting or reordering entries would change the meaning of the rows already
// stored.
QComboBox* StatusList(QWidget* Parent, const char* Name) {
  auto* c = new QComboBox(Parent);
  c->setObjectName(QString::fromUtf8(Name));
  c->addItems({QStringLiteral("Active"), QStringLiteral("Pasive")});
  return c;
}

// Moves the text from one list to the other.
// The item's data role that holds the AutoID of the cube row it lists.
constexpr int cCubeRowRole = Qt::UserRole;

// Keeps the key beside the visible name, so that ListedItem can later rebuild the same TListedCube
// from the item without searching for the cube by name.
QListWidgetItem* CubeItem(const TListedCube& Cube) {
  auto* item = new QListWidgetItem(QString::fromStdString(Cube.CubeID));
  item->setData(cCubeRowRole, QVariant::fromValue<qlonglong>(Cube.AutoID));
  return item;
}

TListedCube ListedItem(const QListWidgetItem& Item) {
  return TListedCube{Item.data(cCubeRowRole).toLongLong(), Item.text().toStdString()};
}

// The cube's item goes from one list to the other.
void MoveItem(QListWidget* From, QListWidget* To, const TListedCube& Cube) {
  // Key and name both have to match, so a cube listed under an older name is not taken for the one
  // being moved.
  const auto same = [&Cube](const QListWidgetItem* AItem) {
    const TListedCube listed = ListedItem(*AItem);
    return listed.AutoID == Cube.AutoID && listed.CubeID == Cube.CubeID;
  };
  // Runs from the end because takeItem shifts the later items down. It also hands the item over to
  // the caller, hence the delete.
  for (int i = From->count() - 1; i >= 0; --i) {
    if (same(From->item(i))) delete From->takeItem(i);
  }
  // A cube already in the target list is not added twice. A new one goes to the end, so a cube
  // moved across and back does not return to its old place.
  for (int i = 0; i < To->count(); ++i) {
    if (same(To->item(i))) return;
  }
  To->addItem(CubeItem(Cube));
}

// A null column counts as false, which gives a newly appended group cleared check boxes.
bool Flag(const plat::db::Table& T, const char* Column) {
  const plat::db::Field& f = T.FieldByName(Column);
  return !f.IsNull() && f.Value().AsInt64() != 0;
}

}  // namespace

TAdministrationForm::TAdministrationForm(TDesktop& Desktop)
    : TForm(QStringLiteral("AdministrationForm")), FDesktop(Desktop) {
  setWindowTitle(QStringLiteral("Administration"));
  FUserGroupsTable.SetName("UserGroupsTable");
  FUsersTable.SetName("UsersTable");
  FUserGroupsNonGUI.SetName("UserGroupsNonGUI");
  // The sources exist before the pages are built, because the Build methods bind their inputs to
  // them. They are children of the form, while the tables behind them are members; the destructor
  // has to deal with that difference.
  UserGroupsSource = new TDataSource(QStringLiteral("UserGroupsSource"), this);
  UserGroupsSource->SetDataSet(&FUserGroupsTable);
  UserSource = new TDataSource(QStringLiteral("UserSource"), this);
  UserSource->SetDataSet(&FUsersTable);
  UserGroupsListSource = new TDataSource(QStringLiteral("UserGroupsListSource"), this);
  UserGroupsListSource->SetDataSet(&FUserGroupsNonGUI);

  auto* layout = new QVBoxLayout(this);
  pgMain = new QTabWidget(this);
  pgMain->setObjectName(QStringLiteral("pgMain"));
  layout->addWidget(pgMain);
  BuildUserGroupsPage();
  BuildUsersPage();
  BuildGroupsCubesPage();

  actlstActions = new TActionList(QStringLiteral("actlstActions"), this);
  FActions = AddDataSetActions(*actlstActions);
  FActions.Insert->SetOnExecute([this] { DatasetInsert1Execute(); });
  FActions.Edit->SetOnExecute([this] { DatasetEdit1Execute(); });
  FActions.Delete->SetOnExecute([this] { DatasetDelete1Execute(); });
  FActions.Post->SetOnExecute([this] { DatasetPost1Execute(); });
  FActions.Cancel->SetOnExecute([this] { DatasetCancel1Execute(); });
  tlbGridControls = new QToolBar(this);
  tlbGridControls->setObjectName(QStringLiteral("tlbGridControls"));
  tlbGridControls->addAction(FActions.Insert);
  tlbGridControls->addAction(FActions.Edit);
  tlbGridControls->addAction(FActions.Delete);
  tlbGridControls->addSeparator();
  tlbGridControls->addAction(FActions.Post);
  tlbGridControls->addAction(FActions.Cancel);
  layout->addWidget(tlbGridControls);
  DBDataGrid = new TDBGrid(this);
  DBDataGrid->setObjectName(QStringLiteral("DBDataGrid"));
  // The stored hash is nobody's business.
  DBDataGrid->SetColumnText("Password",
                            [](const plat::Variant&) { return QStringLiteral("*****"); });
  layout->addWidget(DBDataGrid, 1);
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch();
  btnClose = new QPushButton(QStringLiteral("Close"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  // Return in an input must not close the window.
  btnClose->setAutoDefault(false);
  closeRow->addWidget(btnClose);
  layout->addLayout(closeRow);
  SetCloseOnEscape(true);
  QObject::connect(btnClose, &QPushButton::clicked, this, Guard(btnClose, [this] { Close(); }));

  // The handlers touch the check boxes, status lists and password input, so they are attached
  // after the pages have been built.
  FUserGroupsTable.AfterScroll = [this](plat::db::Table&) { UserGroupsTableAfterScroll(); };
  FUserGroupsTable.BeforePost = [this](plat::db::Table&) { UserGroupsTableBeforePost(); };
  FUsersTable.AfterScroll = [this](plat::db::Table&) { UsersTableAfterScroll(); };
  FUsersTable.BeforePost = [this](plat::db::Table&) { UsersTableBeforePost(); };
  // Connected after the pages were added: a tab widget reports a current page as soon as it gets
  // its first one, and RefreshPage would then run on widgets and actions not yet made.
  QObject::connect(pgMain, &QTabWidget::currentChanged, this,
                   Guard(pgMain, [this] { RefreshPage(); }));
  QObject::connect(cmbCubeGroups, &QComboBox::activated, this,
                   Guard(cmbCubeGroups, [this] { cmbCubeGroupsChange(); }));
  QObject::connect(btnAdd, &QPushButton::clicked, this, Guard(btnAdd, [this] { btnAddClick(); }));
  QObject::connect(btnRem, &QPushButton::clicked, this, Guard(btnRem, [this] { UnassignCube(); }));
  resize(640, 560);
}

// Members are destroyed before the base class deletes the child widgets, so the tables go first.
// Everything that points at them is detached here, the inputs and the grid before the data sources
// they use; a table, source or bound input added to the form needs its line here as well.
TAdministrationForm::~TAdministrationForm() {
  FUserGroupsTable.AfterScroll = nullptr;
  FUserGroupsTable.BeforePost = nullptr;
  FUsersTable.AfterScroll = nullptr;
  FUsersTable.BeforePost = nullptr;
  // The tab widget outlives the tables for a moment, and a page change reported while it is torn
  // down would run RefreshPage on destroyed members.
  QObject::disconnect(pgMain, nullptr, this, nullptr);
  FActions.SetDataSource(nullptr);
  DBDataGrid->SetDataSource(nullptr);
  txtUGName->SetDataSource(nullptr);
  for (TDBEdit* e : {txtUsername, txtName, txtLastname}) e->SetDataSource(nullptr);
  cmbUserGroups->SetDataSource(nullptr);
  cmbUserGroups->SetListSource(nullptr, "ID", "Name");
  UserGroupsSource->SetDataSet(nullptr);
  UserSource->SetDataSet(nullptr);
  UserGroupsListSource->SetDataSet(nullptr);
}

// Of the inputs on this page only the name is bound to its column. The check boxes and the status
// pass through UserGroupsTableAfterScroll and UserGroupsTableBeforePost, so a new right needs a
// line in both.
void TAdministrationForm::BuildUserGroupsPage() {
  tabUserGroups = new QWidget(pgMain);
  tabUserGroups->setObjectName(QStringLiteral("tabUserGroups"));
  pgMain->addTab(tabUserGroups, QStringLiteral("User Groups"));
  auto* form = new QFormLayout(tabUserGroups);
  txtUGName = new TDBEdit(tabUserGroups);
  txtUGName->setObjectName(QStringLiteral("txtUGName"));
  txtUGName->Bind(UserGroupsSource, "Name");
  form->addRow(Label(tabUserGroups, "lblUGName", "Name"), txtUGName);
  chkIsAdmin = new QCheckBox(QStringLiteral("Superuser"), tabUserGroups);
  chkIsAdmin->setObjectName(QStringLiteral("chkIsAdmin"));
  form->addRow(QString(), chkIsAdmin);
  cmbUserGroupsStatus = StatusList(tabUserGroups, "cmbUserGroupsStatus");
  form->addRow(Label(tabUserGroups, "lblUGStatus", "Status"), cmbUserGroupsStatus);
  grpCubeRights = new QGroupBox(QStringLiteral("Cube Rights"), tabUserGroups);
  grpCubeRights->setObjectName(QStringLiteral("grpCubeRights"));
  auto* rights = new QHBoxLayout(grpCubeRights);
  const auto check = [&](const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), grpCubeRights);
    c->setObjectName(QString::fromUtf8(name));
    rights->addWidget(c);
    return c;
  };
  chkCreateCube = check("chkCreateCube", "Create");
  chkEditCube = check("chkEditCube", "Edit");
  chkDropCube = check("chkDropCube", "Drop");
  chkViewCube = check("chkViewCube", "View");
  form->addRow(grpCubeRights);
}

// The password input is a plain edit, not a bound one, because the column holds a hash: binding it
// would show the hash and write typed text back unhashed.
void TAdministrationForm::BuildUsersPage() {
  tabUsers = new QWidget(pgMain);
  tabUsers->setObjectName(QStringLiteral("tabUsers"));
  pgMain->addTab(tabUsers, QStringLiteral("Users"));
  auto* form = new QFormLayout(tabUsers);
  const auto edit = [&](const char* name, const char* label, const char* column,
                        const char* caption) {
    auto* e = new TDBEdit(tabUsers);
    e->setObjectName(QString::fromUtf8(name));
    e->Bind(UserSource, column);
    form->addRow(Label(tabUsers, label, caption), e);
    return e;
  };
  txtUsername = edit("txtUsername", "lblUsername", "Username", "Username");
  txtName = edit("txtName", "lblName", "Name", "Name");
  txtLastname = edit("txtLastname", "lblLastname", "Lastname", "Lastname");
  txtPassword = new QLineEdit(tabUsers);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  SetPasswordEdit(txtPassword);
  form->addRow(Label(tabUsers, "lblPassword", "Password"), txtPassword);
  cmbUserGroups = new TDBLookupComboBox(tabUsers);
  cmbUserGroups->setObjectName(QStringLiteral("cmbUserGroups"));
  // The row stores the group's ID and the user sees its Name; the list source supplies the pairs
  // for that translation.
  cmbUserGroups->SetListSource(UserGroupsListSource, "ID", "Name");
  cmbUserGroups->Bind(UserSource, "UserGroupsId");
  form->addRow(Label(tabUsers, "lblUserGroup", "User Group"), cmbUserGroups);
  cmbUserStatus = StatusList(tabUsers, "cmbUserStatus");
  form->addRow(Label(tabUsers, "lblUserStatus", "Status"), cmbUserStatus);
}

// The buttons and the group list get their handlers in the constructor. The lists stay empty until
// FillCubeAssignments runs for a selected group.
void TAdministrationForm::BuildGroupsCubesPage() {
  tabGroupsCubes = new QWidget(pgMain);
  tabGroupsCubes->setObjectName(QStringLiteral("tabGroupsCubes"));
  pgMain->addTab(tabGroupsCubes, QStringLiteral("Groups Cubes"));
  auto* v = new QVBoxLayout(tabGroupsCubes);
  cmbCubeGroups = new QComboBox(tabGroupsCubes);
  cmbCubeGroups->setObjectName(QStringLiteral("cmbCubeGroups"));
  v->addWidget(cmbCubeGroups);
  auto* lists = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(Label(tabGroupsCubes, "lblAvailable", "Available"));
  lstAvailable = new QListWidget(tabGroupsCubes);
  lstAvailable->setObjectName(QStringLiteral("lstAvailable"));
  left->addWidget(lstAvailable);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  btnAdd = new QPushButton(QStringLiteral("Add"), tabGroupsCubes);
  btnAdd->setObjectName(QStringLiteral("btnAdd"));
  btnRem = new QPushButton(QStringLiteral("Del"), tabGroupsCubes);
  btnRem->setObjectName(QStringLiteral("btnRem"));
  middle->addWidget(btnAdd);
  middle->addWidget(btnRem);
  middle->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(Label(tabGroupsCubes, "lblAssigned", "Assigned"));
  lstAssigned = new QListWidget(tabGroupsCubes);
  lstAssigned->setObjectName(QStringLiteral("lstAssigned"));
  right->addWidget(lstAssigned);
  lists->addLayout(left, 1);
  lists->addLayout(middle);
  lists->addLayout(right, 1);
  v->addLayout(lists, 1);
}

void TAdministrationForm::FormCreate() {
  const TGlobal& s = FDesktop.Settings;
  // A new name closes the table; the same one leaves it as it is.
  const auto name = [](plat::db::Table& t, const std::string& table) {
    if (t.TableName() != table) t.SetTableName(table);
    t.SetIndexFieldName("ID");
  };
  name(FUserGroupsTable, s.UserGroupsTablename);
  name(FUsersTable, s.UsersTablename);
  // A second table over the groups, so the lookup on the users page does not depend on the row or
  // the edit state of the groups page. It does not follow changes made there and is refreshed
  // after each post or delete of a group.
  name(FUserGroupsNonGUI, s.UserGroupsTablename);
}

void TAdministrationForm::FormShow() {
  ApplyLanguage(*FDesktop.Settings.MultiLang, FDesktop.Settings.CurrentLanguage);
  FitOnScreen(this);
  // The table names follow the data mode, which the settings may have changed.
  FormCreate();
  plat::db::DriverConnection& repository = FDesktop.Repository().ConfigDatabase();
  for (plat::db::Table* t : {&FUserGroupsTable, &FUsersTable, &FUserGroupsNonGUI}) {
    // The connection is set only when it is another one than before. A table still open from an
    // earlier showing is refreshed instead of opened, so changes made meanwhile appear.
    if (t->GetConnection() != &repository) t->SetConnection(&repository);
    if (!t->Active()) {
      t->Open();
    } else {
      t->Refresh();
    }
  }
  {
    // Without the blocker, a change of page would run RefreshPage through the signal and then
    // again below. With the first page already current there would be no signal, hence the
    // explicit call.
    const QSignalBlocker quiet(pgMain);
    pgMain->setCurrentWidget(tabUserGroups);
  }
  RefreshPage();
}

// Closing drops an edit that was not posted, without asking, and never refuses. The table stays
// open for the next showing, so the edit has to end here.
bool TAdministrationForm::FormCloseQuery() {
  if (FCurrentDataset != nullptr && FCurrentDataset->InEditMode()) FCurrentDataset->Cancel();
  EnableEditing(false);
  return true;
}

// Brings the form in line with the current page: ends editing, picks the dataset, rebuilds the
// group list if it is needed, and binds actions and grid. It serves showing, changing pages, and
// the steps after a post or delete.
void TAdministrationForm::RefreshPage() {
  EnableEditing(false);
  const bool assignments = pgMain->currentWidget() == tabGroupsCubes;
  DBDataGrid->setVisible(!assignments);
  tlbGridControls->setVisible(!assignments);
  // This still means the page being left, so it has to come before FCurrentDataset is switched;
  // afterwards the abandoned edit would stay open on a table the actions no longer reach.
  if (FCurrentDataset != nullptr && FCurrentDataset->InEditMode()) FCurrentDataset->Cancel();
  if (pgMain->currentWidget() == tabUserGroups) {
    FCurrentDataset = &FUserGroupsTable;
    FCurrentDataSource = UserGroupsSource;
  } else {
    // The assignments page ends up here as well. It makes no use of the dataset, since its grid
    // and toolbar are hidden, but the pointers stay valid for the calls below.
    FCurrentDataset = &FUsersTable;
    FCurrentDataSource = UserSource;
  }
  if (assignments) {
    // The active groups, in table order.
    cmbCubeGroups->clear();
    if (FUserGroupsTable.Active()) {
      // Each item carries its group's key: two groups may have names that
      // differ only in letter case, and each keeps its own assignments.
      const int name = FUserGroupsTable.FieldByName("Name").Index();
      const int status = FUserGroupsTable.FieldByName("Status").Index();
      const int key = FUserGroupsTable.FieldByName("ID").Index();
      for (int row = 0; row < FUserGroupsTable.RecordCount(); ++row) {
        const plat::Variant st = FUserGroupsTable.ValueAt(row, status);
        const plat::Variant id = FUserGroupsTable.ValueAt(row, key);
        // Status 0 is the active one. A group with status 1, with no status or without a key is
        // left out of the list.
        if (!st.IsNull() && st.AsInt64() == 0 && !id.IsNull())
          cmbCubeGroups->addItem(QString::fromStdString(FUserGroupsTable.TextAt(row, name)),
                                 QVariant(static_cast<qlonglong>(id.AsInt64())));
      }
    }
    cmbCubeGroups->setCurrentIndex(cmbCubeGroups->count() > 0 ? 0 : -1);
  }
  FActions.SetDataSource(FCurrentDataSource);
  BindGrid();
  // Selecting an index in code does not fire activated, so the cube lists are filled by this
  // direct call.
  cmbCubeGroupsChange();
}

// Covers the first two pages only; the assignments page has no edit state and its controls stay
// usable.
void TAdministrationForm::EnableEditing(bool Enable) {
  for (QWidget* page : {tabUserGroups, tabUsers}) EnableControls(page, Enable);
  Validate({txtUGName, txtUsername, txtName, txtLastname, txtPassword, cmbUserGroups}, false);
}

void TAdministrationForm::BindGrid() {
  DBDataGrid->SetDataSource(FCurrentDataSource);
  DBDataGrid->viewport()->update();
}

void TAdministrationForm::FocusFirstInput() {
  if (pgMain->currentWidget() == tabUserGroups) {
    txtUGName->setFocus();
  } else {
    txtUsername->setFocus();
  }
}

void TAdministrationForm::DatasetInsert1Execute() {
  // FEditMode tells a new row from a changed one until the post: when it is false,
  // DatasetPost1Execute demands a password and RefuseTakenName treats no row as the user's own.
  FEditMode = false;
  // Enabled before the focus is moved, because a disabled input cannot take it.
  EnableEditing(true);
  FocusFirstInput();
  FCurrentDataset->Append();
  // The password is not bound to the row, so appending one does not by itself empty the box.
  if (FCurrentDataset == &FUsersTable) txtPassword->clear();
}

void TAdministrationForm::DatasetEdit1Execute() {
  // Comes first, so that if the row cannot be put into edit and an exception leaves here, the
  // inputs stay disabled and FEditMode is unchanged.
  FCurrentDataset->Edit();
  FEditMode = true;
  EnableEditing(true);
  FocusFirstInput();
}

// Checks for missing input here and for taken names inside Post: the BeforePost handler calls
// RefuseTakenName, whose ENameTaken comes back through Post to the catch below. Other exceptions
// pass on to the caller, with the inputs still enabled.
void TAdministrationForm::DatasetPost1Execute() {
  if (FCurrentDataset == &FUserGroupsTable) {
    if (!Validate({txtUGName}, true)) return;
  } else {
    std::vector<QWidget*> required = {txtUsername, txtName, txtLastname, cmbUserGroups};
    // A new user needs a password; an edit with an empty box keeps the stored one.
    if (!FEditMode) required.push_back(txtPassword);
    if (!Validate(required, true)) return;
  }
  try {
    FCurrentDataset->Post();
  } catch (const ENameTaken& e) {
    // The row stays in the edit with what was typed.
    MarkInvalid(FCurrentDataset == &FUserGroupsTable ? txtUGName : txtUsername, true);
    ShowMessage(e.what());
    return;
  }
  // The lookup on the users page reads its own copy of the groups and would keep offering the old
  // names.
  if (FCurrentDataset == &FUserGroupsTable) FUserGroupsNonGUI.Refresh();
  RefreshPage();
  EnableEditing(false);
}

void TAdministrationForm::DatasetCancel1Execute() {
  FCurrentDataset->Cancel();
  EnableEditing(false);
}

void TAdministrationForm::DatasetDelete1Execute() {
  // Any answer but Yes, such as closing the box, keeps the row.
  if (MessageBox(FDesktop.Messages().ConfirmDeleteRecord, "Confirm", TMsgIcon::Question,
                 TMsgButtons::YesNo) != mrYes)
    return;
  FCurrentDataset->Delete();
  if (FCurrentDataset == &FUserGroupsTable) FUserGroupsNonGUI.Refresh();
  RefreshPage();
  EnableEditing(false);
}

// Loads the inputs that are not bound to the row. An empty table has RecNo 0 and nothing to load,
// but a row being inserted into it has RecNo 0 too and must go on, so that its null columns clear
// the boxes left from another group.
void TAdministrationForm::UserGroupsTableAfterScroll() {
  plat::db::Table& t = FUserGroupsTable;
  if (t.RecNo() == 0 && t.State() != plat::db::TableState::Insert) return;
  const plat::db::Field& status = t.FieldByName("Status");
  // A null status selects nothing; otherwise the stored number is the list position, so 1 shows
  // the second entry.
  cmbUserGroupsStatus->setCurrentIndex(
      status.IsNull() ? -1 : static_cast<int>(status.Value().AsInt64()));
  try {
    chkIsAdmin->setChecked(Flag(t, "IsAdmin"));
    chkCreateCube->setChecked(Flag(t, "CreateCube"));
    chkEditCube->setChecked(Flag(t, "EditCube"));
    chkDropCube->setChecked(Flag(t, "DropCube"));
    chkViewCube->setChecked(Flag(t, "ViewCube"));
  } catch (const plat::Error&) {
    // The check boxes keep what they showed.
  }
}

// Copies the unbound inputs into the row just before it is written. The name check comes last and
// stops the post by throwing; the values set by then stay in the row, which is still being edited.
void TAdministrationForm::UserGroupsTableBeforePost() {
  plat::db::Table& t = FUserGroupsTable;
  // With nothing selected the index is -1, which becomes 0, so a group saved without a choice is
  // active.
  t.FieldByName("Status").SetValue(plat::Variant(std::max(0, cmbUserGroupsStatus->currentIndex())));
  const auto flag = [&](const char* column, const QCheckBox* box) {
    t.FieldByName(column).SetValue(plat::Variant(box->isChecked() ? 1 : 0));
  };
  flag("IsAdmin", chkIsAdmin);
  flag("CreateCube", chkCreateCube);
  flag("EditCube", chkEditCube);
  flag("DropCube", chkDropCube);
  flag("ViewCube", chkViewCube);
  RefuseTakenName(t, FDesktop.Settings.UserGroupsTablename, "Name", txtUGName, "user group");
}

// Throws ENameTaken when another row bears the typed name, and returns quietly otherwise. It
// depends on FEditMode matching the row's state, as set by the insert and edit actions.
void TAdministrationForm::RefuseTakenName(plat::db::Table& Rows, const std::string& Tablename,
                                          const char* NameColumn, const QLineEdit* Input,
                                          const char* What) {
  const std::string name = Input->text().toStdString();
  // An edit may keep its own name, or change only its letter case.
  const plat::db::Field& key = Rows.FieldByName("ID");
  // While group 5 is edited, own is 5 and its own row does not count as a conflict, so "Sales" may
  // become "SALES"; the same name on row 7 is refused. For a new row own is 0.
  const std::int64_t own = FEditMode && !key.IsNull() ? key.Value().AsInt64() : 0;
  const TNamedRow taken =
      FindNamedRow(*Rows.GetConnection(), Tablename, "ID", NameColumn, name, own);
  if (!taken.Found) return;
  throw ENameTaken(FDesktop.Messages().ErrorAlreadyExists + "\r\nThe name \"" + name +
                   "\" is taken: the " + What + " \"" + taken.Name + "\" bears it.");
}

void TAdministrationForm::UsersTableAfterScroll() {
  // The stored password is a hash: nothing to show.
  txtPassword->clear();
  plat::db::Table& t = FUsersTable;
  if (t.RecNo() == 0) return;
  const plat::db::Field& status = t.FieldByName("Status");
  cmbUserStatus->setCurrentIndex(status.IsNull() ? -1 : static_cast<int>(status.Value().AsInt64()));
}

void TAdministrationForm::UsersTableBeforePost() {
  plat::db::Table& t = FUsersTable;
  // Checked first, so a refused name leaves the password and status of the row as they were.
  RefuseTakenName(t, FDesktop.Settings.UsersTablename, "Username", txtUsername, "user");
  // An empty box leaves the column alone, which keeps the stored hash during an edit. For a new
  // user DatasetPost1Execute has already required some text.
  if (!txtPassword->text().isEmpty())
    t.FieldByName("Password").SetAsString(StoredUserPassword(txtPassword->text().toStdString()));
  t.FieldByName("Status").SetValue(plat::Variant(std::max(0, cmbUserStatus->currentIndex())));
}

// Looks a group up by name for AssignCube. The page itself works with the key held by the selected
// item, because names may differ in letter case alone.
std::int64_t TAdministrationForm::GroupID(const std::string& Name) const {
  return FindGroupID(FDesktop.Repository().ConfigDatabase(), FDesktop.Settings, Name);
}

// Returns 0 when no group is selected, a value the callers treat as no group: nothing is filled or
// assigned, and UnassignCube throws.
std::int64_t TAdministrationForm::SelectedGroupID() const {
  const QVariant id = cmbCubeGroups->currentData();
  return id.isValid() ? static_cast<std::int64_t>(id.toLongLong()) : 0;
}

void TAdministrationForm::cmbCubeGroupsChange() {
  const std::int64_t id = SelectedGroupID();
  if (id != 0) FillCubeAssignments(id);
}

// Puts every listed cube under Available first and then moves the linked ones across. With cubes
// 1, 2 and 3 listed and links to 2 and 9, Assigned gets 2, Available keeps 1 and 3, and 9 does not
// appear because no row has that key.
void TAdministrationForm::FillCubeAssignments(std::int64_t GroupID) {
  lstAvailable->clear();
  lstAssigned->clear();
  TRepositorySession& repository = FDesktop.Repository();
  if (!repository.CubeInfosTable().Active()) return;
  // The cubes as the main window's quick search lets them through.
  plat::db::Table& cubes = repository.CubeInfosTable();
  const int name = cubes.FieldByName("CubeID").Index();
  const int key = cubes.FieldByName("AutoID").Index();
  const std::vector<std::int64_t> linked =
      GroupID > 0 ? LinkedCubes(repository.ConfigDatabase(), FDesktop.Settings, GroupID)
                  : std::vector<std::int64_t>{};
  // Each item the row it lists, as the writers of links take it.
  const auto listed = [&](int ARow) {
    const plat::Variant id = cubes.ValueAt(ARow, key);
    // A row without a key gets 0, which AssignCubeToGroup refuses. The name is made well-formed
    // because it passes through a QString in the item: bad bytes would come back changed, and
    // MoveItem would no longer find the cube by its name.
    return TListedCube{id.IsNull() ? 0 : id.AsInt64(),
                       plat::WellFormedUtf8(cubes.TextAt(ARow, name))};
  };
  for (int row = 0; row < cubes.RecordCount(); ++row) lstAvailable->addItem(CubeItem(listed(row)));
  for (const std::int64_t cube : linked) {
    for (int row = 0; row < cubes.RecordCount(); ++row) {
      if (listed(row).AutoID == cube) {
        MoveItem(lstAvailable, lstAssigned, listed(row));
        break;
      }
    }
  }
}

void TAdministrationForm::btnAddClick() {
  QListWidgetItem* item = lstAvailable->currentItem();
  // A list can have a current item that is not selected, for instance after the selection was
  // cleared, so both are tested.
  if (item == nullptr || !item->isSelected()) return;
  AssignCubeToGroup(ListedItem(*item), SelectedGroupID());
}

// Turns the two names into keys and then takes the same path as the Add button. A cube name that
// is not found is ignored without a message.
void TAdministrationForm::AssignCube(const std::string& CubeName, const std::string& GroupName) {
  // Names as typed: the row found for them now.
  const TNamedRow cube = FDesktop.Repository().FindCube(CubeName);
  if (cube.Found) AssignCubeToGroup(ListedCube(cube), GroupID(GroupName));
}

void TAdministrationForm::AssignCubeToGroup(const TListedCube& Cube, std::int64_t Group) {
  if (Group == 0 || Cube.AutoID == 0) return;
  // The link is written first and the lists follow its result, so the page does not show an
  // assignment the repository did not take.
  LinkWritten(AddCubeLink(FDesktop.Repository().Tables(), Group, Cube), Cube, Group, true);
}

void TAdministrationForm::UnassignCube() {
  QListWidgetItem* item = lstAssigned->currentItem();
  if (item == nullptr || !item->isSelected()) return;
  const TListedCube cube = ListedItem(*item);
  const std::int64_t group = SelectedGroupID();
  // Unlike adding, which quietly ignores a missing key, removing reports it as an error: the item
  // was listed as assigned, so a key below 1 means there is no link that could be named for
  // deletion.
  if (group < 1 || cube.AutoID < 1) throw plat::Error(FDesktop.Messages().ErrorCubeNotFound);
  LinkWritten(DeleteCubeLink(FDesktop.Repository().Tables(), group, cube), cube, group, false);
}

// Brings the lists in line with what the repository answered, for adding and removing alike. An
// unchanged result moves nothing and gives a message that depends on the direction: the link was
// already there, or was not found.
void TAdministrationForm::LinkWritten(TLinkResult Result, const TListedCube& Cube,
                                      std::int64_t Group, bool Added) {
  switch (Result) {
    case TLinkResult::Done:
      if (Added) {
        MoveItem(lstAvailable, lstAssigned, Cube);
      } else {
        MoveItem(lstAssigned, lstAvailable, Cube);
      }
      break;
    case TLinkResult::Unchanged:
      ShowMessage(Added ? FDesktop.Messages().ErrorAlreadyExists
                        : FDesktop.Messages().ErrorNotFound);
      break;
    case TLinkResult::CubeGone:
      // Another program dropped or renamed it: the lists show what is there.
      ShowMessage(CubeGoneMessage(Cube.CubeID));
      // Moving one item is not enough here, since the lists themselves are out of date; they are
      // rebuilt for the same group.
      FillCubeAssignments(Group);
      break;
  }
}
