/*
 * Shows the settings dialog in one of two guises: the connection and path pages, or the list of
 * data sources. The inputs themselves hold the state: ApplyToDbInfo copies them into one
 * TDatabaseInfo, which both lists the databases and tests the connection. OK checks the port,
 * opens and closes the connection, and only then writes the paths, caching choice and mode. The
 * connection inputs go to a separate settings file through the save and load pair, which OK does
 * not call. Paths are read afresh at each show, while connection inputs stay as last set.
 */
#include "desktop/forms/config_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/app/desktop.h"
#include "desktop/app/main_window.h"
#include "desktop/app/repository_session.h"
#include "desktop/forms/query_editor_form.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/text.h"
#include "platform/widgets/application.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/message_box.h"
#include "repository/cryptor.h"

using namespace plat::widgets;

namespace {

// The width drops by 29 pixels for SQLite, from 404 to 375; the browse button beside the box is 26
// wide.
constexpr int kDatabaseFullWidth = 404;
constexpr int kDatabaseWidthWithButton = 375;

// Both helpers convert through UTF-8, so text outside ASCII survives the way from an input to a
// std::string and back.
QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

std::string S(const QString& s) {
  return s.toStdString();
}

// The parent owns the label, so callers keep the pointer only when they have to hide or change the
// label later.
QLabel* Label(const char* name, const char* text, QWidget* parent) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setObjectName(QString::fromUtf8(name));
  return l;
}

}  // namespace

// Settings.ENC_KEY is read here once for the database info, so it has to be set before the dialog
// is made.
TConfigForm::TConfigForm(TDesktop& Desktop)
    : TForm(QStringLiteral("ConfigForm")),
      FDesktop(Desktop),
      FDBInfo(std::make_unique<TDatabaseInfo>(Desktop.Settings.ENC_KEY)) {
  setWindowTitle(QStringLiteral("Settings"));
  setWindowFlags(Qt::Dialog);
  BuildWidgets();
}

TConfigForm::~TConfigForm() = default;

