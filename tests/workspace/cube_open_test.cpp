#include "workspace/cube_open.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/cube/filters/field_filters.h"
#include "engine/cube/filters/filter_manager.h"
#include "platform/db/sqlite.h"
#include "platform/rtl/stream.h"
#include "repository/database_info.h"
#include "tests/engine/slice/slice_test_support.h"
#include "tests/platform/rtl/temp_folder.h"

namespace {

class CubeLayout : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    demo_.cube->Open();
    ASSERT_TRUE(demo_.cube->Active());
  }
  TplxCubeFieldFilter* Region(TplxFilterManager& AFilters) const {
    for (std::int32_t i = 0; i < demo_.cube->CubeFieldCount(); ++i) {
      if (static_cast<TplxCommonField*>(demo_.cube->CubeField(i))->CubeFieldName() == "Region")
        return AFilters.GetUVFilter()->CubeFieldFilter(demo_.cube->CubeField(i));
    }
    return nullptr;
  }
  plx_slice_test::TDemoCube demo_;
};

// What a stored layout restores: nothing when none is stored; the slice's
// reader takes every other, and a marker of fewer than two bytes, which it
// reads nothing from, still brings the filter file.
TEST_F(CubeLayout, AStoredLayoutIsReadAndItsFilterFileApplies) {
  std::vector<std::uint8_t> layout;
  {
    TplxOwned<TplxSlice> slice = NewCubeSlice(*demo_.cube);
    slice->YAxisContainer()->AddDimension(slice->SliceFieldByName("Region"), "RegionDim", "Region");
    layout = StoredSliceLayout(*slice);
  }
  ASSERT_EQ(layout.size() % 8192, 0u);
  const std::string filterFile = Path("cube.flt");
  {
    auto filters = plxCreate<TplxFilterManager>(nullptr);
    filters->SetCube(demo_.cube.get());
    Region(*filters)->SetFilterByValue(plat::Variant("North"), false);
    ASSERT_EQ(filters->GoodRecCount(), 4);
    filters->SaveToFile(filterFile);
    filters->SetCube(nullptr);
  }
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Stored;
    bool Restored;
    std::int32_t RowFields;
  };
  for (const TCase& c : {TCase{"none", {}, false, 0}, TCase{"marker", {0}, true, 0},
                         TCase{"layout", layout, true, 1}}) {
    SCOPED_TRACE(c.Name);
    auto filters = plxCreate<TplxFilterManager>(nullptr);
    filters->SetCube(demo_.cube.get());
    TplxOwned<TplxSlice> slice = NewCubeSlice(*demo_.cube, filters.get());
    EXPECT_EQ(RestoreCubeLayout(*slice, c.Stored, filters.get(), filterFile), c.Restored);
    EXPECT_EQ(slice->YAxisContainer()->Fields()->Count(), c.RowFields);
    EXPECT_EQ(filters->GoodRecCount(), c.Restored ? 4 : 6);
    // The service's slice has no filter file.
    TplxOwned<TplxSlice> plain = NewCubeSlice(*demo_.cube);
    EXPECT_EQ(RestoreCubeLayout(*plain, c.Stored), c.Restored);
    EXPECT_EQ(plain->YAxisContainer()->Fields()->Count(), c.RowFields);
    plain.reset();
    slice.reset();
    filters->SetCube(nullptr);
  }
}

