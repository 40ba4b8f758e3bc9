// The cube editor frame as the main window shows it (real widgets,
// offscreen): a cube opened from the list takes the list's place, its
// outputs run from the frame's actions over the open cube, and closing it
// (or the window) brings the list back. The fact data are a SQLite file.

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "desktop/editor/cube_editor.h"
#include "desktop/forms/config_form.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "tests/desktop/forms/desktop_fixture.h"
#include "tests/platform/rtl/run_python.h"
#include "views/widgets/pivot_grid_view.h"

namespace plxtest {
namespace {

using namespace plat::widgets::testing;
using plx_python::RunCommand;
using plx_python::ShellWord;

// The program's main window logged in as admin, its cube editor frame, and
// the real repository and fact file of the program folder.
class EditorInMainWindow : public DesktopTest {
 protected:
  void TearDown() override {
    if (Desktop != nullptr) Main().hide();
    DesktopTest::TearDown();
  }
  void LogIn() {
    Main().resize(900, 600);
    CloseSplash();
    TypeLogin("admin", kAdminPassword);
    ShowMain();
    ASSERT_NE(Desktop->CurrentUser, nullptr);
  }

  TMainForm& Main() const { return *Desktop->MainForm(); }
  TCubeEditorEx& Frame() const { return Main().CubeFrame(); }
  QListWidget* List() const { return control<QListWidget>(&Main(), "lvCubes"); }
  // Rows Region, the sum of Amount.
  void LayOut() {
    TplxSlice& s = *Frame().Slice();
    TplxSliceBracket bracket(&s);
    s.YAxisContainer()->InsertField(s.SliceFieldByName("Region"), 0, "", "", true);
    s.MeasuresContainer()->AddMeasure(s.SliceFieldByName("Amount"), "Amount", "Amount", af_Sum);
    s.MeasuresContainer()->SetContainer(s.XAxisContainer());
    bracket.Close({});
  }
  static void PickFile(const std::string& AName) {
    onDialog("SaveFile",
             [AName](QDialog& ADialog) { AcceptFileName(ADialog, QString::fromStdString(AName)); });
  }
  static std::string ReadFile(const std::string& APath) {
    QFile f(QString::fromStdString(APath));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
  }
};

class MainWindowEditorTest : public EditorInMainWindow {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    MakeLocalProgram();
    FactPath = Dir + "facts.db";
    {
      plat::db::SqliteConnection facts(FactPath);
      facts.Open();
      facts.ExecSQL("CREATE TABLE Sales (Region VARCHAR(20), Amount DOUBLE)");
      facts.ExecSQL(
          "INSERT INTO Sales VALUES ('North', 10), ('North', 20), ('South', 30), ('Zeta', 5)");
    }
    WriteServerSettings("SQLite", "", 0, "", "", FactPath);
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL("UPDATE FactSources SET SqlQuery = 'SELECT Region, Amount FROM Sales'");
    c.ExecSQL("UPDATE CubeInfos SET CubeDescription = 'Bob''s \"best\" sales'");
    Start();
    Settings->UseCaching = false;
    LogIn();
  }

