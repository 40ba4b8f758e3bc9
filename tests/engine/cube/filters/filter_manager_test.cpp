/*
 * Drives the filter manager as a whole: opening over a cube, turning gathered change kinds into
 * one alert, keeping the list of filters, changing cubes, and saving and loading filters as XML.
 * Changes made inside nested brackets are gathered, and closing the outermost one recalculates
 * where needed and alerts the slices. The document tests compare exact text, then load it back and
 * check both the bitmaps and the number of alerts. A refused document must leave filters, rows and
 * listeners untouched.
 */
#include "engine/cube/filters/filter_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cube/base/xml.h"
#include "platform/rtl/error.h"
#include "platform/rtl/stream.h"
#include "tests/engine/cube/filter_fixture.h"

namespace {

using namespace filter_test;

// Field "City" (text with a null entry), "Qty" (integers) with a part
// "#Year_Qty", "Price" (floats), "Day" (dates); row r holds entry r % n.
struct FilterManager : ::testing::Test {
  void SetUp() override {
    City = Cube->AddField("City", plvtString,
                          {plat::Variant::Null(), plat::Variant("Bern"), plat::Variant("Chur"),
                           plat::Variant("Genf"), plat::Variant("Sion")});
    Qty =
        Cube->AddField("Qty", plvtOrdinal, {plat::Variant(1), plat::Variant(2), plat::Variant(3)});
    Year = Qty->AddSub("#Year_Qty", ffk_DatePathField, {plat::Variant(2001), plat::Variant(2002)},
                       {0, 0, 1});
    Price = Cube->AddField("Price", plvtFloat, {plat::Variant(0.5), plat::Variant(2.25)});
    // A day is stored as a number with the time as its fraction: .5 is noon, which the saved
    // document writes as 12:00:00:000.
    Day = Cube->AddField("Day", plvtDate,
                         {plat::Variant::Date(36526.0), plat::Variant::Date(36526.5)});
    // The expected counts follow from this: over 12 rows, City entries 0 and 1 occur three times
    // each and 2 to 4 twice, each Qty entry four times, each Price and Day entry six times.
    for (int r = 0; r < 12; ++r) Cube->AddRow({r % 5, r % 3, r % 2, r % 2});
    Fm->SetCube(Cube.get());
    Slice->Listen(Fm.get());
    Slice->Heard.clear();
  }
  TplxCubeFieldFilter& FF(const FxField* f) { return *Fm->GetUVFilter()->CubeFieldFilter(H(f)); }

  // The document as bytes, with the time stamp fixed.
  std::string Document() {
    // The time stamp differs from one save to the next, so it is checked for presence and then
    // overwritten; without that no exact comparison could hold.
    TplxXMLDocument doc;
    doc.SetAutoIndent(true);
    Fm->SaveToXML(doc);
    EXPECT_TRUE(doc.Root()->PropExists("timestamp"));
    doc.Root()->SetProp("timestamp", "T");
    plat::MemoryStream ms;
    doc.SaveToStream(ms);
    return std::string(ms.Bytes().begin(), ms.Bytes().end());
  }
  bool Load(const std::string& text) {
    plat::MemoryStream ms;
    ms.WriteBuffer(text.data(), text.size());
    // Writing leaves the position at the end of the text; reading has to start at 0.
    ms.SetPosition(0);
    return Fm->LoadFromStream(ms);
  }

