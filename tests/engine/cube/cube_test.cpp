/*
 * Drives a cube through opening, closing, appending, refreshing and field changes, and checks the
 * rows, dictionaries and alerts that result. The tests work on a small sales cube over an
 * in-memory table, with a recorder that collects the alerts; many clear it just before the step
 * they watch. Changes inside StartChange and StopChange are gathered and sent as one alert by the
 * outermost close, while opening, closing and a new caption are announced directly. Rows refer to
 * sorted dictionaries by index, so after each insertion or rollback entry i must still carry Index
 * i.
 */
#include "engine/cube/cube.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/cube/base/errors.h"
#include "engine/cube/fields/split_manager.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/cube/source/source_record.h"
#include "engine/cube/values/unique_values.h"
#include "tests/engine/cube/cube_test_support.h"

using namespace plx_cube_test;

namespace {

// A bare braced list cannot be an argument of EXPECT_EQ, so expected sets go through this call.
// S({}) is the empty set.
TplxChangesInCube S(std::initializer_list<TplxChangeInCube> AKinds) {
  return TplxChangesInCube(AKinds);
}

}  // namespace

TEST(Cube, DefaultsAndStateOfANewCube) {
  TSalesCube t;
  EXPECT_EQ(t.cube->CubeState(), plst_NotActive);
  EXPECT_FALSE(t.cube->Active());
  EXPECT_EQ(t.cube->CubeFileCompressionLevel(), clMax);
  EXPECT_TRUE(t.cube->DayOfWeekISO8601());
  EXPECT_TRUE(t.cube->WeekNumberISO8601());
  EXPECT_FALSE(t.cube->SkipFieldsWithError());
  // The field list and the row store exist before the first Open, so callers may ask them for
  // counts at any time.
  ASSERT_NE(t.cube->Fields(), nullptr);
  EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 0);
  // Close, refresh and append of an inactive cube do nothing and send nothing.
  t.cube->Close();
  t.cube->Refresh(false);
  t.cube->AppendData();
  EXPECT_TRUE(t.recorder->alerts.empty());
}

