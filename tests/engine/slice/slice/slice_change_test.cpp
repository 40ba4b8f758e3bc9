// The change protocol of a slice: which rebuild steps each set of change
// kinds runs, the alert it sends, and brackets on every exit path.

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/slice/variant_math.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

using TKinds = TplxChangesInSlice;
using TRegions = TplxRegionsOfField;

// Expected where an edit is not confined to the axes, as with a filter, the cube's caption or an
// active rule. The edits that touch an axis list their regions one by one instead.
const TRegions cAllRegions{rf_Page, rf_CapXAx, rf_CapYAx, rf_CapFacts};

// The demo slice with Region on X, Product on Y and one measure.
struct TLaidOut : TSliceOnDemo {
  // Each of these edits stands outside a bracket, so each one closes its own change and sends its
  // own alert while the layout is being put together.
  TLaidOut() {
    X()->InsertField(Field("Region"), 0, "", "", true);
    Y()->InsertField(Field("Product"), 0, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Sum of Amount", "", af_Sum);
    // Comes last so that Heard holds only what the test's own edit sends. Without it the checks
    // for exactly one alert would also count those of the layout.
    probe->Reset();
  }
};

// Compares the whole step list as one string, so a step that is added, dropped or moved fails its
// case. The table therefore pins the order of the steps as well as their presence.
TEST(SliceChange, EachSetOfKindsRunsItsRebuildSteps) {
  struct TCase {
    const char* Name;
    std::function<void(TLaidOut&)> Edit;
    // Step names in the order they ran, joined by commas. An empty string means that an alert is
    // sent but no rebuild step runs before it.
    const char* Steps;
    TplxSliceChangeType Type;
    TRegions Regions;
  };
  // Shared by two cases: on its own it is what a new filter manager runs, and it is also the
  // middle part of the list for a cleared layout.
  const char* cCreate =
      "create, destroy, fill X, fill Y, order X, order Y, tree X, tree Y, matrix, visible X, "
      "visible Y";
  // Clearing runs the creation list and then a second full pass, so both axes are filled twice.
  // The string must stay alive and unchanged as long as the table, because the last case keeps
  // only its c_str().
  const std::string clear =
      std::string("destroy, ") + cCreate +
      ", prepare, fill X, order X, tree X, fill Y, order Y, tree Y, matrix, visible X, visible Y";
  // A filter change fills neither axis again. It clears the trees and takes the "saved" form of
  // the order and tree steps, then makes the matrix anew. Both filter cases expect this same list.
  const char* cFilters =
      "clear trees, prepare, order X saved, order Y saved, tree X saved, tree Y saved, matrix, "
      "visible X, visible Y";
  // Steps and regions are checked apart because they need not match. A field added to X refreshes
  // the visible part of both axes, since the matrix changed, yet leaves the caption region of Y
  // out of the alert. Sorting X by its totals does the reverse: no step for Y runs, but its
  // caption region is named. Exchanging the axes runs no step and still names three regions, while
  // a default width names none and has the type scht_Size.
  const TCase cases[] = {
      {"zero columns hidden",
       [](TLaidOut& t) { t.slice->SetHideColZeros(true); },
       "visible X",
       scht_Region,
       {rf_CapXAx, rf_CapFacts}},
      {"zero rows hidden",
       [](TLaidOut& t) { t.slice->SetHideRowZeros(true); },
       "visible Y",
       scht_Region,
       {rf_CapYAx, rf_CapFacts}},
      {"totals over a single value shown",
       [](TLaidOut& t) { t.slice->SetHideTotalForSingleValue(false); },
       "visible X, visible Y",
       scht_Region,
       {rf_CapXAx, rf_CapYAx, rf_CapFacts}},
      {"default column width",
       [](TLaidOut& t) { t.slice->SetDefaultColWidth(64); },
       "",
       scht_Size,
       {}},
      {"sort direction of a field on X",
       [](TLaidOut& t) { t.X()->Fields()->Items(0)->SetSortDirection(plsd_Desc); },
       "visible X",
       scht_Region,
       {rf_CapXAx, rf_CapFacts}},
      {"grand total position of Y",
       [](TLaidOut& t) { t.Y()->SetGrandTotalPosition(pltp_After); },
       "totals, visible Y",
       scht_Region,
       {rf_CapYAx, rf_CapFacts}},
      {"axis type of X",
       [](TLaidOut& t) { t.X()->SetAxisType(at_Tree); },
       "totals, visible X",
       scht_Region,
       {rf_CapXAx, rf_CapFacts}},
      {"X sorted by the totals",
       [](TLaidOut& t) { t.X()->SetDefaultTypeSort(md_tsa_ByTotalValue); },
       "sort X, visible X",
       scht_Region,
       {rf_CapXAx, rf_CapYAx, rf_CapFacts}},
      {"a field added to X",
       [](TLaidOut& t) { t.X()->InsertField(t.Field("Customer"), 1, "", "", true); },
       "prepare, fill X, order X, tree X, matrix, visible X, visible Y",
       scht_Region,
       {rf_CapXAx, rf_CapFacts}},
      {"a field moved from X to Y",
       [](TLaidOut& t) { t.Y()->InsertField(t.Field("Region"), 1, "", "", true); },
       "prepare, fill X, order X, tree X, fill Y, order Y, tree Y, matrix, visible X, visible Y",
       scht_Region,
       {rf_CapXAx, rf_CapYAx, rf_CapFacts}},
      {"a measure added",
       [](TLaidOut& t) { t.Measures()->AddMeasure(nullptr, "Count", "", af_Count); },
       "prepare, matrix, visible X, visible Y",
       scht_Region,
       {rf_CapXAx, rf_CapYAx, rf_CapFacts}},
      {"a value filtered out", [](TLaidOut& t) { t.Field("Region")->SetUVFilterOf(0, false); },
       cFilters, scht_All, cAllRegions},
      {"filters of fields on no region reset",
       [](TLaidOut& t) { t.slice->SetClearUnattachedFieldsFilter(true); }, cFilters, scht_All,
       cAllRegions},
      {"axes exchanged",
       [](TLaidOut& t) { t.slice->Transpose(); },
       "",
       scht_Region,
       {rf_CapXAx, rf_CapYAx, rf_CapFacts}},
      {"the cube's caption", [](TLaidOut& t) { t.demo.cube->SetCaption("Sales 2024"); }, "",
       scht_Region, cAllRegions},
      {"a new own filter manager",
       [](TLaidOut& t) { t.slice->SetFilterManager(nullptr); },
       cCreate,
       scht_All,
       {}},
      {"the layout cleared", [](TLaidOut& t) { t.slice->Clear(); }, clear.c_str(), scht_Region,
       cAllRegions},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new slice for each case, so that no edit, gathered kind or recorded step carries over from
    // the case before.
    TLaidOut t;
    c.Edit(t);
    // Stops the test here if the count is wrong, because the next line takes a reference to
    // element 0, which must exist.
    ASSERT_EQ(t.probe->Heard.size(), 1u);
    const TSliceHeard& heard = t.probe->Heard[0];
    EXPECT_EQ(heard.Steps, c.Steps);
    EXPECT_EQ(heard.Type, c.Type);
    EXPECT_EQ(heard.Regions, c.Regions);
  }
}

// A change that shows the same cells otherwise passes over no record: the
// passes stay as they were, and so does every cell record. A change of the
// aggregate, which does alter them, shows that the count counts.
TEST(SliceChange, AChangeThatLeavesTheCellsPassesOverNoRecord) {
  struct TCase {
    const char* Name;
    std::function<void(TSliceOnDemo&)> Edit;
  };
  // Looks the measure up in the slice it is handed, since each case builds its own slice and a
  // pointer kept from one would not belong to the next.
  auto measure = [](TSliceOnDemo& t) { return t.Measures()->GetMeasure(0); };
  const TCase cases[] = {
      {"the measure's caption", [&](TSliceOnDemo& t) { measure(t)->SetCaption("Sales"); }},
      {"the measure's format",
       [&](TSliceOnDemo& t) {
         TplxFormat format;
         format.TypeFormat().SetFormatStr("#,##0.000");
         measure(t)->SetDisplayFormat(format);
       }},
      {"the measure's width", [&](TSliceOnDemo& t) { measure(t)->SetWidth(93); }},
      {"percent of the row total",
       [&](TSliceOnDemo& t) { measure(t)->SetDisplayAs(da_RowPercentTotal); }},
      {"ranks in the row", [&](TSliceOnDemo& t) { measure(t)->SetDisplayAs(da_RowRank); }},
      {"ranks in the column inside a bracket",
       [&](TSliceOnDemo& t) {
         // The outer bracket joins two edits into one rebuild. Neither touches the cells alone,
         // and this checks that their union does not either.
         t.slice->BeginUpdate();
         measure(t)->SetDisplayAs(da_ColRank);
         t.Y()->SetGrandTotalPosition(pltp_Before);
         t.slice->EndUpdate();
       }},
      {"the measure hidden", [&](TSliceOnDemo& t) { measure(t)->SetVisible(false); }},
      {"the measures level on Y", [](TSliceOnDemo& t) { t.Measures()->SetContainer(t.Y()); }},
      {"a caption on X", [](TSliceOnDemo& t) { t.X()->Fields()->Items(0)->SetCaption("Area"); }},
      {"a slice field's caption", [](TSliceOnDemo& t) { t.Field("Product")->SetCaption("Item"); }},
      {"a sort direction on X",
       [](TSliceOnDemo& t) { t.X()->Fields()->Items(0)->SetSortDirection(plsd_Desc); }},
      {"Y sorted by the totals",
       [](TSliceOnDemo& t) { t.Y()->SetDefaultTypeSort(md_tsa_ByTotalValue); }},
      {"a total position on Y",
       [](TSliceOnDemo& t) {
         TplxAxisField* field = t.Y()->Fields()->Items(0);
         // Picks whichever position the field does not have now. A fixed value could equal the
         // present one, and then the edit might change nothing and send no alert, which the loop
         // below requires.
         field->SetTotalPosition(field->TotalPosition() == pltp_Before ? pltp_After : pltp_Before);
       }},
      {"the axis type of Y", [](TSliceOnDemo& t) { t.Y()->SetAxisType(at_Tree); }},
      {"a level collapsed", [](TSliceOnDemo& t) { t.Field("Product")->SetCollapsed(true); }},
      {"zero rows hidden", [](TSliceOnDemo& t) { t.slice->SetHideRowZeros(true); }},
      {"axes exchanged", [](TSliceOnDemo& t) { t.slice->Transpose(); }},
  };
  // The bracket turns four edits into one rebuild. Customer is put under Product on Y so that
  // Product has a level below it, which the collapse and total position cases act on.
  auto layOut = [](TSliceOnDemo& t) {
    t.slice->BeginUpdate();
    t.X()->InsertField(t.Field("Region"), 0, "", "", true);
    t.Y()->InsertField(t.Field("Product"), 0, "", "", true);
    t.Y()->InsertField(t.Field("Customer"), 1, "", "", true);
    t.Measures()->AddMeasure(t.Field("Amount"), "Sum of Amount", "", af_Sum);
    t.slice->EndUpdate();
    t.probe->Reset();
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TSliceOnDemo t;
    layOut(t);
    const std::uint64_t passes = t.slice->RecordPasses();
    // Keeps the address of the record, not its number. A rebuild that gave an equal number in
    // another record would therefore fail the comparison after the edit.
    const PplxMeasureValue total = t.Measures()->GetCells(-1, -1, 0, 0, 0);
    ASSERT_NE(total, nullptr);
    c.Edit(t);
    // Proves that the slice did react to the edit. Without an alert, an unchanged pass count would
    // say nothing about how the change was handled.
    EXPECT_FALSE(t.probe->Heard.empty());
    EXPECT_EQ(t.slice->RecordPasses(), passes);
    EXPECT_EQ(t.Measures()->GetCells(-1, -1, 0, 0, 0), total);
    EXPECT_TRUE(t.Measures()->Finalized());
  }
  // The ranks shown are those of the cells that stood; the alert is the one
  // a change of the measures sends.
  TSliceOnDemo t;
  layOut(t);
  measure(t)->SetDisplayAs(da_RowRank);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TKinds{chs_CapMeasures});
  EXPECT_EQ(t.probe->Heard[0].Regions, (TRegions{rf_CapXAx, rf_CapYAx, rf_CapFacts}));
  // Ranks exist although the layout was made without them and, as the table above shows for the
  // same edit, no record is passed over to get them.
  EXPECT_FALSE(measure(t)->FBaseRanks.empty());
  // Read again after the switch to ranks, so that the comparison below measures the change of the
  // aggregate alone.
  const std::uint64_t passes = t.slice->RecordPasses();
  measure(t)->SetAgrFunc(af_Max);
  EXPECT_GT(t.slice->RecordPasses(), passes);
  EXPECT_FALSE(measure(t)->FBaseRanks.empty());
}

