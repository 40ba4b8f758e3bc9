// The main window's cube list as users of different groups meet it: the
// rights as visible actions, the list per group, quick search, copy and
// paste, deleting cubes with their links and files, and the description of
// the selected cube, on a real local repository with the real widgets.

#include <QDate>
#include <QLabel>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <regex>

#include "platform/rtl/paths.h"
#include "tests/desktop/forms/cube_list_fixture.h"

namespace {

using plat::widgets::mrNo;
using plat::widgets::mrYes;
using plat::widgets::testing::IdleTurn;
using plat::widgets::testing::TMessageCapture;
using plxtest::control;
using plxtest::CubeListTest;

struct TRightsCase {
  const char* User;
  std::vector<std::string> Cubes;
  bool New, Edit, Delete, Admin;
};

TEST_F(CubeListTest, EachGroupSeesItsCubesAndTheActionsItsRightsAllow) {
  const std::vector<TRightsCase> cases = {
      // Every cube with a data source, sorted by caption.
      {"admin", {"O'Hara", "Sales", "Sample", "Visa"}, true, true, true, true},
      // Orphan is assigned but its data source is gone.
      {"viewer", {"Sales"}, false, false, false, false},
      {"creator", {"Sales", "Visa"}, true, false, true, false},
      {"editor", {}, false, true, false, false},
  };
  MakeCubeProgram();
  for (const TRightsCase& c : cases) {
    SCOPED_TRACE(c.User);
    LogIn(c.User);
    EXPECT_EQ(Items(), c.Cubes);
    IdleTurn();
    EXPECT_EQ(Main().Action("actNewCube")->isVisible(), c.New);
    EXPECT_EQ(Main().Action("actEditCube")->isVisible(), c.Edit);
    EXPECT_EQ(Main().Action("actDeleteCube")->isVisible(), c.Delete);
    for (const char* admin : {"actAdministration", "actSettings", "actDataSources"})
      EXPECT_EQ(Main().Action(admin)->isVisible(), c.Admin) << admin;
    // The tool bar's Administration button follows the action, and so do
    // the side panel's buttons: hidden, not greyed.
    QToolBar* bar = control<QToolBar>(&Main(), "tlb1");
    EXPECT_EQ(bar->widgetForAction(Main().Action("actAdministration"))->isVisible(), c.Admin);
    auto* side = control<QWidget>(&Main(), "pnlCubeActions");
    int buttons = 0;
    for (QToolButton* b : side->findChildren<QToolButton*>()) {
      for (QAction* a : Main().Actions().Actions()) {
        if (a->text() != b->text()) continue;
        ++buttons;
        EXPECT_EQ(b->isVisibleTo(side), a->isVisible()) << a->objectName().toStdString();
      }
    }
    EXPECT_EQ(buttons, 6);
    Windows.reset();
    Desktop.reset();
    plxtest::QtApp().ResetTerminated();
  }
}

// A user of the passive group "Old" cannot log in, with the right password.
TEST_F(CubeListTest, AUserOfAPassiveGroupIsRefusedAtLogin) {
  MakeCubeProgram();
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL(
        "INSERT INTO Users (ID, UserGroupsID, Password, Username, Name, Lastname, Status) VALUES "
        "(23, 13, :Hash, 'veteran', 'Vet', 'Eran', 0)",
        {{"Hash", UserHash()}});
    c.ExecSQL("INSERT INTO UserGroupsCubes (UserGroupsId, CubeId) VALUES (13, 1)");
  }
  Start();
  CloseSplash();
  TypeLogin("veteran", plxtest::kUserPassword);
  plxtest::onModal("LoginForm", [](plxtest::TForm& f) {
    QTest::mouseClick(control<QPushButton>(&f, "btnCancel"), Qt::LeftButton);
  });
  TMessageCapture capture;
  ShowMain();
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Login failed"});
  EXPECT_EQ(Desktop->CurrentUser, nullptr);
  EXPECT_EQ(List()->count(), 0);
}