// The alert a closing bracket sends, by what the bracket gathered.
TEST(Cube, StopChangeDerivesTheAlertFromTheGatheredKinds) {
  TSalesCube t;
  t.cube->Open();
  TplxCommonUVField* master = t.Field(0);
  TplxCubeField* m = plxCubeFieldOf(master);
  // In is what the bracket is closed with; the other members describe the alert that must come
  // out.
  struct Case {
    TplxChangesInCube In;
    bool Splits;
    TplxChangesInCube Out;
    TplxCubeChangeType Type;
    std::int32_t FieldIndex;
    TplxCubeField* Master;
    std::int32_t SplitIndex;
  };
  // Each case closes with field index 0, the same master and split index 1, so the table shows
  // which of them survive. A deleted field keeps only its index, changed splits keep index and
  // master, and the one-split kinds keep all three. Where the expected type comes from
  // CubeChangeTypeOfChanges, the test checks only that the alert agrees with that function.
  const Case cases[] = {
      {S({}), true, S({}), ccht_All, -1, nullptr, -1},
      {S({chc_AddedFields}), false, S({chc_AddedFields}), ccht_FieldList, -1, nullptr, -1},
      {S({chc_DeletedField}), false, S({chc_DeletedField}), ccht_FieldList, 0, nullptr, -1},
      {S({chc_GroupsChanged}), false, S({chc_GroupsChanged}),
       CubeChangeTypeOfChanges(S({chc_GroupsChanged})), 0, nullptr, -1},
      {S({chc_ChangedSplits}), true, S({chc_ChangedSplits}), ccht_FieldList, 0, m, -1},
      {S({chc_AddedOneSplit}), true, S({chc_AddedOneSplit}), ccht_OneSplit, 0, m, 1},
      {S({chc_DeletingOneSplit}), true, S({chc_DeletingOneSplit}), ccht_OneSplit, 0, m, 1},
      {S({chc_DeletedOneSplit}), true, S({chc_DeletedOneSplit}), ccht_OneSplit, 0, m, 1},
      // Two index-carrying kinds: the list changed as a whole.
      {S({chc_DeletedField, chc_GroupsChanged}), false,
       S({chc_DeletedField, chc_GroupsChanged, chc_FieldsList}), ccht_All, -1, nullptr, -1},
      {S({chc_AddedOneSplit, chc_DeletedOneSplit}), false,
       S({chc_AddedOneSplit, chc_DeletedOneSplit, chc_FieldsList}), ccht_All, -1, nullptr, -1},
      {S({chc_FieldsList}), false, S({chc_FieldsList}),
       CubeChangeTypeOfChanges(S({chc_FieldsList})), -1, nullptr, -1},
      {S({chc_FieldsList, chc_DeletedField}), false, S({chc_FieldsList, chc_DeletedField}),
       CubeChangeTypeOfChanges(S({chc_FieldsList, chc_DeletedField})), -1, nullptr, -1},
  };
  for (const Case& c : cases) {
    // Prints the bits of the input set on failure, which identifies the case in the table.
    SCOPED_TRACE(c.In.Bits());
    t.recorder->alerts.clear();
    t.cube->StartChange();
    t.cube->StopChange(c.In, 0, master, 1);
    ASSERT_EQ(t.recorder->alerts.size(), 1u);
    const TAlert& a = t.recorder->alerts[0];
    EXPECT_EQ(a.Splits, c.Splits);
    EXPECT_EQ(a.Set, c.Out);
    EXPECT_EQ(a.Type, c.Type);
    EXPECT_EQ(a.FieldIndex, c.FieldIndex);
    EXPECT_EQ(a.Master, c.Master);
    EXPECT_EQ(a.SplitIndex, c.SplitIndex);
  }
}

// The master is a pointer into a cube's own fields, so listeners of one cube must not receive a
// field of another. The split index makes no sense without its master and is dropped with it: 2
// goes in, -1 comes out.
TEST(Cube, AnAlertNeverNamesAMasterFieldOfAnotherCube) {
  TSalesCube t, other;
  t.cube->Open();
  other.cube->Open();
  t.recorder->alerts.clear();
  t.cube->StartChange();
  t.cube->StopChange({chc_AddedOneSplit}, 0, other.Field(0), 2);
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  EXPECT_EQ(t.recorder->alerts[0].Master, nullptr);
  EXPECT_EQ(t.recorder->alerts[0].SplitIndex, -1);
}

