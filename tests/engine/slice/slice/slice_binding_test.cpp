// A slice bound to a cube and a filter manager, following them through
// their lives.

#include <gtest/gtest.h>

#include <type_traits>

#include "engine/cube/base/script_code.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/script/interpreter.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

using TKinds = TplxChangesInSlice;

// The steps the probe reports for a complete rebuild. They are compared as one text, so their
// order counts as much as their presence.
const char* cCreate =
    "create, destroy, fill X, fill Y, order X, order Y, tree X, tree Y, matrix, visible X, "
    "visible Y";

TEST(SliceBinding, ANewSliceHasItsOwnFilterManagerAndNoLayout) {
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  ASSERT_NE(slice->FilterManager(), nullptr);
  // Ownership marks the manager a slice made for itself. The tests below use it to tell that one
  // from a manager handed in from outside.
  EXPECT_EQ(slice->FilterManager()->Owner(), slice.get());
  EXPECT_EQ(slice->Cube(), nullptr);
  EXPECT_FALSE(slice->Active());
  EXPECT_EQ(slice->SliceFieldCount(), 0);
  // The measures container is placed inside the page container, at position 0, even before there
  // is any layout.
  EXPECT_EQ(slice->MeasuresContainer()->Container(), slice->PageContainer());
  EXPECT_EQ(slice->MeasuresContainer()->Position(), 0);
  EXPECT_EQ(slice->FieldsOrder(), plfloByFieldDisplayLabel);
  EXPECT_EQ(slice->DefaultColWidth(), plDefaultSettingsStore().ColWidth());
  EXPECT_EQ(slice->DefaultRowHeight(), plDefaultSettingsStore().RowHeight());
  EXPECT_EQ(slice->PopupWidthDefault(), 120);
  EXPECT_TRUE(slice->AutoUVFilter());
  EXPECT_TRUE(slice->HideTotalForSingleValue());
  EXPECT_FALSE(slice->ClearUnattachedFieldsFilter());
  EXPECT_FALSE(slice->HaveLayout());
  EXPECT_EQ(slice->ColCount(), 0);
  EXPECT_EQ(slice->ChangeCount(), 0);
  // The script starts as the empty program of its language.
  TplxScriptCode empty;
  // The expected text comes from plxEmptyCode, so this test does not repeat the wording of the
  // empty program.
  plxEmptyCode(empty, "PascalScript");
  EXPECT_EQ(slice->GetScriptLanguage(), "PascalScript");
  EXPECT_EQ(slice->GetScript()->Text(), empty.Text());
}

TEST(SliceBinding, BindingBuildsTheSliceFieldsOnlyFromAnActiveCube) {
  TDemoCube demo;
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  // The probe is attached before the cube, so that it hears the binding itself.
  TplxOwned<TSliceProbe> probe = plxCreate<TSliceProbe>(slice.get());
  slice->SetCube(demo.cube.get());
  ASSERT_EQ(probe->Heard.size(), 1u);
  // The cube is still closed. Binding it announces only a teardown and builds no slice fields,
  // though the filter manager already points to the cube.
  EXPECT_EQ(probe->Heard[0].Steps, "destroy");
  EXPECT_EQ(probe->Heard[0].Regions, TplxRegionsOfField{});
  EXPECT_EQ(slice->SliceFieldCount(), 0);
  EXPECT_TRUE(slice->CubeIsEqual(demo.cube.get()));
  EXPECT_EQ(slice->FilterManager()->Cube(), static_cast<TplxFilterCube*>(demo.cube.get()));

  // The reset makes the notice caused by Open the only one in the list.
  probe->Reset();
  demo.cube->Open();
  ASSERT_EQ(probe->Heard.size(), 1u);
  EXPECT_EQ(probe->Heard[0].Type, scht_All);
  EXPECT_EQ(probe->Heard[0].Changes, TKinds{chs_FilterManagerChanged});
  EXPECT_EQ(probe->Heard[0].Steps, cCreate);
  EXPECT_EQ(slice->SliceFieldCount(), 9);
  EXPECT_TRUE(slice->Active());
  EXPECT_EQ(slice->XAxisContainer()->Fields()->Count(), 0);
  // The layout is empty, yet the filter manager already counts all six demo records as passing.
  EXPECT_EQ(slice->FilterManager()->GoodRecCount(), 6);
}

