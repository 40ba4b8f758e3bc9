// Loading and appending from a data source on worker threads gives the cube
// that the caller's thread alone gives, byte for byte in the cube file, and
// keeps progress, events and errors on the caller's thread in row order.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/cube/source/row_pipeline.h"
#include "platform/db/sqlite.h"
#include "tests/engine/cube/cube_test_support.h"

namespace {

using namespace plx_cube_test;
using plat::Variant;

// Spans several row batches of the workers, with a short last one.
constexpr int cBatch = TplxRowPipeline::cBatchRows;
// With a batch of 4096 rows, for example, this would be 8192 + 2048 = 10240 rows, so a load ends
// in a batch that is half full.
constexpr int cRows = 2 * cBatch + cBatch / 2;

// The cube file, its save time (in the schema) left out.
std::string Saved(TplxCube& ACube) {
  plat::MemoryStream m;
  ACube.SaveToStream(m, clNone);
  std::string s(static_cast<std::size_t>(m.Size()), '\0');
  // The position stands behind the last byte written, so it goes back to the start before the
  // bytes are read into the string.
  m.SetPosition(0);
  if (!s.empty()) m.ReadBuffer(s.data(), s.size());
  const std::string key = "timestamp=\"";
  // Cuts what stands between the quotes of the first timestamp, so timestamp="12:30" becomes
  // timestamp="". Two equal cubes saved at different moments would otherwise differ here. Without
  // the key the bytes stay as saved.
  if (const std::size_t at = s.find(key); at != std::string::npos)
    s.erase(at + key.size(), s.find('"', at + key.size()) - at - key.size());
  return s;
}

// Every value type with Nulls, date and time parts, a field with a
// reference and a custom attribute, a custom field read per row and one
// calculated after all rows.
struct TEveryKindCube {
  explicit TEveryKindCube(std::int32_t AThreads, int ARows = cRows) {
    for (int i = 0; i < ARows; ++i) AddRow(i);
    // Customers run from 0 to 59 but the names stop at 49, so customers 50 to 59 have no row to
    // refer to. IDs 0, 9, 18 and so on have a row whose name is Null, and c % 13 lets several IDs
    // share one name.
    for (int c = 0; c < 50; ++c)
      names.AppendRow(
          {Variant(c), c % 9 == 0 ? Variant() : Variant("name " + std::to_string(c % 13))});
    factsDB->SetDataSet(&facts);
    namesDB->SetName("Names");
    namesDB->SetDataSet(&names);
    source->SetDataSet(factsDB.get());
    source->SetDefaultDateSplitPaths({odt_Year, odt_Month});
    source->SetDefaultTimeSplitPaths({ott_Hour});
    source->AddFields();
    TplxSourceFields& list = *source->Fields();
    // Only the Customer field gets attributes: Name, looked up in the names table by ID, and Tier,
    // which has no column and is answered by OnGetCustomAttributeValue below.
    for (std::int32_t i = 0; i < list.Count(); ++i)
      if (RefField(list.Field(i))->DataFieldName() == "Customer") {
        AddReferenceAttribute(list.Field(i), namesDB.get(), "Name", "ID");
        TplxSourceField* tier = list.Field(i)->SplitProperty()->Attributes()->Add();
        tier->DataField()->SetCubeFieldName("Tier");
        tier->DataField()->SetCubeFieldType(pldt_Integer);
      }
    TplxSourceField* tag = list.Add();  // custom, read with each row
    tag->DataField()->SetCubeFieldName("Tag");
    tag->DataField()->SetCubeFieldType(pldt_String);
    TplxSourceField* late = list.Add();  // custom, after all rows
    late->DataField()->SetCubeFieldName("Late");
    late->DataField()->SetCubeFieldType(pldt_Integer);
    static_cast<TplxCustomSourceFieldProperties*>(late->SourceFieldProperties())
        ->SetCalculateAfterAll(true);
    // The answer depends on how many calls came before, not on the row, so a call made twice, left
    // out or made in another order changes the cube file. Call 22 returns false for Tag, as 22 %
    // 11 is 0, and call 100 gives "tag 3". Tag and Late draw from the same counter.
    source->SetOnGetCustomValue([this](TplxDataSource*, const std::string& AName, Variant& AValue) {
      const int n = calls++;
      if (AName == "Tag") {
        if (n % 11 == 0) return false;
        AValue = Variant("tag " + std::to_string(n % 97));
      } else {
        AValue = Variant(n % 31);
      }
      return true;
    });
    // Unlike the handler above, this one depends on the master value alone: customer 7 gives tier
    // 3 however often it is asked. A Null master gets no value.
    cube->OnGetCustomAttributeValue = [](TplxCube*, const std::string&, const std::string&,
                                         const Variant& AMaster, Variant& AResult) {
      if (AMaster.IsNull()) return false;
      AResult = Variant(AMaster.AsInteger() % 4);
      return true;
    };
    // Threads, source and handlers are all set here, but the cube stays closed, so a test can
    // still replace a handler before it calls Open.
    cube->SetLoadThreads(AThreads);
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
  }

