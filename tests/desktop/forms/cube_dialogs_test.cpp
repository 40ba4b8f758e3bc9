// The cube dialogs as the main window shows them: adding and changing a
// cube through the add-or-modify dialog (its check, Retry and the colours it
// paints), the icon picker and the about window, on a real local
// repository with the real widgets.

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <filesystem>

#include "desktop/forms/about_form.h"
#include "desktop/forms/add_cube_form.h"
#include "desktop/forms/cube_icons_form.h"
#include "platform/rtl/paths.h"
#include "platform/widgets/controls.h"
#include "tests/desktop/forms/control_table.h"
#include "tests/desktop/forms/cube_list_fixture.h"

namespace {

using plat::widgets::testing::TMessageCapture;
using plat::widgets::testing::UnexpectedModals;
using plxtest::control;
using plxtest::CubeListTest;
using plxtest::ExpectTable;
using plxtest::onModal;
using plxtest::TForm;

// The colour at the middle of the control's left edge, as it is drawn.
QColor Probe(QWidget* w) {
  // grab() renders the widget into a pixmap, so what is compared is the painted result and not a
  // palette or style setting. The height is taken from the image: one 24 pixels high is probed at
  // (4, 12). The widget must be at least 5 pixels wide, or the point lies outside the image.
  const QImage image = w->grab().toImage();
  return image.pixelColor(4, image.height() / 2);
}

// The source is an index in the combo box, not a FactSourceID: index 1 is "Visits", whose ID is 2.
// A negative one leaves the box as it is. setCurrentIndex() does not emit activated(), which Qt
// keeps for a user's choice, so it is emitted by hand for whatever listens to it. The cast is
// unchecked: pass the add-or-modify dialog and no other form.
void Fill(TForm& f, const QString& name, const QString& description, int source) {
  auto* d = static_cast<TAddCubeForm*>(&f);
  d->txtCubeName->setText(name);
  d->txtDescription->setText(description);
  if (source >= 0) {
    d->cmbDataSource->setCurrentIndex(source);
    emit d->cmbDataSource->activated(source);
  }
}

// The button captioned "OK" is named btnSave in this dialog. A mouse click is sent, so a disabled
// button would not react, as for a user.
void ClickOK(TForm& f) {
  QTest::mouseClick(control<QPushButton>(&f, "btnSave"), Qt::LeftButton);
}

// The forms are taken from the desktop and no user is logged in, so the tables describe the
// dialogs before any cube is loaded into them.
TEST_F(CubeListTest, CubeDialogControls) {
  MakeCubeProgram();
  Start();
  ExpectTable(*Desktop->AddCubeForm(), "Add or modify cubes",
              {{"lblHeader", "QLabel", "Edit Cube"},
               {"lblCubeName", "QLabel", "Cube Name"},
               {"txtCubeName", "QLineEdit", ""},
               {"lblDescription", "QLabel", "Description"},
               {"txtDescription", "QLineEdit", ""},
               {"lblDataSource", "QLabel", "Data Source"},
               {"cmbDataSource", "QComboBox", ""},
               {"btnQueryEditor", "QPushButton", "..."},
               {"IconButton", "QPushButton", ""},
               {"btnSave", "QPushButton", "OK"},
               {"btnCancel", "QPushButton", "Cancel"}});
  ExpectTable(*Desktop->CubeIconsForm(), "Cube Icons",
              {{"lvIcons", "QListWidget", ""},
               {"btnOK", "QPushButton", "OK"},
               {"btnCancel", "QPushButton", "Cancel"}});
  EXPECT_EQ(Desktop->CubeIconsForm()->size(), QSize(810, 450));
  // The row number in this list serves as the icon's index, as the test that picks row 7 and reads
  // back 7 shows, so 55 items stand for the indexes 0 to 54.
  EXPECT_EQ(control<QListWidget>(Desktop->CubeIconsForm(), "lvIcons")->count(), 55);
  // The text is built at run time, as it carries the program's version. The row keeps just a
  // pointer to it, so the string must live until ExpectTable returns.
  const std::string version = "Version 64bit " + GetVersionText();
  ExpectTable(*Desktop->AboutForm(), "About",
              {{"lblArchitecture", "QLabel", version.c_str()}, {"btnClose", "QPushButton", "X"}});
  EXPECT_EQ(Desktop->AboutForm()->size(), QSize(351, 201));
}

TEST_F(CubeListTest, TheVersionTextFillsItsFourNumbersInOrder) {
  // Four different numbers are used so that two of them swapped would change the text.
  EXPECT_EQ(FormatVersionText(2, 0, 1, 17), "v2.0.1 build 17");
  // rfind() with position 0 can match only at the start, which makes this a prefix check that
  // leaves the rest of the version open.
  EXPECT_EQ(GetVersionText().rfind("v2.", 0), 0u);
}

// Each onModal handler serves one showing of the dialog, in the order they are registered. The
// handlers collect the colours, and the comparison waits until the dialog has closed.
TEST_F(CubeListTest, ARefusedInputIsPaintedSalmonAndTheDialogShownAgain) {
  MakeCubeProgram();
  LogIn("admin");
  int showings = 0;
  QColor nameColour, descriptionColour, sourceColour;
  // A start value the dialog would not show: if the second handler did not run, this would stay
  // "unset" and fail the comparison with the empty text.
  std::string sourceAfterRetry = "unset";
  // First showing: a name only, no description, no data source.
  onModal("AddCubeForm", [&](TForm& f) {
    ++showings;
    auto* d = static_cast<TAddCubeForm*>(&f);
    // The two sources are Orders and Visits. Index -1 means that none is selected yet, which is
    // the input to be refused.
    EXPECT_EQ(d->cmbDataSource->count(), 2);
    EXPECT_EQ(d->cmbDataSource->currentIndex(), -1);
    EXPECT_TRUE(d->btnQueryEditor->isVisible());  // an administrator
    Fill(f, "Margins", "", -1);
    ClickOK(f);
  });
  // Second showing, after Retry: the colours, the typed text kept.
  onModal("AddCubeForm", [&](TForm& f) {
    ++showings;
    auto* d = static_cast<TAddCubeForm*>(&f);
    nameColour = Probe(d->txtCubeName);
    descriptionColour = Probe(d->txtDescription);
    sourceColour = Probe(d->cmbDataSource);
    EXPECT_EQ(d->txtCubeName->text(), "Margins");
    sourceAfterRetry = d->cmbDataSource->currentText().toStdString();
    EXPECT_FALSE(d->DataSourceChanged());
    Fill(f, "Margins", "Gross margins", 1);
    ClickOK(f);
  });
  // trigger() returns only when the dialog has been dealt with, so both showings are over on the
  // next line. That is why the handlers are registered first.
  Main().Action("actNewCube")->trigger();
  EXPECT_EQ(showings, 2);
  const QColor salmon(255, 128, 128);
  // The reference colour is probed from the same edit after the dialog has closed. The name was
  // accepted, so its colour during the second showing must equal it, while the two refused fields
  // were salmon.
  EXPECT_EQ(nameColour, Probe(Desktop->AddCubeForm()->txtCubeName)) << "the window colour again";
  EXPECT_NE(nameColour, salmon);
  EXPECT_EQ(descriptionColour, salmon);
  EXPECT_EQ(sourceColour, salmon);
  EXPECT_EQ(sourceAfterRetry, "");
  // FactSourceID 2 follows from combo index 1. No icon was picked in either showing, so CubeIcon =
  // 1 checks the value a new cube gets without a choice.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CubeInfos WHERE CubeID = 'Margins' AND "
                  "CubeDescription = 'Gross margins' AND FactSourceID = 2 AND CubeIcon = 1"),
            1);
  EXPECT_EQ(Items(), (std::vector<std::string>{"Margins", "O'Hara", "Sales", "Sample", "Visa"}));
  EXPECT_TRUE(UnexpectedModals().empty());
}

