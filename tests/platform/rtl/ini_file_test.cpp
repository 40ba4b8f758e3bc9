/*
 * Checks that IniFile finds sections and keys regardless of case, and falls back to the default
 * for missing or unreadable values. Changes are made in memory and written by UpdateFile.
 */
#include "platform/rtl/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/file_stream.h"
#include "tests/platform/rtl/temp_folder.h"

namespace plat {
namespace {

class IniFileTest : public TempFolderTest {};

TEST_F(IniFileTest, ReadsKeysIgnoringCaseAndWritesBackKeepingTheRest) {
  const std::string path = Path("a.ini");
  std::ofstream(path) << "; top comment\r\n[Params]\r\nMode = 1 \r\nHex=$1F\r\nBad=12x\r\n\r\n"
                         "[Other]\r\nx=y\r\n";
  IniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("params", "MODE", 0), 1);
  EXPECT_EQ(ini.ReadInteger("Params", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("Params", "Bad", 7), 7);
  EXPECT_EQ(ini.ReadString("Params", "none", "d"), "d");
  EXPECT_FALSE(ini.ReadBool("Params", "Missing", false));
  ini.WriteString("Params", "CachePath", "/c");
  ini.WriteInteger("Params", "Mode", 0);
  ini.WriteBool("New", "On", true);
  ini.UpdateFile();
  // Untouched lines, comments and blank lines come back as they were. A changed key is rewritten
  // in place without its spaces, a new key goes before the blank line that closes its section, and
  // a new section goes last.
  EXPECT_EQ(ReadFileContent(path),
            "; top comment\r\n[Params]\r\nMode=0\r\nHex=$1F\r\nBad=12x\r\nCachePath=/c\r\n\r\n"
            "[Other]\r\nx=y\r\n[New]\r\nOn=1\r\n");
  IniFile again(path);
  EXPECT_TRUE(again.ReadBool("new", "on", false));
  EXPECT_FALSE(IniFile(Path("missing.ini")).SectionExists("Params"));
}

}  // namespace
}  // namespace plat