TEST(Cube, DirectAlertsAndBrackets) {
  TSalesCube t;
  // Counts the calls of the stop event, which belongs to brackets: the caption change below sends
  // an alert but leaves the count at 0.
  int stops = 0;
  t.cube->SetOnStopChange([&](TplxComponent*) { ++stops; });

  t.cube->SetCaption("Sales");
  t.cube->SetCaption("Sales");  // unchanged: nothing
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  EXPECT_EQ(t.recorder->alerts[0].Set, S({chc_Caption}));
  EXPECT_EQ(t.recorder->alerts[0].Type, ccht_NeedRedraw);
  EXPECT_EQ(t.recorder->alerts[0].FieldIndex, 0);
  EXPECT_FALSE(t.recorder->alerts[0].Splits);
  EXPECT_EQ(stops, 0);

  // Only the outermost close sends, with what both brackets gathered.
  t.recorder->alerts.clear();
  t.cube->StartChange();
  t.cube->StartChange();
  // An inner close only adds its kinds to what is gathered and sends nothing.
  t.cube->StopChange({chc_GroupsChanged}, 0, nullptr, -1);
  EXPECT_TRUE(t.recorder->alerts.empty());
  t.cube->StopChange({chc_DeletedField}, 1, nullptr, -1);
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  // Both kinds carry a field index, 0 from the inner close and 1 from the outer one. One alert
  // cannot name both, so the set gains chc_FieldsList.
  EXPECT_EQ(t.recorder->alerts[0].Set, S({chc_GroupsChanged, chc_DeletedField, chc_FieldsList}));
  EXPECT_EQ(stops, 1);

  // An unmatched close sends too; a raised semaphore mutes everything.
  t.cube->StopChange({}, -1, nullptr, -1);
  EXPECT_EQ(t.recorder->alerts.size(), 2u);
  // While the semaphore is above zero, a complete bracket passes without an alert. It has to
  // return to 0 before the open and close alerts below can be checked.
  t.cube->FChangeSemaphore = 1;
  t.cube->StartChange();
  t.cube->StopChange({chc_AddedFields}, -1, nullptr, -1);
  t.cube->FChangeSemaphore = 0;
  EXPECT_EQ(t.recorder->alerts.size(), 2u);

  // Open and close are announced directly.
  t.recorder->alerts.clear();
  t.cube->Open();
  t.cube->Open();  // already active: nothing
  t.cube->Close();
  // Two alerts for three calls: the second Open finds the cube active and stays silent.
  ASSERT_EQ(t.recorder->alerts.size(), 2u);
  EXPECT_EQ(t.recorder->alerts[0].Set, S({chc_AfterOpen}));
  EXPECT_EQ(t.recorder->alerts[0].Type, ccht_All);
  EXPECT_EQ(t.recorder->alerts[1].Set, S({chc_AfterClose}));
  // Closing also removes the fields, so field pointers taken while the cube was open must not be
  // used afterwards.
  EXPECT_EQ(t.cube->Fields()->Count(), 0);
}

TEST(Cube, OpensWithSortedDictionariesAndRows) {
  TSalesCube t(4);
  // Adds a fifth row without date or region, to see where Null goes in the dictionary.
  t.facts.AppendRow({plat::Variant(), plat::Variant(), plat::Variant(5.0)});
  std::vector<std::string> events;
  t.cube->BeforeOpen = [&](TplxCube*) { events.push_back("before"); };
  t.cube->AfterOpen = [&](TplxCube*) { events.push_back("after"); };
  t.cube->Open();
  ASSERT_TRUE(t.cube->Active());
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  ASSERT_EQ(t.cube->Fields()->Count(), 3);
  EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 5);
  TplxBaseUniqueValues* regions = t.UV(1);
  // Five rows give four entries, because North occurs twice and is stored once. Null takes index
  // 0, ahead of the sorted names.
  ASSERT_EQ(regions->Count(), 4);  // Null, East, North, South
  EXPECT_TRUE(regions->IsNull(0));
  EXPECT_EQ(regions->ValueAsVariantByIndex(1).AsString(), "East");
  EXPECT_EQ(regions->ValueAsVariantByIndex(3).AsString(), "South");
  const char* expected[] = {"North", "South", "East", "North"};
  // Reads through the dictionary, so it fails if sorting moved the entries without adjusting the
  // row indexes.
  for (int r = 0; r < 4; ++r) EXPECT_EQ(t.Cell(r, 1).AsString(), expected[r]);
  EXPECT_TRUE(t.Cell(4, 1).IsNull());
  EXPECT_EQ(t.cube->SourceHolder()->GetUniqueValueIndex(4, *t.Field(1)), 0);
  // Open activated the data set itself and so has to close it again.
  EXPECT_FALSE(t.facts.Active());  // the cube closed what it opened
}