  // Opens the cube as a user does: its item selected, Enter pressed, then
  // Process.
  void OpenFromList(const char* ACube) {
    const auto items = List()->findItems(QString::fromLatin1(ACube), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    List()->setCurrentItem(items[0]);
    QTest::keyClick(List(), Qt::Key_Return);
    ASSERT_TRUE(Frame().isVisible());
    EXPECT_FALSE(Frame().CubeIsActive());
    Frame().Action("actProcessCube")->trigger();
  }

  std::string FactPath;
};

TEST_F(MainWindowEditorTest, AnOpenedCubeTakesTheListsPlaceAndItsOutputsWriteTheOpenCube) {
  TMessageCapture messages({plat::widgets::mrNo});
  OpenFromList("Sales");
  ASSERT_TRUE(Frame().isVisible());
  EXPECT_FALSE(List()->isVisible());
  EXPECT_FALSE(control<QToolBar>(&Main(), "tlb1")->isVisible());
  EXPECT_FALSE(control<QWidget>(&Main(), "pnlCubeActions")->isVisible());
  EXPECT_EQ(control<QLabel>(&Frame(), "lblCubeCaption")->text().toStdString(), "Sales");
  ASSERT_TRUE(Frame().CubeIsActive());
  EXPECT_EQ(Frame().Grid()->Slice(), Frame().Slice());
  LayOut();

  // An export from the frame's Export menu writes the slice of the open cube.
  const std::string html = Dir + "sales.html";
  PickFile(html);
  Frame().Action("actExportToHTML")->trigger();
  const std::string page = ReadFile(html);
  for (const char* text : {"North", "South", "Zeta", "30"})
    EXPECT_NE(page.find(text), std::string::npos) << text;

  // The list filled again while the cube is open (as the data-source
  // editor does): the outputs use the new record of the cube.
  Desktop->Repository().FillCubeInfoList();
  ASSERT_NE(Frame().CubeInfo(), nullptr);
  EXPECT_EQ(Frame().CubeInfo(), Desktop->Repository().CubeList().FindByID("Sales"));
  const std::string pdf = Dir + "sales.pdf";
  PickFile(pdf);
  Frame().Action("actExportToPdf")->trigger();
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(pdf)));
  const plx_python::TRun text = RunCommand("pdftotext " + ShellWord(pdf) + " -");
  EXPECT_NE(text.Output.find("Bob's \"best\" sales"), std::string::npos) << text.Output;

  // Closing asks to save the changed layout (No) and brings the list back.
  Frame().Action("actClose")->trigger();
  EXPECT_FALSE(Frame().isVisible());
  EXPECT_TRUE(List()->isVisible());
  EXPECT_TRUE(control<QToolBar>(&Main(), "tlb1")->isVisible());
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_EQ(messages.Messages()[0].Text, Desktop->Messages().SliceSaveChanges);
  EXPECT_TRUE(UnexpectedModals().empty());
}

TEST_F(MainWindowEditorTest, TheCloseButtonIsOnTheTitleBarAtEveryWidthAndBringsTheListBack) {
  TMessageCapture messages({plat::widgets::mrNo});
  Main().show();
  OpenFromList("Sales");
  auto* title = control<QToolBar>(&Frame(), "tlbTitle");
  auto* close = control<QToolButton>(&Frame(), "btnClose");
  for (const int width : {500, 900, 1600}) {
    Main().resize(width, 600);
    QApplication::processEvents();
    Frame().AdjustPosition();
    QApplication::processEvents();
    EXPECT_TRUE(close->isVisible()) << width;
    // Inside the bar, at its right end, not in an overflow menu.
    const QRect inBar(close->mapTo(title, QPoint(0, 0)), close->size());
    EXPECT_TRUE(title->rect().contains(inBar)) << width;
    EXPECT_GT(inBar.left(), title->width() / 2) << width;
    EXPECT_TRUE(control<QLabel>(&Frame(), "lblCubeCaption")->isVisible()) << width;
  }
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_FALSE(Frame().isVisible());
  EXPECT_TRUE(List()->isVisible());
  EXPECT_TRUE(control<QToolBar>(&Main(), "tlb1")->isVisible());
}

TEST_F(MainWindowEditorTest, ClosingTheWindowClosesTheOpenCubeAfterItsSaveQuestion) {
  TMessageCapture messages({plat::widgets::mrYes});
  OpenFromList("Sales");
  ASSERT_TRUE(Frame().CubeIsActive());
  LayOut();
  Main().close();
  EXPECT_FALSE(Frame().CubeIsActive());
  EXPECT_FALSE(Frame().isVisible());
  ASSERT_EQ(messages.Messages().size(), 1u);
  // Yes saved the layout into the cube's row.
  plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
  c.Open();
  plat::db::Query q(&c, "SELECT length(CubeObject) FROM CubeInfos WHERE CubeID = 'Sales'");
  q.Open();
  EXPECT_GT(q.FieldAt(0).Value().AsInt64(), 2);
}