TEST_F(CubeListTest, ANameThatExistsInOtherLettersIsADuplicate) {
  MakeCubeProgram();
  LogIn("admin");
  // The description and the source are valid, so the name is the one thing that can be refused:
  // "sALES" against the stored "Sales".
  onModal("AddCubeForm", [](TForm& f) {
    Fill(f, "sALES", "again", 0);
    ClickOK(f);
  });
  TMessageCapture capture;
  Main().Action("actNewCube")->trigger();
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Duplicate cube name"});
  // The five cubes of the fixture, counting Orphan, which the list does not show: nothing was
  // added.
  EXPECT_EQ(CubeRows().size(), 5u);
}

TEST_F(CubeListTest, ANonAdministratorsNewCubeIsAssignedToTheGroupAndShown) {
  MakeCubeProgram();
  LogIn("creator");
  // A quick search in force hides the new cube's name from the table.
  auto* search = control<QLineEdit>(&Main(), "txtQuickSearch");
  // The focus must come before the keys: the box shows its hint while unfocused and is emptied on
  // entering.
  FocusOn(search);
  QTest::keyClicks(search, "V");
  EXPECT_EQ(Items(), std::vector<std::string>{"Visa"});
  // Starts as true, so the check for false below also fails if the dialog was not shown.
  bool editorShown = true;
  // The picker opens while this handler is still running, so its own handler is registered inside,
  // before the click on IconButton. That click returns when the picker has closed, and the index
  // can be read right after it.
  onModal("AddCubeForm", [&](TForm& f) {
    editorShown = static_cast<TAddCubeForm*>(&f)->btnQueryEditor->isVisible();
    // The icon picker gives the button its icon.
    onModal("CubeIconsForm", [](TForm& icons) {
      auto* list = control<QListWidget>(&icons, "lvIcons");
      list->setCurrentRow(7);
      QTest::mouseClick(control<QPushButton>(&icons, "btnOK"), Qt::LeftButton);
    });
    QTest::mouseClick(static_cast<TAddCubeForm*>(&f)->IconButton, Qt::LeftButton);
    EXPECT_EQ(static_cast<TAddCubeForm*>(&f)->IconIndex(), 7);
    Fill(f, "Stock", "Stock levels", 0);
    ClickOK(f);
  });
  Main().Action("actNewCube")->trigger();
  EXPECT_FALSE(editorShown);
  // The two tables use similar column names for different things: CubeId in UserGroupsCubes holds
  // the cube's AutoID, while CubeID in CubeInfos is its name. The join must go over AutoID.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes l JOIN CubeInfos c ON c.AutoID = "
                  "l.CubeId WHERE l.UserGroupsId = 11 AND c.CubeID = 'Stock' AND c.CubeIcon = 7"),
            1);
  // The link in the database is not enough: the group held by the running session must know the
  // cube too, without a new login.
  EXPECT_TRUE(Desktop->CurrentUser->UserGroup().HasCube("Stock"));
  // "Stock" does not begin with "V", so it can appear only once the filter is removed.
  QTest::mouseClick(control<QPushButton>(&Main(), "btnClearSearch"), Qt::LeftButton);
  EXPECT_EQ(Items(), (std::vector<std::string>{"Sales", "Stock", "Visa"}));
}