TEST_F(CubeListTest, QuickSearchKeepsTheCubesWhoseNamesBeginWithTheTypedText) {
  MakeCubeProgram();
  LogIn("admin");
  auto* search = control<QLineEdit>(&Main(), "txtQuickSearch");
  auto* clear = control<QPushButton>(&Main(), "btnClearSearch");
  // Without the focus the box shows its hint, in silver.
  const auto silver = [search] {
    const QImage shot = search->grab().toImage();
    int darkest = 255;
    const QRect inside = search->rect().adjusted(5, 5, -5, -5);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      for (int x = inside.left(); x <= inside.right(); ++x)
        darkest = std::min(darkest, qGray(shot.pixel(x, y)));
    return darkest >= 150 && darkest < 230;
  };
  EXPECT_EQ(search->text(), "Quick search cubes");
  EXPECT_TRUE(silver());
  FocusOn(search);
  EXPECT_EQ(search->text(), "");  // entering empties it
  const struct {
    const char* Typed;
    std::vector<std::string> Cubes;
    bool ClearShown;
  } cases[] = {
      {"Sa", {"Sales", "Sample"}, true},                      // Visa does not begin with Sa
      {"sal", {"Sales"}, true},                               // letter case ignored
      {"O'", {"O'Hara"}, true},                               // a quote is only compared
      {"   ", {"O'Hara", "Sales", "Sample", "Visa"}, false},  // blanks remove the filter
      {"x", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    search->clear();
    QTest::keyClicks(search, c.Typed);
    EXPECT_EQ(Items(), c.Cubes);
    EXPECT_EQ(clear->isVisible(), c.ClearShown);
  }
  // The filter stays when the box loses the focus, and the hint comes back.
  search->clear();
  QTest::keyClicks(search, "Vi");
  List()->setFocus();
  EXPECT_EQ(search->text(), "Quick search cubes");
  EXPECT_EQ(Items(), std::vector<std::string>{"Visa"});
  EXPECT_TRUE(silver());
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_EQ(Items(), (std::vector<std::string>{"O'Hara", "Sales", "Sample", "Visa"}));
  EXPECT_FALSE(clear->isVisible());
  // The clear button leaves the box with its hint, not empty.
  EXPECT_EQ(search->text(), "Quick search cubes");
  EXPECT_TRUE(silver());
  // Typed text is in the window's text colour.
  FocusOn(search);
  QTest::keyClicks(search, "Sa");
  EXPECT_FALSE(silver());
}

TEST_F(CubeListTest, TwoPastesOfACubeGiveTwoCopiesWithRandomNumbers) {
  MakeCubeProgram();
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    plat::db::Params p;
    p.Set("Layout", plat::Variant(std::string("<slice/>\0\0\0", 11)));
    c.ExecSQL(
        "UPDATE CubeInfos SET CubeObject = :Layout, FilterExpression = '1 > d < 2' "
        "WHERE CubeID = 'Sales'",
        p);
  }
  LogIn("creator");
  QAction* copy = Main().Action("actCopyPasteCube");
  for (int paste = 0; paste < 2; ++paste) {
    Select({"Sales"});
    ASSERT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(copy->text(), "Paste");
    // The pending paste survives a refill of the list.
    Desktop->Repository().FillCubeInfoList();
    Main().FillCubeListView();
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(copy->text(), "Copy");
  }
  const std::vector<std::string> rows = CubeRows();
  ASSERT_EQ(rows.size(), 7u);
  const std::regex copyName("^Copy of [0-9]{1,3}Sales$");
  EXPECT_TRUE(std::regex_match(rows[5], copyName)) << rows[5];
  EXPECT_TRUE(std::regex_match(rows[6], copyName)) << rows[6];
  // The copies carry the layout and the filter; the creator's group got them
  // and the session knows, so the list shows them.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CubeInfos WHERE CubeID LIKE 'Copy of %' AND "
                  "length(CubeObject) = 11 AND FilterExpression = '1 > d < 2'"),
            2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes l JOIN CubeInfos c ON c.AutoID = "
                  "l.CubeId WHERE l.UserGroupsId = 11 AND c.CubeID LIKE 'Copy of %'"),
            2);
  EXPECT_NE(rows[5], rows[6]);
  EXPECT_TRUE(Desktop->CurrentUser->UserGroup().HasCube(rows[5]));
  const std::vector<std::string> items = Items();
  EXPECT_EQ(std::count_if(items.begin(), items.end(),
                          [&](const std::string& s) { return std::regex_match(s, copyName); }),
            2);
}

