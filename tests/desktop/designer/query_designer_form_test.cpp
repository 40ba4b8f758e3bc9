// The query designer window as the program creates it: its control tables
// and the relation dialog's, the schema box and table list per kind of fact
// database, tables dragged from the list onto the frame, and the text OK
// hands back.

#include "desktop/designer/query_designer_form.h"

#include <QSplitterHandle>
#include <QTreeWidget>

#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/widgets/list_view.h"
#include "tests/desktop/designer/designer_fixture.h"
#include "tests/desktop/editor/cube_editor_fixture.h"
#include "tests/desktop/forms/control_table.h"
#include "tests/desktop/forms/desktop_fixture.h"

namespace {

using plat::widgets::mrCancel;
using plat::widgets::mrOk;
using plxtest::control;
using plxtest::DesktopTest;
using plxtest::DropAt;
using plxtest::ExpectTable;
using plxtest::onModal;
using plxtest::TForm;
using plxtest::TPanel;

// The table names of the window's list, in list order.
std::vector<std::string> Tables(const TQueryDesignerForm& form) {
  std::vector<std::string> names;
  for (int i = 0; i < form.lvTables->topLevelItemCount(); ++i)
    names.push_back(form.lvTables->topLevelItem(i)->text(0).toStdString());
  return names;
}

std::vector<std::string> Schemas(const TQueryDesignerForm& form) {
  std::vector<std::string> names;
  for (int i = 0; i < form.cmbSchema->count(); ++i)
    names.push_back(form.cmbSchema->itemText(i).toStdString());
  return names;
}

// Drags the list item of a table onto the designer area, as a user does
// with the mouse.
void DragTable(TQueryDesignerForm& form, const std::string& table, QWidget* target,
               const QPoint& at) {
  const QList<QTreeWidgetItem*> items =
      form.lvTables->findItems(QString::fromStdString(table), Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1) << table;
  QWidget* view = form.lvTables->viewport();
  const QPoint start = form.lvTables->visualItemRect(items[0]).center();
  DropAt(target, at);
  QTest::mousePress(view, Qt::LeftButton, {}, start);
  QTest::mouseMove(view, start + QPoint(2, 0));
  QTest::mouseMove(view, start + QPoint(QApplication::startDragDistance() + 4, 0));
  QTest::mouseRelease(view, Qt::LeftButton, {}, start);
}

class QueryDesignerWindow : public DesktopTest {
 protected:
  void StartWith(const std::string& kind, const std::string& host, int port,
                 const std::string& user, const std::string& password,
                 const std::string& database) {
    MakeLocalProgram();
    WriteServerSettings(kind, host, port, user, password, database);
    Start();
  }
  TQueryDesignerForm& Form() { return *Desktop->QueryDesignerForm(); }
  const TDatabaseInfo& Facts() { return Desktop->Repository().DbInfo(); }
};

TEST_F(QueryDesignerWindow, ControlTables) {
  plxtest::SqliteFacts facts;
  StartWith("SQLite", "", 0, "", "", facts.Path);
  TQueryDesignerForm& form = Form();
  EXPECT_STREQ(form.metaObject()->className(), "TQueryDesignerForm");
  EXPECT_EQ(form.objectName(), "QueryDesignerForm");
  ExpectTable(form, "Query Designer",
              {{"pnlLeftMenu", "QWidget", ""},
               {"lblSchema", "QLabel", "Schema"},
               {"cmbSchema", "QComboBox", ""},
               {"lvTables", "QTreeWidget", ""},
               {"Splitter1", "QSplitterHandle", ""},
               {"pnlBottom", "QWidget", ""},
               {"btnOK", "QPushButton", "&OK"},
               {"btnCancel", "QPushButton", "&Cancel"},
               {"QueryDesigner", "TQueryDesigner", ""},
               {"tlbToolbox", "QToolBar", ""},
               {"btnGenerateQuery", "QToolButton", "Generate Query"},
               {"btnDeleteTable", "QToolButton", "Delete Table"},
               {"btnClear", "QToolButton", "Clear "},
               {"pnlDesigner", "QWidget", ""},
               {"scbDesigner", "TScrollBox", ""},
               {"txtSqlQuery", "QPlainTextEdit", ""}});
  EXPECT_EQ(form.size(), QSize(958, 605));
  form.show();
  EXPECT_EQ(form.pnlLeftMenu->width(), 185);
  EXPECT_EQ(form.pnlBottom->height(), 35);
  form.hide();
  EXPECT_EQ(form.lvTables->headerItem()->text(0), "Tables");
  EXPECT_EQ(form.lvTables->columnWidth(0), 180);
  EXPECT_FALSE(form.cmbSchema->isEditable());
  TQueryDesigner& frame = *form.QueryDesigner;
  EXPECT_TRUE(frame.txtSqlQuery->isReadOnly());
  EXPECT_EQ(control<QSplitterHandle>(&frame, "Splitter1")->height(), 15);
  EXPECT_EQ(frame.txtSqlQuery->palette().color(QPalette::Text), QColor(Qt::blue));
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(control<TPanel>(&frame, ("Node" + std::to_string(i)).c_str())->Color(),
              QColor(0x80, 0x80, 0x80));

  TQueryDesignerDialog& dialog = *Desktop->QueryDesignerDialog();
  EXPECT_EQ(dialog.objectName(), "QueryDesignerDialog");
  ExpectTable(dialog, "Configure Relation",
              {{"grbConfigure", "QGroupBox", "Configure Relation"},
               {"lblSourceField", "QLabel", "Source Field"},
               {"cmbSourceField", "QComboBox", ""},
               {"lblForeignTable", "QLabel", "Foreign Table"},
               {"cmbForeignTable", "QComboBox", ""},
               {"lblForeignKey", "QLabel", "Key Field"},
               {"cmbValueMember", "QComboBox", ""},
               {"lblDisplayField", "QLabel", "Add Select Field"},
               {"cmbDisplayMember", "QComboBox", ""},
               {"btnAddField", "QPushButton", "+"},
               {"btnDel", "QToolButton", "-"},
               {"pnlSelectFields", "QWidget", ""},
               {"pnlBottom", "QWidget", ""},
               {"btnAccept", "QPushButton", "OK"},
               {"btnCancel", "QPushButton", "Cancel"}});
  EXPECT_EQ(dialog.size(), QSize(342, 206));
  EXPECT_TRUE(dialog.btnAccept->isDefault());
  EXPECT_TRUE(control<QWidget>(&dialog, "btnDel")->isHidden());
  // The relation pictures of the main window: 7 x 12 arrows, a 12 x 12 marker.
  EXPECT_EQ(Desktop->MainForm()->ArrowImageLeft().size(), QSize(7, 12));
  EXPECT_EQ(Desktop->MainForm()->ArrowImageRight().size(), QSize(7, 12));
  EXPECT_EQ(Desktop->MainForm()->RectImage().size(), QSize(12, 12));
}

// SQLite: the schema is the file's base name, the list has no
// sqlite_sequence; a table dragged from the list lands at the drop point; a
// drag from elsewhere is refused; OK hands back the generated text, Cancel
// the cancel result, and the boxes stay between showings.
TEST_F(QueryDesignerWindow, SqliteDragGenerateAndOk) {
  plxtest::SqliteFacts facts;
  StartWith("SQLite", "", 0, "", "", facts.Path);
  TQueryDesignerForm& form = Form();
  TQueryDesigner& frame = *form.QueryDesigner;
  std::string generated;
  onModal("QueryDesignerForm", [&](TForm&) {
    EXPECT_EQ(Schemas(form), std::vector<std::string>{"facts"});
    EXPECT_EQ(form.cmbSchema->currentText(), "facts");
    EXPECT_EQ(Tables(form), (std::vector<std::string>{"Customers", "Employees", "Order", "Orders",
                                                      "OrdersLines", "Regions"}));
    DragTable(form, "Orders", frame.pbArea, QPoint(60, 50));
    TPanel* box = frame.TableBox("Orders");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->pos(), QPoint(60, 50));
    // A list item dropped on a box, or a column row on the designer area,
    // is refused.
    DragTable(form, "Customers", TQueryDesigner::TitleBar(box), QPoint(3, 3));
    EXPECT_EQ(frame.TableBox("Customers"), nullptr);
    plxtest::Designer::DragRow(TQueryDesigner::ColumnRow(box, "Freight"), frame.pbArea,
                               QPoint(400, 300));
    EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
    QTest::mouseClick(frame.btnGenerateQuery, Qt::LeftButton);
    generated = frame.SqlQuery();
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
  });
  ASSERT_EQ(form.ShowModal(Facts()), mrOk);
  EXPECT_EQ(form.SQLQuery(), generated);
  EXPECT_EQ(generated.substr(0, 34), "SELECT \r\n    \"Orders\".\"OrderID\",\r\n");
  EXPECT_NE(generated.find("\r\n\r\nFROM \"Orders\"\r\n"), std::string::npos) << generated;