TEST(Cube, ProgressEventsCountRowsFromZero) {
  // Zero rows is the edge case: the cube still becomes active with its three fields, but the
  // dictionaries are empty and no row event is sent.
  for (int rows : {0, 3}) {
    SCOPED_TRACE(rows);
    TSalesCube t(rows);
    std::vector<std::string> events;
    t.cube->OnProgressStart = [&](TplxCube*, TplxProgressType p, std::int32_t n) {
      EXPECT_EQ(p, plxpFetchingData);
      events.push_back("start " + std::to_string(n));
    };
    t.cube->OnProgress = [&](TplxCube*, TplxProgressType, std::int32_t n) {
      events.push_back(std::to_string(n));
    };
    t.cube->OnProgressStop = [&](TplxCube*, TplxProgressType, std::int32_t n) {
      events.push_back("stop " + std::to_string(n));
    };
    t.cube->Open();
    EXPECT_TRUE(t.cube->Active());
    // For three rows the expected list is "start 0", "0", "1", "2", "stop 0". Start and stop carry
    // 0 and not the row count, so a progress display cannot take its total from them.
    std::vector<std::string> want{"start 0"};
    for (int i = 0; i < rows; ++i) want.push_back(std::to_string(i));
    want.push_back("stop 0");
    EXPECT_EQ(events, want);
    EXPECT_EQ(t.cube->Fields()->Count(), 3);
    EXPECT_EQ(t.UV(1)->Count(), rows == 0 ? 0 : 3);
  }
}

TEST(Cube, AFailedDataSourceTestLeavesTheCubeInactive) {
  TSalesCube t;
  // One reference is good and one names a missing column, so the same setup serves both the
  // failing open and the one that skips bad fields.
  AddReference(*t.source, "Region");
  AddReference(*t.source, "NoSuchColumn");
  // The error is the coded one of explError, filled with the data source's message.
  std::string message;
  // Runs the data source's own test to get its message, then closes it so that the cube starts
  // from a closed source.
  t.source->Open();
  t.source->Test(message, false);
  t.source->Close();
  ASSERT_FALSE(message.empty());
  std::string expected;
  // Raises the same coded error on purpose to obtain its final text, which spares the test a copy
  // of the wording.
  try {
    RaiseplError(explError, {message});
  } catch (const EplError& e) {
    expected = e.what();
  }
  // If the coded text equalled the plain message, the comparison below could not tell whether the
  // cube wraps it.
  ASSERT_NE(expected, message);
  bool afterOpen = false;
  t.cube->AfterOpen = [&](TplxCube*) { afterOpen = true; };
  try {
    t.cube->Open();
    FAIL() << "no error";
  } catch (const EplError& e) {
    EXPECT_EQ(e.ErrorCode(), explError);
    EXPECT_EQ(std::string(e.what()), expected);
  }
  EXPECT_EQ(t.cube->CubeState(), plst_NotActive);
  EXPECT_FALSE(afterOpen);
  // The failed Open must close the data set, just as a successful one does.
  EXPECT_FALSE(t.facts.Active());
  EXPECT_TRUE(t.recorder->alerts.empty());
  // The row store has to survive the failure, empty but usable, because the same cube is opened
  // again below.
  ASSERT_NE(t.cube->SourceHolder(), nullptr);
  EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 0);

  // With SkipFieldsWithError the bad field is simply left out.
  t.cube->SetSkipFieldsWithError(true);
  // The same cube opens after the failure without being rebuilt; of the two references only Region
  // becomes a field.
  t.cube->Open();
  EXPECT_TRUE(t.cube->Active());
  EXPECT_EQ(t.cube->Fields()->Count(), 1);
}