TEST_F(MainWindowEditorTest, FileExitAsksTheSaveQuestionOfAChangedLayoutFirst) {
  const auto storedLength = [this] {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    plat::db::Query q(&c, "SELECT length(CubeObject) FROM CubeInfos WHERE CubeID = 'Sales'");
    q.Open();
    return q.FieldAt(0).Value().IsNull() ? 0 : q.FieldAt(0).Value().AsInt64();
  };
  // No: nothing written, and the program ends all the same.
  for (const plat::widgets::TModalResult answer : {plat::widgets::mrNo, plat::widgets::mrYes}) {
    plxtest::QtApp().ResetTerminated();
    TMessageCapture messages({answer});
    OpenFromList("Sales");
    LayOut();
    Main().Action("actExitApp")->trigger();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{Desktop->Messages().SliceSaveChanges});
    EXPECT_TRUE(plxtest::QtApp().Terminated());
    EXPECT_FALSE(Frame().CubeIsActive());
    if (answer == plat::widgets::mrNo) {
      EXPECT_EQ(storedLength(), 0);
      Main().UpdateGUI();
    } else {
      EXPECT_GT(storedLength(), 2);
    }
  }
}

TEST_F(MainWindowEditorTest, SavingACubeWhoseRowHasGoneSaysSoAndKeepsTheLayout) {
  OpenFromList("Sales");
  LayOut();
  // Another program replaced the rows (as a snapshot to the server does);
  // the list was filled again, or not yet.
  for (const bool refilled : {false, true}) {
    {
      plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
      c.Open();
      c.ExecSQL("DELETE FROM CubeInfos WHERE CubeID = 'Sales'");
    }
    if (refilled) Desktop->Repository().FillCubeInfoList();
    TMessageCapture messages;
    Frame().Action("actSaveCube")->trigger();
    ASSERT_EQ(messages.Texts().size(), 1u) << refilled;
    EXPECT_EQ(messages.Texts()[0].rfind(Desktop->Messages().ErrorSavingCube + "\r\n", 0), 0u);
    EXPECT_NE(messages.Texts()[0].find("no longer"), std::string::npos) << messages.Texts()[0];
    EXPECT_TRUE(Frame().IsSliceChanged());
    EXPECT_TRUE(Frame().isVisible());
    EXPECT_EQ(Frame().Slice()->YAxisContainer()->Fields()->Count(), 1);
    EXPECT_FALSE(Desktop->Repository().CubeInfosTable().InEditMode());
  }
  // Closing asks again; Yes finds no row either, and the frame closes.
  TMessageCapture messages({plat::widgets::mrYes});
  Frame().Action("actClose")->trigger();
  ASSERT_EQ(messages.Texts().size(), 2u);
  EXPECT_EQ(messages.Texts()[0], Desktop->Messages().SliceSaveChanges);
  EXPECT_FALSE(Frame().isVisible());
}

TEST_F(MainWindowEditorTest, TheFramesCloseQueryClosesTheCubeButLeavesTheFrameShown) {
  TMessageCapture messages({plat::widgets::mrNo});
  OpenFromList("Sales");
  LayOut();
  QAction* save = Frame().Action("actSaveCube");
  save->setEnabled(false);
  Frame().plCubeCubeChanged();
  EXPECT_TRUE(save->isEnabled());
  Frame().FormCloseQuery();
  EXPECT_EQ(messages.Messages().size(), 1u);
  EXPECT_FALSE(Frame().CubeIsActive());
  EXPECT_EQ(Frame().FactQuery(), nullptr);
  // Neither hidden nor the window told.
  EXPECT_TRUE(Frame().isVisible());
  EXPECT_FALSE(List()->isVisible());
}

TEST_F(MainWindowEditorTest, ACubeTheListNoLongerHasIsReportedAndTheListStays) {
  TMessageCapture messages;
  Main().ShowCubeEditor("Missing");
  EXPECT_FALSE(Frame().isVisible());
  Main().UpdateGUI();
  EXPECT_TRUE(List()->isVisible());
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_EQ(messages.Messages()[0].Text, Desktop->Messages().ErrorCubeNotFound);
}

