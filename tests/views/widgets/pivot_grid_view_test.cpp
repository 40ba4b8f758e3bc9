// The pivot grid control as a user meets it: the real widget (offscreen)
// over a real slice of a cube loaded from a SQLite table, driven by mouse
// events; what it draws is read back from the window's pixels.

#include "views/widgets/pivot_grid_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "engine/cube/base/formats.h"
#include "engine/cube/base/xml.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/rules/continuous_rule.h"
#include "engine/slice/rules/range_highlight.h"
#include "engine/slice/rules/theme_style.h"
#include "engine/slice/slice/slice_field.h"
#include "tests/platform/widgets/qt_app.h"
#include "tests/views/grid/pivot_test_support.h"
#include "views/widgets/pivot_grid_view_support.h"

namespace {

using views::widgets::TPivotGridView;
using Area = TPivotGridView::TArea;
using plx_pivot_test::TSalesPivot;

// The measure written with thousands separators and two decimals.
TplxMeasureField& WithGroupedDecimals(TplxMeasureField& AMeasure) {
  TplxFormat format(*AMeasure.GetDisplayFormat());
  format.TypeFormat().SetKind(fkNumeric);
  format.TypeFormat().SetFormatStr("%2.2n");
  AMeasure.SetDisplayFormat(format);
  return AMeasure;
}

class PivotGridViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plxtest::FreshQtApp();
    View = std::make_unique<TPivotGridView>();
    View->resize(700, 400);
    View->SetSlice(T.slice.get());
    View->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.get()));
  }
  void TearDown() override { View.reset(); }

  QImage Picture() {
    QImage image(View->viewport()->size(), QImage::Format_RGB32);
    QPainter p(&image);
    View->Render(p, QRect());
    return image;
  }
  // Captions of the buttons of an area, in place order.
  std::vector<std::string> Buttons(Area AArea) const {
    std::vector<std::string> out;
    for (const auto& b : View->FieldButtons())
      if (b.Area == AArea) out.push_back(b.Caption.toStdString());
    return out;
  }
  // Drags a field button with the mouse to a point of the viewport.
  void Drag(const QString& ACaption, const QPoint& ATo) {
    const TPivotGridView::TFieldButton* b = View->FindFieldButton(ACaption);
    ASSERT_NE(b, nullptr) << ACaption.toStdString();
    const QPoint from = b->Rect.center();
    QWidget* port = View->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, from);
    QTest::mouseMove(port, from + QPoint(8, 8));
    QTest::mouseMove(port, ATo);
    QTest::mouseRelease(port, Qt::LeftButton, {}, ATo);
  }
  // The first header cell of the row headers' first level that is no total.
  const views::grid::HeaderCell* FirstRowHeader() const {
    for (const auto& c : View->Grid()->RowHeader().Cells())
      if (c.Level == 0 && !c.IsTotal()) return &c;
    return nullptr;
  }
  std::string FirstRowText() const {
    const views::grid::HeaderCell* c = FirstRowHeader();
    return c ? c->Text : "<none>";
  }

  TSalesPivot T;
  std::unique_ptr<TPivotGridView> View;
};

TEST_F(PivotGridViewTest, ShowsTheSliceFieldsInTheirAreasAndEveryVisibleCell) {
  EXPECT_EQ(Buttons(Area::Rows), (std::vector<std::string>{"Region", "Product"}));
  EXPECT_EQ(Buttons(Area::Filter), std::vector<std::string>{});
  // The measures stand on the columns, before Year.
  EXPECT_EQ(Buttons(Area::Columns), (std::vector<std::string>{"Measures", "Year"}));

  const views::grid::PivotGrid& g = *View->Grid();
  ASSERT_TRUE(g.HasData());
  const QImage image = Picture();
  // Every data cell in the window is drawn, and only those.
  int inView = 0;
  for (int r = 0; r < g.RowCount(); ++r)
    for (int c = 0; c < g.ColCount(); ++c)
      if (View->DataCellRect(c, r).intersects(View->viewport()->rect())) ++inView;
  EXPECT_EQ(View->LastPaintedCells(), inView);
  EXPECT_GT(inView, 0);
  // A data cell's middle maps back to the cell; its frame is a $808080 line.
  int firstCol = -1, firstRow = -1;
  for (int r = 0; r < g.RowCount() && firstCol < 0; ++r)
    for (int c = 0; c < g.ColCount() && firstCol < 0; ++c)
      if (!g.DataCell(c, r).IsTotal && !g.DataCell(c, r).IsGrandTotal) {
        firstCol = c;
        firstRow = r;
      }
  ASSERT_GE(firstCol, 0);
  const QRect cell = View->DataCellRect(firstCol, firstRow);
  int col = -1, row = -1;
  ASSERT_TRUE(View->DataCellAt(cell.center(), col, row));
  EXPECT_EQ(col, firstCol);
  EXPECT_EQ(row, firstRow);
  // PLX_GRID_PNG names a file for a person to look at the picture.
  if (const char* out = std::getenv("PLX_GRID_PNG")) image.save(QString::fromLocal8Bit(out));
  EXPECT_EQ(QColor(image.pixel(cell.right(), cell.center().y())), QColor(128, 128, 128));
  EXPECT_EQ(QColor(image.pixel(cell.left() + 1, cell.top() + 1)), QColor(Qt::white));
}

