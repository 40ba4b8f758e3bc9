// The cube editor frame on the real widgets (offscreen) over the real
// repository of a program folder and a real fact database (SQLite, and the
// MariaDB test server): opening, the date filter, processing, the cache and
// filter files, saving the layout and closing. Message boxes are captured.

#include "desktop/editor/cube_editor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <tuple>

#include "desktop/app/progress_form.h"
#include "engine/cube/base/ranges.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/cube/filters/field_filters.h"
#include "engine/cube/filters/filter_manager.h"
#include "platform/db/mysql.h"
#include "repository/cache_files.h"
#include "tests/desktop/editor/cube_editor_fixture.h"
#include "tests/platform/db/mariadb_server.h"
#include "tests/repository/mariadb_settings.h"
#include "views/widgets/pivot_grid_view.h"

namespace plxtest {
namespace {

using plat::widgets::testing::TMessageCapture;

TEST_F(CubeEditorTest, OpeningProbesTheDateColumnsInResultOrderAndPresetsTheMonth) {
  UseSqliteFacts();
  SetFactSql("SELECT * FROM Sales");
  StartEditor();
  TMessageCapture box;
  Open();
  EXPECT_TRUE(box.Texts().empty());
  auto* combo = Ctl<QComboBox>("cmbDateFilter");
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "ShipTime");
  EXPECT_EQ(combo->itemText(1), "OrderDate");
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_FALSE(Ctl<QCheckBox>("chkDateFilter")->isHidden());
  EXPECT_FALSE(Ctl<QCheckBox>("chkDateFilter")->isChecked());
  EXPECT_TRUE(Ctl<QGroupBox>("grpDateFilterExpression")->isHidden());
  const QDate today = QDate::currentDate();
  EXPECT_EQ(Ctl<QDateTimeEdit>("dtpFromDate")->dateTime(),
            QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0)));
  EXPECT_EQ(
      Ctl<QDateTimeEdit>("dtpToDate")->dateTime(),
      QDateTime(QDate(today.year(), today.month(), today.daysInMonth()), QTime(23, 59, 59, 999)));
  // The probe read one row; without caching and layout the cube holds it.
  EXPECT_EQ(CubeRows(), 1);
  EXPECT_EQ(Ctl<QLabel>("lblCubeCaption")->text(), "Cube Editor [Sales]");
  EXPECT_FALSE(Editor->IsSliceChanged());
  // Checking the box shows the group.
  Ctl<QCheckBox>("chkDateFilter")->setChecked(true);
  EXPECT_FALSE(Ctl<QGroupBox>("grpDateFilterExpression")->isHidden());

  // A query without date columns hides the box; one with LIMIT is not
  // probed and the list keeps what it had.
  Editor->Close();
  SetFactSql("SELECT Region, Amount FROM Sales");
  Open();
  EXPECT_TRUE(Ctl<QCheckBox>("chkDateFilter")->isHidden());
  Editor->Close();
  SetFactSql("SELECT * FROM Sales");
  Open();
  Editor->Close();
  SetFactSql("SELECT Region, Amount AS AmountLimit FROM Sales");
  Open();
  EXPECT_EQ(combo->count(), 2);
  EXPECT_FALSE(Ctl<QCheckBox>("chkDateFilter")->isHidden());
  EXPECT_TRUE(box.Texts().empty());
}

TEST_F(CubeEditorTest, ProcessingJuneReadsOnlyJuneRowsAndStoresTheFilterThatReopens) {
  UseSqliteFacts();
  SetFactSql("SELECT * FROM Sales");
  StartEditor();
  TMessageCapture box;
  Open();
  SetJune("OrderDate");
  int completed = 0;
  Editor->OnProcessComplete = [&completed](QObject*) { ++completed; };
  Editor->Action("actProcessCube")->trigger();
  plat::db::Query oracle(Facts.get(), kJuneCount);
  oracle.Open();
  EXPECT_EQ(CubeRows(), oracle.FieldAt(0).Value().AsInteger());
  EXPECT_EQ(CubeRows(), 4);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(Editor->CubeIsActive());
  EXPECT_TRUE(Editor->Action("actExportToExcel")->isEnabled());
  EXPECT_EQ(Stored("FilterExpression"), "01/06/2019 > OrderDate < 30/06/2019");
  EXPECT_TRUE(box.Texts().empty());

  // Closing after processing asks to save, though the user changed nothing.
  {
    TMessageCapture question({plat::widgets::mrNo});
    Editor->Close();
    ASSERT_EQ(question.Texts().size(), 1u);
    EXPECT_EQ(question.Texts()[0], Desktop->Messages().SliceSaveChanges);
  }
  EXPECT_TRUE(Editor->isHidden());
  // Reopening restores the filter.
  Open();
  EXPECT_TRUE(Ctl<QCheckBox>("chkDateFilter")->isChecked());
  EXPECT_EQ(Ctl<QComboBox>("cmbDateFilter")->currentText(), "OrderDate");
  EXPECT_EQ(Ctl<QDateTimeEdit>("dtpFromDate")->date(), QDate(2019, 6, 1));
  EXPECT_EQ(Ctl<QDateTimeEdit>("dtpToDate")->date(), QDate(2019, 6, 30));
  // Processing with the filter off stores the empty text.
  Ctl<QCheckBox>("chkDateFilter")->setChecked(false);
  Editor->Action("actProcessCube")->trigger();
  EXPECT_EQ(CubeRows(), 6);
  EXPECT_EQ(Stored("FilterExpression"), "");
}

