/*
 * Runs the server's window: click handlers drive the service module, and log lines end up in one
 * rich-text box. Logged wraps the handlers, so an exception becomes a red log line instead of
 * leaving a Qt slot. Lines from other threads pass through TRichLogView::Append into the window's
 * event queue, while WriteLog writes to the box directly. An idle handler derives the enabled
 * state of buttons and settings fields from the service's Active(). SetService and SetConfigForm
 * must be called before the buttons that use them are clicked.
 */
#include "service/gui/pellandrix_services_form.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <charconv>
#include <functional>
#include <initializer_list>

#include "platform/os/service_unit.h"
#include "platform/rtl/error.h"
#include "platform/widgets/application.h"
#include "platform/widgets/panels.h"
#include "service/gui/config_form.h"
#include "service/host/pellandrix_svc.h"

using plat::widgets::TApplication;

namespace {

// A handler of the window: an error it raises is written to the log view in
// red, the error's message alone, and goes no further.
std::function<void()> Logged(TPellandrixServicesForm* Form, std::function<void()> Handler) {
  // The closure owns Handler but holds Form as a bare pointer. The form must therefore also be the
  // receiver given to connect or singleShot, so that Qt drops the call when the form is destroyed.
  return [Form, Handler = std::move(Handler)] {
    try {
      Handler();
    } catch (const std::exception& e) {
      Form->WriteLog(true, e.what());
    } catch (...) {
      // Something thrown that is not a std::exception has no message to read.
      Form->WriteLog(true, "Unknown error");
    }
  };
}

const QColor kInfoColor(0x00, 0x80, 0x00);     // green
const QColor kWarningColor(0x80, 0x00, 0x00);  // maroon
const QColor kErrorColor(0xFF, 0x00, 0x00);    // red

QColor LevelColor(TkdLogType Level) {
  switch (Level) {
    case kdWarning:
      return kWarningColor;
    case kdError:
      return kErrorColor;
    case kdInfo:
      break;
  }
  // A value outside the enumeration is shown in green too, just as LogTag gives it "[INFO]".
  return kInfoColor;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromUtf8(name));
  return b;
}

// The text as a whole number, as the settings dialog's port must be.
std::int32_t StrToInt(const std::string& text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be used up: for "80a" the parse stops at the "a", so ptr differs from end
  // and the text is refused. Leading blanks, a plus sign and values beyond 32 bits are refused as
  // well.
  if (text.empty() || ec != std::errc() || ptr != end)
    throw plat::Error("'" + text + "' is not a valid integer value");
  return value;
}

}  // namespace

void TRichLogView::AppendLine(QTextEdit* Edit, const QString& Line, const QColor& Color) {
  // A cursor of its own leaves the user's selection and caret in the box alone.
  QTextCursor cursor(Edit->document());
  cursor.movePosition(QTextCursor::End);
  // The first line goes into the block an empty document already has; a new block there would
  // leave a blank line on top.
  if (!Edit->document()->isEmpty()) cursor.insertBlock();
  QTextCharFormat format;
  format.setFontWeight(QFont::Bold);
  format.setForeground(Color);
  cursor.insertText(Line, format);
  Edit->verticalScrollBar()->setValue(Edit->verticalScrollBar()->maximum());
}

void TRichLogView::Append(const std::string& Line, TkdLogType Level) noexcept {
  try {
    const QString text = QString::fromStdString(Line);
    const QColor color = LevelColor(Level);
    // Qt widgets may be touched only on their own thread, so just a caller already on it writes at
    // once.
    if (QThread::currentThread() == FEdit->thread()) {
      AppendLine(FEdit, text, color);
    } else {
      // The queued call runs after Append has returned, so it carries copies of the text and
      // colour rather than the reference Line. The QPointer turns null if the box is destroyed in
      // the meantime, and the line is then dropped.
      QPointer<QTextEdit> edit(FEdit);
      QMetaObject::invokeMethod(
          FEdit,
          [edit, text, color] {
            if (edit) AppendLine(edit, text, color);
          },
          Qt::QueuedConnection);
    }
  } catch (...) {
    // A failing view drops the line.
  }
}

