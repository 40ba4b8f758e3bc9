/*
 * Loads the global settings from a temporary folder and compares each result with expected values:
 * defaults, keys of the ini file, fallbacks for unusable values, and the language file. Each test
 * writes its input into the folder first and then calls TGlobal::Load on it, since the files are
 * read during that call. The fixture gives every test a new folder and deletes it afterwards, so
 * no settings pass from one test to the next.
 */
#include "repository/global.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/paths.h"
#include "platform/xml/document.h"

namespace {

class GlobalSettings : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = plat::CreateUniqueTempFolder("", "plx-global-"); }
  void TearDown() override { plat::DeleteFolder(dir_); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before Load
  // reads it. Opening truncates the file: a second call in the same test replaces the earlier
  // settings.
  void Ini(const std::string& text) { std::ofstream(dir_ + "Pellandrix.ini") << text; }
  // Ends with a separator, so file names are appended to it directly.
  std::string dir_;
};

TEST_F(GlobalSettings, WithoutAFileEverySettingTakesItsDefault) {
  auto g = TGlobal::Load(dir_);
  EXPECT_EQ(g->ApplicationPath, dir_);
  EXPECT_EQ(g->CubeCachePath, dir_ + "Cache/");
  EXPECT_EQ(g->LocalDbFilename, dir_ + "Pellandrix.spn");
  EXPECT_TRUE(g->UseCaching);
  EXPECT_EQ(g->ListenerPort, 8888);
  EXPECT_EQ(g->BindAddress, "");  // every local address
  EXPECT_FALSE(g->BindAddressGiven);
  EXPECT_EQ(g->SqliteBusyTimeoutMs, 10000);
  EXPECT_EQ(g->AdminPasswordHash, "");  // none built in
  EXPECT_EQ(g->DataMode, dmLocal);
  EXPECT_EQ(g->ENC_KEY, 8147);
  EXPECT_EQ(g->CurrentLanguage, "EN");
  EXPECT_EQ(g->UsersTablename, "Users");
  EXPECT_EQ(g->UserGroupCubesTablename, "UserGroupsCubes");
  EXPECT_TRUE(g->MultiLang->Controls().empty());
  EXPECT_EQ(g->MultiLang->LanguageMessages().ErrorLoginFailed, "Login failed");
}

TEST_F(GlobalSettings, KeysOfTheSettingsFile) {
  struct Case {
    std::string Params;
    std::string Cache, Db;
    bool Caching;
    int Port, Mode;
    std::string Users;
  };
  // The last row holds the fallbacks: the word "false" does not turn caching off as "0" does, port
  // "x" gives 8888, and mode 256 gives 0 and with it the unprefixed table name "Users".
  const Case cases[] = {
      {"CachePath=/var/cubes\nLocalDataPath=/srv/repo/\nMode=1\nListenerPort=9000", "/var/cubes/",
       "/srv/repo/Pellandrix.spn", true, 9000, 1, "PellandrixUsers"},
      // One separator between a folder and its file, with or without a
      // trailing one in the setting.
      {"CachePath=/var/cubes/\nLocalDataPath=/srv/repo\nUseCaching=0\nMode=2", "/var/cubes/",
       "/srv/repo/Pellandrix.spn", false, 8888, 2, "PellandrixUsers"},
      {"CachePath=/var/cubes//\nLocalDataPath=/srv/repo//\nMode=1", "/var/cubes/",
       "/srv/repo/Pellandrix.spn", true, 8888, 1, "PellandrixUsers"},
      {"CachePath=cache\nLocalDataPath=data/\nUseCaching=false\nListenerPort=x\nMode=256", "cache/",
       "data/Pellandrix.spn", true, 8888, 0, "Users"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Params);
    Ini("; comment\n[params]\n" + c.Params + "\n");
    auto g = TGlobal::Load(dir_);
    // A relative folder is taken from the application folder: "cache" becomes dir_ + "cache/",
    // while "/var/cubes" stays as it is.
    const std::string cache = c.Cache.front() == '/' ? c.Cache : dir_ + c.Cache;
    const std::string db = c.Db.front() == '/' ? c.Db : dir_ + c.Db;
    EXPECT_EQ(g->CubeCachePath, cache);
    EXPECT_EQ(g->LocalDbFilename, db);
    EXPECT_EQ(g->UseCaching, c.Caching);
    EXPECT_EQ(g->ListenerPort, c.Port);
    EXPECT_EQ(g->DataMode, c.Mode);
    EXPECT_EQ(g->UsersTablename, c.Users);
  }
}

TEST_F(GlobalSettings, TheBusyTimeoutOfSqliteConnectionsIsASetting) {
  // Zero is a valid timeout and is kept; a negative number or a word gives the default of 10000.
  const std::pair<const char*, int> cases[] = {{"SqliteBusyTimeoutMs=250", 250},
                                               {"SqliteBusyTimeoutMs=0", 0},
                                               {"SqliteBusyTimeoutMs=-3", 10000},
                                               {"SqliteBusyTimeoutMs=soon", 10000}};
  for (const auto& [line, ms] : cases) {
    SCOPED_TRACE(line);
    Ini(std::string("[Params]\n") + line + "\nBindAddress=\n");
    auto g = TGlobal::Load(dir_);
    EXPECT_EQ(g->SqliteBusyTimeoutMs, ms);
    EXPECT_TRUE(g->BindAddressGiven);  // given, empty: every local address
  }
}

TEST_F(GlobalSettings, TheLanguageFileIsReadAtStartAndABrokenOneStopsIt) {
  std::ofstream(dir_ + "Language.xml")
      << "<MultiLanguage><Controls><Control ControlID=\"btnOK\" ControlText=\"Gut\" "
         "ParentFormID=\"TLoginForm\" LanguageCode=\"DE\"/></Controls></MultiLanguage>";
  auto g = TGlobal::Load(dir_);
  ASSERT_EQ(g->MultiLang->Controls().size(), 1u);
  // Replaces the valid file with one whose elements are never closed.
  std::ofstream(dir_ + "Language.xml") << "<MultiLanguage><Controls>";
  try {
    TGlobal::Load(dir_);
    ADD_FAILURE() << "a broken language file was read";
  } catch (const plat::xml::EXmlError& e) {
    // The error names the file to mend.
    EXPECT_NE(std::string(e.what()).find(dir_ + "Language.xml"), std::string::npos) << e.what();
  }
}

}  // namespace
