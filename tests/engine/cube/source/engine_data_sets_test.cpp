/*
 * Tests the two kinds of row source behind a data source: a platform data set, possibly followed
 * by others in a chain, and an application that answers through events. The Chain and UserRows
 * fixtures supply the rows; the tests open the source, bind the fields and walk with First, Eof
 * and Next. The last test takes an SQLite file through the same steps, to check what raw type and
 * value come from columns of different kinds.
 */
#include "engine/cube/source/engine_data_sets.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/db/memory_data_set.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/datetime.h"
#include "tests/engine/cube/data_source_support.h"

using namespace plx_ds_test;

namespace {

// ---------------------------------------------------------------- chained data sets

struct Chain {
  // first is the set assigned to db; the others come one by one through the OnGetNextDataset
  // handler, which returns false when the chain is used up. The handler captures this, so a Chain
  // must stay where it was built.
  Chain() {
    first.AppendRow({1, "a"});
    first.AppendRow({2, "b"});
    third.AppendRow({"c", 3});  // other column order
    fourth.AppendRow({4, "d"});
    fourth.AppendRow({5, "e"});
    db->SetName("Facts");
    db->SetDataSet(&first);
    db->SetUseMultiLoad(true);
    db->SetOnGetNextDataset([this](TplxDBDataSet*, plat::db::DataSet*& ADataSet) {
      if (next == chain.size()) return false;
      ADataSet = chain[next++];
      return true;
    });
    source->SetDataSet(db.get());
    AddReference(*source->Fields(), "ID");
    AddReference(*source->Fields(), "Name");
  }

  // Walks the rows the way the cube's loader does.
  std::vector<std::string> Walk() {
    std::vector<std::string> rows;
    // EXPECT instead of ASSERT: gtest's fatal checks return without a value and so cannot stand in
    // a function that returns rows.
    EXPECT_TRUE(source->Open());
    std::string message;
    EXPECT_TRUE(source->Test(message, false)) << message;
    source->InitFields(false);
    TplxDataField* id = source->Fields()->Field(0)->DataField();
    TplxDataField* name = source->Fields()->Field(1)->DataField();
    // Eof does more than look: at the end of one data set it fetches and opens the next, passing
    // over the empty one. The fields then have to follow the new column order, as third has Name
    // before ID.
    for (db->First(); !db->Eof(); db->Next()) {
      TplxRawValue i, n;
      EXPECT_TRUE(id->GetData(i));
      EXPECT_TRUE(name->GetData(n));
      rows.push_back(std::to_string(i.As<std::int32_t>()) + std::string(n.Text()));
    }
    source->Close();
    return rows;
  }