TEST_F(PivotGridViewTest, DrawsOnlyTheCellsInViewOfALargeScrolledSlice) {
  // Every product on its own row for many regions: more rows than fit.
  std::vector<plx_pivot_test::TSale> sales;
  static std::vector<std::string> names;
  names.clear();
  for (int i = 0; i < 400; ++i) names.push_back("R" + std::to_string(1000 + i));
  for (int i = 0; i < 400; ++i)
    sales.push_back({2022 + i % 3, names[static_cast<std::size_t>(i)].c_str(), "Bolt", 1, 1.0 * i});
  TSalesPivot big(sales);
  View->SetSlice(big.slice.get());
  const views::grid::PivotGrid& g = *View->Grid();
  ASSERT_GE(g.RowCount(), 400);
  Picture();
  const int firstPaint = View->LastPaintedCells();
  EXPECT_LT(firstPaint, g.RowCount() * g.ColCount() / 10);
  View->ScrollTo(0, 300);
  EXPECT_EQ(View->FirstVisibleRow(), 300);
  Picture();
  EXPECT_LE(std::abs(View->LastPaintedCells() - firstPaint), g.ColCount());
  // The row header in view is the one of row 300.
  const QRect cell = View->DataCellRect(0, 300);
  EXPECT_GE(cell.top(), View->AreaRect(Area::Columns).bottom());
  int col = -1, row = -1;
  ASSERT_TRUE(View->DataCellAt(cell.center(), col, row));
  EXPECT_EQ(row, 300);
  View->SetSlice(nullptr);
}

TEST_F(PivotGridViewTest, AColumnIsAsWideAsItsWidestValueOrTheMeasuresWidthFromTheLayout) {
  // A grand total of the size of the demo cube's, and a year of small sums.
  TSalesPivot big({{2023, "North", "Bolt", 1, 1288749261.115},
                   {2023, "South", "Nut", 1, 1288749261.115},
                   {2024, "North", "Bolt", 1, 1.5},
                   {2024, "South", "Nut", 1, 2.25}});
  TplxMeasureField& measure = WithGroupedDecimals(*big.Measures()->GetMeasure(0));
  // A window with room for about one data column.
  View->resize(340, 400);
  View->SetSlice(big.slice.get());
  const views::grid::PivotGrid& g = *View->Grid();
  // Each value's text fits its cell with the cell's margins; the grand
  // total is drawn bold.
  const auto widest = [&](int ACol) {
    int need = 0;
    for (int r = 0; r < g.RowCount(); ++r) {
      const TplxMeasureCell cell = g.DataCell(ACol, r);
      QFont f = View->font();
      f.setBold(cell.IsGrandTotal);
      need = std::max(need,
                      QFontMetrics(f).horizontalAdvance(QString::fromStdString(cell.StrValue)) + 6);
    }
    return need;
  };
  const auto colOf = [&](const std::string& AText) {
    for (const auto& c : g.ColumnHeader().Cells())
      if (c.Text == AText || (AText.empty() && c.IsGrandTotal())) return c.Position;
    return -1;
  };
  const int year2023 = colOf("2023"), year2024 = colOf("2024"), all = colOf("");
  ASSERT_GE(year2023, 0);
  ASSERT_GE(year2024, 0);
  ASSERT_GE(all, 0);
  ASSERT_GT(widest(all), big.slice->DefaultColWidth()) << "the total needs more than the default";
  // Columns are fitted as they come into view.
  for (int c = 0; c < g.ColCount(); ++c) {
    View->ScrollTo(c, 0);
    EXPECT_GE(View->DataCellRect(c, 0).width(), widest(c)) << "column " << c;
  }
  // A column whose values fit keeps the slice's width.
  EXPECT_EQ(View->DataCellRect(year2024, 0).width(), big.slice->DefaultColWidth());
  // The grand total is drawn whole: nothing of its text touches the cell's
  // left edge, where a right-aligned text too long for its cell is cut.
  std::int32_t totalRow = -1;
  for (const auto& c : g.RowHeader().Cells())
    if (c.IsGrandTotal()) totalRow = c.Position;
  ASSERT_GE(totalRow, 0);
  View->ScrollTo(all, totalRow);
  const QRect cell = View->DataCellRect(all, totalRow);
  ASSERT_TRUE(View->viewport()->rect().contains(cell)) << "in view";
  const QImage image = Picture();
  if (const char* out = std::getenv("PLX_GRID_PNG")) image.save(QString::fromLocal8Bit(out));
  const QColor fill = image.pixelColor(cell.left() + 1, cell.top() + 1);
  for (int x = cell.left() + 1; x <= cell.left() + 3; ++x)
    for (int y = cell.top() + 1; y < cell.bottom(); ++y)
      ASSERT_EQ(image.pixelColor(x, y), fill) << x << "," << y;

  // The measure's own width widens its columns; a width below the values'
  // needs gives way to them.
  View->resize(1000, 400);
  measure.SetWidth(240);
  for (int c : {year2023, year2024, all}) EXPECT_EQ(View->DataCellRect(c, 0).width(), 240);
  big.Measures()->GetMeasure(0)->SetWidth(60);
  EXPECT_EQ(View->DataCellRect(year2024, 0).width(), 60);
  EXPECT_GE(View->DataCellRect(all, 0).width(), widest(all));
  View->SetSlice(nullptr);
}

