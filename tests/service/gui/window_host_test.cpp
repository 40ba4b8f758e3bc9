// The window mode of the cube service on the real widgets (offscreen): the
// window's and the dialog's controls, starting and stopping the server, a
// new port from the dialog, hiding to the tray, Exit, a port in use, the
// browser opened at the service page, and svc.log.

#include "service/gui/window_host.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/file_stream.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"
#include "tests/platform/widgets/qt_app.h"

namespace {

using plat::widgets::testing::control;
using plat::widgets::testing::IdleTurn;
using plat::widgets::testing::onModal;
using plat::widgets::testing::UnexpectedModals;
using plat::widgets::testing::WaitUntil;

// A port of 127.0.0.1 that nothing listens on (just now).
int FreePort() {
  // The port member stays 0 from the braces, so bind lets the system pick an unused port, and
  // getsockname then reads back which one it was. The socket is closed before the return, which
  // leaves the number free for the server under test.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

// Makes a real TCP connection and drops it without sending a byte, so true means that something
// accepts connections on the port, whatever Active() says about it.
bool Listens(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// Each test gets its own temporary folder with a settings file and a connection file. The host is
// built by Start() and not by SetUp(), so a test can first rewrite the files or prepare the
// folder. Settings is declared before Host because the host is constructed from it and must go
// first.
class WindowHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // Widgets need a QApplication, so this comes before anything that builds a host.
    plxtest::FreshQtApp();
    Dir = plat::CreateUniqueTempFolder("", "plx-svc-gui-");
    // With port 0 the system chooses a port at each start, so tests cannot collide on a fixed one.
    // The real number has to be asked from Svc().Port().
    WriteSettings("[Params]\nMode=1\nListenerPort=0\nBindAddress=127.0.0.1\n");
    // Connection settings that can be read: a start without them says so.
    std::ofstream(Dir + "Pellandrix.xpn")
        << "<Config><Storvelin><Database>" << Dir
        << "repository.sqlite</Database><Port>0</Port><DbType>SQLite</DbType></Storvelin>"
           "</Config>";
  }
  void TearDown() override {
    // The host goes before the settings it was given, and the folder goes last, because destroying
    // the host still writes a line to svc.log in it.
    Host.reset();
    Settings.reset();
    plat::widgets::testing::ResetModalHandlers();
    plat::DeleteFolder(Dir);
  }
  // Replaces the whole file, not single keys. The stream is a temporary, so the text is on disk
  // when the statement ends; Start() must come afterwards to load it.
  void WriteSettings(const std::string& text) { std::ofstream(Dir + "Pellandrix.ini") << text; }
  // Loads the settings as the folder holds them now and builds a new host on them. A test that
  // calls this a second time resets Host first, since the assignment to Settings destroys the
  // object the earlier host was given.
  TWindowHost& Start() {
    Settings = TGlobal::Load(Dir);
    Host = std::make_unique<TWindowHost>(*Settings);
    return *Host;
  }
  TPellandrixServicesForm& Form() { return Host->Form(); }
  // The lines of the log view.
  std::vector<std::string> LogLines() {
    // Pending events run first, so lines that reach the view through the event queue are included.
    QCoreApplication::processEvents();
    std::vector<std::string> out;
    // A document has one block even with no text in it, so empty blocks are skipped and an empty
    // log gives an empty vector.
    for (QTextBlock b = Form().txtLog->document()->begin(); b.isValid(); b = b.next())
      if (!b.text().isEmpty()) out.push_back(b.text().toStdString());
    return out;
  }
  // Counts lines, not occurrences: a line that holds the text twice is returned once.
  std::vector<std::string> LinesWith(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : LogLines())
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }
  // The colour and weight of the log view's last line.
  std::pair<QColor, bool> LastLineLook() {
    // Looks at the first fragment of the last block and so needs a log that is not empty. Callers
    // read the lines first, which also runs the pending events.
    QTextBlock b = Form().txtLog->document()->lastBlock();
    const QTextCharFormat f = b.begin().fragment().charFormat();
    return {f.foreground().color(), f.fontWeight() == QFont::Bold};
  }
  // A file that does not exist yet reads as empty, so tests can poll for the log before the
  // service has made it.
  std::string SvcLog() {
    const std::string path = Dir + "svc.log";
    return plat::FileExists(path) ? plat::ReadFileContent(path) : "";
  }
  // Sends press and release events through the widget, so a disabled button ignores them as it
  // would a user's click.
  void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

