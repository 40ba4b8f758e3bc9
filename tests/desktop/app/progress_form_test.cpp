// The progress window on the real widgets: its message, its size and frame,
// nested showings, the Cancel button of a wait that may be given up, and
// work run under it that its Cancel ends.

#include "desktop/app/progress_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/rtl/call_limits.h"
#include "platform/widgets/message_box.h"
#include "tests/platform/widgets/qt_app.h"
#include "tests/platform/widgets/support/testing.h"

namespace {

using plat::widgets::testing::control;

TEST(ProgressFormTest, ShowsItsMessageWithoutALoopAndClosesAtTheEndOfItsScope) {
  plxtest::FreshQtApp();
  TProgressForm form;
  {
    TProgressScope outer(form, "Loading cube...");
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.InModalLoop());
    EXPECT_EQ(form.size(), QSize(285, 80));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(control<QLabel>(&form, "lblMessage")->text(), "Loading cube...");
    EXPECT_EQ(control<QLabel>(&form, "lblMessage")->font().pixelSize(), 13);
    auto* bar = control<QProgressBar>(&form, "pb1");
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0);  // marquee
    EXPECT_FALSE(control<QPushButton>(&form, "btnCancel")->isVisible());
    {
      // A second showing inside the first (processing while opening) gives
      // the first its message back when it ends; the window stays.
      TProgressScope inner(form, "Processing cube...");
      EXPECT_EQ(form.Message(), "Processing cube...");
    }
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Message(), "Loading cube...");
  }
  EXPECT_FALSE(form.isVisible());
}

TEST(ProgressFormTest, TheCancelButtonRecordsARequestUntilShownAgain) {
  plxtest::FreshQtApp();
  TProgressForm form;
  try {
    TProgressScope scope(form, "Waiting");
    form.SetCancelable(true);
    auto* cancel = control<QPushButton>(&form, "btnCancel");
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_FALSE(form.Cancelled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(form.Cancelled());
    form.SetCancelable(true);
    EXPECT_FALSE(form.Cancelled());
    throw std::runtime_error("work failed");
  } catch (const std::runtime_error&) {
  }
  // Closed on the failing path too, and the button gone for the next caller.
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(control<QPushButton>(&form, "btnCancel")->isVisible());
}

// Work of many steps run under the window: at each step the window system's
// messages are processed (a timer fires there), the window is up and modal,
// and a press of its Cancel ends the work at the next step. Work that runs
// out, or fails, leaves the window closed and not modal.
TEST(ProgressFormTest, WorkRunUnderTheWindowTakesItsMessagesAndEndsAtACancel) {
  plxtest::FreshQtApp();
  TProgressForm form;
  form.StepIntervalMs = 0;
  auto* cancel = control<QPushButton>(&form, "btnCancel");
  struct TCase {
    int PressAt;  // the timer turn that presses Cancel; -1: none
    bool Completed;
  };
  for (const TCase c : {TCase{3, false}, TCase{-1, true}}) {
    SCOPED_TRACE(c.PressAt);
    int turns = 0;
    int steps = 0;
    int pressedAtStep = -1;
    bool modal = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ++turns;
      modal = QApplication::activeModalWidget() == &form && cancel->isVisible();
      if (turns != c.PressAt) return;
      pressedAtStep = steps;
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    timer.start(0);
    const bool completed = form.RunCancelable("Exporting...", [&] {
      EXPECT_EQ(form.Message(), "Exporting...");
      for (; steps < 100; ++steps) plat::CheckCancelled();
    });
    timer.stop();
    EXPECT_EQ(completed, c.Completed);
    EXPECT_TRUE(modal);
    if (c.Completed) {
      EXPECT_GT(turns, 50) << "a turn of the messages at each step";
    }
    // The step whose messages held the press ends the work.
    EXPECT_EQ(steps, c.Completed ? 100 : pressedAtStep);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowModality(), Qt::NonModal);
  }
  // Other errors pass on; outside the work nothing is stopped.
  EXPECT_THROW(form.RunCancelable("Exporting...", [] { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  EXPECT_FALSE(form.isVisible());
  EXPECT_NO_THROW(plat::CheckCancelled());
}

TEST(ProgressFormTest, AMessageBoxShownDuringTheWorkIsNotHiddenBehindTheWindow) {
  plxtest::FreshQtApp();
  TProgressForm form;
  plat::widgets::testing::TMessageCapture capture;
  TProgressScope scope(form, "Processing cube...");
  ASSERT_TRUE(form.isVisible());
  // Looked at while the box is up, before it is answered.
  bool boxShown = false;
  bool progressShown = true;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "MessageBox" && w->isVisible()) boxShown = true;
    }
    progressShown = form.isVisible();
  });
  plat::widgets::MessageBox("Error saving cube", "", plat::widgets::TMsgIcon::Error);
  EXPECT_TRUE(boxShown);
  EXPECT_FALSE(progressShown);
  // The work goes on with its window.
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Message(), "Processing cube...");
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error saving cube"});
}

}  // namespace