  TplxOwned<FxCube> Cube = plxCreate<FxCube>();
  TplxOwned<TplxFilterManager> Fm = plxCreate<TplxFilterManager>(nullptr);
  TplxOwned<FxSlice> Slice = plxCreate<FxSlice>();
  FxField* City = nullptr;
  FxField* Qty = nullptr;
  FxField* Year = nullptr;
  FxField* Price = nullptr;
  FxField* Day = nullptr;
};

TEST_F(FilterManager, OpensOverTheCube) {
  EXPECT_TRUE(Fm->Opened());
  EXPECT_EQ(Fm->RecCount(), 12);
  EXPECT_EQ(Fm->GoodRecCount(), 12);
  // The year part is not counted here: it hangs under Qty, and four top-level fields remain.
  EXPECT_EQ(Fm->FieldCount(), 4);
  EXPECT_EQ(Fm->GetUVFilter()->CubeFieldFilters().Count(), 4);
  EXPECT_EQ(Fm->GetFilter(0)->Name(), "#UVFilter");
  EXPECT_EQ(Fm->GetFilter(0)->Caption(), "Unique values filter");
  EXPECT_EQ(Fm->GetFilter(0)->Description(), "No filter");
  EXPECT_EQ(Fm->GetFilterIndexByName("#uvfilter"), 0);
  // While nothing is filtered no maps are kept, and a good row's index is the row itself.
  EXPECT_FALSE(Fm->HasRowMaps());
  for (int g = 0; g < 12; ++g) EXPECT_EQ(Fm->GetAbsIndex(g), g);
}

// Kinds is what the brackets gather, Type the alert type derived from it, and Recalculates whether
// the stale row count is gone after the outer bracket closes.
struct DerivationCase {
  TplxChangesInFilters Kinds;
  TplxFiltersChangeType Type;
  bool Recalculates;
};

TEST_F(FilterManager, AlertTypeFromGatheredKinds) {
  // The kinds have an order of weight. A set cube or a general change gives All, and so does an
  // active or reset kind together with a non-active one. Alone, those give EnabledItems or
  // DisabledItems, and captions or a type change give NeedRedraw only when nothing stronger is
  // present.
  const std::vector<DerivationCase> cases = {
      {{chf_SetCube}, plht_All, true},
      {{chf_Changed}, plht_All, true},
      {{chf_ActivedFilterChanged}, plht_EnabledItems, true},
      {{chf_ResetAllFilters}, plht_EnabledItems, true},  // reset, not recalculated
      {{chf_NonActivedFilterChanged}, plht_DisabledItems, false},
      {{chf_UVFilterTypeChanged}, plht_NeedRedraw, true},
      {{chf_Captions}, plht_NeedRedraw, true},
      {{chf_ActivedFilterChanged, chf_Captions}, plht_EnabledItems, true},
      {{chf_UVFilterTypeChanged, chf_NonActivedFilterChanged}, plht_DisabledItems, true},
      {{chf_ActivedFilterChanged, chf_NonActivedFilterChanged}, plht_All, true},
      {{chf_ResetAllFilters, chf_NonActivedFilterChanged}, plht_All, true},
      {{chf_ResetAllFilters, chf_ActivedFilterChanged}, plht_EnabledItems, true},
  };
  for (const DerivationCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "kinds " << c.Kinds.Bits());
    // Values changed without a bracket of their own: the verdict is stale
    // until something recalculates.
    FF(Qty).SetFilter(0, false);
    // The raised counter makes the next SetFilter look nested, so it neither recalculates nor
    // alerts. Qty value 0 sits in rows 0, 3, 6 and 9, so the old count of 4 stays although nothing
    // is excluded any more.
    Fm->FChangeSemaphore = 1;
    FF(Qty).SetFilter(0, true);
    Fm->FChangeSemaphore = 0;
    ASSERT_EQ(Fm->FilterRecCount(), 4);
    Slice->Heard.clear();
    // Nested brackets send once, with the union of the kinds.
    Fm->StartChangeExt();
    Fm->StartChangeExt();
    // The kinds are handed to the inner close and the outer close adds none, so the alert below
    // proves that they were kept until the counter returned to zero.
    Fm->StopChangeExt(c.Kinds, -1);
    EXPECT_TRUE(Slice->Heard.empty());
    Fm->StopChangeExt({}, -1);
    ASSERT_EQ(Slice->Heard.size(), 1u);
    EXPECT_EQ(Slice->Heard[0].FiltersType, c.Type);
    // Setting a cube also brings in the general change kind; for the other kinds the alert must
    // not carry it.
    EXPECT_EQ(Slice->Heard[0].FiltersChanges.Contains(chf_Changed),
              c.Kinds.Contains(chf_SetCube) || c.Kinds.Contains(chf_Changed));
    EXPECT_EQ(Fm->FilterRecCount(), c.Recalculates ? 0 : 4);
    if (c.Kinds == TplxChangesInFilters{chf_ResetAllFilters}) {
      EXPECT_FALSE(Fm->HasRowMaps());
    }
    // Cases that do not recalculate leave the stale 4 behind; this clears it before the next case.
    Fm->CalcFilter();
  }
  // Nothing gathered, or a close without an open: no alert.
  Slice->Heard.clear();
  Fm->StartChangeExt();
  Fm->StopChangeExt({}, -1);
  // The surplus close is ignored even though it names a kind, and the counter stays at 0 instead
  // of going negative.
  Fm->StopChangeExt({chf_Changed}, -1);
  EXPECT_TRUE(Slice->Heard.empty());
  EXPECT_EQ(Fm->ChangeCount(), 0);
}