// Builds the three pages, then the buttons, and connects the signals last, so adding the first tab
// runs no handler. The object names match the member or variable names.
void TConfigForm::BuildWidgets() {
  auto* layout = new QVBoxLayout(this);
  lblReason = new QLabel(this);
  lblReason->setObjectName(QStringLiteral("lblReason"));
  lblReason->setWordWrap(true);
  // Plain text keeps characters such as < and & in a reason as they are, instead of having Qt read
  // them as markup.
  lblReason->setTextFormat(Qt::PlainText);
  lblReason->setStyleSheet(QStringLiteral("color: #C00000;"));
  lblReason->setVisible(false);
  layout->addWidget(lblReason);
  pgc1 = new QTabWidget(this);
  pgc1->setObjectName(QStringLiteral("pgc1"));
  layout->addWidget(pgc1);

  // Made without a parent: addTab below hands the page to the tab widget, which then owns it. The
  // other two pages are made the same way.
  tabServerConnection = new QWidget;
  tabServerConnection->setObjectName(QStringLiteral("tabServerConnection"));
  auto* server = new QGridLayout(tabServerConnection);
  cmbDatabaseType = new QComboBox(tabServerConnection);
  cmbDatabaseType->setObjectName(QStringLiteral("cmbDatabaseType"));
  // The order and the texts both matter. The index is cast to TDatabaseType and stored as DBType
  // in the settings file, and the texts are compared in the handlers and copied to
  // FDBInfo->DbType. Moving an entry would change the meaning of files already saved.
  cmbDatabaseType->addItems({"MsSql", "Ora", "MySql", "SQLite"});
  auto* lblDatabaseType = Label("lblDatabaseType", "Database Type", tabServerConnection);
  chkIntegratedSecurity = new QCheckBox(QStringLiteral("SSPI (Integrated)"), tabServerConnection);
  chkIntegratedSecurity->setObjectName(QStringLiteral("chkIntegratedSecurity"));
  chkIntegratedSecurity->setVisible(false);
  lblUserName = Label("lblUserName", "Username", tabServerConnection);
  txtUserName = new QLineEdit(tabServerConnection);
  txtUserName->setObjectName(QStringLiteral("txtUserName"));
  lblPassword = Label("lblPassword", "Password", tabServerConnection);
  txtPassword = new QLineEdit(tabServerConnection);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  SetPasswordEdit(txtPassword);
  lblServerName = Label("lblServerName", "Server", tabServerConnection);
  cmbServerName = new QComboBox(tabServerConnection);
  cmbServerName->setObjectName(QStringLiteral("cmbServerName"));
  cmbServerName->setEditable(true);
  lblPort = Label("lblPort", "Port", tabServerConnection);
  txtPort = new QLineEdit(QStringLiteral("0"), tabServerConnection);
  txtPort->setObjectName(QStringLiteral("txtPort"));
  auto* lblDatabase = Label("lblDatabase", "Database", tabServerConnection);
  cmbDatabase = new QComboBox(tabServerConnection);
  cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
  cmbDatabase->setEditable(true);
  cmbDatabase->setFixedWidth(kDatabaseFullWidth);
  btnOpenDatabase = new QPushButton(QStringLiteral("..."), tabServerConnection);
  btnOpenDatabase->setObjectName(QStringLiteral("btnOpenDatabase"));
  btnOpenDatabase->setFixedWidth(26);
  auto* lblMode = Label("lblMode", "Pellandrix Data", tabServerConnection);
  cmbMode = new QComboBox(tabServerConnection);
  cmbMode->setObjectName(QStringLiteral("cmbMode"));
  // The item index is what the settings file keeps under Mode: 0 for Local, 1 for Server.
  cmbMode->addItems({"Local", "Server"});
  cmbMode->setCurrentIndex(0);
  server->addWidget(lblDatabaseType, 0, 0);
  server->addWidget(cmbDatabaseType, 0, 1);
  server->addWidget(chkIntegratedSecurity, 0, 2);
  server->addWidget(lblUserName, 1, 0);
  server->addWidget(txtUserName, 1, 1, 1, 2);
  server->addWidget(lblPassword, 2, 0);
  server->addWidget(txtPassword, 2, 1, 1, 2);
  server->addWidget(lblServerName, 3, 0);
  server->addWidget(cmbServerName, 3, 1, 1, 2);
  server->addWidget(lblPort, 4, 0);
  server->addWidget(txtPort, 4, 1, 1, 2);
  server->addWidget(lblDatabase, 5, 0);
  auto* database = new QHBoxLayout;
  database->addWidget(cmbDatabase);
  database->addWidget(btnOpenDatabase);
  database->addStretch();
  server->addLayout(database, 5, 1, 1, 2);
  server->addWidget(lblMode, 6, 0);
  server->addWidget(cmbMode, 6, 1, 1, 2);
  server->setRowStretch(7, 1);
  pgc1->addTab(tabServerConnection, QStringLiteral("Server Connection"));

  tabConfigFiles = new QWidget;
  tabConfigFiles->setObjectName(QStringLiteral("tabConfigFiles"));
  auto* files = new QGridLayout(tabConfigFiles);
  chkUseCaching = new QCheckBox(QStringLiteral("Use local caching"), tabConfigFiles);
  chkUseCaching->setObjectName(QStringLiteral("chkUseCaching"));
  chkUseCaching->setChecked(true);
  auto* lblCachePath = Label("lblCachePath", "Cache Path", tabConfigFiles);
  txtCachePath = new QLineEdit(tabConfigFiles);
  txtCachePath->setObjectName(QStringLiteral("txtCachePath"));
  btnOpenDirectory = new QPushButton(QStringLiteral("..."), tabConfigFiles);
  btnOpenDirectory->setObjectName(QStringLiteral("btnOpenDirectory"));
  auto* lblLocalDataPath = Label("lblLocalDataPath", "Local Data Path", tabConfigFiles);
  txtLocalDataPath = new QLineEdit(tabConfigFiles);
  txtLocalDataPath->setObjectName(QStringLiteral("txtLocalDataPath"));
  btnOpenFile = new QPushButton(QStringLiteral("..."), tabConfigFiles);
  btnOpenFile->setObjectName(QStringLiteral("btnOpenFile"));
  files->addWidget(chkUseCaching, 0, 1);
  files->addWidget(lblCachePath, 1, 0);
  files->addWidget(txtCachePath, 1, 1);
  files->addWidget(btnOpenDirectory, 1, 2);
  files->addWidget(lblLocalDataPath, 2, 0);
  files->addWidget(txtLocalDataPath, 2, 1);
  files->addWidget(btnOpenFile, 2, 2);
  files->setRowStretch(3, 1);
  pgc1->addTab(tabConfigFiles, QStringLiteral("Config Files"));

  tabDataSources = new QWidget;
  tabDataSources->setObjectName(QStringLiteral("tabDataSources"));
  auto* sources = new QVBoxLayout(tabDataSources);
  lvFactSources = new QTreeWidget(tabDataSources);
  lvFactSources->setObjectName(QStringLiteral("lvFactSources"));
  lvFactSources->setHeaderLabels({"ID", "Name"});
  lvFactSources->setRootIsDecorated(false);
  sources->addWidget(lvFactSources);
  pgc1->addTab(tabDataSources, QStringLiteral("Data Sources"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnAccept = new QPushButton(QStringLiteral("OK"), this);
  btnAccept->setObjectName(QStringLiteral("btnAccept"));
  btnAccept->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(btnAccept);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);

  // OK carries mrOk by itself, so btnAcceptClick sets a result only to take it back when the
  // dialog has to stay open.
  SetButtonModalResult(btnAccept, mrOk);
  QObject::connect(btnAccept, &QPushButton::clicked, this,
                   Guard(btnAccept, [this] { btnAcceptClick(); }));
  QObject::connect(btnCancel, &QPushButton::clicked, this,
                   Guard(btnCancel, [this] { btnCancelClick(); }));
  // A pick by the user.
  QObject::connect(cmbDatabaseType, &QComboBox::activated, this,
                   Guard(cmbDatabaseType, [this] { cmbDatabaseTypeChange(); }));
  QObject::connect(chkIntegratedSecurity, &QCheckBox::clicked, this,
                   Guard(chkIntegratedSecurity, [this] { chkIntegratedSecurityClick(); }));
  QObject::connect(btnOpenDatabase, &QPushButton::clicked, this,
                   Guard(btnOpenDatabase, [this] { btnOpenDatabaseClick(); }));
  QObject::connect(btnOpenDirectory, &QPushButton::clicked, this,
                   Guard(btnOpenDirectory, [this] { btnOpenDirectoryClick(); }));
  QObject::connect(btnOpenFile, &QPushButton::clicked, this,
                   Guard(btnOpenFile, [this] { btnOpenFileClick(); }));
  // The list of data sources is filled when its page comes to the front, so the repository is not
  // read while only the connection pages are used.
  QObject::connect(pgc1, &QTabWidget::currentChanged, this, Guard(pgc1, [this] {
                     if (pgc1->currentWidget() == tabDataSources) tabDataSourcesShow();
                   }));
  QObject::connect(lvFactSources, &QTreeWidget::itemDoubleClicked, this,
                   Guard(lvFactSources, [this] {
                     // The list is read again once the editor returns, to pick up what was changed
                     // there. Without an editor the list is just refreshed.
                     if (TQueryEditorForm* editor = FDesktop.QueryEditorForm()) editor->ShowModal();
                     PopulateFactSources();
                   }));
  // QComboBox has no signal for gaining focus or for a mouse press, so the form watches the events
  // of both boxes itself.
  cmbDatabase->installEventFilter(this);
  cmbServerName->installEventFilter(this);
  resize(470, 330);
}

// The handlers run before the box sees the event. The base class decides the return value;
// returning true here would swallow the event, and the box would miss its focus or click.
bool TConfigForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == cmbDatabase && Event->type() == QEvent::FocusIn) cmbDatabaseEnter();
  if (Watched == cmbServerName && Event->type() == QEvent::MouseButtonPress)
    cmbServerNameDropDown();
  return TForm::eventFilter(Watched, Event);
}

