#pragma once
// What tests of forms use with the real widgets: a named control of a form
// (failing when it is missing or of another class), handlers for modal
// showings (run once the form is on the screen, inside its modal loop), and
// the capture of message boxes (each box is shown, recorded and answered).
// A modal form that no handler expects is closed with Cancel and recorded,
// so a test never waits on a window nobody answers. The first of these that
// a test calls installs the layer's window hooks that carry it out.

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/widgets/drag.h"
#include "platform/widgets/form.h"
#include "platform/widgets/message_box.h"

namespace plat::widgets::testing {

// The control named `Name` below `Form`, which must be a T.
template <class T>
T* control(QObject* Form, const char* Name) {
  QObject* found = Form->findChild<QObject*>(QString::fromUtf8(Name));
  if (found == nullptr) throw std::runtime_error(std::string("no control named ") + Name);
  T* typed = dynamic_cast<T*>(found);
  if (typed == nullptr)
    throw std::runtime_error(std::string("control ") + Name + " is a " +
                             found->metaObject()->className());
  return typed;
}

// The next modal showing of the form named `FormName` (its objectName) runs
// `Handler` with the form; handlers for one name run in the order added.
void onModal(const std::string& FormName, std::function<void(TForm&)> Handler);
// The next showing of a dialog of the window system's kind named `Name`
// (run through ExecDialog: "SaveFile", "OpenFile", "PrintDialog") runs
// `Handler` with it inside its modal loop; it accepts or rejects the dialog.
// A dialog no handler expects is rejected and recorded ("dialog: " and its
// name) among the unexpected modals.
void onDialog(const std::string& Name, std::function<void(QDialog&)> Handler);
// Types a file name into a file dialog and accepts it, as a user would.
void AcceptFileName(QDialog& Dialog, const QString& FileName);

// Modal showings that had no handler (form names), and message boxes shown
// without a capture ("message: " and the text), in order; each was closed
// with Cancel.
const std::vector<std::string>& UnexpectedModals();

struct TCapturedMessage {
  std::string Caption;
  std::string Text;
  TMsgIcon Icon = TMsgIcon::None;
};

// While it lives, every message box is recorded and answered with the next
// of `Answers` (OK when they run out).
class TMessageCapture {
 public:
  explicit TMessageCapture(std::vector<TModalResult> Answers = {});
  ~TMessageCapture();
  TMessageCapture(const TMessageCapture&) = delete;
  TMessageCapture& operator=(const TMessageCapture&) = delete;

  const std::vector<TCapturedMessage>& Messages() const { return FMessages; }
  std::vector<std::string> Texts() const;
  // Records a box and gives its answer (the layer calls it).
  TModalResult Record(const TCapturedMessage& Message);

 private:
  std::vector<TCapturedMessage> FMessages;
  std::vector<TModalResult> FAnswers;
  std::size_t FNext = 0;
};

// The next drag (started by the real mouse events on its control) is run as
// the window system's drag loop would run it: over the control it started
// from, then to `Pos` of `Target` (its coordinates), where the widget under
// that point, or its nearest parent that takes drops, answers and, when it
// accepts, takes the drop. On the offscreen platform a drag nobody arranged
// ends at once without a drop.
void DropAt(QWidget* Target, const QPoint& Pos);

// Handlers and records of onModal and DropAt are dropped (between tests).
void ResetModalHandlers();

// Runs the event loop until `Done` holds or `TimeoutMs` passed; true when it holds.
bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 5000);
// One turn of the event loop that waits for events, so idle handlers run.
void IdleTurn();

}  // namespace plat::widgets::testing
