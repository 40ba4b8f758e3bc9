// The repository session's probe of the data sources: each query run for one
// row on the fact server of the server settings (here the SQLite file the
// repository is in), the names of those that fail listed.

#include "desktop/app/repository_session.h"

#include <gtest/gtest.h>

#include "platform/db/sqlite.h"
#include "tests/desktop/forms/desktop_fixture.h"

namespace {

using plxtest::DesktopTest;

TEST_F(DesktopTest, TheProbeListsTheDataSourcesWhoseQueryFailsForOneRow) {
  MakeLocalProgram();
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL(
        "INSERT INTO FactSources (FactSourceID, Name, SqlQuery) VALUES "
        "(2, 'Broken', 'SELECT Amount FROM Nowhere'), (3, 'Cubes', 'SELECT CubeID FROM "
        "CubeInfos')");
  }
  Start();
  TRepositorySession& repository = Desktop->Repository();
  int probes = 0;
  EXPECT_FALSE(repository.CheckDataSourceValidity([&] { ++probes; }));
  EXPECT_EQ(probes, 3);
  ASSERT_EQ(repository.InvalidDataSourcesList().Count(), 1);
  EXPECT_EQ(repository.InvalidDataSourcesList()[0], "Broken");
  EXPECT_TRUE(repository.InvalidDataSourcesFound);

  // Mended, the next probe finds nothing and forgets the earlier failure.
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL("UPDATE FactSources SET SqlQuery = 'SELECT 2' WHERE Name = 'Broken'");
  }
  repository.FactSourceTable().Refresh();
  EXPECT_TRUE(repository.CheckDataSourceValidity());
  EXPECT_EQ(repository.InvalidDataSourcesList().Count(), 0);
  EXPECT_FALSE(repository.InvalidDataSourcesFound);

  // Without the repository's tables nothing can be probed.
  repository.FactSourceTable().Close();
  EXPECT_FALSE(repository.CheckDataSourceValidity());
  EXPECT_TRUE(repository.InvalidDataSourcesFound);
}

}  // namespace