  std::string Dir;
  std::unique_ptr<TGlobal> Settings;
  std::unique_ptr<TWindowHost> Host;
};

// One expected control: its object name, the class name as inherits() takes it, and its text.
struct TControl {
  const char* Name;
  const char* Kind;
  const char* Text;
};

// Takes a QObject because a QAction is not a widget. Kinds without a caption, such as QMenu and
// QTextEdit, give an empty string, which is what their rows expect.
std::string TextOf(QObject* o) {
  if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text().toStdString();
  if (auto* l = qobject_cast<QLabel*>(o)) return l->text().toStdString();
  if (auto* e = qobject_cast<QLineEdit*>(o)) return e->text().toStdString();
  if (auto* a = qobject_cast<QAction*>(o)) return a->text().toStdString();
  return "";
}

void ExpectControls(QObject* form, const std::vector<TControl>& rows) {
  for (const TControl& row : rows) {
    SCOPED_TRACE(row.Name);
    QObject* o = form->findChild<QObject*>(row.Name);
    // A missing control ends this helper but not the calling test: the rows after it go unchecked,
    // while the test's later expectations still run.
    ASSERT_NE(o, nullptr);
    // Subclasses of the expected kind pass too; on failure the real class name is printed.
    EXPECT_TRUE(o->inherits(row.Kind)) << o->metaObject()->className();
    EXPECT_EQ(TextOf(o), row.Text);
  }
}

