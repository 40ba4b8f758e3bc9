#pragma once
// The cube editor frame over the real repository of a program folder and a
// real fact database: a Sales table of May, June and July 2019 in a SQLite
// file of the folder (or on the MariaDB test server), the program's windows
// with a user who may edit cubes, and the frame over the main window's cube
// table and list.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <memory>
#include <string>
#include <vector>

#include "desktop/editor/cube_editor.h"
#include "engine/cube/cube.h"
#include "engine/cube/source/source_holder.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "tests/desktop/forms/desktop_fixture.h"
#include "views/widgets/pivot_grid_view.h"

namespace plxtest {

// Sales of May, June and July 2019; ShipTime comes before OrderDate.
inline const char* const kSalesTable =
    "CREATE TABLE Sales (OrderID INTEGER, Region VARCHAR(20), ShipTime DATETIME, Amount DOUBLE,"
    " OrderDate DATE)";
inline const char* const kSalesRows =
    "INSERT INTO Sales VALUES"
    " (1, 'North', '2019-05-30 10:00:00', 10, '2019-05-30'),"
    " (2, 'North', '2019-06-01 09:00:00', 20, '2019-06-01'),"
    " (3, 'South', '2019-06-15 12:00:00', 30, '2019-06-15'),"
    " (4, 'South', '2019-06-30 08:00:00', 40, '2019-06-30'),"
    " (5, 'East', '2019-07-01 07:00:00', 50, '2019-07-01'),"
    " (6, 'East', '2019-06-20 11:00:00', 60, '2019-06-20')";
inline const char* const kJuneCount =
    "SELECT COUNT(*) FROM Sales WHERE OrderDate BETWEEN '2019-06-01' AND '2019-06-30'";

class CubeEditorTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    MakeLocalProgram();
  }
  void TearDown() override {
    Editor.reset();
    Facts.reset();
    DesktopTest::TearDown();
  }

  // The fact database: a SQLite file of the program folder.
  void UseSqliteFacts() {
    FactPath = Dir + "facts.db";
    Facts = std::make_unique<plat::db::SqliteConnection>(FactPath);
    Facts->Open();
    Facts->ExecSQL(kSalesTable);
    Facts->ExecSQL(kSalesRows);
    WriteServerSettings("SQLite", "", 0, "", "", FactPath);
  }
  void SetFactSql(const std::string& ASql) {
    plat::db::SqliteConnection c(Settings ? Settings->LocalDbFilename
                                          : TGlobal::Load(Dir)->LocalDbFilename);
    c.Open();
    plat::db::Params p;
    p.Set("q", ASql);
    c.ExecSQL("UPDATE FactSources SET SqlQuery = :q WHERE FactSourceID = 1", p);
  }
  // Starts the program's windows with a user who may edit cubes, and the
  // frame over the main window's cube table and list.
  void StartEditor(bool ACanEdit = true) {
    Start();
    Desktop->CurrentUser = std::make_unique<TUserInfo>();
    Desktop->CurrentUser->UserGroup().CanEditCubes = ACanEdit;
    Settings->UseCaching = false;
    Desktop->Repository().FillCubeInfoList();
    TCubeEditorHost host;
    host.CubeInfosTable = &Desktop->Repository().CubeInfosTable();
    host.CubeList = &Desktop->Repository().CubeList();
    host.FillCubeInfoList = [this] { Desktop->Repository().FillCubeInfoList(); };
    Editor = std::make_unique<TCubeEditorEx>(*Desktop, host);
    Editor->resize(900, 600);
  }
  TMainForm& Main() const { return *Desktop->MainForm(); }
  TCubeInfo* Sales() {
    Desktop->Repository().FillCubeInfoList();
    return Desktop->Repository().CubeList().FindByID("Sales");
  }
  void Open() {
    Desktop->Repository().FillCubeInfoList();
    Editor->Show(&Desktop->Repository().DbInfo(), "Sales");
  }
  // The cube's stored columns.
  std::string Stored(const std::string& AColumn) {
    plat::db::SqliteConnection c(Settings->LocalDbFilename);
    c.Open();
    plat::db::Query q(&c, "SELECT " + AColumn + " FROM CubeInfos WHERE CubeID = 'Sales'");
    q.Open();
    return q.FieldAt(0).AsString();
  }
  std::vector<std::uint8_t> StoredLayout() {
    plat::db::SqliteConnection c(Settings->LocalDbFilename);
    c.Open();
    plat::db::Query q(&c, "SELECT CubeObject FROM CubeInfos WHERE CubeID = 'Sales'");
    q.Open();
    return q.FieldAt(0).BlobBytes();
  }
  std::int32_t CubeRows() const {
    return Editor->Cube()->Active() ? Editor->Cube()->SourceHolder()->RecordsCount() : -1;
  }
  template <class T>
  T* Ctl(const char* AName) const {
    return control<T>(Editor.get(), AName);
  }
  // The editor over the Sales table, with Sales open and processed.
  void OpenProcessedSales() {
    UseSqliteFacts();
    SetFactSql("SELECT * FROM Sales");
    StartEditor();
    Open();
    Editor->Action("actProcessCube")->trigger();
  }
  // Rows Region, the sum of Amount, the layout saved.
  void LayOutAndSave() {
    TplxSlice& s = *Editor->Slice();
    TplxSliceBracket bracket(&s);
    s.YAxisContainer()->InsertField(s.SliceFieldByName("Region"), 0, "", "", true);
    s.MeasuresContainer()->AddMeasure(s.SliceFieldByName("Amount"), "Amount", "Amount", af_Sum);
    s.MeasuresContainer()->SetContainer(s.XAxisContainer());
    bracket.Close({});
    ASSERT_TRUE(Editor->IsSliceChanged());
    Editor->Action("actSaveCube")->trigger();
    ASSERT_FALSE(Editor->IsSliceChanged());
  }
  void SetJune(const std::string& AColumn) {
    Ctl<QCheckBox>("chkDateFilter")->setChecked(true);
    auto* combo = Ctl<QComboBox>("cmbDateFilter");
    combo->setCurrentIndex(combo->findText(QString::fromStdString(AColumn)));
    Ctl<QDateTimeEdit>("dtpFromDate")->setDateTime(QDateTime(QDate(2019, 6, 1), QTime(0, 0)));
    Ctl<QDateTimeEdit>("dtpToDate")
        ->setDateTime(QDateTime(QDate(2019, 6, 30), QTime(23, 59, 59, 999)));
  }

  std::string FactPath;
  std::unique_ptr<plat::db::SqliteConnection> Facts;
  std::unique_ptr<TCubeEditorEx> Editor;
};

}  // namespace plxtest
