#pragma once
// The settings dialog: the server connection (kind, server, port, user,
// password, database), the repository data mode, the cache and local data
// paths. OK writes the program settings file and the process paths, then
// tests the connection: a failure ends the dialog with Cancel and says why.
// A SQLite database file that does not exist is made only when the user
// says so; otherwise the dialog stays open. The main window stores the connection itself
// (TMainForm::ShowSettings).

#include <memory>

#include "platform/widgets/form.h"
#include "repository/database_info.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TDesktop;

class TConfigForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TConfigForm(TDesktop& Desktop);
  ~TConfigForm() override;

  // Only the pages "Server Connection" and "Config Files", the first in front.
  plat::widgets::TModalResult ShowConfig();
  // Why the program shows the dialog by itself, above the pages (nothing
  // when empty).
  void SetReason(const std::string& Reason);
  // Only the page "Data Sources".
  plat::widgets::TModalResult ShowDataSources();
  TDatabaseType ConDatabaseType() const;
  std::string GetFriendlyConnStr() const;
  // The connection inputs kept in section "Con" of the settings file named
  // like the program ("<program>.ini" in the program folder, mode 0600):
  // the kind's item index, user, password (cipher text under ENC_KEY),
  // server, database and port. Reading a password that does not decipher
  // raises and changes no input.
  void SaveRecentConnToFile();
  void LoadRecentConnFromFile();
  std::string RecentConnFile() const;

  QComboBox* cmbDatabaseType = nullptr;
  QLineEdit* txtUserName = nullptr;
  QLineEdit* txtPassword = nullptr;
  QComboBox* cmbServerName = nullptr;
  QLineEdit* txtPort = nullptr;
  QComboBox* cmbDatabase = nullptr;
  QComboBox* cmbMode = nullptr;

 protected:
  void FormShow() override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildWidgets();
  void ApplyToDbInfo();
  void cmbDatabaseTypeChange();
  // The inputs the picked kind uses shown, the others hidden.
  void ShowInputsOfKind();
  void cmbServerNameDropDown();
  void cmbDatabaseEnter();
  void chkIntegratedSecurityClick();
  void btnOpenDatabaseClick();
  void btnOpenDirectoryClick();
  void btnOpenFileClick();
  void btnAcceptClick();
  // Keeps the dialog open, shows Message and gives Input the focus.
  void StayOpen(QWidget* Input, const std::string& Message);
  void btnCancelClick();
  void tabDataSourcesShow();
  void PopulateFactSources();
  void ShowPages(bool Config);

  TDesktop& FDesktop;
  std::unique_ptr<TDatabaseInfo> FDBInfo;
  QString OracleDatabaseDescriptor;

  QLabel* lblReason = nullptr;
  QTabWidget* pgc1 = nullptr;
  QWidget* tabServerConnection = nullptr;
  QWidget* tabConfigFiles = nullptr;
  QWidget* tabDataSources = nullptr;
  QCheckBox* chkIntegratedSecurity = nullptr;
  QLabel* lblUserName = nullptr;
  QLabel* lblPassword = nullptr;
  QLabel* lblServerName = nullptr;
  QLabel* lblPort = nullptr;
  QPushButton* btnOpenDatabase = nullptr;
  QCheckBox* chkUseCaching = nullptr;
  QLineEdit* txtCachePath = nullptr;
  QPushButton* btnOpenDirectory = nullptr;
  QLineEdit* txtLocalDataPath = nullptr;
  QPushButton* btnOpenFile = nullptr;
  QTreeWidget* lvFactSources = nullptr;
  QPushButton* btnAccept = nullptr;
  QPushButton* btnCancel = nullptr;
};
