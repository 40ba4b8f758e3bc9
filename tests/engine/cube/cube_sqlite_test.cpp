/*
 * Loads small SQLite tables into cubes and checks the result down to single cells. A fixture
 * creates a database in a temporary folder, a query over it feeds a data source, and opening the
 * cube turns each column into a dictionary of distinct values and each row into references to
 * their entries. The tests compare dictionaries and rows with the inserted data, first for mixed
 * types and Nulls, then for texts of varying length and script. The last one follows ill-formed
 * UTF-8 through loading, lookup, saving, reloading and appending, where each step works on the
 * state the previous one left.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/values/unique_values.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/stream.h"
#include "tests/engine/cube/cube_test_support.h"

using plx_cube_test::TDataSetCube;

namespace {

// A small table in the form of the demo fact table.
struct TSqliteFixture {
  TSqliteFixture() {
    char folder[] = "/tmp/plx_cube_sqlite_XXXXXX";
    dir = mkdtemp(folder);
    file = dir + "/sales.sqlite";
    connection = std::make_unique<plat::db::SqliteConnection>(file, true);
    connection->Open();
    connection->ExecSQL(
        "CREATE TABLE sales (OrderDate DATE, Region VARCHAR(20), Product VARCHAR(40),"
        " Customer VARCHAR(40), Quantity INTEGER, Amount DOUBLE)");
    // Values repeat on purpose, so that dictionaries come out shorter than the table: four rows
    // hold three dates, two named regions and three products. Region, Customer and Amount each
    // have one NULL.
    connection->ExecSQL(
        "INSERT INTO sales VALUES"
        " ('2024-03-01', 'North', 'Product 0002', 'Customer 000010', 3, 30.5),"
        " ('2024-03-02', 'South', 'Product 0001', NULL, 1, NULL),"
        " ('2024-03-01', NULL, 'Product 0002', 'Customer 000007', 2, 12.25),"
        " ('2023-12-31', 'North', 'Product 0003', 'Customer 000010', 3, 30.5)");
  }
  ~TSqliteFixture() {
    // The connection is closed before its folder is deleted; as a member it would otherwise live
    // on until after this body.
    connection.reset();
    std::filesystem::remove_all(dir);
  }
  std::string dir, file;
  std::unique_ptr<plat::db::SqliteConnection> connection;
};

}  // namespace

TEST(CubeSqlite, OpensWithTheExpectedDictionariesAndRows) {
  TSqliteFixture fx;
  plat::db::Query query(fx.connection.get(), "SELECT * FROM sales");
  TDataSetCube t(query);
  TplxCube* cube = t.cube.get();
  ASSERT_TRUE(cube->Active());
  // The cube has its own copy of the data once it is open, and the query is closed again.
  EXPECT_FALSE(query.Active());
  ASSERT_EQ(cube->Fields()->Count(), 6);
  ASSERT_EQ(cube->SourceHolder()->RecordsCount(), 4);

  auto field = [&](int i) {
    return dynamic_cast<TplxCommonUVField*>(plxField(*cube->Fields(), i));
  };
  // Lists a dictionary in index order, with a marker for Null so that it cannot be mistaken for an
  // empty text. The expected lists show Null at index 0 and the other values ascending.
  auto values = [&](int i) {
    std::vector<std::string> out;
    TplxBaseUniqueValues* uv = field(i)->UniqueValues();
    for (int k = 0; k < uv->Count(); ++k)
      out.push_back(uv->IsNull(k) ? "<null>" : uv->ValueAsVariantByIndex(k).AsString());
    return out;
  };
  EXPECT_EQ(field(0)->CubeFieldName(), "OrderDate");
  EXPECT_EQ(field(0)->DataType(), pldt_Date);
  EXPECT_EQ(field(0)->UniqueValues()->Count(), 3);
  EXPECT_EQ(values(1), (std::vector<std::string>{"<null>", "North", "South"}));
  EXPECT_EQ(values(2), (std::vector<std::string>{"Product 0001", "Product 0002", "Product 0003"}));
  EXPECT_EQ(values(3), (std::vector<std::string>{"<null>", "Customer 000007", "Customer 000010"}));
  EXPECT_EQ(field(4)->UniqueValues()->Count(), 3);  // 1, 2, 3
  EXPECT_EQ(field(5)->UniqueValues()->Count(), 3);  // Null, 12.25, 30.5

  // Row by row, each cell is the entry of its value.
  const int region[] = {1, 2, 0, 1};
  const int product[] = {1, 0, 1, 2};
  // The last row has the earliest date, 2023-12-31, and so refers to entry 0, while both rows of
  // 2024-03-01 share entry 1.
  const int date[] = {1, 2, 1, 0};
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(cube->SourceHolder()->GetUniqueValueIndex(r, *field(0)), date[r]);
    EXPECT_EQ(cube->SourceHolder()->GetUniqueValueIndex(r, *field(1)), region[r]);
    EXPECT_EQ(cube->SourceHolder()->GetUniqueValueIndex(r, *field(2)), product[r]);
  }
  EXPECT_EQ(cube->SourceHolder()->GetUniqueValueAsVariant(0, *field(4)).AsInteger(), 3);
  // A NULL amount has to stay Null and not turn into 0.
  EXPECT_TRUE(cube->SourceHolder()->GetUniqueValueAsVariant(1, *field(5)).IsNull());
  EXPECT_DOUBLE_EQ(cube->SourceHolder()->GetUniqueValueAsVariant(2, *field(5)).AsDouble(), 12.25);
}

TEST(CubeSqlite, TextsOfEveryLengthAndScriptKeepTheirExactValue) {
  // Values are read one after the other into one reused buffer: a short
  // text after a long one, and non-ASCII texts (read as UTF-16) in between.
  TSqliteFixture fx;
  fx.connection->ExecSQL("CREATE TABLE names (Name VARCHAR(40))");
  const std::vector<std::string> rows = {
      "abcdefghijklmnop", "ab", "M\xC3\xBCller", "ab", "Zo\xC3\xAB", "abcdefghijklmnop", "a", ""};
  for (const std::string& r : rows) {
    plat::db::Params params;
    // The text is bound as a parameter, so its bytes need no quoting in the SQL.
    params.Set("v", r);
    fx.connection->ExecSQL("INSERT INTO names VALUES (:v)", params);
  }
  plat::db::Query query(fx.connection.get(), "SELECT Name FROM names");
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  db->SetDataSet(&query);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  source->SetDataSet(db.get());
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  cube->SetDataSource(source.get());
  cube->SetCubeSource(plcs_DataSource);
  cube->Open();
  ASSERT_TRUE(cube->Active());
  auto* field = dynamic_cast<TplxCommonUVField*>(plxField(*cube->Fields(), 0));
  ASSERT_NE(field, nullptr);
  // Eight rows hold six values: "ab" and the sixteen-letter text come twice, and the empty text
  // counts as a value of its own.
  EXPECT_EQ(field->UniqueValues()->Count(), 6);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    // The rows are expected in the order of insertion. The cast is unchecked and relies on the
    // column having been loaded as text.
    const TplxCommonUV* node = cube->SourceHolder()->GetSourceRec(r)[0];
    EXPECT_EQ(static_cast<const TplxPointerUV*>(node)->Text(), rows[static_cast<std::size_t>(r)])
        << r;
  }
}

TEST(CubeSqlite, IllFormedTextIsOneValueWhicheverWayItComes) {
  // SQLite hands back a text's bytes unchecked. The load replaces each
  // ill-formed byte of a wide text by U+FFFD; a lookup by the same bytes, a
  // reload from the cube file and an append (whose new values are found by
  // their hash) all meet that one value, and a text the bytes would decode
  // to leniently ("a/" for the overlong "a\xC0\xAF") stays a value apart.
  const std::string R = "\xEF\xBF\xBD";
  struct Row {
    std::string bytes, loaded;
  };
  // The bad bytes are an overlong form, an encoded surrogate, a code point above U+10FFFF, a lone
  // continuation byte and a sequence cut short; the last row is well formed and must not change.
  // All seven loaded texts differ, two of them only in the case of their first letter, so the
  // dictionary must have seven entries.
  const std::vector<Row> rows = {
      {"a\xC0\xAF", "a" + R + R},
      {"a/", "a/"},
      {"\xED\xA0\x80", R + R + R},
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"x\x80", "x" + R},
      {"A\xE2\x82", "A" + R + R},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
  };
  TSqliteFixture fx;
  fx.connection->ExecSQL("CREATE TABLE names (Name VARCHAR(40))");
  auto insert = [&](const std::string& v) {
    plat::db::Params params;
    params.Set("v", v);
    fx.connection->ExecSQL("INSERT INTO names VALUES (:v)", params);
  };
  for (const Row& r : rows) insert(r.bytes);
  plat::db::Query query(fx.connection.get(), "SELECT Name FROM names");
  TDataSetCube t(query);
  TplxCube& cube = *t.cube;
  ASSERT_TRUE(cube.Active());
  auto* field = dynamic_cast<TplxCommonUVField*>(plxField(*cube.Fields(), 0));
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->DataType(), pldt_WideString);
  TplxBaseUniqueValues& uv = *field->UniqueValues();
  ASSERT_EQ(uv.Count(), static_cast<std::int32_t>(rows.size()));
  auto text = [](const TplxCommonUV* node) {
    return std::string(static_cast<const TplxPointerUV*>(node)->Text());
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    const TplxCommonUV* node = cube.SourceHolder()->GetSourceRec(static_cast<std::int32_t>(r))[0];
    EXPECT_EQ(text(node), rows[r].loaded);
    // The raw bytes and the replaced text must both lead to the entry that the row itself refers
    // to.
    EXPECT_EQ(uv.GetUVIndex(plat::Variant(rows[r].bytes)), node->Index);
    EXPECT_EQ(uv.GetUVIndex(plat::Variant(rows[r].loaded)), node->Index);
  }

  plat::MemoryStream file;
  cube.SaveToStream(file, clNone);
  // The stream is rewound, since loading starts at its current position.
  file.SetPosition(0);
  ASSERT_TRUE(cube.LoadFromStream(file)) << cube.CubeFileError();
  // The same cube was loaded again, so the field and its values are fetched anew and uv is not
  // used from here on.
  field = dynamic_cast<TplxCommonUVField*>(plxField(*cube.Fields(), 0));
  ASSERT_NE(field, nullptr);
  TplxBaseUniqueValues& reloaded = *field->UniqueValues();
  ASSERT_EQ(reloaded.Count(), static_cast<std::int32_t>(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r)
    EXPECT_EQ(text(cube.SourceHolder()->GetSourceRec(static_cast<std::int32_t>(r))[0]),
              rows[r].loaded)
        << r;

  // While values are appended, the new ones are found through their hash:
  // the bytes and what the load makes of them meet one new value.
  reloaded.StartAppend();
  TplxCommonUV* node = nullptr;
  // False means that the value was already there; node then points to the existing entry.
  for (const Row& r : rows) {
    EXPECT_FALSE(reloaded.AddNewVarValue(plat::Variant(r.bytes), node)) << r.loaded;
    EXPECT_EQ(text(node), r.loaded);
  }
  ASSERT_TRUE(reloaded.AddNewVarValue(plat::Variant("b\xC0\xAF"), node));
  const TplxCommonUV* added = node;
  EXPECT_FALSE(reloaded.AddNewVarValue(plat::Variant("b" + R + R), node));
  EXPECT_EQ(node, added);
  // A different pair of bad bytes, but each is replaced by U+FFFD, so the result equals the value
  // just added and leads to the same node.
  EXPECT_FALSE(reloaded.AddNewVarValue(plat::Variant("b\xE0\x80"), node));
  EXPECT_EQ(node, added);
  reloaded.StopAppend();
  // Three spellings were offered after the known rows and only the first added an entry, which
  // makes 7 + 1 = 8.
  EXPECT_EQ(reloaded.Count(), static_cast<std::int32_t>(rows.size()) + 1);
}