// A value far wider than the window: its column grows to a third of the
// window and no more, its text cut with an ellipsis, so the columns beside
// it stay in view.
TEST_F(PivotGridViewTest, AHugeValueIsCutInAColumnOfAThirdOfTheWindowAndItsNeighboursStayInView) {
  TSalesPivot big({{2023, "North", "Bolt", 1, 1e300}, {2024, "South", "Nut", 1, 2.25}});
  WithGroupedDecimals(*big.Measures()->GetMeasure(0));
  View->resize(900, 400);
  View->SetSlice(big.slice.get());
  const views::grid::PivotGrid& g = *View->Grid();
  ASSERT_GT(View->FitBound(), big.slice->DefaultColWidth());
  int year2024 = -1;
  for (const auto& c : g.ColumnHeader().Cells())
    if (c.Text == "2024") year2024 = c.Position;
  ASSERT_GE(year2024, 0);
  for (int c = 0; c < g.ColCount(); ++c)
    EXPECT_LE(View->DataCellRect(c, 0).width(), View->FitBound()) << "column " << c;
  EXPECT_EQ(View->DataCellRect(year2024, 0).width(), big.slice->DefaultColWidth());
  EXPECT_LE(View->DataCellRect(year2024, 0).right(), View->viewport()->width());
  // The huge value is drawn (cut), not left out.
  int hugeRow = -1;
  for (int r = 0; r < g.RowCount() && hugeRow < 0; ++r)
    if (g.DataCell(0, r).StrValue.size() > 300) hugeRow = r;
  ASSERT_GE(hugeRow, 0);
  const QRect cell = View->DataCellRect(0, hugeRow);
  ASSERT_TRUE(View->viewport()->rect().contains(cell));
  const QImage image = Picture();
  if (const char* out = std::getenv("PLX_GRID_PNG")) image.save(QString::fromLocal8Bit(out));
  int dark = 0;
  for (int x = cell.left() + 1; x < cell.right(); ++x)
    for (int y = cell.top() + 1; y < cell.bottom(); ++y) dark += qGray(image.pixel(x, y)) < 100;
  EXPECT_GT(dark, 20);
  // A wider window lets the column grow with it.
  const int narrow = View->DataCellRect(0, 0).width();
  View->resize(1500, 400);
  EXPECT_GT(View->DataCellRect(0, 0).width(), narrow);
  EXPECT_LE(View->DataCellRect(0, 0).width(), View->FitBound());
  View->SetSlice(nullptr);
}

// The room a row header's text takes in its cell, in the font of its zone:
// the text, the fold button before a node that folds, the margins and the
// grid line.
int RowHeaderNeed(TPivotGridView& AView, const views::grid::HeaderCell& ACell) {
  const bool folds =
      !ACell.IsTotal() && ACell.NodeLevel >= 0 &&
      (ACell.Properties.Contains(pca_Expanded) || ACell.Properties.Contains(pca_Collapsed));
  const views::widgets::TPivotZone zone =
      ACell.IsTotal() ? views::widgets::pzTotalHeader : views::widgets::pzHeader;
  const QFont f = views::widgets::detail::ToQFont(AView.ZoneStyle(zone).Font(), AView.font());
  return QFontMetrics(f).horizontalAdvance(QString::fromStdString(ACell.Text)) + 7 +
         (folds ? 13 : 0);
}

// The widest need of a row-header level among the rows [AFrom, ATo), over
// the cells that stand in that column alone.
int LevelNeed(TPivotGridView& AView, int ALevel, int AFrom, int ATo) {
  int need = 0;
  for (const auto& c : AView.Grid()->RowHeader().Cells())
    if (c.Level == ALevel && c.LevelSpan == 1 && c.Position < ATo &&
        c.Position + c.PositionSpan > AFrom)
      need = std::max(need, RowHeaderNeed(AView, c));
  return need;
}

// The width of a field's button as its caption makes it: the caption, the
// padding and the drop-down.
int ButtonWidth(const TPivotGridView& AView, const char* ACaption) {
  return AView.fontMetrics().horizontalAdvance(QString::fromLatin1(ACaption)) + 22 + 14;
}

// The row headers grow to their texts as data columns do: a level whose
// texts are wider than its button takes their width, one whose texts fit
// keeps the button's, and a header far down the axis is shown whole once
// it is scrolled into view (the data moving right with it).
TEST_F(PivotGridViewTest, RowHeaderColumnsGrowToTheTextsOfTheRowsInView) {
  static std::vector<std::string> names;
  names.clear();
  for (int i = 0; i < 3000; ++i) names.push_back("Item " + std::to_string(10000 + i));
  names[1500] += " and more";
  std::vector<plx_pivot_test::TSale> sales;
  for (const std::string& n : names) sales.push_back({2023, "North", n.c_str(), 1, 1.0});
  sales.push_back({2023, "South", "Bolt and nut set, stainless", 1, 2.0});
  TSalesPivot big(sales);
  View->resize(900, 400);
  View->SetSlice(big.slice.get());
  const views::grid::PivotGrid& g = *View->Grid();
  const int rows = View->viewport()->height() / std::max(1, g.RowHeight(0));
  EXPECT_GE(View->RowHeaderWidth(1), LevelNeed(*View, 1, 0, rows));
  EXPECT_GT(View->RowHeaderWidth(1), ButtonWidth(*View, "Product"));
  // Texts that fit their button leave the column at the button's width.
  const int regionWidth =
      std::max(ButtonWidth(*View, "Region"), static_cast<int>(big.Y()->GetVisibleLevelSize(0)));
  ASSERT_LT(LevelNeed(*View, 0, 0, g.RowCount()), regionWidth);
  EXPECT_EQ(View->RowHeaderWidth(0), regionWidth);
  int longRow = -1;
  for (const auto& c : g.RowHeader().Cells())
    if (c.Text == names[1500]) longRow = c.Position;
  ASSERT_GT(longRow, 2 * rows);
  View->ScrollTo(0, longRow);
  EXPECT_GE(View->RowHeaderWidth(1), LevelNeed(*View, 1, longRow, longRow + 1));
  EXPECT_EQ(View->DataCellRect(0, longRow).left(),
            View->RowHeaderWidth(0) + View->RowHeaderWidth(1));
  View->SetSlice(nullptr);
}

