// Damaged and hostile cube files through a real cube: each is a read error
// that leaves the cube inactive with its reason, never a crash, a cube that
// is active on half a file, or a reader that inflates and holds without end.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/cube/cube.h"
#include "engine/cube/fields/split_manager.h"
#include "engine/cube/file/cube_file.h"
#include "engine/cube/source/data_source.h"
#include "platform/db/memory_data_set.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/zlib_stream.h"
#include "tests/engine/cube/cube_test_support.h"

using namespace plx_cube_test;

namespace {

std::string I32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

std::string U16(std::uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// The date-time number of 1 January of any year from 1 on (beyond the
// calendar functions' 9999).
double NewYear(std::int64_t AYear) {
  const std::int64_t y = AYear - 1;
  const std::int64_t dayNumber = 365 * y + y / 4 - y / 100 + y / 400 + 1;  // 0001-01-01 is 1
  return static_cast<double>(dayNumber - 693594);                          // 1899-12-30 is 0
}

// Rows of dates, regions and amounts into AFacts.
plat::db::MemoryDataSet& DatedFacts(plat::db::MemoryDataSet& AFacts,
                                    const std::vector<double>& ADates) {
  const char* regions[] = {"North", "South", "East"};
  for (std::size_t i = 0; i < ADates.size(); ++i)
    AFacts.AppendRow({plat::Variant::Date(ADates[i]), plat::Variant(regions[i % 3]),
                      plat::Variant(10.0 * static_cast<double>(i + 1))});
  return AFacts;
}

// A cube over such rows, with a year part on the date.
struct TDatedCube {
  explicit TDatedCube(const std::vector<double>& ADates, bool AYear = true, bool AYearSaved = true)
      : t(DatedFacts(facts, ADates), [AYear](TplxDataSource& s) {
          if (AYear) s.SetDefaultDateSplitPaths({odt_Year});
        }) {
    if (AYear && AYearSaved) Year()->SetSaved(true);
  }
  TplxCommonField* Field(int i) const { return t.Field(i); }
  TplxCommonField* Year() const { return plxField(*Field(0)->SubFieldList(), 0); }

  plat::db::MemoryDataSet facts{{{"OrderDate", FieldType::ftDate},
                                 {"Region", FieldType::ftString, 20},
                                 {"Amount", FieldType::ftFloat}}};
  TDataSetCube t;
  TplxCube* cube = t.cube.get();
};

std::string SavePlain(TplxCube& ACube) {
  plat::MemoryStream m;
  ACube.SaveToStream(m, clNone);
  return std::string(m.Bytes().begin(), m.Bytes().end());
}

// The same file with its plain body compressed, as a saved file is.
std::string Compressed(const std::string& APlainFile) {
  const std::string body = APlainFile.substr(4);
  uLongf size = compressBound(static_cast<uLong>(body.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()), 9);
  out.resize(size);
  return APlainFile.substr(0, 4) + out;
}

plat::MemoryStream StreamOf(const std::string& ABytes) {
  return plat::MemoryStream(std::vector<std::uint8_t>(ABytes.begin(), ABytes.end()));
}

// Loads the bytes as a stream; false with the reason when it fails.
bool Load(TplxCube& ACube, const std::string& ABytes, std::string* AReason = nullptr) {
  plat::MemoryStream m = StreamOf(ABytes);
  try {
    return ACube.LoadFromStream(m);
  } catch (const std::exception& e) {
    if (AReason) *AReason = e.what();
    return false;
  }
}

class CubeFileDamage : public ::testing::Test {
 protected:
  void SetUp() override { folder = plat::CreateUniqueTempFolder("", "cubedamage"); }
  void TearDown() override { plat::DeleteFolder(folder); }
  std::string Write(const std::string& AName, const std::string& ABytes) const {
    const std::string path = folder + "/" + AName;
    plat::FileStream out(path, plat::FileMode::Create);
    out.WriteBuffer(ABytes.data(), ABytes.size());
    return path;
  }
  std::string folder;
};

TEST_F(CubeFileDamage, SlicesThatRunPastTheEndFailTheWholeLoad) {
  TSalesCube t(4);
  t.cube->Open();
  std::string plain = SavePlain(*t.cube);
  ASSERT_EQ(plain.substr(plain.size() - 4), I32(0));  // no slices
  // Five layouts announced, none there; one whose length runs past the end.
  for (const std::string& tail : {I32(5), I32(1) + I32(100) + "abc"}) {
    std::string damaged = plain.substr(0, plain.size() - 4) + tail;
    for (const std::string& file : {damaged, Compressed(damaged)}) {
      TplxOwned<TplxCube> r = plxCreate<TplxCube>(nullptr);
      bool loaded = true;
      ASSERT_NO_THROW(loaded = r->LoadFromFile(Write("d.cube", file)));
      EXPECT_FALSE(loaded);
      EXPECT_FALSE(r->Active());
      EXPECT_FALSE(r->CubeFileError().empty());
      std::string reason;
      EXPECT_FALSE(Load(*r, file, &reason));
      EXPECT_FALSE(reason.empty());
      EXPECT_FALSE(r->Active());
    }
  }
}

TEST(CubeFileBomb, ABodyIsInflatedOnlyAsFarAsItsSectionsReach) {
  // The whole body of a cube without fields up to its slices count, then
  // 320 MiB of zeros: compressed to some 320 KiB.
  plat::db::MemoryDataSet facts{{}};
  TDataSetCube empty(facts);
  ASSERT_TRUE(empty.cube->Active());
  const std::string plain = SavePlain(*empty.cube);
  const std::string body = plain.substr(4, plain.size() - 8);
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE), Z_OK);
  std::string packed(1 << 16, '\0');
  std::string out;
  const std::vector<Bytef> zeros(1 << 20, 0);
  auto pump = [&](const Bytef* AData, std::size_t ASize, int AFlush) {
    z.next_in = const_cast<Bytef*>(AData);
    z.avail_in = static_cast<uInt>(ASize);
    do {
      z.next_out = reinterpret_cast<Bytef*>(packed.data());
      z.avail_out = static_cast<uInt>(packed.size());
      deflate(&z, AFlush);
      out.append(packed.data(), packed.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  pump(reinterpret_cast<const Bytef*>(body.data()), body.size(), Z_NO_FLUSH);
  for (int i = 0; i < 320; ++i) pump(zeros.data(), zeros.size(), Z_NO_FLUSH);
  pump(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  // The source counts what the reader takes of it.
  struct TCounting : plat::MemoryStream {
    using plat::MemoryStream::MemoryStream;
    std::size_t Read(void* p, std::size_t n) override {
      const std::size_t got = plat::MemoryStream::Read(p, n);
      taken += got;
      return got;
    }
    std::size_t taken = 0;
  } file(std::vector<std::uint8_t>(out.begin(), out.end()));
  const std::string signature = "MDC2";
  file.Bytes().insert(file.Bytes().begin(), signature.begin(), signature.end());
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  EXPECT_THROW(cube->LoadFromStream(file), plat::EStreamError);
  EXPECT_FALSE(cube->Active());
  // The zeros are a slices section of no layouts and then more than its
  // limit: found after inflating that limit (and the few chunks inflated
  // ahead), not all of them.
  EXPECT_LT(file.taken, file.Bytes().size() / 2);
}

TEST(CubeFileBlocks, ALargeBodyIsOneStandardStreamOfParallelBlocks) {
  // Rows enough for several compression blocks.
  TSalesCube t(25000);
  t.cube->Open();
  const std::string plain = SavePlain(*t.cube);
  ASSERT_GT(plain.size(), plat::ZCompressionStream::kBlockSize + 1);
  plat::MemoryStream packed;
  t.cube->SaveToStream(packed, clMax);
  const std::string file(packed.Bytes().begin(), packed.Bytes().end());
  // Plain zlib reads the body back to the plain body.
  std::string body(plain.size() - 4 + 1, '\0');
  uLongf n = body.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(body.data()), &n,
                       reinterpret_cast<const Bytef*>(file.data() + 4), file.size() - 4),
            Z_OK);
  body.resize(n);
  // The same body (but for the time stamp of its schema, which may differ).
  EXPECT_EQ(body.size(), plain.size() - 4);
  EXPECT_EQ(body.substr(body.size() - 1000), plain.substr(plain.size() - 1000));
  TplxOwned<TplxCube> r = plxCreate<TplxCube>(nullptr);
  ASSERT_TRUE(Load(*r, file));
  ASSERT_EQ(r->SourceHolder()->RecordsCount(), 25000);
  for (std::int32_t row : {0, 12345, 24999})
    for (int f = 0; f < 3; ++f)
      EXPECT_EQ(r->SourceHolder()->GetUniqueValueCaption(row, *plxField(*r->Fields(), f)),
                t.cube->SourceHolder()->GetUniqueValueCaption(row, *t.Field(f)));
}

TEST(CubeFileBomb, ACountInACompressedBodyGrowsOnlyWithTheDataBehindIt) {
  TSalesCube t(4);
  t.cube->Open();
  t.Field(1)->SetCanGroup(true);
  t.Field(1)->GroupManager()->AddUVInGroup(0, t.Field(1)->GroupManager()->CreateGroup("Coast"));
  const std::string plain = SavePlain(*t.cube);
  // The region's groups: one caption, no OTHER group.
  const std::string groups = I32(1) + I32(-1) + std::string("\x05\x00", 2) + "Coast";
  const std::size_t at = plain.find(groups);
  ASSERT_NE(at, std::string::npos);
  std::string claimed = plain;
  claimed.replace(at, 4, I32(2147483647));
  // A compressed body cannot tell how much follows: the groups are made as
  // their captions arrive, and the body ends long before.
  for (const std::string& file : {claimed, Compressed(claimed)}) {
    TplxOwned<TplxCube> r = plxCreate<TplxCube>(nullptr);
    std::string reason;
    EXPECT_FALSE(Load(*r, file, &reason));
    EXPECT_FALSE(reason.empty());
  }
}

TEST(CubeFileSlices, ALegacyCountIsBoundByTheBytesLeft) {
  TSalesCube t(2);
  t.cube->Open();
  std::int32_t asked = -1;
  t.cube->SlicesManager()->OnNeedSlice = [&](TplxSlicesManager*, std::int32_t ACount) {
    asked = ACount;
  };
  TplxPendingSlices pending;
  pending.Stream = std::make_unique<plat::MemoryStream>();
  const std::string section = I32(2147483647) + "layout";
  pending.Stream->WriteBuffer(section.data(), section.size());
  pending.Version = {2, 5, true};
  t.cube->SlicesManager()->SetPending(std::move(pending));
  EXPECT_THROW(t.cube->SlicesManager()->LoadFromStream(), plat::EStreamError);
  EXPECT_EQ(asked, -1);
  EXPECT_FALSE(t.cube->SlicesManager()->HasPending());
  // The reader refuses such a section already, before the cube is active.
  EXPECT_THROW(plxReadSlicesSection(*std::make_unique<plat::MemoryStream>(
                                        std::vector<std::uint8_t>(section.begin(), section.end())),
                                    TplxSlicesForm::Counted),
               plat::EStreamError);
}

TEST(CubeFileParts, ADamagedPartBlockIsAReadError) {
  TDatedCube t({NewYear(2021) + 59, NewYear(2022) + 120, NewYear(2023) + 181});
  const std::string plain = SavePlain(*t.cube);
  // The year store: three distinct years, then the year of each date.
  const std::string block = I32(3) + U16(2021) + U16(2022) + U16(2023) +  // distinct
                            U16(2021) + U16(2022) + U16(2023) + '\0';     // per date, no groups
  const std::size_t at = plain.find(block);
  ASSERT_NE(at, std::string::npos);
  {
    TplxOwned<TplxCube> r = plxCreate<TplxCube>(nullptr);
    ASSERT_TRUE(Load(*r, plain));
  }
  struct Case {
    const char* what;
    std::size_t offset;
    std::string bytes;
  } cases[] = {{"a date's year not among the years", 4 + 6 + 4, U16(2024)},
               {"years out of order", 4, U16(2022) + U16(2021)},
               {"the same year twice", 4, U16(2021) + U16(2021)}};
  for (const Case& c : cases) {
    std::string damaged = plain;
    damaged.replace(at + c.offset, c.bytes.size(), c.bytes);
    for (const std::string& file : {damaged, Compressed(damaged)}) {
      TplxOwned<TplxCube> r = plxCreate<TplxCube>(nullptr);
      std::string reason;
      EXPECT_FALSE(Load(*r, file, &reason)) << c.what;
      EXPECT_FALSE(r->Active()) << c.what;
      EXPECT_FALSE(reason.empty()) << c.what;
    }
  }
}

TEST(CubeFileParts, YearsBeyondWhatAPartHoldsStayTheLastOneNeverWrap) {
  TDatedCube t({NewYear(2021), NewYear(65535) + 364, NewYear(65536), NewYear(70000)});
  const std::int32_t expected[] = {2021, 65535, 65535, 65535};
  for (std::int32_t r = 0; r < 4; ++r)
    EXPECT_EQ(t.cube->SourceHolder()->GetUniqueValueAsVariant(r, *t.Year()).AsInteger(),
              expected[r])
        << r;
  EXPECT_EQ(t.Year()->UVCount(), 2);  // no Null among them
}

TEST(CubeFileRows, ACubeWithoutFieldsHasNoRows) {
  plat::db::MemoryDataSet facts{{}};
  TDataSetCube empty(facts);
  const std::string plain = SavePlain(*empty.cube);
  // Rows, the groups flag, the slices count.
  ASSERT_EQ(plain.substr(plain.size() - 9), I32(0) + '\0' + I32(0));
  std::string claimed = plain;
  claimed.replace(plain.size() - 9, 4, I32(2147483647));
  for (const std::string& file : {claimed, Compressed(claimed)}) {
    TplxOwned<TplxCube> r = plxCreate<TplxCube>(nullptr);
    EXPECT_FALSE(Load(*r, file));
    EXPECT_FALSE(r->Active());
  }
  TplxOwned<TplxCube> r = plxCreate<TplxCube>(nullptr);
  ASSERT_TRUE(Load(*r, plain));
  EXPECT_EQ(r->SourceHolder()->RecordsCount(), 0);
}

TEST(CubeFileAppend, SavedFieldsThatDifferAreRefusedBeforeAnythingIsRead) {
  const std::vector<double> dates = {NewYear(2021), NewYear(2022)};
  struct Case {
    const char* what;
    bool year, yearSaved;
  } files[] = {{"no parts", false, false}, {"the part not saved", true, false}};
  for (const Case& c : files) {
    TDatedCube t(dates);
    TDatedCube other(dates, c.year, c.yearSaved);
    const std::string file = SavePlain(*other.cube);
    const std::int32_t regions = t.Field(1)->UVCount();
    plat::MemoryStream m = StreamOf(file);
    EXPECT_FALSE(t.cube->AppendFromStream(m)) << c.what;
    EXPECT_EQ(t.cube->CubeFileError(), plxCubeFileReadText(TplxCubeFileRead::Rejected)) << c.what;
    EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 2) << c.what;
    EXPECT_EQ(t.Field(1)->UVCount(), regions) << c.what;
    EXPECT_EQ(t.Year()->UVCount(), 2) << c.what;
  }
  // The same fields append.
  TDatedCube t(dates);
  TDatedCube same(dates);
  plat::MemoryStream m = StreamOf(SavePlain(*same.cube));
  EXPECT_TRUE(t.cube->AppendFromStream(m)) << t.cube->CubeFileError();
  EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 4);
}