TEST(Cube, AfterAllFieldsAreFilledInRowOrderAfterTheOthers) {
  TSalesCube t(3);
  AddReference(*t.source, "Region");
  TplxSourceField* custom = t.source->Fields()->Add();  // a new field is of the custom kind
  custom->DataField()->SetCubeFieldName("Seq");
  custom->DataField()->SetCubeFieldType(pldt_Integer);
  // The cast is valid only because a newly added field is of the custom kind. This flag moves the
  // field to the second pass, after the dictionaries of the others are complete.
  static_cast<TplxCustomSourceFieldProperties*>(custom->SourceFieldProperties())
      ->SetCalculateAfterAll(true);
  int calls = 0;
  bool regionsSorted = false;
  TSalesCube* tp = &t;
  // Runs once per row during the second pass, and looks at the Region dictionary from there to
  // prove that the first pass is finished.
  t.source->SetOnGetCustomValue(
      [&](TplxDataSource*, const std::string& AName, plat::Variant& AValue) {
        EXPECT_EQ(AName, "Seq");
        // The first-pass dictionary is already sorted and indexed.
        regionsSorted = tp->UV(0)->Count() == 3 && !tp->UV(0)->Loading();
        // Hands out 100, 99, 98 in row order. Falling values make the sorted order the reverse of
        // the row order, so mixing up the two would show.
        AValue = plat::Variant(100 - calls++);
        return true;
      });
  t.cube->Open();
  ASSERT_TRUE(t.cube->Active());
  EXPECT_TRUE(regionsSorted);
  EXPECT_EQ(calls, 3);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(t.Cell(r, 1).AsInteger(), 100 - r) << r;
  // Sorted: 98, 99, 100; row 0 holds the last entry.
  EXPECT_EQ(t.cube->SourceHolder()->GetUniqueValueIndex(0, *t.Field(1)), 2);
}

TEST(Cube, RemovingADatePartSendsTwoAlertsTheFirstWhileItExists) {
  TSalesCube t;
  t.source->SetDefaultDateSplitPaths({odt_Year, odt_Month});
  t.cube->Open();
  TplxCommonUVField* date = t.Field(0);
  ASSERT_NE(date->Fields(), nullptr);
  ASSERT_EQ(date->Fields()->Count(), 2);
  // Looks the part up by name and falls back to 1, the place of Month behind Year in the split
  // paths.
  const std::int32_t monthIndex = date->Fields()->FieldIndex("OrderDate.Month") >= 0
                                      ? date->Fields()->FieldIndex("OrderDate.Month")
                                      : 1;
  std::vector<int> partsSeen;
  t.recorder->alerts.clear();
  // Counts the parts at the moment of each alert, which is the only way to see whether the alert
  // comes before or after the removal.
  t.recorder->onAlert = [&](const TAlert&) { partsSeen.push_back(date->Fields()->Count()); };
  t.cube->RemoveDatePath(date, odt_Month);
  ASSERT_EQ(t.recorder->alerts.size(), 2u);
  // Two parts during the first alert and one during the second: listeners can still read the part
  // when they are told it is about to go.
  EXPECT_EQ(partsSeen, (std::vector<int>{2, 1}));
  for (int i = 0; i < 2; ++i) {
    const TAlert& a = t.recorder->alerts[i];
    EXPECT_TRUE(a.Splits);
    EXPECT_EQ(a.Type, ccht_OneSplit);
    EXPECT_EQ(a.FieldIndex, 0);
    EXPECT_EQ(a.Master, plxCubeFieldOf(date));
    // Both alerts carry the same index. In the second it names the place the part had, so it must
    // not be used to look the part up.
    EXPECT_EQ(a.SplitIndex, monthIndex);
  }
  EXPECT_EQ(t.recorder->alerts[0].Set, S({chc_DeletingOneSplit}));
  EXPECT_EQ(t.recorder->alerts[1].Set, S({chc_DeletedOneSplit}));

  // Removing it again, or from a field without parts, does nothing.
  t.recorder->alerts.clear();
  t.cube->RemoveDatePath(date, odt_Month);
  t.cube->RemoveDatePath(t.Field(1), odt_Year);
  EXPECT_TRUE(t.recorder->alerts.empty());

  // Adding it back fills it for every value.
  t.cube->AddDatePath(date, odt_Month);
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  EXPECT_EQ(t.recorder->alerts[0].Set, S({chc_AddedOneSplit}));
  EXPECT_EQ(date->Fields()->Count(), 2);
}