  plat::db::MemoryDataSet first{{{"ID", FieldType::ftInteger}, {"Name", FieldType::ftString, 5}}};
  plat::db::MemoryDataSet empty{{{"ID", FieldType::ftInteger}, {"Name", FieldType::ftString, 5}}};
  plat::db::MemoryDataSet third{{{"Name", FieldType::ftString, 5}, {"ID", FieldType::ftInteger}}};
  plat::db::MemoryDataSet fourth{{{"ID", FieldType::ftInteger}, {"Name", FieldType::ftString, 5}}};
  std::vector<plat::db::DataSet*> chain{&empty, &third, &fourth};
  std::size_t next = 0;
  // Declared after the data sets, so db and source are destroyed before the sets they refer to.
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
};

TEST(DBDataSet, ChainedDataSetsAreWalkedInTurn) {
  Chain c;
  c.fourth.Open();  // open before: stays open
  EXPECT_EQ(c.Walk(), (std::vector<std::string>{"1a", "2b", "3c", "4d", "5e"}));
  // Sets that the walk opened are closed again; fourth, opened by the test, is not, and DataSet()
  // is back at first.
  EXPECT_FALSE(c.first.Active());
  EXPECT_FALSE(c.empty.Active());
  EXPECT_FALSE(c.third.Active());
  EXPECT_TRUE(c.fourth.Active());
  EXPECT_EQ(c.db->DataSet(), &c.first);
}

TEST(DBDataSet, AnOpenChainIsWalkedFromItsFirstDataSetAgain) {
  Chain c;
  c.first.Open();  // the data source leaves the chain as the walk ends it
  const std::vector<std::string> all{"1a", "2b", "3c", "4d", "5e"};
  EXPECT_EQ(c.Walk(), all);
  // The first walk used the chain up, and the handler would return false at once; the test has to
  // rewind it, while db returns to first by itself.
  c.next = 0;
  EXPECT_EQ(c.Walk(), all);
  EXPECT_TRUE(c.first.Active());
}

TEST(DBDataSet, WithoutMultiLoadOnlyTheFirstIsWalked) {
  Chain c;
  c.db->SetUseMultiLoad(false);
  EXPECT_EQ(c.Walk(), (std::vector<std::string>{"1a", "2b"}));
  // Still 0 because the handler was not asked for a further data set.
  EXPECT_EQ(c.next, 0u);
}

TEST(DBDataSet, ErrorOpeningAChainedDataSetReachesTheCaller) {
  Chain c;
  plat::db::SqliteConnection connection(":memory:");
  plat::db::Query broken(&connection, "SELECT ID, Name FROM no_such_table");
  c.chain = {&broken};
  ASSERT_TRUE(c.source->Open());
  c.source->InitFields(true);
  c.db->First();
  // first has two rows: one Next reaches the second, the other goes past it. Only Eof then turns
  // to the query, and the error comes from there.
  c.db->Next();
  c.db->Next();
  EXPECT_THROW(c.db->Eof(), plat::db::EDatabaseError);
  c.source->Close();
  EXPECT_FALSE(c.first.Active());
}

TEST(DBDataSet, FreedPlatformDataSetIsForgotten) {
  // The table is destroyed at the end of the inner block while db still refers to it; db must drop
  // the pointer, and Eof then answers true so that a walk ends.
  auto db = plxCreate<TplxDBDataSet>(nullptr);
  {
    plat::db::MemoryDataSet table({{"ID", FieldType::ftInteger}});
    db->SetDataSet(&table);
    EXPECT_TRUE(db->AssignedDataSet());
  }
  EXPECT_EQ(db->DataSet(), nullptr);
  EXPECT_FALSE(db->AssignedDataSet());
  EXPECT_TRUE(db->Eof());
}

// ---------------------------------------------------------------- user data sets

struct UserRows {
  // Plays a table of two rows with nothing but open and row: ID is 10 and then 11, Label is row0
  // and then Null, which the handler signals by returning false.
  UserRows() {
    user->SetName("User");
    user->Fields().Add("ID");
    user->Fields().Add("Label");
    user->OnOpen = [this](TplxUserDataSet*) { open = true; };
    user->OnClose = [this](TplxUserDataSet*) { open = false; };
    user->OnFirst = [this](TplxUserDataSet*) { row = 0; };
    user->OnNext = [this](TplxUserDataSet*) { ++row; };
    user->OnEof = [this](TplxUserDataSet*) { return row >= 2; };
    user->OnActive = [this](TplxUserDataSet*) { return open; };
    user->OnDataFieldAt = [](TplxUserDataSet*, std::int32_t i, TplxDataFieldPropery& p) {
      p.FieldName = i == 0 ? "ID" : "Label";
      p.DisplayLabel = i == 0 ? "Number" : "Label";
      p.FieldType = i == 0 ? FieldType::ftInteger : FieldType::ftString;
      p.Size = i == 0 ? 0 : 10;
      p.Visible = true;
    };
    user->OnGetVarData = [this](TplxUserDataSet*, std::int32_t i, plat::Variant& v) {
      if (i == 1 && row == 1) return false;  // Null
      v = i == 0 ? plat::Variant(10 + row) : plat::Variant("row" + std::to_string(row));
      return true;
    };
  }