// The manager sits between cube and slices. Alerts about appearance pass through untouched, while
// changes of data make it reopen and send an alert of its own.
TEST_F(FilterManager, CubeAlertsReachTheSlices) {
  FF(City).SetFilter(1, false);
  ASSERT_EQ(Fm->FilterRecCount(), 3);
  Slice->Heard.clear();

  // Passed on unchanged: the very action the cube sent.
  for (TplxCubeChangeType t : {ccht_NeedRedraw, ccht_Field, ccht_Nothing}) {
    Cube->Send(t, {chc_Caption});
    ASSERT_EQ(Slice->Heard.size(), 1u);
    EXPECT_EQ(Slice->Heard[0].AlertType, at_Cube);
    EXPECT_EQ(Slice->Heard[0].CubeType, t);
    EXPECT_NE(Slice->Heard[0].Action, nullptr);
    Slice->Heard.clear();
  }
  EXPECT_EQ(Fm->FilterRecCount(), 3);

  // New data: the manager reopens (empty bitmaps) and alerts after recalculating.
  Cube->AddRow({1, 0, 0, 0});
  // Reopening discards the exclusion of City value 1, so all 13 rows pass although the new row
  // holds that very value.
  Cube->Send(ccht_ChangesInData, {chc_AppendedData});
  ASSERT_EQ(Slice->Heard.size(), 1u);
  EXPECT_EQ(Slice->Heard[0].AlertType, at_Filters);
  EXPECT_EQ(Slice->Heard[0].FiltersChanges, TplxChangesInFilters{chf_Changed});
  EXPECT_EQ(Slice->Heard[0].FiltersType, plht_All);
  EXPECT_EQ(Fm->RecCount(), 13);
  EXPECT_EQ(Fm->FilterRecCount(), 0);
  EXPECT_FALSE(Fm->GetUVFilter()->HasFilteredValues());

  // The cube closes: the manager closes and stays closed.
  Slice->Heard.clear();
  // The flag has to change before the alert, because the manager looks at the cube's state when it
  // hears it and must not open again.
  Cube->Active = false;
  Cube->Send(ccht_All, {chc_AfterClose});
  EXPECT_FALSE(Fm->Opened());
  EXPECT_EQ(Fm->RecCount(), 0);
  EXPECT_EQ(Fm->GetGoodIndex(0), -1);
  EXPECT_EQ(Fm->GetAbsIndex(0), -1);
  ASSERT_EQ(Slice->Heard.size(), 1u);
  EXPECT_EQ(Slice->Heard[0].AlertType, at_Filters);
}