TEST_F(CubeListTest, APasteTakesANameNoCubeHasAndRefusesWhenEveryNumberIsTaken) {
  MakeCubeProgram();
  {
    // Every copy name but "Copy of 537Sales" is taken, some in other letter case.
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.StartTransaction();
    for (int n = 0; n <= 999; ++n) {
      if (n == 537) continue;
      plat::db::Params p;
      p.Set("Name",
            (n % 2 ? "COPY OF " : "Copy of ") + std::to_string(n) + (n % 3 ? "Sales" : "SALES"));
      c.ExecSQL("INSERT INTO CubeInfos (CubeID, FactSourceID) VALUES (:Name, 2)", p);
    }
    c.Commit();
  }
  LogIn("admin");
  QAction* copy = Main().Action("actCopyPasteCube");
  const auto paste = [&] {
    Select({"Sales"});
    copy->trigger();
    copy->trigger();
  };
  TMessageCapture messages;
  paste();
  EXPECT_TRUE(messages.Texts().empty());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CubeInfos WHERE CubeID = 'Copy of 537Sales'"), 1);
  // Now no number gives a free name: nothing is added, and the user is told.
  const std::size_t rows = CubeRows().size();
  paste();
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{Desktop->Messages().CubeDuplicateName});
  EXPECT_EQ(CubeRows().size(), rows);
  EXPECT_EQ(copy->text(), "Copy");
}

TEST_F(CubeListTest, APasteNeedsTheRightToCreateCubes) {
  MakeCubeProgram();
  LogIn("viewer");
  QAction* copy = Main().Action("actCopyPasteCube");
  Select({"Sales"});
  copy->trigger();
  copy->trigger();
  EXPECT_EQ(copy->text(), "Copy");
  EXPECT_EQ(CubeRows().size(), 5u);
}

TEST_F(CubeListTest, DeletingThreeCubesRemovesTheirRowsLinksAndFiles) {
  MakeCubeProgram();
  LogIn("admin");
  const std::string cache = Settings->CubeCachePath;
  std::filesystem::create_directories(cache);
  for (const char* name : {"Sales", "Sample", "Visa", "O'Hara"}) {
    WriteFile(cache + name + ".cube", "cube");
    WriteFile(cache + name + ".flt", "filter");
  }
  // No: nothing changes.
  Select({"Sales", "Sample", "Visa"});
  {
    TMessageCapture capture({mrNo});
    Main().Action("actDeleteCube")->trigger();
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Are you sure you want to delete cube?"});
  }
  EXPECT_EQ(CubeRows().size(), 5u);
  TMessageCapture capture({mrYes});
  Main().Action("actDeleteCube")->trigger();
  EXPECT_EQ(CubeRows(), (std::vector<std::string>{"O'Hara", "Orphan"}));
  EXPECT_EQ(Items(), std::vector<std::string>{"O'Hara"});
  for (const char* name : {"Sales", "Sample", "Visa"}) {
    EXPECT_FALSE(plat::FileExists(cache + name + ".cube")) << name;
    EXPECT_FALSE(plat::FileExists(cache + name + ".flt")) << name;
  }
  EXPECT_TRUE(plat::FileExists(cache + "O'Hara.cube"));
  // The links of Sales and Visa went with them; Orphan's stays.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes"), 1);
}

TEST_F(CubeListTest, TheDeleteKeyDeletesOnlyForAGroupThatMayDropCubes) {
  MakeCubeProgram();
  LogIn("viewer");
  Select({"Sales"});
  {
    TMessageCapture capture({mrYes});
    QTest::keyClick(List(), Qt::Key_Delete);
    EXPECT_TRUE(capture.Messages().empty());
  }
  EXPECT_EQ(CubeRows().size(), 5u);
  Windows.reset();
  Desktop.reset();
  LogIn("creator");
  Select({"Visa"});
  TMessageCapture capture({mrYes});
  QTest::keyClick(List(), Qt::Key_Delete);
  EXPECT_EQ(capture.Messages().size(), 1u);
  EXPECT_EQ(CubeRows().size(), 4u);
  EXPECT_EQ(Items(), std::vector<std::string>{"Sales"});
}

TEST_F(CubeListTest, TheDescriptionShowsTheCacheFileSizeInWholeKilobytes) {
  MakeCubeProgram();
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL(
        "UPDATE CubeInfos SET FilterExpression = '01/06/2019 > OrderDate < 30/06/2019' "
        "WHERE CubeID = 'Sales'");
  }
  LogIn("admin");
  auto* label = control<QLabel>(&Main(), "lblCubeDescription");
  Select({"Sample"});
  EXPECT_EQ(label->text().toStdString(), "Cube: Sample\r\nDescription: A sample\r\nNot Processed");
  EXPECT_EQ(List()->toolTip(), label->text());
  const std::string cache = Settings->CubeCachePath;
  std::filesystem::create_directories(cache);
  for (const auto& [size, shown] : {std::pair{1535, "[1]"}, std::pair{1023, "[0]"}}) {
    WriteFile(cache + "Sales.cube", std::string(static_cast<std::size_t>(size), 'x'));
    Select({"Sample"});
    Select({"Sales"});
    const std::string text = label->text().toStdString();
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind("Cube: Sales\r\nDescription: Sales by month\r\nStatus: Processed(Size: " +
                             std::string(shown) + " kb)\r\n",
                         0),
              0u);
    // Then the file's time (its label is empty in English) and the date range.
    EXPECT_EQ(QString::fromStdString(text).count("\r\n"), 4);
    const std::string tail = "\r\nData Range: 01/06/2019 > OrderDate < 30/06/2019";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
  List()->clearSelection();
  EXPECT_EQ(label->text(), "No cube seltected");
  EXPECT_FALSE(Main().Action("actEditCube")->isEnabled());
}

}  // namespace

