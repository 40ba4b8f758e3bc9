#include "desktop/forms/main_form.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <iostream>
#include <map>

#include "desktop/app/desktop.h"
#include "desktop/forms/config_form.h"
#include "desktop/forms/login_form.h"
#include "desktop/forms/query_editor_form.h"
#include "desktop/forms/splash_form.h"
#include "desktop/forms/sync_commands.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/text.h"
#include "platform/widgets/application.h"
#include "platform/widgets/message_box.h"
#include "repository/messages.h"
#include "repository/password_hash.h"
#include "repository/repository_schema.h"
#include "repository/user_session.h"

using namespace plat::widgets;

namespace {

// The small pictures the query designer draws relations with: two arrows of
// 7 x 12 pixels (white is transparent) and a 12 x 12 marker.
QPixmap ArrowPicture(bool right) {
  QImage image(7, 12, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x80, 0x80, 0x80));
  const QPolygon left({QPoint(6, 0), QPoint(0, 5), QPoint(6, 10)});
  const QPolygon rightArrow({QPoint(0, 0), QPoint(6, 5), QPoint(0, 10)});
  p.drawPolygon(right ? rightArrow : left);
  p.end();
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
  return pixmap;
}

QPixmap RectPicture() {
  QImage image(12, 12, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::black);
  p.drawRect(1, 1, 9, 9);
  p.end();
  return QPixmap::fromImage(image);
}

}  // namespace

TMainForm::TMainForm(TDesktop& Desktop)
    : TForm(QStringLiteral("MainForm")),
      FDesktop(Desktop),
      FDbInfo(std::make_unique<TDatabaseInfo>(Desktop.Settings.ENC_KEY)) {
  setWindowTitle(QStringLiteral("Pellandrix2"));
  FCubeInfosTable.SetName("CubeInfosTable");
  FFactSourceTable.SetName("FactSourceTable");
  FSrcFactSourceTable = new TDataSource(QStringLiteral("srcFactSourceTable"), this);
  FSrcFactSourceTable->SetDataSet(&FFactSourceTable);
  BuildWidgets();
  if (TApplication* app = TApplication::Instance()) {
    FIdleHandler = app->AddIdleHandler([this] { ApplyUserRights(); });
  }
}

TMainForm::~TMainForm() {
  if (TApplication* app = TApplication::Instance()) app->RemoveIdleHandler(FIdleHandler);
  FSrcFactSourceTable->SetDataSet(nullptr);
}