TEST(Cube, AddCFieldsFillsEveryRowWithSortedValues) {
  TSalesCube t(4);
  t.cube->Open();
  t.cube->OnGetCalcValue = [](TplxCube*, const std::string&, TplxSourceRecord& ARecord,
                              plat::Variant& AValue) {
    // The value is set even for row 2; the false result alone turns that row into Null.
    AValue = plat::Variant(-ARecord.RecNo());
    return ARecord.RecNo() != 2;  // row 2 has no value
  };
  TplxCFieldProperties p;
  p.FieldProperties.CubeFieldName = "Neg";
  p.FieldProperties.DataType = pldt_Integer;
  p.CFieldType = plft_Event;
  t.recorder->alerts.clear();
  t.cube->AddCFields({p});
  ASSERT_EQ(t.cube->Fields()->Count(), 4);
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  // The new field is not named by index: FieldIndex is -1, and listeners learn only that fields
  // were added.
  EXPECT_EQ(t.recorder->alerts[0].Set, S({chc_AddedFields}));
  EXPECT_EQ(t.recorder->alerts[0].FieldIndex, -1);
  TplxBaseUniqueValues* uv = t.UV(3);
  ASSERT_EQ(uv->Count(), 4);  // Null, -3, -1, 0
  EXPECT_TRUE(uv->IsNull(0));
  // After sorting, each entry must know its own position, since rows find their values by that
  // index.
  for (int i = 0; i < uv->Count(); ++i) EXPECT_EQ(uv->UValue(i)->Index, i);
  EXPECT_EQ(t.Cell(3, 3).AsInteger(), -3);
  EXPECT_TRUE(t.Cell(2, 3).IsNull());

  t.recorder->alerts.clear();
  // Index 7 is out of range and is ignored without an alert, so the single alert below belongs to
  // the deletion by name.
  t.cube->DeleteFieldAt(7);
  t.cube->DeleteField("Neg");
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  EXPECT_EQ(t.recorder->alerts[0].Set, S({chc_DeletedField}));
  // This is the index the field had before it was removed; the list has only three fields by now.
  EXPECT_EQ(t.recorder->alerts[0].FieldIndex, 3);
  EXPECT_EQ(t.cube->SourceHolder()->BaseFieldsCount(), 3);
}

TEST(Cube, AppendAddsRowsAndAnnouncesThem) {
  TSalesCube t(2);
  t.cube->Open();
  t.facts.AppendRow({plat::Variant(45010.0), plat::Variant("West"), plat::Variant(1.0)});
  t.recorder->alerts.clear();
  // Reads the whole data source again, not just the new row: two rows in the cube plus three in
  // the table make five, and West lands in row 4.
  t.cube->AppendData();
  ASSERT_TRUE(t.cube->Active());
  ASSERT_EQ(t.cube->SourceHolder()->RecordsCount(), 5);
  EXPECT_EQ(t.Cell(4, 1).AsString(), "West");
  EXPECT_EQ(t.Cell(0, 1).AsString(), "North");
  EXPECT_EQ(t.UV(1)->Count(), 3);  // North, South, West
  // West sorts behind North and South, so no index of the old rows moves here.
  for (int i = 0; i < t.UV(1)->Count(); ++i) EXPECT_EQ(t.UV(1)->UValue(i)->Index, i);
  ASSERT_EQ(t.recorder->alerts.size(), 1u);
  EXPECT_EQ(t.recorder->alerts[0].Set, S({chc_AppendedData}));
  EXPECT_EQ(t.recorder->alerts[0].Type, ccht_ChangesInData);
}

