// One table per window: every control and action the language file names,
// with its kind (the widget class) and caption as designed. A renamed
// control fails here, as it would fail to take its translated text.

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <map>

#include "desktop/forms/admin_password_form.h"
#include "tests/desktop/forms/control_table.h"
#include "tests/desktop/forms/desktop_fixture.h"

namespace {

using plxtest::control;
using plxtest::DesktopTest;
using plxtest::ExpectTable;
using plxtest::onModal;
using plxtest::TForm;

// The main window is built directly on a TDesktop, with no login and without being shown, so every
// check here meets the state its constructor leaves.
TEST_F(DesktopTest, MainFormControls) {
  WriteIni("");
  // Settings belongs to the fixture and so outlives the two locals below. Those are destroyed in
  // reverse order, the form before the desktop it was given; keep their declarations in this
  // order.
  Settings = TGlobal::Load(Dir);
  TDesktop desktop(*Settings);
  TMainForm form(desktop);
  // The object name and the class name are separate things. The first is the name set on the
  // instance; the second comes from the class's own meta-object and would be a base class's name
  // if TMainForm had no Q_OBJECT. className() returns a C string, hence STREQ, which compares the
  // text and not the pointers.
  EXPECT_EQ(form.objectName(), "MainForm");
  EXPECT_STREQ(form.metaObject()->className(), "TMainForm");
  // Each row is looked up by object name below this form. The kind passes for a subclass too, so
  // "QWidget" accepts any widget. The caption is read from the language model, not from the
  // widget, which is why cmbLanguage has an empty one although it holds items. A control missing
  // from the rows does not fail, so a new control needs its row added here.
  ExpectTable(form, "Pellandrix2",
              {{"tlb1", "QToolBar", ""},
               {"grpCubes", "QGroupBox", ""},
               {"pnlCubeActions", "QWidget", ""},
               {"lblCubeDescription", "QLabel", ""},
               {"pnlSearchBar", "QWidget", ""},
               {"txtQuickSearch", "QLineEdit", ""},
               {"btnClearSearch", "QPushButton", "X"},
               {"lvCubes", "QListWidget", ""},
               {"CubeFrameControl", "QWidget", ""},
               {"cmbLanguage", "QComboBox", ""},
               {"actShowCubes", "QAction", "Cubes"},
               {"actNewCube", "QAction", "New"},
               {"actEditCube", "QAction", "Edit"},
               {"actDeleteCube", "QAction", "Delete"},
               {"actCopyPasteCube", "QAction", "Copy"},
               {"actRefresh", "QAction", "Refresh"},
               {"actSettings", "QAction", "Advanced Settings"},
               {"actDataSources", "QAction", "Data Sources"},
               {"actAdministration", "QAction", "Administration"},
               {"actCopyCubesToServer", "QAction", "Export Data Local - > Server"},
               {"actCopyCubesFromServer", "QAction", "Import Data Server - > Local"},
               {"actCommitChanges", "QAction", "Commit Changes"},
               {"actGetLatestChanges", "QAction", "Get Latest"},
               {"actAbout", "QAction", "About"},
               {"actExitApp", "QAction", "Exit"}});
  // Both the count and each position are checked, so an added language fails as well as a changed
  // order.
  auto* language = control<QComboBox>(&form, "cmbLanguage");
  EXPECT_EQ(language->count(), 3);
  EXPECT_EQ(language->itemText(0), "EN");
  EXPECT_EQ(language->itemText(1), "AL");
  EXPECT_EQ(language->itemText(2), "SR");
  EXPECT_FALSE(language->isEditable());
  // isHidden() and not isVisible(): the window is not shown, so isVisible() would be false for all
  // its children and prove nothing. isHidden() tells whether the widget itself was hidden.
  EXPECT_TRUE(control<QWidget>(&form, "grpCubes")->isHidden());
  EXPECT_TRUE(control<QWidget>(&form, "btnClearSearch")->isHidden());
  EXPECT_TRUE(control<QWidget>(&form, "CubeFrameControl")->isHidden());
  // An action's visibility is its own property and does not depend on the window being shown, so
  // isVisible() can be asked here.
  EXPECT_FALSE(form.Actions().Action("actCommitChanges")->isVisible());
  EXPECT_FALSE(form.Actions().Action("actGetLatestChanges")->isVisible());
  // The main tool bar in its order, with one separator before About.
  std::vector<std::string> bar;
  // actions() gives the bar's actions in display order. A separator is written as "-", so that its
  // place is compared along with the names.
  for (QAction* a : control<QToolBar>(&form, "tlb1")->actions())
    bar.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
  // Seven entries, among them actGetLatestChanges and actCommitChanges: an invisible action stays
  // in the bar's list, so hiding one does not change this order.
  EXPECT_EQ(bar,
            (std::vector<std::string>{"actShowCubes", "actGetLatestChanges", "actCommitChanges",
                                      "actSettings", "actAdministration", "-", "actAbout"}));
}

// Four windows are checked one after another, none of them shown. The login and settings windows
// share one desktop; the splash and the password window need none.
TEST_F(DesktopTest, LoginSplashAndSettingsControls) {
  WriteIni("");
  Settings = TGlobal::Load(Dir);
  TDesktop desktop(*Settings);
  TLoginForm login(desktop);
  EXPECT_STREQ(login.metaObject()->className(), "TLoginForm");
  // Captions are compared as stored, with the "&" that marks the shortcut letter, so "Login"
  // without it would fail.
  ExpectTable(login, "Login",
              {{"txtUsername", "QLineEdit", ""},
               {"txtPassword", "QLineEdit", ""},
               {"btnOK", "QPushButton", "&Login"},
               {"btnCancel", "QPushButton", "&Close"}});
  EXPECT_EQ(control<QLineEdit>(&login, "txtPassword")->echoMode(), QLineEdit::Password);
  // The default button is the one the Enter key presses in a dialog, so a user can log in from the
  // password box without the mouse.
  EXPECT_TRUE(control<QPushButton>(&login, "btnOK")->isDefault());
  EXPECT_FALSE(login.windowFlags() & Qt::WindowCloseButtonHint);

  TSplashForm splash;
  EXPECT_STREQ(splash.metaObject()->className(), "TSplashForm");
  // The timer is found by name like a widget, since findChild searches all child objects, but
  // ExpectTable ends its row after the kind check. Its empty caption is therefore not compared.
  ExpectTable(splash, "", {{"lblArchitecture", "QLabel", ""}, {"tmr1", "QTimer", ""}});
  EXPECT_EQ(splash.size(), QSize(350, 200));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);

