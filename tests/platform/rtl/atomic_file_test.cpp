/*
 * Exercises replacing a file by writing a temporary one in the same folder and renaming it over
 * the target on Commit. ReplaceFile does this in one call around a writer callback, while
 * AtomicFile leaves the Commit to the caller. After each failure the tests look at the target's
 * content and at the whole folder listing, so they rely on dir_ starting out empty. Later tests
 * cover file modes, clearing temporary files that a killed writer left, and the error text on a
 * read-only file system.
 */
#include "platform/rtl/atomic_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <fstream>

#include "platform/rtl/paths.h"
#include "read_only_folder.h"
#include "temp_folder.h"

namespace {

using AtomicFile = TempFolderTest;

// Takes the size from the open stream and reads exactly that many bytes, so a target that is too
// short or too long shows up in the comparison.
std::string Content(const std::string& path) {
  plat::FileStream f(path, plat::FileMode::OpenRead);
  std::string s(static_cast<std::size_t>(f.Size()), '\0');
  f.ReadBuffer(s.data(), s.size());
  return s;
}

void Put(plat::Stream& s, const std::string& text) {
  s.WriteBuffer(text.data(), text.size());
}

// Names come in the order readdir gives them, unsorted. The exact comparisons below therefore use
// folders with a single entry.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
  }
  closedir(d);
  return names;
}

// The mask drops the file type bits and keeps the permission bits, so results compare directly
// with values such as 0600.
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
    // The scope matters: the destructor has to run before the folder is counted below, because it
    // is what removes the uncommitted temporary file.
    plat::AtomicFile f(target);
    Put(f.GetStream(), "never");
    // The temporary file must share the target's folder, since a rename cannot move a file across
    // file systems.
    EXPECT_EQ(plat::ExtractFilePath(f.TempPath()), dir_);
    EXPECT_TRUE(plat::FileExists(f.TempPath()));
    EXPECT_EQ(Content(target), "old");  // not visible before Commit
  }
  EXPECT_EQ(Content(target), "old");
  EXPECT_EQ(Entries(dir_).size(), 1u);

  // This object stays alive past its Commit. The single entry then shows that the temporary name
  // is gone, and the stream can no longer be asked for.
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
  // Construction succeeds although a folder has the target's name; the failure comes with the
  // rename in Commit.
  plat::AtomicFile f(target);
  Put(f.GetStream(), "data");
  EXPECT_THROW(f.Commit(), plat::EFileError);
  EXPECT_TRUE(plat::DirectoryExists(target));
  // The object is still in scope here, so Commit itself removed the temporary file and did not
  // leave it to the destructor.
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"busy"});
}

TEST_F(AtomicFile, MissingFolderRaises) {
  // The temporary file would have to be made in the missing folder, so the constructor already
  // raises, before any content is written.
  EXPECT_THROW(plat::AtomicFile(Path("no/such/file")), plat::EFileError);
}

TEST_F(AtomicFile, KeepsThePermissionsOfTheFileItReplaces) {
  const std::string target = Path("settings.xml");
  plat::ReplaceFile(
      target, [](plat::Stream& s) { Put(s, "a"); }, 0600);
  EXPECT_EQ(Mode(target), 0600);
  // No mode is passed here, and the 0600 of the existing file wins over the default.
  plat::ReplaceFile(target, [](plat::Stream& s) { Put(s, "b"); });
  EXPECT_EQ(Mode(target), 0600);
  // A mode changed from outside is picked up by the next replacement, so it is read from the
  // target and not remembered from its creation.
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  plat::ReplaceFile(target, [](plat::Stream& s) { Put(s, "c"); });
  EXPECT_EQ(Mode(target), 0640);
}

TEST_F(AtomicFile, AReadOnlyTargetIsNotReplaced) {
  const std::string target = Path("settings.xml");
  plat::ReplaceFile(
      target, [](plat::Stream& s) { Put(s, "kept"); }, 0600);
  // A rename needs write permission on the folder, not on the file it replaces. The system alone
  // would let this through, so the refusal depends on a check of the target's own mode.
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
  // Opened while the target is still writable, so the constructor has no reason to refuse and
  // Commit must look at the mode again.
  plat::AtomicFile f(target);
  Put(f.GetStream(), "new");
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  EXPECT_THROW(f.Commit(), plat::EFileError);
  EXPECT_EQ(Content(target), "kept");
  EXPECT_EQ(Mode(target), 0444);
  EXPECT_EQ(Entries(dir_), std::vector<std::string>{"settings.xml"});
}