void TMainForm::BuildWidgets() {
  resize(900, 600);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  actlstActions = new TActionList(QStringLiteral("actlstActions"), this);
  TActionList& a = *actlstActions;
  a.AddAction("actShowCubes", "Cubes", [this] {
    grpCubes->setVisible(!grpCubes->isVisible());
    FillCubeInfoList();
  });
  a.AddAction("actNewCube", "New");
  a.AddAction("actEditCube", "Edit");
  a.AddAction("actDeleteCube", "Delete");
  a.AddAction("actCopyPasteCube", "Copy");
  a.AddAction("actRefresh", "Refresh");
  a.AddAction("actSettings", "Advanced Settings", [this] { ShowSettings(); });
  a.AddAction("actDataSources", "Data Sources", [this] {
    TQueryEditorForm* editor = FDesktop.QueryEditorForm();
    if (editor != nullptr && editor->ShowModal() == mrOk) FillCubeInfoList();
  });
  a.AddAction("actAdministration", "Administration");
  // The repository synchronisation commands (sync_commands.h).
  a.AddAction("actCopyCubesToServer", "Export Data Local - > Server",
              [this] { CopyCubesToServer(FDesktop); });
  a.AddAction("actCopyCubesFromServer", "Import Data Server - > Local",
              [this] { CopyCubesFromServer(FDesktop); });
  a.AddAction("actCommitChanges", "Commit Changes", [this] {
     CommitChanges(FDesktop);
   })->setVisible(false);
  a.AddAction("actGetLatestChanges", "Get Latest", [this] {
     GetLatestChanges(FDesktop);
   })->setVisible(false);
  a.AddAction("actAbout", "About");
  a.AddAction("actExitApp", "Exit", [] {
    if (TApplication* app = TApplication::Instance()) app->Terminate();
  });

  tlb1 = new QToolBar(this);
  tlb1->setObjectName(QStringLiteral("tlb1"));
  tlb1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (const char* name : {"actShowCubes", "actGetLatestChanges", "actCommitChanges", "actSettings",
                           "actAdministration"}) {
    tlb1->addAction(a.Action(name));
  }
  tlb1->addSeparator();
  tlb1->addAction(a.Action("actAbout"));
  layout->addWidget(tlb1);

  grpCubes = new QGroupBox(this);
  grpCubes->setObjectName(QStringLiteral("grpCubes"));
  grpCubes->setVisible(false);
  auto* cubes = new QHBoxLayout(grpCubes);
  pnlCubeActions = new QWidget(grpCubes);
  pnlCubeActions->setObjectName(QStringLiteral("pnlCubeActions"));
  pnlCubeActions->setFixedWidth(200);
  auto* side = new QVBoxLayout(pnlCubeActions);
  lblCubeDescription = new QLabel(pnlCubeActions);
  lblCubeDescription->setObjectName(QStringLiteral("lblCubeDescription"));
  lblCubeDescription->setWordWrap(true);
  side->addWidget(lblCubeDescription);
  side->addStretch();
  cubes->addWidget(pnlCubeActions);

  auto* listSide = new QVBoxLayout;
  pnlSearchBar = new QWidget(grpCubes);
  pnlSearchBar->setObjectName(QStringLiteral("pnlSearchBar"));
  auto* search = new QHBoxLayout(pnlSearchBar);
  search->setContentsMargins(0, 0, 0, 0);
  txtQuickSearch = new QLineEdit(pnlSearchBar);
  txtQuickSearch->setObjectName(QStringLiteral("txtQuickSearch"));
  btnClearSearch = new QPushButton(QStringLiteral("X"), pnlSearchBar);
  btnClearSearch->setObjectName(QStringLiteral("btnClearSearch"));
  btnClearSearch->setVisible(false);
  search->addWidget(txtQuickSearch);
  search->addWidget(btnClearSearch);
  listSide->addWidget(pnlSearchBar);
  lvCubes = new QListWidget(grpCubes);
  lvCubes->setObjectName(QStringLiteral("lvCubes"));
  lvCubes->setViewMode(QListView::IconMode);
  lvCubes->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvCubes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvCubes->setSortingEnabled(true);
  listSide->addWidget(lvCubes);
  cubes->addLayout(listSide, 1);
  layout->addWidget(grpCubes, 1);

  // The cube editor frame takes the window's place when a cube is opened.
  CubeFrameControl = new QWidget(this);
  CubeFrameControl->setObjectName(QStringLiteral("CubeFrameControl"));
  SetControlKind(CubeFrameControl, TControlKind::ckFrame);
  CubeFrameControl->setVisible(false);
  layout->addWidget(CubeFrameControl, 1);
  layout->addStretch();

  auto* status = new QWidget(this);
  auto* statusLayout = new QHBoxLayout(status);
  statusLayout->setContentsMargins(4, 2, 4, 2);
  statusLayout->addStretch();
  cmbLanguage = new QComboBox(status);
  cmbLanguage->setObjectName(QStringLiteral("cmbLanguage"));
  cmbLanguage->addItems({QStringLiteral("EN"), QStringLiteral("AL"), QStringLiteral("SR")});
  cmbLanguage->setCurrentIndex(0);
  statusLayout->addWidget(cmbLanguage);
  layout->addWidget(status);
  // A pick by the user, not a change made by the program.
  QObject::connect(cmbLanguage, &QComboBox::activated, this,
                   Guard(cmbLanguage, [this] { cmbLanguageChange(cmbLanguage->currentIndex()); }));
}

void TMainForm::FormCreate() {
  const plat::IniFile ini(FDesktop.ProgramIniFile());
  const std::string code =
      ini.ReadString("Language", "Value", cmbLanguage->currentText().toStdString());
  FDesktop.Settings.CurrentLanguage = code;
  cmbLanguage->setCurrentIndex(cmbLanguage->findText(QString::fromStdString(code)));
  ConnectRepository();
  CubeFrameControl->setVisible(false);
  FArrowImage = ArrowPicture(false);
  FArrowImageRight = ArrowPicture(true);
  FRectImage = RectPicture();
  FCopyCube = nullptr;
}