// Past a third of the window the row headers share that third, the
// narrowest need served whole first, so the data stays in view however
// long the members are.
TEST_F(PivotGridViewTest, TheRowHeadersTogetherGrowToAThirdOfTheWindow) {
  const std::string huge(300, 'W');
  const std::string hugeToo(300, 'M');
  struct TCase {
    const char* Region;
    const char* Product;
  };
  for (const TCase c :
       {TCase{huge.c_str(), "Bolt and nut set, stainless"}, TCase{huge.c_str(), hugeToo.c_str()}}) {
    SCOPED_TRACE(c.Product);
    TSalesPivot big({{2023, c.Region, c.Product, 1, 1.0}, {2023, "North", "Nut", 1, 2.0}});
    View->resize(1200, 400);
    View->SetSlice(big.slice.get());
    const int bound = View->FitBound();
    const int region = View->RowHeaderWidth(0), product = View->RowHeaderWidth(1);
    EXPECT_LE(region + product, bound + 1);
    EXPECT_GE(region + product, bound - 1) << "the third is used";
    const int productNeed = LevelNeed(*View, 1, 0, View->Grid()->RowCount());
    if (productNeed < bound / 2)
      EXPECT_GE(product, productNeed);
    else
      EXPECT_NEAR(product, bound / 2, 1);
    EXPECT_LT(View->DataCellRect(0, 0).right(), View->viewport()->width()) << "data in view";
    View->SetSlice(nullptr);
  }
}

// Dragging the right border of a column header resizes the data column,
// and the border of a row-header column that column: the widths become the
// slice's (kept as given, narrower than the texts as well) and the columns
// after them move.
TEST_F(PivotGridViewTest, DraggingAColumnBorderResizesItAndTheSliceKeepsTheWidth) {
  const auto drag = [this](QPoint AFrom, int ABy) {
    QWidget* port = View->viewport();
    QTest::mouseMove(port, AFrom);
    EXPECT_EQ(port->cursor().shape(), Qt::SplitHCursor);
    QTest::mousePress(port, Qt::LeftButton, {}, AFrom);
    QTest::mouseMove(port, AFrom + QPoint(ABy / 2, 0));
    QTest::mouseMove(port, AFrom + QPoint(ABy, 0));
    QTest::mouseRelease(port, Qt::LeftButton, {}, AFrom + QPoint(ABy, 0));
  };
  const views::grid::PivotGrid& g = *View->Grid();
  ASSERT_GE(g.ColCount(), 2);
  // A data column: its header's right border, above the first data row.
  const QRect first = View->DataCellRect(0, 0);
  const int secondLeft = View->DataCellRect(1, 0).left();
  const int wide = first.width() + 45;
  drag(QPoint(first.left() + first.width(), first.top() - 4), 45);
  EXPECT_EQ(View->DataCellRect(0, 0).width(), wide);
  EXPECT_EQ(View->DataCellRect(1, 0).left(), secondLeft + 45);
  EXPECT_EQ(T.X()->GetCellSize(0), wide);
  EXPECT_TRUE(T.X()->HasOwnCellSize(0));
  // Narrower than its values: the user's width stays after the next layout.
  drag(QPoint(first.left() + wide, first.top() - 4), 12 - wide);
  View->Rebuild();
  EXPECT_EQ(View->DataCellRect(0, 0).width(), 12);
  EXPECT_EQ(T.X()->GetCellSize(0), 12);

  // The first row-header column (Region): its button and the data move.
  const TPivotGridView::TFieldButton* region = View->FindFieldButton("Region");
  ASSERT_NE(region, nullptr);
  const int buttonWidth = region->Rect.width();
  const int dataLeft = View->DataCellRect(0, 0).left();
  const QPoint border(region->Rect.right() + 2, first.top() + 4);
  drag(border, 60);
  View->Rebuild();
  region = View->FindFieldButton("Region");
  EXPECT_EQ(region->Rect.width(), buttonWidth + 60);
  // The data after the row headers (Product, alone under the bound now,
  // may take more of it).
  EXPECT_GE(View->DataCellRect(0, 0).left(), dataLeft + 60);
  EXPECT_EQ(View->DataCellRect(0, 0).left(), View->RowHeaderWidth(0) + View->RowHeaderWidth(1));
  EXPECT_EQ(T.Y()->GetVisibleLevelSize(0), buttonWidth + 62);
  // Narrower than its texts, the width the user gave stays after the next
  // layout, in a window of another size too.
  const int product = View->RowHeaderWidth(1);
  const QPoint productBorder(View->FindFieldButton("Product")->Rect.right() + 2, first.top() + 4);
  drag(productBorder, 30 - product);
  View->resize(1200, 400);
  View->Rebuild();
  EXPECT_EQ(View->RowHeaderWidth(1), 30);
  EXPECT_EQ(T.Y()->GetVisibleLevelSize(1), 30);
  // Away from the borders the cursor is the plain one.
  QTest::mouseMove(View->viewport(), View->DataCellRect(0, 0).center());
  EXPECT_NE(View->viewport()->cursor().shape(), Qt::SplitHCursor);
  View->SetSlice(nullptr);
}