// A stored layout the reader refuses is no empty one: one bit flipped in
// either byte of its head, random bytes, a root of another name and a
// document cut short all raise, with the slice and the filters as they were
// (no filter file read).
TEST_F(CubeLayout, ARefusedLayoutRaisesAndLeavesTheSliceAndFiltersAsTheyWere) {
  std::vector<std::uint8_t> layout;
  {
    TplxOwned<TplxSlice> slice = NewCubeSlice(*demo_.cube);
    slice->YAxisContainer()->AddDimension(slice->SliceFieldByName("Region"), "RegionDim", "Region");
    layout = StoredSliceLayout(*slice);
  }
  const std::string filterFile = Path("cube.flt");
  {
    auto filters = plxCreate<TplxFilterManager>(nullptr);
    filters->SetCube(demo_.cube.get());
    Region(*filters)->SetFilterByValue(plat::Variant("North"), false);
    filters->SaveToFile(filterFile);
    filters->SetCube(nullptr);
  }
  auto flipped = [&](std::size_t AByte, int ABit) {
    std::vector<std::uint8_t> bytes = layout;
    bytes[AByte] ^= static_cast<std::uint8_t>(1 << ABit);
    return bytes;
  };
  std::vector<std::uint8_t> random(8192);
  std::uint32_t seed = 93;
  for (std::uint8_t& b : random)
    b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
  random[0] = 0xA7;  // neither "<" nor a legacy version's low byte
  const std::string text(layout.begin(), layout.end());
  const std::string other =
      std::regex_replace(std::regex_replace(text, std::regex("<slice "), "<other "),
                         std::regex("</slice>"), "</other>");
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Stored;
  };
  for (const TCase& c :
       {TCase{"first byte", flipped(0, 0)}, TCase{"second byte", flipped(1, 7)},
        TCase{"random bytes", random}, TCase{"another root", {other.begin(), other.end()}},
        TCase{"cut short", {layout.begin(), layout.begin() + 60}}}) {
    SCOPED_TRACE(c.Name);
    auto filters = plxCreate<TplxFilterManager>(nullptr);
    filters->SetCube(demo_.cube.get());
    TplxOwned<TplxSlice> slice = NewCubeSlice(*demo_.cube, filters.get());
    slice->XAxisContainer()->AddDimension(slice->SliceFieldByName("Product"), "ProductDim",
                                          "Product");
    try {
      RestoreCubeLayout(*slice, c.Stored, filters.get(), filterFile);
      ADD_FAILURE() << "not refused";
    } catch (const ECubeLayoutError& e) {
      EXPECT_STREQ(e.what(), "Invalid file format");
    }
    EXPECT_EQ(slice->XAxisContainer()->Fields()->Count(), 1);
    EXPECT_EQ(slice->YAxisContainer()->Fields()->Count(), 0);
    EXPECT_EQ(filters->GoodRecCount(), 6);
    slice.reset();
    filters->SetCube(nullptr);
  }
}

// A filter file the filter manager refuses is no file without filters: a
// head flipped, a document damaged inside or cut short and one of more
// values than a document may hold raise naming the file, with the layout
// read and the filters as they were. One of fewer than two bytes holds
// nothing and is passed over.
TEST_F(CubeLayout, ARefusedFilterFileRaisesNamingItWithTheLayoutRead) {
  std::vector<std::uint8_t> layout;
  {
    TplxOwned<TplxSlice> slice = NewCubeSlice(*demo_.cube);
    slice->YAxisContainer()->AddDimension(slice->SliceFieldByName("Region"), "RegionDim", "Region");
    layout = StoredSliceLayout(*slice);
  }
  std::string good;
  {
    auto filters = plxCreate<TplxFilterManager>(nullptr);
    filters->SetCube(demo_.cube.get());
    Region(*filters)->SetFilterByValue(plat::Variant("North"), false);
    plat::MemoryStream stream;
    filters->SaveToStream(stream);
    good.assign(stream.Bytes().begin(), stream.Bytes().end());
    filters->SetCube(nullptr);
  }
  std::string values;
  for (std::int32_t i = 0; i <= cplMaxFilterDocumentValues; ++i) values += "<value value=\"x\"/>";
  std::string beyond = good;
  ASSERT_NE(beyond.find("</values>"), std::string::npos) << good;
  beyond.insert(beyond.find("</values>"), values);
  const std::string invalid = TplxInvalidXMLException().what();
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Cause;  // empty: passed over
  };
  for (const TCase& c :
       {TCase{"head flipped", "=" + good.substr(1), invalid},
        TCase{"damaged inside", std::regex_replace(good, std::regex("<filter "), "<filter <"),
              invalid},
        TCase{"cut short", good.substr(0, good.size() / 2), invalid},
        TCase{"beyond the bound", beyond,
              "The filter document lists more than 100000 values, the most one may hold: it is "
              "not read"},
        TCase{"empty", "", ""}, TCase{"one byte", "<", ""}}) {
    SCOPED_TRACE(c.Name);
    const std::string file = Path(std::string(c.Name) + ".flt");
    std::ofstream(file, std::ios::binary) << c.Bytes;
    auto filters = plxCreate<TplxFilterManager>(nullptr);
    filters->SetCube(demo_.cube.get());
    Region(*filters)->SetFilterByValue(plat::Variant("South"), false);
    TplxOwned<TplxSlice> slice = NewCubeSlice(*demo_.cube, filters.get());
    try {
      EXPECT_TRUE(RestoreCubeLayout(*slice, layout, filters.get(), file));
      EXPECT_TRUE(c.Cause.empty()) << "not refused";
    } catch (const ECubeLayoutError& e) {
      EXPECT_FALSE(c.Cause.empty()) << e.what();
      EXPECT_EQ(e.what(), c.Cause);
      EXPECT_EQ(e.FilterFile(), file);
      EXPECT_EQ(e.Part(), "filter file " + file);
    }
    EXPECT_EQ(slice->YAxisContainer()->Fields()->Count(), 1);
    EXPECT_EQ(filters->GoodRecCount(), 4);  // South still out, North not
    slice.reset();
    filters->SetCube(nullptr);
  }
}

