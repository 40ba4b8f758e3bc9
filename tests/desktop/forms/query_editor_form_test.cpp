// The fact-source editor as an administrator uses it: real widgets over the
// local SQLite repository of a program folder, with the fact database in a
// SQLite file or on the MariaDB test server. What a test expects to be
// stored is read back from the repository file itself.

#include "desktop/forms/query_editor_form.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "desktop/designer/query_designer.h"
#include "desktop/designer/query_designer_form.h"
#include "desktop/forms/config_form.h"
#include "platform/db/mysql.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/data_controls.h"
#include "platform/widgets/list_view.h"
#include "repository/messages.h"
#include "tests/desktop/designer/designer_fixture.h"
#include "tests/desktop/fact_schemas.h"
#include "tests/desktop/forms/control_table.h"
#include "tests/desktop/forms/desktop_fixture.h"

namespace {

using plat::db::TableState;
using plat::widgets::mrCancel;
using plat::widgets::mrNo;
using plat::widgets::mrOk;
using plat::widgets::mrYes;
using plat::widgets::testing::TMessageCapture;
using plxtest::control;
using plxtest::DesktopTest;
using plxtest::ExpectTable;
using plxtest::onModal;
using plxtest::TForm;

class QueryEditor : public DesktopTest {
 protected:
  // The local program with the fact sources 1 Orders, 2 Resale, 3 Sales
  // 2019 and 4 salaries, and fact database settings of a kind.
  void StartWith(const std::string& kind, const std::string& host, int port,
                 const std::string& user, const std::string& password,
                 const std::string& database) {
    MakeLocalProgram();
    Repository().ExecSQL(
        "INSERT INTO FactSources (FactSourceID, Name, SqlQuery) VALUES (2, 'Resale', 'SELECT 2'),"
        " (3, 'Sales 2019', 'SELECT 3'), (4, 'salaries', 'SELECT 4')");
    WriteServerSettings(kind, host, port, user, password, database);
    Start();
  }
  void StartWithSqliteFacts() { StartWith("SQLite", "", 0, "", "", Facts.Path); }

  plat::db::SqliteConnection& Repository() {
    if (!FRepository) {
      const std::unique_ptr<TGlobal> local = TGlobal::Load(Dir);
      FRepository = std::make_unique<plat::db::SqliteConnection>(local->LocalDbFilename);
      FRepository->Open();
    }
    return *FRepository;
  }
  // The stored fact sources as "id name | query" lines, in key order.
  std::vector<std::string> Stored() {
    std::vector<std::string> rows;
    plat::db::Query q(&Repository(),
                      "SELECT FactSourceID, Name, SqlQuery FROM FactSources ORDER BY 1");
    for (q.Open(); !q.Eof(); q.Next())
      rows.push_back(q.FieldAt(0).AsString() + " " + q.FieldAt(1).AsString() + " | " +
                     q.FieldAt(2).AsString());
    return rows;
  }

  TQueryEditorForm& Form() { return *Desktop->QueryEditorForm(); }
  plat::db::Table& Table() { return Desktop->Repository().FactSourceTable(); }

