// The two programs list the cubes of one repository alike: the same cubes
// in the same order, each with the same data source, date filter, icon and
// stored layout bytes, from a repository an older program left with a data
// source table without a key (one key on two rows), cubes without their
// data source, and a layout whose bytes are no text.

#include <algorithm>
#include <string>
#include <vector>

#include "desktop/forms/main_form.h"
#include "platform/db/field_buffer.h"
#include "service/container/cube_container.h"
#include "tests/desktop/forms/desktop_fixture.h"

namespace plxtest {
namespace {

class CubeListsTest : public DesktopTest {};

struct TListed {
  std::string CubeID, Description, SqlQuery, FilterExpression;
  std::int32_t FactSourceID = 0, Icon = 0;
  std::vector<std::uint8_t> Layout;
  bool operator==(const TListed&) const = default;
};

std::vector<TListed> Listed(const TCubeInfoList& AList) {
  std::vector<TListed> out;
  for (int i = 0; i < AList.Count(); ++i) {
    const TCubeInfo& c = *AList.Items(i);
    out.push_back({c.CubeID, c.Description, c.SqlQuery, c.FilterExpression, c.FactSourceID,
                   c.CubeIconIndex, c.CubeObject().Bytes()});
  }
  return out;
}

TEST_F(CubeListsTest, BothProgramsListTheSameCubesWithTheSameLayouts) {
  MakeLocalProgram();
  {
    plat::db::SqliteConnection c(Dir + "Pellandrix.spn");
    c.Open();
    c.ExecSQL("DROP TABLE FactSources");
    c.ExecSQL("CREATE TABLE FactSources (FactSourceID int, Name varchar(100), SqlQuery text)");
    c.ExecSQL(
        "INSERT INTO FactSources VALUES (2, 'Stock', 'SELECT 2'), (1, 'Orders', 'SELECT 1'), "
        "(1, 'Orders again', 'SELECT 11')");
    c.ExecSQL("DELETE FROM CubeInfos");
    // A layout document, then the zero tail of its block and bytes no text has.
    const std::string document = "<slice/>";
    std::vector<std::uint8_t> layout(8192, 0);
    std::copy(document.begin(), document.end(), layout.begin());
    layout[8190] = 0xFF;
    layout[8191] = 0xC3;
    plat::db::Params p;
    p.Set("Layout", plat::db::BytesToVariant(layout));
    c.ExecSQL(
        "INSERT INTO CubeInfos (AutoID, CubeID, CubeDescription, FactSourceID, CubeIcon, "
        "CubeObject, FilterExpression) VALUES "
        "(1, 'Sales', 'by month', 1, NULL, :Layout, ''), "
        "(2, 'Stock', 'levels', 2, 4, NULL, '01/06/2019 > Day < 30/06/2019'), "
        "(3, 'Orphan', 'source gone', 9, 0, NULL, ''), "
        "(4, 'Loose', 'no source', NULL, 0, NULL, ''), "
        "(5, 'sales', 'in other letters', 1, 2, :Layout, '')",
        p);
  }
  Start();
  Desktop->Repository().FillCubeInfoList();
  const std::vector<TListed> desktop = Listed(Desktop->Repository().CubeList());
  TCubeContainer service(*Settings);
  const std::vector<TListed> served = Listed(service.CubeList);

  ASSERT_EQ(desktop.size(), 3u);
  EXPECT_EQ(desktop, served);
  EXPECT_EQ(desktop[0].CubeID, "Sales");
  EXPECT_EQ(desktop[0].Layout.size(), 8192u);
  EXPECT_EQ(desktop[0].Layout[8190], 0xFF);
  EXPECT_EQ(desktop[1].CubeID, "Stock");
  EXPECT_EQ(desktop[1].FilterExpression, "01/06/2019 > Day < 30/06/2019");
  EXPECT_EQ(desktop[1].Icon, 4);
  EXPECT_EQ(desktop[2].CubeID, "sales");
  // The key's first row, in both.
  EXPECT_EQ(desktop[0].SqlQuery, desktop[2].SqlQuery);
  EXPECT_EQ(served[0].SqlQuery, "SELECT 1");
}

}  // namespace
}  // namespace plxtest