// The same field insertion without a rule needs one pass with a single matrix step, as the first
// table shows. Here the rule has to see values before the axes can be settled.
TEST(SliceChange, AnActiveTopNTurnsAFieldChangeIntoAFullRebuild) {
  TLaidOut t;
  TplxTopNProcessor* rule = t.X()->Fields()->Items(0)->TopNProcessor();
  rule->SetMeasure(t.Measures()->GetMeasure(0));
  rule->SetActive(true);
  ASSERT_EQ(t.slice->TopNs()->ActiveCount(), 1);
  // Setting up the rule changes the slice too, so its alerts are dropped before the edit under
  // test.
  t.probe->Reset();
  t.X()->InsertField(t.Field("Customer"), 1, "", "", true);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  const TSliceHeard& heard = t.probe->Heard[0];
  // The edit itself only put a field on X. The second kind is added by the slice because a rule is
  // active.
  EXPECT_EQ(heard.Changes, (TKinds{chs_CapXAxis, chs_TopNChanged}));
  // Two passes in one close. The first matrix supplies the values for "calc", then X is filled
  // again and a second matrix is made from the result. Y is ordered and its tree built in both
  // passes but it is never filled, and the visible parts come once, at the very end.
  EXPECT_EQ(heard.Steps,
            "clear trees, prepare, fill X, order X, order Y, tree X, tree Y, matrix, calc, fill X, "
            "order X, order Y, tree X, tree Y, matrix, visible X, visible Y");
  EXPECT_EQ(heard.Regions, cAllRegions);
  EXPECT_EQ(t.slice->TopNs()->Step(), 1);
}