// Hidden pages stay in the tab widget, so indexOf still finds them. The current page is set last,
// after its tab has been made visible. A change to the data sources page raises currentChanged,
// which fills the list.
void TConfigForm::ShowPages(bool Config) {
  pgc1->setTabVisible(pgc1->indexOf(tabServerConnection), Config);
  pgc1->setTabVisible(pgc1->indexOf(tabConfigFiles), Config);
  pgc1->setTabVisible(pgc1->indexOf(tabDataSources), !Config);
  pgc1->setCurrentWidget(Config ? tabServerConnection : tabDataSources);
}

TModalResult TConfigForm::ShowConfig() {
  ShowPages(true);
  return ShowModal();
}

// An empty reason hides the label, so a text from an earlier show does not linger.
void TConfigForm::SetReason(const std::string& Reason) {
  lblReason->setText(Q(Reason));
  lblReason->setVisible(!Reason.empty());
}

TModalResult TConfigForm::ShowDataSources() {
  ShowPages(false);
  return ShowModal();
}

// The cast relies on the enumerators having the order of the items in the box: "MySql", the third
// item, gives the value 2.
TDatabaseType TConfigForm::ConDatabaseType() const {
  return static_cast<TDatabaseType>(cmbDatabaseType->currentIndex());
}

// Runs at each show and reads the paths, caching and mode from the program settings file, so edits
// to them that were cancelled are gone the next time. The connection inputs are not read here:
// whoever opens the dialog fills them, before or after an earlier use.
void TConfigForm::FormShow() {
  ApplyLanguage(*FDesktop.Settings.MultiLang, FDesktop.Settings.CurrentLanguage);
  EnableControls(tabServerConnection);
  // The kind the dialog was given, as a pick of it shows it.
  ShowInputsOfKind();
  const plat::IniFile ini(FDesktop.ProgramIniFile());
  txtCachePath->setText(Q(ini.ReadString("Params", "CachePath", "")));
  txtLocalDataPath->setText(Q(ini.ReadString("Params", "LocalDataPath", "")));
  // A missing entry counts as caching on, the same as the box's state when it is built.
  chkUseCaching->setChecked(ini.ReadBool("Params", "UseCaching", true));
  cmbMode->setCurrentIndex(ini.ReadInteger("Params", "Mode", 0));
}