  void AddRow(int i) {
    // Each divisor passed below is at least 4, so row 3 is Null in every column and rows 0 to 2
    // have no Null at all. Later Nulls fall on different rows in different columns.
    auto null = [i](int AEvery, Variant AValue) { return i % AEvery == 3 ? Variant() : AValue; };
    // The days jump about instead of rising with the rows: row 0 gives 43000, row 1 gives 43719
    // and row 2 gives 43538. A dictionary therefore meets its dates out of order, and each day
    // returns after 900 rows.
    const double day = 43000 + (i * 7919) % 900;
    // The values stand in the order of the columns declared in facts, so a column added there
    // needs its value at the same place here. For Large the cast comes before the multiplication,
    // as the product passes the range of a 32-bit integer from i = 2148 on.
    facts.AppendRow({null(7, Variant(i * 31 % 1000)), null(5, Variant(i % 300 - 150)),
                     null(9, Variant(i % 40000)), null(6, Variant(std::int64_t(i) * 1000003)),
                     null(8, Variant(i % 2 == 0)), null(4, Variant(std::round(i * 1.37) / 8)),
                     null(10, Variant(i % 500 / 4.0)), null(12, Variant(i % 700 / 100.0)),
                     null(7, Variant::Date(day)), null(5, Variant::Date((i % 1440) / 1440.0)),
                     null(6, Variant::Date(day + (i % 96) / 96.0)),
                     null(4, Variant(i % 3 == 0 ? "Ärger " + std::to_string(i % 50)
                                                : "Item " + std::to_string(i % 2000))),
                     null(9, Variant::OleStr(i % 2 ? "wide" : "Wide " + std::to_string(i % 77))),
                     null(13, Variant(i % 60))});
  }