void TMainForm::ConnectRepository() {
  TGlobal& s = FDesktop.Settings;
  FDbInfo = std::make_unique<TDatabaseInfo>(s.ENC_KEY);
  FDbInfo->LoadFromFile(FDesktop.ServerSettingsFile());
  try {
    FCubeInfosTable.Close();
    FFactSourceTable.Close();
    FConfigDatabase.Close();
    if (s.DataMode == dmLocal) {
      plat::db::ConnectionParams p;
      p.DriverID = "sqlite";
      p.Database = s.LocalDbFilename;
      p.LockingMode = "lmNormal";
      FConfigDatabase.EditParams() = p;
      FConfigDatabase.Open();
    } else {
      std::unique_ptr<plat::db::DriverConnection> c = FDbInfo->GetFDConnection();
      FConfigDatabase.EditParams() = c->Params();
      FConfigDatabase.Open();
      const std::vector<std::string> created =
          CreateMissingRepositoryTables(FConfigDatabase, plat::AsciiLower(FDbInfo->DbType),
                                        FDbInfo->Database, s, s.AdminPasswordHash);
      for (const std::string& name : created) {
        if (plat::SameTextAscii(name, s.UsersTablename) && !IsUserPasswordHash(s.AdminPasswordHash))
          std::cerr << "Pellandrix2: no initial administrator password is set ([Params] "
                       "AdminPasswordHash); the user admin cannot log in\n";
      }
    }
    const auto open = [this](plat::db::Table& table, const std::string& name,
                             const std::string& key) {
      table.SetConnection(&FConfigDatabase);
      table.SetTableName(name);
      table.SetIndexFieldName(key);
      table.Open();
    };
    open(FCubeInfosTable, s.CubeInfosTablename, "AutoID");
    open(FFactSourceTable, s.FactSourcesTablename, "FactSourceID");
    if (FDbInfo->DbType.empty() || !FDbInfo->TestConnectionOK()) {
      if (ShowSettings() != mrOk) {
        if (TApplication* app = TApplication::Instance()) app->Terminate();
      }
    }
    FillCubeInfoList();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    MessageBox("Configuration error", "Error", TMsgIcon::Warning);
  }
}

void TMainForm::FillCubeInfoList() {
  FCubeList.Clear();
  if (!FCubeInfosTable.Active() || !FFactSourceTable.Active()) return;
  FCubeInfosTable.Refresh();
  FFactSourceTable.Refresh();
  // Read by row number: the tables' current rows (which the windows show) stay.
  plat::db::Table& sources = FFactSourceTable;
  plat::db::Table& cubes = FCubeInfosTable;
  const auto col = [](const plat::db::Table& t, const char* name) {
    return t.FieldByName(name).Index();
  };
  std::map<std::int64_t, std::string> queries;
  const int sourceId = col(sources, "FactSourceID");
  const int sourceSql = col(sources, "SqlQuery");
  for (int row = 0; row < sources.RecordCount(); ++row) {
    const plat::Variant id = sources.ValueAt(row, sourceId);
    if (!id.IsNull()) queries[id.AsInt64()] = sources.TextAt(row, sourceSql);
  }
  const int cubeSource = col(cubes, "FactSourceID");
  const int cubeId = col(cubes, "CubeID");
  const int cubeDescription = col(cubes, "CubeDescription");
  const int cubeFilter = col(cubes, "FilterExpression");
  const int cubeObject = col(cubes, "CubeObject");
  const int cubeIcon = col(cubes, "CubeIcon");
  for (int row = 0; row < cubes.RecordCount(); ++row) {
    const plat::Variant source = cubes.ValueAt(row, cubeSource);
    if (source.IsNull()) continue;
    const auto found = queries.find(source.AsInt64());
    if (found == queries.end()) continue;
    auto cube = std::make_unique<TCubeInfo>();
    cube->CubeID = cubes.TextAt(row, cubeId);
    cube->Description = cubes.TextAt(row, cubeDescription);
    cube->FactSourceID = static_cast<std::int32_t>(found->first);
    cube->SqlQuery = found->second;
    cube->FilterExpression = cubes.TextAt(row, cubeFilter);
    const std::string layout = cubes.TextAt(row, cubeObject);  // the stored bytes
    if (!layout.empty()) {
      cube->CubeObject().Write(layout.data(), layout.size());
      cube->CubeObject().Seek(0, plat::SeekOrigin::Begin);
    }
    const plat::Variant icon = cubes.ValueAt(row, cubeIcon);
    cube->CubeIconIndex = icon.IsNull() ? 0 : static_cast<std::int32_t>(icon.AsInt64());
    FCubeList.Add(std::move(cube));
  }
}

void TMainForm::FillCubeListView() {
  lvCubes->clear();
  const TUserInfo* user = FDesktop.CurrentUser.get();
  for (int i = 0; i < FCubeList.Count(); ++i) {
    const TCubeInfo* cube = FCubeList.Items(i);
    if (user == nullptr || user->Username.empty()) continue;
    if (!user->UserGroup().CanViewCube(cube->CubeID)) continue;
    auto* item = new QListWidgetItem(QString::fromStdString(cube->CubeID), lvCubes);
    item->setToolTip(QString::fromStdString(cube->Description));
  }
  lblCubeDescription->clear();
}