// Of two cubes whose names differ in letters only, the one open is the one
// whose row processing (the date filter) and saving (the layout) write.
TEST_F(CubeEditorTest, OfTwoNamesThatDifferInLettersOnlyTheOpenOneIsWritten) {
  UseSqliteFacts();
  SetFactSql("SELECT * FROM Sales");
  const auto run = [this](const std::string& ASql) {
    plat::db::SqliteConnection c(TGlobal::Load(Dir)->LocalDbFilename);
    c.Open();
    c.ExecSQL(ASql);
  };
  run("INSERT INTO CubeInfos (AutoID, CubeID, FactSourceID) VALUES (10, 'Team', 1), "
      "(11, 'team', 1)");
  const auto stored = [this](int AAutoID) {
    plat::db::SqliteConnection c(Settings->LocalDbFilename);
    c.Open();
    plat::db::Query q(&c,
                      "SELECT FilterExpression, length(CubeObject) FROM CubeInfos WHERE "
                      "AutoID = " +
                          std::to_string(AAutoID));
    q.Open();
    return q.FieldAt(0).AsString() + "|" + (q.FieldAt(1).IsNull() ? "none" : "layout");
  };
  StartEditor();
  TMessageCapture box;
  for (const auto& [name, id, other] : {std::tuple{"Team", 10, 11}, std::tuple{"team", 11, 10}}) {
    SCOPED_TRACE(name);
    run("UPDATE CubeInfos SET FilterExpression = '', CubeObject = NULL WHERE AutoID IN (10, 11)");
    Desktop->Repository().FillCubeInfoList();
    Editor->Show(&Desktop->Repository().DbInfo(), name);
    SetJune("OrderDate");
    Editor->Action("actProcessCube")->trigger();
    EXPECT_EQ(CubeRows(), 4);
    LayOutAndSave();
    EXPECT_EQ(stored(id), "01/06/2019 > OrderDate < 30/06/2019|layout");
    EXPECT_EQ(stored(other), "|none");
    Editor->Close();
  }
  EXPECT_TRUE(box.Texts().empty());
}

TEST_F(CubeEditorTest, TheLayoutIsSavedAndAReopenWithoutCachingProcessesAtOnce) {
  TMessageCapture box;
  OpenProcessedSales();
  LayOutAndSave();
  const std::vector<std::uint8_t> layout = StoredLayout();
  ASSERT_FALSE(layout.empty());
  EXPECT_EQ(layout.size() % 8192, 0u);
  EXPECT_TRUE(std::filesystem::exists(GetCubeFilterFilename(Settings->CubeCachePath, "Sales")));
  Editor->Close();
  // A saved layout and no caching: opening processes, with all rows, and
  // asks no question.
  Open();
  EXPECT_TRUE(box.Texts().empty()) << box.Texts()[0];
  EXPECT_EQ(CubeRows(), 6);
  EXPECT_TRUE(Editor->CubeIsActive());
  ASSERT_NE(Editor->Grid()->Grid(), nullptr);
  EXPECT_EQ(Editor->Grid()->Grid()->RowCount(), 4);  // three regions and the total
  EXPECT_FALSE(Editor->IsSliceChanged());
  // Cancel in the save question of Process changes nothing.
  Editor->Slice()->YAxisContainer()->Fields()->Items(0)->SetSortDirection(plsd_Desc);
  ASSERT_TRUE(Editor->IsSliceChanged());
  {
    TMessageCapture question({plat::widgets::mrCancel});
    Editor->Action("actProcessCube")->trigger();
    EXPECT_EQ(question.Texts().size(), 1u);
  }
  EXPECT_TRUE(Editor->IsSliceChanged());
  EXPECT_EQ(StoredLayout(), layout);
  // A marker of one byte loads no layout, yet still processes at once.
  Editor->Close();
  {
    plat::db::SqliteConnection c(Settings->LocalDbFilename);
    c.Open();
    c.ExecSQL("UPDATE CubeInfos SET CubeObject = X'00' WHERE CubeID = 'Sales'");
  }
  Open();
  EXPECT_EQ(CubeRows(), 6);
  EXPECT_EQ(Editor->Slice()->YAxisContainer()->Fields()->Count(), 0);
}

