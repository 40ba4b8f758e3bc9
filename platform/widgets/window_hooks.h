#pragma once
// Where a test of the windows steps in: each modal showing of a form, each
// dialog run through ExecDialog, each message box and each drag of the
// program's own is first handed to the hooks installed, if any. A program
// installs none; then the layer shows and runs everything itself.

#include <string>

#include "platform/widgets/form.h"
#include "platform/widgets/message_box.h"

class QDialog;

namespace plat::widgets {

class TDragObject;

class TWindowHooks {
 public:
  virtual ~TWindowHooks() = default;
  // A form's modal loop has started.
  virtual void ModalStarted(TForm& Form) = 0;
  // A dialog of the window system's kind is about to run its modal loop.
  virtual void DialogStarted(QDialog& Dialog) = 0;
  // A message box is about to show: true when the hooks answer it, with
  // `Answer`; the box is then shown and closed with that answer at once.
  virtual bool AnswerMessage(const std::string& Caption, const std::string& Text, TMsgIcon Icon,
                             TModalResult& Answer) = 0;
  // A drag of the program's own starts: true when the hooks ran it, in place
  // of the window system's drag loop.
  virtual bool RunDrag(TDragObject& Object) = 0;
};

// The hooks in place (none at first, or nullptr again). Set and read on the
// window thread only, as every window is.
void SetWindowHooks(TWindowHooks* Hooks);
TWindowHooks* WindowHooks();

}  // namespace plat::widgets