  TAdminPasswordForm password;
  ExpectTable(
      password, "Administrator Password",
      {{"lblInfo", "QLabel", "A new repository was made. Choose the password of the user admin:"},
       {"txtPassword", "QLineEdit", ""},
       {"txtConfirm", "QLineEdit", ""},
       {"btnOK", "QPushButton", "OK"},
       {"btnCancel", "QPushButton", "Cancel"}});
  for (const char* edit : {"txtPassword", "txtConfirm"})
    EXPECT_EQ(control<QLineEdit>(&password, edit)->echoMode(), QLineEdit::Password);

  TConfigForm config(desktop);
  EXPECT_STREQ(config.metaObject()->className(), "TConfigForm");
  // A tab page is a plain QWidget without a text of its own, so a caption such as "Server
  // Connection" can be checked only through the language model. The three "..." buttons share a
  // caption and are told apart by name.
  ExpectTable(config, "Settings",
              {{"lblReason", "QLabel", ""},
               {"pgc1", "QTabWidget", ""},
               {"tabServerConnection", "QWidget", "Server Connection"},
               {"lblDatabaseType", "QLabel", "Database Type"},
               {"cmbDatabaseType", "QComboBox", ""},
               {"chkIntegratedSecurity", "QCheckBox", "SSPI (Integrated)"},
               {"lblUserName", "QLabel", "Username"},
               {"txtUserName", "QLineEdit", ""},
               {"lblPassword", "QLabel", "Password"},
               {"txtPassword", "QLineEdit", ""},
               {"lblServerName", "QLabel", "Server"},
               {"cmbServerName", "QComboBox", ""},
               {"lblPort", "QLabel", "Port"},
               {"txtPort", "QLineEdit", ""},
               {"lblDatabase", "QLabel", "Database"},
               {"cmbDatabase", "QComboBox", ""},
               {"btnOpenDatabase", "QPushButton", "..."},
               {"lblMode", "QLabel", "Pellandrix Data"},
               {"cmbMode", "QComboBox", ""},
               {"tabConfigFiles", "QWidget", "Config Files"},
               {"chkUseCaching", "QCheckBox", "Use local caching"},
               {"lblCachePath", "QLabel", "Cache Path"},
               {"txtCachePath", "QLineEdit", ""},
               {"btnOpenDirectory", "QPushButton", "..."},
               {"lblLocalDataPath", "QLabel", "Local Data Path"},
               {"txtLocalDataPath", "QLineEdit", ""},
               {"btnOpenFile", "QPushButton", "..."},
               {"tabDataSources", "QWidget", "Data Sources"},
               {"lvFactSources", "QTreeWidget", ""},
               {"btnAccept", "QPushButton", "OK"},
               {"btnCancel", "QPushButton", "Cancel"}});
  // The last of the four kinds is checked by its index, 3. The list is closed to typing, whereas
  // the server and database boxes below take typed names.
  auto* kinds = control<QComboBox>(&config, "cmbDatabaseType");
  EXPECT_EQ(kinds->count(), 4);
  EXPECT_EQ(kinds->itemText(3), "SQLite");
  EXPECT_FALSE(kinds->isEditable());
  EXPECT_TRUE(control<QComboBox>(&config, "cmbServerName")->isEditable());
  EXPECT_TRUE(control<QComboBox>(&config, "cmbDatabase")->isEditable());
  // From here on the values are those the form shows for the ini written with an empty text at the
  // top.
  EXPECT_EQ(control<QComboBox>(&config, "cmbMode")->currentText(), "Local");
  EXPECT_EQ(control<QLineEdit>(&config, "txtPort")->text(), "0");
  EXPECT_EQ(control<QLineEdit>(&config, "txtPassword")->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(control<QCheckBox>(&config, "chkUseCaching")->isChecked());
  // The settings window is not shown either, so again the widget's own hidden state is asked.
  EXPECT_TRUE(control<QWidget>(&config, "chkIntegratedSecurity")->isHidden());
  auto* sources = control<QTreeWidget>(&config, "lvFactSources");
  EXPECT_EQ(sources->headerItem()->text(0), "ID");
  EXPECT_EQ(sources->headerItem()->text(1), "Name");
}

}  // namespace