// A stored layout whose head is damaged is told as such on opening, the
// slice stays empty and no Save replaces what the row holds, until the user
// opens a cube whose layout reads.
TEST_F(CubeEditorTest, AStoredLayoutThatCannotBeReadIsToldAndNeverReplaced) {
  TMessageCapture box;
  OpenProcessedSales();
  LayOutAndSave();
  Editor->Close();
  std::vector<std::uint8_t> damaged = StoredLayout();
  damaged[0] ^= 0x01;  // "<?" no more, and no legacy version
  {
    plat::db::SqliteConnection c(Settings->LocalDbFilename);
    c.Open();
    plat::db::Params p;
    p.SetBlob("b", std::string(damaged.begin(), damaged.end()));
    c.ExecSQL("UPDATE CubeInfos SET CubeObject = :b WHERE CubeID = 'Sales'", p);
  }
  Open();
  ASSERT_EQ(box.Texts().size(), 1u);
  EXPECT_EQ(box.Texts()[0].rfind(Desktop->Messages().ErrorInternalError + "\r\n", 0), 0u);
  EXPECT_NE(box.Texts()[0].find("Invalid file format"), std::string::npos) << box.Texts()[0];
  EXPECT_EQ(Editor->RefusedPart(), "stored layout");
  EXPECT_EQ(Editor->Slice()->YAxisContainer()->Fields()->Count(), 0);
  // Processing reads it again and says nothing more; a new layout is not saved over it.
  Editor->Action("actProcessCube")->trigger();
  EXPECT_EQ(box.Texts().size(), 1u);
  TplxSlice& s = *Editor->Slice();
  s.YAxisContainer()->InsertField(s.SliceFieldByName("Region"), 0, "", "", true);
  ASSERT_TRUE(Editor->IsSliceChanged());
  Editor->Action("actSaveCube")->trigger();
  ASSERT_EQ(box.Texts().size(), 2u);
  EXPECT_EQ(box.Texts()[1].rfind(Desktop->Messages().ErrorSavingCube + "\r\n", 0), 0u);
  EXPECT_TRUE(Editor->IsSliceChanged());
  EXPECT_EQ(StoredLayout(), damaged);
  // Closing asks to save; Yes saves nothing either.
  {
    TMessageCapture question({plat::widgets::mrYes});
    Editor->Close();
    EXPECT_EQ(question.Texts().size(), 2u);
  }
  EXPECT_EQ(StoredLayout(), damaged);
}

