// Fields placed on the page and the axes, and the measures level among them.

#include "engine/slice/base/slice_containers.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/slice/rules/top_n.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

using TKinds = TplxChangesInSlice;

// The demo slice with the measures level on X.
struct TMeasuresOnX : TSliceOnDemo {
  // The level goes onto X while X has no fields, so its position starts at 0 and every field put
  // on X later has to be placed relative to it.
  TMeasuresOnX() {
    Measures()->AddMeasure(Field("Amount"), "Sum of Amount", "", af_Sum);
    X()->AddMeasuresField();
  }
  // The fields of a container with "M" where the measures level stands.
  std::vector<std::string> Layout(TplxFieldsContainer* AContainer) const {
    std::vector<std::string> names = Names(AContainer);
    // A container without the level reports position -1, which would put the insertion before the
    // start of the list. The position counts the fields in front of the level, so 1 with
    // OrderDate, Product, Region gives OrderDate, M, Product, Region.
    if (Measures()->Container() == AContainer)
      names.insert(names.begin() + AContainer->GetMeasuresPosition(), "M");
    return names;
  }
  // AIndex counts fields only, not the level. ABefore settles the side when the index alone leaves
  // it open: with X as OrderDate, M, both sides of the level are index 1.
  void Put(TplxFieldsContainer* AContainer, const char* AName, std::int16_t AIndex,
           bool ABefore = true) {
    AContainer->InsertField(Field(AName), AIndex, "", "", ABefore);
  }
};

using TNames = std::vector<std::string>;

// InsertField on X is called for a field that already stands on Y. It has to act as a move, heard
// as one notification that carries the kinds of both axes.
TEST(SliceContainers, AFieldMovedToAnotherRegionTakesItsAxisFieldAlong) {
  TSliceOnDemo t;
  t.Y()->InsertField(t.Field("Region"), 0, "Area", "Sales area", true);
  TplxAxisField* field = t.Y()->Fields()->Items(0);
  field->SetSortDirection(plsd_Desc);
  t.probe->Reset();
  t.X()->InsertField(t.Field("Region"), 0, "", "", true);
  ASSERT_EQ(t.X()->Fields()->Count(), 1);
  EXPECT_EQ(t.Y()->Fields()->Count(), 0);
  // Compares pointers: the same object changes container and is not rebuilt. That is why the name,
  // caption and direction set on Y survive, although the move passed empty strings for name and
  // caption.
  EXPECT_EQ(t.X()->Fields()->Items(0), field);
  EXPECT_EQ(field->Caption(), "Sales area");
  EXPECT_EQ(field->Name(), "Area");
  EXPECT_EQ(field->SortDirection(), plsd_Desc);
  EXPECT_EQ(field->Region(), rf_CapXAx);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, (TKinds{chs_CapXAxis, chs_CapYAxis}));

  // A new axis field is named and captioned after its slice field.
  t.Page()->AddFilterField(t.Field("Customer"), "", "");
  EXPECT_EQ(t.Page()->Fields()->Items(0)->Name(), "Customer");
  EXPECT_EQ(t.Page()->Fields()->Items(0)->Caption(), "Customer");
  TplxRegionOfField region = rf_None;
  EXPECT_EQ(t.slice->FindSliceFieldInRegions(t.Field("Customer"), region), 0);
  EXPECT_EQ(region, rf_Page);
  // A field that is not placed gives index -1, and the region is written as well, so the rf_Page
  // left by the call before does not linger.
  EXPECT_EQ(t.slice->FindSliceFieldInRegions(t.Field("Amount"), region), -1);
  EXPECT_EQ(region, rf_None);
  t.slice->RemoveSliceFieldFromContainers(t.Field("Region"));
  EXPECT_EQ(t.X()->Fields()->Count(), 0);
  EXPECT_EQ(t.Page()->Fields()->Count(), 1);
}

// The active count has to follow a rule both when its field moves to the page and when its field
// is removed altogether.
TEST(SliceContainers, AFieldThatLeavesTheAxesForThePageLosesItsTopN) {
  TMeasuresOnX t;
  t.Put(t.Y(), "Region", 0);
  TplxTopNProcessor* rule = t.Y()->Fields()->Items(0)->TopNProcessor();
  rule->SetMeasure(t.Measures()->GetMeasure(0));
  rule->SetActive(true);
  ASSERT_EQ(t.slice->TopNs()->ActiveCount(), 1);
  t.Page()->AddFilterField(t.Field("Region"), "", "");
  EXPECT_FALSE(rule->Active());
  EXPECT_EQ(t.slice->TopNs()->ActiveCount(), 0);
  // A rule whose field leaves the slice leaves the count.
  t.Put(t.Y(), "Product", 0);
  // Fetched again because the pointer still refers to the rule of Region, while Product has a rule
  // of its own.
  rule = t.Y()->Fields()->Items(0)->TopNProcessor();
  rule->SetMeasure(t.Measures()->GetMeasure(0));
  rule->SetActive(true);
  t.Y()->RemoveFieldByIndex(0);
  EXPECT_EQ(t.slice->TopNs()->ActiveCount(), 0);
}

