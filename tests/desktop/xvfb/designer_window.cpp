// The query designer window of the desktop program on its own, for the Xvfb
// suite: the program folder's settings and the program's windows as the
// program creates them, then the designer window shown modally over the
// fact database of the server settings, as the fact-source editor shows it.
// While it runs, the screen places of the controls a user aims at are
// written to geometry.json in the folder (for xdotool); when the window
// closes, its modal result and SQL text go to standard output.
//
//   designer_window FOLDER

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <iostream>
#include <sstream>

#include "desktop/app/desktop.h"
#include "desktop/app/repository_session.h"
#include "desktop/designer/query_designer.h"
#include "desktop/designer/query_designer_dialog.h"
#include "desktop/designer/query_designer_form.h"
#include "desktop/forms/main_form.h"
#include "desktop/program/desktop_windows.h"
#include "platform/rtl/paths.h"
#include "platform/widgets/application.h"
#include "platform/widgets/list_view.h"
#include "tests/desktop/xvfb/geometry.h"

namespace {

using plxtest::Json;
using plxtest::Rect;

void WriteGeometry(const std::string& Folder, TDesktop& Desktop) {
  TQueryDesignerForm& form = *Desktop.QueryDesignerForm();
  TQueryDesignerDialog& dialog = *Desktop.QueryDesignerDialog();
  TQueryDesigner& frame = *form.QueryDesigner;
  std::ostringstream s;
  s << "{\"window\": " << (form.isVisible() ? Rect(&form) : "null") << ",\n \"items\": {";
  const char* sep = "";
  for (int i = 0; i < form.lvTables->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = form.lvTables->topLevelItem(i);
    s << sep << Json(item->text(0).toStdString()) << ": "
      << Rect(form.lvTables->viewport(), form.lvTables->visualItemRect(item));
    sep = ", ";
  }
  s << "},\n \"area\": " << Rect(frame.pbArea) << ",\n \"boxes\": {";
  sep = "";
  for (QObject* child : frame.pbArea->children()) {
    auto* box = qobject_cast<plat::widgets::TPanel*>(child);
    if (box == nullptr) continue;
    s << sep << Json(box->Hint) << ": {\"box\": " << Rect(box)
      << ", \"title\": " << Rect(TQueryDesigner::TitleBar(box)) << ", \"rows\": {";
    const char* rowSep = "";
    for (QObject* c : box->children()) {
      auto* row = qobject_cast<plat::widgets::TPanel*>(c);
      if (row == nullptr || row->Tag != 1) continue;
      s << rowSep << Json(row->Hint) << ": " << Rect(row);
      rowSep = ", ";
    }
    s << "}}";
    sep = ", ";
  }
  s << "},\n \"generate\": " << Rect(frame.btnGenerateQuery) << ", \"ok\": " << Rect(form.btnOK)
    << ",\n \"dialog\": "
    << (dialog.isVisible()
            ? "{\"selectField\": " + Rect(dialog.cmbDisplayMember) + ", \"add\": " +
                  Rect(dialog.btnAddField) + ", \"accept\": " + Rect(dialog.btnAccept) +
                  ", \"selectFields\": " + std::to_string(dialog.SelectFields.Count()) + "}"
            : std::string("null"))
    << "}\n";
  plxtest::WriteGeometryFile(Folder, s.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: designer_window FOLDER\n";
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
  const plat::widgets::TModalResult result =
      desktop.QueryDesignerForm()->ShowModal(desktop.Repository().DbInfo());
  std::cout << "result " << static_cast<int>(result) << "\n"
            << desktop.QueryDesignerForm()->SQLQuery() << std::endl;
  return 0;
}