// A filter file that cannot be read, damaged or of more values than a
// filter document may hold, is told once on opening, naming the file and
// its cause; the cube opens with its layout and without those filters, and
// neither processing with caching, Save nor closing with Save replaces the
// file.
TEST_F(CubeEditorTest, AFilterFileThatCannotBeReadIsToldAndNeverReplaced) {
  {
    TMessageCapture box;
    OpenProcessedSales();
    TplxFilterManager& filters = *Editor->FilterManager();
    for (std::int32_t i = 0; i < Editor->Cube()->CubeFieldCount(); ++i) {
      TplxCommonField* field = static_cast<TplxCommonField*>(Editor->Cube()->CubeField(i));
      if (field->CubeFieldName() == "Region")
        filters.GetUVFilter()->CubeFieldFilter(field)->SetFilterByValue(plat::Variant("North"),
                                                                        false);
    }
    ASSERT_EQ(filters.GoodRecCount(), 4);
    LayOutAndSave();
    Editor->Close();
    ASSERT_TRUE(box.Texts().empty()) << box.Texts()[0];
  }
  const std::vector<std::uint8_t> layout = StoredLayout();
  const std::string file = GetCubeFilterFilename(Settings->CubeCachePath, "Sales");
  const std::string good = ReadFile(file);
  ASSERT_NE(good.find("</values>"), std::string::npos) << good;
  std::string beyond = good;
  std::string values;
  for (std::int32_t i = 0; i <= cplMaxFilterDocumentValues; ++i) values += "<value value=\"x\"/>";
  beyond.insert(beyond.find("</values>"), values);
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Cause;
  };
  for (const TCase& c :
       {TCase{"damaged", "=" + good.substr(1), "Invalid file format"},
        TCase{"100,001 values", beyond,
              "The filter document lists more than 100000 values, the most one may hold: it is "
              "not read"}}) {
    SCOPED_TRACE(c.Name);
    WriteFile(file, c.Bytes);
    Settings->UseCaching = false;
    TMessageCapture box;
    // A stored layout without caching: opening processes at once.
    Open();
    ASSERT_EQ(box.Texts().size(), 1u);
    EXPECT_EQ(box.Texts()[0], Desktop->Messages().ErrorInternalError + "\r\nThe filter file " +
                                  file + " of cube Sales cannot be read: " + c.Cause +
                                  ". It is kept as stored, and Save does not replace it.");
    EXPECT_EQ(Editor->RefusedPart(), "filter file " + file);
    EXPECT_EQ(CubeRows(), 6);
    EXPECT_EQ(Editor->FilterManager()->GoodRecCount(), 6);
    ASSERT_NE(Editor->Grid()->Grid(), nullptr);
    EXPECT_EQ(Editor->Grid()->Grid()->RowCount(), 4);  // three regions and the total
    // Processing with caching reads it again, says nothing more and writes
    // the cache file only.
    Settings->UseCaching = true;
    Editor->Action("actProcessCube")->trigger();
    EXPECT_EQ(box.Texts().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(Editor->CubeFileCache()));
    EXPECT_EQ(ReadFile(file), c.Bytes);
    TplxSlice& s = *Editor->Slice();
    s.YAxisContainer()->Fields()->Items(0)->SetSortDirection(plsd_Desc);
    ASSERT_TRUE(Editor->IsSliceChanged());
    Editor->Action("actSaveCube")->trigger();
    ASSERT_EQ(box.Texts().size(), 2u);
    EXPECT_EQ(box.Texts()[1], Desktop->Messages().ErrorSavingCube + "\r\nThe filter file " + file +
                                  " of cube Sales cannot be read, so it is kept as stored: "
                                  "nothing was saved");
    EXPECT_TRUE(Editor->IsSliceChanged());
    {
      TMessageCapture question({plat::widgets::mrYes});
      Editor->Close();
      EXPECT_EQ(question.Texts().size(), 2u);
    }
    EXPECT_EQ(ReadFile(file), c.Bytes);
    EXPECT_EQ(StoredLayout(), layout);
  }
}

TEST_F(CubeEditorTest, AFailedSaveKeepsTheLayoutChangedAndTheStoredLayout) {
  TMessageCapture box;
  OpenProcessedSales();
  LayOutAndSave();
  const std::vector<std::uint8_t> layout = StoredLayout();
  {
    plat::db::SqliteConnection c(Settings->LocalDbFilename);
    c.Open();
    c.ExecSQL(
        "CREATE TRIGGER refuse BEFORE UPDATE ON CubeInfos BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END");
  }
  Editor->Slice()->YAxisContainer()->Fields()->Items(0)->SetSortDirection(plsd_Desc);
  Editor->Action("actSaveCube")->trigger();
  ASSERT_EQ(box.Texts().size(), 1u);
  EXPECT_EQ(box.Texts()[0].rfind(Desktop->Messages().ErrorSavingCube + "\r\n", 0), 0u);
  EXPECT_NE(box.Texts()[0].find("refused"), std::string::npos);
  EXPECT_TRUE(Editor->IsSliceChanged());
  EXPECT_EQ(StoredLayout(), layout);
  EXPECT_FALSE(Desktop->Repository().CubeInfosTable().InEditMode());
}