// One row with a value its column cannot hold (a text or a blob for a
// number, a name with a byte that is no UTF-8) takes no other cube out of
// the list, and the row itself can be deleted.
TEST_F(CubeListTest, ARowWithABadValueLeavesTheOtherCubesListedAndCanBeDeleted) {
  MakeCubeProgram();
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL(
        "INSERT INTO CubeInfos (AutoID, CubeID, FactSourceID, CubeIcon) VALUES "
        "(6, 'IconText', 1, 'x'), (7, 'SourceBlob', X'0102', 0), (8, 'Big', 1099511627776, 0), "
        "(9, CAST(X'426164FF' AS TEXT), 1, 2)");
  }
  LogIn("admin");
  ASSERT_EQ(Items(), (std::vector<std::string>{"Bad\xEF\xBF\xBD", "IconText", "O'Hara", "Sales",
                                               "Sample", "Visa"}));
  Select({"IconText", "Bad\xEF\xBF\xBD"});
  TMessageCapture capture({mrYes});
  Main().Action("actDeleteCube")->trigger();
  EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Are you sure you want to delete cube?"});
  EXPECT_EQ(CubeRows(), (std::vector<std::string>{"Sales", "Sample", "Visa", "O'Hara", "Orphan",
                                                  "SourceBlob", "Big"}));
}

// Delete acts on the row each item was listed from. With an old pair
// "Sales"/"SALES" it deletes its own; after another program dropped "Sales"
// and made "SALES" in its row while the list was open, it deletes nothing
// and says so, and "SALES" keeps its row, links and cache file.
TEST_F(CubeListTest, DeleteActsOnTheListedRowAndNeverOnAnotherOfTheName) {
  MakeCubeProgram();
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL("INSERT INTO CubeInfos (AutoID, CubeID, FactSourceID) VALUES (6, 'SALES', 1)");
    c.ExecSQL("INSERT INTO UserGroupsCubes (UserGroupsId, CubeId) VALUES (10, 6)");
  }
  LogIn("admin");
  const std::string cache = Settings->CubeCachePath;
  std::filesystem::create_directories(cache);
  for (const char* name : {"Sales", "SALES"}) WriteFile(cache + name + ".cube", "cube");
  Select({"Sales"});
  {
    TMessageCapture capture({mrYes});
    Main().Action("actDeleteCube")->trigger();
    EXPECT_EQ(capture.Texts().size(), 1u);
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CubeInfos WHERE CubeID = 'Sales'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CubeInfos WHERE AutoID = 6 AND CubeID = 'SALES'"), 1);
  EXPECT_TRUE(plat::FileExists(cache + "SALES.cube"));

  // Visa listed; then dropped and made again as "VISA" in the same row.
  Select({"Visa"});
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL("DELETE FROM CubeInfos WHERE AutoID = 3");
    c.ExecSQL("INSERT INTO CubeInfos (AutoID, CubeID, FactSourceID) VALUES (3, 'VISA', 1)");
  }
  WriteFile(cache + "VISA.cube", "cube");
  TMessageCapture capture({mrYes});
  Main().Action("actDeleteCube")->trigger();
  ASSERT_EQ(capture.Texts().size(), 2u);
  EXPECT_EQ(capture.Texts()[1], Desktop->Messages().ErrorDeleteCube +
                                    "\r\nThe cube Visa is no longer in the repository");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM CubeInfos WHERE AutoID = 3 AND CubeID = 'VISA'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM UserGroupsCubes WHERE CubeId = 3"), 1);
  EXPECT_TRUE(plat::FileExists(cache + "VISA.cube"));
  // The list shows the repository as it is now.
  const std::vector<std::string> items = Items();
  EXPECT_NE(std::find(items.begin(), items.end(), "VISA"), items.end());
}