TEST_F(CubeLayout, AClosedCubeHasNoLayoutToStore) {
  TplxOwned<TplxSlice> slice = NewCubeSlice(*demo_.cube);
  demo_.cube->Close();
  EXPECT_THROW(StoredSliceLayout(*slice), plat::Error);
}

// The chain from a fact table on a SQLite file to the cube: the whole
// query, one narrowed by bound values, a cache file written from the cube
// and read back, a missing one, and a torn one, which leaves the cube closed.
class CubeChain : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    plat::db::SqliteConnection facts(Path("facts.sqlite"));
    facts.Open();
    facts.ExecSQL(
        "CREATE TABLE Sales (Region varchar(20), Amount float);"
        "INSERT INTO Sales VALUES ('North', 1), ('South', 2), ('North', 3)");
    server_.DbType = "sqlite";
    server_.Database = Path("facts.sqlite");
  }
  static std::int32_t Rows(const TplxCube& ACube) { return ACube.CubeRecordsCount(); }
  TDatabaseInfo server_{8147};
};

TEST_F(CubeChain, TheCubeComesFromItsQueryOrItsCacheFile) {
  TCubeChain chain(plxCreate<TplxCube>(nullptr));
  EXPECT_THROW(chain.OpenFromQuery({"SELECT * FROM Sales", {}}), plat::Error);
  chain.Connect(server_);
  ASSERT_TRUE(chain.OpenFromQuery({"SELECT * FROM Sales", {}}));
  EXPECT_EQ(Rows(chain.Cube()), 3);
  ASSERT_TRUE(chain.OpenFromQuery(
      {"SELECT * FROM Sales WHERE Region = :r", {{"r", plat::Variant("North")}}}));
  EXPECT_EQ(Rows(chain.Cube()), 2);
  const std::string file = Path("Sales.cube");
  chain.Cube().SaveToFile(file, nullptr);
  chain.Disconnect();
  EXPECT_EQ(chain.Connection(), nullptr);

  TCubeChain cached(plxCreate<TplxCube>(nullptr));
  EXPECT_FALSE(cached.LoadCacheFile("Sales", Path("Missing.cube")));
  EXPECT_FALSE(cached.Cube().Active());
  ASSERT_TRUE(cached.LoadCacheFile("Sales", file));
  EXPECT_EQ(Rows(cached.Cube()), 2);
  // No fact connection for a cube from its cache file.
  EXPECT_EQ(cached.Connection(), nullptr);

  std::ofstream(Path("Torn.cube")) << "torn";
  try {
    cached.LoadCacheFile("Torn", Path("Torn.cube"));
    ADD_FAILURE() << "a torn file loaded";
  } catch (const ECubeCacheError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("The cache file of cube Torn cannot be read: ", 0), 0u)
        << e.what();
  }
  EXPECT_FALSE(cached.Cube().Active());
}

}  // namespace