TEST_F(CubeEditorTest, WithCachingAReopenShowsTheFileRowsOnlyThoseThatPassTheFilters) {
  UseSqliteFacts();
  SetFactSql("SELECT * FROM Sales");
  StartEditor();
  Settings->UseCaching = true;
  TMessageCapture box;
  Open();
  // No cache file yet: the cube stays empty, the outputs disabled.
  EXPECT_FALSE(Editor->CubeIsActive());
  EXPECT_FALSE(Editor->Action("actExportToExcel")->isEnabled());
  EXPECT_TRUE(Editor->Action("actProcessCube")->isEnabled());
  Editor->Action("actProcessCube")->trigger();
  ASSERT_TRUE(std::filesystem::exists(Editor->CubeFileCache()));
  LayOutAndSave();
  // Amount up to 40 only: the file keeps the rows that pass.
  TplxSliceField* amount = Editor->Slice()->SliceFieldByName("Amount");
  TplxRanges ranges;
  TplxRange* range = ranges.Add();
  range->SetLowRange(0);
  range->SetHighRange(40);
  amount->BeginUpdateFieldFilter();
  amount->SetRangeFilter(ranges);
  amount->EndUpdateFieldFilter();
  Editor->Action("actSaveCube")->trigger();
  EXPECT_TRUE(box.Texts().empty());
  Editor->Close();
  // The table changes; the reopened cube has the file's rows.
  Facts->ExecSQL("DELETE FROM Sales");
  Open();
  EXPECT_TRUE(Editor->CubeIsActive());
  EXPECT_EQ(CubeRows(), 4);
  EXPECT_TRUE(box.Texts().empty());
}

TEST_F(CubeEditorTest, ACacheFileThatDoesNotReadLeavesTheCubeClosedUntilProcessed) {
  UseSqliteFacts();
  SetFactSql("SELECT * FROM Sales");
  StartEditor();
  Settings->UseCaching = true;
  Open();
  {
    TMessageCapture box;
    Editor->Action("actProcessCube")->trigger();
    EXPECT_TRUE(box.Texts().empty());
  }
  Editor->Close();
  // The file cut in half.
  const std::string file = Editor->CubeFileCache();
  const std::string bytes = ReadFile(file);
  WriteFile(file, bytes.substr(0, bytes.size() / 2));
  {
    TMessageCapture box;
    Open();
    ASSERT_EQ(box.Texts().size(), 1u);
    EXPECT_EQ(box.Texts()[0].rfind(Desktop->Messages().ErrorInternalError + "\r\n", 0), 0u);
  }
  EXPECT_FALSE(Editor->CubeIsActive());
  EXPECT_FALSE(Editor->Cube()->Active());
  EXPECT_FALSE(Editor->Action("actExportToExcel")->isEnabled());
  TMessageCapture box;
  Editor->Action("actProcessCube")->trigger();
  EXPECT_TRUE(box.Texts().empty());
  EXPECT_EQ(CubeRows(), 6);
  EXPECT_GT(ReadFile(file).size(), bytes.size() / 2);
}

TEST_F(CubeEditorTest, ALockedCacheFileDelaysTheWriteAndAfterTheBoundWritesNothing) {
  UseSqliteFacts();
  SetFactSql("SELECT * FROM Sales");
  StartEditor();
  Settings->UseCaching = true;
  Open();
  {
    TMessageCapture box;
    Editor->Action("actProcessCube")->trigger();
    EXPECT_TRUE(box.Texts().empty());
  }
  const std::string file = Editor->CubeFileCache();
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string firstBytes = ReadFile(file);
  // Another program holds the file.
  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_SH), 0);
  Editor->CacheWaitLimitMs = 300;
  Facts->ExecSQL("DELETE FROM Sales WHERE OrderID = 1");
  {
    // Processing again asks to save first (the reloaded layout): No.
    TMessageCapture box({plat::widgets::mrNo, plat::widgets::mrOk});
    Editor->Action("actProcessCube")->trigger();
    ASSERT_EQ(box.Texts().size(), 2u);
    EXPECT_EQ(box.Texts()[0], Desktop->Messages().SliceSaveChanges);
    EXPECT_EQ(box.Texts()[1].rfind(Desktop->Messages().ErrorInternalError + "\r\n", 0), 0u);
  }
  EXPECT_EQ(ReadFile(file), firstBytes);
  // Processing went on all the same.
  EXPECT_EQ(CubeRows(), 5);
  EXPECT_TRUE(Editor->CubeIsActive());
  // Released while the frame waits: the file is written then.
  Editor->CacheWaitLimitMs = 20000;
  QTimer::singleShot(400, [fd] { ::flock(fd, LOCK_UN); });
  {
    TMessageCapture box({plat::widgets::mrNo});
    Editor->Action("actProcessCube")->trigger();
    EXPECT_EQ(box.Texts(), std::vector<std::string>{Desktop->Messages().SliceSaveChanges});
  }
  ::close(fd);
  EXPECT_NE(ReadFile(file), firstBytes);
  EXPECT_FALSE(Editor->Progress().isVisible());
}