  plat::db::MemoryDataSet facts{{{"Int", FieldType::ftInteger},
                                 {"Small", FieldType::ftSmallint},
                                 {"Word", FieldType::ftWord},
                                 {"Large", FieldType::ftLargeint},
                                 {"Flag", FieldType::ftBoolean},
                                 {"Float", FieldType::ftFloat},
                                 {"Money", FieldType::ftCurrency},
                                 {"Decimal", FieldType::ftBCD},
                                 {"Day", FieldType::ftDate},
                                 {"Clock", FieldType::ftTime},
                                 {"Moment", FieldType::ftDateTime},
                                 {"Text", FieldType::ftString, 30},
                                 {"Wide", FieldType::ftWideString, 30},
                                 {"Customer", FieldType::ftInteger}}};
  plat::db::MemoryDataSet names{{{"ID", FieldType::ftInteger}, {"Name", FieldType::ftString, 20}}};
  // Members are destroyed in reverse order, so the cube goes first, then the source, then the data
  // set wrappers and last the tables they point to. Keep that order when adding members.
  TplxOwned<TplxDBDataSet> factsDB = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDBDataSet> namesDB = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  int calls = 0;
};

// The one-thread cube is the reference. Its row count is checked first, so that two equally
// incomplete files cannot pass as a match.
TEST(CubeParallelLoad, GivesTheCubeFileOfTheSequentialLoad) {
  TEveryKindCube one(1);
  one.cube->Open();
  ASSERT_TRUE(one.cube->Active());
  ASSERT_EQ(one.cube->SourceHolder()->RecordsCount(), cRows);
  const std::string expected = Saved(*one.cube);
  for (std::int32_t threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    TEveryKindCube many(threads);
    many.cube->Open();
    ASSERT_TRUE(many.cube->Active());
    EXPECT_EQ(many.cube->Fields()->Count(), one.cube->Fields()->Count());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both complete cube files on a
    // difference.
    EXPECT_TRUE(Saved(*many.cube) == expected);
    // The file shows the values that arrived; the counter shows that the handler was also asked
    // equally often.
    EXPECT_EQ(many.calls, one.calls);
  }
  // Columns are shared out by the first batch: also when it is the only
  // one, short or empty.
  for (int rows : {0, 1, cBatch}) {
    SCOPED_TRACE(rows);
    TEveryKindCube single(1, rows), many(4, rows);
    single.cube->Open();
    many.cube->Open();
    ASSERT_TRUE(many.cube->Active());
    EXPECT_EQ(many.cube->SourceHolder()->RecordsCount(), rows);
    EXPECT_TRUE(Saved(*many.cube) == Saved(*single.cube));
  }
}

// A table read through the SQLite driver, whose values the workers get
// without a copy: every column kind it declares, Nulls, texts of every
// length that are ASCII, other UTF-8 or not UTF-8 at all, texts that differ
// only in letter case (a dictionary keeps the first that comes), dates given
// as text or as day numbers, and a column the cube takes as texts.
struct TSqliteFacts {
  TSqliteFacts() {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array and
    // not a string literal.
    char folder[] = "/tmp/plx_parallel_sqlite_XXXXXX";
    dir = mkdtemp(folder);
    connection = std::make_unique<plat::db::SqliteConnection>(dir + "/facts.sqlite", true);
    connection->Open();
    connection->ExecSQL(
        "CREATE TABLE facts (I INTEGER, S SMALLINT, B BIGINT, F DOUBLE, M MONEY, D DATE,"
        " T DATETIME, Flag BOOLEAN, Name VARCHAR(40), Note TEXT)");
    // One transaction holds all the inserts. Outside of it SQLite would commit after every single
    // row, which makes filling the table far slower.
    connection->ExecSQL("BEGIN");
    for (int i = 0; i < cRows; ++i) {
      // Every divisor used below is above 2, so row 2 is Null in all its columns.
      auto null = [i](int AEvery, Variant AValue) { return i % AEvery == 2 ? Variant() : AValue; };
      // Lengths run from 0 to 17. Row 21 starts as "vvv" and has its first byte replaced by 0xFF,
      // since 21 % 7 is 0; row 3 is "ddd" followed by a two-byte letter. The test for an empty
      // name keeps the modulo from dividing by zero, as in row 36.
      std::string name(static_cast<std::size_t>(i % 18), static_cast<char>('a' + i % 26));
      if (!name.empty() && i % 5 == 1) name[static_cast<std::size_t>(i % 7) % name.size()] = '\xFF';
      if (i % 5 == 3) name += "\xC3\xBC";
      plat::db::Params p;
      p.Set("i", null(7, Variant(i * 37 % 1000)));
      p.Set("s", null(5, Variant(i % 300 - 150)));
      p.Set("b", null(6, Variant(std::int64_t(i) * 1000003)));
      // Both arms of the choice become double, so row 3 stores 3.0 and row 4 stores 0.5.
      p.Set("f", null(4, Variant(i % 3 == 0 ? i : i / 8.0)));
      p.Set("m", null(8, Variant(i % 500 / 4.0)));
      // Row 5 gives the text "2024-06-15". The month stays within 1 to 9 and the day within 10 to
      // 19, so each text is a valid date; row 97 gives the integer 2460047 instead.
      p.Set("d", null(9, i % 97 == 0 ? Variant(2460000 + i % 50)
                                     : Variant("2024-0" + std::to_string(1 + i % 9) + "-1" +
                                               std::to_string(i % 10))));
      p.Set("t", null(10, Variant(45000.25 + i % 400)));
      p.Set("flag", null(3, Variant(i % 2)));
      p.Set("name", null(11, Variant(name)));
      // 640 is not a multiple of 3, so a number comes back in another spelling: row 1 is "Note 1",
      // row 641 "NOTE 1" and row 1281 "note 1".
      const char* const spellings[] = {"note ", "Note ", "NOTE "};
      p.Set("note", null(13, Variant(spellings[i % 3] + std::to_string(i % 640))));
      connection->ExecSQL(
          "INSERT INTO facts VALUES (:i, :s, :b, :f, :m, :d, :t, :flag, :name, :note)", p);
    }
    connection->ExecSQL("COMMIT");
  }
  ~TSqliteFacts() {
    // The query reads through the connection and the connection holds the file, so they are
    // released in that order before the folder is removed.
    query.reset();
    connection.reset();
    std::filesystem::remove_all(dir);
  }
  // A cube over the table, loaded on AThreads threads.
  TplxOwned<TplxCube> Load(std::int32_t AThreads,
                           const std::function<void(std::int32_t)>& AOnRow = {}) {
    // The assignment destroys the query of an earlier load, so the wrapper is pointed at the new
    // one right after it.
    query = std::make_unique<plat::db::Query>(connection.get(), "SELECT * FROM facts");
    db->SetDataSet(query.get());
    source->SetDataSet(db.get());
    // The field list is built on the first load only. Later loads reuse it with its settings, so
    // cubes with different thread counts are loaded from the same field definitions.
    if (source->Fields()->Count() == 0) {
      query->Open();
      source->AddFields();
      for (std::int32_t i = 0; i < source->Fields()->Count(); ++i) {
        auto* field = RefField(source->Fields()->Field(i));
        if (field->DataFieldName() == "S") {
          field->SetConvert(true);
          field->SetCubeFieldType(pldt_String);
        }
        if (field->DataFieldName() == "Note") field->SetCaseSensitive(cs_InSensitive);
      }
    }
    auto cube = plxCreate<TplxCube>(nullptr);
    cube->SetLoadThreads(AThreads);
    // The handler is copied into the lambda, because the cube outlives this call and the argument
    // may be a temporary.
    if (AOnRow)
      cube->OnProgress = [AOnRow](TplxCube*, TplxProgressType, std::int32_t ARow) { AOnRow(ARow); };
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    cube->Open();
    return cube;
  }
  std::string dir;
  std::unique_ptr<plat::db::SqliteConnection> connection;
  std::unique_ptr<plat::db::Query> query;
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
};

TEST(CubeParallelLoad, AnSqliteQueryGivesTheCubeFileOfTheSequentialLoad) {
  TSqliteFacts facts;
  TplxOwned<TplxCube> one = facts.Load(1);
  ASSERT_TRUE(one->Active());
  ASSERT_EQ(one->SourceHolder()->RecordsCount(), cRows);
  const std::string expected = Saved(*one);
  for (std::int32_t threads : {3, 8}) {
    SCOPED_TRACE(threads);
    TplxOwned<TplxCube> many = facts.Load(threads);
    ASSERT_TRUE(many->Active());
    EXPECT_TRUE(Saved(*many) == expected);
  }
  // The texts as the driver's wide texts give them: what is not UTF-8 is
  // replaced, the rest kept as it stands; of the spellings of a note the
  // first, and the small integers as texts.
  auto* name = dynamic_cast<TplxCommonUVField*>(plxField(*one->Fields(), 8));
  ASSERT_NE(name, nullptr);
  auto text = [&](std::int32_t ARow, std::int32_t ACell) {
    return std::string(
        static_cast<const TplxPointerUV*>(one->SourceHolder()->GetSourceRec(ARow)[ACell])->Text());
  };
  // Row 641 was written as "NOTE 1" but shows the spelling of row 1. Row 2 is Null, so "note 2" is
  // first met in row 642 itself.
  EXPECT_EQ(text(641, 9), "Note 1");
  EXPECT_EQ(text(644, 9), "Note 4");
  EXPECT_EQ(text(642, 9), "note 2");
  EXPECT_EQ(text(3, 1), "-147");
  // None of these rows has a Null name. Rows 1, 6, 16 and 21 carry the bad byte, 3 and 8 end in
  // the two-byte letter, and 17 is plain ASCII of the greatest length. In row 16 the third of
  // sixteen letters is replaced, so the expected text grows by two bytes.
  for (int i : {1, 3, 6, 8, 16, 17, 21}) {
    const TplxCommonUV* node = one->SourceHolder()->GetSourceRec(i)[8];
    std::string want(static_cast<std::size_t>(i % 18), static_cast<char>('a' + i % 26));
    if (!want.empty() && i % 5 == 1)
      want.replace(static_cast<std::size_t>(i % 7) % want.size(), 1, "\xEF\xBF\xBD");
    if (i % 5 == 3) want += "\xC3\xBC";
    EXPECT_EQ(static_cast<const TplxPointerUV*>(node)->Text(), want) << i;
  }
}

TEST(CubeParallelLoad, AQueryOpenedAgainDuringTheLoadIsReadAsOnOneThread) {
  // A progress handler that opens the query again moves it back to its
  // first row and makes its columns anew: the load reads on from there.
  std::string expected;
  for (std::int32_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    TSqliteFacts facts;
    bool reopened = false;
    TplxOwned<TplxCube> cube = facts.Load(threads, [&](std::int32_t ARow) {
      // The row lies behind the first batch, so workers have already handed over rows when the
      // columns change. The flag limits this to one reopening.
      if (ARow != cBatch + 100 || reopened) return;
      reopened = true;
      facts.query->Close();
      facts.query->Open();
    });
    ASSERT_TRUE(cube->Active());
    // The total is the row number at which the query was reopened plus one whole pass over the
    // table.
    EXPECT_EQ(cube->SourceHolder()->RecordsCount(), cBatch + 100 + cRows);
    const std::string saved = Saved(*cube);
    if (threads == 1)
      expected = saved;
    else
      EXPECT_TRUE(saved == expected);
  }
}

TEST(CubeParallelLoad, AppendsAsTheSequentialAppendDoes) {
  std::string expected;
  for (std::int32_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    TEveryKindCube t(threads, 300);
    t.cube->Open();
    // Only the new rows may remain in the data set; the first 300 would otherwise be appended a
    // second time.
    t.facts.ClearRows();
    for (int i = 300; i < cBatch + 3000; ++i) t.AddRow(i);
    t.cube->AppendData();
    ASSERT_TRUE(t.cube->Active());
    ASSERT_EQ(t.cube->SourceHolder()->RecordsCount(), cBatch + 3000);
    const std::string saved = Saved(*t.cube);
    if (threads == 1)
      expected = saved;
    else
      EXPECT_TRUE(saved == expected);
  }
}

TEST(CubeParallelLoad, ProgressArrivesInRowOrderOnTheCallersThread) {
  TEveryKindCube t(4);
  std::vector<std::int32_t> rows;
  std::vector<std::string> kinds;
  bool elsewhere = false;
  const std::thread::id caller = std::this_thread::get_id();
  // Builds one handler per kind of event. The kind is captured by copy since the parameter ends
  // with this call, while the lists and flags are shared by reference. Repeats of a kind are
  // folded, so a start, thousands of rows and a stop leave three entries.
  auto on = [&](const char* AKind) {
    return [&, AKind](TplxCube*, TplxProgressType, std::int32_t ARow) {
      elsewhere = elsewhere || std::this_thread::get_id() != caller;
      if (std::string(AKind) == "row") rows.push_back(ARow);
      if (kinds.empty() || kinds.back() != AKind) kinds.push_back(AKind);
    };
  };
  t.cube->OnProgressStart = on("start");
  t.cube->OnProgress = on("row");
  t.cube->OnProgressStop = on("stop");
  bool customElsewhere = false;
  t.source->SetOnGetCustomValue([&](TplxDataSource*, const std::string&, Variant& AValue) {
    customElsewhere = customElsewhere || std::this_thread::get_id() != caller;
    AValue = Variant(1);
    return true;
  });
  t.cube->Open();
  ASSERT_TRUE(t.cube->Active());
  EXPECT_FALSE(elsewhere);
  EXPECT_FALSE(customElsewhere);
  // The reference attribute's walk reports too, after the rows.
  ASSERT_GE(rows.size(), static_cast<std::size_t>(cRows));
  for (std::int32_t i = 0; i < cRows; ++i) ASSERT_EQ(rows[static_cast<std::size_t>(i)], i);
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds[0], "start");
  EXPECT_EQ(kinds[1], "row");
  EXPECT_EQ(kinds[2], "stop");
}