// Server mode on one SQLite file, as a new user's folder has it: the
// repository tables and the fact table in the same database.
// In local mode the repository file and the fact database the settings
// name are refused too; the fact file while the cube holds it open.
TEST_F(MainWindowEditorTest, AnExportOntoTheLocalRepositoryOrTheFactsIsRefused) {
  TMessageCapture messages({plat::widgets::mrNo});
  OpenFromList("Sales");
  ASSERT_TRUE(Frame().CubeIsActive());
  const std::string local = Dir + "Pellandrix.spn";
  const std::pair<std::string, std::string> targets[] = {{local, "the local repository"},
                                                         {FactPath, "the fact database"}};
  for (const auto& [file, what] : targets) {
    SCOPED_TRACE(file);
    const std::size_t size = QFileInfo(QString::fromStdString(file)).size();
    PickFile(file);
    onDialog("SaveFile", [](QDialog& ADialog) { ADialog.reject(); });
    Frame().Action("actExportToHTML")->trigger();
    ASSERT_FALSE(messages.Texts().empty());
    EXPECT_EQ(messages.Texts().back(), "The file \"" + file + "\" is " + what +
                                           ": the program cannot write over it. Choose "
                                           "another file.");
    EXPECT_EQ(QFileInfo(QString::fromStdString(file)).size(), size);
  }
  Desktop->Repository().FillCubeInfoList();
  EXPECT_EQ(Desktop->Repository().CubeList().Count(), 1);
  EXPECT_TRUE(UnexpectedModals().empty());
}

// The open cube's Process and Save write into the row it was opened from,
// only while it bears the cube's name: after another program dropped
// "Sales" and made "SALES" in its row, both say so and write nothing.
TEST_F(MainWindowEditorTest, AnOpenCubeWritesNothingIntoARowThatIsAnotherCubeNow) {
  // The error box of Save, then No to saving before processing.
  TMessageCapture messages({plat::widgets::mrOk, plat::widgets::mrNo});
  OpenFromList("Sales");
  ASSERT_TRUE(Frame().CubeIsActive());
  LayOut();
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL("DELETE FROM CubeInfos WHERE AutoID = 1");
    c.ExecSQL("INSERT INTO CubeInfos (AutoID, CubeID, FactSourceID) VALUES (1, 'SALES', 1)");
  }
  const std::string gone =
      Desktop->Messages().ErrorSavingCube + "\r\nThe cube Sales is no longer in the repository";
  Frame().Action("actSaveCube")->trigger();
  ASSERT_FALSE(messages.Texts().empty());
  EXPECT_EQ(messages.Texts().back(), gone);
  EXPECT_TRUE(Frame().IsSliceChanged());
  const std::size_t shown = messages.Texts().size();
  Frame().Action("actProcessCube")->trigger();
  ASSERT_GT(messages.Texts().size(), shown);
  EXPECT_EQ(messages.Texts().back(), gone);
  plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
  c.Open();
  plat::db::Query q(&c,
                    "SELECT COUNT(*) FROM CubeInfos WHERE AutoID = 1 AND CubeID = 'SALES' AND "
                    "CubeObject IS NULL AND FilterExpression IS NULL");
  q.Open();
  EXPECT_EQ(q.FieldAt(0).Value().AsInt64(), 1);
}

class OneSqliteFileTest : public EditorInMainWindow {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    WriteIni("[Params]\nMode=1\nAdminPasswordHash=" + AdminHash() + "\n");
    DataPath = Dir + "data.db";
    {
      plat::db::SqliteConnection facts(DataPath);
      facts.Open();
      facts.ExecSQL("CREATE TABLE Sales (Region VARCHAR(20), Amount DOUBLE)");
      facts.ExecSQL("INSERT INTO Sales VALUES ('North', 10), ('North', 20), ('South', 30)");
    }
    WriteServerSettings("SQLite", "", 0, "", "", DataPath);
    Start();  // creates and seeds the repository tables in data.db
    {
      plat::db::SqliteConnection c(DataPath);
      c.Open();
      c.ExecSQL(
          "INSERT INTO PellandrixFactSources (Name, SqlQuery) VALUES ('Sales', "
          "'SELECT Region, Amount FROM Sales')");
      c.ExecSQL("INSERT INTO PellandrixCubeInfos (CubeID, FactSourceID) VALUES ('Sales', 1)");
    }
    Desktop->Repository().FillCubeInfoList();
    LogIn();
  }
  std::int64_t Count(const std::string& ASql) {
    plat::db::SqliteConnection c(DataPath);
    c.Open();
    plat::db::Query q(&c, ASql);
    q.Open();
    return q.FieldAt(0).Value().AsInt64();
  }

  std::string DataPath;
};

