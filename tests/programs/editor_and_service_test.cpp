// The two programs over one program folder: what the desktop's cube editor
// saves, the service's container opens as an operation of the service does,
// and a layout the service saves while the cube is open in the editor is
// neither lost nor silently replaced. Message boxes are captured.

#include <memory>
#include <string>
#include <vector>

#include "desktop/editor/cube_editor.h"
#include "service/container/cube_container.h"
#include "service/container/cube_edits.h"
#include "service/container/cube_opener.h"
#include "tests/desktop/editor/cube_editor_fixture.h"

namespace plxtest {
namespace {

using plat::widgets::testing::TMessageCapture;

class EditorAndServiceTest : public CubeEditorTest {};

TEST_F(EditorAndServiceTest, TheServiceOpensTheCubeWithTheLayoutAndCacheFileSavedHere) {
  UseSqliteFacts();
  SetFactSql("SELECT * FROM Sales");
  StartEditor();
  Settings->UseCaching = true;
  TMessageCapture box;
  Open();
  SetJune("OrderDate");
  Editor->Action("actProcessCube")->trigger();
  LayOutAndSave();
  Editor->Close();
  EXPECT_TRUE(box.Texts().empty());
  // The service's container over the same program folder, for an
  // administrator: the cube from the cache file (June only) with the layout.
  TUserInfo admin;
  admin.UserGroup().IsAdmin = true;
  TCubeContainer container(*Settings);
  container.SetUserInfo(&admin);
  container.RefreshDbData(admin);
  Facts->ExecSQL("DELETE FROM Sales");
  const TOpenedCube opened = TCubeOpener(container).OpenCube("Sales");
  EXPECT_EQ(opened.Cube().SourceHolder()->RecordsCount(), 4);
  TplxSlice& slice = opened.Slice();
  ASSERT_EQ(slice.YAxisContainer()->Fields()->Count(), 1);
  EXPECT_EQ(slice.YAxisContainer()->Fields()->Items(0)->SliceField()->FieldName(), "Region");
  ASSERT_EQ(slice.MeasuresContainer()->GetCount(), 1);
  EXPECT_EQ(slice.MeasuresContainer()->GetMeasure(0)->Caption(), "Amount");
}

// The service saves a layout of the cube while it is open here: the save
// that follows tells the user and keeps both layouts; a second one replaces
// the service's on purpose.
TEST_F(EditorAndServiceTest, ASaveAfterTheServiceSavedTellsTheUserAndLosesNoLayout) {
  TMessageCapture box;
  OpenProcessedSales();
  // The service's container as an administrator's call has it.
  TUserInfo admin;
  admin.UserGroup().IsAdmin = true;
  const auto service = [&] {
    auto container = std::make_unique<TCubeContainer>(*Settings);
    container->SetUserInfo(&admin);
    container->RefreshDbData(admin);
    return container;
  };
  const auto columns = [&] {
    return TCubeEdits(*service()).GetCubeDimensions("Sales", TCubeItemAxis::mpColumn);
  };
  TCubeDimension region;
  region.FieldName = "Region";
  region.Width = 90;
  TCubeEdits(*service()).AddDimensionsToCube("Sales", region, TCubeItemAxis::mpColumn);
  const std::vector<std::uint8_t> services = StoredLayout();
  ASSERT_EQ(columns(), TStringArray{"RegionDim"});

  TplxSlice& s = *Editor->Slice();
  {
    TplxSliceBracket bracket(&s);
    s.YAxisContainer()->InsertField(s.SliceFieldByName("Region"), 0, "", "", true);
    bracket.Close({});
  }
  Editor->Action("actSaveCube")->trigger();
  ASSERT_EQ(box.Texts().size(), 1u);
  EXPECT_EQ(box.Texts()[0].rfind(Desktop->Messages().ErrorSavingCube + "\r\n", 0), 0u);
  EXPECT_NE(box.Texts()[0].find("saved a layout of cube Sales after it was opened here"),
            std::string::npos);
  EXPECT_TRUE(Editor->IsSliceChanged());
  EXPECT_EQ(s.YAxisContainer()->Fields()->Count(), 1);
  EXPECT_EQ(StoredLayout(), services);

  // Told, the user saves again: this layout replaces the service's.
  Editor->Action("actSaveCube")->trigger();
  EXPECT_EQ(box.Texts().size(), 1u);
  EXPECT_FALSE(Editor->IsSliceChanged());
  EXPECT_NE(StoredLayout(), services);
  EXPECT_TRUE(columns().empty());
}

}  // namespace
}  // namespace plxtest