TEST_F(CubeListTest, EditingACubeShowsItsSourceAndANewSourceDropsTheLayout) {
  MakeCubeProgram();
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    // A layout of four bytes stands in for a saved one; the checks below recognise it by its
    // length.
    c.ExecSQL("UPDATE CubeInfos SET CubeObject = X'3C732F3E' WHERE CubeID IN ('Sales', 'Visa')");
  }
  LogIn("admin");
  // Without a selection: the fixed message.
  List()->clearSelection();
  {
    TMessageCapture capture;
    // Without a selection the action is disabled, and trigger() does nothing on a disabled action.
    // It is enabled by hand to reach the handler's own check.
    Main().Action("actEditCube")->setEnabled(true);
    Main().Action("actEditCube")->trigger();
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"No cube selected"});
  }
  // The same source kept: the layout stays.
  Select({"Sales"});
  // Only the name is changed and the source box is left alone, so this edit must not count as a
  // change of source.
  onModal("AddCubeForm", [](TForm& f) {
    auto* d = static_cast<TAddCubeForm*>(&f);
    EXPECT_EQ(d->txtCubeName->text(), "Sales");
    EXPECT_EQ(d->cmbDataSource->currentText(), "Orders");
    EXPECT_EQ(d->IconIndex(), 3);
    d->txtCubeName->setText("Revenue");
    ClickOK(f);
  });
  Main().Action("actEditCube")->trigger();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CubeInfos WHERE CubeID = 'Revenue' AND "
                  "length(CubeObject) = 4"),
            1);
  // Another source picked: the saved layout no longer applies.
  Select({"Visa"});
  // Visa moves from Orders (ID 1) to Visits (index 1, ID 2), which must set its layout to NULL,
  // where Revenue above kept its four bytes.
  onModal("AddCubeForm", [](TForm& f) {
    Fill(f, "Visa", "Card payments", 1);
    ClickOK(f);
  });
  Main().Action("actEditCube")->trigger();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CubeInfos WHERE CubeID = 'Visa' AND FactSourceID = 2 "
                  "AND CubeObject IS NULL"),
            1);
  // A new cube's dialog right after shows no source selected.
  std::string shown = "unset";
  // The edit before this left Visits chosen. The new cube's dialog must not carry that choice
  // over.
  onModal("AddCubeForm", [&](TForm& f) {
    shown = static_cast<TAddCubeForm*>(&f)->cmbDataSource->currentText().toStdString();
    QTest::mouseClick(control<QPushButton>(&f, "btnCancel"), Qt::LeftButton);
  });
  Main().Action("actNewCube")->trigger();
  EXPECT_EQ(shown, "");
  // Still five: both edits changed their rows in place and the cancelled dialog added none.
  EXPECT_EQ(CubeRows().size(), 5u);
}

