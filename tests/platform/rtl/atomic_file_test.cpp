#include "platform/rtl/atomic_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/rtl/paths.h"
#include "temp_folder.h"

namespace {

using AtomicFile = TempFolderTest;

std::string Content(const std::string& path) {
  plat::FileStream f(path, plat::FileMode::OpenRead);
  std::string s(static_cast<std::size_t>(f.Size()), '\0');
  f.ReadBuffer(s.data(), s.size());
  return s;
}

void Put(plat::Stream& s, const std::string& text) {
  s.WriteBuffer(text.data(), text.size());
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
  }
  closedir(d);
  return names;
}

int Mode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_F(AtomicFile, ReplacesOnlyWhenComplete) {
  const std::string target = Path("cube.cache");
  plat::ReplaceFile(target, [](plat::Stream& s) { Put(s, "old"); });
  EXPECT_EQ(Content(target), "old");

  // The writer fails half way: the old file stays, the temporary one goes.
  EXPECT_THROW(plat::ReplaceFile(target,
                                 [](plat::Stream& s) {
                                   Put(s, "new but incomplete");
                                   throw plat::EStreamError("disk trouble");
                                 }),
               plat::EStreamError);
  EXPECT_EQ(Content(target), "old");
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"cube.cache"});

  {  // abandoned without Commit
    plat::AtomicFile f(target);
    Put(f.GetStream(), "never");
    EXPECT_EQ(plat::ExtractFilePath(f.TempPath()), dir_);
    EXPECT_TRUE(plat::FileExists(f.TempPath()));
    EXPECT_EQ(Content(target), "old");  // not visible before Commit
  }
  EXPECT_EQ(Content(target), "old");
  EXPECT_EQ(Entries(dir_).size(), 1u);

  plat::AtomicFile f(target);
  Put(f.GetStream(), std::string(200000, 'x'));  // beyond the stream's buffer
  f.Commit();
  EXPECT_EQ(Content(target), std::string(200000, 'x'));
  EXPECT_EQ(Entries(dir_).size(), 1u);
  EXPECT_THROW(f.GetStream(), plat::EFileError);
}

TEST_F(AtomicFile, FailedRenameKeepsTargetAndRemovesTemp) {
  // A folder in the target's place cannot be replaced by a file.
  const std::string target = Path("busy");
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  plat::AtomicFile f(target);
  Put(f.GetStream(), "data");
  EXPECT_THROW(f.Commit(), plat::EFileError);
  EXPECT_TRUE(plat::DirectoryExists(target));
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"busy"});
}

TEST_F(AtomicFile, MissingFolderRaises) {
  EXPECT_THROW(plat::AtomicFile(Path("no/such/file")), plat::EFileError);
}

TEST_F(AtomicFile, KeepsThePermissionsOfTheFileItReplaces) {
  const std::string target = Path("settings.xml");
  plat::ReplaceFile(
      target, [](plat::Stream& s) { Put(s, "a"); }, 0600);
  EXPECT_EQ(Mode(target), 0600);
  plat::ReplaceFile(target, [](plat::Stream& s) { Put(s, "b"); });
  EXPECT_EQ(Mode(target), 0600);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  plat::ReplaceFile(target, [](plat::Stream& s) { Put(s, "c"); });
  EXPECT_EQ(Mode(target), 0640);
}

TEST_F(AtomicFile, AReadOnlyTargetIsNotReplaced) {
  const std::string target = Path("settings.xml");
  plat::ReplaceFile(
      target, [](plat::Stream& s) { Put(s, "kept"); }, 0600);
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  // With the mode a new settings file gets, and with the target's own.
  for (const int mode : {0600, plat::AtomicFile::kDefaultMode}) {
    EXPECT_THROW(plat::ReplaceFile(
                     target, [](plat::Stream& s) { Put(s, "new"); }, mode),
                 plat::EFileError);
    EXPECT_EQ(Content(target), "kept");
    EXPECT_EQ(Mode(target), 0444);
    EXPECT_EQ(Entries(dir_), std::vector<std::string>{"settings.xml"});
  }

  // Turned read-only while the new content was written: checked before the rename.
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  plat::AtomicFile f(target);
  Put(f.GetStream(), "new");
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  EXPECT_THROW(f.Commit(), plat::EFileError);
  EXPECT_EQ(Content(target), "kept");
  EXPECT_EQ(Mode(target), 0444);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"settings.xml"});
}

}  // namespace
