#pragma once
// The window of the cube service's window mode, "Pellandrix WebServer": the
// buttons that start and stop the server, open the settings dialog and the
// service page in the browser, the log view, and the tray icon. Closing or
// minimising the window hides it to the tray; "Exit" in the tray menu ends
// the program.

#include <QTextEdit>
#include <string>

#include "platform/widgets/form.h"
#include "platform/widgets/tray_icon.h"
#include "repository/global.h"
#include "service/container/service_log.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class TConfigForm;
class TPellandrixSvc;

// The log view over the window's rich-text view: each line bold, green for
// information, maroon for warnings, red for errors, and the view scrolled to
// its end. Lines from other threads are queued to the window's thread.
class TRichLogView : public TLogView {
 public:
  explicit TRichLogView(QTextEdit* Edit) : FEdit(Edit) {}
  void Append(const std::string& Line, TkdLogType Level) noexcept override;
  // Appends one bold line in the colour on the window's thread.
  static void AppendLine(QTextEdit* Edit, const QString& Line, const QColor& Color);

 private:
  QTextEdit* FEdit;
};

class TPellandrixServicesForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  // The port the dialog accepts becomes Settings.ListenerPort.
  explicit TPellandrixServicesForm(TGlobal& Settings);
  ~TPellandrixServicesForm() override;

  // The settings dialog and the service module, made after the window.
  void SetConfigForm(TConfigForm* Form) { FConfigForm = Form; }
  void SetService(TPellandrixSvc* Svc) { FSvc = Svc; }
  TLogView& LogView() { return FLogView; }

  // A line without date or tag, bold, red when IsError, else green.
  void WriteLog(bool IsError, const std::string& Message);
  // Hides the visible window (with the tray balloon), shows the hidden one.
  void ShowGUI();

  QPushButton* btnStart = nullptr;
  QPushButton* btnStop = nullptr;
  QPushButton* btnConfig = nullptr;
  QPushButton* btnOpenBrowser = nullptr;
  QPushButton* btnAbout = nullptr;
  QTextEdit* txtLog = nullptr;
  plat::widgets::TTrayIcon* TrayIcon = nullptr;
  QMenu* pmSysTray = nullptr;
  QAction* ShowHide1 = nullptr;
  QAction* Exit2 = nullptr;

 protected:
  bool FormCloseQuery() override;
  void changeEvent(QEvent* Event) override;

 private:
  void btnStartClick();
  void btnStopClick();
  void btnConfigClick();
  void btnOpenBrowserClick();
  void Exit2Click();
  void FormResize();
  void ApplicationEvents1Idle();

  TGlobal& FSettings;
  TConfigForm* FConfigForm = nullptr;
  TPellandrixSvc* FSvc = nullptr;
  TRichLogView FLogView;
  int FIdleHandler = 0;
};