TEST_F(FilterManager, FiltersList) {
  // The result is the index in the list, where 0 is taken by the value filter. A name that differs
  // only in case is refused with -1 and sends no alert, hence three alerts for four calls.
  EXPECT_EQ(Fm->CreateEventFilter("Ev", "Event"), 1);
  EXPECT_EQ(Fm->CreateEventFilter("EV", "again"), -1);
  EXPECT_EQ(Fm->CreateScriptFilter("Sc", "Script", "begin end."), 2);
  EXPECT_EQ(Fm->CreateExpressionFilter("Ex", "Expression", "1 = 1"), 3);
  ASSERT_EQ(Fm->FilterCount(), 4);
  EXPECT_EQ(Fm->GetFilter(1)->FilterType(), ft_ByEvent);
  EXPECT_EQ(Fm->GetFilter(2)->FilterType(), ft_ByScript);
  EXPECT_EQ(Fm->GetFilter(3)->FilterType(), ft_BySimpleExpression);
  EXPECT_EQ(Slice->Heard.size(), 3u);
  EXPECT_EQ(Slice->Heard[0].FiltersType, plht_EnabledItems);

  // Placeholder kinds let every row pass, also with values excluded.
  FF(Qty).SetFilter(2, false);
  // The four rows holding Qty value 2 are rejected, and the value filter alone accounts for them.
  EXPECT_EQ(Fm->FilterRecCount(), 4);
  EXPECT_EQ(Fm->GetFilter(1)->FilterRecCount(), 0);
  EXPECT_EQ(Fm->GetUVFilter()->FilterRecCount(), 4);

  // Names: unique, compared without regard to case.
  Fm->GetFilter(2)->SetName("ev");
  EXPECT_EQ(Fm->GetFilter(2)->Name(), "Sc");
  Fm->GetFilter(2)->SetName("SC2");
  EXPECT_EQ(Fm->GetFilterByName("sc2"), Fm->GetFilter(2));
  EXPECT_EQ(Fm->GetFilterByName("none"), nullptr);

  Slice->Heard.clear();
  Fm->SetActiveFilter(1, false);
  ASSERT_EQ(Slice->Heard.size(), 1u);
  // Setting the state a filter already has is no change and sends nothing.
  Fm->SetActiveFilter(1, false);
  EXPECT_EQ(Slice->Heard.size(), 1u);
  Slice->Heard.clear();
  // The kind tells whether the deleted filter took part in the verdict: "Ev" was switched off just
  // before, while "Ex" is still active.
  Fm->DeleteFilter("ev");
  ASSERT_EQ(Slice->Heard.size(), 1u);
  EXPECT_EQ(Slice->Heard[0].FiltersChanges, TplxChangesInFilters{chf_NonActivedFilterChanged});
  Fm->DeleteFilter("Ex");
  EXPECT_EQ(Slice->Heard[1].FiltersChanges, TplxChangesInFilters{chf_ActivedFilterChanged});
  // The value filter cannot be deleted and an unknown name is ignored, both silently. It stays at
  // index 0, followed by the renamed script filter.
  Fm->DeleteFilter("#UVFilter");
  Fm->DeleteFilter("missing");
  EXPECT_EQ(Slice->Heard.size(), 2u);
  ASSERT_EQ(Fm->FilterCount(), 2);
  EXPECT_EQ(Fm->GetUVFilter(), Fm->GetFilter(0));
  EXPECT_EQ(Fm->GetUVFilter()->Name(), "#UVFilter");
}

// On a change of cube each listener may refuse the new one. A refusing slice is cleared and leaves
// the listeners, an accepting one gets a single alert, and the manager moves its own listening
// from the old cube to the new.
TEST_F(FilterManager, SetCubeRebindsAndAlerts) {
  TplxOwned<FxCube> other = plxCreate<FxCube>();
  other->AddField("X", plvtString, {plat::Variant("x")});
  other->AddRow({0});
  TplxOwned<FxSlice> stays = plxCreate<FxSlice>();
  stays->Listen(Fm.get());
  // Slice refuses the new cube and drops the manager; the other stays.
  Slice->AcceptAnyCube = false;
  stays->Heard.clear();
  Fm->SetCube(other.get());
  EXPECT_EQ(Slice->Cleared, 1);
  EXPECT_FALSE(Fm->ListnersManager()->Contains(Slice.get()));
  EXPECT_EQ(stays->Cleared, 0);
  ASSERT_EQ(stays->Heard.size(), 1u);
  EXPECT_EQ(stays->Heard[0].FiltersChanges, (TplxChangesInFilters{chf_SetCube, chf_Changed}));
  EXPECT_EQ(stays->Heard[0].FiltersType, plht_All);
  EXPECT_EQ(Fm->RecCount(), 1);
  EXPECT_EQ(Fm->FieldCount(), 1);
  EXPECT_FALSE(Cube->ListnersManager()->Contains(Fm.get()));
  EXPECT_TRUE(other->ListnersManager()->Contains(Fm.get()));

  // The cube goes away: the manager lets go of it.
  other.reset();
  EXPECT_EQ(Fm->Cube(), nullptr);
  EXPECT_FALSE(Fm->Opened());
  Fm->BeginUpdate();  // nothing without a cube
  EXPECT_FALSE(Fm->Updating());
}