TEST_F(WindowHost, TheWindowAndTheDialogHoldTheirControls) {
  Start();
  TPellandrixServicesForm& f = Form();
  EXPECT_EQ(f.objectName().toStdString(), "PellandrixServicesForm");
  EXPECT_EQ(f.windowTitle().toStdString(), "Pellandrix WebServer");
  EXPECT_EQ(f.size(), QSize(606, 390));
  EXPECT_EQ(f.minimumSize(), f.maximumSize());  // a fixed border
  ExpectControls(&f, {{"btnStart", "QPushButton", "Start"},
                      {"btnStop", "QPushButton", "Stop"},
                      {"btnConfig", "QPushButton", "Config"},
                      {"btnOpenBrowser", "QPushButton", "Open Web Browser"},
                      {"btnAbout", "QPushButton", "About"},
                      {"lblLog", "QLabel", "Log"},
                      {"txtLog", "QTextEdit", ""},
                      {"pmSysTray", "QMenu", ""},
                      {"ShowHide1", "QAction", "Show/Hide"},
                      {"Exit2", "QAction", "Exit"}});
  EXPECT_TRUE(f.txtLog->isReadOnly());
  EXPECT_EQ(f.txtLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(f.txtLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // The size is asserted before the entries are indexed, and the entries are compared by pointer,
  // so the menu must hold the form's own actions.
  const QList<QAction*> menu = f.pmSysTray->actions();
  ASSERT_EQ(menu.size(), 3);
  EXPECT_EQ(menu[0], f.ShowHide1);
  EXPECT_TRUE(menu[1]->isSeparator());
  EXPECT_EQ(menu[2], f.Exit2);
  EXPECT_TRUE(f.TrayIcon->Visible());
  EXPECT_EQ(f.TrayIcon->BalloonTitle.toStdString(), "KaldrosBuilder Services");
  EXPECT_EQ(f.TrayIcon->BalloonFlags, plat::widgets::TBalloonFlags::bfInfo);

  TConfigForm& c = Host->ConfigForm();
  EXPECT_EQ(c.objectName().toStdString(), "ConfigForm");
  EXPECT_EQ(c.windowTitle().toStdString(), "ConfigForm");
  // The port edit still shows 8888 although the settings file says 0: the settings are put into
  // the edits when the dialog is opened, where a later test finds "0". Button texts are compared
  // with their '&' shortcut marks.
  ExpectControls(&c, {{"lblPort", "QLabel", "Webserver Port"},
                      {"txtPort", "QLineEdit", "8888"},
                      {"lblSqlConfigPath", "QLabel", "Config Path (KaldrosBuilder XPN File)"},
                      {"txtSqlConfigPath", "QLineEdit", ""},
                      {"btnOpenDirectory", "QPushButton", "..."},
                      {"lblLocalDataPath", "QLabel", "Local Data Path (KaldrosBuilder SPN File)"},
                      {"txtLocalDataPath", "QLineEdit", ""},
                      {"btnOpenFile", "QPushButton", "..."},
                      {"btnOK", "QPushButton", "&OK"},
                      {"btnCancel", "QPushButton", "&Cancel"}});
  auto* pages = control<QTabWidget>(&c, "pgcConfig");
  ASSERT_EQ(pages->count(), 1);
  EXPECT_EQ(pages->tabText(0).toStdString(), "Config Files");
}

TEST_F(WindowHost, StartTwiceIsOneListenerAndStopThenStartListensAgain) {
  Start();
  Form().Show();
  // The buttons' enabled state is brought up to date when the application is idle, so each check
  // of isEnabled() below follows an idle turn.
  IdleTurn();
  EXPECT_TRUE(Form().btnStart->isEnabled());
  EXPECT_FALSE(Form().btnStop->isEnabled());
  EXPECT_FALSE(Host->Svc().Active());  // nothing starts by itself
  Click(Form().btnStart);
  ASSERT_TRUE(Host->Svc().Active());
  const int port = Host->Svc().Port();
  // A second Start (the button is disabled once idle ran: as a call here).
  Form().btnStart->click();
  // The configured port is 0, so a second listener would get a port of its own. The same port and
  // a single log line together show that the second Start changed nothing.
  EXPECT_EQ(Host->Svc().Port(), port);
  EXPECT_EQ(LinesWith("\t[INFO]\tPellandrix WebServer started").size(), 1u);
  EXPECT_EQ(LastLineLook(), std::make_pair(QColor(0, 0x80, 0), true));
  EXPECT_TRUE(Listens(port));
  IdleTurn();
  EXPECT_FALSE(Form().btnStart->isEnabled());
  EXPECT_TRUE(Form().btnStop->isEnabled());
  // The dialog's inputs are locked while the server runs, because a changed port or path takes
  // effect only at the next start.
  for (QWidget* w : std::initializer_list<QWidget*>{
           Host->ConfigForm().txtPort, Host->ConfigForm().txtLocalDataPath,
           Host->ConfigForm().txtSqlConfigPath, Host->ConfigForm().btnOpenFile,
           Host->ConfigForm().btnOpenDirectory})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

  Click(Form().btnStop);
  EXPECT_FALSE(Host->Svc().Active());
  EXPECT_FALSE(Listens(port));
  IdleTurn();
  EXPECT_TRUE(Form().btnStart->isEnabled());
  EXPECT_TRUE(Host->ConfigForm().txtPort->isEnabled());
  Click(Form().btnStart);
  EXPECT_TRUE(Host->Svc().Active());
  // The system may hand out another port this time, so the port is asked for again and the earlier
  // number is not reused.
  EXPECT_TRUE(Listens(Host->Svc().Port()));
  // Stopping does not clear the view, so the line of the first start is still there beside the
  // second.
  EXPECT_EQ(LinesWith("Pellandrix WebServer started").size(), 2u);
}

TEST_F(WindowHost, TheDialogsPortIsUsedAtTheNextStartAndItsValuesAreShownAgain) {
  // The hash is a key the dialog has no edit for; it is added to check that saving the dialog
  // keeps the entries it does not show.
  WriteSettings("[Params]\nMode=1\nListenerPort=0\nBindAddress=127.0.0.1\nAdminPasswordHash=h\n");
  // Others may read the file as it was made; with the hash in it the dialog
  // keeps it its owner's alone.
  ::chmod((Dir + "Pellandrix.ini").c_str(), 0644);
  Start();
  Form().Show();
  // A concrete number is needed here: with 0 the running service could not be shown to use the
  // dialog's value.
  const int port = FreePort();
  const std::string chosen = Dir + "chosen";
  ::mkdir(chosen.c_str(), 0700);
  // The handler must be in place before the click on Config, because that click returns only when
  // the dialog has closed. The lambda works on the open dialog in the meantime.
  onModal("ConfigForm", [&](plat::widgets::TForm& form) {
    auto& c = static_cast<TConfigForm&>(form);
    EXPECT_EQ(c.txtPort->text().toStdString(), "0");  // as the file holds it
    c.txtPort->setText(QString::number(port));
    // This folder is not created and has a space in its name: the path is saved just as typed, and
    // the start further down succeeds with it.
    c.txtSqlConfigPath->setText(QString::fromStdString(Dir + "xpn folder"));
    // The folder picker titled "Select Folder"; its choice has no trailing '/'.
    plat::widgets::testing::onDialog("SelectFolder", [&](QDialog& d) {
      auto* dialog = qobject_cast<QFileDialog*>(&d);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle().toStdString(), "Select Folder");
      // The picker is moved to the parent folder first, so that the chosen folder can be selected
      // as an entry in it.
      dialog->setDirectory(QString::fromStdString(Dir));
      dialog->selectFile(QString::fromStdString(chosen));
      d.done(QDialog::Accepted);
    });
    // In spite of its name this button picks a folder. The call returns once the picker is done,
    // so the edit can be read on the next line.
    c.btnOpenFile->click();
    EXPECT_EQ(c.txtLocalDataPath->text().toStdString(), chosen);
    // Return in the port's edit accepts, as OK does.
    QApplication::setActiveWindow(&c);
    // The key press has to meet a focused edit, and focus may arrive only after events have run,
    // hence the wait.
    c.txtPort->setFocus();
    ASSERT_TRUE(plat::widgets::testing::WaitUntil([&] { return c.txtPort->hasFocus(); }));
    QTest::keyClick(c.txtPort, Qt::Key_Return);
  });
  Click(Form().btnConfig);
  EXPECT_EQ(Settings->ListenerPort, port);
  // Read afresh from disk, so these checks see what was saved and not the settings in memory.
  const plat::IniFile ini(Dir + "Pellandrix.ini");
  EXPECT_EQ(ini.ReadString("Params", "ListenerPort", ""), std::to_string(port));
  EXPECT_EQ(ini.ReadString("Params", "DatabaseConfigPath", ""), Dir + "xpn folder");
  EXPECT_EQ(ini.ReadString("Params", "LocalDataPath", ""), chosen);
  EXPECT_EQ(ini.ReadString("Params", "AdminPasswordHash", ""), "h");  // kept
  struct stat st {};
  ASSERT_EQ(::stat((Dir + "Pellandrix.ini").c_str(), &st), 0);
  // The mask removes the file type bits. The mode went from the 0644 set above to 0600 when the
  // dialog saved.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Click(Form().btnStart);
  ASSERT_TRUE(Host->Svc().Active());
  EXPECT_EQ(Host->Svc().Port(), port);
  Click(Form().btnStop);

  // Shown again the next time; Cancel changes nothing.
  onModal("ConfigForm", [&](plat::widgets::TForm& form) {
    auto& c = static_cast<TConfigForm&>(form);
    EXPECT_EQ(c.txtSqlConfigPath->text().toStdString(), Dir + "xpn folder");
    EXPECT_EQ(c.txtPort->text().toStdString(), std::to_string(port));
    // Differs from the saved port, so a Cancel that saved anyway would show in the check below.
    c.txtPort->setText("1");
    c.btnCancel->click();
  });
  Click(Form().btnConfig);
  EXPECT_EQ(Settings->ListenerPort, port);

  // A port that is no number: the conversion error in red, the port kept.
  onModal("ConfigForm", [&](plat::widgets::TForm& form) {
    auto& c = static_cast<TConfigForm&>(form);
    // Starts with digits on purpose: a parser that stops at the first bad character would accept
    // 88, but the whole text has to be refused.
    c.txtPort->setText("88a");
    c.btnOK->click();
  });
  Click(Form().btnConfig);
  EXPECT_EQ(Settings->ListenerPort, port);
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines().back(), "'88a' is not a valid integer value");
  EXPECT_EQ(LastLineLook(), std::make_pair(QColor(0xFF, 0, 0), true));
  EXPECT_TRUE(UnexpectedModals().empty());
}

