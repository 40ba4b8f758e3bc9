// A slice over a cube whose fields go away while the slice still refers to
// them: cube changes inside open brackets and from the slice's own
// listeners, and a change after a rebuild that was refused.

#include <gtest/gtest.h>

#include "engine/cube/base/errors.h"
#include "engine/cube/cube.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/measures/cell_matrix.h"
#include "tests/engine/slice/axes/walk_text.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;
using namespace plx_walk_test;

using TKinds = TplxChangesInSlice;
using TNames = std::vector<std::string>;

// Region and the measures on X, Product on Y, the sum of the amount
// (188.75 in all).
struct TLaidOut : TSliceOnDemo {
  TLaidOut() {
    TplxSliceBracket bracket(slice.get());
    X()->InsertField(Field("Region"), 0, "", "", true);
    Y()->InsertField(Field("Product"), 0, "", "", true);
    Measures()->AddMeasure(Field("Amount"), "Sum of Amount", "", af_Sum);
    Measures()->SetContainer(X());
    bracket.Close();
    probe->Reset();
  }
  double GrandTotal() const { return slice->GetMeasureValueXY(-1, -1, 0, 0, 0, -1, -1).AsDouble(); }
  // Everything a repaint reads: both header walks and the captions of every cell.
  std::string Repaint() const {
    std::string text = WalkText(*X()) + WalkText(*Y());
    for (std::int32_t r = 0; r < slice->RowCount(); ++r)
      for (std::int32_t c = 0; c < slice->ColCount(); ++c)
        text += slice->GetMeasureValueCaption(c, r) + ";";
    return text;
  }
};

TEST(SliceLifetime, ACubeChangeInsideABracketLetsGoOfTheFieldsAtOnce) {
  struct TCase {
    const char* Name;
    std::function<void(TplxCube&)> Edit;
    bool Active;
    TNames X;
    double Total;
  };
  const TCase cases[] = {
      // The refresh reads the layout back; the outer close computes it.
      {"refresh", [](TplxCube& c) { c.Refresh(false); }, true, {"Region"}, 188.75},
      {"a field deleted", [](TplxCube& c) { c.DeleteField("Customer"); }, true, {}, 0},
      {"close", [](TplxCube& c) { c.Close(); }, false, {}, 0},
      {"close and open",
       [](TplxCube& c) {
         c.Close();
         c.Open();
       },
       true,
       {},
       0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLaidOut t;
    t.slice->BeginUpdate();
    c.Edit(*t.demo.cube);
    // While the rebuild waits, nothing reaches a freed field.
    t.Repaint();
    ExpectFieldsOfCube(*t.slice, *t.demo.cube);
    EXPECT_TRUE(t.probe->Heard.empty());
    t.slice->EndUpdate();
    ASSERT_EQ(t.probe->Heard.size(), 1u);
    EXPECT_EQ(t.probe->Heard[0].Type, scht_All);
    EXPECT_EQ(t.slice->Active(), c.Active);
    EXPECT_EQ(t.Names(t.X()), c.X);
    ExpectFieldsOfCube(*t.slice, *t.demo.cube);
    if (c.Total != 0) {
      EXPECT_EQ(t.Names(t.Y()), TNames{"Product"});
      EXPECT_DOUBLE_EQ(t.GrandTotal(), c.Total);
    } else {
      EXPECT_EQ(t.Measures()->GetCount(), 0);
    }
    t.Repaint();
    EXPECT_EQ(t.slice->ChangeCount(), 0);
  }
}

TEST(SliceLifetime, ABracketAroundARefreshEndsAsTheRefreshAloneDoes) {
  TLaidOut alone;
  alone.demo.cube->Refresh(false);
  TLaidOut bracketed;
  bracketed.slice->BeginUpdate();
  bracketed.demo.cube->Refresh(false);
  bracketed.slice->EndUpdate();
  EXPECT_EQ(WalkText(*bracketed.X()), WalkText(*alone.X()));
  EXPECT_EQ(WalkText(*bracketed.Y()), WalkText(*alone.Y()));
  EXPECT_EQ(bracketed.Repaint(), alone.Repaint());
}

TEST(SliceLifetime, AFieldDeletedByAListenerOfTheAlertLeavesTheAxesBeforeItGoes) {
  TLaidOut t;
  TplxCube& cube = *t.demo.cube;
  t.probe->OnAlert = [&] {
    t.probe->OnAlert = nullptr;
    cube.DeleteField("Region");
  };
  t.slice->SetHideColZeros(true);
  // The deletion's rebuild runs after the listeners, with an alert of its own.
  ASSERT_EQ(t.probe->Heard.size(), 2u);
  EXPECT_EQ(t.probe->Heard[0].Changes, TKinds{chs_NeedFillVisibleX});
  EXPECT_TRUE(t.probe->Heard[1].Changes.Contains(chs_FilterManagerChanged));
  EXPECT_EQ(t.Field("Region"), nullptr);
  EXPECT_EQ(t.X()->Fields()->Count(), 0);
  ExpectFieldsOfCube(*t.slice, cube);
  t.Repaint();
  EXPECT_EQ(t.slice->ChangeCount(), 0);
  EXPECT_EQ(t.slice->FChangeSemaphore, 0);
  // The slice goes on as usual.
  t.probe->Reset();
  t.X()->InsertField(t.Field("Customer"), 0, "", "", true);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.Names(t.X()), TNames{"Customer"});
}

TEST(SliceLifetime, TheChangeAfterARefusedMatrixComputesTheCells) {
  TLaidOut t;
  struct TLimit {
    std::uint64_t Saved = plxMatrixMemoryLimit();
    ~TLimit() { plxSetMatrixMemoryLimit(Saved); }
  } limit;
  plxSetMatrixMemoryLimit(256);
  EXPECT_THROW(t.Y()->InsertField(t.Field("Customer"), 1, "", "", true), EplError);
  EXPECT_TRUE(t.Measures()->IsCleared());
  EXPECT_EQ(t.slice->ChangeCount(), 0);
  t.Repaint();
  plxSetMatrixMemoryLimit(limit.Saved);
  // A change that alone would only refill a visible list.
  t.probe->Reset();
  t.slice->SetHideColZeros(true);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  ASSERT_TRUE(t.Measures()->Finalized());
  EXPECT_EQ(t.Names(t.Y()), (TNames{"Product", "Customer"}));
  EXPECT_DOUBLE_EQ(t.GrandTotal(), 188.75);
  for (std::int32_t r = 0; r < t.slice->RowCount(); ++r)
    EXPECT_NE(t.slice->GetMeasureValueCaption(0, r), "") << r;
  // Owed once: the next change rebuilds only what it needs.
  t.probe->Reset();
  t.slice->SetHideRowZeros(true);
  ASSERT_EQ(t.probe->Heard.size(), 1u);
  EXPECT_EQ(t.probe->Heard[0].Steps, "visible Y");
}

}  // namespace