TEST(SliceChange, NestedBracketsSendOneAlertWithTheUnion) {
  TLaidOut t;
  int starts = 0;
  int stops = 0;
  // Set after the layout is finished, so the counters see only the brackets opened below. They are
  // captured by reference and must outlive the slice's use of the handlers.
  t.slice->SetOnStartChange([&](TplxComponent*) { ++starts; });
  t.slice->SetOnStopChange([&](TplxComponent*) { ++stops; });
  t.slice->BeginUpdate();
  t.slice->SetHideColZeros(true);
  t.slice->SetDefaultRowHeight(30);
  EXPECT_TRUE(t.probe->Heard.empty());
  // Both setters have opened and closed a bracket of their own by now, so only the outer one is
  // left: 1, then 2 and back to 1 for each setter.
  EXPECT_EQ(t.slice->ChangeCount(), 1);
  t.slice->EndUpdate();
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, (TKinds{chs_NeedFillVisibleX, chs_DefaultRowHeight}));
  // Two change types met: the whole slice.
  EXPECT_EQ(t.probe->Heard[0].Type, scht_All);
  // The handlers run for the outermost bracket only. With one call per setter as well, each
  // counter would stand at 3.
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(stops, 1);

  // A bracket that records nothing sends nothing; neither does an unchanged value.
  t.probe->Reset();
  t.slice->BeginUpdate();
  // The flag is already true from the first bracket, and the next line writes back the position it
  // has just read. Neither call records a kind, so the close finds an empty set.
  t.slice->SetHideColZeros(true);
  t.X()->SetGrandTotalPosition(t.X()->GrandTotalPosition());
  t.slice->EndUpdate();
  EXPECT_TRUE(t.probe->Heard.empty());
  // Still the 1 from the first bracket: a close with nothing gathered skips the stop handler as
  // well as the alert.
  EXPECT_EQ(stops, 1);
}