void TConfigForm::ShowInputsOfKind() {
  // A SQLite file needs no user, password, port or server; the inputs keep
  // their values all the same.
  const bool file = cmbDatabaseType->currentText() == "SQLite";
  for (QWidget* w :
       std::initializer_list<QWidget*>{lblUserName, txtUserName, lblPassword, txtPassword, lblPort,
                                       txtPort, lblServerName, cmbServerName}) {
    // Hiding txtPort does more than tidy the page: btnAcceptClick skips its port check when the
    // box is hidden.
    w->setVisible(!file);
  }
  cmbDatabase->setFixedWidth(file ? kDatabaseWidthWithButton : kDatabaseFullWidth);
}

// Puts in the usual port and user of the picked kind and empties the password; picking MySql gives
// 3306 and root. It hangs on the activated signal, which Qt sends for a user's pick and not for
// setCurrentIndex, so loading a saved connection does not wipe its values. Picking the same kind
// again does reset them. SQLite has no defaults, and the hidden inputs keep their text.
void TConfigForm::cmbDatabaseTypeChange() {
  ShowInputsOfKind();
  const QString kind = cmbDatabaseType->currentText();
  const auto defaults = [this](const char* port, const char* user) {
    txtPort->setText(QString::fromUtf8(port));
    txtUserName->setText(QString::fromUtf8(user));
    txtPassword->clear();
  };
  if (kind == "MsSql") {
    defaults("0", "sa");
  } else if (kind == "Ora") {
    defaults("1521", "sa");
  } else if (kind == "MySql") {
    defaults("3306", "root");
  }
}

