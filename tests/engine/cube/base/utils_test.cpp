/*
 * Checks helpers for checksums, temporary files, folder removal, time conversion and searching a
 * sorted string list. The file tests work in a folder of their own, which TearDown removes, so
 * they leave nothing behind and don't meet each other's files.
 */
#include "engine/cube/base/utils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/cube/base/string_utils.h"
#include "platform/rtl/paths.h"

namespace fs = std::filesystem;

namespace {

TEST(Utils, StreamCRC32CoversTheWholeStreamAndKeepsThePosition) {
  plat::MemoryStream s;
  s.WriteBuffer("123456789", 9);
  s.SetPosition(4);
  // The stream stands at 4, yet the sum covers all nine bytes; this is the standard CRC-32 check
  // value for "123456789". The position is put back afterwards.
  EXPECT_EQ(plxStreamCRC32(s), 0xCBF43926u);
  EXPECT_EQ(s.Position(), 4);
  plat::MemoryStream empty;
  EXPECT_EQ(plxStreamCRC32(empty), 0u);
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = plat::CreateUniqueTempFolder("", "plx"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(TempFolder, TempFileNamesAreNewFilesInTheFolder) {
  // At most three characters of the prefix are used.
  const std::string a = GetTempFileName(dir_, "fr-_-");
  // The folder is passed without its trailing delimiter here and must lead to the same place.
  const std::string b = GetTempFileName(dir_.substr(0, dir_.size() - 1), "fr");
  EXPECT_NE(a, b);
  EXPECT_EQ(fs::path(a).parent_path(), fs::path(dir_).parent_path());
  EXPECT_EQ(fs::path(a).filename().string().rfind("fr-", 0), 0u);
  EXPECT_EQ(fs::path(a).filename().string().find('_'), std::string::npos);
  // The name is returned with an empty file already created, which keeps the next call from
  // choosing it again.
  EXPECT_EQ(fs::file_size(a), 0u);
  EXPECT_EQ(fs::path(b).parent_path(), fs::path(dir_).parent_path());
  // A missing folder falls back to the system temporary folder.
  const std::string c = GetTempFileName(dir_ + "missing/", "pl");
  EXPECT_EQ(plat::IncludeTrailingPathDelimiter(fs::path(c).parent_path().string()),
            GetTemporaryFolder());
  fs::remove(c);
  EXPECT_EQ(GetTemporaryFolder().back(), '/');
  EXPECT_EQ(GetAppPath().back(), '/');
  EXPECT_EQ(plat::ExtractFilePath(GetAppFileName()), GetAppPath());
}

TEST_F(TempFolder, DeleteFolderRemovesLinksWithoutFollowingThem) {
  const std::string outside = dir_ + "outside/";
  const std::string victim = dir_ + "victim/";
  fs::create_directories(outside);
  fs::create_directories(victim + "sub/deeper");
  std::ofstream(outside + "keep.txt") << "x";
  std::ofstream(victim + "sub/deeper/f.txt") << "y";
  // One link points to a folder and one to a file, both outside the victim. The links must go
  // while keep.txt stays.
  fs::create_directory_symlink(outside, victim + "link");
  fs::create_symlink(outside + "keep.txt", victim + "sub/file-link");
  DeleteFolder(victim);
  EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
  EXPECT_TRUE(fs::exists(outside + "keep.txt"));
  DeleteFolder(dir_ + "never-was/");  // nothing to do
}

// The result counts 100 ns steps from 1 January 1601. The third field, the day of the week, isn't
// checked: that day was a Monday, but 0 is accepted. Earlier years and impossible dates return
// false and leave ft untouched.
TEST(Utils, SystemTimeToFileTime) {
  std::int64_t ft = -7;
  EXPECT_TRUE(SystemTimeToFileTime({1601, 1, 0, 1, 0, 0, 0, 0}, ft));
  EXPECT_EQ(ft, 0);
  EXPECT_TRUE(SystemTimeToFileTime({1970, 1, 4, 1, 0, 0, 0, 0}, ft));
  EXPECT_EQ(ft, 116444736000000000LL);
  EXPECT_TRUE(SystemTimeToFileTime({2000, 2, 2, 29, 12, 30, 15, 250}, ft));
  EXPECT_EQ(ft, 125963010152500000LL);
  ft = -7;
  EXPECT_FALSE(SystemTimeToFileTime({1600, 12, 0, 31, 0, 0, 0, 0}, ft));
  EXPECT_FALSE(SystemTimeToFileTime({2001, 2, 0, 29, 0, 0, 0, 0}, ft));
  EXPECT_EQ(ft, -7);
}

// The search halves the range and stops at the first equal probe, so among equal entries the index
// is that of the probe, not of the first one: three "b" give 1. On a miss it is the place to
// insert, which is 3 for "z" after three items.
TEST(StringUtils, SortedListSearch) {
  struct Case {
    std::vector<std::string> list;
    std::string s;
    bool found;
    std::int32_t index;
  };
  const Case cases[] = {
      {{"a", "B", "b", "c"}, "b", true, 1},  // the first probe already compares equal
      {{"b", "b", "b"}, "b", true, 1},
      {{"a", "c", "e"}, "d", false, 2},
      {{"a", "c", "e"}, "A", true, 0},
      {{"a", "c", "e"}, "z", false, 3},
      {{}, "a", false, 0},
  };
  for (const Case& c : cases) {
    // The odd start value shows that the index is written even for an empty list.
    std::int32_t index = -5;
    EXPECT_EQ(plFindInplStringListSorted(c.list, c.s, index), c.found) << c.s;
    EXPECT_EQ(index, c.index) << c.s;
  }
  EXPECT_EQ(plStrCompare("abc", "ABD"), -1);
  EXPECT_EQ(plStrCompare("ABC", "abc"), 0);
}

}  // namespace