// An append works on the live dictionaries and rows, so an error halfway has to take back
// everything it added. Unlike an append from a cut stream, the cube stays active afterwards.
TEST(Cube, AnAppendThatFailsMidwayLeavesTheCubeAsItWas) {
  TSalesCube t(2);
  AddReference(*t.source, "Region");
  TplxSourceField* custom = t.source->Fields()->Add();
  custom->DataField()->SetCubeFieldName("Tag");
  custom->DataField()->SetCubeFieldType(pldt_Integer);
  int calls = 0;
  int failAt = -1;
  t.source->SetOnGetCustomValue([&](TplxDataSource*, const std::string&, plat::Variant& AValue) {
    // Compared before the counter rises, so the failing call hands out nothing. With -1 the
    // handler does not fail, which lets the first Open pass.
    if (calls == failAt) throw std::runtime_error("value source failed");
    AValue = plat::Variant(calls++);
    return true;
  });
  t.cube->Open();
  ASSERT_TRUE(t.cube->Active());
  t.facts.AppendRow({plat::Variant(45010.0), plat::Variant("West"), plat::Variant(1.0)});
  t.facts.AppendRow({plat::Variant(45011.0), plat::Variant("Central"), plat::Variant(2.0)});
  // Rows 0..3 are the first four of the append; it fails in its fourth row.
  failAt = calls + 3;
  t.recorder->alerts.clear();
  // The counter stands at 2 after Open, so failAt is 5. The append takes the tags 2, 3 and 4 and
  // throws in its fourth row, with new tags and rows already added.
  EXPECT_THROW(t.cube->AppendData(), std::runtime_error);
  EXPECT_EQ(t.cube->CubeState(), plst_Active);
  EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 2);
  EXPECT_EQ(t.UV(0)->Count(), 2);  // North, South
  EXPECT_EQ(t.UV(1)->Count(), 2);  // 0, 1
  // Taking the new entries out again must also restore the numbering of those that stay.
  for (int f = 0; f < 2; ++f)
    for (int i = 0; i < t.UV(f)->Count(); ++i) EXPECT_EQ(t.UV(f)->UValue(i)->Index, i);
  EXPECT_EQ(t.Cell(0, 0).AsString(), "North");
  EXPECT_EQ(t.Cell(1, 1).AsInteger(), 1);
  EXPECT_TRUE(t.recorder->alerts.empty());
  EXPECT_FALSE(t.facts.Active());
}

TEST(Cube, AnAppendThatLinksNothingChangesNothing) {
  TSalesCube t(2);
  t.cube->Open();
  TplxOwned<TplxDataSource> other = plxCreate<TplxDataSource>(nullptr);
  // Its only column matches no field of the cube, so the append has nothing to link.
  plat::db::MemoryDataSet facts2{{{"Other", FieldType::ftInteger}}};
  facts2.AppendRow({plat::Variant(1)});
  TplxOwned<TplxDBDataSet> db2 = plxCreate<TplxDBDataSet>(nullptr);
  db2->SetDataSet(&facts2);
  other->SetDataSet(db2.get());
  t.cube->SetDataSource(other.get());
  t.recorder->alerts.clear();
  t.cube->AppendData();
  // The cube ends inactive but keeps its two rows, and no alert tells listeners about the change
  // of state.
  EXPECT_EQ(t.cube->CubeState(), plst_NotActive);
  EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 2);
  EXPECT_TRUE(t.recorder->alerts.empty());
  t.cube->SetDataSource(nullptr);
}

TEST(Cube, ActiveReadFromAFormStreamOpensInLoaded) {
  TSalesCube t;
  t.cube->BeginLoading();
  // Between BeginLoading and Loaded the request is only remembered, because other properties may
  // still have to be read. Loaded then performs the Open.
  t.cube->SetActive(true);
  EXPECT_FALSE(t.cube->Active());
  t.cube->Loaded();
  EXPECT_TRUE(t.cube->Active());
}

