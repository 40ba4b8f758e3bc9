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
#include "tests/engine/cube/cube_test_support.h"

using namespace plx_cube_test;

namespace {

std::string I32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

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
  // 160 MiB of zeros: compressed to some 160 KiB.
  TplxOwned<TplxCube> empty = plxCreate<TplxCube>(nullptr);
  empty->SetCubeSource(plcs_DataSource);
  TplxOwned<TplxDataSource> none = plxCreate<TplxDataSource>(nullptr);
  plat::db::MemoryDataSet facts{{}};
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  db->SetDataSet(&facts);
  none->SetDataSet(db.get());
  empty->SetDataSource(none.get());
  empty->Open();
  ASSERT_TRUE(empty->Active());
  const std::string plain = SavePlain(*empty);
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
  for (int i = 0; i < 160; ++i) pump(zeros.data(), zeros.size(), Z_NO_FLUSH);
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
  // limit: found after inflating that limit, not all of them.
  EXPECT_LT(file.taken, file.Bytes().size() / 2);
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

}  // namespace