// Two cubes whose names differ in letters only, as an older program could
// make them: whichever of them the user renames or deletes is the one
// changed, the other keeps its row and cache file; a new name that another
// cube bears in other letters is refused.
TEST_F(CubeListTest, OfTwoNamesThatDifferInLettersOnlyEachIsRenamedAndDeletedAlone) {
  MakeCubeProgram();
  LogIn("admin");
  const std::string cache = Settings->CubeCachePath;
  std::filesystem::create_directories(cache);
  // Puts both rows back under their fixed AutoIDs, writes both cache files and refreshes the list.
  // It runs before the rename half and again before the delete half, since each half uses up the
  // pair.
  const auto pair = [&] {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL("DELETE FROM CubeInfos WHERE AutoID IN (6, 7)");
    c.ExecSQL(
        "INSERT INTO CubeInfos (AutoID, CubeID, CubeDescription, FactSourceID, CubeIcon) VALUES "
        "(6, 'Team', 'upper', 1, 0), (7, 'team', 'lower', 1, 0)");
    for (const char* name : {"Team", "team"}) WriteFile(cache + name + ".cube", name);
    Main().Action("actRefresh")->trigger();
  };
  // Reads by AutoID, as the name is what changes. The description, "upper" or "lower", tells which
  // of the two cubes the row still is; a deleted row gives "gone".
  const auto row = [&](int AutoID) {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    plat::db::Query q(&c, "SELECT CubeID, CubeDescription FROM CubeInfos WHERE AutoID = " +
                              std::to_string(AutoID));
    q.Open();
    return q.Eof() ? std::string("gone") : q.FieldAt(0).AsString() + "/" + q.FieldAt(1).AsString();
  };
  // Returns the messages shown during the edit, so an empty result means that the new name was
  // accepted.
  const auto rename = [&](const std::string& from, const std::string& to) {
    Select({from});
    onModal("AddCubeForm", [to](TForm& f) {
      static_cast<TAddCubeForm*>(&f)->txtCubeName->setText(QString::fromStdString(to));
      ClickOK(f);
    });
    TMessageCapture capture;
    Main().Action("actEditCube")->trigger();
    return capture.Texts();
  };
  // Each of the pair is the target once. Code that took the first row matching in any letter case
  // would pass for one of them and fail for the other.
  const struct {
    const char* Target;
    int TargetID, OtherID;
    const char* Other;
  } cases[] = {{"Team", 6, 7, "team/lower"}, {"team", 7, 6, "Team/upper"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target);
    pair();
    EXPECT_EQ(rename(c.Target, "Squad"), std::vector<std::string>{});
    // For the target "team", row 7 becomes "Squad/lower" while row 6 stays "Team/upper".
    EXPECT_EQ(row(c.TargetID), std::string("Squad/") + (c.TargetID == 6 ? "upper" : "lower"));
    EXPECT_EQ(row(c.OtherID), c.Other);
    // The other's name in any letters is taken.
    EXPECT_EQ(rename("Squad", "TEAM"), std::vector<std::string>{"Duplicate cube name"});
    // The first six characters are the name and the slash, so this checks that the refused rename
    // left "Squad" in place.
    EXPECT_EQ(row(c.TargetID).substr(0, 6), "Squad/");
    EXPECT_EQ(row(c.OtherID), c.Other);

    pair();
    Select({c.Target});
    {
      TMessageCapture capture({plat::widgets::mrYes});
      Main().Action("actDeleteCube")->trigger();
    }
    EXPECT_EQ(row(c.TargetID), "gone");
    EXPECT_EQ(row(c.OtherID), c.Other);
    EXPECT_FALSE(plat::FileExists(cache + c.Target + ".cube"));
    const std::string other = c.TargetID == 6 ? "team" : "Team";
    EXPECT_TRUE(plat::FileExists(cache + other + ".cube"));
    // Items() builds a new vector at each call, so it is kept in a local: begin, end and the
    // result of find must come from the same one.
    const std::vector<std::string> items = Items();
    EXPECT_NE(std::find(items.begin(), items.end(), other), items.end());
  }
  EXPECT_TRUE(UnexpectedModals().empty());
}