  onModal("QueryDesignerForm", [&](TForm&) {
    EXPECT_NE(frame.TableBox("Orders"), nullptr);
    QTest::mouseClick(form.btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(form.ShowModal(Facts()), mrCancel);
  EXPECT_EQ(form.SQLQuery(), generated);
}

// A query of two tables that both have a column OrderID, built in the
// window as a user builds it: OrdersLines and Orders dragged from the list,
// the relation dropped from OrdersLines.OrderID onto Orders.OrderID with
// Orders' OrderID added as a select field, Generate Query, OK. The
// statement names the later OrderID after its table, and a cube on it (the
// text put into the cube's fact source) has that name for its field, not a
// number the cube would give a second "OrderID".
class QueryDesignerCube : public plxtest::CubeEditorTest {};

TEST_F(QueryDesignerCube, SameNamedColumnsOfTwoTablesBecomeDistinctCubeFields) {
  UseSqliteFacts();
  Facts->ExecSQL(plxtest::kSqliteFactSchema);
  Facts->ExecSQL(plxtest::kFactRows);
  // The line of order 9 has no order: the inner join drops it.
  Facts->ExecSQL("INSERT INTO OrdersLines VALUES (1, 1, 5), (1, 2, 3), (2, 1, 4), (9, 1, 1)");
  StartEditor();
  TQueryDesignerForm& form = *Desktop->QueryDesignerForm();
  TQueryDesigner& frame = *form.QueryDesigner;
  bool related = false;
  onModal("QueryDesignerForm", [&](TForm&) {
    DragTable(form, "OrdersLines", frame.pbArea, QPoint(30, 30));
    DragTable(form, "Orders", frame.pbArea, QPoint(400, 30));
    ASSERT_NE(frame.TableBox("OrdersLines"), nullptr);
    ASSERT_NE(frame.TableBox("Orders"), nullptr);
    onModal("QueryDesignerDialog", [&](TForm& f) {
      auto& dialog = static_cast<TQueryDesignerDialog&>(f);
      related = dialog.cmbForeignTable->currentText() == "Orders";
      dialog.cmbDisplayMember->setCurrentIndex(dialog.cmbDisplayMember->findText("OrderID"));
      QTest::mouseClick(dialog.btnAddField, Qt::LeftButton);
      QTest::mouseClick(dialog.btnAccept, Qt::LeftButton);
    });
    plxtest::Designer::DragRow(TQueryDesigner::ColumnRow(frame.TableBox("OrdersLines"), "OrderID"),
                               TQueryDesigner::ColumnRow(frame.TableBox("Orders"), "OrderID"));
    // The statement is generated for the box selected last.
    QWidget* title = TQueryDesigner::TitleBar(frame.TableBox("OrdersLines"));
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(frame.TableBox("OrdersLines"), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::mouseClick(frame.btnGenerateQuery, Qt::LeftButton);
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
  });
  ASSERT_EQ(form.ShowModal(Desktop->Repository().DbInfo()), mrOk);
  EXPECT_TRUE(related);
  const std::string sql = form.SQLQuery();
  ASSERT_NE(sql.find("INNER JOIN"), std::string::npos) << sql;
  EXPECT_NE(sql.find("\"t1\".\"OrderID\" AS \"Orders_OrderID\""), std::string::npos) << sql;

  SetFactSql(sql);
  Open();
  Editor->Action("actProcessCube")->trigger();
  ASSERT_TRUE(Editor->Cube()->Active());
  EXPECT_EQ(CubeRows(), 3);
  TplxSlice& slice = *Editor->Slice();
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < slice.SliceFieldCount(); ++i)
    names.push_back(slice.SliceField(i)->FieldName());
  EXPECT_EQ(names, (std::vector<std::string>{"OrderID", "Orders_OrderID", "LineNo", "Qty"}));
}

using QueryDesignerWindowMariaDb = plxtest::MariaDbFacts;

// MariaDB: the schema box holds the connection's database name exactly; a
// dropped table brings the tables its foreign keys name.
TEST_F(QueryDesignerWindowMariaDb, SchemaAndReferencedTables) {
  plxtest::FreshQt qt;
  const std::string dir = plat::CreateUniqueTempFolder("", "plx-designer-");
  std::ofstream(dir + "Pellandrix.ini") << "";
  {
    const std::unique_ptr<TGlobal> settings = TGlobal::Load(dir);
    TDesktop desktop(*settings);
    TQueryDesignerForm form(desktop);
    onModal("QueryDesignerForm", [&](TForm&) {
      EXPECT_EQ(Schemas(form), std::vector<std::string>{Db->Name});
      EXPECT_EQ(Tables(form), (std::vector<std::string>{"Customers", "Employees", "Order", "Orders",
                                                        "OrdersLines", "Regions"}));
      DragTable(form, "OrdersLines", form.QueryDesigner->pbArea, QPoint(30, 30));
      for (const char* table : {"OrdersLines", "Orders", "Customers", "Employees", "Regions"})
        EXPECT_NE(form.QueryDesigner->TableBox(table), nullptr) << table;
      QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    });
    EXPECT_EQ(form.ShowModal(Info), mrCancel);
  }
  plat::DeleteFolder(dir);
}

}  // namespace
