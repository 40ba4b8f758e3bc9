/*
 * Builds a modal dialog in code and moves three text values between its boxes and the "Params"
 * section of the settings file. Showing the dialog refills the boxes through LoadConfig, and OK
 * runs SaveConfig; both open the file named by SettingsFile afresh. FSettings serves only to find
 * that file, so a new port reaches the settings in memory through the caller, which reads txtPort
 * after the dialog closes.
 */
#include "service/gui/config_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/rtl/ini_file.h"
#include "platform/widgets/controls.h"

using plat::widgets::Guard;

namespace {

QLabel* Label(const char* name, const char* text, QWidget* parent) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromUtf8(name));
  return l;
}

// Hands the widget back with its own type, so it can be created, named and assigned to a typed
// member in one expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromUtf8(name));
  return widget;
}

}  // namespace

TConfigForm::TConfigForm(const TGlobal& Settings, QWidget* Parent)
    : TForm(QStringLiteral("ConfigForm"), Parent), FSettings(Settings) {
  setWindowTitle(QStringLiteral("ConfigForm"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto* layout = new QVBoxLayout(this);
  pgcConfig = Named(new QTabWidget(this), "pgcConfig");
  layout->addWidget(pgcConfig);

  // The page has no parent until addTab gives it to pgcConfig, which then owns it and the widgets
  // on it.
  auto* page = Named(new QWidget, "tabConfigFiles");
  auto* grid = new QGridLayout(page);
  txtPort = Named(new QLineEdit(QStringLiteral("8888"), page), "txtPort");
  txtSqlConfigPath = Named(new QLineEdit(page), "txtSqlConfigPath");
  txtSqlConfigPath->setMinimumWidth(320);
  btnOpenDirectory = Named(new QPushButton(QStringLiteral("..."), page), "btnOpenDirectory");
  btnOpenDirectory->setFixedWidth(26);
  txtLocalDataPath = Named(new QLineEdit(page), "txtLocalDataPath");
  btnOpenFile = Named(new QPushButton(QStringLiteral("..."), page), "btnOpenFile");
  btnOpenFile->setFixedWidth(26);
  grid->addWidget(Label("lblPort", "Webserver Port", page), 0, 0, 1, 2);
  grid->addWidget(txtPort, 1, 0);
  grid->addWidget(Label("lblSqlConfigPath", "Config Path (KaldrosBuilder XPN File)", page), 2, 0, 1,
                  2);
  grid->addWidget(txtSqlConfigPath, 3, 0);
  grid->addWidget(btnOpenDirectory, 3, 1);
  grid->addWidget(Label("lblLocalDataPath", "Local Data Path (KaldrosBuilder SPN File)", page), 4,
                  0, 1, 2);
  grid->addWidget(txtLocalDataPath, 5, 0);
  grid->addWidget(btnOpenFile, 5, 1);
  // Row 6 is empty and takes the spare height, which keeps rows 0 to 5 together at the top.
  grid->setRowStretch(6, 1);
  pgcConfig->addTab(page, QStringLiteral("Config Files"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnOK = Named(new QPushButton(QStringLiteral("&OK"), this), "btnOK");
  btnOK->setDefault(true);
  btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);

  // The modal result is what ShowModal returns, and the caller compares it with mrOk. Cancel gets
  // no click handler here, so it leaves the file as it was.
  SetButtonModalResult(btnOK, plat::widgets::mrOk);
  SetButtonModalResult(btnCancel, plat::widgets::mrCancel);
  QObject::connect(btnOK, &QPushButton::clicked, this, Guard(btnOK, [this] { btnOKClick(); }));
  QObject::connect(btnOpenDirectory, &QPushButton::clicked, this,
                   Guard(btnOpenDirectory, [this] { btnOpenDirectoryClick(); }));
  QObject::connect(btnOpenFile, &QPushButton::clicked, this,
                   Guard(btnOpenFile, [this] { btnOpenFileClick(); }));
}

// The two parts are joined as they stand; no separator is added here.
std::string TConfigForm::SettingsFile() const {
  return FSettings.ApplicationPath + std::string(LocalIniFile);
}

// Reloading on show discards text left in the boxes by an earlier cancelled edit.
void TConfigForm::FormShow() {
  LoadConfig();
}

void TConfigForm::LoadConfig() {
  const plat::IniFile ini(SettingsFile());
  txtSqlConfigPath->setText(
      QString::fromStdString(ini.ReadString("Params", "DatabaseConfigPath", "")));
  txtLocalDataPath->setText(QString::fromStdString(ini.ReadString("Params", "LocalDataPath", "")));
  // The fallback 8888 is the same text the constructor puts into the box.
  txtPort->setText(QString::fromStdString(ini.ReadString("Params", "ListenerPort", "8888")));
}

void TConfigForm::SaveConfig() {
  plat::IniFile ini(SettingsFile());
  ini.WriteString("Params", "DatabaseConfigPath", txtSqlConfigPath->text().toStdString());
  ini.WriteString("Params", "LocalDataPath", txtLocalDataPath->text().toStdString());
  ini.WriteString("Params", "ListenerPort", txtPort->text().toStdString());
  // The settings file also holds the initial administrator's password hash.
  ini.UpdatePrivateFile();
}

void TConfigForm::btnOKClick() {
  SaveConfig();
}

void TConfigForm::btnOpenDirectoryClick() {
  const QString folder = plat::widgets::SelectFolder(this, QStringLiteral("Select Folder"));
  // An empty result means that no folder was chosen, and the box keeps its text.
  if (!folder.isEmpty()) txtSqlConfigPath->setText(folder);
}

void TConfigForm::btnOpenFileClick() {
  const QString folder = plat::widgets::SelectFolder(this, QStringLiteral("Select Folder"));
  if (!folder.isEmpty()) txtLocalDataPath->setText(folder);
}