TEST_F(WindowHost, ClosingOrMinimisingHidesToTheTrayAndExitEndsTheProgram) {
  Start();
  TPellandrixServicesForm& f = Form();
  f.Show();
  ASSERT_TRUE(f.isVisible());
  // Closing only hides the window; the form lives on and is used for the rest of the test.
  f.Close();
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.TrayIcon->BalloonHint.toStdString(), "Application running in background");
  EXPECT_EQ(f.TrayIcon->BalloonsShown(), 1);
  f.ShowHide1->trigger();
  EXPECT_TRUE(f.isVisible());
  f.showMinimized();
  // Minimising is noticed through a window event, so the hiding may come a little after the call.
  EXPECT_TRUE(WaitUntil([&] { return !f.isVisible(); }));
  EXPECT_EQ(f.TrayIcon->BalloonsShown(), 2);
  f.ShowHide1->trigger();
  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(f.isMinimized());

  // Exit from the tray menu ends the message loop, with the window shown or hidden.
  Click(f.btnStart);
  f.Close();
  // Run() blocks, so the action is queued for the first turn of its loop; triggered before Run()
  // it would act outside the loop it has to end.
  QTimer::singleShot(0, [&] { f.Exit2->trigger(); });
  EXPECT_EQ(Host->Run(), 0);
  EXPECT_TRUE(plxtest::QtApp().Terminated());
  // The application object is shared by the tests, so the mark left by Exit is taken off again.
  plxtest::QtApp().ResetTerminated();
  // The line looked for below is written when the service is destroyed, so the host must go before
  // the log is read.
  Host.reset();
  EXPECT_NE(SvcLog().find("\t[INFO]\tDisposing service\n"), std::string::npos);
}

