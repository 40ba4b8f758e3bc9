/*
 * Checks that a cube does not depend on the database it is loaded from. The same 300 generated
 * rows go into a MariaDB table and a SQLite table, a cube is opened on each, and the two are
 * compared field by field: first names and types, then the dictionaries, then the position each
 * row holds in them. The dictionaries must agree before the positions can be compared, as a
 * position means the same value only in equal dictionaries.
 */
#include <gtest/gtest.h>

#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/values/unique_values.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/paths.h"
#include "tests/platform/db/mariadb_server.h"

namespace {

const char* const cCreate =
    "CREATE TABLE sales (OrderDate DATE, Region VARCHAR(20), Product VARCHAR(40),"
    " Customer VARCHAR(40), Quantity INTEGER, Amount DOUBLE, Price DECIMAL(10,2))";

// The same rows into any connection, through bound parameters.
void FillSales(plat::db::Connection& c) {
  c.ExecSQL(cCreate);
  const char* regions[] = {"North", "South", "M\xC3\xBCnchen", "East"};
  for (int i = 0; i < 300; ++i) {
    plat::db::Params p;
    // Days run from 1 to 28, so each date exists in any month. Row 18, for example, gives
    // 2022-07-19.
    p.Set("d", i % 17 == 0
                   ? plat::Variant::Null()
                   : plat::Variant::Date(plat::EncodeDate(2019 + i % 5, 1 + i % 12, 1 + i % 28)));
    p.Set("r", i % 13 == 0 ? plat::Variant::Null() : plat::Variant(regions[i % 4]));
    p.Set("p", "Product " + std::to_string((i * 7) % 23));
    p.Set("c", i % 11 == 0 ? plat::Variant::Null()
                           : plat::Variant("Customer " + std::to_string(i % 40)));
    p.Set("q", 1 + i % 9);
    p.Set("a", i % 19 == 0 ? plat::Variant::Null() : plat::Variant(i * 1.25));
    // Bound as a decimal, not a double, with values from 0.75 to 49.75.
    p.Set("pr", plat::Variant(plat::StrToBcd(std::to_string(i % 50) + ".75")));
    c.ExecSQL("INSERT INTO sales VALUES (:d, :r, :p, :c, :q, :a, :pr)", p);
  }
}

// The query, data set and source belong to the caller because the returned cube still points to
// them; they must outlive it.
TplxOwned<TplxCube> OpenCube(plat::db::Connection& c, plat::db::Query& query,
                             TplxOwned<TplxDBDataSet>& db, TplxOwned<TplxDataSource>& source) {
  query.SetConnection(&c);
  // The row by row comparison counts on both connections returning the rows in the same order.
  query.SetSQL("SELECT * FROM sales");
  db = plxCreate<TplxDBDataSet>(nullptr);
  db->SetDataSet(&query);
  source = plxCreate<TplxDataSource>(nullptr);
  source->SetDataSet(db.get());
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  cube->SetDataSource(source.get());
  cube->SetCubeSource(plcs_DataSource);
  cube->Open();
  return cube;
}

class CubeMysql : public plxtest::MariaDbTest {};

TEST_F(CubeMysql, ACubeFromMariaDbEqualsTheCubeFromTheSameRowsInSqlite) {
  const std::string dir = plat::CreateUniqueTempFolder("", "plx-cube-mysql-");
  {
    // The inner block ends the cubes, queries and this connection before the folder with the
    // database file is deleted.
    plat::db::SqliteConnection lite(dir + "sales.db");
    FillSales(lite);
    FillSales(*conn_);
    // Declared before the cubes, so that they are destroyed after them.
    plat::db::Query q1, q2;
    TplxOwned<TplxDBDataSet> d1, d2;
    TplxOwned<TplxDataSource> s1, s2;
    TplxOwned<TplxCube> a = OpenCube(*conn_, q1, d1, s1);
    TplxOwned<TplxCube> b = OpenCube(lite, q2, d2, s2);
    ASSERT_TRUE(a->Active());
    ASSERT_TRUE(b->Active());
    ASSERT_EQ(a->Fields()->Count(), b->Fields()->Count());
    ASSERT_EQ(a->SourceHolder()->RecordsCount(), 300);
    ASSERT_EQ(b->SourceHolder()->RecordsCount(), 300);
    for (int i = 0; i < a->Fields()->Count(); ++i) {
      auto* fa = dynamic_cast<TplxCommonUVField*>(plxField(*a->Fields(), i));
      auto* fb = dynamic_cast<TplxCommonUVField*>(plxField(*b->Fields(), i));
      ASSERT_NE(fa, nullptr);
      ASSERT_NE(fb, nullptr);
      SCOPED_TRACE(fa->CubeFieldName());
      EXPECT_EQ(fa->CubeFieldName(), fb->CubeFieldName());
      // The decimal column is a decimal on the server and a double in SQLite.
      if (fa->CubeFieldName() != "Price") {
        EXPECT_EQ(fa->DataType(), fb->DataType());
      }
      TplxBaseUniqueValues* ua = fa->UniqueValues();
      TplxBaseUniqueValues* ub = fb->UniqueValues();
      // Stops the test on different counts, since the loop uses the same k for both dictionaries.
      ASSERT_EQ(ua->Count(), ub->Count());
      for (int k = 0; k < ua->Count(); ++k) {
        ASSERT_EQ(ua->IsNull(k), ub->IsNull(k)) << k;
        if (!ua->IsNull(k)) {
          // Compared as text, because the prices are of different types in the two cubes.
          EXPECT_EQ(ua->ValueAsVariantByIndex(k).AsString(),
                    ub->ValueAsVariantByIndex(k).AsString())
              << k;
        }
      }
      for (int r = 0; r < 300; ++r) {
        // With equal dictionaries, equal positions mean that the row has the same value in both
        // cubes.
        ASSERT_EQ(a->SourceHolder()->GetUniqueValueIndex(r, *fa),
                  b->SourceHolder()->GetUniqueValueIndex(r, *fb))
            << r;
      }
    }
  }
  plat::DeleteFolder(dir);
}

}  // namespace