  bool open = false;
  int row = 0;
  // Declared last and so destroyed first, while open and row, which its handlers use, still exist.
  TplxOwned<TplxUserDataSet> user = plxCreate<TplxUserDataSet>(nullptr);
};

TEST(UserDataSet, EventsServeAsRowSource) {
  UserRows u;
  auto source = plxCreate<TplxDataSource>(nullptr);
  source->SetDataSet(u.user.get());
  ASSERT_TRUE(u.user->AssignedDataSet());
  EXPECT_TRUE(u.user->FieldExists("label"));
  EXPECT_EQ(u.user->DataFieldByName("LABEL").Index, 1);
  // An unknown name yields a property with index -1 that still carries the name asked for.
  EXPECT_EQ(u.user->DataFieldByName("Other").Index, -1);
  EXPECT_EQ(u.user->DataFieldByName("Other").FieldName, "Other");

  ASSERT_TRUE(source->Open());
  EXPECT_TRUE(u.open);
  source->AddFields();
  ASSERT_EQ(source->Fields()->Count(), 2);
  std::string message;
  ASSERT_TRUE(source->Test(message, false)) << message;
  source->InitFields(false);
  TplxDataField* id = source->Fields()->Field(0)->DataField();
  TplxDataField* label = source->Fields()->Field(1)->DataField();
  EXPECT_EQ(id->CubeFieldDisplayLabel(), "Number");
  EXPECT_EQ(id->CubeFieldType(), pldt_Integer);

  std::vector<std::string> rows;
  for (u.user->First(); !u.user->Eof(); u.user->Next()) {
    TplxRawValue i, l;
    ASSERT_TRUE(id->GetData(i));
    const bool hasLabel = label->GetData(l);
    rows.push_back(std::to_string(i.As<std::int32_t>()) + (hasLabel ? std::string(l.Text()) : "-"));
  }
  source->Close();
  EXPECT_FALSE(u.open);
  EXPECT_EQ(rows, (std::vector<std::string>{"10row0", "11-"}));
}

TEST(UserDataSet, CategoryFollowsTheEngineTypes) {
  UserRows u;
  EXPECT_EQ(u.user->DataFieldClassCategoryAt(0), plfcc_GetData);
  // Replacing the handler has to change the answer for the same column, so the category may not be
  // remembered from the first call.
  u.user->OnDataFieldAt = [](TplxUserDataSet*, std::int32_t, TplxDataFieldPropery& p) {
    p.FieldType = FieldType::ftBlob;
  };
  EXPECT_EQ(u.user->DataFieldClassCategoryAt(0), plfcc_Error);
  EXPECT_EQ(u.user->DataFieldClassCategoryByName("Missing"), plfcc_Error);
}

// ---------------------------------------------------------------- SQLite file

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "plx-ds-XXXXXX").string();
    // mkdtemp writes the chosen characters over the X's in tmpl, hence the writable string. On
    // failure path_ stays empty, which the test checks and the destructor takes as nothing to
    // remove.
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TempFolder() {
    // With an error_code, remove_all reports file system errors there instead of throwing out of
    // the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(DBDataSet, SqliteColumnsOfEveryKindBecomeRawValues) {
  TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  const std::string file = folder.Path() + "/facts.db";
  const std::string longText(10000, 'x');
  {
    // In a block of its own, so that the writing connection is gone before the file is opened
    // again below.
    plat::db::SqliteConnection c(file);
    c.ExecSQL(
        "CREATE TABLE facts (i INTEGER, b BIGINT, s SMALLINT, t TINYINT, f BOOLEAN, r REAL, "
        "m MONEY, d DATE, tm TIME, dt DATETIME, v VARCHAR(10), tx TEXT, bl BLOB)");
    // The literal is split after \x9F because the e that follows is a hex digit and would be taken
    // into the escape.
    c.ExecSQL(
        "INSERT INTO facts VALUES (-7, 5000000000, -300, -5, 1, 2.5, 12.34, '2020-05-01', "
        "'10:30:15', '2020-05-01 10:00:00.500', 'abc', 'Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x82\xAC', x'0102')");
    c.ExecSQL(
        "INSERT INTO facts VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL, NULL)");
    c.ExecSQL("INSERT INTO facts (i, tx) VALUES (3, :t)", {{"t", plat::Variant(longText)}});
  }
  plat::db::SqliteConnection connection(file, false);
  plat::db::Query query(&connection, "SELECT * FROM facts");
  auto db = plxCreate<TplxDBDataSet>(nullptr);
  db->SetDataSet(&query);
  auto source = plxCreate<TplxDataSource>(nullptr);
  source->SetDataSet(db.get());
  ASSERT_TRUE(source->Open());
  source->AddFields();
  std::string message;
  ASSERT_TRUE(source->Test(message, false)) << message;
  source->InitFields(false);

  const std::vector<std::string> columns = {"i", "b", "s",  "t",  "f", "r",
                                            "m", "d", "tm", "dt", "v", "tx"};
  ASSERT_EQ(source->Fields()->Count(), static_cast<std::int32_t>(columns.size()));  // no blob
  auto field = [&](const std::string& name) {
    TplxSourceField* f = source->Fields()->FieldByName(name);
    EXPECT_NE(f, nullptr) << name;
    return f->DataField();
  };
  auto read = [&](const std::string& name) {
    TplxRawValue v;
    EXPECT_TRUE(field(name)->GetData(v)) << name;
    return v;
  };

  db->First();
  EXPECT_EQ(field("b")->CubeFieldType(), pldt_LargeInteger);
  EXPECT_EQ(field("tx")->CubeFieldType(), pldt_WideString);
  EXPECT_EQ(read("i").As<std::int32_t>(), -7);
  // Too large for 32 bits, as -300 below is for 8, so a column read at a smaller width would fail.
  EXPECT_EQ(read("b").As<std::int64_t>(), 5000000000LL);
  EXPECT_EQ(read("s").As<std::int16_t>(), -300);
  EXPECT_EQ(read("t").As<std::int8_t>(), -5);
  // True arrives as 16 bits all set, not as the 1 that was inserted.
  EXPECT_EQ(read("f").As<std::uint16_t>(), 0xFFFF);
  EXPECT_EQ(read("r").As<double>(), 2.5);
  EXPECT_EQ(read("m").As<double>(), 12.34);
  EXPECT_EQ(read("d").As<std::int32_t>(), plat::DateTimeToDayNumber(plat::EncodeDate(2020, 5, 1)));
  // Milliseconds since midnight: 10:30:15 is 37815 seconds, so 37815000.
  EXPECT_EQ(read("tm").As<std::int32_t>(), (10 * 3600 + 30 * 60 + 15) * 1000);
  EXPECT_DOUBLE_EQ(read("dt").As<double>(), plat::EncodeDateTime(2020, 5, 1, 10, 0, 0, 500));
  EXPECT_EQ(read("v").Text(), "abc");
  EXPECT_EQ(read("tx").Text(),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC");

  db->Next();
  for (const std::string& name : columns) {
    SCOPED_TRACE(name);
    // Starts out holding a value, so GetData must clear it and not merely return false.
    TplxRawValue v = TplxRawValue::Allocate(1);
    EXPECT_FALSE(field(name)->GetData(v));
    EXPECT_TRUE(v.IsNull());
  }

  // Longer than the usual read buffer, and still read whole.
  db->Next();
  EXPECT_EQ(read("tx").Text(), longText);
  db->Next();
  EXPECT_TRUE(db->Eof());
  source->Close();
  EXPECT_FALSE(query.Active());
}

}  // namespace