  // The list as "id name" texts, and the selected item's.
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    QTreeWidget* list = Form().lvFactSources;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      out.push_back(
          (list->topLevelItem(i)->text(0) + " " + list->topLevelItem(i)->text(1)).toStdString());
    return out;
  }
  std::string Selected() {
    const QTreeWidgetItem* item = Form().lvFactSources->Selected();
    return item == nullptr ? "" : (item->text(0) + " " + item->text(1)).toStdString();
  }
  // A click on the tool bar's button of the action.
  void Click(QAction* action) {
    QWidget* button = Form().tlbGridControls->widgetForAction(action);
    ASSERT_NE(button, nullptr) << action->objectName().toStdString();
    ASSERT_TRUE(button->isEnabled()) << action->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void SelectItem(const QString& id) {
    const QList<QTreeWidgetItem*> found = Form().lvFactSources->findItems(id, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << id.toStdString();
    const QRect r = Form().lvFactSources->visualItemRect(found[0]);
    QTest::mouseClick(Form().lvFactSources->viewport(), Qt::LeftButton, {}, r.center());
  }
  void TypeName(const QString& text) {
    Form().txtName->selectAll();
    QTest::keyClick(Form().txtName, Qt::Key_Delete);
    QTest::keyClicks(Form().txtName, text);
  }
  void TypeQuery(const QString& text) {
    Form().txtQuery->selectAll();
    QTest::keyClick(Form().txtQuery, Qt::Key_Delete);
    QTest::keyClicks(Form().txtQuery, text);
  }
  bool NameIsSalmon() {
    return Form().txtName->palette().color(QPalette::Base) == plat::widgets::SalmonColor();
  }
  // Shows the editor; `Steps` run inside its modal loop, then the window is
  // closed with `Close` unless the steps ended it.
  plat::widgets::TModalResult Show(const std::function<void(TQueryEditorForm&)>& Steps) {
    onModal("QueryEditorForm", [&](TForm&) {
      Steps(Form());
      if (Form().ModalResult() == plat::widgets::mrNone)
        QTest::mouseClick(Form().btnCancel, Qt::LeftButton);
    });
    return Form().ShowModal();
  }

  plxtest::SqliteFacts Facts;

 private:
  std::unique_ptr<plat::db::SqliteConnection> FRepository;
};

TEST_F(QueryEditor, ControlTableAndFirstShowing) {
  StartWithSqliteFacts();
  TQueryEditorForm& form = Form();
  EXPECT_STREQ(form.metaObject()->className(), "TQueryEditorForm");
  ExpectTable(form, "Query Editor",
              {{"tlbGridControls", "QToolBar", ""},
               {"txtSearch", "QLineEdit", ""},
               {"btnQueryDesigner", "QToolButton", "SQL Builder"},
               {"lvFactSources", "QTreeWidget", ""},
               {"lblName", "QLabel", "Name"},
               {"txtName", "QLineEdit", ""},
               {"lblQuery", "QLabel", "SQL Query"},
               {"txtQuery", "QPlainTextEdit", ""},
               {"chkValidate", "QCheckBox", "Validate"},
               {"btnOK", "QPushButton", "OK"},
               {"btnCancel", "QPushButton", "Cancel"},
               {"DatasetInsert1", "QAction", "&Insert"},
               {"DatasetEdit1", "QAction", "&Edit"},
               {"DatasetDelete1", "QAction", "&Delete"},
               {"DatasetPost1", "QAction", "P&ost"},
               {"DatasetCancel1", "QAction", "&Cancel"},
               {"actQueryDesigner", "QAction", "SQL Builder"}});
  EXPECT_EQ(form.txtSearch->toolTip(), "Search");
  EXPECT_FALSE(form.chkValidate->isChecked());
  EXPECT_TRUE(form.actQueryDesigner->isVisible());
  EXPECT_EQ(form.txtQuery->font().family(), "Courier New");
  EXPECT_EQ(form.txtQuery->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_FALSE(form.txtQuery->tabChangesFocus());
  EXPECT_FALSE(form.txtName->isEnabled());
  EXPECT_FALSE(form.txtQuery->isEnabled());

  const auto result = Show([&](TQueryEditorForm& f) {
    EXPECT_EQ(Items(),
              (std::vector<std::string>{"1 Orders", "2 Resale", "3 Sales 2019", "4 salaries"}));
    EXPECT_EQ(f.lvFactSources->headerItem()->text(0), "ID");
    EXPECT_EQ(f.lvFactSources->headerItem()->text(1), f.lblName->text());
    EXPECT_EQ(f.lvFactSources->columnWidth(1), 700);
    EXPECT_EQ(Selected(), "1 Orders");
    EXPECT_EQ(f.txtName->text(), "Orders");
    EXPECT_EQ(f.txtQuery->toPlainText(), "SELECT 1");
    EXPECT_FALSE(f.txtName->isEnabled());
    EXPECT_FALSE(f.actQueryDesigner->isEnabled());
    EXPECT_TRUE(f.DatasetInsert1->isEnabled());
    EXPECT_TRUE(f.DatasetEdit1->isEnabled());
    EXPECT_FALSE(f.DatasetPost1->isEnabled());
    EXPECT_FALSE(f.DatasetCancel1->isEnabled());
    // A click on an item makes its row current.
    SelectItem("3");
    EXPECT_EQ(f.txtName->text(), "Sales 2019");
    EXPECT_EQ(Table().FieldByName("FactSourceID").AsString(), "3");
  });
  EXPECT_EQ(result, mrCancel);
  EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
}

// A new name must be given and differ from every stored one in more than
// letter case; the row stays in its insert state until it does.
TEST_F(QueryEditor, InsertChecksTheName) {
  StartWithSqliteFacts();
  const std::vector<std::string> before = Stored();
  TMessageCapture messages;
  Show([&](TQueryEditorForm& f) {
    Click(f.DatasetInsert1);
    EXPECT_TRUE(f.InsertMode);
    EXPECT_EQ(Table().State(), TableState::Insert);
    EXPECT_TRUE(f.txtName->isEnabled());
    EXPECT_EQ(f.focusWidget(), f.txtName);
    EXPECT_TRUE(f.actQueryDesigner->isEnabled());
    EXPECT_TRUE(f.DatasetPost1->isEnabled());

    Click(f.DatasetPost1);  // no name
    EXPECT_TRUE(NameIsSalmon());
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(Table().State(), TableState::Insert);

    TypeName("sALES 2019");
    TypeQuery("SELECT 5");
    Click(f.DatasetPost1);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Duplicate query name"});
    EXPECT_TRUE(NameIsSalmon());
    EXPECT_EQ(Table().State(), TableState::Insert);
    EXPECT_EQ(Stored(), before);

    TypeName("Freight by region");
    Click(f.DatasetPost1);
    EXPECT_FALSE(NameIsSalmon());
    EXPECT_EQ(Table().State(), TableState::Browse);
    EXPECT_FALSE(f.txtName->isEnabled());
    EXPECT_EQ(Items().size(), 5u);
    EXPECT_EQ(Items().back(), "5 Freight by region");
    EXPECT_EQ(Selected(), "1 Orders");  // the list starts again at the first row
  });
  std::vector<std::string> after = before;
  after.push_back("5 Freight by region | SELECT 5");
  EXPECT_EQ(Stored(), after);
  EXPECT_EQ(messages.Texts().size(), 1u);
}

// A rename onto another data source's name is refused as an insertion is
// (its own name in other letters is not); Cancel drops the changes;
// selecting another item while editing drops them too.
TEST_F(QueryEditor, EditRenamesCancelAndSelectionDropChanges) {
  StartWithSqliteFacts();
  TMessageCapture messages;
  Show([&](TQueryEditorForm& f) {
    SelectItem("3");
    Click(f.DatasetEdit1);
    EXPECT_FALSE(f.InsertMode);
    TypeName("ORDERS");
    Click(f.DatasetPost1);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Duplicate query name"});
    EXPECT_TRUE(NameIsSalmon());
    EXPECT_EQ(Table().State(), TableState::Edit);
    TypeName("SALES 2019");
    Click(f.DatasetPost1);
    EXPECT_EQ(Table().State(), TableState::Browse);

    SelectItem("2");
    Click(f.DatasetEdit1);
    TypeName("Changed");
    Click(f.DatasetCancel1);
    EXPECT_EQ(Table().State(), TableState::Browse);
    EXPECT_EQ(f.txtName->text(), "Resale");
    EXPECT_FALSE(f.txtName->isEnabled());

    Click(f.DatasetEdit1);
    TypeQuery("SELECT 'lost'");
    SelectItem("4");
    EXPECT_EQ(Table().State(), TableState::Browse);
    EXPECT_EQ(f.txtName->text(), "salaries");
    EXPECT_FALSE(f.txtQuery->isEnabled());
  });
  EXPECT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(Stored(),
            (std::vector<std::string>{"1 Orders | SELECT 1", "2 Resale | SELECT 2",
                                      "3 SALES 2019 | SELECT 3", "4 salaries | SELECT 4"}));
}

// The typed text selects the first name that begins with it, letter case
// ignored; a name that only contains it, and the ID column, are not searched.
TEST_F(QueryEditor, SearchSelectsTheFirstNameStartingSo) {
  StartWithSqliteFacts();
  Show([&](TQueryEditorForm& f) {
    struct Case {
      const char* Typed;  // the search box's text after typing
      const char* Selected;
    };
    const Case cases[] = {
        {"s", "3 Sales 2019"},  {"sal", "3 Sales 2019"},
        {"sala", "4 salaries"}, {"SALAX", "4 salaries"},  // no name begins so: the selection stays
        {"les", "4 salaries"},  {"2", "4 salaries"},
        {"", "4 salaries"},     {"res", "2 Resale"},
    };
    for (const Case& c : cases) {
      f.txtSearch->clear();
      QTest::keyClicks(f.txtSearch, c.Typed);
      EXPECT_EQ(Selected(), c.Selected) << c.Typed;
      EXPECT_EQ(f.txtName->text().toStdString(), std::string(c.Selected).substr(2)) << c.Typed;
    }
  });
}

TEST_F(QueryEditor, DeleteAsksFirst) {
  StartWithSqliteFacts();
  TMessageCapture messages({mrNo, mrYes});
  Show([&](TQueryEditorForm& f) {
    SelectItem("2");
    Click(f.DatasetDelete1);
    EXPECT_EQ(Stored().size(), 4u);
    EXPECT_EQ(f.txtName->text(), "Resale");
    Click(f.DatasetDelete1);
    EXPECT_EQ(Items(), (std::vector<std::string>{"1 Orders", "3 Sales 2019", "4 salaries"}));
  });
  ASSERT_EQ(messages.Messages().size(), 2u);
  EXPECT_EQ(messages.Messages()[0].Text, "Are you sure you want to delete record?");
  EXPECT_EQ(messages.Messages()[0].Icon, plat::widgets::TMsgIcon::Question);
  EXPECT_EQ(Stored(), (std::vector<std::string>{"1 Orders | SELECT 1", "3 Sales 2019 | SELECT 3",
                                                "4 salaries | SELECT 4"}));
}

// A data source that cubes use is not deleted (their cubes would be in no
// list, their names still taken): the message names the cubes, every row
// stays. One no cube uses goes.
TEST_F(QueryEditor, DeleteRefusesADataSourceThatCubesUse) {
  StartWithSqliteFacts();
  Repository().ExecSQL(
      "INSERT INTO CubeInfos (CubeID, FactSourceID) VALUES ('Stock', 1), ('Returns', 3)");
  TMessageCapture messages({mrYes, mrOk, mrYes, mrOk, mrYes});
  const std::vector<std::string> before = Stored();
  Show([&](TQueryEditorForm& f) {
    SelectItem("1");
    Click(f.DatasetDelete1);
    SelectItem("3");
    Click(f.DatasetDelete1);
    EXPECT_EQ(Items().size(), 4u);
    SelectItem("2");
    Click(f.DatasetDelete1);
    EXPECT_EQ(Items(), (std::vector<std::string>{"1 Orders", "3 Sales 2019", "4 salaries"}));
  });
  const std::string sure = "Are you sure you want to delete record?";
  EXPECT_EQ(
      messages.Texts(),
      (std::vector<std::string>{
          sure, "The data source Orders cannot be deleted: the cubes Sales, Stock use it", sure,
          "The data source Sales 2019 cannot be deleted: the cube Returns uses it", sure}));
  EXPECT_EQ(Stored(), (std::vector<std::string>{before[0], before[2], before[3]}));
}

// OK posts a modified row without the query's test, but a name another
// data source bears keeps the window open with what was typed; Cancel
// drops the row.
TEST_F(QueryEditor, OkPostsUncheckedAndCancelDrops) {
  StartWithSqliteFacts();
  TMessageCapture messages;
  EXPECT_EQ(Show([&](TQueryEditorForm& f) {
              Click(f.DatasetInsert1);
              TypeName("orders");
              f.chkValidate->setChecked(true);
              TypeQuery("SELECT broken FROM nowhere");
              QTest::mouseClick(f.btnOK, Qt::LeftButton);
              EXPECT_EQ(f.ModalResult(), plat::widgets::mrNone);
              EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Duplicate query name"});
              EXPECT_EQ(f.txtQuery->toPlainText().toStdString(), "SELECT broken FROM nowhere");
              TypeName("orders 2");
              QTest::mouseClick(f.btnOK, Qt::LeftButton);
            }),
            mrOk);
  EXPECT_EQ(Stored().back(), "5 orders 2 | SELECT broken FROM nowhere");
  EXPECT_EQ(Table().State(), TableState::Browse);

  EXPECT_EQ(Show([&](TQueryEditorForm& f) {
              Click(f.DatasetInsert1);
              TypeName("dropped");
              QTest::mouseClick(f.btnCancel, Qt::LeftButton);
            }),
            mrCancel);
  EXPECT_EQ(Stored().size(), 5u);
  EXPECT_EQ(Table().State(), TableState::Browse);
  EXPECT_EQ(messages.Texts().size(), 1u);
}

// "Validate" runs the query, reduced to one row, against the fact database
// before the row is posted: on SQLite and on MariaDB.
enum class FactKind { Sqlite, MariaDb };

class QueryEditorValidate : public QueryEditor, public ::testing::WithParamInterface<FactKind> {};

TEST_P(QueryEditorValidate, QueryRunsBeforePosting) {
  std::unique_ptr<plxtest::MariaDbDatabase> db;
  if (GetParam() == FactKind::MariaDb) {
    PLX_NEED_MARIADB();
    db = std::make_unique<plxtest::MariaDbDatabase>();
    plat::db::MysqlConnection(db->Settings).ExecSQL(plxtest::kMariaDbFactSchema);
    StartWith("MySql", db->Settings.Host, static_cast<int>(db->Settings.Port), db->Settings.User,
              db->Settings.Password, db->Name);
  } else {
    StartWithSqliteFacts();
  }
  struct Case {
    const char* Query;
    bool Posted;
    bool Message;
  };
  const Case cases[] = {
      {"SELECT CompanyName FROM Customers", true, false},
      {"select * from Orders limit 2", false, false},
      {"SELECT Qty AS QtyLimit FROM OrdersLines", false, false},  // LIMIT inside a name
      {"SELECT TOP 3 * FROM Orders", false, false},
      {"SELECT Missing FROM Customers", false, true},
  };
  int next = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Query);
    TMessageCapture messages;
    Show([&](TQueryEditorForm& f) {
      f.chkValidate->setChecked(true);
      Click(f.DatasetInsert1);
      TypeName(QString("Source ") + QString::number(next));
      TypeQuery(c.Query);
      Click(f.DatasetPost1);
      EXPECT_EQ(Table().State(), c.Posted ? TableState::Browse : TableState::Insert);
    });
    if (c.Posted) {
      EXPECT_EQ(Stored().back(),
                std::to_string(next) + " Source " + std::to_string(next) + " | " + c.Query);
      ++next;
    } else {
      EXPECT_EQ(Stored().size(), static_cast<std::size_t>(next - 1));
    }
    ASSERT_EQ(messages.Texts().size(), c.Message ? 1u : 0u);
    if (c.Message) {
      const std::string prefix = Desktop->Messages().ErrorInvalidSql + ": \r\n";
      EXPECT_EQ(messages.Texts()[0].substr(0, prefix.size()), prefix);
      EXPECT_GT(messages.Texts()[0].size(), prefix.size());
      EXPECT_NE(messages.Texts()[0].find("Missing"), std::string::npos) << messages.Texts()[0];
    }
  }
  // Both checks run: a query that fails and an empty name give the message
  // and the colour.
  TMessageCapture messages;
  Show([&](TQueryEditorForm& f) {
    f.chkValidate->setChecked(true);
    Click(f.DatasetInsert1);
    TypeQuery("SELECT nothing FROM nowhere");
    Click(f.DatasetPost1);
    EXPECT_TRUE(NameIsSalmon());
  });
  EXPECT_EQ(messages.Texts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, QueryEditorValidate,
                         ::testing::Values(FactKind::Sqlite, FactKind::MariaDb),
                         [](const auto& info) {
                           return std::string(info.param == FactKind::Sqlite ? "Sqlite"
                                                                             : "MariaDb");
                         });

// A fact database that cannot be reached leaves the list as it is; a query
// check then reports the connection's error.
TEST_F(QueryEditor, UnreachableFactDatabase) {
  StartWithSqliteFacts();
  Desktop->Repository().DbInfo().Database = Dir + "no/such/folder/facts.db";
  TMessageCapture messages;
  Show([&](TQueryEditorForm& f) {
    EXPECT_EQ(Items().size(), 4u);
    f.chkValidate->setChecked(true);
    Click(f.DatasetInsert1);
    TypeName("Offline");
    TypeQuery("SELECT 1");
    Click(f.DatasetPost1);
    EXPECT_EQ(Table().State(), TableState::Insert);
  });
  ASSERT_EQ(messages.Texts().size(), 1u);
  EXPECT_EQ(messages.Texts()[0].rfind(Desktop->Messages().ErrorInvalidSql + ": \r\n", 0), 0u);
  EXPECT_EQ(Stored().size(), 4u);
}

// "SQL Builder" shows the query designer window over the fact database; the
// text composed there becomes the query, which then runs and is posted.
TEST_F(QueryEditor, SqlBuilderComposesTheQuery) {
  StartWithSqliteFacts();
  TQueryDesignerForm& designer = *Desktop->QueryDesignerForm();
  std::string composed;
  onModal("QueryDesignerForm", [&](TForm&) {
    EXPECT_EQ(designer.cmbSchema->currentText(), "facts");
    const QList<QTreeWidgetItem*> items =
        designer.lvTables->findItems("Customers", Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QWidget* view = designer.lvTables->viewport();
    const QPoint start = designer.lvTables->visualItemRect(items[0]).center();
    plxtest::DropAt(designer.QueryDesigner->pbArea, QPoint(40, 40));
    QTest::mousePress(view, Qt::LeftButton, {}, start);
    QTest::mouseMove(view, start + QPoint(2, 0));
    QTest::mouseMove(view, start + QPoint(QApplication::startDragDistance() + 4, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, start);
    ASSERT_NE(designer.QueryDesigner->TableBox("Customers"), nullptr);
    QTest::mouseClick(designer.QueryDesigner->btnGenerateQuery, Qt::LeftButton);
    composed = designer.SQLQuery();
    QTest::mouseClick(designer.btnOK, Qt::LeftButton);
  });
  TMessageCapture messages;
  Show([&](TQueryEditorForm& f) {
    Click(f.DatasetInsert1);
    TypeName("Customers");
    QTest::mouseClick(f.btnQueryDesigner, Qt::LeftButton);
    ASSERT_FALSE(composed.empty());
    EXPECT_EQ(plat::widgets::MemoText(f.txtQuery), composed);
    f.chkValidate->setChecked(true);
    Click(f.DatasetPost1);
    EXPECT_EQ(Table().State(), TableState::Browse);
  });
  EXPECT_TRUE(messages.Texts().empty()) << messages.Texts()[0];
  const std::string stored = Stored().back();
  EXPECT_EQ(stored.rfind("5 Customers | SELECT ", 0), 0u) << stored;
  EXPECT_NE(stored.find("FROM \"Customers\""), std::string::npos) << stored;
}

// A double click in the settings dialog's list of data sources shows the
// editor; the list shows what it stored afterwards.
TEST_F(QueryEditor, SettingsDialogListShowsTheEditor) {
  StartWithSqliteFacts();
  onModal("QueryEditorForm", [&](TForm&) {
    Click(Form().DatasetInsert1);
    TypeName("Added");
    TypeQuery("SELECT 6");
    Click(Form().DatasetPost1);
    QTest::mouseClick(Form().btnOK, Qt::LeftButton);
  });
  int shown = 0;
  onModal("ConfigForm", [&](TForm& f) {
    auto* list = control<QTreeWidget>(&f, "lvFactSources");
    ASSERT_EQ(list->topLevelItemCount(), 4);
    const QRect r = list->visualItemRect(list->topLevelItem(1));
    // The press of a double click's first half, then the double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    shown = list->topLevelItemCount();
    f.Close();
  });
  Desktop->ConfigForm()->ShowDataSources();
  EXPECT_EQ(shown, 5);
  EXPECT_EQ(Stored().back(), "5 Added | SELECT 6");
  EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
}

// The main window's "Data Sources" shows the editor; after OK the cube
// records carry what was stored.
TEST_F(QueryEditor, MainWindowDataSourcesShowsTheEditor) {
  StartWithSqliteFacts();
  onModal("QueryEditorForm", [&](TForm&) {
    EXPECT_EQ(Selected(), "1 Orders");
    Click(Form().DatasetEdit1);
    TypeQuery("SELECT 7");
    QTest::mouseClick(Form().btnOK, Qt::LeftButton);
  });
  Desktop->MainForm()->Actions().Action("actDataSources")->trigger();
  EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
  EXPECT_EQ(Stored().front(), "1 Orders | SELECT 7");
  ASSERT_GE(Desktop->Repository().CubeList().Count(), 1);
  EXPECT_EQ(Desktop->Repository().CubeList().Items(0)->SqlQuery, "SELECT 7");
}

}  // namespace