// The state a failed load leaves: what the fields and rows hold.
struct TAfterFailure {
  TplxCubeState State;
  std::int32_t Fields;
  std::int32_t Rows;
  // One entry for each field that has unique values, in field order; other fields are skipped, so
  // an index here is not a field index.
  std::vector<std::int32_t> Counts;
  bool operator==(const TAfterFailure&) const = default;
};

// Fails a load in one of two places, in the progress handler at a given row or in the custom value
// handler at a given call, and returns what the cube holds afterwards. The second handler replaces
// the fixture's own but goes on using its counter, which starts at 0.
TAfterFailure FailAt(std::int32_t AThreads, std::int32_t ARow, bool AInProgress) {
  TEveryKindCube t(AThreads);
  if (AInProgress)
    t.cube->OnProgress = [ARow](TplxCube*, TplxProgressType, std::int32_t ARowDone) {
      if (ARowDone == ARow) throw std::runtime_error("stopped");
    };
  else
    t.source->SetOnGetCustomValue([&t, ARow](TplxDataSource*, const std::string&, Variant& AValue) {
      if (t.calls++ == ARow) throw std::runtime_error("the source failed");
      AValue = Variant(t.calls);
      return true;
    });
  EXPECT_THROW(t.cube->Open(), std::runtime_error);
  TAfterFailure r{
      t.cube->CubeState(), t.cube->Fields()->Count(), t.cube->SourceHolder()->RecordsCount(), {}};
  for (std::int32_t i = 0; i < t.cube->Fields()->Count(); ++i)
    if (auto* f = dynamic_cast<TplxCommonUVField*>(plxField(*t.cube->Fields(), i));
        f && f->UniqueValues())
      r.Counts.push_back(f->UniqueValues()->Count());
  // A failed load must also close the data set it opened and keep the row holder's fields in step
  // with the cube's.
  EXPECT_FALSE(t.facts.Active());
  EXPECT_EQ(t.cube->SourceHolder()->BaseFieldsCount(), t.cube->Fields()->Count());
  return r;
}