TEST(SliceContainers, InsertingAroundTheMeasuresLevel) {
  struct TCase {
    const char* Name;
    // Takes the fixture as a parameter because each case runs on a newly built one, so the cases
    // do not depend on their order.
    std::function<void(TMeasuresOnX&)> Edit;
    TNames Layout;
    // An empty set means that no notification at all is expected, not a notification without
    // kinds.
    TKinds Kinds;
  };
  // Every case starts from X = OrderDate, M, Product, Region and Y = Customer.
  const TKinds level{chs_Fact, chs_XAxis, chs_NeedFillVisibleX, chs_MeasuresFieldPosition};
  // The cases expecting the kinds in level keep the order of the fields and shift only the level.
  // Putting Product at index 1 before the level leaves OrderDate, Product, Region as they were and
  // takes the level from position 1 to 2. Where the field order itself changes, chs_CapXAxis is
  // expected alone, even if the level's position changes with it.
  const TCase cases[] = {
      {"a new field at the level's index, before it",
       [](TMeasuresOnX& t) { t.Put(t.X(), "Category", 1, true); },
       {"OrderDate", "Category", "M", "Product", "Region"},
       {chs_CapXAxis}},
      {"a new field at the level's index, after it",
       [](TMeasuresOnX& t) { t.Put(t.X(), "Category", 1, false); },
       {"OrderDate", "M", "Category", "Product", "Region"},
       {chs_CapXAxis}},
      {"the only field before the level removed",
       [](TMeasuresOnX& t) { t.X()->RemoveFieldByIndex(0); },
       {"M", "Product", "Region"},
       {chs_CapXAxis}},
      {"an index beyond the list removes nothing",
       [](TMeasuresOnX& t) { t.X()->RemoveFieldByIndex(5); },
       {"OrderDate", "M", "Product", "Region"},
       {}},
      {"a field onto its own index and side",
       [](TMeasuresOnX& t) { t.Put(t.X(), "OrderDate", 0, true); },
       {"OrderDate", "M", "Product", "Region"},
       {}},
      {"a field at the level's index asks to stand before it",
       [](TMeasuresOnX& t) { t.Put(t.X(), "Product", 1, true); },
       {"OrderDate", "Product", "M", "Region"},
       level},
      {"the field just before the level asks to stand after it",
       [](TMeasuresOnX& t) { t.Put(t.X(), "OrderDate", 0, false); },
       {"M", "OrderDate", "Product", "Region"},
       level},
      {"a move down past the level",
       [](TMeasuresOnX& t) { t.Put(t.X(), "OrderDate", 2, false); },
       {"M", "Product", "Region", "OrderDate"},
       {chs_CapXAxis}},
      {"a move up past the level",
       [](TMeasuresOnX& t) { t.Put(t.X(), "Region", 0, true); },
       {"Region", "OrderDate", "M", "Product"},
       {chs_CapXAxis}},
      {"a field from Y before the level",
       [](TMeasuresOnX& t) { t.Put(t.X(), "Customer", 0, true); },
       {"Customer", "OrderDate", "M", "Product", "Region"},
       {chs_CapXAxis, chs_CapYAxis}},
      {"the level moved to a visible position",
       [](TMeasuresOnX& t) { t.X()->InsertMeasuresFieldInPosition(0); },
       {"M", "OrderDate", "Product", "Region"},
       level},
      {"a field placed at the last visible position",
       [](TMeasuresOnX& t) { t.X()->InsertFieldInPosition(t.Field("Category"), 4, "", ""); },
       {"OrderDate", "M", "Product", "Region", "Category"},
       {chs_CapXAxis}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMeasuresOnX t;
    t.Put(t.X(), "OrderDate", 0);
    // Index 1 is also the level's position here, so ABefore must be false. With true, Product
    // would land between OrderDate and the level.
    t.Put(t.X(), "Product", 1, false);
    t.Put(t.X(), "Region", 2);
    t.Put(t.Y(), "Customer", 0);
    ASSERT_EQ(t.Layout(t.X()), (TNames{"OrderDate", "M", "Product", "Region"}));
    // Drops what was heard while the start layout was built, so that only the edit is judged.
    t.probe->Reset();
    c.Edit(t);
    EXPECT_EQ(t.Layout(t.X()), c.Layout);
    if (c.Kinds.Empty()) {
      EXPECT_TRUE(t.probe->Heard.empty());
    } else {
      // Has to be an ASSERT, since the next line reads the first entry.
      ASSERT_EQ(t.probe->Heard.size(), 1u);
      EXPECT_EQ(t.probe->Heard[0].Changes, c.Kinds);
    }
  }
}

TEST(SliceContainers, VisiblePositionsCountTheMeasuresLevelAsOneSlot) {
  TMeasuresOnX t;
  t.Put(t.X(), "OrderDate", 0);
  t.Put(t.Y(), "Region", 0);
  // Starts as false so that the first expectation of true shows that the call wrote it.
  bool before = false;
  // Y has no measures level: the position is the index.
  EXPECT_EQ(t.Y()->VisiblePositionInRegionToIndex(1, before), 1);
  EXPECT_TRUE(before);
  // X is OrderDate, M.
  EXPECT_EQ(t.X()->GetMeasuresLevel(), 1);
  // The slots of X are OrderDate at 0 and the level at 1. Positions 1 and 2 both become field
  // index 1, and only the flag tells them apart: true puts the field in front of the level, false
  // behind it.
  EXPECT_EQ(t.X()->VisiblePositionInRegionToIndex(1, before), 1);
  EXPECT_TRUE(before);
  EXPECT_EQ(t.X()->VisiblePositionInRegionToIndex(2, before), 1);
  EXPECT_FALSE(before);
  EXPECT_EQ(t.X()->GetMeasuresPosition(), 1);
  EXPECT_EQ(t.Y()->GetMeasuresPosition(), -1);
}

// A setter called with the value already in force must stay silent, and any other edit here must
// be heard exactly once.
TEST(SliceContainers, CaptionWidthAlignmentSortAndTotalsRecordTheirRegionsKinds) {
  TSliceOnDemo t;
  t.X()->InsertField(t.Field("Region"), 0, "", "", true);
  t.Page()->AddFilterField(t.Field("Customer"), "", "");
  TplxAxisField* x = t.X()->Fields()->Items(0);
  TplxAxisField* page = t.Page()->Fields()->Items(0);
  const auto width = static_cast<std::int16_t>(t.slice->DefaultColWidth());
  struct TCase {
    const char* Name;
    // The edits capture x and page and run one after another on a single slice, so their order
    // matters. Setting the same additional totals is silent only because the case before it has
    // set Sum and Max.
    std::function<void()> Edit;
    TKinds Kinds;
  };
  const TCase cases[] = {
      {"caption width at the default, already 0", [&] { x->SetCaptionWidth(width); }, {}},
      {"caption width", [&] { x->SetCaptionWidth(60); }, {chs_CapXWidth}},
      {"alignment on the page", [&] { page->SetAlignment(taCenter); }, {chs_CapPageWidth}},
      {"sort direction", [&] { x->SetSortDirection(plsd_Desc); }, {chs_XSortDirection}},
      {"sort direction on the page", [&] { page->SetSortDirection(plsd_Desc); }, {chs_None}},
      {"total position", [&] { x->SetTotalPosition(pltp_Hide); }, {chs_XTotalPosition}},
      {"the measure's total position",
       [&] { x->SetUseTotalPositionFromMeasure(true); },
       {chs_XTotalPosition}},
      {"additional totals",
       [&] {
         x->SetAdditionalTotalFunctions({af_Sum, af_Max});
       },
       {chs_CapMeasures, chs_CapXAxis}},
      {"the same additional totals",
       [&] {
         x->SetAdditionalTotalFunctions({af_Sum, af_Max});
       },
       {}},
      {"additional-total script",
       [&] { x->SetAdditionalTotalScriptFunction("Extra"); },
       {chs_CapMeasures, chs_CapXAxis}},
      {"the container's alignment", [&] { t.X()->SetAlignment(taRightJustify); }, {chs_CapXWidth}},
      {"the measures' alignment on the page",
       [&] { t.Measures()->SetAlignment(taCenter); },
       {chs_CapPageWidth}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Cleared for each case, as the slice and its probe are shared by the whole table.
    t.probe->Reset();
    c.Edit();
    if (c.Kinds.Empty()) {
      EXPECT_TRUE(t.probe->Heard.empty());
    } else {
      ASSERT_EQ(t.probe->Heard.size(), 1u);
      EXPECT_EQ(t.probe->Heard[0].Changes, c.Kinds);
    }
  }
  EXPECT_EQ(x->CaptionWidth(), 60);
  // No width was ever set on the page field, so it reports the slice's default. This is also why
  // setting x to the default width, the first case, changes nothing.
  EXPECT_EQ(page->CaptionWidth(), width);
  // The script function set after the two totals is not counted among them.
  EXPECT_EQ(x->CountAdditionalTotalFunctions(), 2);
  EXPECT_EQ(x->AdditionalTotalFunction(0), af_Sum);
  EXPECT_EQ(x->AdditionalTotalFunction(1), af_Max);
  // Indexes outside the list, here 2 and -1, answer af_None, so a caller may probe past the end.
  EXPECT_EQ(x->AdditionalTotalFunction(2), af_None);
  EXPECT_EQ(x->AdditionalTotalFunction(-1), af_None);
}

// Random placements of fields and of the measures level over page, X and Y:
// no slice field stands in two places, the level's position stays within its
// container, and no field crosses the level unless it is the one moved.
TEST(SliceContainers, RandomMovesKeepTheMeasuresLevelConsistent) {
  TMeasuresOnX t;
  // The seed is fixed and the generator's sequence is laid down by the C++ standard, so a failing
  // step number can be reproduced.
  std::mt19937 rng(20240611);
  TplxFieldsContainer* places[] = {t.Page(), t.X(), t.Y()};
  const char* names[] = {"OrderDate", "#Year_OrderDate", "Region",
                         "Product",   "Category",        "Customer"};
  // Gives 0 to n - 1 and needs n above 0. Calls that pass a field count add at least 1, which
  // keeps an empty container from dividing by zero.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // For each slice field: its container and whether it stands before the level.
  auto snapshot = [&] {
    std::map<std::string, std::pair<TplxFieldsContainer*, bool>> where;
    for (TplxFieldsContainer* c : places)
      for (std::int32_t i = 0; i < c->Fields()->Count(); ++i) {
        const std::string name = c->Fields()->Items(i)->SliceField()->FieldName();
        // Checked before the entry is written, because the assignment would silently replace the
        // first place of a field found twice.
        EXPECT_EQ(where.count(name), 0u) << name << " stands in two places";
        where[name] = {c, c->GetMeasuresPosition() >= 0 && i < c->GetMeasuresPosition()};
      }
    return where;
  };
  for (int step = 0; step < 400; ++step) {
    SCOPED_TRACE(step);
    TplxFieldsContainer* c = places[pick(3)];
    const std::string name = names[pick(6)];
    const auto before = snapshot();
    // Of the ten values, 0 to 5 put a field, 6 and 7 remove one, and 8 and 9 move the level.
    const int op = pick(10);
    bool levelMoves = false;
    if (op < 6) {
      // The index runs up to the count plus 1, one more than is needed to append, so indexes
      // beyond the end are tried too.
      t.Put(c, name.c_str(), static_cast<std::int16_t>(pick(c->Fields()->Count() + 2)),
            pick(2) == 0);
      // A field put again into the container it already stood in may be served by shifting the
      // level, which can change the side of its neighbours. Such a step is therefore left out of
      // the comparison below.
      levelMoves = c->Fields()->FindSliceField(t.Field(name)) >= 0 && before.count(name) != 0 &&
                   before.at(name).first == c;
    } else if (op < 8) {
      c->RemoveField(t.Field(name));
    } else {
      // Includes the count itself, which places the level after the last field. The level may come
      // from another container.
      c->InsertMeasuresField(static_cast<std::int16_t>(pick(c->Fields()->Count() + 1)));
      levelMoves = true;
    }
    TplxMeasuresContainer* m = t.Measures();
    ASSERT_GE(m->Position(), 0);
    ASSERT_LE(m->Position(), m->Container()->Fields()->Count());
    const auto after = snapshot();
    // Stands after the position checks and the second snapshot, so the range of the level and the
    // search for duplicates still cover the steps that skip the rest.
    if (levelMoves) continue;
    for (const auto& [field, place] : after) {
      if (field == name || before.count(field) == 0) continue;
      // Compares container and side together. The fields missing from the earlier snapshot were
      // skipped above, since at() throws for an unknown key.
      EXPECT_EQ(before.at(field), place) << field;
    }
  }
}

}  // namespace