TEST(SliceChange, ABracketThatAnErrorLeavesGivesItsCountBack) {
  TLaidOut t;
  // An edit fails halfway inside an outer bracket.
  t.slice->BeginUpdate();
  // The bracket object is destroyed while the exception unwinds, and that is what lowers the count
  // from 2 to 1. An edit that can throw needs such an object, since a plain EndUpdate after it
  // would be skipped.
  EXPECT_THROW(
      {
        TplxSliceBracket bracket(t.slice.get());
        t.slice->SetHideColZeros(true);
        throw std::runtime_error("edit failed");
      },
      std::runtime_error);
  EXPECT_EQ(t.slice->ChangeCount(), 1);
  EXPECT_TRUE(t.probe->Heard.empty());
  // The change that did happen is rebuilt at the outer close.
  t.slice->EndUpdate();
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TKinds{chs_NeedFillVisibleX});
  EXPECT_EQ(t.slice->ChangeCount(), 0);

  // The same as the outermost bracket: the count returns to 0, and the
  // gathered kind waits for the next close.
  t.probe->Reset();
  // This time no bracket lies around it, so the count goes from 1 to 0. Leaving by an exception
  // must not start a rebuild, which is why no alert follows even at 0.
  EXPECT_THROW(
      {
        TplxSliceBracket bracket(*t.slice);
        t.slice->SetHideRowZeros(true);
        throw std::runtime_error("edit failed");
      },
      std::runtime_error);
  EXPECT_EQ(t.slice->ChangeCount(), 0);
  EXPECT_TRUE(t.probe->Heard.empty());
  EXPECT_EQ(t.slice->GatheredChanges(), TKinds{chs_NeedFillVisibleY});
  // Any later change that closes normally picks up the waiting kind. The width alone would send
  // one kind, but the alert carries both.
  t.slice->SetDefaultColWidth(50);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Changes, (TKinds{chs_NeedFillVisibleY, chs_DefaultColWidth}));

  // A close without an open changes nothing, and later brackets still send.
  t.probe->Reset();
  // With the count at 0 the call is ignored: the count does not fall to -1 and the kind passed in
  // is not gathered. A negative count would keep the next bracket from closing at 0.
  t.slice->StopChange({chs_XAxis});
  EXPECT_EQ(t.slice->ChangeCount(), 0);
  EXPECT_TRUE(t.probe->Heard.empty());
  t.slice->SetHideRowZeros(false);
  EXPECT_EQ(t.probe->Heard.size(), 1u);

  // A start handler that fails leaves no bracket open.
  t.slice->SetOnStartChange([](TplxComponent*) { throw std::runtime_error("start failed"); });
  EXPECT_THROW(t.slice->SetHideColZeros(false), std::runtime_error);
  // The setter opens its bracket before the handler throws, so the opening itself has to take the
  // count back. Otherwise later edits would wait for a close that never comes.
  EXPECT_EQ(t.slice->ChangeCount(), 0);
}