TEST(SliceBinding, TheSliceFollowsItsCubeThroughItsLife) {
  TSliceOnDemo t;
  t.X()->InsertField(t.Field("Region"), 0, "", "", true);
  t.Page()->AddFilterField(t.Field("Customer"), "", "");
  t.Measures()->AddMeasure(t.Field("Amount"), "Sum of Amount", "", af_Sum);
  TplxCube& cube = *t.demo.cube;
  // Steps has one entry for each notice expected from the edit; Fields and HasCustomer describe
  // the slice after it.
  struct TCase {
    const char* Name;
    std::function<void()> Edit;
    std::vector<const char*> Steps;
    std::int32_t Fields;
    bool HasCustomer;
  };
  // A refresh rebuilds from the data source, then reads the layout back.
  t.probe->Reset();
  cube.Refresh(false);
  // Refresh gives three notices: the teardown, the rebuild and the load of the saved layout. The
  // last one is why Region, Customer and the measure are still in place, unlike after the edits in
  // the table below.
  ASSERT_EQ(t.probe->Heard.size(), 3u);
  EXPECT_EQ(t.probe->Heard[0].Steps, "destroy");
  EXPECT_EQ(t.probe->Heard[1].Steps, cCreate);
  EXPECT_TRUE(t.probe->Heard[2].Changes.Contains(chs_Load));
  EXPECT_EQ(t.Names(t.X()), std::vector<std::string>{"Region"});
  EXPECT_EQ(t.Names(t.Page()), std::vector<std::string>{"Customer"});
  EXPECT_EQ(t.Measures()->GetCount(), 1);
  // The cases run in this order on one cube, each starting where the last one ended. The slice has
  // 9 fields after the append, 8 after the deletion, none while the cube is closed and 9 again
  // once it is open.
  const TCase cases[] = {
      {"append",
       [&] {
         t.demo.AddSale(2024, 4, 1, "North", "Bolt", "Hardware", "Eve", 1, 10.0);
         cube.AppendData();
       },
       {cCreate},
       9,
       true},
      {"a field deleted", [&] { cube.DeleteField("Customer"); }, {cCreate}, 8, false},
      {"close", [&] { cube.Close(); }, {"destroy"}, 0, false},
      // The data source still has the column.
      {"open", [&] { cube.Open(); }, {cCreate}, 9, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Without the reset, the notices of earlier cases would be counted against this one.
    t.probe->Reset();
    c.Edit();
    ASSERT_EQ(t.probe->Heard.size(), c.Steps.size());
    for (std::size_t i = 0; i < c.Steps.size(); ++i) {
      EXPECT_EQ(t.probe->Heard[i].Steps, c.Steps[i]);
      EXPECT_EQ(t.probe->Heard[i].Changes, TKinds{chs_FilterManagerChanged});
    }
    EXPECT_EQ(t.slice->SliceFieldCount(), c.Fields);
    EXPECT_EQ(t.slice->SliceFieldByName("Customer") != nullptr, c.HasCustomer);
    ExpectFieldsOfCube(*t.slice, cube);
    // A whole-cube change empties the layout.
    EXPECT_EQ(t.X()->Fields()->Count(), 0);
    EXPECT_EQ(t.Page()->Fields()->Count(), 0);
    EXPECT_EQ(t.Measures()->GetCount(), 0);
    // A count of zero means that no bracket of grouped changes was left open by the edit.
    EXPECT_EQ(t.slice->ChangeCount(), 0);
  }
  // The appended sale is in North, a region that was there already, so there are still four
  // distinct regions although the records went from 6 to 7.
  EXPECT_EQ(t.Field("Region")->UVCount(), 4);
  EXPECT_EQ(t.slice->FilterManager()->GoodRecCount(), 7);
}

TEST(SliceBinding, ADatePartRemovedFromTheCubeLeavesEveryRegionFirst) {
  TSliceOnDemo t;
  t.X()->InsertField(t.Field("#Month_OrderDate"), 0, "", "", true);
  t.X()->InsertField(t.Field("Region"), 1, "", "", true);
  t.Measures()->AddMeasure(t.Field("#Month_OrderDate"), "Months", "", af_Count);
  // The date field is the first field of the cube; RemoveDatePath and AddDatePath need it in its
  // common type.
  auto* date = dynamic_cast<TplxCommonUVField*>(plxField(*t.demo.cube->Fields(), 0));
  t.probe->Reset();
  t.demo.cube->RemoveDatePath(date, odt_Month);
  // The removal while the part exists, then the rows that pass.
  ASSERT_EQ(t.probe->Heard.size(), 2u);
  // The month was on the columns and in a measure, so one notice names both regions.
  EXPECT_EQ(t.probe->Heard[0].Changes, (TKinds{chs_CapXAxis, chs_CapMeasures}));
  EXPECT_EQ(t.probe->Heard[1].Changes, TKinds{chs_FiltersChanged});
  EXPECT_EQ(t.slice->ChangeCount(), 0);
  // One of the nine slice fields is gone.
  EXPECT_EQ(t.slice->SliceFieldCount(), 8);
  EXPECT_EQ(t.Field("#Month_OrderDate"), nullptr);
  EXPECT_EQ(t.Names(t.X()), (std::vector<std::string>{"Region"}));
  // The measure stays and counts records.
  ASSERT_EQ(t.Measures()->GetCount(), 1);
  // The measure lost its field but not its place.
  EXPECT_EQ(t.Measures()->GetMeasure(0)->SliceField(), nullptr);

  t.probe->Reset();
  t.demo.cube->AddDatePath(date, odt_Month);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, (TKinds{chs_XAxis, chs_YAxis, chs_Page, chs_Fact}));
  ASSERT_EQ(t.slice->SliceFieldCount(), 9);
  // The field that comes back is appended at the end, with index 8, and has a filter field of its
  // own again.
  EXPECT_EQ(t.slice->SliceField(8)->FieldName(), "#Month_OrderDate");
  EXPECT_NE(dynamic_cast<TplxCommonSliceCubeField*>(t.slice->SliceField(8))->CubeFieldFilter(),
            nullptr);
}