TEST_F(CubeEditorTest, AUserWithoutTheEditRightWritesNoCacheFilterOrLayout) {
  UseSqliteFacts();
  SetFactSql("SELECT * FROM Sales");
  StartEditor(false);
  Settings->UseCaching = true;
  TMessageCapture box;
  Open();
  EXPECT_FALSE(Editor->Action("actSaveCube")->isVisible());
  // Its button is not on the tool bar, where the others are.
  EXPECT_FALSE(Ctl<QToolButton>("btnSaveCube")->isVisibleTo(Editor.get()));
  EXPECT_TRUE(Ctl<QToolButton>("btnOpenCube")->isVisibleTo(Editor.get()));
  SetJune("OrderDate");
  Editor->Action("actProcessCube")->trigger();
  EXPECT_EQ(CubeRows(), 4);
  EXPECT_FALSE(std::filesystem::exists(Editor->CubeFileCache()));
  EXPECT_EQ(Stored("FilterExpression"), "");
  Editor->SaveCube();
  EXPECT_TRUE(StoredLayout().empty());
  // No question on closing: there is nothing the user may save.
  Editor->Close();
  EXPECT_TRUE(box.Texts().empty());
}

TEST_F(CubeEditorTest, AFactQueryThatFailsMarksTheCubeInvalidAndAMissingCubeIsReported) {
  UseSqliteFacts();
  SetFactSql("SELECT * FROM NoSuchTable");
  StartEditor();
  {
    TMessageCapture box;
    Open();
    ASSERT_EQ(box.Texts().size(), 1u);
    EXPECT_EQ(box.Texts()[0].rfind(Desktop->Messages().ErrorCubeFieldsInvalid, 0), 0u);
    EXPECT_NE(box.Texts()[0].find("NoSuchTable"), std::string::npos);
  }
  EXPECT_TRUE(Editor->IsInvalidSqlQuery());
  EXPECT_FALSE(Editor->isHidden());
  EXPECT_FALSE(Editor->Action("actFieldEditor")->isEnabled());
  {
    TMessageCapture box;
    Editor->Action("actProcessCube")->trigger();
    EXPECT_EQ(box.Texts(), std::vector<std::string>{Desktop->Messages().ErrorCubeFieldsInvalid});
  }
  Editor->Close();
  TMessageCapture box;
  Editor->Show(&Desktop->Repository().DbInfo(), "");
  EXPECT_EQ(box.Texts(), std::vector<std::string>{Desktop->Messages().ErrorCubeNotFound});
  EXPECT_TRUE(Editor->isHidden());
}

// The same on the MariaDB test server: probe, June, and the stored filter.
TEST_F(CubeEditorTest, OnMariaDbJuneIsProcessedAndTheDateColumnsListed) {
  PLX_NEED_MARIADB();
  MariaDbDatabase db;
  {
    plat::db::MysqlConnection c(db.Settings);
    c.ExecSQL(
        "CREATE TABLE Sales (OrderID INT, Region VARCHAR(20), ShipTime DATETIME, Amount DOUBLE,"
        " OrderDate DATE)");
    c.ExecSQL(kSalesRows);
  }
  TDatabaseInfo info(8147);
  UseMariaDb(info, db);
  WriteServerSettings(info.DbType, info.Host, info.Port, info.UserID, info.Password, info.Database);
  SetFactSql("SELECT * FROM Sales WHERE Amount > 0");
  StartEditor();
  TMessageCapture box;
  Open();
  auto* combo = Ctl<QComboBox>("cmbDateFilter");
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), "ShipTime");
  EXPECT_EQ(combo->itemText(1), "OrderDate");
  SetJune("OrderDate");
  Editor->Action("actProcessCube")->trigger();
  plat::db::MysqlConnection c(db.Settings);
  plat::db::Query oracle(&c, kJuneCount);
  oracle.Open();
  EXPECT_EQ(CubeRows(), oracle.FieldAt(0).Value().AsInteger());
  EXPECT_EQ(Stored("FilterExpression"), "01/06/2019 > OrderDate < 30/06/2019");
  // LIMIT: no probe, the cube opens from the query as written.
  Editor->Close();
  SetFactSql("SELECT * FROM Sales LIMIT 3");
  TMessageCapture more;
  Open();
  EXPECT_TRUE(more.Texts().empty());
  EXPECT_EQ(combo->count(), 2);
}

}  // namespace
}  // namespace plxtest