TPellandrixServicesForm::TPellandrixServicesForm(TGlobal& Settings)
    : TForm(QStringLiteral("PellandrixServicesForm")), FSettings(Settings), FLogView(nullptr) {
  setWindowTitle(QStringLiteral("Pellandrix WebServer"));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(606, 390);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* middle = new QHBoxLayout;
  outer->addLayout(middle, 1);

  auto* left = new plat::widgets::TPanel(this);
  left->setObjectName(QStringLiteral("pnlLeft"));
  left->setFixedWidth(150);
  auto* buttons = new QVBoxLayout(left);
  btnStart = Button("btnStart", "Start", left);
  btnStop = Button("btnStop", "Stop", left);
  btnConfig = Button("btnConfig", "Config", left);
  btnOpenBrowser = Button("btnOpenBrowser", "Open Web Browser", left);
  btnAbout = Button("btnAbout", "About", left);
  for (QPushButton* b : {btnStart, btnStop, btnConfig, btnOpenBrowser, btnAbout})
    buttons->addWidget(b);
  buttons->addStretch();
  middle->addWidget(left);

  auto* main = new plat::widgets::TPanel(this);
  main->setObjectName(QStringLiteral("pnlMain"));
  auto* log = new QVBoxLayout(main);
  auto* label = new QLabel(QStringLiteral("Log"), main);
  label->setObjectName(QStringLiteral("lblLog"));
  txtLog = new QTextEdit(main);
  txtLog->setObjectName(QStringLiteral("txtLog"));
  txtLog->setReadOnly(true);
  txtLog->setLineWrapMode(QTextEdit::NoWrap);
  txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log->addWidget(label);
  log->addWidget(txtLog, 1);
  middle->addWidget(main, 1);

  auto* bottom = new plat::widgets::TPanel(this);
  bottom->setObjectName(QStringLiteral("pnlBottom"));
  bottom->setFixedHeight(24);
  outer->addWidget(bottom);

  // The view starts with a null box because txtLog is only created in this body. Assigning into
  // the member keeps its address, which LogView() and btnStartClick hand out, the same for the
  // life of the form.
  FLogView = TRichLogView(txtLog);

  pmSysTray = new QMenu(this);
  pmSysTray->setObjectName(QStringLiteral("pmSysTray"));
  ShowHide1 = pmSysTray->addAction(QStringLiteral("Show/Hide"));
  ShowHide1->setObjectName(QStringLiteral("ShowHide1"));
  pmSysTray->addSeparator();
  Exit2 = pmSysTray->addAction(QStringLiteral("Exit"));
  Exit2->setObjectName(QStringLiteral("Exit2"));
  TrayIcon = new plat::widgets::TTrayIcon(QStringLiteral("TrayIcon"), this);
  TrayIcon->BalloonTitle = QStringLiteral("KaldrosBuilder Services");
  TrayIcon->BalloonFlags = plat::widgets::TBalloonFlags::bfInfo;
  TrayIcon->SetPopupMenu(pmSysTray);
  TrayIcon->SetVisible(true);

  QObject::connect(btnStart, &QPushButton::clicked, this,
                   Logged(this, [this] { btnStartClick(); }));
  QObject::connect(btnStop, &QPushButton::clicked, this, Logged(this, [this] { btnStopClick(); }));
  QObject::connect(btnConfig, &QPushButton::clicked, this,
                   Logged(this, [this] { btnConfigClick(); }));
  QObject::connect(btnOpenBrowser, &QPushButton::clicked, this,
                   Logged(this, [this] { btnOpenBrowserClick(); }));
  QObject::connect(ShowHide1, &QAction::triggered, this, Logged(this, [this] { ShowGUI(); }));
  QObject::connect(Exit2, &QAction::triggered, this, Logged(this, [this] { Exit2Click(); }));

  if (TApplication* app = TApplication::Instance()) {
    // Errors that reach the application are written to the log in red.
    // Errors that reach the application from elsewhere: the same, with the
    // application's own text.
    app->SetExceptionHandler(
        [this](const QObject*, const std::string& Text) { WriteLog(true, Text); });
    FIdleHandler = app->AddIdleHandler([this] { ApplicationEvents1Idle(); });
  }
}