void TConfigForm::cmbServerNameDropDown() {
  // No network enumeration of SQL servers here: the list keeps what it holds.
}

// Fills the drop-down with the databases of the server described by the current inputs, each time
// the box gains focus.
void TConfigForm::cmbDatabaseEnter() {
  try {
    ApplyToDbInfo();
  } catch (const std::exception&) {
    return;  // an input that is no port lists nothing
  }
  // clear() empties the edit text too, and the first item added would take its place, so the typed
  // name is kept here and put back after the fill.
  const QString typed = cmbDatabase->currentText();
  cmbDatabase->clear();
  const std::unique_ptr<plat::StringList> names = FDBInfo->GetCatalogNames();
  for (int i = 0; i < names->Count(); ++i) cmbDatabase->addItem(Q(names->Get(i)));
  cmbDatabase->setEditText(typed);
}

// Copies the inputs to FDBInfo for both the database list and the connection test. StrToInt32
// throws when the port is no number, and by then the kind and user are already copied; both
// callers catch this, and the next call sets every field again.
void TConfigForm::ApplyToDbInfo() {
  FDBInfo->DbType = S(cmbDatabaseType->currentText());
  FDBInfo->UserID = S(txtUserName->text());
  FDBInfo->Port = StrToInt32(S(txtPort->text()));
  FDBInfo->Password = S(txtPassword->text());
  FDBInfo->Database = S(cmbDatabase->currentText());
  FDBInfo->Host = S(cmbServerName->currentText());
}

// The two inputs keep their text while disabled, so clearing the check box brings the old user and
// password back into use.
void TConfigForm::chkIntegratedSecurityClick() {
  const bool on = chkIntegratedSecurity->isChecked();
  txtUserName->setEnabled(!on);
  txtPassword->setEnabled(!on);
}

// An empty result, as after a cancelled file dialog, leaves the typed path alone. The two folder
// buttons below follow the same rule.
void TConfigForm::btnOpenDatabaseClick() {
  const QString file = OpenFile(this, QStringLiteral("Any File (*)"));
  if (!file.isEmpty()) cmbDatabase->setEditText(file);
}

void TConfigForm::btnOpenDirectoryClick() {
  const QString folder = SelectFolder(this, QStringLiteral("Select Folder"));
  if (!folder.isEmpty()) txtCachePath->setText(folder);
}

void TConfigForm::btnOpenFileClick() {
  const QString folder = SelectFolder(this, QStringLiteral("Select Folder"));
  if (!folder.isEmpty()) txtLocalDataPath->setText(folder);
}