TEST_F(PivotGridViewTest, DraggingFieldsMovesThemBetweenTheAreas) {
  int changes = 0;
  View->OnLayoutChanged = [&changes] { ++changes; };
  // Product from the rows to the filter area.
  Drag("Product", View->AreaRect(Area::Filter).center());
  EXPECT_EQ(Buttons(Area::Filter), std::vector<std::string>{"Product"});
  EXPECT_EQ(Buttons(Area::Rows), std::vector<std::string>{"Region"});
  EXPECT_EQ(T.slice->PageContainer()->Fields()->Count(), 1);
  EXPECT_EQ(T.Y()->Fields()->Count(), 1);
  // Year from the columns to the rows, before Region.
  const TPivotGridView::TFieldButton* region = View->FindFieldButton("Region");
  ASSERT_NE(region, nullptr);
  Drag("Year", region->Rect.topLeft() + QPoint(2, region->Rect.height() / 2));
  EXPECT_EQ(Buttons(Area::Rows), (std::vector<std::string>{"Year", "Region"}));
  ASSERT_EQ(T.Y()->Fields()->Count(), 2);
  EXPECT_EQ(T.Y()->Fields()->Items(0)->SliceField(), T.Field("Year"));
  // Product from the filter area back to the end of the rows.
  const TPivotGridView::TFieldButton* last = View->FindFieldButton("Region");
  Drag("Product", last->Rect.topRight() + QPoint(-2, last->Rect.height() / 2));
  EXPECT_EQ(Buttons(Area::Rows), (std::vector<std::string>{"Year", "Region", "Product"}));
  EXPECT_EQ(Buttons(Area::Filter), std::vector<std::string>{});
  // Within the rows: Year to the end.
  const TPivotGridView::TFieldButton* product = View->FindFieldButton("Product");
  Drag("Year", product->Rect.topRight() + QPoint(-2, product->Rect.height() / 2));
  EXPECT_EQ(Buttons(Area::Rows), (std::vector<std::string>{"Region", "Product", "Year"}));
  EXPECT_EQ(changes, 4);
  // The picture follows the slice: the first row header is a region.
  EXPECT_EQ(FirstRowText(), "North");
  // A drop outside every area and a drop on its own place change nothing.
  const TPivotGridView::TFieldButton* own = View->FindFieldButton("Region");
  Drag("Region", own->Rect.center() + QPoint(1, 0));
  EXPECT_EQ(Buttons(Area::Rows), (std::vector<std::string>{"Region", "Product", "Year"}));
  EXPECT_EQ(changes, 4);
}

TEST_F(PivotGridViewTest, TheMeasuresGoToTheFilterBandAndBackToEitherAxis) {
  ASSERT_TRUE(View->Grid()->HasData());
  // From the columns to the filter band: shown there, no values drawn.
  Drag("Measures", View->AreaRect(Area::Filter).center());
  EXPECT_EQ(T.Measures()->Container(), T.slice->PageContainer());
  EXPECT_EQ(Buttons(Area::Filter), std::vector<std::string>{"Measures"});
  EXPECT_EQ(Buttons(Area::Columns), std::vector<std::string>{"Year"});
  EXPECT_FALSE(View->Grid()->HasData());
  // A field dropped before it in the band stands before it.
  const TPivotGridView::TFieldButton* measures = View->FindFieldButton("Measures");
  ASSERT_NE(measures, nullptr);
  Drag("Year", measures->Rect.topLeft() + QPoint(2, measures->Rect.height() / 2));
  EXPECT_EQ(Buttons(Area::Filter), (std::vector<std::string>{"Year", "Measures"}));
  ASSERT_EQ(T.slice->PageContainer()->Fields()->Count(), 1);
  // To the end of the rows: the values come back, one row per product.
  const TPivotGridView::TFieldButton* product = View->FindFieldButton("Product");
  Drag("Measures", product->Rect.topRight() + QPoint(-2, product->Rect.height() / 2));
  EXPECT_EQ(T.Measures()->Container(), T.Y());
  EXPECT_EQ(Buttons(Area::Rows), (std::vector<std::string>{"Region", "Product", "Measures"}));
  EXPECT_EQ(Buttons(Area::Filter), std::vector<std::string>{"Year"});
  ASSERT_TRUE(View->Grid()->HasData());
  // And to the columns.
  Drag("Measures", View->AreaRect(Area::Columns).center());
  EXPECT_EQ(T.Measures()->Container(), T.X());
  EXPECT_EQ(Buttons(Area::Columns), std::vector<std::string>{"Measures"});
  EXPECT_TRUE(View->Grid()->HasData());
  // Without measures the pseudo-field has nothing to show on the page.
  Drag("Measures", View->AreaRect(Area::Filter).center());
  {
    TplxSliceBracket bracket(T.slice.get());
    T.Measures()->DeleteMeasures();
    bracket.Close({});
  }
  EXPECT_EQ(View->FindFieldButton("Measures"), nullptr);
}