TEST(CubeFileValues, SingleByteTextsAreStoredInTheAnsiCodePage) {
  plat::db::MemoryDataSet facts{{{"Name", FieldType::ftString, 20}}};
  facts.AppendRow({plat::Variant("Caf\xC3\xA9")});
  facts.AppendRow({plat::Variant("\xE6\x97\xA5\xE6\x9C\xAC")});  // two characters cp1252 lacks
  TDataSetCube t(facts);
  TplxCube* cube = t.cube.get();
  TplxCommonField& name = *plxField(*cube->Fields(), 0);
  ASSERT_EQ(name.DataType(), pldt_String);
  // Replaced on the way in, as the code page's conversion does.
  EXPECT_EQ(cube->SourceHolder()->GetUniqueValueCaption(1, name), "??");
  const std::string plain = SavePlain(*cube);
  EXPECT_NE(plain.find(std::string("\x04\x00"
                                   "Caf\xE9",
                                   6)),
            std::string::npos);
  EXPECT_NE(plain.find(std::string("\x02\x00??", 4)), std::string::npos);
  EXPECT_EQ(plain.find("Caf\xC3\xA9"), std::string::npos);
  TplxOwned<TplxCube> r = plxCreate<TplxCube>(nullptr);
  ASSERT_TRUE(Load(*r, plain));
  EXPECT_EQ(r->SourceHolder()->GetUniqueValueCaption(0, *plxField(*r->Fields(), 0)), "Caf\xC3\xA9");
}

}  // namespace
