#pragma once
// The application object of the window programs: one QApplication whose
// notify catches every exception that leaves an event handler (in any window,
// in any modal loop) and hands it to one handler, which shows the message
// ErrorInternalError, two line breaks, the class name of the object that
// received the event, ": " and the exception's message; the program goes on.
// It also runs the idle handlers whenever the window thread is about to wait
// for events, and carries the terminate request that ends the message loop
// and every modal loop.

#include <QApplication>
#include <functional>
#include <string>
#include <vector>

namespace plat::widgets {

class TForm;

class TApplication : public QApplication {
  Q_OBJECT

 public:
  // Takes argc by reference as QApplication does. Installs the style that
  // masks passwords with '*'.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // The running instance; nullptr when none.
  static TApplication* Instance();

  bool notify(QObject* receiver, QEvent* event) override;

  // The program's title: the caption of message boxes without one.
  const QString& Title() const { return FTitle; }
  void SetTitle(const QString& Title) { FTitle = Title; }

  // The program's text of a message by its ID ("ErrorInternalError", which
  // the exception box shows), nullptr for none; the program sets it from its
  // message table. The built-in texts while none is set.
  using TMessageLookup = std::function<const std::string*(const std::string& MessageID)>;
  void SetMessageLookup(TMessageLookup Lookup) { FMessageLookup = std::move(Lookup); }
  std::string InternalErrorText() const;

  // Shows an exception as the program-wide handler does (also for errors
  // caught outside the event loop, e.g. while the windows are created).
  void HandleException(const QObject* Sender, const std::exception& E);
  void HandleUnknownException(const QObject* Sender);
  // Replaces what HandleException does (nullptr: the message box).
  using TExceptionHandler = std::function<void(const QObject* Sender, const std::string& Text)>;
  void SetExceptionHandler(TExceptionHandler Handler) { FExceptionHandler = std::move(Handler); }

  // Idle handlers run, in the order added, each time the window thread is
  // about to wait for events (never nested in one another).
  int AddIdleHandler(std::function<void()> Handler);
  void RemoveIdleHandler(int Id);

  // Ends every modal loop (their forms return Cancel unless they have a
  // result) and the message loop; a loop started afterwards ends at once.
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // For tests that go on after a terminate request.
  void ResetTerminated() { FTerminated = false; }

  // Shows the main form (its FormShow runs first, as when a window shows)
  // and runs the message loop until the main form closes or the program is
  // told to terminate. Returns the exit code.
  int Run(TForm& MainForm);
  // The form whose closing ends the program (set by Run, or by a test).
  void SetMainForm(TForm* Form) { FMainForm = Form; }
  TForm* MainForm() const { return FMainForm; }

 private:
  friend class TForm;
  void EnterModal(TForm* Form) { FModalForms.push_back(Form); }
  void LeaveModal(TForm* Form);
  void RunIdleHandlers();
  void MainFormClosed(TForm* Form);

  QString FTitle;
  TMessageLookup FMessageLookup;
  TExceptionHandler FExceptionHandler;
  struct TIdle {
    int Id;
    std::function<void()> Handler;
  };
  std::vector<TIdle> FIdleHandlers;
  int FNextIdle = 1;
  bool FInIdle = false;
  bool FTerminated = false;
  bool FRunning = false;
  TForm* FMainForm = nullptr;
  std::vector<TForm*> FModalForms;
};

// The class name the exception message shows for an object.
std::string SenderClassName(const QObject* Sender);

}  // namespace plat::widgets
