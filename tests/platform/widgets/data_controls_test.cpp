// The data-aware controls, the grid and the data-set actions as a user
// meets them: real widgets (offscreen) over tables of a SQLite file and of
// the MariaDB test server, typed into with QTest.

#include "platform/widgets/data_controls.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QVBoxLayout>

#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "platform/widgets/form.h"
#include "tests/platform/db/mariadb_server.h"
#include "tests/platform/widgets/qt_app.h"

namespace {

using namespace plat::widgets;
using plat::db::Table;
using plat::db::TableState;

enum class Kind { Sqlite, MariaDb };

// A window with every kind of bound control over a user table, a lookup
// of its group table and the five actions.
class TUsersForm : public TForm {
 public:
  // The controls are bound to their sources before these have a data set, and the tables are
  // attached at the end, the groups first so that the lookup has its list when the user row
  // arrives. The layout makes the form the parent of the controls, and Qt deletes them with it, so
  // the pointers are not deleted by hand.
  TUsersForm(Table& Users, Table& Groups) : TForm("UsersForm") {
    auto* layout = new QVBoxLayout(this);
    Source = new TDataSource("UserSource", this);
    GroupSource = new TDataSource("GroupSource", this);
    Name = new TDBEdit(this);
    Name->Bind(Source, "Username");
    Age = new TDBEdit(this);
    Age->Bind(Source, "Age");
    Note = new TDBMemo(this);
    Note->Bind(Source, "Note");
    Active = new TDBCheckBox("Active", this);
    Active->Bind(Source, "Active");
    Role = new TDBComboBox(this);
    // The tests choose by position: Reader is 0 and Writer is 1.
    Role->addItems({"Reader", "Writer"});
    Role->Bind(Source, "Role");
    Group = new TDBLookupComboBox(this);
    Group->Bind(Source, "GroupId");
    // The user row stores GroupId; the box looks it up in ID of the groups and shows the Name
    // found there, so 1 reads Admins.
    Group->SetListSource(GroupSource, "ID", "Name");
    Grid = new TDBGrid(this);
    Grid->SetDataSource(Source);
    // The element type is spelled out because the pointers have different types and no common one
    // could be deduced from the braces.
    for (QWidget* w : std::initializer_list<QWidget*>{Name, Age, Note, Active, Role, Group, Grid})
      layout->addWidget(w);
    auto* list = new TActionList("alData", this);
    Actions = AddDataSetActions(*list);
    Actions.SetDataSource(Source);
    GroupSource->SetDataSet(&Groups);
    Source->SetDataSet(&Users);
    resize(500, 500);
  }

  TDataSource* Source;
  TDataSource* GroupSource;
  TDBEdit* Name;
  TDBEdit* Age;
  TDBMemo* Note;
  TDBCheckBox* Active;
  TDBComboBox* Role;
  TDBLookupComboBox* Group;
  TDBGrid* Grid;
  TDataSetActions Actions;
};

class DataControls : public ::testing::TestWithParam<Kind> {
 protected:
  // Builds the same two tables in either database, so that every test runs unchanged on both. The
  // tables are opened before the form is made, which therefore shows the first user from the
  // start.
  void SetUp() override {
    plxtest::FreshQtApp();
    if (GetParam() == Kind::Sqlite) {
      dir_ = plat::CreateUniqueTempFolder("", "plx-dbctl-");
      conn_ = std::make_unique<plat::db::SqliteConnection>(dir_ + "users.db");
    } else {
      PLX_NEED_MARIADB();
      db_ = std::make_unique<plxtest::MariaDbDatabase>();
      conn_ = std::make_unique<plat::db::MysqlConnection>(db_->Settings);
    }
    conn_->Open();
    const bool lite = GetParam() == Kind::Sqlite;
    // Only the key column needs a different text for each database. Both number the rows of a new
    // table from 1, so ann is 1 and bob is 2, as the tests assume.
    const std::string key =
        lite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "INT NOT NULL AUTO_INCREMENT PRIMARY KEY";
    conn_->ExecSQL("CREATE TABLE Groups1 (ID " + key + ", Name VARCHAR(50))");
    conn_->ExecSQL("CREATE TABLE Users1 (ID " + key +
                   ", Username VARCHAR(50), Age INT, Note TEXT, Active INT, Role VARCHAR(20), "
                   "GroupId INT)");
    conn_->ExecSQL("INSERT INTO Groups1 (Name) VALUES ('Admins'), ('Guests')");
    conn_->ExecSQL(
        "INSERT INTO Users1 (Username, Age, Note, Active, Role, GroupId) VALUES "
        "('ann', 30, 'line 1', 1, 'Writer', 1), ('bob', 40, NULL, 0, 'Reader', 2)");
    users_ = std::make_unique<Table>(conn_.get(), "Users1");
    // Fixes the order of the rows, on which the checks of record numbers and grid rows depend.
    users_->SetIndexFieldName("ID");
    groups_ = std::make_unique<Table>(conn_.get(), "Groups1");
    groups_->SetIndexFieldName("ID");
    groups_->Open();
    users_->Open();
    form_ = std::make_unique<TUsersForm>(*users_, *groups_);
    form_->Show();
  }
  // Goes from user to used: the form refers to the tables, the tables to the connection, and the
  // connection to the database. The folder goes last, after the SQLite file in it is closed; for
  // MariaDB dir_ is empty and there is nothing to delete.
  void TearDown() override {
    form_.reset();
    users_.reset();
    groups_.reset();
    conn_.reset();
    db_.reset();
    if (!dir_.empty()) plat::DeleteFolder(dir_);
  }

