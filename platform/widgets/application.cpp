/*
 * Runs the program's event loop and keeps most exceptions from ending it. Run shows the main form
 * and stays in exec until Terminate, which closing the main form also calls. Exceptions from event
 * handlers are caught in notify and those from idle handlers in RunIdleHandlers; both pass them to
 * HandleException, except std::bad_alloc, which is thrown on. The constructor ties the idle
 * handlers to the dispatcher's signal that it is about to wait.
 */
#include "platform/widgets/application.h"

#include <QAbstractEventDispatcher>
#include <QFileDialog>
#include <QProxyStyle>
#include <algorithm>
#include <new>

#include "platform/widgets/controls.h"
#include "platform/widgets/form.h"
#include "platform/widgets/message_box.h"

namespace plat::widgets {

namespace {

TApplication* gInstance = nullptr;

// Password edits show '*' for every character typed.
class TProgramStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                QStyleHintReturn* Return) const override {
    if (Hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(Hint, Option, Widget, Return);
  }
};

}  // namespace

std::string SenderClassName(const QObject* Sender) {
  return Sender != nullptr ? Sender->metaObject()->className() : "TApplication";
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  gInstance = this;
  // A native file dialog may open the files it lists to find their types;
  // the program's own dialogs never do (UseNameOnlyFileTypes).
  setAttribute(Qt::AA_DontUseNativeDialogs);
  // The application takes ownership of the style.
  setStyle(new TProgramStyle);
  FTitle = applicationName();
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) {
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, this,
                     [this] { RunIdleHandlers(); });
  }
}

TApplication::~TApplication() {
  if (gInstance == this) gInstance = nullptr;
}

TApplication* TApplication::Instance() {
  return gInstance;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Every file dialog, also one another dialog opens (the print dialog's
  // file name), before it lists a folder.
  if (event->type() == QEvent::Polish) {
    if (auto* dialog = qobject_cast<QFileDialog*>(receiver)) UseNameOnlyFileTypes(*dialog);
  }
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    HandleException(receiver, e);
  } catch (...) {
    HandleUnknownException(receiver);
  }
  return true;
}

std::string TApplication::InternalErrorText() const {
  if (FMessageLookup) {
    if (const std::string* text = FMessageLookup("ErrorInternalError")) return *text;
  }
  // The message table's own English text.
  return "Internal Error";
}

void TApplication::HandleException(const QObject* Sender, const std::exception& E) {
  // An unknown exception in an idle handler, with no message lookup set, reads "Internal Error", a
  // blank line, then "TApplication: Unknown error".
  const std::string text =
      InternalErrorText() + "\r\n\r\n" + SenderClassName(Sender) + ": " + E.what();
  if (FExceptionHandler) {
    FExceptionHandler(Sender, text);
    return;
  }
  try {
    ShowMessage(text);
  } catch (...) {
    // Nothing more can be shown.
  }
}

void TApplication::HandleUnknownException(const QObject* Sender) {
  HandleException(Sender, std::runtime_error("Unknown error"));
}

int TApplication::AddIdleHandler(std::function<void()> Handler) {
  FIdleHandlers.push_back({FNextIdle, std::move(Handler)});
  // The entry above holds the same number. The counter only moves on, so an id kept after its
  // handler was removed does not come to mean another handler.
  return FNextIdle++;
}

void TApplication::RemoveIdleHandler(int Id) {
  std::erase_if(FIdleHandlers, [Id](const TIdle& i) { return i.Id == Id; });
}

void TApplication::RunIdleHandlers() {
  // A handler that opens an event loop of its own, such as a dialog, can bring the signal again;
  // the inner call returns at once.
  if (FInIdle) return;
  FInIdle = true;
  // A handler may add or remove handlers: run those present now, by id.
  std::vector<int> ids;
  // If handler 1 removes 2 and adds 4, a round that began with 1, 2 and 3 runs 1 and 3; 4 waits
  // for the next round.
  for (const TIdle& i : FIdleHandlers) ids.push_back(i.Id);
  for (int id : ids) {
    auto it = std::find_if(FIdleHandlers.begin(), FIdleHandlers.end(),
                           [id](const TIdle& i) { return i.Id == id; });
    if (it == FIdleHandlers.end()) continue;
    // A copy, since a handler that removes itself would otherwise destroy the function while it
    // runs.
    std::function<void()> handler = it->Handler;
    try {
      handler();
    } catch (const std::bad_alloc&) {
      // Reset before the exception leaves, or no idle handler would run again.
      FInIdle = false;
      throw;
    } catch (const std::exception& e) {
      HandleException(this, e);
    } catch (...) {
      HandleUnknownException(this);
    }
  }
  FInIdle = false;
}

void TApplication::LeaveModal(TForm* Form) {
  auto it = std::find(FModalForms.rbegin(), FModalForms.rend(), Form);
  // Removes the last entry of the form. A reverse iterator's base lies one element further on,
  // hence the step: in A, B, A the search for A stops at the third element, and next(it).base()
  // points to that one.
  if (it != FModalForms.rend()) FModalForms.erase(std::next(it).base());
}

void TApplication::Terminate() {
  FTerminated = true;
  for (TForm* form : FModalForms) form->EndModalLoop();
  // Calling exit before exec has no effect; a Terminate that comes so early is caught by the tests
  // of FTerminated in Run.
  if (FRunning) QCoreApplication::exit(0);
}

int TApplication::Run(TForm& MainForm) {
  FMainForm = &MainForm;
  if (FTerminated) return 0;
  MainForm.Show();
  // Tested again because Show can run code of the form that calls Terminate.
  if (FTerminated) return 0;
  FRunning = true;
  const int code = exec();
  FRunning = false;
  return code;
}

void TApplication::MainFormClosed(TForm* Form) {
  // Closing the main form ends the program.
  if (Form == FMainForm) Terminate();
}

}  // namespace plat::widgets