TEST_F(OneSqliteFileTest, ACachedCubeSavesPostsAndExportsWhileItIsOpen) {
  ASSERT_TRUE(Settings->UseCaching);
  TMessageCapture messages({plat::widgets::mrNo});
  Main().ShowCubeEditor("Sales");
  Frame().Action("actProcessCube")->trigger();
  ASSERT_TRUE(Frame().CubeIsActive());
  Frame().Action("actClose")->trigger();
  ASSERT_EQ(messages.Texts(), std::vector<std::string>{Desktop->Messages().SliceSaveChanges});

  // Opened from its cache file: the fact query was only probed.
  Main().ShowCubeEditor("Sales");
  ASSERT_TRUE(Frame().CubeIsActive());
  LayOut();
  Frame().Action("actSaveCube")->trigger();
  EXPECT_EQ(messages.Texts().size(), 1u) << messages.Texts().back();
  EXPECT_FALSE(Frame().IsSliceChanged());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PellandrixCubeInfos WHERE length(CubeObject) > 2"), 1);

  // A fact source posted while the cube is open.
  plat::db::Table& sources = Desktop->Repository().FactSourceTable();
  sources.Insert();
  sources.FieldByName("Name").SetAsString("Regions");
  sources.FieldByName("SqlQuery").SetAsString("SELECT DISTINCT Region FROM Sales");
  sources.Post();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PellandrixFactSources WHERE Name = 'Regions'"), 1);

  const std::string html = Dir + "sales.html";
  PickFile(html);
  Frame().Action("actExportToHTML")->trigger();
  const std::string text = ReadFile(html);
  for (const char* value : {"North", "South", "30"})
    EXPECT_NE(text.find(value), std::string::npos) << value;
  EXPECT_EQ(messages.Texts().size(), 1u) << messages.Texts().back();
  EXPECT_TRUE(UnexpectedModals().empty());
}

// The POSIX locks this process holds on a SQLite file, its -wal and its
// -shm, as the kernel lists them ("-shm READ 128 128"), in order. They are
// read from the descriptors' own entries under /proc/self/fdinfo, which the
// kernel writes whole for one file: the list of every lock on the machine
// in /proc/locks comes a page at a time and shifts under the reader while
// other processes lock. Opening the files to look would itself drop the
// locks.
std::vector<std::string> LocksOf(const std::string& ADatabase) {
  std::map<std::string, std::string> files;  // path -> which file
  for (const char* suffix : {"", "-wal", "-shm"})
    files[ADatabase + suffix] = std::string(*suffix ? suffix : "db");
  std::vector<std::string> out;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    const auto it = files.find(target);
    if (error || it == files.end()) continue;
    std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("lock:", 0) != 0) continue;
      std::istringstream in(line.substr(5));
      std::string id, kind, mode, type, owner, device, start, end;
      in >> id >> kind >> mode >> type >> owner >> device >> start >> end;
      if (kind != "POSIX") continue;
      out.push_back(it->second + " " + type + " " + start + " " + end);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A file dialog as a user leaves it after a look at a folder: the folder