TEST_F(PivotGridViewTest, TheDropDownOfAFieldFiltersItsMembers) {
  using plat::widgets::testing::control;
  using plat::widgets::testing::onModal;
  using plat::widgets::testing::UnexpectedModals;
  // The grand total of the sum, and the products shown, as the grid has them.
  const auto total = [this] {
    const views::grid::PivotGrid& g = *View->Grid();
    std::int32_t col = -1, row = -1;
    for (const auto& c : g.ColumnHeader().Cells())
      if (c.IsGrandTotal()) col = c.Position;
    for (const auto& c : g.RowHeader().Cells())
      if (c.IsGrandTotal()) row = c.Position;
    return col >= 0 && row >= 0 ? g.DataCell(col, row).Value.AsDouble() : -1.0;
  };
  const auto products = [this] {
    std::set<std::string> out;
    for (const auto& c : View->Grid()->RowHeader().Cells())
      if (c.Level == 1 && !c.IsTotal()) out.insert(c.Text);
    return out;
  };
  const auto sql = [this](const std::string& AWhere) {
    plat::db::Query q(T.connection.get(), "SELECT SUM(Amount) FROM sales" + AWhere);
    q.Open();
    return q.FieldAt(0).Value().AsDouble();
  };
  const auto openDropDown = [this](const QString& ACaption) {
    const TPivotGridView::TFieldButton* b = View->FindFieldButton(ACaption);
    ASSERT_NE(b, nullptr);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {},
                      QPoint(b->Rect.right() - 4, b->Rect.center().y()));
  };
  const auto checked = [](QListWidget* AList) {
    std::vector<std::string> out;
    for (int i = 0; i < AList->count(); ++i)
      if (AList->item(i)->checkState() == Qt::Checked)
        out.push_back(AList->item(i)->text().toStdString());
    return out;
  };
  const double all = total();
  EXPECT_DOUBLE_EQ(all, sql(""));

  // Every product, all checked; none leaves OK off; Nut alone filters.
  bool shown = false;
  onModal("plxFieldPopup", [&](plat::widgets::TForm& AForm) {
    shown = true;
    auto* values = control<QListWidget>(&AForm, "lstValues");
    // In the field's order.
    EXPECT_EQ(checked(values), (std::vector<std::string>{plx_pivot_test::kHostile, "Bolt",
                                                         "Glue \"Extra\"", "Nut"}));
    auto* ok = control<QPushButton>(&AForm, "btnOK");
    QTest::mouseClick(control<QPushButton>(&AForm, "btnSelectNone"), Qt::LeftButton);
    EXPECT_TRUE(checked(values).empty());
    EXPECT_FALSE(ok->isEnabled());
    // A click on an entry's text checks it.
    const QList<QListWidgetItem*> nut = values->findItems("Nut", Qt::MatchExactly);
    ASSERT_EQ(nut.size(), 1);
    const QRect r = values->visualItemRect(nut.front());
    QTest::mouseClick(values->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() + 40, r.center().y()));
    EXPECT_EQ(checked(values), std::vector<std::string>{"Nut"});
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  openDropDown("Product");
  ASSERT_TRUE(shown);
  EXPECT_EQ(products(), std::set<std::string>{"Nut"});
  EXPECT_DOUBLE_EQ(total(), sql(" WHERE Product = 'Nut'"));
  EXPECT_TRUE(T.Field("Product")->GetUVFilterActive());

  // Shown again with the filter; Escape changes nothing.
  shown = false;
  onModal("plxFieldPopup", [&](plat::widgets::TForm& AForm) {
    shown = true;
    auto* values = control<QListWidget>(&AForm, "lstValues");
    EXPECT_EQ(checked(values), std::vector<std::string>{"Nut"});
    QTest::mouseClick(control<QPushButton>(&AForm, "btnSelectAll"), Qt::LeftButton);
    QTest::keyClick(&AForm, Qt::Key_Escape);
  });
  openDropDown("Product");
  ASSERT_TRUE(shown);
  EXPECT_EQ(products(), std::set<std::string>{"Nut"});

  // A field of the filter band filters as well: Region without North.
  Drag("Region", View->AreaRect(Area::Filter).center());
  ASSERT_EQ(Buttons(Area::Filter), std::vector<std::string>{"Region"});
  onModal("plxFieldPopup", [&](plat::widgets::TForm& AForm) {
    auto* values = control<QListWidget>(&AForm, "lstValues");
    for (int i = 0; i < values->count(); ++i)
      if (values->item(i)->text() == "North") values->item(i)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(control<QPushButton>(&AForm, "btnOK"), Qt::LeftButton);
  });
  openDropDown("Region");
  EXPECT_DOUBLE_EQ(total(), sql(" WHERE Product = 'Nut' AND Region <> 'North'"));
  // Select all gives every product back.
  onModal("plxFieldPopup", [&](plat::widgets::TForm& AForm) {
    QTest::mouseClick(control<QPushButton>(&AForm, "btnSelectAll"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(&AForm, "btnOK"), Qt::LeftButton);
  });
  openDropDown("Product");
  EXPECT_DOUBLE_EQ(total(), sql(" WHERE Region <> 'North'"));
  EXPECT_FALSE(T.Field("Product")->GetUVFilteredValuesCount() > 0);
  EXPECT_TRUE(UnexpectedModals().empty());
}

// The search box shows the members whose captions contain the text in any
// letter case; select none then turns only those, the hidden keep theirs.
TEST_F(PivotGridViewTest, TheSearchBoxOfTheDropDownNarrowsTheMembersThatSelectAllAndNoneTurn) {
  using plat::widgets::testing::control;
  using plat::widgets::testing::onModal;
  const auto shown = [](QListWidget* AList) {
    std::vector<std::string> out;
    for (int i = 0; i < AList->count(); ++i)
      if (!AList->item(i)->isHidden()) out.push_back(AList->item(i)->text().toStdString());
    return out;
  };
  bool ran = false;
  onModal("plxFieldPopup", [&](plat::widgets::TForm& AForm) {
    ran = true;
    auto* values = control<QListWidget>(&AForm, "lstValues");
    auto* search = control<QLineEdit>(&AForm, "edtSearch");
    // The box has the keys at once.
    EXPECT_EQ(AForm.focusWidget(), search);
    QTest::keyClicks(search, "nU");
    EXPECT_EQ(shown(values), std::vector<std::string>{"Nut"});
    QTest::mouseClick(control<QPushButton>(&AForm, "btnSelectNone"), Qt::LeftButton);
    search->clear();
    EXPECT_EQ(shown(values).size(), 4u);
    // Quotes and markup are plain text to the search.
    QTest::keyClicks(search, "\"E");
    EXPECT_EQ(shown(values), std::vector<std::string>{"Glue \"Extra\""});
    QTest::keyClicks(search, "xtra\"x");
    EXPECT_TRUE(shown(values).empty());
    search->clear();
    QTest::keyClicks(search, "<IMG");
    EXPECT_EQ(shown(values), std::vector<std::string>{plx_pivot_test::kHostile});
    QTest::mouseClick(control<QPushButton>(&AForm, "btnOK"), Qt::LeftButton);
  });
  const TPivotGridView::TFieldButton* b = View->FindFieldButton("Product");
  ASSERT_NE(b, nullptr);
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {},
                    QPoint(b->Rect.right() - 4, b->Rect.center().y()));
  ASSERT_TRUE(ran);
  std::set<std::string> products;
  for (const auto& c : View->Grid()->RowHeader().Cells())
    if (c.Level == 1 && !c.IsTotal()) products.insert(c.Text);
  EXPECT_EQ(products, (std::set<std::string>{plx_pivot_test::kHostile, "Bolt", "Glue \"Extra\""}));
}