// Each early return has first set the modal result back to mrNone, which keeps the dialog open;
// falling through to the end leaves the mrOk of the button in force.
void TConfigForm::btnAcceptClick() {
  // A mistyped path would become a new, empty database.
  const std::string database = S(cmbDatabase->currentText());
  // Any answer but Yes counts as a no, including closing the message box.
  if (cmbDatabaseType->currentText() == "SQLite" && !plat::FileExists(database) &&
      MessageBox("The database file \"" + database + "\" does not exist.\r\nCreate a new database?",
                 "Confirm", TMsgIcon::Question, TMsgButtons::YesNo) != mrYes) {
    SetModalResult(mrNone);
    cmbDatabase->setFocus();
    return;
  }
  // A failed check keeps the dialog open with everything as it was typed,
  // for the next try; nothing is written until the connection opened.
  if (!txtPort->isHidden()) {
    try {
      // The number is not used here. The conversion is tried apart from the connection test so
      // that a bad port gets its own message and mark.
      StrToInt32(S(txtPort->text()));
    } catch (const plat::EConvertError&) {
      MarkInvalid(txtPort, true);
      StayOpen(txtPort, "Port must be number");
      return;
    }
  }
  try {
    ApplyToDbInfo();
    // Only a trial: the connection is closed at once.
    FDBInfo->Open();
    FDBInfo->Close();
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is a std::exception, so this handler has to come first; otherwise running out
    // of memory would be reported as a bad connection.
    throw;
  } catch (const std::exception& e) {
    StayOpen(cmbDatabase, std::string("Invalid ConnectionString") + "\r\n" + e.what());
    return;
  }
  MarkInvalid(txtPort, false);
  const std::string cache = S(txtCachePath->text());
  const std::string local = S(txtLocalDataPath->text());
  // The file is written before the settings in memory are changed, so an exception from the write
  // leaves the running program with its old paths.
  FDesktop.UpdateProgramIni([&](plat::IniFile& ini) {
    ini.WriteString("Params", "CachePath", cache);
    ini.WriteString("Params", "LocalDataPath", local);
    ini.WriteBool("Params", "UseCaching", chkUseCaching->isChecked());
    ini.WriteInteger("Params", "Mode", cmbMode->currentIndex());
  });
  // Applies the new paths and the caching choice to the running program. The mode goes to the file
  // only.
  TGlobal& s = FDesktop.Settings;
  s.SetCachePath(cache);
  s.SetLocalDataPath(local);
  s.UseCaching = chkUseCaching->isChecked();
}

// The focus is set after the message, so the user comes back from it to the input at fault.
void TConfigForm::StayOpen(QWidget* Input, const std::string& Message) {
  SetModalResult(mrNone);
  ShowMessage(Message);
  Input->setFocus();
}

// Cancel drops the typed paths, as FormShow reads them again, but text typed into the connection
// inputs stays in them until someone sets it anew.
void TConfigForm::btnCancelClick() {
  SetModalResult(mrCancel);
  Close();
}

void TConfigForm::tabDataSourcesShow() {
  PopulateFactSources();
}

// Refills the list from the fact source table. Without a main window it stays empty.
void TConfigForm::PopulateFactSources() {
  lvFactSources->clear();
  TMainWindow* main = FDesktop.MainWindow();
  if (main == nullptr) return;
  try {
    // A reference to the repository's own table, not a copy: the loop leaves it open and past its
    // last row for whoever uses it next.
    plat::db::Table& table = FDesktop.Repository().FactSourceTable();
    // Closed and opened again so that the rows are fetched anew, including changes made since the
    // last fill.
    table.Close();
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
      // The tree owns the item through its constructor and deletes it at the next clear().
      auto* item = new QTreeWidgetItem(lvFactSources);
      item->setText(0, Q(table.FieldByName("FactSourceID").AsString()));
      item->setText(1, Q(table.FieldByName("Name").AsString()));
    }
    // The tab and the name column take the text of the main window's action, so all three read the
    // same. This comes after the loop, so a failed read leaves the old captions.
    const QString caption = main->Actions().Action("actDataSources")->text();
    pgc1->setTabText(pgc1->indexOf(tabDataSources), caption);
    lvFactSources->headerItem()->setText(1, caption);
  } catch (const std::exception&) {
    // The list shows what it got.
  }
}

