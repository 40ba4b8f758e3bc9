// A cube loaded through the ODBC driver (unixODBC with SQLite's ODBC driver,
// package libsqliteodbc): the character columns a server gives may hold any
// script, and distinct texts stay distinct members on load and after a cube
// file round trip.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/cube/cube.h"
#include "engine/cube/values/unique_values.h"
#include "platform/db/odbc.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "tests/engine/cube/cube_test_support.h"

using plx_cube_test::TDataSetCube;

namespace {

// The texts of a field's dictionary, Null as "<null>".
std::vector<std::string> Members(const TplxCube& ACube, int AField) {
  // A missing field or one without unique values gives an empty list, which then fails the
  // comparison in the test.
  auto* field = dynamic_cast<TplxCommonUVField*>(plxField(*ACube.Fields(), AField));
  std::vector<std::string> out;
  if (field == nullptr) return out;
  const TplxBaseUniqueValues* uv = field->UniqueValues();
  for (int k = 0; k < uv->Count(); ++k)
    out.push_back(uv->IsNull(k) ? "<null>" : uv->ValueAsVariantByIndex(k).AsString());
  // Sorted by bytes, so the comparison does not depend on how the dictionary orders its values.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CubeOdbc, TextsOfAnyScriptStayDistinctMembersOnLoadAndInTheCubeFile) {
  const std::string dir = plat::CreateUniqueTempFolder("", "plx-cube-odbc-");
  const std::string file = dir + "facts.db";
  // UTF-8 text written as bytes. The first two have two characters each, so a conversion that put
  // a question mark for each unknown character would make them one member.
  const std::vector<std::string> texts = {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE4\xB8\xAD\xE5\x9B\xBD",
                                          "\xC3\x84pfel", "\xE2\x82\xACuro"};
  {
    // The table is made directly through SQLite, and this connection closes before the ODBC one
    // opens the same file.
    plat::db::SqliteConnection facts(file);
    facts.ExecSQL("CREATE TABLE t (Name VARCHAR(20), Code CHAR(8), Amount DOUBLE)");
    // Both text columns get the same text, so one expected list serves for the two.
    for (const std::string& text : texts)
      facts.ExecSQL("INSERT INTO t VALUES (:n, :n, 1)", {{"n", text}});
  }
  plat::db::OdbcConnection odbc(plat::db::OdbcKind::Generic,
                                "DRIVER={SQLite3};Database=" + plat::db::OdbcValue(file));
  odbc.Open();
  std::vector<std::string> expected = texts;
  std::sort(expected.begin(), expected.end());
  {
    // The query and the cube live in this block, so they are gone before the connection they use
    // is closed.
    plat::db::Query query(&odbc, "SELECT Name, Code, Amount FROM t");
    TDataSetCube t(query);
    ASSERT_TRUE(t.cube->Active());
    ASSERT_EQ(t.cube->SourceHolder()->RecordsCount(), 4);
    for (int f : {0, 1}) {
      SCOPED_TRACE(f);
      // VARCHAR and CHAR columns must both arrive as wide strings.
      EXPECT_EQ(t.Field(f)->DataType(), pldt_WideString);
      EXPECT_EQ(Members(*t.cube, f), expected);
    }
    t.cube->SaveToFile(dir + "facts.cube");
  }
  // Has no data source, so its members come from the file alone.
  TplxOwned<TplxCube> read = plxCreate<TplxCube>(nullptr);
  ASSERT_TRUE(read->LoadFromFile(dir + "facts.cube")) << read->CubeFileError();
  ASSERT_EQ(read->SourceHolder()->RecordsCount(), 4);
  for (int f : {0, 1}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(plxField(*read->Fields(), f)->DataType(), pldt_WideString);
    EXPECT_EQ(Members(*read, f), expected);
  }
  // The connection has the database file open, so it is closed before the folder is deleted.
  odbc.Close();
  plat::DeleteFolder(dir);
}

}  // namespace
