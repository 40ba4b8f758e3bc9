/*
 * Pins down how a cube name becomes a file name for the cache and filter files. The first test
 * compares exact encoded spellings and shows how the folder argument is completed. The second
 * writes real files for several hundred names into a temporary folder, then counts them and reads
 * them back to show that paths neither collide nor leave the folder.
 */
#include "repository/cache_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"

namespace {

TEST(CacheFiles, NamesBecomeFileNamesOfTheirOwn) {
  // A dot is encoded only at the start of a name: "a.b." keeps both dots, and "../../x" becomes
  // "%2E.%2F..%2Fx", with its first dot and both slashes changed.
  const std::pair<std::string, std::string> cases[] = {
      {"Sales", "Sales"},
      {"Sales 2019 (EUR) & co's", "Sales 2019 (EUR) & co's"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},  // UTF-8 stays
      {"a.b.", "a.b."},
      {"../../x", "%2E.%2F..%2Fx"},
      {".", "%2E"},
      {".hidden", "%2Ehidden"},
      {"a/b\\c", "a%2Fb%5Cc"},
      {"100%", "100%25"},
      {"%2F", "%252F"},  // an encoded-looking name stays apart from "/"
      {std::string("tab\tnl\n\x7F", 9), "tab%09nl%0A%7F%00"},  // with the literal's NUL
  };
  for (const auto& [name, part] : cases) {
    EXPECT_EQ(CacheFileNamePart(name), part) << name;
  }
  // The folder works with or without its closing slash. A relative folder is taken under the
  // program folder, and an empty one means Cache/ there.
  EXPECT_EQ(GetCubeCacheFilename("/var/cubes/", "../../x"), "/var/cubes/%2E.%2F..%2Fx.cube");
  EXPECT_EQ(GetCubeFilterFilename("/var/cubes", "Sales"), "/var/cubes/Sales.flt");
  EXPECT_EQ(GetCubeCacheFilename("cubes", "Sales"), plat::ProgramFolder() + "cubes/Sales.cube");
  EXPECT_EQ(GetCubeCacheFilename("", "Sales"), plat::ProgramFolder() + "Cache/Sales.cube");
}

// Every name written in the folder stays in it, and no two names share a file.
TEST(CacheFiles, EveryNameHasItsOwnFileInTheCacheFolder) {
  const std::string dir = plat::CreateUniqueTempFolder("", "plx-cachefiles-");
  const std::string folder = dir + "Cache/";
  std::filesystem::create_directory(folder);
  std::vector<std::string> names = {"Sales",     "sales", "SALES", "../../x", "..",
                                    "../x.cube", "%2E",   "a%2Fb", "a/b"};
  // Each byte value is tried as a whole name and between two letters, because position matters:
  // "." alone is a leading dot, in "x.y" it is not.
  for (int b = 0; b < 256; ++b) {
    names.emplace_back(1, static_cast<char>(b));
    names.push_back("x" + std::string(1, static_cast<char>(b)) + "y");
  }
  std::set<std::string> unique(names.begin(), names.end());
  for (const std::string& name : unique) {
    for (const std::string& path :
         {GetCubeCacheFilename(folder, name), GetCubeFilterFilename(folder, name)}) {
      ASSERT_EQ(plat::ExtractFilePath(path), folder) << path;
      // Files of earlier names stay in place, so a path that already exists here means a
      // collision.
      ASSERT_FALSE(plat::FileExists(path)) << "two names share " << path;
      plat::FileStream(path, plat::FileMode::Create).Write(name.data(), name.size());
    }
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 2 * unique.size());
  for (const std::string& name : unique) {
    // Each file holds its own name, so a file written under another name would show up as wrong
    // content.
    EXPECT_EQ(plat::ReadFileContent(GetCubeCacheFilename(folder, name)), name);
  }
  // Nothing landed beside the cache folder or above it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                          std::filesystem::directory_iterator()),
            1);
  plat::DeleteFolder(dir);
}

}  // namespace
