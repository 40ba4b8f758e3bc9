/*
 * Builds a Qt message box from the program's own icon and button sets, runs it modally and turns
 * the pressed button back into a modal result. One table of button and result pairs serves for
 * creating the buttons, for finding the one a window hook wants pressed and for reading the
 * answer. Windows that stay on top are hidden just before the box runs and shown again right after
 * it.
 */
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "platform/widgets/application.h"
#include "platform/widgets/window_hooks.h"

namespace plat::widgets {

namespace {

QMessageBox::Icon ToQt(TMsgIcon icon) {
  switch (icon) {
    case TMsgIcon::Information:
      return QMessageBox::Information;
    case TMsgIcon::Warning:
      return QMessageBox::Warning;
    case TMsgIcon::Error:
      return QMessageBox::Critical;
    case TMsgIcon::Question:
      return QMessageBox::Question;
    case TMsgIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

struct TButtonResult {
  QMessageBox::StandardButton Button;
  TModalResult Result;
};

// The order matters: the first entry becomes the default button, so Return answers Yes in a YesNo
// box. Each result appears once per set, which lets a hook's answer be matched back to a single
// button.
std::vector<TButtonResult> ButtonsOf(TMsgButtons buttons) {
  switch (buttons) {
    case TMsgButtons::Ok:
      return {{QMessageBox::Ok, mrOk}};
    case TMsgButtons::OkCancel:
      return {{QMessageBox::Ok, mrOk}, {QMessageBox::Cancel, mrCancel}};
    case TMsgButtons::YesNo:
      return {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}};
    case TMsgButtons::YesNoCancel:
      return {{QMessageBox::Yes, mrYes}, {QMessageBox::No, mrNo}, {QMessageBox::Cancel, mrCancel}};
    case TMsgButtons::RetryCancel:
      return {{QMessageBox::Retry, mrRetry}, {QMessageBox::Cancel, mrCancel}};
  }
  return {{QMessageBox::Ok, mrOk}};
}

}  // namespace

TModalResult MessageBox(const std::string& Text, const std::string& Caption, TMsgIcon Icon,
                        TMsgButtons Buttons) {
  QMessageBox box(ToQt(Icon), QString::fromStdString(Caption), QString::fromStdString(Text));
  box.setObjectName(QStringLiteral("MessageBox"));
  const std::vector<TButtonResult> buttons = ButtonsOf(Buttons);
  QMessageBox::StandardButtons set;
  for (const TButtonResult& b : buttons) set |= b.Button;
  box.setStandardButtons(set);
  box.setDefaultButton(buttons.front().Button);
  TModalResult answer = mrNone;
  TWindowHooks* hooks = WindowHooks();
  // A hook that returns true supplies the answer, but the box is still run, so the path through
  // exec and the result lookup is the same as for a user.
  if (hooks != nullptr && hooks->AnswerMessage(Caption, Text, Icon, answer)) {
    // Shown and answered at once, as a user would.
    QTimer::singleShot(0, &box, [&box, &buttons, answer] {
      for (const TButtonResult& b : buttons) {
        if (b.Result == answer) {
          box.button(b.Button)->click();
          return;
        }
      }
      // The answer belongs to no button of this box, for example mrOk for a YesNo box: it is
      // dismissed and the function returns mrCancel.
      box.reject();
    });
  }
  // A window that stays on top (a progress window) would cover the box:
  // it steps aside while the box is up. A modal one (its loop ends when it
  // hides) stays.
  std::vector<QPointer<QWidget>> aside;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Only windows visible now are noted, so one that was already hidden is not brought up
    // afterwards.
    if (w->isVisible() && !w->isModal() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) {
      aside.emplace_back(w);
      w->hide();
    }
  }
  const int pressed = box.exec();
  for (const QPointer<QWidget>& w : aside) {
    // The box's loop runs other handlers, which may delete a window meanwhile; the QPointer is
    // then null and the window is skipped.
    if (w) w->show();
  }
  for (const TButtonResult& b : buttons) {
    if (pressed == b.Button) return b.Result;
  }
  return mrCancel;
}

// Without an application object the caption is empty.
void ShowMessage(const std::string& Text) {
  TApplication* app = TApplication::Instance();
  MessageBox(Text, app != nullptr ? app->Title().toStdString() : std::string());
}

}  // namespace plat::widgets