TEST(SliceChange, AListenerThatFailsLeavesTheSliceIdle) {
  TLaidOut t;
  bool fail = true;
  // The lambda reads the flag by reference, so the same listener can fail once and then let the
  // second change through without being replaced.
  t.probe->OnAlert = [&] {
    if (fail) throw std::runtime_error("listener failed");
  };
  EXPECT_THROW(t.slice->SetHideColZeros(true), std::runtime_error);
  // The value is stored before the alert goes out, so a failing listener does not undo it. The
  // caller sees an exception, yet the setting holds.
  EXPECT_TRUE(t.slice->HideColZeros());
  EXPECT_EQ(t.slice->ChangeCount(), 0);
  EXPECT_EQ(t.slice->FChangeSemaphore, 0);
  // Unlike an error inside a bracket, which leaves its kind waiting, a failed alert comes after
  // the rebuild, so its kind is used up and must not be sent again.
  EXPECT_TRUE(t.slice->GatheredChanges().Empty());
  fail = false;
  t.probe->Reset();
  t.slice->SetHideRowZeros(true);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  // Only the kind of this second change arrives, which shows that nothing of the failed one was
  // left behind.
  EXPECT_EQ(t.probe->Heard[0].Changes, TKinds{chs_NeedFillVisibleY});
}