// With an owning slice the refusal works the other way round: the slice stays, and the manager
// keeps its old cube without ever listening to the new one.
TEST(FilterManagerOwnedBySlice, KeepsItsCubeWhenTheSliceRefusesAnother) {
  TplxOwned<FxCube> mine = plxCreate<FxCube>();
  TplxOwned<FxCube> other = plxCreate<FxCube>();
  TplxOwned<FxSlice> slice = plxCreate<FxSlice>();
  slice->AcceptAnyCube = false;
  // Lets this one cube through although other cubes are refused, so the first SetCube succeeds.
  slice->AcceptedCube = mine.get();
  TplxOwned<TplxFilterManager> fm = plxCreate<TplxFilterManager>(slice.get());
  fm->SetCube(mine.get());
  ASSERT_EQ(fm->Cube(), mine.get());
  fm->SetCube(other.get());
  EXPECT_EQ(fm->Cube(), mine.get());
  EXPECT_FALSE(other->ListnersManager()->Contains(fm.get()));
  // Still following its cube, so its rows never go stale.
  mine->AddRow({});
  mine->Send(ccht_ChangesInData, {chc_AppendedData});
  EXPECT_EQ(fm->RecCount(), 1);
}

// ---------------------------------------------------------------- the document

const char* const kExcludedDocument =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
    "<filters version=\"2\" timestamp=\"T\">\r\n"
    "  <filter name=\"#UVFilter\">\r\n"
    "    <field name=\"City\" type=\"uvfield\" plxVarType=\"plvtString\" "
    "StoreEnabledValues=\"0\">\r\n"
    "      <values>\r\n"
    "        <value nullvalue=\"\"/>\r\n"
    "        <value value=\"Chur\"/>\r\n"
    "      </values>\r\n"
    "    </field>\r\n"
    "    <field name=\"Qty\" type=\"uvfield\" plxVarType=\"plvtOrdinal\" "
    "StoreEnabledValues=\"0\">\r\n"
    "      <attributes>\r\n"
    "        <field name=\"#Year_Qty\" type=\"datepathfield\" plxVarType=\"plvtOrdinal\" "
    "StoreEnabledValues=\"0\">\r\n"
    "          <values>\r\n"
    "            <value value=\"2002\"/>\r\n"
    "          </values>\r\n"
    "        </field>\r\n"
    "      </attributes>\r\n"
    "    </field>\r\n"
    "    <field name=\"Price\" type=\"uvfield\" plxVarType=\"plvtFloat\" "
    "StoreEnabledValues=\"0\">\r\n"
    "      <values>\r\n"
    "        <value value=\"2.25\"/>\r\n"
    "      </values>\r\n"
    "    </field>\r\n"
    "    <field name=\"Day\" type=\"uvfield\" plxVarType=\"plvtDate\" StoreEnabledValues=\"0\">\r\n"
    "      <values>\r\n"
    "        <value value=\"01.01.2000 12:00:00:000\"/>\r\n"
    "      </values>\r\n"
    "    </field>\r\n"
    "  </filter>\r\n"
    "</filters>\r\n";

TEST_F(FilterManager, GoldenDocumentListsExcludedValues) {
  // With nothing excluded the document is just the root element, without filter or field entries.
  EXPECT_EQ(Document(),
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
            "<filters version=\"2\" timestamp=\"T\"/>\r\n");
  // Each exclusion becomes one value element: null is written as nullvalue, index 2 as Chur, and
  // year index 1 as 2002. Qty has no excluded value of its own and appears only to hold its part.
  FF(City).SetFilter(0, false);
  FF(City).SetFilter(2, false);
  FF(Year).SetFilter(1, false);
  FF(Price).SetFilter(1, false);
  FF(Day).SetFilter(1, false);
  const std::string text = Document();
  EXPECT_EQ(text, kExcludedDocument);

  Fm->ResetAllFilters();
  ASSERT_EQ(Fm->FilterRecCount(), 0);
  Slice->Heard.clear();
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(Slice->Heard.size(), 1u) << "one alert for the whole load";
  // Saving again gives the same bytes, so the load restored every value and added none.
  EXPECT_EQ(Document(), text);
}

