// The cube editor frame of the desktop program on its own, for the Xvfb
// suite: the program folder's settings and windows as the program creates
// them, a user who may edit cubes, and the frame showing the cube "Sales"
// of the repository, processed from its fact query, with Region on the page
// and the sum of Amount by Year. While it runs, the screen places of the
// grid's field buttons, areas and first data cell (with the width the slice
// keeps for that column, 0 for its default), the tool bar's buttons,
// the window the user works in (a modal window, an open menu or list, with
// their controls and entries), the slice's row and page fields, where the
// measures stand and the grand total's text are written to geometry.json in
// the folder (for xdotool). With --new-user the cube has Region on the page
// and nothing else, as a user finds it before the first measure. With
// --customers the rows are Region > Customer (a fact table of the script's
// with a Customer column) with the sum of Amount, and nothing on the page.
// With --save-layout the layout is saved into the cube's row through the
// frame's Save command and the program ends (no window is shown). With
// --save-layout-after FILE it prints "opened" once the cube is laid out,
// saves when FILE appears, prints each message the save showed (a line each)
// and ends: 0 when the layout was saved, 3 when not.
//
//   cube_editor_window FOLDER [--save-layout | --new-user | --customers |
//                              --save-layout-after FILE]

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <iostream>
#include <sstream>
#include <thread>

#include "desktop/app/desktop.h"
#include "desktop/app/repository_session.h"
#include "desktop/editor/cube_editor.h"
#include "desktop/forms/main_form.h"
#include "desktop/program/desktop_windows.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/theme_style.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/rtl/paths.h"
#include "platform/widgets/application.h"
#include "tests/desktop/xvfb/geometry.h"
#include "tests/platform/widgets/support/testing.h"
#include "views/grid/pivot_grid.h"
#include "views/widgets/pivot_grid_view.h"
#include "views/widgets/pivot_grid_view_support.h"

