/*
 * Checks the path helpers in two groups. Splitting and joining work on the text alone, while the
 * temporary file, rename and delete helpers run on real files in the fixture's folder. Folder
 * results end in a slash, which lets the tests join names by plain concatenation and compare
 * folders as strings. Tests that depend on TMPDIR change it through EnvVar, which puts the old
 * value back at the end of its scope.
 */
#include "platform/rtl/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "platform/rtl/error.h"
#include "platform/rtl/file_stream.h"
#include "temp_folder.h"

namespace {

using Paths = TempFolderTest;

void Touch(const std::string& path) {
  // The unnamed stream is closed at once, which leaves an empty file.
  plat::FileStream(path, plat::FileMode::Create);
}

// Sets an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied because the pointer from getenv may not survive the setenv below.
    // had_ keeps a variable that was set but empty apart from one that was not set.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not a copy: the name must outlive the object, as the string literals passed here do.
  const char* name_;
  std::string old_;
  bool had_ = false;
};

TEST(PathNames, SplitAndJoin) {
  struct Case {
    std::string path, folder, name, ext, changed;
  };
  // The extension starts at the last dot of the name, so a dot in a folder does not count and
  // c.tar.gz has .gz. Without an extension, the new one is added at the end.
  const Case cases[] = {
      {"/a/b/c.txt", "/a/b/", "c.txt", ".txt", "/a/b/c.bak"},
      {"c.tar.gz", "", "c.tar.gz", ".gz", "c.tar.bak"},
      {"/a.d/file", "/a.d/", "file", "", "/a.d/file.bak"},
      {"/a/", "/a/", "", "", "/a/.bak"},
      {"noext", "", "noext", "", "noext.bak"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(plat::ExtractFilePath(c.path), c.folder);
    EXPECT_EQ(plat::ExtractFileName(c.path), c.name);
    EXPECT_EQ(plat::ExtractFileExt(c.path), c.ext);
    EXPECT_EQ(plat::ChangeFileExt(c.path, ".bak"), c.changed);
  }
  EXPECT_EQ(plat::IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(plat::IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(plat::IncludeTrailingPathDelimiter(""), "/");
}

TEST(PathNames, JoinPathPutsExactlyOneSeparator) {
  struct Case {
    std::string folder, name, joined;
  };
  // Slashes at the seam collapse into one. An empty folder adds none, so the name stays relative,
  // while an empty name still leaves the folder with its slash.
  const Case cases[] = {
      {"/srv/plx", "Pellandrix.spn", "/srv/plx/Pellandrix.spn"},
      {"/srv/plx/", "Pellandrix.spn", "/srv/plx/Pellandrix.spn"},
      {"/srv/plx//", "/Pellandrix.spn", "/srv/plx/Pellandrix.spn"},
      {"/", "x", "/x"},
      {"//", "x", "/x"},
      {"rel", "x", "rel/x"},
      {"", "x", "x"},
      {"/srv/cache", "", "/srv/cache/"},
      {"/srv/cache//", "", "/srv/cache/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder + " + " + c.name);
    EXPECT_EQ(plat::JoinPath(c.folder, c.name), c.joined);
  }
}

TEST(PathNames, ProgramAndTempFolders) {
  const std::string folder = plat::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(plat::ExtractFilePath(plat::ProgramFile()), folder);
  EXPECT_TRUE(plat::FileExists(plat::ProgramFile()));
  {
    EnvVar tmp("TMPDIR", "/var/tmp");
    EXPECT_EQ(plat::TempFolder(), "/var/tmp/");
  }
  {
    // An empty TMPDIR counts as not set.
    EnvVar tmp("TMPDIR", "");
    EXPECT_EQ(plat::TempFolder(), "/tmp/");
  }
  EnvVar tmp("TMPDIR", nullptr);
  EXPECT_EQ(plat::TempFolder(), "/tmp/");
}

TEST_F(Paths, TempFilesAreNewUniqueAndPrivate) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string p = plat::CreateUniqueTempFile(dir_, "pl");
    EXPECT_TRUE(seen.insert(p).second) << p;
    EXPECT_EQ(plat::ExtractFilePath(p), dir_);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(plat::ExtractFileName(p).rfind("pl", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    // Only the owner may read or write the file, whatever name was chosen.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  const std::string sub = plat::CreateUniqueTempFolder(dir_, "sub");
  EXPECT_EQ(sub.back(), '/');
  EXPECT_TRUE(plat::DirectoryExists(sub));
  EXPECT_NE(sub, plat::CreateUniqueTempFolder(dir_, "sub"));
}

TEST_F(Paths, TempFilesFallBackToTheTempFolderAndRaiseWhenImpossible) {
  {
    EnvVar tmp("TMPDIR", dir_.c_str());
    // The folder asked for does not exist, so the file lands in the folder TMPDIR names. An empty
    // folder argument does the same.
    const std::string p = plat::CreateUniqueTempFile(dir_ + "missing/", "x");
    EXPECT_EQ(plat::ExtractFilePath(p), dir_);
    EXPECT_EQ(plat::ExtractFilePath(plat::CreateUniqueTempFile("", "x")), dir_);
  }
  // Now the fallback is missing as well, so nothing is left to try and the call raises.
  EnvVar tmp("TMPDIR", (dir_ + "missing").c_str());
  EXPECT_THROW(plat::CreateUniqueTempFile("", "x"), plat::EFileError);
  EXPECT_THROW(plat::CreateUniqueTempFolder("", "x"), plat::EFileError);
}

TEST_F(Paths, FileHelpers) {
  const std::string a = Path("a"), b = Path("b");
  EXPECT_FALSE(plat::FileExists(a));
  Touch(a);
  EXPECT_TRUE(plat::FileExists(a));
  EXPECT_FALSE(plat::FileExists(dir_));  // a folder is no file
  EXPECT_TRUE(plat::DirectoryExists(dir_));
  Touch(b);
  EXPECT_TRUE(plat::RenameFile(a, b));  // replaces
  EXPECT_FALSE(plat::FileExists(a));
  // The source is gone after the first rename. That is reported by the result and not by an
  // exception.
  EXPECT_FALSE(plat::RenameFile(a, b));
  EXPECT_TRUE(plat::DeleteFile(b));
  EXPECT_FALSE(plat::DeleteFile(b));
  EXPECT_FALSE(plat::DeleteFile(dir_));
}

TEST_F(Paths, DeleteFolderNeverFollowsLinks) {
  // Outside the tree: must survive.
  const std::string outside = Path("outside/");
  ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
  // This file is the witness: it would be lost if either link to the outside folder were followed.
  Touch(outside + "keep");

  const std::string tree = Path("tree/");
  ASSERT_EQ(mkdir(tree.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((tree + "sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((tree + "sub/deeper").c_str(), 0700), 0);
  Touch(tree + "f");
  // A name with a leading dot must be deleted too, or the folder would not be empty and could not
  // be removed.
  Touch(tree + ".hidden");
  Touch(tree + "sub/deeper/g");
  ASSERT_EQ(symlink(outside.c_str(), (tree + "sub/dirlink").c_str()), 0);
  ASSERT_EQ(symlink((outside + "keep").c_str(), (tree + "filelink").c_str()), 0);

  // A link given as the folder: the link goes, its target stays.
  const std::string top_link = Path("toplink");
  ASSERT_EQ(symlink(outside.c_str(), top_link.c_str()), 0);
  // With a trailing slash the system resolves a link to its folder, so the slash has to be dropped
  // before the path is examined as a link.
  EXPECT_TRUE(plat::DeleteFolder(top_link + "/"));
  EXPECT_FALSE(plat::DirectoryExists(top_link));

  EXPECT_TRUE(plat::DeleteFolder(tree));
  EXPECT_FALSE(plat::DirectoryExists(tree));
  EXPECT_TRUE(plat::FileExists(outside + "keep"));
  // A folder that does not exist counts as deleted.
  EXPECT_TRUE(plat::DeleteFolder(Path("never-there")));
}

}  // namespace
