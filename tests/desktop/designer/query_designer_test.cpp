// The query designer frame: box geometry, the sizing nodes, moving and
// resizing with the mouse, relations drawn by dragging one column row onto
// another, removed with the right button, and the SELECT statement the frame
// generates, on SQLite and MariaDB fact databases.

#include <QScrollBar>
#include <QWheelEvent>

#include "platform/db/sqlite.h"
#include "tests/desktop/designer/designer_fixture.h"

namespace {

using plat::widgets::testing::TMessageCapture;
using plxtest::control;
using plxtest::Designer;
using plxtest::DropAt;
using plxtest::GrayNear;
using plxtest::MariaDbFacts;
using plxtest::onModal;
using plxtest::SqliteFacts;
using plxtest::TForm;
using plxtest::TPanel;

int Advance(const TQueryDesigner& frame, const std::string& text) {
  return frame.pbArea->fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

// Boxes are as wide as their longest column name measured last column
// first (10, then each name that is wider + 10), or as their title + 10,
// and wider where a name would not show whole beside the row's margin and
// the bevel (never by more than those 10 pixels); 20 pixels a column plus
// the title bar and the bevel high. Rows read
// top to bottom in column order under the title bar.
TEST(QueryDesignerFrame, BoxGeometry) {
  SqliteFacts facts;
  // G1: the middle column is the widest; the first is wider than the middle
  // one but not wider than the width the middle one gave.
  const std::string first = "Quantity_ordered_i", middle = "Quantity_ordered", last = "Qty";
  plat::db::SqliteConnection c(facts.Path);
  c.ExecSQL("CREATE TABLE G1 (" + first + " INT, " + middle + " INT, " + last + " INT);");
  c.ExecSQL("CREATE TABLE \"Line Items Of Every Order Placed\" (x INT, y INT);");
  Designer d(facts.Info);
  ASSERT_GT(Advance(d.Frame, first), Advance(d.Frame, middle));
  ASSERT_LE(Advance(d.Frame, first), Advance(d.Frame, middle) + 10);
  ASSERT_GT(Advance(d.Frame, middle), Advance(d.Frame, last) + 10);

  d.Frame.AddTable("facts", "G1", QPoint(20, 30));
  d.Frame.AddTable("facts", "Line Items Of Every Order Placed", QPoint(20, 200));
  struct Case {
    std::string Table;
    std::vector<std::string> Columns;
    int Width;
  };
  QLabel* title = TQueryDesigner::TitleBar(d.Box("G1"))->findChild<QLabel*>();
  const std::string longTitle = "Line Items Of Every Order Placed";
  const int titleWidth = title->fontMetrics().horizontalAdvance(QString::fromStdString(longTitle));
  for (const Case& k : {Case{"G1", {first, middle, last}, Advance(d.Frame, middle) + 10},
                        Case{longTitle, {"x", "y"}, titleWidth + 10}}) {
    SCOPED_TRACE(k.Table);
    TPanel* box = d.Box(k.Table);
    QWidget* bar = TQueryDesigner::TitleBar(box);
    if (k.Table == "G1") {
      // The first name is wider than the middle one, within its 10 pixels.
      EXPECT_GE(box->width(), k.Width);
      EXPECT_LE(box->width(), Advance(d.Frame, first) + 10);
      QLabel* name = d.Row("G1", first)->findChild<QLabel*>();
      EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width());
    } else {
      EXPECT_EQ(box->width(), k.Width);
    }
    EXPECT_EQ(box->height(), 20 * static_cast<int>(k.Columns.size()) + bar->height() + 2);
    EXPECT_EQ(bar->y(), box->frameWidth());
    int top = bar->y() + bar->height();
    for (const std::string& column : k.Columns) {
      TPanel* row = d.Row(k.Table, column);
      EXPECT_EQ(row->y(), top) << column;
      EXPECT_EQ(row->height(), 20);
      EXPECT_EQ(row->Color(), QColor(Qt::white));
      top += 20;
    }
  }
  // Boxes are named by the table's identifier-safe name.
  EXPECT_EQ(d.Box(longTitle)->objectName(), "LineItemsOfEveryOrderPlaced");
  EXPECT_EQ(d.Box("G1")->pos(), QPoint(20, 30));
  // A table already shown is not added again; one that does not exist is
  // an error in a message box, and the boxes stay.
  d.Frame.AddTable("facts", "G1", QPoint(400, 400));
  EXPECT_EQ(d.Box("G1")->pos(), QPoint(20, 30));
  TMessageCapture messages;
  d.Frame.AddTable("facts", "NoSuchTable", QPoint(400, 400));
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_NE(messages.Texts()[0].find("NoSuchTable"), std::string::npos) << messages.Texts()[0];
  EXPECT_EQ(d.BoxCount(), 2);
}

// The grey value of the darkest pixel the widget draws.
int Darkest(QWidget* AWidget) {
  const QImage shot = AWidget->grab().toImage();
  int darkest = 255;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) darkest = std::min(darkest, qGray(shot.pixel(x, y)));
  return darkest;
}