TEST_F(PivotGridViewTest, AClickOnAnAxisFieldTurnsItsSortAndAFoldButtonFoldsANode) {
  EXPECT_EQ(FirstRowText(), "North");
  const TPivotGridView::TFieldButton* region = View->FindFieldButton("Region");
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, region->Rect.center());
  EXPECT_EQ(T.Y()->Fields()->Items(0)->SortDirection(), plsd_Desc);
  EXPECT_EQ(FirstRowText(), "Z\xC3\xBCrich & Co");
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, region->Rect.center());
  EXPECT_EQ(T.Y()->Fields()->Items(0)->SortDirection(), plsd_Asc);

  // North has products under it; its fold button folds them into one row.
  const int rows = View->Grid()->RowCount();
  const views::grid::HeaderCell* north = FirstRowHeader();
  ASSERT_NE(north, nullptr);
  ASSERT_EQ(north->Text, "North");
  ASSERT_GT(north->PositionSpan, 1);
  const int span = north->PositionSpan;
  const QRect fold = View->FoldButtonRect(*north, false);
  ASSERT_FALSE(fold.isEmpty());
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, fold.center());
  // The products and North's total become one row.
  EXPECT_LT(View->Grid()->RowCount(), rows);
  EXPECT_GE(View->Grid()->RowCount(), rows - span);
  const views::grid::HeaderCell* folded = FirstRowHeader();
  ASSERT_NE(folded, nullptr);
  EXPECT_EQ(folded->Text, "North");
  EXPECT_TRUE(folded->Properties.Contains(pca_Collapsed));
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {},
                    View->FoldButtonRect(*folded, false).center());
  EXPECT_EQ(View->Grid()->RowCount(), rows);
}

TEST_F(PivotGridViewTest, FoldsNodesUnderTheMeasuresLevel) {
  // Measures on the rows first: the node levels sit one below.
  {
    TplxSliceBracket bracket(T.slice.get());
    T.Measures()->AddMeasure(T.Field("Quantity"), "Quantity", "Quantity", af_Sum);
    T.Measures()->SetContainer(T.Y());
    T.Measures()->SetPosition(0);
    bracket.Close({});
  }
  const int rows = View->Grid()->RowCount();
  const views::grid::HeaderBlock& block = View->Grid()->RowHeader();
  const views::grid::HeaderCell* target = nullptr;
  for (const auto& c : block.Cells())
    if (c.Text == "North" && c.PositionSpan > 1) {
      target = &c;
      break;
    }
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(View->ToggleExpanded(*target, false));
  EXPECT_LT(View->Grid()->RowCount(), rows);
}

TEST_F(PivotGridViewTest, DataCellsTakeTheZoneStyleAndTheHighlightRulesOfTheirMeasure) {
  // Values above 1,000 in salmon ($8080FF).
  TplxMeasureField* amount = T.Measures()->GetMeasure(0);
  auto* rule =
      static_cast<TplxRangeHighlight*>(amount->Highlights()->Add(&TplxRangeHighlight::ClassInfo));
  rule->Range().SetLowRange(1000);
  rule->Range().SetHighRange(1e12);
  rule->Style()->SetFillColor(plat::gfx::RGB(255, 128, 128));
  View->Rebuild();
  const views::grid::PivotGrid& g = *View->Grid();
  View->resize(1200, 800);
  const QImage image = Picture();
  int ruled = 0, plain = 0;
  for (int r = 0; r < g.RowCount(); ++r)
    for (int c = 0; c < g.ColCount(); ++c) {
      const QRect cell = View->DataCellRect(c, r);
      if (!View->viewport()->rect().contains(cell)) continue;
      const TplxMeasureCell m = g.DataCell(c, r);
      if (m.Value.IsEmptyOrNull()) continue;
      const QColor px(image.pixel(cell.left() + 1, cell.top() + 1));
      if (m.IsTotal || m.IsGrandTotal) continue;  // the rule applies to cells only
      if (m.Value.AsDouble() > 1000) {
        EXPECT_EQ(px, QColor(255, 128, 128)) << m.StrValue;
        ++ruled;
      } else {
        EXPECT_EQ(px, QColor(Qt::white)) << m.StrValue;
        ++plain;
      }
    }
  EXPECT_GT(ruled, 0);
  EXPECT_GT(plain, 0);
  // A zone style change repaints in its colour.
  View->ZoneStyle(views::widgets::pzData).SetFillColor(plat::gfx::RGB(0, 0, 255));
  const QImage blue = Picture();
  for (int r = 0; r < g.RowCount(); ++r) {
    const TplxMeasureCell m = g.DataCell(0, r);
    if (m.IsTotal || m.IsGrandTotal || m.Value.IsEmptyOrNull() || m.Value.AsDouble() > 1000)
      continue;
    const QRect cell = View->DataCellRect(0, r);
    EXPECT_EQ(QColor(blue.pixel(cell.left() + 1, cell.top() + 1)), QColor(0, 0, 255));
    break;
  }
}

