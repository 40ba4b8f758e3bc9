#pragma once
// The main window as the other windows use it: the repository it connected
// (the server connection settings, the connection, the cube and data source
// tables and the cube records read from them), the pictures and actions it
// holds, and the fact-source editor it opens. The main window
// (desktop/forms/main_form.h) implements it; the desktop hands it out
// (TDesktop::MainWindow()).

#include <QIcon>
#include <QPixmap>
#include <string>
#include <vector>

#include "platform/db/driver_connection.h"
#include "platform/db/table.h"
#include "platform/widgets/data_source.h"
#include "platform/widgets/form.h"
#include "repository/database_info.h"

class QWidget;

class TMainWindow {
 public:
  // The window itself (other windows centre on it).
  virtual QWidget& Window() = 0;

  virtual TDatabaseInfo& DbInfo() const = 0;
  virtual plat::db::DriverConnection& ConfigDatabase() = 0;
  // The repository's cube and data source tables (ordered by their keys),
  // open while the repository is connected.
  virtual plat::db::Table& CubeInfosTable() = 0;
  virtual plat::db::Table& FactSourceTable() = 0;
  // The data source the fact-source editor's controls show FactSourceTable through.
  virtual plat::widgets::TDataSource& srcFactSourceTable() const = 0;
  // Refills the cube records: every cube row whose data source row exists,
  // in table order.
  virtual void FillCubeInfoList() = 0;
  // The list view from the cube records: the cubes the current user may see.
  virtual void FillCubeListView() = 0;

  virtual const QPixmap& ArrowImageLeft() const = 0;
  virtual const QPixmap& ArrowImageRight() const = 0;
  virtual const QPixmap& RectImage() const = 0;
  // The 48 x 48 cube icons (icon i of the shared list at index i).
  virtual const std::vector<QIcon>& ilCubes48() const = 0;
  virtual plat::widgets::TActionList& Actions() const = 0;

  // The fact-source editor, modal. When SelectedName is given it receives
  // the name of the source selected there at the end.
  virtual plat::widgets::TModalResult ShowQueryEditor(std::string* SelectedName) = 0;

 protected:
  ~TMainWindow() = default;
};