// Every column name shows whole, and it and the table's name in the title
// bar in the text colour of the window (not greyed); the statement pane is
// in a font of fixed width.
TEST(QueryDesignerFrame, ColumnNamesShowWholeAndDarkAndTheSqlPaneIsFixedWidth) {
  SqliteFacts facts;
  plat::db::SqliteConnection c(facts.Path);
  c.ExecSQL("CREATE TABLE W (CustomerID INT, WWWWWWWWWW INT, Quantity_ordered_i INT, i INT);");
  Designer d(facts.Info);
  d.Frame.resize(900, 600);
  d.Frame.show();
  d.Frame.AddTable("facts", "Orders", QPoint(20, 30));
  d.Frame.AddTable("facts", "W", QPoint(20, 300));
  int rows = 0;
  for (TPanel* box : d.Frame.pbArea->findChildren<TPanel*>(QString(), Qt::FindDirectChildrenOnly)) {
    EXPECT_LT(Darkest(TQueryDesigner::TitleBar(box)), 80) << box->Hint;
    for (TPanel* row : box->findChildren<TPanel*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (row->Tag != 1) continue;  // the column rows
      ++rows;
      SCOPED_TRACE(row->Hint);
      auto* label = row->findChild<QLabel*>();
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text().toStdString(), row->Hint);
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                label->contentsRect().width());
      EXPECT_GE(label->geometry().left(), 0);
      EXPECT_LE(label->geometry().right(), row->width() - 1);
      EXPECT_TRUE(label->isEnabled());
      // The letters are drawn dark, as the window's text.
      EXPECT_LT(Darkest(row), 80);
    }
  }
  EXPECT_GE(rows, 10);
  // A press on the name still reaches the row (it starts a drag there).
  TPanel* row = d.Row("W", "CustomerID");
  EXPECT_EQ(row->childAt(row->rect().center()), nullptr);
  EXPECT_TRUE(QFontInfo(d.Frame.txtSqlQuery->font()).fixedPitch());
  const QFontMetrics sql(d.Frame.txtSqlQuery->font());
  EXPECT_EQ(sql.horizontalAdvance("iiii"), sql.horizontalAdvance("MMMM"));
}