// listed in the detail view with every entry's icon and type, then Cancel.
void LookAtFolderAndCancel(QDialog& ADialog, const std::string& AFolder) {
  auto& files = dynamic_cast<QFileDialog&>(ADialog);
  files.setViewMode(QFileDialog::Detail);
  const QString folder = QString::fromStdString(AFolder);
  files.setDirectory(folder);
  auto* model = files.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  const QModelIndex root = model->index(folder);
  WaitUntil([&] { return model->rowCount(root) > 0; }, 5000);
  for (int pass = 0; pass < 3; ++pass) {
    for (int r = 0; r < model->rowCount(root); ++r) {
      model->data(model->index(r, 0, root), Qt::DecorationRole);
      model->data(model->index(r, 2, root), Qt::DisplayRole);
    }
    QTest::qWait(150);
  }
  ADialog.reject();
}

TEST_F(OneSqliteFileTest, FileDialogsOnTheDatabasesFolderKeepItsLocksAndAnotherProgramsEdit) {
  TMessageCapture messages({plat::widgets::mrNo});
  Main().ShowCubeEditor("Sales");
  Frame().Action("actProcessCube")->trigger();
  ASSERT_TRUE(Frame().CubeIsActive());
  LayOut();
  const std::vector<std::string> held = LocksOf(DataPath);
  ASSERT_FALSE(held.empty()) << "the program holds the database open";

  TConfigForm* settings = Desktop->ConfigForm();
  ASSERT_NE(settings, nullptr);
  const auto click = [settings](const char* AButton) {
    return [settings, AButton] { control<QPushButton>(settings, AButton)->click(); };
  };
  const auto trigger = [this](const char* AAction) {
    return [this, AAction] { Frame().Action(AAction)->trigger(); };
  };
  const struct {
    const char* Dialog;
    const char* What;
    std::function<void()> Open;
  } dialogs[] = {
      {"SaveFile", "Excel", trigger("actExportToExcel")},
      {"SaveFile", "Word", trigger("actExcportToWord")},
      {"SaveFile", "HTML", trigger("actExportToHTML")},
      {"SaveFile", "XML", trigger("actExportToXML")},
      {"SaveFile", "PDF", trigger("actExportToPdf")},
      {"OpenFile", "the settings' database file", click("btnOpenDatabase")},
      {"SelectFolder", "the settings' cache folder", click("btnOpenDirectory")},
      {"SelectFolder", "the settings' local data folder", click("btnOpenFile")},
  };
  for (const auto& d : dialogs) {
    bool asked = false;
    onDialog(d.Dialog, [this, &asked](QDialog& ADialog) {
      asked = true;
      // It opens neither in the program folder nor where the program was
      // started from.
      const QString start = dynamic_cast<const QFileDialog&>(ADialog).directory().absolutePath();
      EXPECT_NE(start.toStdString() + "/", Dir);
      EXPECT_NE(start, QDir::currentPath());
      LookAtFolderAndCancel(ADialog, Dir);
    });
    d.Open();
    EXPECT_TRUE(asked) << d.What;
    EXPECT_EQ(LocksOf(DataPath), held) << d.What;
  }

  // Another program adds a data source and ends; this one adds one, and ends.
  const plx_python::TRun outside =
      RunCommand("/usr/bin/python3 -c " +
                 ShellWord("import sqlite3, sys\n"
                           "c = sqlite3.connect(sys.argv[1], timeout=10)\n"
                           "c.execute(\"INSERT INTO PellandrixFactSources (Name, SqlQuery) "
                           "VALUES ('Outside', 'SELECT 1')\")\n"
                           "c.commit()\n"
                           "c.close()\n") +
                 " " + ShellWord(DataPath));
  ASSERT_EQ(outside.Code, 0) << outside.Output;
  plat::db::Table& sources = Desktop->Repository().FactSourceTable();
  sources.Insert();
  sources.FieldByName("Name").SetAsString("Inside");
  sources.FieldByName("SqlQuery").SetAsString("SELECT 2");
  sources.Post();
  Main().hide();
  Windows.reset();
  Desktop.reset();
  const plx_python::TRun after = RunCommand(
      "/usr/bin/python3 -c " +
      ShellWord("import sqlite3, sys\n"
                "c = sqlite3.connect(sys.argv[1])\n"
                "print(c.execute('PRAGMA integrity_check').fetchone()[0])\n"
                "print(sorted(r[0] for r in c.execute('SELECT Name FROM PellandrixFactSources "
                "WHERE Name IN (\\'Outside\\', \\'Inside\\')')))\n") +
      " " + ShellWord(DataPath));
  EXPECT_EQ(after.Output, "ok\n['Inside', 'Outside']\n");
  EXPECT_TRUE(UnexpectedModals().empty());
}