TEST_F(PivotGridViewTest, AnIconRuleDrawsItsIconAtFullSizeInTheCell) {
  // Icons only, the cell's own text hidden: what a cell shows is the icon.
  TplxMeasureField* amount = T.Measures()->GetMeasure(0);
  auto* rule = static_cast<TplxContinuousHighlight*>(
      amount->Highlights()->Add(&TplxContinuousHighlight::ClassInfo));
  rule->SetKind(chkIconSet);
  rule->SetShowCellValue(false);
  View->Rebuild();
  View->resize(1200, 800);
  const views::grid::PivotGrid& g = *View->Grid();
  const QImage image = Picture();
  int cells = 0;
  for (int r = 0; r < g.RowCount(); ++r)
    for (int c = 0; c < g.ColCount(); ++c) {
      const QRect cell = View->DataCellRect(c, r);
      const TplxMeasureCell m = g.DataCell(c, r);
      if (!View->viewport()->rect().contains(cell) || m.MeasureIndex != 0 || m.IsTotal ||
          m.IsGrandTotal || m.Value.IsEmptyOrNull())
        continue;
      // The 16 x 16 icon stands at the cell's left edge, vertically centred.
      int marked = 0;
      for (int x = cell.left(); x < cell.left() + 16; ++x)
        for (int y = cell.top() + 1; y < cell.bottom(); ++y)
          if (QColor(image.pixel(x, y)) != QColor(Qt::white)) ++marked;
      EXPECT_GT(marked, 30) << m.StrValue;
      EXPECT_EQ(QColor(image.pixel(cell.right() - 4, cell.center().y())), QColor(Qt::white))
          << m.StrValue;
      ++cells;
    }
  EXPECT_GT(cells, 0);
}

TEST_F(PivotGridViewTest, ARuleWithAGradientPaintsItAcrossTheCell) {
  // Every value: red at the left edge running into blue at the right.
  TplxMeasureField* amount = T.Measures()->GetMeasure(0);
  auto* rule =
      static_cast<TplxRangeHighlight*>(amount->Highlights()->Add(&TplxRangeHighlight::ClassInfo));
  rule->Style()->SetFillColor(plat::gfx::RGB(255, 0, 0));
  rule->Style()->SetGradientColor(plat::gfx::RGB(0, 0, 255));
  rule->Style()->SetGradientDirection(tgdHorizontal);
  View->Rebuild();
  const views::grid::PivotGrid& g = *View->Grid();
  const QImage image = Picture();
  int cells = 0;
  for (int r = 0; r < g.RowCount() && cells == 0; ++r)
    for (int c = 0; c < g.ColCount() && cells == 0; ++c) {
      const QRect cell = View->DataCellRect(c, r);
      const TplxMeasureCell m = g.DataCell(c, r);
      if (!View->viewport()->rect().contains(cell) || m.MeasureIndex != 0 || m.IsTotal ||
          m.IsGrandTotal || m.Value.IsEmptyOrNull())
        continue;
      const QColor left(image.pixel(cell.left() + 1, cell.top() + 1));
      const QColor right(image.pixel(cell.right() - 2, cell.top() + 1));
      EXPECT_GT(left.red(), 200);
      EXPECT_LT(left.blue(), 55);
      EXPECT_LT(right.red(), 55);
      EXPECT_GT(right.blue(), 200);
      ++cells;
    }
  EXPECT_EQ(cells, 1);
}

TEST_F(PivotGridViewTest, TheFieldEditorPlacesAndTakesAwayFields) {
  using plat::widgets::testing::control;
  int changes = 0;
  View->OnLayoutChanged = [&changes] { ++changes; };
  const auto select = [](QListWidget* AList, const QString& ACaption) {
    const QList<QListWidgetItem*> items = AList->findItems(ACaption, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << ACaption.toStdString();
    AList->setCurrentItem(items.front());
  };
  plat::widgets::testing::onModal("plxFieldsEditor", [&](plat::widgets::TForm& f) {
    auto* fields = control<QListWidget>(&f, "lstFields");
    auto* rows = control<QListWidget>(&f, "lstRows");
    EXPECT_EQ(rows->count(), 2);
    EXPECT_EQ(control<QListWidget>(&f, "lstColumns")->count(), 1);
    select(fields, "Quantity");
    QTest::mouseClick(control<QPushButton>(&f, "btnToPage"), Qt::LeftButton);
    EXPECT_EQ(control<QListWidget>(&f, "lstPage")->count(), 1);
    select(rows, "Product");
    QTest::mouseClick(control<QPushButton>(&f, "btnToFields"), Qt::LeftButton);
    EXPECT_EQ(rows->count(), 1);
    QTest::mouseClick(control<QPushButton>(&f, "btnClose"), Qt::LeftButton);
  });
  View->ShowFieldsEditor();
  EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
  EXPECT_EQ(Buttons(Area::Filter), std::vector<std::string>{"Quantity"});
  EXPECT_EQ(Buttons(Area::Rows), std::vector<std::string>{"Region"});
  EXPECT_EQ(changes, 1);
}

TEST_F(PivotGridViewTest, ASliceThatGoesAwayLeavesAnEmptyGrid) {
  auto other = std::make_unique<TSalesPivot>();
  View->SetSlice(other->slice.get());
  ASSERT_NE(View->Grid(), nullptr);
  other.reset();
  EXPECT_EQ(View->Slice(), nullptr);
  EXPECT_EQ(View->Grid(), nullptr);
  Picture();
  EXPECT_EQ(View->LastPaintedCells(), 0);
  EXPECT_TRUE(View->FieldButtons().empty());
}

}  // namespace
