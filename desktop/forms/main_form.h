#pragma once
// The main window: connects the repository while it is created (the local
// SQLite file, or the server database with the missing repository tables
// created and seeded), and when first shown applies the language, shows the
// splash window and then the login dialog until a login succeeds or the
// user closes it. It owns the repository connection and tables, the server
// connection settings (DbInfo) and the cube records, which the other windows
// use.

#include <QPixmap>
#include <memory>

#include "platform/db/connection.h"
#include "platform/db/driver_connection.h"
#include "platform/db/table.h"
#include "platform/rtl/string_list.h"
#include "platform/widgets/data_source.h"
#include "platform/widgets/form.h"
#include "repository/cube_info.h"
#include "repository/database_info.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolBar;
class TDesktop;

class TMainForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TMainForm(TDesktop& Desktop);
  ~TMainForm() override;

  // The creation handler (run by TDesktop::CreateWindows).
  void FormCreate();

  TDatabaseInfo& DbInfo() const { return *FDbInfo; }
  TCubeInfoList& CubeList() { return FCubeList; }
  plat::db::DriverConnection& ConfigDatabase() { return FConfigDatabase; }
  // The repository's cube and data source tables (ordered by their keys),
  // open while the repository is connected.
  plat::db::Table& CubeInfosTable() { return FCubeInfosTable; }
  plat::db::Table& FactSourceTable() { return FFactSourceTable; }
  // The data source the fact-source editor's controls show FactSourceTable through.
  plat::widgets::TDataSource& srcFactSourceTable() const { return *FSrcFactSourceTable; }
  const QPixmap& ArrowImageLeft() const { return FArrowImage; }
  const QPixmap& ArrowImageRight() const { return FArrowImageRight; }
  const QPixmap& RectImage() const { return FRectImage; }
  plat::StringList& InvalidDataSourcesList() { return FInvalidDataSourcesList; }
  bool InvalidDataSourcesFound = false;
  plat::widgets::TActionList& Actions() const { return *actlstActions; }

  // Refills CubeList: every cube row whose data source row exists, in table order.
  void FillCubeInfoList();
  // The list view from CubeList: the cubes the current user may see.
  void FillCubeListView();
  // The settings dialog with DbInfo; on OK the settings are stored and the
  // repository connected again.
  plat::widgets::TModalResult ShowSettings();
  // Connects the repository again (after the settings changed).
  void ConnectRepository();

 protected:
  void FormShow() override;
  bool FormCloseQuery() override;

 private:
  void BuildWidgets();
  void ApplyUserRights();
  void cmbLanguageChange(int Index);
  void ApplyLanguage();

  TDesktop& FDesktop;
  std::unique_ptr<TDatabaseInfo> FDbInfo;
  TCubeInfoList FCubeList;
  TCubeInfo* FCopyCube = nullptr;
  plat::db::DriverConnection FConfigDatabase;
  plat::db::Table FCubeInfosTable;
  plat::db::Table FFactSourceTable;
  plat::widgets::TDataSource* FSrcFactSourceTable = nullptr;
  QPixmap FArrowImage;
  QPixmap FArrowImageRight;
  QPixmap FRectImage;
  plat::StringList FInvalidDataSourcesList;
  int FIdleHandler = 0;
  bool FShown = false;

  plat::widgets::TActionList* actlstActions = nullptr;
  QToolBar* tlb1 = nullptr;
  QGroupBox* grpCubes = nullptr;
  QWidget* pnlCubeActions = nullptr;
  QWidget* pnlSearchBar = nullptr;
  QLineEdit* txtQuickSearch = nullptr;
  QPushButton* btnClearSearch = nullptr;
  QListWidget* lvCubes = nullptr;
  QLabel* lblCubeDescription = nullptr;
  QWidget* CubeFrameControl = nullptr;
  QComboBox* cmbLanguage = nullptr;
};