TEST_F(CubeListTest, TheAboutWindowClosesWithItsButton) {
  MakeCubeProgram();
  LogIn("viewer");
  bool shown = false;
  onModal("AboutForm", [&](TForm& f) {
    shown = true;
    QTest::mouseClick(control<QPushButton>(&f, "btnClose"), Qt::LeftButton);
  });
  // Returns once the window has been closed by the handler, so the checks after it see the state
  // after closing.
  Main().Action("actAbout")->trigger();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(Desktop->AboutForm()->isVisible());
}

// A group whose name differs from the creator's only in letter case, and
// links an older program left on the AutoIDs the next cubes get: the new
// cube, added or pasted, is held by the creator's own group alone.
TEST_F(CubeListTest, ANewCubeIsHeldByTheCreatorsOwnGroupAlone) {
  MakeCubeProgram();
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    // This group has the lower ID, 9 against 11, so a lookup by name that ignored letter case
    // could meet it before the creator's own.
    c.ExecSQL(
        "INSERT INTO UserGroups (ID, ViewCube, DropCube, CreateCube, EditCube, IsAdmin, Name, "
        "Status) VALUES (9, 1, 1, 1, 1, 0, 'CREATORS', 0)");
    // The fixture uses AutoIDs 1 to 5, so the next two cubes get 6 and 7. Both already have a link
    // here, one from Viewers and one from CREATORS, which must be gone afterwards.
    c.ExecSQL("INSERT INTO UserGroupsCubes (UserGroupsId, CubeId) VALUES (10, 6), (9, 7)");
  }
  LogIn("creator");
  onModal("AddCubeForm", [](TForm& f) {
    Fill(f, "Stock", "Stock levels", 0);
    ClickOK(f);
  });
  Main().Action("actNewCube")->trigger();
  Select({"Sales"});
  // The first trigger copies the selected cube and the second pastes it, so the pair adds one row.
  Main().Action("actCopyPasteCube")->trigger();
  Main().Action("actCopyPasteCube")->trigger();
  ASSERT_EQ(CubeRows().size(), 7u);
  // The two counts work together: two links in all, and two of group 11, leave no room for an old
  // link of another group.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes WHERE CubeId IN (6, 7)"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes WHERE CubeId IN (6, 7) AND "
                  "UserGroupsId = 11"),
            2);
  const std::vector<std::string> items = Items();
  EXPECT_NE(std::find(items.begin(), items.end(), "Stock"), items.end());
  EXPECT_TRUE(UnexpectedModals().empty());
}

}  // namespace
