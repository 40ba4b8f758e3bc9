// The fact-source editor of the desktop program on its own, for the Xvfb
// suite: the program folder's settings and the program's windows as the
// program creates them, then the editor shown modally as the main window's
// "Data Sources" command shows it. While it runs, the screen places of the
// controls a user aims at and what the window shows are written to
// geometry.json in the folder (for xdotool); when the window closes, its
// modal result and the stored fact sources go to standard output.
//
//   query_editor_window FOLDER

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <iostream>
#include <sstream>

#include "desktop/app/desktop.h"
#include "desktop/app/repository_session.h"
#include "desktop/forms/main_form.h"
#include "desktop/forms/query_editor_form.h"
#include "desktop/program/desktop_windows.h"
#include "platform/db/connection.h"
#include "platform/widgets/application.h"
#include "platform/widgets/data_controls.h"
#include "platform/widgets/data_source.h"
#include "platform/widgets/list_view.h"
#include "tests/desktop/xvfb/geometry.h"

namespace {

using plxtest::Json;
using plxtest::Rect;

void WriteGeometry(const std::string& Folder, TDesktop& Desktop) {
  TQueryEditorForm& form = *Desktop.QueryEditorForm();
  const auto button = [&form](QAction* a) {
    return Rect(form.tlbGridControls->widgetForAction(a));
  };
  const QTreeWidgetItem* selected = form.lvFactSources->Selected();
  std::ostringstream s;
  s << "{\"window\": " << (form.isVisible() ? Rect(&form) : "null")
    << ",\n \"search\": " << Rect(form.txtSearch) << ", \"insert\": " << button(form.DatasetInsert1)
    << ", \"post\": " << button(form.DatasetPost1) << ",\n \"name\": " << Rect(form.txtName)
    << ", \"query\": " << Rect(form.txtQuery) << ", \"validate\": " << Rect(form.chkValidate)
    << ", \"ok\": " << Rect(form.btnOK) << ",\n \"selected\": "
    << Json(selected != nullptr ? selected->text(1).toStdString() : std::string())
    << ", \"nameText\": " << Json(form.txtName->text().toStdString())
    << ", \"editing\": " << (form.txtName->isEnabled() ? "true" : "false")
    << ", \"items\": " << form.lvFactSources->topLevelItemCount() << "}\n";
  plxtest::WriteGeometryFile(Folder, s.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: query_editor_window FOLDER\n";
    return 2;
  }
  const std::string folder = plat::IncludeTrailingPathDelimiter(argv[1]);
  plat::widgets::TApplication app(argc, argv);
  app.SetTitle("Pellandrix");
  const std::unique_ptr<TGlobal> settings = TGlobal::Load(folder);
  TDesktop desktop(*settings);
  const TDesktopWindows windows(desktop);
  QTimer geometry;
  QObject::connect(&geometry, &QTimer::timeout, [&] { WriteGeometry(folder, desktop); });
  geometry.start(100);
  const plat::widgets::TModalResult result = desktop.QueryEditorForm()->ShowModal();
  std::cout << "result " << static_cast<int>(result) << "\n";
  plat::db::Query q(&desktop.Repository().ConfigDatabase(),
                    "SELECT FactSourceID, Name, SqlQuery FROM FactSources ORDER BY 1");
  for (q.Open(); !q.Eof(); q.Next())
    std::cout << q.FieldAt(0).AsString() << "|" << q.FieldAt(1).AsString() << "|"
              << q.FieldAt(2).AsString() << "\n";
  return 0;
}