  // Reads the row with a query of its own instead of through the table, so it shows what the
  // database holds and not an edit that is still pending. The fields are joined by commas and a
  // NULL is empty: a row with only a name gives "cy,,,,". Note is left out.
  std::string StoredName(int id) {
    plat::db::Query q(conn_.get(),
                      "SELECT Username, Age, Active, Role, GroupId FROM Users1 "
                      "WHERE ID = :id");
    q.GetParams().Set("id", id);
    q.Open();
    if (q.Eof()) return "(none)";
    std::string out;
    for (int i = 0; i < q.FieldCount(); ++i) out += (i ? "," : "") + q.FieldAt(i).AsString();
    return out;
  }

  std::string dir_;
  std::unique_ptr<plxtest::MariaDbDatabase> db_;
  std::unique_ptr<plat::db::Connection> conn_;
  std::unique_ptr<Table> users_;
  std::unique_ptr<Table> groups_;
  std::unique_ptr<TUsersForm> form_;
};

TEST_P(DataControls, ControlsShowTheCurrentRowAndFollowTheTable) {
  TUsersForm& f = *form_;
  EXPECT_EQ(f.Name->text(), "ann");
  EXPECT_EQ(f.Age->text(), "30");
  EXPECT_EQ(f.Note->toPlainText(), "line 1");
  EXPECT_TRUE(f.Active->isChecked());
  EXPECT_EQ(f.Role->currentText(), "Writer");
  EXPECT_EQ(f.Group->currentText(), "Admins");
  EXPECT_EQ(f.Group->count(), 2);
  // The grid: one titled column per field, the current row selected.
  ASSERT_EQ(f.Grid->model()->rowCount(), 2);
  // Column 0 is the ID, so Username is column 1.
  EXPECT_EQ(f.Grid->model()->headerData(1, Qt::Horizontal).toString(), "Username");
  EXPECT_EQ(f.Grid->model()->index(1, 1).data().toString(), "bob");
  EXPECT_EQ(f.Grid->currentIndex().row(), 0);
  users_->Next();
  EXPECT_EQ(f.Name->text(), "bob");
  // The note of bob is NULL, which the memo shows as an empty text.
  EXPECT_EQ(f.Note->toPlainText(), "");
  EXPECT_FALSE(f.Active->isChecked());
  EXPECT_EQ(f.Group->currentText(), "Guests");
  EXPECT_EQ(f.Grid->currentIndex().row(), 1);
  // A click on a grid row makes it current.
  const QRect first = f.Grid->visualRect(f.Grid->model()->index(0, 1));
  // The click goes to the viewport, because that is the widget in which a Qt item view receives
  // the mouse, and the rectangle is in its coordinates. RecNo counts from 1 and the grid's rows
  // from 0, so grid row 0 is record 1.
  QTest::mouseClick(f.Grid->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_EQ(users_->RecNo(), 1);
  EXPECT_EQ(f.Name->text(), "ann");
  // A column's own text.
  f.Grid->SetColumnText("Username", [](const plat::Variant&) { return QString("*****"); });
  EXPECT_EQ(f.Grid->model()->index(1, 1).data().toString(), "*****");
  users_->Close();
  EXPECT_EQ(f.Name->text(), "");
  EXPECT_EQ(f.Grid->model()->rowCount(), 0);
  for (TDataSetAction* a : {f.Actions.Insert, f.Actions.Edit, f.Actions.Delete, f.Actions.Post})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_P(DataControls, TypingEditsTheRowAndTheActionsPostIt) {
  TUsersForm& f = *form_;
  EXPECT_TRUE(f.Actions.Insert->isEnabled());
  EXPECT_TRUE(f.Actions.Edit->isEnabled());
  EXPECT_FALSE(f.Actions.Post->isEnabled());
  EXPECT_FALSE(f.Actions.Cancel->isEnabled());
  f.Name->setFocus();
  // With everything selected the first key replaces the old text. That key is also what puts the
  // table into the Edit state; no action has to be triggered before.
  f.Name->selectAll();
  QTest::keyClicks(f.Name, "ann o'hara");
  EXPECT_EQ(users_->State(), TableState::Edit);
  EXPECT_TRUE(f.Actions.Post->isEnabled());
  EXPECT_FALSE(f.Actions.Edit->isEnabled());
  // On the box itself.
  QTest::mouseClick(f.Active, Qt::LeftButton, {}, QPoint(6, f.Active->height() / 2));
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // emits it to have the control pass the choice on.
  f.Role->setCurrentIndex(0);
  emit f.Role->activated(0);
  f.Group->setCurrentIndex(1);
  emit f.Group->activated(1);
  // The edit's text reaches the row only when it loses the focus or the
  // row is posted; the database has nothing yet.
  EXPECT_EQ(StoredName(1), "ann,30,1,Writer,1");
  f.Actions.Post->trigger();
  EXPECT_EQ(users_->State(), TableState::Browse);
  // Name, check box, role and group arrive together in one post: 0 for the cleared box, Reader for
  // position 0 and 2 for Guests.
  EXPECT_EQ(StoredName(1), "ann o'hara,30,0,Reader,2");
  EXPECT_EQ(f.Grid->model()->index(0, 1).data().toString(), "ann o'hara");
  // Insert through the action: empty controls, the grid's selection gone.
  f.Actions.Insert->trigger();
  EXPECT_EQ(f.Name->text(), "");
  EXPECT_FALSE(f.Active->isChecked());
  // The new row has no GroupId, so no entry of the list may stay selected.
  EXPECT_EQ(f.Group->currentIndex(), -1);
  EXPECT_FALSE(f.Grid->selectionModel()->hasSelection());
  QTest::keyClicks(f.Name, "cy");
  f.Actions.Post->trigger();
  EXPECT_EQ(users_->RecordCount(), 3);
  // The new row gets the ID 3 and sorts last, as record 3 and grid row 2.
  EXPECT_EQ(users_->RecNo(), 3);
  EXPECT_EQ(StoredName(3), "cy,,,,");
  EXPECT_EQ(f.Grid->currentIndex().row(), 2);
}

TEST_P(DataControls, ATextThatDoesNotFitStopsThePostAndKeepsTheInput) {
  TUsersForm& f = *form_;
  std::vector<std::string> errors;
  // The post runs inside an action's signal, so its error does not come back to the test as an
  // exception; the handler of the application collects it.
  plxtest::QtApp().SetExceptionHandler(
      [&](const QObject*, const std::string& text) { errors.push_back(text); });
  f.Age->setFocus();
  f.Age->selectAll();
  QTest::keyClicks(f.Age, "thirty");
  f.Actions.Post->trigger();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Age"), std::string::npos) << errors[0];
  // The failed post leaves the table in Edit with the typed text in place, so the user can correct
  // it, and nothing has reached the database.
  EXPECT_EQ(users_->State(), TableState::Edit);
  EXPECT_EQ(f.Age->text(), "thirty");
  EXPECT_EQ(StoredName(1), "ann,30,1,Writer,1");
  // Cancel shows the stored value again.
  f.Actions.Cancel->trigger();
  EXPECT_EQ(f.Age->text(), "30");
  EXPECT_EQ(users_->State(), TableState::Browse);
}

TEST_P(DataControls, AnActionHandlerReplacesTheTableOperation) {
  TUsersForm& f = *form_;
  int asked = 0;
  f.Actions.Delete->SetOnExecute([&] { ++asked; });
  f.Actions.Delete->trigger();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(users_->RecordCount(), 2);
  // Without a handler the action does the table's own operation again, so this second trigger
  // really deletes the row and the next one becomes current.
  f.Actions.Delete->SetOnExecute(nullptr);
  f.Actions.Delete->trigger();
  EXPECT_EQ(users_->RecordCount(), 1);
  EXPECT_EQ(StoredName(1), "(none)");
  EXPECT_EQ(f.Name->text(), "bob");
}

// Runs each test once per database. The function gives the end of the test's name, which Google
// Test allows to hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, DataControls, ::testing::Values(Kind::Sqlite, Kind::MariaDb),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return std::string(info.param == Kind::Sqlite ? "Sqlite" : "MariaDb");
                         });

}  // namespace