void TMainForm::ApplyUserRights() {
  const TUserInfo* user = FDesktop.CurrentUser.get();
  if (user == nullptr) return;
  const TUserGroupInfo& g = user->UserGroup();
  actlstActions->Action("actDeleteCube")->setVisible(g.CanDropCubes);
  actlstActions->Action("actEditCube")->setVisible(g.CanEditCubes);
  actlstActions->Action("actNewCube")->setVisible(g.CanCreateCubes);
  actlstActions->Action("actAdministration")->setVisible(g.IsAdmin);
  actlstActions->Action("actSettings")->setVisible(g.IsAdmin);
  actlstActions->Action("actDataSources")->setVisible(g.IsAdmin);
}

void TMainForm::ApplyLanguage() {
  TMultilanguage& ml = *FDesktop.Settings.MultiLang;
  TForm::ApplyLanguage(ml, FDesktop.Settings.CurrentLanguage);
  txtQuickSearch->setText(QString::fromStdString(FDesktop.Messages().QuickSearch));
}

void TMainForm::FormShow() {
  if (FShown) return;  // the start-up runs once
  FShown = true;
  ApplyLanguage();
  setWindowTitle(windowTitle() + " " + QString::fromStdString(GetVersionText()));
  TSplashForm* splash = FDesktop.SplashForm();
  TLoginForm* login = FDesktop.LoginForm();
  if (splash != nullptr) {
    splash->AutoClose = true;
    splash->AutoCloseInterval = 2000;
    splash->ShowModal();
  }
  if (login == nullptr) return;
  TModalResult result = login->ShowModal(FDbInfo.get());
  while (result == mrAbort) {
    ShowMessage(FDesktop.Messages().ErrorLoginFailed);
    result = login->ShowModal(FDbInfo.get());
  }
  if (result == mrOk) {
    grpCubes->setVisible(true);
    FillCubeListView();
  }
}

bool TMainForm::FormCloseQuery() {
  // The cube editor frame is closed first once it exists.
  if (CubeFrameControl->isVisible()) CubeFrameControl->setVisible(false);
  return true;
}

void TMainForm::cmbLanguageChange(int Index) {
  const std::string code = cmbLanguage->itemText(Index).toStdString();
  FDesktop.UpdateProgramIni(
      [&](plat::IniFile& ini) { ini.WriteString("Language", "Value", code); });
  FDesktop.Settings.CurrentLanguage = code;
  ApplyLanguage();
  LoadGridTexts(FDesktop.Settings);
}

TModalResult TMainForm::ShowSettings() {
  std::unique_ptr<TConfigForm> own;
  TConfigForm* dialog = FDesktop.ConfigForm();
  if (dialog == nullptr) {
    own = std::make_unique<TConfigForm>(FDesktop);
    dialog = own.get();
  }
  TDatabaseInfo& info = *FDbInfo;
  dialog->cmbDatabaseType->setCurrentIndex(-1);
  for (int i = 0; i < dialog->cmbDatabaseType->count(); ++i) {
    if (plat::SameTextAscii(dialog->cmbDatabaseType->itemText(i).toStdString(), info.DbType))
      dialog->cmbDatabaseType->setCurrentIndex(i);
  }
  dialog->cmbServerName->setEditText(QString::fromStdString(info.Host));
  dialog->cmbDatabase->setEditText(QString::fromStdString(info.Database));
  dialog->txtUserName->setText(QString::fromStdString(info.UserID));
  dialog->txtPassword->setText(QString::fromStdString(info.Password));
  dialog->txtPort->setText(QString::number(info.Port));
  const TModalResult result = dialog->ShowConfig();
  if (result == mrOk) {
    try {
      info.DbType = dialog->cmbDatabaseType->currentText().toStdString();
      info.Host = dialog->cmbServerName->currentText().toStdString();
      info.Database = dialog->cmbDatabase->currentText().toStdString();
      info.UserID = dialog->txtUserName->text().toStdString();
      info.Password = dialog->txtPassword->text().toStdString();
      info.Port = StrToInt32(dialog->txtPort->text().toStdString());
      FDesktop.Settings.SetDataMode(static_cast<TDataMode>(dialog->cmbMode->currentIndex()));
      info.SaveChanges();
      ConnectRepository();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      ShowMessage("Error saving configuration");
    }
  }
  return result;
}