TEST(SliceBinding, AFilterManagerOfAnotherCubeIsRefused) {
  TSliceOnDemo t;
  TDemoCube other;
  other.cube->Open();
  TplxOwned<TplxFilterManager> foreign = plxCreate<TplxFilterManager>(nullptr);
  // This manager is bound to another cube before the slice sees it, which is the reason for the
  // refusal.
  foreign->SetCube(other.cube.get());
  TplxFilterManager* own = t.slice->FilterManager();
  t.probe->Reset();
  t.slice->SetFilterManager(foreign.get());
  // A refusal leaves no trace: the old manager stays, nothing is announced and the foreign manager
  // does not gain the slice as a listener.
  EXPECT_EQ(t.slice->FilterManager(), own);
  EXPECT_TRUE(t.probe->Heard.empty());
  EXPECT_FALSE(foreign->ListnersManager()->Contains(t.slice.get()));

  // None gives a fresh own manager on the same cube.
  t.slice->SetFilterManager(nullptr);
  ASSERT_NE(t.slice->FilterManager(), nullptr);
  // The replacement is owned by the slice, and the slice fields are all there after the exchange.
  EXPECT_EQ(t.slice->FilterManager()->Owner(), t.slice.get());
  EXPECT_EQ(t.slice->FilterManager()->Cube(), static_cast<TplxFilterCube*>(t.demo.cube.get()));
  EXPECT_EQ(t.slice->SliceFieldCount(), 9);

  // A slice without a cube takes the cube of the manager it is given.
  TplxOwned<TplxSlice> second = plxCreate<TplxSlice>(nullptr);
  second->SetFilterManager(foreign.get());
  EXPECT_EQ(second->Cube(), other.cube.get());
  EXPECT_EQ(second->SliceFieldCount(), 9);
  // A manager moved to another cube lets go of the slices of the old one.
  foreign->SetCube(t.demo.cube.get());
  // The second slice gets a manager of its own in place of the one that left, and keeps its cube.
  EXPECT_NE(second->FilterManager(), foreign.get());
  EXPECT_EQ(second->FilterManager()->Owner(), second.get());
  EXPECT_EQ(second->Cube(), other.cube.get());
}