TEST_F(WindowHost, APortInUseIsAnInfoLineAndStartStaysEnabled) {
  // This socket takes a system-chosen port and keeps it until the end of the test, so the server's
  // own bind to it must fail.
  const int busy = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::listen(busy, 1);
  socklen_t n = sizeof a;
  ::getsockname(busy, reinterpret_cast<sockaddr*>(&a), &n);
  WriteSettings("[Params]\nListenerPort=" + std::to_string(ntohs(a.sin_port)) +
                "\nBindAddress=127.0.0.1\n");
  Start();
  Form().Show();
  Click(Form().btnStart);
  EXPECT_FALSE(Host->Svc().Active());
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\t[INFO]\t"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("started"), std::string::npos);
  // Compares from the first tab on, because what stands before it may differ between the view and
  // the file. A line "x\t[INFO]\tmessage" is looked up as "\t[INFO]\tmessage".
  EXPECT_NE(SvcLog().find(lines[0].substr(lines[0].find('\t'))), std::string::npos);
  IdleTurn();
  EXPECT_TRUE(Form().btnStart->isEnabled());
  EXPECT_FALSE(Form().btnStop->isEnabled());
  ::close(busy);
}

TEST_F(WindowHost, OpenWebBrowserStartsTheServerAndOpensItsPage) {
  // xdg-open here is a script that records the address it is given.
  const std::string bin = Dir + "bin/";
  ::mkdir(bin.c_str(), 0700);
  const std::string opened = Dir + "opened";
  // The temporary stream closes at the end of the statement; a script still open for writing could
  // not be executed.
  std::ofstream(bin + "xdg-open") << "#!/bin/sh\necho \"$1\" > '" << opened << "'\n";
  ::chmod((bin + "xdg-open").c_str(), 0755);
  // Copied into a string before PATH is changed, since setenv may invalidate the pointer that
  // getenv returned.
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);
  Start();
  Form().Show();
  Click(Form().btnOpenBrowser);
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(Host->Svc().Active());
  // The script runs as a process of its own, and its redirection creates the file before echo
  // fills it. The newline shows that the address is complete.
  ASSERT_TRUE(WaitUntil([&] {
    return plat::FileExists(opened) && !SvcLog().empty() &&
           plat::ReadFileContent(opened).find('\n') != std::string::npos;
  }));
  EXPECT_EQ(plat::ReadFileContent(opened),
            "http://127.0.0.1:" + std::to_string(Host->Svc().Port()) + "/\n");
}

TEST_F(WindowHost, SvcLogKeepsItsEarlierLines) {
  std::ofstream(Dir + "svc.log") << "an earlier line\n";
  Start();
  Click(Form().btnStart);
  Click(Form().btnStop);
  Host.reset();
  const std::string log = SvcLog();
  // Searching backwards from position 0 can match only at the start, so this means "begins with"
  // and shows that the log was appended to.
  EXPECT_EQ(log.rfind("an earlier line\n", 0), 0u) << log;
  EXPECT_NE(log.find("\t[INFO]\tPellandrix WebServer started\n"), std::string::npos);
  EXPECT_NE(log.find("\t[INFO]\tDisposing service\n"), std::string::npos);

  // A new log file is readable by the owner's group only.
  plat::DeleteFile(Dir + "svc.log");
  Start();
  Click(Form().btnStart);
  struct stat st {};
  ASSERT_EQ(::stat((Dir + "svc.log").c_str(), &st), 0);
  // The umask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022 this expects 0640; with 077 the group loses its bit too and it expects
  // 0600.
  EXPECT_EQ(st.st_mode & 0777, 0640u & ~mask);
}

}  // namespace