TEST_F(FilterManager, GoldenDocumentListsIncludedValues) {
  // With this setting the document lists what passes instead of what is excluded, and marks each
  // field with StoreEnabledValues="-1".
  Fm->SetStoreEnabledValues(true);
  // Three of five excluded: the two included ones are listed.
  FF(City).SetFilter(0, false);
  FF(City).SetFilter(2, false);
  FF(City).SetFilter(4, false);
  const std::string text = Document();
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
            "<filters version=\"2\" timestamp=\"T\">\r\n"
            "  <filter name=\"#UVFilter\">\r\n"
            "    <field name=\"City\" type=\"uvfield\" plxVarType=\"plvtString\" "
            "StoreEnabledValues=\"-1\">\r\n"
            "      <values>\r\n"
            "        <value value=\"Bern\"/>\r\n"
            "        <value value=\"Genf\"/>\r\n"
            "      </values>\r\n"
            "    </field>\r\n"
            "  </filter>\r\n"
            "</filters>\r\n");
  Fm->ResetAllFilters();
  // Excludes Bern, which the document lists as included. The load therefore has to include it
  // again and exclude 0, 2 and 4, not merely add exclusions.
  FF(City).SetFilter(1, false);
  // The document decides what it lists, whatever the manager's setting.
  Fm->SetStoreEnabledValues(false);
  ASSERT_TRUE(Load(text));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FF(City).Filter(i), i == 1 || i == 3) << i;
  EXPECT_EQ(FF(City).FilteredValuesCount(), 3);
}

TEST_F(FilterManager, ReadingSkipsWhatIsNotThere) {
  // An unknown field, a known name with the wrong type, a value missing from the dictionary and an
  // unknown filter are each passed over, and the rest is still read. Without StoreEnabledValues
  // the listed values are the excluded ones.
  ASSERT_TRUE(Load(
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n"
      "<filters version=\"2\">\r\n"
      "  <filter name=\"#uvfilter\">\r\n"
      "    <field name=\"Nowhere\" type=\"uvfield\" plxVarType=\"plvtString\"><values><value "
      "value=\"x\"/></values></field>\r\n"
      "    <field name=\"City\" type=\"datepathfield\" plxVarType=\"plvtString\"><values><value "
      "value=\"Bern\"/></values></field>\r\n"
      "    <field name=\"City\" type=\"uvfield\" plxVarType=\"plvtString\"><values><value "
      "value=\"Zug\"/><value value=\"Sion\"/></values></field>\r\n"
      "    <field name=\"Qty\" type=\"uvfield\" plxVarType=\"plvtOrdinal\" "
      "StoreEnabledValues=\"-1\"><attributes><field name=\"#Year_Qty\" type=\"datepathfield\" "
      "plxVarType=\"plvtOrdinal\" StoreEnabledValues=\"-1\"><values><value "
      "value=\"2001\"/></values></field></attributes></field>\r\n"
      "  </filter>\r\n"
      "  <filter name=\"Unknown\"/>\r\n"
      "</filters>\r\n"));
  // Just Sion, index 4, is excluded: Zug is not in the dictionary, and Bern stood under the entry
  // with the wrong type.
  EXPECT_EQ(FF(City).FilteredValuesCount(), 1);
  EXPECT_FALSE(FF(City).Filter(4));
  // A field listing only its parts' values keeps its own values.
  EXPECT_EQ(FF(Qty).FilteredValuesCount(), 0);
  // The year part lists what passes, so naming 2001 excludes 2002.
  EXPECT_TRUE(FF(Year).Filter(0));
  EXPECT_FALSE(FF(Year).Filter(1));
}

TEST_F(FilterManager, WrongDocumentsAreRefusedAndChangeNothing) {
  FF(City).SetFilter(3, false);
  Slice->Heard.clear();
  // In turn: another version, another root name, no version, no XML declaration, text that breaks
  // off, and no text. Each gives false and not an exception.
  const std::vector<std::string> bad = {
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<filters "
      "version=\"1\"/>\r\n",
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<groups "
      "version=\"2\"/>\r\n",
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<filters/>\r\n",
      "<filters version=\"2\"/>",
      "<",
      "",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Load(text));
    EXPECT_EQ(FF(City).FilteredValuesCount(), 1);
    EXPECT_FALSE(FF(City).Filter(3));
    // City value 3 is in rows 3 and 8, so an unchanged filter keeps rejecting two rows.
    EXPECT_EQ(Fm->FilterRecCount(), 2);
    EXPECT_TRUE(Slice->Heard.empty());
  }
  TplxXMLItem item;
  item.SetName("filters");
  // Version 1 was refused above and 3 is refused here: a newer number is no more acceptable than
  // an older one, also when an item is loaded directly.
  item.SetIntProp("version", 3);
  EXPECT_FALSE(Fm->LoadFromXMLItem(item));
  EXPECT_EQ(FF(City).FilteredValuesCount(), 1);
}