// Both handlers registered with the application capture this form, so they are taken back before
// it goes; a later idle pass or error would otherwise call into a destroyed object.
TPellandrixServicesForm::~TPellandrixServicesForm() {
  if (TApplication* app = TApplication::Instance()) {
    app->RemoveIdleHandler(FIdleHandler);
    app->SetExceptionHandler(nullptr);
  }
}

// Writes to the box without queuing, so it must be called on the window's thread; other threads
// log through TRichLogView::Append.
void TPellandrixServicesForm::WriteLog(bool IsError, const std::string& Message) {
  TRichLogView::AppendLine(txtLog, QString::fromStdString(Message),
                           IsError ? kErrorColor : kInfoColor);
}

void TPellandrixServicesForm::ShowGUI() {
  try {
    // Qt counts a minimised window as visible, so minimising leads to the hiding branch.
    if (isVisible()) {
      hide();
      TrayIcon->BalloonHint = QStringLiteral("Application running in background");
      TrayIcon->ShowBalloonHint();
    } else {
      // Showing it as normal also clears a minimised state, which would otherwise keep the window
      // off the screen.
      showNormal();
      raise();
      activateWindow();
    }
  } catch (...) {
    // Errors are ignored.
  }
}

// The answer is false whatever ShowGUI did, so a close request only hides the window and the
// server keeps its state.
bool TPellandrixServicesForm::FormCloseQuery() {
  ShowGUI();
  return false;
}

void TPellandrixServicesForm::changeEvent(QEvent* Event) {
  TForm::changeEvent(Event);
  if (Event->type() == QEvent::WindowStateChange) FormResize();
}

// Reached from changeEvent on a change of window state. The state is tested again when the timer
// fires, since the window may have been restored or hidden by then; ShowGUI is a toggle and would
// bring a hidden window back.
void TPellandrixServicesForm::FormResize() {
  // After the state change is through: a window hidden while the window
  // system minimises it would come back.
  if (isMinimized())
    QTimer::singleShot(0, this, Logged(this, [this] {
                         if (isMinimized() && isVisible()) ShowGUI();
                       }));
}

void TPellandrixServicesForm::btnStartClick() {
  // The log view is set before the start, so that messages of the start itself can reach the
  // window.
  FSvc->SetLogMemo(&FLogView);
  FSvc->StartServer();
}

void TPellandrixServicesForm::btnStopClick() {
  FSvc->StopServer();
}

void TPellandrixServicesForm::btnConfigClick() {
  if (FConfigForm->ShowModal() == plat::widgets::mrOk) {
    // StrToInt throws before the assignment, so text that is no number leaves ListenerPort
    // unchanged and Logged shows the message in red.
    FSettings.ListenerPort = StrToInt(FConfigForm->txtPort->text().toStdString());
  }
}

// Asks for a start first, so that the page can be served when the browser requests it. A failure
// to open the browser is thrown to Logged, which writes it to the log.
void TPellandrixServicesForm::btnOpenBrowserClick() {
  FSvc->StartServer();
  // The port the server listens on: ListenerPort, or the one the system gave
  // for a ListenerPort of 0.
  const int port = FSvc->Active() ? FSvc->Port() : FSettings.ListenerPort;
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";
  if (!plat::os::ShellOpen(address)) throw plat::Error("Cannot open " + address);
}

void TPellandrixServicesForm::Exit2Click() {
  // Terminates the application instead of closing the window, since FormCloseQuery refuses every
  // close.
  if (TApplication* app = TApplication::Instance()) app->Terminate();
}

void TPellandrixServicesForm::ApplicationEvents1Idle() {
  // FSvc is null before SetService and again once the host has released the service; that counts
  // as stopped. Reading the state on idle also catches a start or stop that did not come from
  // these two buttons.
  const bool active = FSvc != nullptr && FSvc->Active();
  btnStart->setEnabled(!active);
  btnStop->setEnabled(active);
  if (FConfigForm != nullptr) {
    // The settings can be edited only while the server is stopped. The list type is spelled out
    // because QLineEdit and QPushButton pointers give no common type to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{
             FConfigForm->txtPort, FConfigForm->txtLocalDataPath, FConfigForm->txtSqlConfigPath,
             FConfigForm->btnOpenFile, FConfigForm->btnOpenDirectory})
      w->setEnabled(!active);
  }
}
