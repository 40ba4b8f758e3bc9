// The cube editor frame of the desktop program on its own, for the Xvfb
// suite: the program folder's settings and windows as the program creates
// them, a user who may edit cubes, and the frame showing the cube "Sales"
// of the repository, processed from its fact query, with Region on the page
// and the sum of Amount by Year. While it runs, the screen places of the
// grid's field buttons, areas and first data cell, and the slice's row and
// page fields, are written to geometry.json in the folder (for xdotool).
// With --save-layout the layout is saved into the cube's row through the
// frame's Save command and the program ends (no window is shown).
//
//   cube_editor_window FOLDER [--save-layout]

#include <QAction>
#include <QTimer>
#include <fstream>
#include <iostream>
#include <sstream>

#include "desktop/app/desktop.h"
#include "desktop/editor/cube_editor.h"
#include "desktop/forms/main_form.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/rtl/paths.h"
#include "platform/widgets/application.h"
#include "views/widgets/pivot_grid_view.h"

namespace {

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Rect(const QWidget* w, const QRect& r) {
  const QPoint at = w->mapToGlobal(r.topLeft());
  std::ostringstream s;
  s << "[" << at.x() << ", " << at.y() << ", " << r.width() << ", " << r.height() << "]";
  return s.str();
}

std::string Captions(const TplxFieldsContainer& AContainer) {
  std::string out = "[";
  for (std::int32_t i = 0; i < AContainer.Fields()->Count(); ++i)
    out += (i ? ", " : "") + Json(AContainer.Fields()->Items(i)->Caption());
  return out + "]";
}

void WriteGeometry(const std::string& Folder, TCubeEditorEx& Editor) {
  plat::widgets::TPivotGridView& grid = *Editor.Grid();
  QWidget* port = grid.viewport();
  using Area = plat::widgets::TPivotGridView::TArea;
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
    << ",\n \"cell\": " << Rect(port, grid.DataCellRect(0, 0))
    << ",\n \"rows\": " << Captions(*Editor.Slice()->YAxisContainer())
    << ", \"page\": " << Captions(*Editor.Slice()->PageContainer()) << "}\n";
  const std::string path = Folder + "geometry.json";
  std::ofstream(path + ".tmp") << s.str();
  plat::RenameFile(path + ".tmp", path);
}

}  // namespace

int main(int argc, char** argv) {
  const bool saveLayout = argc == 3 && std::string(argv[2]) == "--save-layout";
  if (argc != 2 && !saveLayout) {
    std::cerr << "usage: cube_editor_window FOLDER [--save-layout]\n";
    return 2;
  }
  const std::string folder = plat::IncludeTrailingPathDelimiter(argv[1]);
  plat::widgets::TApplication app(argc, argv);
  app.SetTitle("Pellandrix");
  const std::unique_ptr<TGlobal> settings = TGlobal::Load(folder);
  settings->UseCaching = false;
  TDesktop desktop(*settings);
  desktop.CreateWindows();
  desktop.CurrentUser = std::make_unique<TUserInfo>();
  desktop.CurrentUser->UserGroup().CanEditCubes = true;
  TMainForm& main = *desktop.MainForm();
  main.FillCubeInfoList();
  TCubeEditorHost host;
  host.CubeInfosTable = &main.CubeInfosTable();
  host.CubeList = &main.CubeList();
  host.FillCubeInfoList = [&main] { main.FillCubeInfoList(); };
  TCubeEditorEx editor(desktop, host);
  editor.setWindowTitle(QStringLiteral("Cube Editor"));
  editor.resize(900, 560);
  editor.Show(&main.DbInfo(), main.CubeList().FindByID("Sales"));
  editor.Action("actProcessCube")->trigger();
  {
    TplxSlice& slice = *editor.Slice();
    TplxSliceBracket bracket(&slice);
    slice.PageContainer()->AddFilterField(slice.SliceFieldByName("Region"), "", "");
    slice.XAxisContainer()->InsertField(slice.SliceFieldByName("Year"), 0, "", "", true);
    slice.MeasuresContainer()->AddMeasure(slice.SliceFieldByName("Amount"), "Sum of Amount",
                                          "Sum of Amount", af_Sum);
    slice.MeasuresContainer()->SetContainer(slice.XAxisContainer());
    bracket.Close({});
  }
  if (saveLayout) {
    editor.Action("actSaveCube")->trigger();
    return editor.IsSliceChanged() ? 1 : 0;
  }
  QTimer geometry;
  QObject::connect(&geometry, &QTimer::timeout, [&] { WriteGeometry(folder, editor); });
  geometry.start(100);
  return app.exec();
}