// One document lists at most cplMaxFilterDocumentValues values, counted over
// all its fields and their parts before anything is read: at the bound it is
// read, one more and it is refused with the filters as they were.
TEST_F(FilterManager, ADocumentOfMoreValuesThanTheBoundIsRefusedBeforeItIsRead) {
  // Builds a document listing AValues values in total: one under City, and the numbers 1 to
  // AValues - 1 under the year part. For AValues = 3 that is Sion, 1 and 2, so the bound is passed
  // only if the parts are counted too.
  const auto document = [](std::int32_t AValues) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><filters version=\"2\"><filter "
        "name=\"#UVFilter\"><field name=\"City\" type=\"uvfield\" plxVarType=\"plvtString\">"
        "<values><value value=\"Sion\"/>";
    std::int32_t listed = 1;
    // The rest under the part of another field, as a large document may
    // spread them.
    text +=
        "</values></field><field name=\"Qty\" type=\"uvfield\" plxVarType=\"plvtOrdinal\">"
        "<attributes><field name=\"#Year_Qty\" type=\"datepathfield\" "
        "plxVarType=\"plvtOrdinal\"><values>";
    for (; listed < AValues; ++listed) text += "<value value=\"" + std::to_string(listed) + "\"/>";
    return text + "</values></field></attributes></field></filter></filters>";
  };
  FF(City).SetFilter(3, false);
  Slice->Heard.clear();
  try {
    // Too many values raise an error with a message, unlike the wrong documents above, which
    // return false. Reaching the next line means the bound was not applied.
    Load(document(cplMaxFilterDocumentValues + 1));
    ADD_FAILURE() << "not refused";
  } catch (const plat::Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "The filter document lists more than 100000 values, the most one may hold: it is "
              "not read");
  }
  EXPECT_EQ(FF(City).FilteredValuesCount(), 1);
  EXPECT_FALSE(FF(City).Filter(3));
  EXPECT_TRUE(Slice->Heard.empty());
  // At the bound the document is read and replaces the earlier state: value 3 is included again
  // and Sion, index 4, is the one excluded.
  ASSERT_TRUE(Load(document(cplMaxFilterDocumentValues)));
  EXPECT_EQ(FF(City).FilteredValuesCount(), 1);
  EXPECT_FALSE(FF(City).Filter(4));
}

TEST_F(FilterManager, SingleModeSurvivesALoad) {
  FF(City).SetUVFilterType(uvft_Single);
  FF(City).SetUVSingleIndex(3);
  Fm->SetStoreEnabledValues(true);
  const std::string text = Document();
  Fm->ResetAllFilters();
  EXPECT_EQ(FF(City).UVFilterType(), uvft_Single) << "a reset leaves single mode alone";
  // Moves the choice away from 3, so that the load has something to restore.
  FF(City).SetUVSingleIndex(1);
  ASSERT_TRUE(Load(text));
  EXPECT_EQ(FF(City).UVSingleIndex(), 3);
  // Value 3 occurs in rows 3 and 8, the two rows that pass.
  EXPECT_EQ(Fm->GoodRecCount(), 2);
}

TEST_F(FilterManager, FileRoundTrip) {
  // A writable array is needed because mkdtemp replaces the X characters in place with the name it
  // chose.
  char tmpl[] = "/tmp/plx-filters-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string file = dir + "/layout.flt";
  FF(Price).SetFilter(0, false);
  Fm->SaveToFile(file);
  Fm->SaveToFile(file);  // replaces the file as a whole
  Fm->ResetAllFilters();
  ASSERT_TRUE(Fm->LoadFromFile(file));
  EXPECT_FALSE(FF(Price).Filter(0));
  // Price value 0 belongs to the even rows, 6 of the 12.
  EXPECT_EQ(Fm->FilterRecCount(), 6);
  // Two saves went into this fresh directory, so one entry means that the second replaced the
  // first file and nothing else remained.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file left behind";
  std::filesystem::remove_all(dir);
}

}  // namespace
