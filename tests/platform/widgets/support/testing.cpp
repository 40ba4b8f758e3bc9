/*
 * Answers modal windows, message boxes and drags for tests, through one hooks object registered
 * with the window layer. Test calls fill queues and flags kept in function-local statics; the
 * hooks take entries from the front when a showing or a drag starts. Handlers for windows are not
 * called directly but posted with a zero timer, so they run once an event loop turns. The state
 * lasts as long as the process, so ResetModalHandlers has to run between tests or one test's
 * leftovers answer the next one's windows.
 */
#include "tests/platform/widgets/support/testing.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <map>

#include "platform/widgets/application.h"
#include "platform/widgets/window_hooks.h"

namespace plat::widgets::testing {

namespace {

std::map<std::string, std::deque<std::function<void(TForm&)>>>& Handlers() {
  static std::map<std::string, std::deque<std::function<void(TForm&)>>> handlers;
  return handlers;
}

std::map<std::string, std::deque<std::function<void(QDialog&)>>>& DialogHandlers() {
  static std::map<std::string, std::deque<std::function<void(QDialog&)>>> handlers;
  return handlers;
}

std::vector<std::string>& Unexpected() {
  static std::vector<std::string> list;
  return list;
}

// False until onModal, onDialog or ResetModalHandlers sets it, and nothing here sets it back.
// While it is false, the hooks leave windows and uncaptured message boxes alone; a capture or
// DropAt does not change it.
bool& Armed() {
  static bool armed = false;
  return armed;
}

TMessageCapture*& CurrentCapture() {
  static TMessageCapture* capture = nullptr;
  return capture;
}

struct TDrop {
  // Becomes null by itself when the widget is destroyed before the drag runs; RunDrag then leaves
  // the target point out of the path.
  QPointer<QWidget> Target;
  QPoint Pos;
};

std::deque<TDrop>& Drops() {
  static std::deque<TDrop> drops;
  return drops;
}

// The widget that takes drags at a point of a window, as the window system
// finds it: the one under the point or its nearest parent that takes drops.
QWidget* DropPlaceAt(QWidget* Window, const QPoint& Pos) {
  // childAt gives null where no child lies under the point, so the window itself is tried. The
  // climb stops at a window, so a drag never passes from a dialog to the widget that owns it.
  QWidget* w = Window->childAt(Pos);
  if (w == nullptr) w = Window;
  while (w != nullptr && !w->isWindow() && !w->acceptDrops()) w = w->parentWidget();
  return w != nullptr && w->acceptDrops() ? w : nullptr;
}

// What the window layer hands to a test: the handlers and records above.
class TTestHooks : public TWindowHooks {
 public:
  void ModalStarted(TForm& Form) override {
    if (!Armed()) return;  // no test has asked for modal handling
    auto& handlers = Handlers();
    const std::string name = Form.objectName().toStdString();
    auto it = handlers.find(name);
    if (it == handlers.end() || it->second.empty()) {
      Unexpected().push_back(name);
      // The form is the timer's context object, so the call is dropped if the form is destroyed
      // before the loop turns, and the captured reference is not used after that.
      QTimer::singleShot(0, &Form, [&Form] { Form.SetModalResult(mrCancel); });
      return;
    }
    // Taken out of the queue before it runs, so a handler that shows the same form again meets the
    // next entry and not itself.
    std::function<void(TForm&)> handler = std::move(it->second.front());
    it->second.pop_front();
    QTimer::singleShot(0, &Form, [&Form, handler = std::move(handler)] { handler(Form); });
  }

  void DialogStarted(QDialog& Dialog) override {
    if (!Armed()) return;
    auto& handlers = DialogHandlers();
    const std::string name = Dialog.objectName().toStdString();
    auto it = handlers.find(name);
    if (it == handlers.end() || it->second.empty()) {
      Unexpected().push_back("dialog: " + name);
      QTimer::singleShot(0, &Dialog, [&Dialog] { Dialog.reject(); });
      return;
    }
    std::function<void(QDialog&)> handler = std::move(it->second.front());
    it->second.pop_front();
    QTimer::singleShot(0, &Dialog, [&Dialog, handler = std::move(handler)] { handler(Dialog); });
  }

  bool AnswerMessage(const std::string& Caption, const std::string& Text, TMsgIcon Icon,
                     TModalResult& Answer) override {
    TMessageCapture* capture = CurrentCapture();
    if (capture == nullptr) {
      if (!Armed()) return false;
      // A test that expects no box still never waits on one.
      Unexpected().push_back("message: " + Text);
      // Recorded first, then answered with Cancel; returning true tells the layer that the box has
      // its answer.
      Answer = mrCancel;
      return true;
    }
    Answer = capture->Record({Caption, Text, Icon});
    return true;
  }