TEST(SliceChange, ASetterCalledFromTheAlertChangesTheValueButRebuildsNothing) {
  TLaidOut t;
  // Runs while the slice is still closing the change of the column zeros, so the setter is called
  // from within that close.
  t.probe->OnAlert = [&] { t.slice->SetHideRowZeros(true); };
  t.slice->SetHideColZeros(true);
  t.probe->OnAlert = nullptr;
  EXPECT_TRUE(t.slice->HideRowZeros());
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Steps, "visible X");
  EXPECT_EQ(t.probe->PendingSteps(), "");
  EXPECT_EQ(t.slice->ChangeCount(), 0);
  // The kind of the inner setter is dropped, not kept for the next close. A listener that needs
  // the rows rebuilt has to make its change after the alert.
  EXPECT_TRUE(t.slice->GatheredChanges().Empty());
}

TEST(SliceChange, ASortByTheSelectionFallsBackWhenTheOtherSideChanges) {
  struct TCase {
    const char* Name;
    std::function<void(TLaidOut&)> Edit;
    // The sort expected on each axis after the edit. Both start as md_tsa_BySelected, so
    // md_tsa_ByAxisValue marks an axis that fell back.
    TplxTypeSortAxis X, Y;
  };
  // A changed axis keeps its own sort and makes the other one fall back: new fields on Y reset X,
  // and the other way round. The measures count as the other side for both.
  const TCase cases[] = {
      {"fields of Y", [](TLaidOut& t) { t.Y()->InsertField(t.Field("Customer"), 1, "", "", true); },
       md_tsa_ByAxisValue, md_tsa_BySelected},
      {"fields of X", [](TLaidOut& t) { t.X()->InsertField(t.Field("Customer"), 1, "", "", true); },
       md_tsa_BySelected, md_tsa_ByAxisValue},
      {"the measures", [](TLaidOut& t) { t.Measures()->AddMeasure(nullptr, "", "", af_Count); },
       md_tsa_ByAxisValue, md_tsa_ByAxisValue},
      {"a layout load keeps both",
       [](TLaidOut& t) {
         t.slice->StartChange();
         // Stands in for a load by closing a bracket with its set of kinds. Both axis kinds are in
         // it, so without chs_Load one would expect both sorts to fall back.
         t.slice->StopChange({chs_FiltersChanged, chs_CapXAxis, chs_CapYAxis, chs_Load});
       },
       md_tsa_BySelected, md_tsa_BySelected},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLaidOut t;
    t.X()->SetDefaultTypeSort(md_tsa_BySelected);
    t.Y()->SetDefaultTypeSort(md_tsa_BySelected);
    c.Edit(t);
    EXPECT_EQ(t.X()->DefaultTypeSort(), c.X);
    EXPECT_EQ(t.Y()->DefaultTypeSort(), c.Y);
  }
}

TEST(SliceChange, ALayoutLoadRestoresTheSelectionWithinTheAxes) {
  TLaidOut t;
  // Places the selection beyond what the small demo layout holds, so the load has to bring it back
  // into range.
  t.slice->InternalSetSelected(5, 40, 40, -1, -1);
  t.probe->Reset();
  t.slice->StartChange();
  t.slice->StopChange({chs_FiltersChanged, chs_CapXAxis, chs_CapYAxis, chs_Load});
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  // The selection can only be fitted once the matrix and axes have their new size, and it must be
  // settled before the visible part is made, so "select" has to stand between the two.
  EXPECT_NE(t.probe->Heard[0].Steps.find("matrix, select, visible X"), std::string::npos);
  // A position past the end lands on the last cell and is not dropped. On an axis of n cells that
  // is index n - 1.
  EXPECT_EQ(t.slice->SelectedColCell(), t.X()->CellsCount() - 1);
  EXPECT_EQ(t.slice->SelectedRowCell(), t.Y()->CellsCount() - 1);
  EXPECT_EQ(t.slice->SelectedMeasure(), 0);
}