// The identity of a file and what a look at it shows, without opening it.
std::string Stamp(const std::string& APath) {
  struct stat info {};
  if (::stat(APath.c_str(), &info) != 0) return "missing";
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + " " +
         std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
         std::to_string(info.st_mtim.tv_nsec);
}

// Export > HTML onto the file that holds the repository and the facts, by
// any of its names, or onto a settings file: refused with a message naming
// it, the dialog comes back, and the file stays as it was and in use.
TEST_F(OneSqliteFileTest, AnExportOntoTheProgramsOwnFilesIsRefusedByAnyOfItsNames) {
  TMessageCapture messages({plat::widgets::mrNo});
  Main().ShowCubeEditor("Sales");
  Frame().Action("actProcessCube")->trigger();
  ASSERT_TRUE(Frame().CubeIsActive());
  LayOut();
  const std::string link = Dir + "link.html";
  const std::string hard = Dir + "hard.html";
  ASSERT_EQ(::symlink(DataPath.c_str(), link.c_str()), 0);
  ASSERT_EQ(::link(DataPath.c_str(), hard.c_str()), 0);
  ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(DataPath + "-wal")));
  const std::string repository = "the repository \"" + DataPath + "\"";
  const struct {
    std::string Typed;
    std::string What;  // as the message names it
  } targets[] = {
      {DataPath, "the repository"},
      {link, repository},
      {hard, repository},
      {Dir + "alias/data.db", repository},
      {DataPath + "-wal", "the repository"},
      {Dir + "Pellandrix.ini", "the program settings file"},
      {Dir + "Pellandrix.xpn", "the server settings file"},
  };
  // The folder by another name.
  ASSERT_EQ(::symlink(Dir.c_str(), (Dir + "alias").c_str()), 0);
  std::map<std::string, std::string> before;
  for (const std::string& f :
       {DataPath, DataPath + "-wal", Dir + "Pellandrix.ini", Dir + "Pellandrix.xpn"})
    before[f] = Stamp(f);
  for (const auto& t : targets) {
    SCOPED_TRACE(t.Typed);
    const std::size_t shown = messages.Texts().size();
    PickFile(t.Typed);
    bool again = false;
    onDialog("SaveFile", [&again](QDialog& ADialog) {
      again = true;
      ADialog.reject();
    });
    Frame().Action("actExportToHTML")->trigger();
    EXPECT_TRUE(again);
    ASSERT_EQ(messages.Texts().size(), shown + 1);
    const std::string text = messages.Texts().back();
    EXPECT_NE(text.find(" is " + t.What + ": the program cannot write over it."), std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("The file \"", 0), 0u) << text;
  }
  for (const auto& [file, stamp] : before) EXPECT_EQ(Stamp(file), stamp) << file;

  // The repository is whole and the program goes on using it.
  Frame().Action("actSaveCube")->trigger();
  EXPECT_FALSE(Frame().IsSliceChanged()) << messages.Texts().back();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM PellandrixCubeInfos WHERE length(CubeObject) > 2"), 1);
  Desktop->Repository().FillCubeInfoList();
  EXPECT_EQ(Desktop->Repository().CubeList().Count(), 1);
  const plx_python::TRun check =
      RunCommand("/usr/bin/python3 -c " +
                 ShellWord("import sqlite3, sys\n"
                           "c = sqlite3.connect(sys.argv[1])\n"
                           "print(c.execute('PRAGMA integrity_check').fetchone()[0])\n") +
                 " " + ShellWord(DataPath));
  EXPECT_EQ(check.Output, "ok\n");
  EXPECT_TRUE(UnexpectedModals().empty());
}

}  // namespace
}  // namespace plxtest