TEST(SliceBinding, AForeignManagerIsBoundToTheSlicesCubeAndItsEndIsNoticed) {
  TSliceOnDemo t;
  TplxOwned<TplxFilterManager> foreign = plxCreate<TplxFilterManager>(nullptr);
  t.slice->SetFilterManager(foreign.get());
  EXPECT_EQ(t.slice->FilterManager(), foreign.get());
  // The manager had no cube, so there is nothing to conflict with: it takes the slice's cube and
  // is opened on it.
  EXPECT_EQ(foreign->Cube(), static_cast<TplxFilterCube*>(t.demo.cube.get()));
  EXPECT_TRUE(foreign->Opened());
  // The manager is destroyed while the slice still uses it. The slice must notice that and make
  // its own, or FilterManager would return a dangling pointer.
  foreign.reset();
  ASSERT_NE(t.slice->FilterManager(), nullptr);
  EXPECT_EQ(t.slice->FilterManager()->Owner(), t.slice.get());
  EXPECT_EQ(t.slice->SliceFieldCount(), 9);
  t.probe->Reset();
  t.slice->SetHideColZeros(true);
  // One notice for an ordinary change shows that the slice still works after the exchange.
  EXPECT_EQ(t.probe->Heard.size(), 1u);
}

TEST(SliceBinding, ACubeThatGoesFirstLeavesTheSliceWithoutOne) {
  TSliceOnDemo t;
  t.X()->InsertField(t.Field("Region"), 0, "", "", true);
  // The cube is destroyed before the slice. Slice fields, layout and the cube of the filter
  // manager must all be released, since they refer to a cube that no longer exists.
  t.demo.cube.reset();
  EXPECT_EQ(t.slice->Cube(), nullptr);
  EXPECT_EQ(t.slice->SliceFieldCount(), 0);
  EXPECT_EQ(t.X()->Fields()->Count(), 0);
  EXPECT_EQ(t.slice->FilterManager()->Cube(), nullptr);
  t.probe->Reset();
  t.slice->SetHideColZeros(true);
  // Without a cube the slice still accepts a setting and announces it once.
  EXPECT_EQ(t.probe->Heard.size(), 1u);
}

TEST(SliceBinding, ASliceThatGoesFirstLeavesNoListenerBehind) {
  TDemoCube demo;
  demo.cube->Open();
  // The count is taken after opening and before the slice exists, so listeners the cube has for
  // other reasons do not matter.
  const int before = demo.cube->ListnersManager()->Count();
  {
    TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
    slice->SetCube(demo.cube.get());
    // Binding adds exactly one listener and one entry in the slices manager. Both must be gone
    // after the inner block, or the cube would go on notifying a destroyed slice.
    EXPECT_EQ(demo.cube->ListnersManager()->Count(), before + 1);
    EXPECT_EQ(demo.cube->SlicesManager()->Count(), 1);
  }
  EXPECT_EQ(demo.cube->ListnersManager()->Count(), before);
  EXPECT_EQ(demo.cube->SlicesManager()->Count(), 0);
}

TEST(SliceBinding, TheCommonScriptAndItsTickAreTheCubes) {
  TSliceOnDemo t;
  // Checked at compile time, so a narrower tick type would stop the build.
  static_assert(std::is_same_v<decltype(t.slice->GetCommonScriptChangedTick()), std::uint64_t>);
  EXPECT_EQ(t.slice->GetCommonScript(), t.demo.cube->GetCommonScript());
  const std::uint64_t before = t.slice->GetCommonScriptChangedTick();
  // The line is added to the list in place, with no call on the cube or the slice. The tick must
  // rise all the same, because it is what shows an edit of the common script.
  t.demo.cube->GetCommonScript()->Add("// shared");
  const std::uint64_t after = t.slice->GetCommonScriptChangedTick();
  EXPECT_GT(after, before);
  EXPECT_EQ(after, t.demo.cube->GetCommonScriptChangedTick());
  // Without a cube there is none.
  TplxOwned<TplxSlice> bare = plxCreate<TplxSlice>(nullptr);
  EXPECT_EQ(bare->GetCommonScript(), nullptr);
  // With no cube the tick is 0 and the script pointer is null, so a caller has to check the
  // pointer first.
  EXPECT_EQ(bare->GetCommonScriptChangedTick(), 0u);
}