namespace {

using plxtest::Json;
using plxtest::Rect;

std::string Captions(const TplxFieldsContainer& AContainer) {
  std::string out = "[";
  for (std::int32_t i = 0; i < AContainer.Fields()->Count(); ++i)
    out += (i ? ", " : "") + Json(AContainer.Fields()->Items(i)->Caption());
  return out + "]";
}

// The text of the grand total's cell (the last measure's); null without values.
std::string GrandTotal(const views::widgets::TPivotGridView& AGrid) {
  const views::grid::PivotGrid* g = AGrid.Grid();
  if (g == nullptr || !g->HasData()) return "null";
  std::int32_t col = g->ColCount() - 1, row = g->RowCount() - 1;
  for (const views::grid::HeaderCell& c : g->ColumnHeader().Cells())
    if (c.IsGrandTotal()) col = c.Position + c.PositionSpan - 1;
  for (const views::grid::HeaderCell& c : g->RowHeader().Cells())
    if (c.IsGrandTotal()) row = c.Position + c.PositionSpan - 1;
  return Json(g->DataCell(col, row).StrValue);
}

// The first row header of the last row level in view (the grid scrolled to
// its top) that is not a total: its text, the width that text takes in the
// header font and the cell's rectangle, or null.
std::string LastLevelRowHeader(views::widgets::TPivotGridView& AGrid) {
  const views::grid::PivotGrid* g = AGrid.Grid();
  if (g == nullptr || !g->HasData() || g->RowHeader().Levels() < 1) return "null";
  const int level = g->RowHeader().Levels() - 1;
  const QRect port = AGrid.viewport()->rect();
  const int top = AGrid.DataCellRect(0, 0).top();
  for (int p = 0; p < g->RowHeader().Positions(); ++p) {
    const QRect row = AGrid.DataCellRect(0, p);
    if (row.bottom() > port.bottom()) break;
    const views::grid::HeaderCell* c = g->RowHeader().CellStartingAt(level, p);
    if (row.top() < top || c == nullptr || c->LevelSpan != 1 || c->IsTotal()) continue;
    int x = 0;
    for (int l = 0; l < level; ++l) x += AGrid.RowHeaderWidth(l);
    const QFont font = views::widgets::detail::ToQFont(
        AGrid.ZoneStyle(views::widgets::pzHeader).Font(), AGrid.font());
    const QString text = QString::fromStdString(c->Text);
    std::ostringstream s;
    s << "{\"text\": " << Json(c->Text)
      << ", \"width\": " << QFontMetrics(font).horizontalAdvance(text) << ", \"rect\": "
      << Rect(AGrid.viewport(), QRect(x, row.top(), AGrid.RowHeaderWidth(level), row.height()))
      << "}";
    return s.str();
  }
  return "null";
}

void WriteGeometry(const std::string& Folder, TCubeEditorEx& Editor) {
  views::widgets::TPivotGridView& grid = *Editor.Grid();
  QWidget* port = grid.viewport();
  using Area = views::widgets::TPivotGridView::TArea;
  std::ostringstream s;
  s << "{\"window\": " << (Editor.isVisible() ? Rect(&Editor, Editor.rect()) : "null")
    << ",\n \"buttons\": {";
  const char* sep = "";
  for (const auto& b : grid.FieldButtons()) {
    s << sep << Json(b.Caption.toStdString()) << ": " << Rect(port, b.Rect);
    sep = ", ";
  }
  s << "},\n \"filterArea\": " << Rect(port, grid.AreaRect(Area::Filter))
    << ", \"rowArea\": " << Rect(port, grid.AreaRect(Area::Rows))
    << ", \"columnArea\": " << Rect(port, grid.AreaRect(Area::Columns))
    << ",\n \"cell\": " << Rect(port, grid.DataCellRect(0, 0)) << ", \"cellSize\": "
    << (grid.Grid() != nullptr && grid.Grid()->HasData() &&
                Editor.Slice()->XAxisContainer()->HasOwnCellSize(0)
            ? Editor.Slice()->XAxisContainer()->GetCellSize(0)
            : 0)
    << ",\n \"rowHeader\": " << LastLevelRowHeader(grid)
    << ",\n \"rows\": " << Captions(*Editor.Slice()->YAxisContainer())
    << ", \"page\": " << Captions(*Editor.Slice()->PageContainer());
  s << ",\n \"toolbar\": {";
  sep = "";
  for (const QToolButton* b : Editor.findChildren<QToolButton*>())
    if (b->isVisible() && !b->objectName().isEmpty()) {
      s << sep << Json(b->objectName().toStdString()) << ": " << Rect(b);
      sep = ", ";
    }
  const TplxMeasuresContainer& measures = *Editor.Slice()->MeasuresContainer();
  const TplxFieldsContainer* at = measures.Container();
  s << "},\n \"measures\": {\"count\": " << measures.Count() << ", \"region\": "
    << Json(at == Editor.Slice()->XAxisContainer()   ? "X"
            : at == Editor.Slice()->YAxisContainer() ? "Y"
                                                     : "page")
    << "},\n \"total\": " << GrandTotal(grid)
    << ",\n \"modal\": " << plxtest::WindowControls(QApplication::activeModalWidget())
    << ",\n \"popup\": " << plxtest::WindowControls(QApplication::activePopupWidget()) << "}\n";
  plxtest::WriteGeometryFile(Folder, s.str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[2] : "";
  const bool saveLayout = argc == 3 && mode == "--save-layout";
  const bool newUser = argc == 3 && mode == "--new-user";
  const bool customers = argc == 3 && mode == "--customers";
  const bool saveAfter = argc == 4 && mode == "--save-layout-after";
  if (argc != 2 && !saveLayout && !newUser && !customers && !saveAfter) {
    std::cerr << "usage: cube_editor_window FOLDER [--save-layout | --new-user | --customers | "
                 "--save-layout-after FILE]\n";
    return 2;
  }
  const std::string folder = plat::IncludeTrailingPathDelimiter(argv[1]);
  plat::widgets::TApplication app(argc, argv);
  app.SetTitle("Pellandrix");
  const std::unique_ptr<TGlobal> settings = TGlobal::Load(folder);
  settings->UseCaching = false;
  TDesktop desktop(*settings);
  const TDesktopWindows windows(desktop);
  desktop.CurrentUser = std::make_unique<TUserInfo>();
  desktop.CurrentUser->UserGroup().CanEditCubes = true;
  TRepositorySession& repository = desktop.Repository();
  repository.FillCubeInfoList();
  TCubeEditorHost host;
  host.CubeInfosTable = &repository.CubeInfosTable();
  host.CubeList = &repository.CubeList();
  host.FillCubeInfoList = [&repository] { repository.FillCubeInfoList(); };
  TCubeEditorEx editor(desktop, host);
  editor.setWindowTitle(QStringLiteral("Cube Editor"));
  editor.resize(900, 560);
  editor.Show(&repository.DbInfo(), "Sales");
  editor.Action("actProcessCube")->trigger();
  {
    TplxSlice& slice = *editor.Slice();
    TplxSliceBracket bracket(&slice);
    if (customers) {
      slice.YAxisContainer()->InsertField(slice.SliceFieldByName("Region"), 0, "", "", true);
      slice.YAxisContainer()->InsertField(slice.SliceFieldByName("Customer"), 1, "", "", true);
    } else {
      slice.PageContainer()->AddFilterField(slice.SliceFieldByName("Region"), "", "");
      if (!newUser)
        slice.XAxisContainer()->InsertField(slice.SliceFieldByName("Year"), 0, "", "", true);
    }
    if (!newUser) {
      slice.MeasuresContainer()->AddMeasure(slice.SliceFieldByName("Amount"), "Sum of Amount",
                                            "Sum of Amount", af_Sum);
      slice.MeasuresContainer()->SetContainer(slice.XAxisContainer());
    }
    bracket.Close({});
  }
  if (saveLayout) {
    editor.Action("actSaveCube")->trigger();
    return editor.IsSliceChanged() ? 1 : 0;
  }
  if (saveAfter) {
    std::cout << "opened" << std::endl;
    while (!plat::FileExists(argv[3])) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    plat::widgets::testing::TMessageCapture capture;
    editor.Action("actSaveCube")->trigger();
    for (const std::string& text : capture.Texts()) {
      std::string line = text;
      for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
      std::cout << line << "\n";
    }
    std::cout.flush();
    return editor.IsSliceChanged() ? 3 : 0;
  }
  QTimer geometry;
  QObject::connect(&geometry, &QTimer::timeout, [&] { WriteGeometry(folder, editor); });
  geometry.start(100);
  return app.exec();
}