// A file as a killed writer leaves it: the temporary name, no lock, last
// written `age` seconds ago.
void Leftover(const std::string& path, int age) {
  // The unnamed stream closes at the end of this statement. The time has to be set after that, as
  // a later flush would make the file look new again.
  std::ofstream(path) << "half a cube";
  const std::time_t then = std::time(nullptr) - age;
  const utimbuf times{then, then};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

TEST_F(AtomicFile, TemporaryFilesThatNoLiveWriterHoldsAreRemoved) {
  const std::string target = Path("Demo.cube");
  plat::AtomicFile live(target);  // holds its temporary file
  Put(live.GetStream(), "being written");
  // The writer's pattern is a dot, the target's name, a dot, ten letters or digits, and .tmp.
  const std::string killed = Path(".Demo.cube.Ab3dE5gH9k.tmp");
  const std::string recent = Path(".Other.cube.Zz9Yy8Xx7W.tmp");
  Leftover(killed, 120);
  Leftover(recent, 0);
  // Not of the writer's pattern: never touched.
  const std::vector<std::string> others = {".Demo.cube.tmp", "Demo.cube.Ab3dE5gH9k.tmp",
                                           ".Demo.cube.Ab3dE5gH9.tmp", ".Demo.cube.Ab3dE5gH9_.tmp",
                                           "notes.tmp"};
  // These are as old as the killed writer's file, so the name alone must spare them. They lack the
  // random part, lack the leading dot, have nine characters, have an underscore, or share nothing
  // but the ending.
  for (const std::string& name : others) Leftover(Path(name), 120);

  // The default age limit lies above 0 and at most at 120 seconds: the file aged 120 goes, the one
  // just written stays.
  EXPECT_EQ(plat::RemoveAbandonedTempFiles(dir_), 1u);
  EXPECT_FALSE(plat::FileExists(killed));
  EXPECT_TRUE(plat::FileExists(recent));  // written a moment ago
  EXPECT_TRUE(plat::FileExists(live.TempPath()));
  for (const std::string& name : others) EXPECT_TRUE(plat::FileExists(Path(name))) << name;

  // With an age limit of 0 the recent file goes too. The count is 1 again because the killed
  // writer's file was removed by the first call.
  EXPECT_EQ(plat::RemoveAbandonedTempFiles(dir_, 0), 1u);
  EXPECT_FALSE(plat::FileExists(recent));
  EXPECT_TRUE(plat::FileExists(live.TempPath()));  // the live writer's lock
  live.Commit();
  EXPECT_EQ(Content(target), "being written");
}

TEST_F(AtomicFile, AWriteFirstRemovesWhatAKilledWriterOfItsTargetLeft) {
  const std::string target = Path("Demo.cube");
  const std::string mine = Path(".Demo.cube.Ab3dE5gH9k.tmp");
  const std::string another = Path(".Other.cube.Ab3dE5gH9k.tmp");
  // Both leftovers have the same age and the same random part, so the target's name inside them is
  // the one difference that can decide.
  Leftover(mine, 120);
  Leftover(another, 120);
  plat::ReplaceFile(target, [](plat::Stream& s) { Put(s, "new"); });
  EXPECT_FALSE(plat::FileExists(mine));
  EXPECT_TRUE(plat::FileExists(another));  // that target's own writes clear it
  EXPECT_EQ(Content(target), "new");
}

TEST_F(AtomicFile, AReadOnlyFileSystemIsReportedAsSuch) {
  const std::string target = Path("Demo.cube");
  plat::ReplaceFile(target, [](plat::Stream& s) { Put(s, "kept"); });
  const std::string expected = std::strerror(EROFS);
  const int code = plxtest::OnReadOnlyFileSystem(dir_, [&] {
    bool ok = true;
    // Covers a target that exists and one that does not, as both must report the same reason.
    for (const std::string& file : {target, Path("New.cube")}) {
      try {
        plat::ReplaceFile(file, [](plat::Stream& s) { Put(s, "new"); });
        // Reached when the write did not raise, which counts as a failure here.
        ok = false;
      } catch (const plat::EFileError& e) {
        if (std::string(e.what()).find(expected) == std::string::npos) {
          std::fprintf(stderr, "%s\n", e.what());
          ok = false;
        }
      }
    }
    return ok;
  });
  // The helper returns 77 when the mount could not be set up, which is kept apart from a failed
  // check.
  if (code == 77) GTEST_SKIP() << "no read-only bind mount can be made here";
  EXPECT_EQ(code, 0) << "the reason of a failed write is not \"" << expected << "\"";
  EXPECT_EQ(Content(target), "kept");
}

}  // namespace