TEST(Cube, ADestroyedDataSourceIsForgotten) {
  TSalesCube t;
  t.source.reset();
  // The cube must drop its pointer when the source is destroyed; otherwise the Open below would
  // use a dead object.
  EXPECT_EQ(t.cube->DataSource(), nullptr);
  // Opening without a data source raises nothing here; the cube simply stays inactive and has no
  // fields.
  t.cube->Open();
  EXPECT_FALSE(t.cube->Active());
  EXPECT_EQ(t.cube->Fields()->Count(), 0);
}

TEST(Cube, AFilterManagerFollowsTheCube) {
  TSalesCube t(4);
  TplxOwned<TplxFilterManager> filters = plxCreate<TplxFilterManager>(nullptr);
  // Attached while the cube is still closed; the manager gets its row and field counts once both
  // are open.
  filters->SetCube(t.cube.get());
  t.cube->Open();
  filters->Open();
  EXPECT_EQ(filters->RecCount(), 4);
  EXPECT_EQ(filters->FieldCount(), 3);
  t.facts.AppendRow({plat::Variant(45010.0), plat::Variant("West"), plat::Variant(1.0)});
  t.cube->AppendData();
  // The append adds all five rows of the table to the first four. The manager reports nine without
  // being opened again, so it follows the cube's append.
  EXPECT_EQ(filters->RecCount(), 9);
  // The filters' view of a date part and its values.
  TplxCubeField* date = t.cube->CubeField(0);
  EXPECT_EQ(t.cube->FieldKind(date), ffk_UVField);
  // No split paths were set, so the date has no parts and the count is 0.
  EXPECT_EQ(t.cube->SubFieldCount(date), 0);
  // Fields are numbered 0 to 2; an index past the end gives null.
  EXPECT_EQ(t.cube->CubeField(3), nullptr);
  TplxCubeField* region = t.cube->CubeField(1);
  EXPECT_EQ(t.cube->FieldName(region), "Region");
  // The regions are East, North, South and West, so West has index 3. Row 8, the last one
  // appended, has to point to it.
  EXPECT_EQ(t.cube->FieldUVIndex(region, plat::Variant("West")), 3);
  EXPECT_EQ(t.cube->UniqueValueIndex(8, region), 3);
  filters->SetCube(nullptr);
}

namespace {}  // namespace

TEST(Cube, RefreshRebuildsTheRowsAndKeepsEachSliceLayout) {
  TSalesCube t(2);
  TplxOwned<TplxFilterManager> filters = plxCreate<TplxFilterManager>(nullptr);
  filters->SetCube(t.cube.get());
  TplxOwned<TLayoutSlice> slice = plxCreate<TLayoutSlice>(nullptr);
  filters->ListnersManager()->AddListner(slice.get());
  t.cube->Open();
  t.facts.AppendRow({plat::Variant(45010.0), plat::Variant("West"), plat::Variant(1.0)});
  t.recorder->alerts.clear();
  // Rebuilds from the data source instead of appending: two rows plus the new one give three,
  // where AppendData would give five.
  t.cube->Refresh(true);
  EXPECT_TRUE(t.cube->Active());
  EXPECT_EQ(t.cube->SourceHolder()->RecordsCount(), 3);
  // The slice gets back the layout it had before the refresh, exactly once, although the cube
  // closed and opened in between.
  EXPECT_EQ(slice->loaded, (std::vector<std::int32_t>{7}));
  EXPECT_EQ(slice->items,
            (TplxItemsForStoreWithSlice{plxiss_Groups, plxiss_Charts, plxiss_Filters}));
  // Listeners see a refresh as an ordinary close followed by an open, with no alert kind of its
  // own.
  ASSERT_EQ(t.recorder->alerts.size(), 2u);
  EXPECT_EQ(t.recorder->alerts[0].Set, S({chc_AfterClose}));
  EXPECT_EQ(t.recorder->alerts[1].Set, S({chc_AfterOpen}));
  // The slice is destroyed before the manager, so it has to leave the listener list first.
  filters->ListnersManager()->RemoveListner(slice.get());
  filters->SetCube(nullptr);
}