  // Uses up one arranged drop and sends the drag events synchronously. False means that no drop
  // was arranged and nothing was sent; true means that the drag was played, even if no widget
  // accepted it.
  bool RunDrag(TDragObject& Object) override {
    if (Drops().empty()) return false;
    const TDrop drop = Drops().front();
    Drops().pop_front();
    // The drag as the window system's loop would run it.
    QMimeData data;
    data.setData(detail::kDragMimeType, {});
    // The places under the cursor on the way: the control the drag started
    // from, then the target point.
    std::vector<std::pair<QWidget*, QPoint>> path;
    if (QWidget* source = Object.Control())
      path.emplace_back(source->window(), source->mapTo(source->window(), source->rect().center()));
    if (drop.Target)
      path.emplace_back(drop.Target->window(), drop.Target->mapTo(drop.Target->window(), drop.Pos));
    QPointer<QWidget> entered;
    bool accepted = false;
    QPoint at;
    for (const auto& [window, pos] : path) {
      QWidget* place = DropPlaceAt(window, pos);
      // Leaving the old place comes before entering the new one. When source and target resolve to
      // the same widget, it gets one enter and two moves, with no leave between them.
      if (place != entered && entered) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(entered, &leave);
      }
      // Reset at each point, so only the answer to the last move decides about the drop; an
      // accepting source does not count for a refusing target.
      accepted = false;
      if (place == nullptr) {
        entered = nullptr;
        continue;
      }
      at = place->mapFrom(window, pos);
      if (place != entered) {
        QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(place, &enter);
        entered = place;
      }
      QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(place, &move);
      accepted = move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
    }
    // Each entered widget gets either a leave or the drop. If the last point had no place that
    // takes drops, entered is already null and neither is sent here.
    if (entered && accepted) {
      QDropEvent dropped(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(entered, &dropped);
    } else if (entered) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(entered, &leave);
    }
    return true;
  }
};

void InstallHooks() {
  static TTestHooks hooks;
  SetWindowHooks(&hooks);
}

}  // namespace

void onModal(const std::string& FormName, std::function<void(TForm&)> Handler) {
  InstallHooks();
  Armed() = true;
  Handlers()[FormName].push_back(std::move(Handler));
}

void onDialog(const std::string& Name, std::function<void(QDialog&)> Handler) {
  InstallHooks();
  Armed() = true;
  DialogHandlers()[Name].push_back(std::move(Handler));
}

void AcceptFileName(QDialog& Dialog, const QString& FileName) {
  // The name Qt's own widget-based file dialog gives its name field. A dialog without it, or one
  // that is no QFileDialog, raises an exception before anything is changed.
  auto* edit = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  auto* files = qobject_cast<QFileDialog*>(&Dialog);
  if (edit == nullptr || files == nullptr) throw std::runtime_error("not a file dialog");
  edit->setText(FileName);
  Dialog.accept();  // QFileDialog::accept, public through QDialog
}

const std::vector<std::string>& UnexpectedModals() {
  return Unexpected();
}

void DropAt(QWidget* Target, const QPoint& Pos) {
  InstallHooks();
  Drops().push_back({Target, Pos});
}

void ResetModalHandlers() {
  InstallHooks();
  Drops().clear();
  Handlers().clear();
  DialogHandlers().clear();
  Unexpected().clear();
  Armed() = true;
}

TMessageCapture::TMessageCapture(std::vector<TModalResult> Answers) : FAnswers(std::move(Answers)) {
  InstallHooks();
  CurrentCapture() = this;
}

TMessageCapture::~TMessageCapture() {
  // Cleared only by the capture that is current, so destroying an older one leaves a newer one in
  // charge.
  if (CurrentCapture() == this) CurrentCapture() = nullptr;
}

std::vector<std::string> TMessageCapture::Texts() const {
  std::vector<std::string> out;
  for (const TCapturedMessage& m : FMessages) out.push_back(m.Text);
  return out;
}

TModalResult TMessageCapture::Record(const TCapturedMessage& Message) {
  FMessages.push_back(Message);
  // With answers {mrYes}, the first box gets mrYes and moves FNext to 1; the second finds no more
  // answers and gets mrOk.
  return FNext < FAnswers.size() ? FAnswers[FNext++] : mrOk;
}

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!Done()) {
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0. Between tests a local loop runs for about 5 ms, which delivers events without
    // spinning.
    if (timer.elapsed() > TimeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

void IdleTurn() {
  QEventLoop loop;
  QTimer::singleShot(1, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace plat::widgets::testing