// Builds the connection text from the inputs as they stand, without opening anything. The password
// appears in it as typed, except for SQLite and integrated security, which carry none. The port is
// in none of the forms. An unknown kind gives an empty string.
std::string TConfigForm::GetFriendlyConnStr() const {
  const QString kind = cmbDatabaseType->currentText();
  const std::string server = S(cmbServerName->currentText());
  const std::string database = S(cmbDatabase->currentText());
  const std::string user = S(txtUserName->text());
  const std::string password = S(txtPassword->text());
  if (kind == "MsSql" && chkIntegratedSecurity->isChecked()) {
    std::string host = S(cmbServerName->currentText().trimmed());
    // A server name that is empty or only blanks becomes ".", which SQL Server clients take as the
    // local machine.
    if (host.empty()) host = ".";
    return "Data Source=" + host + ";Integrated Security = sspi;Initial Catalog=" + database;
  }
  if (kind == "MsSql")
    return "Data Source=" + server + ";user id=" + user + ";password=" + password +
           ";Initial Catalog=" + database;
  if (kind == "Ora")
    return "SERVER=" + S(OracleDatabaseDescriptor) + ";uid=" + user + ";pwd=" + password + ";";
  if (kind == "MySql")
    return "Server=" + server + ";Database=" + database + ";Uid=" + user + ";Pwd=" + password + ";";
  if (kind == "SQLite") {
    std::string path;
    // Each backslash is doubled: C:\data\a.db becomes C:\\data\\a.db.
    for (char c : database) path += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "Data Source=" + path + ";Pooling=true;FailIfMissing=true";
  }
  return {};
}

// For a program at /opt/app/tool the name is cut to "tool" and the result is ApplicationPath
// followed by "tool.ini". Without a slash, find_last_of gives npos, and adding 1 wraps to 0, so
// the whole name is kept. No separator is added, so ApplicationPath has to end with one.
std::string TConfigForm::RecentConnFile() const {
  std::string name = plat::ProgramFile();
  name = name.substr(name.find_last_of('/') + 1);
  return FDesktop.Settings.ApplicationPath + name + ".ini";
}

void TConfigForm::SaveRecentConnToFile() {
  // It holds a password: written mode 0600.
  TDesktop::UpdateIniFile(RecentConnFile(), [this](plat::IniFile& ini) {
    ini.WriteInteger("Con", "DBType", cmbDatabaseType->currentIndex());
    ini.WriteString("Con", "User", S(txtUserName->text()));
    // The password is turned to the ANSI code page before it is enciphered. LoadRecentConnFromFile
    // undoes the steps in reverse order, so the two have to change together.
    ini.WriteString("Con", "Password",
                    TCryptorEngine::Encrypt(plat::Utf8ToAnsi(S(txtPassword->text())),
                                            FDesktop.Settings.ENC_KEY));
    ini.WriteString("Con", "Server", S(cmbServerName->currentText()));
    ini.WriteString("Con", "Database", S(cmbDatabase->currentText()));
    ini.WriteString("Con", "Port", S(txtPort->text()));
  });
}

void TConfigForm::LoadRecentConnFromFile() {
  const plat::IniFile ini(RecentConnFile());
  // Deciphered before the first input is touched, so an exception here cannot leave a mix of old
  // and loaded values.
  const std::string password = plat::AnsiToUtf8(
      TCryptorEngine::Decrypt(ini.ReadString("Con", "Password", ""), FDesktop.Settings.ENC_KEY));
  // Setting the index from code does not run cmbDatabaseTypeChange. The inputs that suit the kind
  // are shown or hidden at the next FormShow.
  cmbDatabaseType->setCurrentIndex(ini.ReadInteger("Con", "DBType", 0));
  txtUserName->setText(Q(ini.ReadString("Con", "User", "")));
  txtPassword->setText(Q(password));
  cmbServerName->setEditText(Q(ini.ReadString("Con", "Server", "")));
  cmbDatabase->setEditText(Q(ini.ReadString("Con", "Database", "")));
  txtPort->setText(Q(ini.ReadString("Con", "Port", "0")));
}