TEST(SliceChange, TransposeTwiceRestoresTheAxes) {
  TLaidOut t;
  // The pointers are kept to tell an exchange of the two containers from a copy of their contents,
  // which would leave X() and Y() pointing where they did.
  TplxAxisContainer* x = t.X();
  TplxAxisContainer* y = t.Y();
  const bool baseIsX = t.Measures()->BaseAxisIsX();
  t.slice->Transpose();
  EXPECT_EQ(t.X(), y);
  EXPECT_EQ(t.Y(), x);
  // The region belongs to the place, not to the container: the object that was Y now reports the X
  // region, and so do the fields in it.
  EXPECT_EQ(t.X()->Region(), rf_CapXAx);
  EXPECT_EQ(t.Names(t.X()), (std::vector<std::string>{"Product"}));
  EXPECT_EQ(t.X()->Fields()->Items(0)->Region(), rf_CapXAx);
  // The matrix stays; its base axis moved with its container.
  EXPECT_EQ(t.Measures()->BaseAxisIsX(), !baseIsX);
  t.slice->Transpose();
  EXPECT_EQ(t.X(), x);
  EXPECT_EQ(t.Y(), y);
  EXPECT_EQ(t.Y()->Region(), rf_CapYAx);
  EXPECT_EQ(t.Measures()->BaseAxisIsX(), baseIsX);
}

TEST(SliceChange, FiltersOfFieldsOnNoRegionAreResetBeforeTheRebuild) {
  TLaidOut t;
  const std::int32_t all = t.X()->AxisSourceTree()->GoodRecordCount();
  TplxSliceField* region = t.Field("Region");      // on X
  TplxSliceField* customer = t.Field("Customer");  // on no region
  region->SetUVFilterOf(0, false);
  const std::int32_t byRegion = t.X()->AxisSourceTree()->GoodRecordCount();
  customer->SetUVFilterOf(0, false);
  const std::int32_t byBoth = t.X()->AxisSourceTree()->GoodRecordCount();
  // The counts must fall strictly at each filter. If two were equal, the checks below could not
  // tell which filter had been reset.
  ASSERT_LT(byRegion, all);
  ASSERT_LT(byBoth, byRegion);

  // Switching the option on resets the filter of the field on no region
  // only, and the same close rebuilds the axes over the records that pass.
  t.probe->Reset();
  t.slice->SetClearUnattachedFieldsFilter(true);
  EXPECT_EQ(customer->GetUVFilteredValuesCount(), 0);
  EXPECT_EQ(region->GetUVFilteredValuesCount(), 1);
  // Exactly the count with the Region filter alone: the Customer filter is gone and the axis has
  // already been rebuilt without it.
  EXPECT_EQ(t.X()->AxisSourceTree()->GoodRecordCount(), byRegion);
  ASSERT_FALSE(t.probe->Heard.empty());
  EXPECT_TRUE(t.probe->Heard.back().Changes.Contains(chs_FiltersChanged));

  // With the option on, a field that leaves the regions loses its filter at
  // the close that removes it.
  t.slice->RemoveSliceFieldFromContainers(region);
  EXPECT_EQ(region->GetUVFilteredValuesCount(), 0);
  // Region was the only field on X, so the count is read from Y. It equals the count before any
  // filter, as neither field has one left.
  EXPECT_EQ(t.Y()->AxisSourceTree()->GoodRecordCount(), all);
}

TEST(SliceVariants, VarToDoubleReadsTextsAndNullsAsZero) {
  EXPECT_EQ(VarToDouble(Variant()), 0.0);
  EXPECT_EQ(VarToDouble(Variant::Null()), 0.0);
  // A text is not parsed even when it holds digits, so "12" gives 0 in both of these string kinds.
  // A Variant made straight from a literal is treated differently and throws, as the check further
  // down shows.
  EXPECT_EQ(VarToDouble(Variant::AnsiString("12")), 0.0);
  EXPECT_EQ(VarToDouble(Variant::OleStr("12")), 0.0);
  EXPECT_EQ(VarToDouble(Variant(2.5)), 2.5);
  EXPECT_EQ(VarToDouble(Variant(std::int32_t{7})), 7.0);
  EXPECT_THROW(VarToDouble(Variant("x")), plat::Error);
  // Numbers of different types are compared by value: the integer 2 is greater than 1.5, and 1
  // equals 1.0. The result is the sign, 1, 0 or -1.
  EXPECT_EQ(VariantCompareNotNull(Variant(2), Variant(1.5)), 1);
  EXPECT_EQ(VariantCompareNotNull(Variant(1), Variant(1.0)), 0);
  EXPECT_EQ(VariantCompareNotNull(Variant("a"), Variant("b")), -1);
}

}  // namespace
