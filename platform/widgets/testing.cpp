/*
 * Lets a test drive modal forms and message boxes without a user. Handlers are queued per form
 * name and run inside the form's own modal loop; message boxes get prepared answers. ModalStarted
 * and CaptureMessage are the two ways in, and both do nothing until onModal or ResetModalHandlers
 * has armed them, except that a living TMessageCapture answers even unarmed. A form or box that
 * nobody expected is cancelled and noted in one shared list.
 */
#include "platform/widgets/testing.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <deque>
#include <map>

#include "platform/widgets/application.h"

namespace plat::widgets::testing {

namespace {

std::map<std::string, std::deque<std::function<void(TForm&)>>>& Handlers() {
  static std::map<std::string, std::deque<std::function<void(TForm&)>>> handlers;
  return handlers;
}

std::vector<std::string>& Unexpected() {
  static std::vector<std::string> list;
  return list;
}

bool& Armed() {
  static bool armed = false;
  return armed;
}

TMessageCapture*& CurrentCapture() {
  static TMessageCapture* capture = nullptr;
  return capture;
}

}  // namespace

void onModal(const std::string& FormName, std::function<void(TForm&)> Handler) {
  Armed() = true;
  Handlers()[FormName].push_back(std::move(Handler));
}

const std::vector<std::string>& UnexpectedModals() {
  return Unexpected();
}

void ResetModalHandlers() {
  Handlers().clear();
  Unexpected().clear();
  // Clearing leaves the layer armed, so from here on a modal form without a handler is cancelled
  // and listed.
  Armed() = true;
}

TMessageCapture::TMessageCapture(std::vector<TModalResult> Answers) : FAnswers(std::move(Answers)) {
  CurrentCapture() = this;
}

TMessageCapture::~TMessageCapture() {
  // A newer capture may have taken the place already; then the older one must leave the pointer
  // alone.
  if (CurrentCapture() == this) CurrentCapture() = nullptr;
}

std::vector<std::string> TMessageCapture::Texts() const {
  std::vector<std::string> out;
  for (const TCapturedMessage& m : FMessages) out.push_back(m.Text);
  return out;
}

TModalResult TMessageCapture::Record(const TCapturedMessage& Message) {
  FMessages.push_back(Message);
  // When the answers run out, mrOk follows: with one answer prepared, the second box gets mrOk.
  return FNext < FAnswers.size() ? FAnswers[FNext++] : mrOk;
}

bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs) {
  QElapsedTimer timer;
  timer.start();
  // Done is asked before the clock, so a condition that already holds succeeds even with a timeout
  // of 0.
  while (!Done()) {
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

namespace plat::widgets::detail {

void ModalStarted(TForm& Form) {
  if (!testing::Armed()) return;  // a program, not a test
  auto& handlers = testing::Handlers();
  const std::string name = Form.objectName().toStdString();
  auto it = handlers.find(name);
  if (it == handlers.end() || it->second.empty()) {
    testing::Unexpected().push_back(name);
    QTimer::singleShot(0, &Form, [&Form] { Form.SetModalResult(mrCancel); });
    return;
  }
  // The handler leaves the queue before it runs, so showing the same form again from within it
  // meets the next handler.
  std::function<void(TForm&)> handler = std::move(it->second.front());
  it->second.pop_front();
  // The zero timer runs once the form's loop turns; with the form as context, the call is dropped
  // if the form dies first.
  QTimer::singleShot(0, &Form, [&Form, handler = std::move(handler)] { handler(Form); });
}

bool CaptureMessage(const testing::TCapturedMessage& Message, TModalResult& Answer) {
  testing::TMessageCapture* capture = testing::CurrentCapture();
  if (capture == nullptr) {
    if (!testing::Armed()) return false;
    // A test that expects no box still never waits on one.
    testing::Unexpected().push_back("message: " + Message.Text);
    Answer = mrCancel;
    return true;
  }
  Answer = capture->Record(Message);
  return true;
}

}  // namespace plat::widgets::detail
