#pragma once
// The settings dialog of the cube service: on its page "Config Files" the
// port it listens on and the two paths of the program settings file
// (Pellandrix.ini beside the program, section "Params"): DatabaseConfigPath,
// which is only stored, and LocalDataPath. Showing it reads the three values;
// OK writes them back. The paths' "..." buttons pick a folder.

#include "platform/widgets/form.h"
#include "repository/global.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

class TConfigForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TConfigForm(const TGlobal& Settings, QWidget* Parent = nullptr);

  void LoadConfig();
  void SaveConfig();

  QLineEdit* txtPort = nullptr;
  QLineEdit* txtSqlConfigPath = nullptr;
  QLineEdit* txtLocalDataPath = nullptr;
  QPushButton* btnOpenDirectory = nullptr;
  QPushButton* btnOpenFile = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 protected:
  void FormShow() override;

 private:
  void btnOKClick();
  void btnOpenDirectoryClick();
  void btnOpenFileClick();
  std::string SettingsFile() const;

  const TGlobal& FSettings;
  QTabWidget* pgcConfig = nullptr;
};
