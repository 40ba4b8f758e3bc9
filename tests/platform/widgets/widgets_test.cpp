/*
 * Drives real forms, buttons, edits and the save dialog on the test application and checks what
 * the window layer makes of them. A test first queues what should happen inside a modal loop, then
 * calls ShowModal or SaveFile, which blocks until the queued handler has ended the loop. Message
 * boxes go to a TMessageCapture that must be alive when they appear. The fixture clears queues,
 * terminate request and application handlers before each test that uses it, so those tests do not
 * depend on their order.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "platform/widgets/controls.h"
#include "platform/widgets/form.h"
#include "platform/widgets/message_box.h"
#include "tests/platform/widgets/qt_app.h"
#include "tests/platform/widgets/sample_form.h"

namespace {

using namespace plat::widgets;
using plat::widgets::testing::control;
using plat::widgets::testing::onModal;
using plat::widgets::testing::TMessageCapture;
using plxtest::TSampleForm;

class Widgets : public ::testing::Test {
 protected:
  // Runs before the test body, so the application object exists before the first widget is built,
  // as Qt requires.
  void SetUp() override { plxtest::FreshQtApp(); }
};

TEST_F(Widgets, AButtonsResultEndsTheModalLoopUnlessItsHandlerReplacesIt) {
  TSampleForm form;
  // Queued before ShowModal, because that call does not return until something ends the loop.
  onModal("SampleForm",
          [](TForm& f) { QTest::mouseClick(control<QPushButton>(&f, "btnOK"), Qt::LeftButton); });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(form.Shown, 1);
  EXPECT_FALSE(form.isVisible());

  // The handler shows a box (a loop of its own) and then refuses.
  form.Refuse = true;
  // No answers are given, so the box gets OK. That OK belongs to the box alone: the form ends with
  // the mrCancel its click handler sets after the box, replacing the button's mrOk.
  TMessageCapture capture;
  onModal("SampleForm", [](TForm& f) { control<QPushButton>(&f, "btnOK")->click(); });
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Refused"});
  // The caption is the title that QtApp gave the application.
  EXPECT_EQ(capture.Messages()[0].Caption, "Pellandrix");

  // Closing gives Cancel; a retrying caller shows the form again.
  onModal("SampleForm", [](TForm& f) { f.Close(); });
  EXPECT_EQ(form.ShowModal(), mrCancel);
  // Counts all three showings of the one form object: accepted, refused and closed. Each ShowModal
  // calls FormShow once.
  EXPECT_EQ(form.Shown, 3);
  EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
}

TEST_F(Widgets, ExceptionsOfEventHandlersAreShownAndTheLoopGoesOn) {
  TApplication& app = plxtest::QtApp();
  const std::string internalError = "Interner Fehler";
  // Returns a pointer to the local string, so the string must outlive the use of the lookup;
  // FreshQtApp removes the lookup before the next test of this fixture. Other IDs give null.
  app.SetMessageLookup([&internalError](const std::string& ID) {
    return ID == "ErrorInternalError" ? &internalError : nullptr;
  });
  TSampleForm form;
  form.Throw = true;
  TMessageCapture capture;
  onModal("SampleForm",
          [](TForm& f) { QTest::mouseClick(control<QPushButton>(&f, "btnOK"), Qt::LeftButton); });
  // The result the button set before the handler failed still ends the loop.
  EXPECT_EQ(form.ShowModal(), mrOk);
  ASSERT_EQ(capture.Messages().size(), 1u);
  // The text is the looked-up message, an empty line, then the class name of the object that
  // handled the event and the exception's own words.
  EXPECT_EQ(capture.Messages()[0].Text, "Interner Fehler\r\n\r\nQPushButton: broken handler");

  // What a widget's own event handler raises reaches the application's notify.
  class TThrowingEdit : public QLineEdit {
   protected:
    void keyPressEvent(QKeyEvent*) override { throw std::runtime_error("key failed"); }
  } edit;
  QTest::keyClick(&edit, Qt::Key_A);
  ASSERT_EQ(capture.Messages().size(), 2u);
  // The local class has no Q_OBJECT, so its meta-object still carries the name QLineEdit.
  EXPECT_EQ(capture.Messages()[1].Text, "Interner Fehler\r\n\r\nQLineEdit: key failed");

  // An idle handler that fails is reported the same way, and runs again later.
  int runs = 0;
  // Captures runs by reference, so it must be removed before the test ends.
  const int id = app.AddIdleHandler([&] {
    ++runs;
    if (runs == 1) throw std::runtime_error("idle failed");
  });
  plat::widgets::testing::IdleTurn();
  plat::widgets::testing::IdleTurn();
  app.RemoveIdleHandler(id);
  // How often the handler runs in one turn is not fixed. The count is therefore taken after
  // removal and compared with itself after another turn, instead of with an exact number.
  const int after = runs;
  plat::widgets::testing::IdleTurn();
  // The first run throws, so a second one shows that a failure does not unregister the handler.
  EXPECT_GE(after, 2);
  EXPECT_EQ(runs, after);
  ASSERT_GE(capture.Messages().size(), 3u);
  EXPECT_EQ(capture.Messages()[2].Text,
            "Interner Fehler\r\n\r\nplat::widgets::TApplication: idle failed");
}

TEST_F(Widgets, TerminateEndsEveryModalLoopWithCancel) {
  TApplication& app = plxtest::QtApp();
  TSampleForm outer;
  TSampleForm inner;
  // Both forms are built as "SampleForm", and handlers are queued by objectName; without a name of
  // its own the inner form would take its handler from the outer form's queue.
  inner.setObjectName("InnerForm");
  TModalResult innerResult = mrNone;
  // The outer form's handler stays inside the inner ShowModal until Terminate ends that loop; only
  // then can it store the result and let the outer loop end.
  onModal("SampleForm", [&](TForm&) { innerResult = inner.ShowModal(); });
  onModal("InnerForm", [&](TForm&) { app.Terminate(); });
  EXPECT_EQ(outer.ShowModal(), mrCancel);
  EXPECT_EQ(innerResult, mrCancel);
  EXPECT_TRUE(app.Terminated());
  // A loop started afterwards ends at once.
  EXPECT_EQ(outer.ShowModal(), mrCancel);
  // A modal form nobody expects is closed and recorded.
  app.ResetTerminated();
  // Drops whatever the showings above recorded, so the list checked below can hold only the last
  // one.
  plat::widgets::testing::ResetModalHandlers();
  EXPECT_EQ(outer.ShowModal(), mrCancel);
  EXPECT_EQ(plat::widgets::testing::UnexpectedModals(), std::vector<std::string>{"SampleForm"});
}

TEST_F(Widgets, KeyPreviewSeesAKeyOnceAndSharedActionsDriveTheirButtons) {
  // Notes each key its preview sees and accepts only F4, so the other keys go on to the control
  // with the focus.
  class TKeyForm : public TForm {
   public:
    TKeyForm() : TForm("KeyForm") {
      auto* layout = new QVBoxLayout(this);
      Edit = new QLineEdit(this);
      Edit->setObjectName("txtEdit");
      layout->addWidget(Edit);
      SetKeyPreview(true);
    }
    QLineEdit* Edit;
    std::vector<int> Keys;

   protected:
    void FormKeyDown(QKeyEvent* e) override {
      Keys.push_back(e->key());
      if (e->key() == Qt::Key_F4) e->accept();
    }
  } form;
  form.Show();
  QTest::keyClick(form.Edit, Qt::Key_A);
  QTest::keyClick(form.Edit, Qt::Key_F2);  // ignored by the edit, travels to the form
  QTest::keyClick(form.Edit, Qt::Key_F4, Qt::AltModifier);
  // QTest presses Alt as a key of its own before F4, hence four entries for three clicks. F2
  // appears once although it reaches the form twice, by the preview and by travelling up from the
  // edit.
  EXPECT_EQ(form.Keys, (std::vector<int>{Qt::Key_A, Qt::Key_F2, Qt::Key_Alt, Qt::Key_F4}));
  EXPECT_EQ(form.Edit->text(), "a");
  // Tab moves the focus one control on, as without key preview.
  auto* next = new QLineEdit(&form);
  auto* last = new QLineEdit(&form);
  next->show();
  last->show();
  // Focus moves only inside the active window, so the form is made active before setFocus.
  QApplication::setActiveWindow(&form);
  form.Edit->setFocus();
  QTest::keyClick(form.Edit, Qt::Key_Tab);
  // The last edit is there to tell one step from two: a Tab handled twice would land on it.
  EXPECT_EQ(QApplication::focusWidget(), next);

  TActionList list("alShared", &form);
  int runs = 0;
  QAction* go = list.AddAction("actGo", "Go", [&] { ++runs; });
  auto* button = new QPushButton(&form);
  LinkButton(button, go);
  EXPECT_EQ(button->text(), "Go");
  // Changed after linking, to check that the button follows its action and did not just copy the
  // text once.
  go->setText("Run");
  go->setVisible(false);
  EXPECT_EQ(button->text(), "Run");
  EXPECT_TRUE(button->isHidden());
  go->setVisible(true);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(runs, 1);

  auto* password = new QLineEdit(&form);
  SetPasswordEdit(password);
  // The mask character comes from the style, so the hint is asked for this very widget.
  EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
            '*');
  MarkInvalid(password);
  EXPECT_EQ(password->palette().color(QPalette::Base), QColor(255, 128, 128));
  form.close();
}

// Runs one table of key presses against a fresh dialog per row and compares the modal result, both
// click counts and the editor's text.
TEST_F(Widgets, ReturnPressesTheFocusedOrTheDefaultButtonAndEscapeCancels) {
  // A dialog with the OK/Cancel row, a single-line edit, a check box, a
  // multi-line editor and a button of its own.
  class TReturnForm : public TForm {
   public:
    TReturnForm() : TForm("ReturnForm") {
      auto* layout = new QVBoxLayout(this);
      for (const char* name : {"txtName", "chkOn", "memNotes", "btnMore"}) {
        QWidget* w = nullptr;
        // The first letter of the name picks the class, as in "chkOn" for a check box; a name with
        // a new first letter needs a line here, or w stays null and setObjectName fails.
        if (name[0] == 't') w = new QLineEdit(this);
        if (name[0] == 'c') w = new QCheckBox("On", this);
        if (name[0] == 'm') w = new QPlainTextEdit(this);
        if (name[0] == 'b') w = new QPushButton("More", this);
        w->setObjectName(name);
        layout->addWidget(w);
      }
      // Added after the loop, so the row is below the other controls. The table reaches its
      // buttons by the names btnOK and btnCancel.
      const TOkCancel row = AddOkCancelButtons(*layout);
      QObject::connect(row.OK, &QPushButton::clicked, this, [this] { ++OKClicks; });
      QObject::connect(control<QPushButton>(this, "btnMore"), &QPushButton::clicked, this,
                       [this] { ++MoreClicks; });
    }
    int OKClicks = 0;
    int MoreClicks = 0;
  };
  const struct {
    const char* Focus;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    bool OKEnabled;
    TModalResult Result;  // mrNone: the form stays open
    int OKClicks, MoreClicks;
    const char* Notes;  // the multi-line editor's text afterwards
  } cases[] = {
      {"txtName", Qt::Key_Return, Qt::NoModifier, true, mrOk, 1, 0, ""},
      {"txtName", Qt::Key_Enter, Qt::KeypadModifier, true, mrOk, 1, 0, ""},
      {"chkOn", Qt::Key_Return, Qt::NoModifier, true, mrOk, 1, 0, ""},
      {"btnOK", Qt::Key_Return, Qt::NoModifier, true, mrOk, 1, 0, ""},
      // A focused button is pressed itself.
      {"btnCancel", Qt::Key_Return, Qt::NoModifier, true, mrCancel, 0, 0, ""},
      {"btnMore", Qt::Key_Return, Qt::NoModifier, true, mrNone, 0, 1, ""},
      // The multi-line editor makes a new line.
      {"memNotes", Qt::Key_Return, Qt::NoModifier, true, mrNone, 0, 0, "\n"},
      // A disabled OK is not pressed, nor another button in its place.
      {"txtName", Qt::Key_Return, Qt::NoModifier, false, mrNone, 0, 0, ""},
      // Return with Ctrl or Alt is no Return for the dialog.
      {"txtName", Qt::Key_Return, Qt::ControlModifier, true, mrNone, 0, 0, ""},
      {"txtName", Qt::Key_Escape, Qt::NoModifier, true, mrCancel, 0, 0, ""},
      {"memNotes", Qt::Key_Escape, Qt::NoModifier, true, mrCancel, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Focus) + " key " + std::to_string(c.Key));
    TReturnForm form;
    control<QPushButton>(&form, "btnOK")->setEnabled(c.OKEnabled);
    bool open = false;
    std::string notes;
    onModal("ReturnForm", [&](TForm& f) {
      auto* focus = control<QWidget>(&f, c.Focus);
      QApplication::setActiveWindow(&f);
      focus->setFocus();
      // The key goes out only after the focus has arrived, since the outcome depends on which
      // control holds it.
      ASSERT_TRUE(plat::widgets::testing::WaitUntil([&] { return focus->hasFocus(); }));
      QTest::keyClick(focus, c.Key, c.Modifiers);
      notes = control<QPlainTextEdit>(&f, "memNotes")->toPlainText().toStdString();
      // Read before Close, which would itself set a result. A row such as btnMore, with no result
      // expected, is open here and is then closed so that ShowModal can return.
      open = f.isVisible() && f.ModalResult() == mrNone;
      if (open) f.Close();
    });
    const TModalResult result = form.ShowModal();
    // For rows with mrNone, ShowModal returns the Cancel of the handler's own Close, so the result
    // is compared only for the others.
    EXPECT_EQ(open, c.Result == mrNone);
    if (c.Result != mrNone) {
      EXPECT_EQ(result, c.Result);
    }
    EXPECT_EQ(form.OKClicks, c.OKClicks);
    EXPECT_EQ(form.MoreClicks, c.MoreClicks);
    EXPECT_EQ(notes, c.Notes);
  }
  EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
}

// "sales" is in entries 1 and 3 and gives 1. "region " with its trailing space gives -1, so the
// text is not trimmed, and an empty text matches nothing. The lower-case umlaut finds the capital
// one, so ignoring case is not limited to ASCII.
TEST(Controls, FindItemFindsTheFirstEntryContainingTheTextInAnyLetterCase) {
  const QStringList items{"Orders 2019", "Sales by region", QString::fromUtf8("\xc3\x84rger"),
                          "SALES total"};
  const struct {
    const char* Text;
    int Index;
  } cases[] = {{"sales", 1},      {"ORDERS", 0},   {"total", 3},
               {"\xc3\xa4rg", 2}, {"region ", -1}, {"", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(FindItem(items, QString::fromUtf8(c.Text)), c.Index) << c.Text;
  }
  EXPECT_EQ(FindItem({}, "x"), -1);
}

}  // namespace

// A file the process holds open is refused by the save dialog by whatever
// name it has now, also after it was renamed; once it is closed it is an
// ordinary file again, replaced only after a Yes.
TEST_F(Widgets, TheSaveDialogRefusesAFileTheProcessHoldsOpen) {
  // The process number keeps test programs that run at the same time out of each other's folder.
  const std::string dir =
      QDir::tempPath().toStdString() + "/plx-held-" + std::to_string(::getpid()) + "/";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
  const std::string first = dir + "held.db";
  const std::string moved = dir + "moved.db";
  const int fd = ::open(first.c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  // The descriptor follows the file and not the name, so after this the open file is known under a
  // name the program never opened.
  ASSERT_EQ(::rename(first.c_str(), moved.c_str()), 0);
  // The name is captured by value, because the handler runs after pick has returned.
  const auto pick = [](const std::string& AName) {
    plat::widgets::testing::onDialog("SaveFile", [AName](QDialog& ADialog) {
      plat::widgets::testing::AcceptFileName(ADialog, QString::fromStdString(AName));
    });
  };
  {
    TMessageCapture capture;
    pick(moved);
    // The refused choice brings the dialog up again, which uses this second handler; rejecting it
    // makes SaveFile return an empty name.
    plat::widgets::testing::onDialog("SaveFile", [](QDialog& ADialog) { ADialog.reject(); });
    EXPECT_TRUE(SaveFile(nullptr, QStringLiteral("Data|*.db"), QStringLiteral("db")).isEmpty());
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"The file \"" + moved +
                                                        "\" is a file the program has open: "
                                                        "the program cannot write over it. "
                                                        "Choose another file."});
  }
  ::close(fd);
  // The file is closed by now, so the same choice leads to a question about replacing it, answered
  // here with Yes. The single box counted below is that question.
  TMessageCapture capture({mrYes});
  pick(moved);
  EXPECT_EQ(SaveFile(nullptr, QStringLiteral("Data|*.db"), QStringLiteral("db")).toStdString(),
            moved);
  EXPECT_EQ(capture.Texts().size(), 1u);
  EXPECT_TRUE(plat::widgets::testing::UnexpectedModals().empty());
  QDir(QString::fromStdString(dir)).removeRecursively();
}
