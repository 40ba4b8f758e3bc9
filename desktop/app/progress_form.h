#pragma once
// The progress window: a borderless white window of 285 x 80 in the middle
// of the screen, framed by a raised bevel, with a message above a marquee
// bar. Show puts the message up without a modal loop and lets the window
// system process pending messages, so the window paints at once while the
// caller keeps the window thread busy; the caller closes it when the work is
// done (TProgressScope closes it on every path).
//
// A caller whose work may be given up (a wait for a file another program
// holds) shows the Cancel button; Cancelled() then tells whether it was
// pressed since the button was shown. RunCancelable runs such work (an
// export) with the button and keeps the windows painted while it runs.

#include <QString>
#include <functional>

#include "platform/widgets/form.h"

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TProgressForm(QWidget* Parent = nullptr);

  // Sets lblMessage to Msg, shows the window (not modal) and processes the
  // pending messages.
  void Show(const QString& Msg);
  // The message of a window already shown, painted at once.
  void SetMessage(const QString& Msg);
  QString Message() const;

  // Shows or hides btnCancel; showing it clears the cancel request.
  void SetCancelable(bool Cancelable);
  bool Cancelled() const { return FCancelled; }

  // Runs Work on this thread with the window up showing Msg and its Cancel
  // button; the window is modal meanwhile, so the other windows take no
  // input. Work runs in a call scope (platform/rtl/call_limits.h): at each
  // of its steps the window system processes the pending messages, at most
  // every StepIntervalMs (0: at every step), so the windows repaint (what a
  // dialog closed before left on them is gone) and a press of Cancel ends
  // Work at its next step with plat::ECancelled. Returns false when Work
  // was cancelled; its other errors pass on. The window is closed on every
  // path.
  bool RunCancelable(const QString& Msg, const std::function<void()>& Work);
  int StepIntervalMs = 50;

 private:
  QFrame* pnlBevel = nullptr;
  QLabel* lblMessage = nullptr;
  QProgressBar* pb1 = nullptr;
  QPushButton* btnCancel = nullptr;
  bool FCancelled = false;
};

// Shows the window with a message while it lives and closes it when it ends,
// whatever happened in between; the message before it comes back when the
// scope was nested in another showing.
class TProgressScope {
 public:
  TProgressScope(TProgressForm& Form, const QString& Msg);
  ~TProgressScope();
  TProgressScope(const TProgressScope&) = delete;
  TProgressScope& operator=(const TProgressScope&) = delete;

 private:
  TProgressForm& FForm;
  bool FWasVisible;
  QString FOldMessage;
};