TEST(SliceBinding, ScriptLinesAndClear) {
  TSliceOnDemo t;
  plat::StringList lines;
  lines.Add("begin");
  lines.Add("end.");
  t.slice->SetScript(lines);
  // Text ends every line with CR LF, the last one included.
  EXPECT_EQ(t.slice->GetScript()->Text(), "begin\r\nend.\r\n");
  t.slice->SetScriptLanguage("C++Script");
  EXPECT_EQ(t.slice->GetScriptLanguage(), "C++Script");
  t.X()->InsertField(t.Field("Region"), 0, "", "", true);
  // Clear restores the empty program of the language in use, here C++Script and not the default.
  // It empties the layout, but the nine slice fields remain because the cube is still bound.
  t.slice->Clear();
  TplxScriptCode empty;
  plxEmptyCode(empty, "C++Script");
  EXPECT_EQ(t.slice->GetScript()->Text(), empty.Text());
  EXPECT_EQ(t.X()->Fields()->Count(), 0);
  EXPECT_EQ(t.slice->SliceFieldCount(), 9);
  t.slice->SetScriptLanguage("");
  EXPECT_EQ(t.slice->GetScriptLanguage(), "PascalScript");

  // A slice that was read from a form hands its interpreter to the application.
  IplInterpreter* handed = nullptr;
  t.slice->OnInterpreterCreated = [&](TComponent* ASender, IplInterpreter* AInterpreter) {
    EXPECT_EQ(ASender, t.slice.get());
    handed = AInterpreter;
  };
  // These two calls stand for reading from a form. The event is raised by the time Loaded returns,
  // and handed stays null until then.
  t.slice->BeginLoading();
  t.slice->Loaded();
  EXPECT_EQ(handed, t.slice->Interpreter());
}

TEST(SliceBinding, SettingsApplyToTheAxesAndTheirFieldsInOneChange) {
  TSliceOnDemo t;
  t.X()->InsertField(t.Field("Region"), 0, "", "", true);
  t.Page()->AddFilterField(t.Field("Customer"), "", "");
  TplxSliceDefaultSettings settings = t.slice->Settings();
  // The axis settings are edited in a local copy, which has to be stored back in the slice
  // settings to have any effect.
  TplxAxisDefaultSettings x = settings.XAxisSettings();
  x.SetGrandTotalPosition(pltp_After);
  settings.SetXAxisSettings(x);
  TplxAxisFieldDefaultSettings fields;
  fields.SetSortDirection(plsd_Desc);
  fields.SetTotalPosition(pltp_Hide);
  settings.SetAxisFieldSettings(fields);
  t.probe->Reset();
  t.slice->SetSettings(settings);
  EXPECT_EQ(t.X()->GrandTotalPosition(), pltp_After);
  EXPECT_EQ(t.X()->Fields()->Items(0)->SortDirection(), plsd_Desc);
  EXPECT_EQ(t.X()->Fields()->Items(0)->TotalPosition(), pltp_Hide);
  // The field settings apply to the page field too, not only to the fields of the axes.
  EXPECT_EQ(t.Page()->Fields()->Items(0)->SortDirection(), plsd_Desc);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  // Several settings changed but one notice gathers them all. No kind for the rows is in it.
  EXPECT_EQ(t.probe->Heard[0].Changes, (TKinds{chs_XTotalPosition, chs_XSortDirection, chs_None}));
  // A new axis field takes the defaults.
  t.Y()->InsertField(t.Field("Product"), 0, "", "", true);
  EXPECT_EQ(t.Y()->Fields()->Items(0)->SortDirection(), plsd_Desc);
}

TEST(SliceBinding, SelectionIsStoredAsCellsAndShownThroughTheVisibleLists) {
  TSliceOnDemo t;
  // The coordinates are cells and are stored as given, without being checked against the empty
  // slice.
  t.slice->InternalSetSelected(1, 2, 3, -1, 0);
  EXPECT_EQ(t.slice->SelectedMeasure(), 1);
  EXPECT_EQ(t.slice->SelectedColCell(), 2);
  EXPECT_EQ(t.slice->SelectedRowCell(), 3);
  EXPECT_EQ(t.slice->SelectedRowAdditionalTotal(), 0);
  // No visible positions are listed yet: none stands for the cell.
  EXPECT_EQ(t.slice->SelectedCol(), 0);
  // The same selection given as visible positions. No positions are listed, so position 4 leads to
  // no cell and gives -1, and the row's additional total goes from 0 back to -1.
  t.slice->InternalSetSelectedVis(0, 4, 4);
  EXPECT_EQ(t.slice->SelectedColCell(), -1);
  EXPECT_EQ(t.slice->SelectedRowAdditionalTotal(), -1);
}

}  // namespace