// The eight nodes sit around the selected box; pressing the title bar and
// moving drags the box, a node resizes it, the wheel moves the contents by
// 3 pixels, a click on the empty area clears the selection.
TEST(QueryDesignerFrame, NodesMoveAndResize) {
  SqliteFacts facts;
  Designer d(facts.Info);
  EXPECT_FALSE(d.Frame.btnGenerateQuery->isEnabled());
  EXPECT_FALSE(d.Frame.btnDeleteTable->isEnabled());
  d.Frame.AddTable("facts", "Customers", QPoint(40, 30));
  TPanel* box = d.Box("Customers");
  const auto expectNodes = [&] {
    const int l = box->x() - 2, t = box->y() - 2, r = box->x() + box->width() - 2;
    const int b = box->y() + box->height() - 2;
    const int cx = box->x() + box->width() / 2 - 2, cy = box->y() + box->height() / 2 - 2;
    const QPoint at[8] = {{l, t}, {cx, t}, {r, t}, {r, cy}, {r, b}, {cx, b}, {l, b}, {l, cy}};
    for (int i = 0; i < 8; ++i) {
      auto* node = control<QWidget>(&d.Frame, ("Node" + std::to_string(i)).c_str());
      SCOPED_TRACE(i);
      EXPECT_TRUE(node->isVisible());
      EXPECT_EQ(node->size(), QSize(5, 5));
      EXPECT_EQ(node->pos(), d.Frame.pbArea->mapTo(&d.Frame, at[i]));
    }
  };
  EXPECT_EQ(d.Frame.SelectedBox(), box);
  EXPECT_TRUE(d.Frame.btnGenerateQuery->isEnabled());
  EXPECT_TRUE(d.Frame.btnDeleteTable->isEnabled());
  expectNodes();

  // Drag by the title bar: the box follows the mouse.
  QWidget* title = TQueryDesigner::TitleBar(box);
  QTest::mousePress(title, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(box, QPoint(6, 6) + QPoint(30, 20));
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(6, 6));
  EXPECT_EQ(box->pos(), QPoint(40 + 30, 30 + 20));
  expectNodes();

  // Node 0 moves the left and top edges to the cursor, node 4 the right
  // and bottom ones.
  const QRect before = box->geometry();
  auto* node0 = control<QWidget>(&d.Frame, "Node0");
  QTest::mousePress(node0, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseMove(node0, QPoint(2, 2) - QPoint(10, 5));
  QTest::mouseRelease(node0, Qt::LeftButton);
  EXPECT_EQ(box->geometry(),
            QRect(QPoint(before.left() - 10, before.top() - 5), before.bottomRight()));
  auto* node4 = control<QWidget>(&d.Frame, "Node4");
  const QRect mid = box->geometry();
  QTest::mousePress(node4, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseMove(node4, QPoint(2, 2) + QPoint(25, 15));
  QTest::mouseRelease(node4, Qt::LeftButton);
  EXPECT_EQ(box->geometry(), QRect(mid.topLeft(), QSize(mid.width() + 25, mid.height() + 15)));
  expectNodes();
  // The rows follow the box's width.
  EXPECT_EQ(d.Row("Customers", "CompanyName")->width(), box->width() - 2 * box->frameWidth());

  // The wheel turned down moves the contents 3 pixels down; up, 3 up.
  const QPoint place = box->pos();
  // (Delivered to the scroll box's viewport, where a turn over the empty
  // area ends up.)
  QWidget* viewport = d.Frame.scbDesigner->viewport();
  const auto wheel = [&](int delta) {
    QWheelEvent e(QPointF(5, 5), viewport->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
  };
  wheel(-120);
  EXPECT_EQ(box->pos(), place + QPoint(0, 3));
  wheel(120);
  wheel(120);
  EXPECT_EQ(box->pos(), place - QPoint(0, 3));
  expectNodes();

  QTest::mouseClick(d.Frame.pbArea, Qt::LeftButton, {},
                    QPoint(d.Frame.pbArea->width() - 5, d.Frame.pbArea->height() - 5));
  EXPECT_EQ(d.Frame.SelectedBox(), nullptr);
  EXPECT_FALSE(d.Frame.btnGenerateQuery->isEnabled());
  EXPECT_FALSE(d.Frame.btnDeleteTable->isEnabled());
  EXPECT_FALSE(control<QWidget>(&d.Frame, "Node0")->isVisible());
}

// A drop of one column row onto another opens the relation dialog preset
// from the two rows; OK puts the join into the generated statement, which
// SQLite runs; the right button on the row removes it again.
TEST(QueryDesignerFrame, DroppedRelationJoinsUntilRemoved) {
  SqliteFacts facts;
  Designer d(facts.Info);
  d.Frame.AddTable("facts", "Orders", QPoint(20, 20));
  d.Frame.AddTable("facts", "Customers", QPoint(400, 20));
  // SQLite's foreign keys are not read: no relation, no join.
  d.Select("Orders");
  EXPECT_EQ(d.Generate().find("JOIN"), std::string::npos);

  bool shown = false;
  onModal("QueryDesignerDialog", [&](TForm& f) {
    shown = true;
    auto& dialog = static_cast<TQueryDesignerDialog&>(f);
    EXPECT_EQ(dialog.grbConfigure->title(), "Source: [Orders.CustomerID]");
    EXPECT_EQ(dialog.cmbSourceField->currentText(), "CustomerID");
    EXPECT_EQ(dialog.cmbForeignTable->currentText(), "Customers");
    EXPECT_EQ(dialog.cmbValueMember->currentText(), "CustomerID");
    EXPECT_EQ(dialog.cmbDisplayMember->count(), 3);
    EXPECT_EQ(dialog.cmbDisplayMember->currentText(), "");
    // The drag showed the accepting image last: the column name on $F0CAA6.
    auto* drag = dynamic_cast<TDragFieldObject*>(plat::widgets::CurrentDrag());
    EXPECT_NE(drag, nullptr);
    if (drag != nullptr) {
      plat::widgets::TDragImageList& images = *drag->GetDragImages();
      EXPECT_EQ(drag->DragText, "CustomerID");
      EXPECT_EQ(images.Count(), 2);
      EXPECT_EQ(images.DragImage(), 1);
      const QImage refused = images.Image(0).toImage(), accepted = images.Image(1).toImage();
      EXPECT_EQ(refused.size(), accepted.size());
      const QPoint corner(refused.width() - 1, refused.height() - 1);
      EXPECT_EQ(refused.pixelColor(corner), QColor(Qt::red));
      EXPECT_EQ(accepted.pixelColor(corner), QColor(0xA6, 0xCA, 0xF0));
    }
    dialog.cmbDisplayMember->setCurrentIndex(dialog.cmbDisplayMember->findText("CompanyName"));
    QTest::mouseClick(dialog.btnAddField, Qt::LeftButton);
    QTest::mouseClick(dialog.btnAccept, Qt::LeftButton);
  });
  TPanel* target = d.Row("Customers", "CustomerID");
  Designer::DragRow(d.Row("Orders", "CustomerID"), target);
  EXPECT_TRUE(shown);
  EXPECT_EQ(target->Color(), QColor(Qt::white));
  TTableInfo* orders = d.Frame.TableInfoList()->TableByName("Orders");
  ASSERT_EQ(orders->ImportedKeys().Count(), 1);
  const TImportedKey& key = *orders->ImportedKeys()[0];
  EXPECT_EQ(key.TableName, "Orders");
  EXPECT_EQ(key.ColumnName, "CustomerID");
  EXPECT_EQ(key.ForiegnSchema, "facts");
  EXPECT_EQ(key.ForiegnTableName, "Customers");
  EXPECT_EQ(key.ForiegnColumnName, "CustomerID");
  EXPECT_EQ(key.SelectFields.Lines(), std::vector<std::string>{"CompanyName"});
  EXPECT_TRUE(orders->FieldByName("CustomerID")->IsReference);

  // The line runs from the right edge of Orders to the left edge of
  // Customers, between the middles of the two rows.
  TPanel* from = d.Box("Orders");
  TPanel* to = d.Box("Customers");
  const QPoint p1(from->x() + from->width() + 5,
                  from->y() + d.Row("Orders", "CustomerID")->y() + 10);
  const QPoint p2(to->x() - 8, to->y() + target->y() + 10);
  EXPECT_TRUE(GrayNear(d.Frame.pbArea->grab().toImage(), (p1 + p2) / 2));

  d.Select("Orders");
  const std::string sql = d.Generate();
  EXPECT_NE(sql.find(" INNER JOIN  \"Customers\" t1 ON \"Orders\".\"CustomerID\" = "
                     "t1.\"CustomerID\"\r\n"),
            std::string::npos)
      << sql;
  EXPECT_NE(sql.find("    \"t1\".\"CompanyName\",\r\n"), std::string::npos) << sql;
  // The statement runs: the orders that have a customer, with its name.
  plat::db::SqliteConnection c(facts.Path);
  plat::db::Query q(&c, sql);
  std::vector<std::string> names;
  for (q.Open(); !q.Eof(); q.Next()) names.push_back(q.FieldByName("CompanyName").AsString());
  EXPECT_EQ(names, (std::vector<std::string>{"Alfa", "Bravo's"}));

  // The right button on the row removes the relation and its line.
  QTest::mouseClick(d.Row("Orders", "CustomerID"), Qt::RightButton);
  EXPECT_EQ(key.ColumnName, "");
  EXPECT_EQ(key.ForiegnTableName, "");
  EXPECT_TRUE(key.SelectFields.Empty());
  EXPECT_FALSE(orders->FieldByName("CustomerID")->IsReference);
  EXPECT_FALSE(GrayNear(d.Frame.pbArea->grab().toImage(), (p1 + p2) / 2));
  EXPECT_EQ(d.Generate().find("JOIN"), std::string::npos);
}

// Cancel leaves the keys as they were; a drop of a row on the empty area or
// on a box off its rows is refused; after Clear a table shows only the
// relations of the database again.
TEST(QueryDesignerFrame, CancelRefusedDropsAndClear) {
  SqliteFacts facts;
  Designer d(facts.Info);
  d.Frame.AddTable("facts", "Orders", QPoint(20, 20));
  d.Frame.AddTable("facts", "Customers", QPoint(400, 20));
  onModal("QueryDesignerDialog", [](TForm& f) {
    QTest::mouseClick(control<QPushButton>(&f, "btnCancel"), Qt::LeftButton);
  });
  Designer::DragRow(d.Row("Orders", "CustomerID"), d.Row("Customers", "CustomerID"));
  EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
  TTableInfo* orders = d.Frame.TableInfoList()->TableByName("Orders");
  EXPECT_EQ(orders->ImportedKeys().Count(), 0);
  EXPECT_EQ(d.Row("Customers", "CustomerID")->Color(), QColor(Qt::white));

  Designer::DragRow(d.Row("Orders", "CustomerID"), d.Frame.pbArea, QPoint(300, 400));
  Designer::DragRow(d.Row("Orders", "CustomerID"), TQueryDesigner::TitleBar(d.Box("Customers")),
                    QPoint(3, 3));
  EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
  EXPECT_EQ(d.BoxCount(), 2);

  onModal("QueryDesignerDialog", [](TForm& f) {
    QTest::mouseClick(control<QPushButton>(&f, "btnAccept"), Qt::LeftButton);
  });
  Designer::DragRow(d.Row("Orders", "CustomerID"), d.Row("Customers", "CustomerID"));
  EXPECT_EQ(orders->ImportedKeys().Count(), 1);
  d.Select("Orders");
  EXPECT_NE(d.Generate().find("INNER JOIN"), std::string::npos);

  QTest::mouseClick(d.Frame.btnClear, Qt::LeftButton);
  EXPECT_EQ(d.BoxCount(), 0);
  EXPECT_EQ(d.Frame.SqlQuery(), "");
  EXPECT_EQ(d.Frame.TableInfoList()->TableByName("Orders"), nullptr);
  d.Frame.AddTable("facts", "Orders", QPoint(20, 20));
  EXPECT_EQ(d.Frame.TableInfoList()->TableByName("Orders")->ImportedKeys().Count(), 0);
  EXPECT_EQ(d.Generate().find("JOIN"), std::string::npos);

  // Delete Table removes the selected box.
  QTest::mouseClick(d.Frame.btnDeleteTable, Qt::LeftButton);
  EXPECT_EQ(d.BoxCount(), 0);
  EXPECT_FALSE(d.Frame.btnDeleteTable->isEnabled());
}

using QueryDesignerMariaDb = MariaDbFacts;

// A table's foreign keys bring the tables they name, 50 pixels right of the
// new box at its top (two of them at the same point), depth first; a key of
// the table to itself adds nothing; lines point left when the target box
// lies left; after Clear only the database's own keys come back.
TEST_F(QueryDesignerMariaDb, NeighboursLinesAndClear) {
  Designer d(Info);
  const QPoint p(20, 20);
  d.Frame.AddTable(Db->Name, "Orders", p);
  EXPECT_EQ(d.BoxCount(), 4);
  TPanel* orders = d.Box("Orders");
  TPanel* customers = d.Box("Customers");
  const QPoint next(p.x() + orders->width() + 50, p.y());
  EXPECT_EQ(orders->pos(), p);
  EXPECT_EQ(customers->pos(), next);
  EXPECT_EQ(d.Box("Employees")->pos(), next);
  EXPECT_EQ(d.Box("Regions")->pos(), QPoint(next.x() + customers->width() + 50, p.y()));
  EXPECT_EQ(d.Frame.SelectedBox(), orders);
  EXPECT_EQ(d.Frame.TableInfoList()->Count(), 4);
  d.Frame.AddTable(Db->Name, "Orders", QPoint(300, 300));
  EXPECT_EQ(d.Frame.TableInfoList()->Count(), 4);

  // Customers moved left of Orders: the line leaves the left edge of
  // Orders and ends at the right edge of Customers plus the arrow's width.
  QPixmap left(7, 12), right(7, 12), marker(12, 12);
  left.fill(Qt::black);
  right.fill(Qt::black);
  marker.fill(Qt::black);
  d.Frame.SetArrowImageToLeft(left);
  d.Frame.SetArrowImageToRight(right);
  d.Frame.SetRectImage(marker);
  orders->move(400, 200);
  customers->move(20, 300);
  d.Frame.update();
  const int ys = orders->y() + d.Row("Orders", "CustomerID")->y() + 10;
  const int yt = customers->y() + d.Row("Customers", "CustomerID")->y() + 10;
  const QPoint from(orders->x() + 5, ys), to(customers->x() + customers->width() + 7 - 8, yt);
  const QImage picture = d.Frame.pbArea->grab().toImage();
  EXPECT_TRUE(GrayNear(picture, (from + to) / 2));
  // The marker at the start, the left arrow at the end (black pictures).
  EXPECT_EQ(picture.pixelColor(orders->x() - 3, ys), QColor(Qt::black));
  EXPECT_EQ(picture.pixelColor(to.x() + 1, yt), QColor(Qt::black));

  // A drawn relation: Orders.Freight to Regions.Code.
  onModal("QueryDesignerDialog", [](TForm& f) {
    auto& dialog = static_cast<TQueryDesignerDialog&>(f);
    EXPECT_EQ(dialog.grbConfigure->title(), "Source: [Orders.Freight]");
    EXPECT_EQ(dialog.cmbForeignTable->currentText(), "Regions");
    QTest::mouseClick(dialog.btnAccept, Qt::LeftButton);
  });
  Designer::DragRow(d.Row("Orders", "Freight"), d.Row("Regions", "Code"));
  TTableInfo* info = d.Frame.TableInfoList()->TableByName("Orders");
  ASSERT_EQ(info->ImportedKeys().Count(), 4);
  EXPECT_EQ(info->ImportedKeys()[3]->ForiegnSchema, Db->Name);
  d.Select("Orders");
  const std::string sql = d.Generate();
  EXPECT_NE(sql.find(" t4 ON "), std::string::npos) << sql;

  QTest::mouseClick(d.Frame.btnClear, Qt::LeftButton);
  d.Frame.AddTable(Db->Name, "Orders", p);
  info = d.Frame.TableInfoList()->TableByName("Orders");
  ASSERT_EQ(info->ImportedKeys().Count(), 3);
  for (const auto& k : info->ImportedKeys()) EXPECT_NE(k->ForiegnTableName, "Regions");
  d.Select("Orders");
  EXPECT_EQ(d.Generate().find(" t4 ON "), std::string::npos);
}

// The relation dialog on its own: an empty select field turns the box
// salmon, a second "+" of the same field says "Already Exists", "-" removes
// exactly its field, and the next showing starts from the fields passed.
TEST(QueryDesignerRelationDialog, SelectFields) {
  SqliteFacts facts;
  plxtest::FreshQt qt;
  TQueryDesignerDialog dialog;
  plat::StringList given;
  given.Add("Code");
  onModal("QueryDesignerDialog", [&](TForm&) {
    EXPECT_EQ(dialog.SelectFields.Lines(), std::vector<std::string>{"Code"});
    EXPECT_EQ(dialog.height(), 206 + 25);
    dialog.cmbForeignTable->setCurrentIndex(dialog.cmbForeignTable->findText("Customers"));
    dialog.cmbForeignTable->activated(dialog.cmbForeignTable->currentIndex());
    ASSERT_EQ(dialog.cmbDisplayMember->count(), 3);
    QTest::mouseClick(dialog.btnAddField, Qt::LeftButton);
    const QImage box = dialog.cmbDisplayMember->grab().toImage();
    EXPECT_EQ(box.pixelColor(box.width() / 3, box.height() / 2), QColor(255, 128, 128));
    EXPECT_EQ(dialog.SelectFields.Count(), 1);
    TMessageCapture messages;
    for (const char* field : {"CompanyName", "RegionID", "CompanyName"}) {
      dialog.cmbDisplayMember->setCurrentIndex(dialog.cmbDisplayMember->findText(field));
      QTest::mouseClick(dialog.btnAddField, Qt::LeftButton);
    }
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Already Exists"});
    EXPECT_EQ(dialog.SelectFields.Lines(),
              (std::vector<std::string>{"Code", "CompanyName", "RegionID"}));
    EXPECT_EQ(dialog.height(), 206 + 3 * 25);
    // The "-" of the CompanyName row.
    for (TPanel* row : dialog.pnlSelectFields->findChildren<TPanel*>()) {
      if (row->Hint == "CompanyName")
        QTest::mouseClick(row->findChild<QToolButton*>(), Qt::LeftButton);
    }
    EXPECT_EQ(dialog.SelectFields.Lines(), (std::vector<std::string>{"Code", "RegionID"}));
    QTest::mouseClick(dialog.btnAccept, Qt::LeftButton);
  });
  EXPECT_EQ(dialog.ShowModal(facts.Info, "facts", "Orders", "", "Regions", "RegionID", given),
            plat::widgets::mrOk);
  onModal("QueryDesignerDialog", [&](TForm&) {
    EXPECT_EQ(dialog.SelectFields.Lines(), std::vector<std::string>{"Code"});
    // No source field given: the first column is selected.
    EXPECT_EQ(dialog.cmbSourceField->currentText(), "OrderID");
    EXPECT_EQ(dialog.cmbValueMember->currentText(), "RegionID");
    int rows = 0;
    for (TPanel* row : dialog.pnlSelectFields->findChildren<TPanel*>()) rows += row->isVisible();
    EXPECT_EQ(rows, 1);
    QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(dialog.ShowModal(facts.Info, "facts", "Orders", "", "Regions", "RegionID", given),
            plat::widgets::mrCancel);
}

}  // namespace