TEST(CubeParallelLoad, ADataSetFailingAtRowNLeavesTheCubeAsTheSequentialLoadDoes) {
  // The rows are the first two, the last of the first batch, the first of the second, and the
  // fifth of the third. Each fails once per handler.
  for (bool inProgress : {true, false})
    for (std::int32_t row : {0, 1, cBatch - 1, cBatch, 2 * cBatch + 4}) {
      SCOPED_TRACE(std::to_string(row) + (inProgress ? " in progress" : " in a value"));
      const TAfterFailure one = FailAt(1, row, inProgress);
      // The sequential result is held to fixed values too, as two loads could agree on a wrong
      // state.
      EXPECT_EQ(one.State, plst_NotActive);
      EXPECT_EQ(one.Rows, 0);
      const TAfterFailure many = FailAt(4, row, inProgress);
      EXPECT_EQ(many.State, one.State);
      EXPECT_EQ(many.Fields, one.Fields);
      EXPECT_EQ(many.Rows, one.Rows);
      EXPECT_EQ(many.Counts, one.Counts);
    }
}

TEST(CubeParallelLoad, AFailedParallelAppendPutsTheCubeBack) {
  TEveryKindCube t(4, 100);
  t.cube->Open();
  const std::string before = Saved(*t.cube);
  t.facts.ClearRows();
  for (int i = 100; i < 6000; ++i) t.AddRow(i);
  // Set after Open, so it can only stop the append. By row 4500 many new values have reached the
  // dictionaries, and the comparison of the files shows whether they are gone again.
  t.cube->OnProgress = [](TplxCube*, TplxProgressType, std::int32_t ARow) {
    if (ARow == 4500) throw std::runtime_error("stopped");
  };
  EXPECT_THROW(t.cube->AppendData(), std::runtime_error);
  EXPECT_EQ(t.cube->CubeState(), plst_Active);
  EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 100);
  EXPECT_TRUE(Saved(*t.cube) == before);
}

}  // namespace
