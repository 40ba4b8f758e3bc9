// Top-N rules through a real cube and slice: the members of an axis field
// keep only the N best (or worst) values of a measure within their parent,
// the rest folded into one others member or, as a record filter, dropped
// from the whole slice.

#include "engine/slice/rules/top_n.h"

#include <gtest/gtest.h>

#include "engine/cube/base/resources.h"
#include "engine/cube/base/tree.h"
#include "engine/cube/fields/groups.h"
#include "platform/rtl/stream.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;
using TRows = std::vector<std::string>;

// The first measure's value at a node of an axis, at the other axis's grand
// total; the matrix takes the axis with fewer cells as its base.
std::string ValueAt(const TplxSlice& ASlice, const TplxAxisContainer* AAxis, std::int16_t ALevel,
                    std::int32_t AIndex) {
  if (ASlice.MeasuresContainer()->BaseContainer() == AAxis)
    return plat::VarToStr(ASlice.GetMeasureValueBS(ALevel, -1, AIndex, 0, 0, -1, -1));
  return plat::VarToStr(ASlice.GetMeasureValueBS(-1, ALevel, 0, AIndex, 0, -1, -1));
}

// Rows: Group, then Member; the sum of Value per member. Columns hold nothing.
struct TRanked : TTableCube {
  // One row per value; AGroups[i] is the group of the i-th value.
  TRanked(const std::vector<std::string>& AMembers, const std::vector<double>& AValues,
          const std::vector<std::string>& AGroups = {}, FieldType AValueType = FieldType::ftFloat)
      : TRanked(TValues{}, AMembers, std::vector<Variant>(AValues.begin(), AValues.end()), AGroups,
                AValueType) {}
  // Values that may be Null.
  struct TValues {};
  TRanked(TValues, const std::vector<std::string>& AMembers, const std::vector<Variant>& AValues,
          const std::vector<std::string>& AGroups = {}, FieldType AValueType = FieldType::ftFloat)
      : TTableCube({{"Group", FieldType::ftString, 20},
                    {"Member", FieldType::ftString, 20},
                    {"Value", AValueType}}) {
    for (std::size_t i = 0; i < AValues.size(); ++i)
      Add({Variant(AGroups.empty() ? std::string("G") : AGroups[i]), Variant(AMembers[i]),
           AValues[i]});
    Open();
    TplxSliceBracket bracket(slice.get());
    if (!AGroups.empty()) Y()->InsertField(Field("Group"), 0, "", "", true);
    Y()->InsertField(Field("Member"), Y()->Fields()->Count(), "", "", true);
    Measures()->AddMeasure(Field("Value"), "SumValue", "Sum", af_Sum);
    bracket.Close({});
  }
  TplxAxisField* Member() const { return Y()->Fields()->Items(Y()->Fields()->Count() - 1); }
  TplxTopNProcessor* Rule() const { return Member()->TopNProcessor(); }
  void Top(TplxTopType AType, std::int32_t ACount, bool AOthers) {
    slice->TopNs()->SetTopN(Member(), Measures()->GetMeasure(0), AType, ACount, AOthers);
  }
  // "caption=value" of every node of a row level in tree order.
  TRows Level(std::int16_t ALevel) const {
    TRows rows;
    for (std::int32_t i = 0; i < Y()->AxisTree(ALevel).Count; ++i)
      rows.push_back(Y()->GetDisplayValueLI(ALevel, i) + "=" + ValueAt(*slice, Y(), ALevel, i));
    return rows;
  }
  TRows Members() const { return Level(static_cast<std::int16_t>(Y()->Fields()->Count() - 1)); }
  std::string GrandTotal() const {
    return slice->GetMeasureValueBS(-1, -1, 0, 0, 0, -1, -1).AsString();
  }
};

const std::string kOther = plxResources().Get("sOther");

TEST(TopN, TiesShareARankSoTopTwoOfTenThirtyThirtyTwentyKeepsThree) {
  TRanked t({"A", "B", "C", "D"}, {10, 30, 30, 20});
  t.Top(ttMax, 2, true);
  ASSERT_EQ(t.slice->TopNs()->ActiveCount(), 1);
  EXPECT_EQ(t.slice->TopNs()->Step(), 1);
  // The others member comes last and holds the sum of the rest; the grand
  // total keeps every record.
  EXPECT_EQ(t.Members(), (TRows{"B=30", "C=30", "D=20", kOther + "=10"}));
  EXPECT_EQ(t.GrandTotal(), "90");
}

TEST(TopN, CurrencySumsThatShowTheSameAmountTieInTheCut) {
  // A: 0.10 + 0.20, B: 0.30, C: 0.05.
  TRanked t({"A", "A", "B", "C"}, {0.10, 0.20, 0.30, 0.05}, {}, FieldType::ftCurrency);
  t.Top(ttMax, 1, false);
  const TRows members = t.Members();
  ASSERT_EQ(members.size(), 2u) << ::testing::PrintToString(members);
  EXPECT_EQ(members[0].substr(0, 2), "A=");
  EXPECT_EQ(members[1].substr(0, 2), "B=");
  EXPECT_EQ(members[0].substr(2), members[1].substr(2));
}

TEST(TopN, BottomNKeepsTheSmallestWithTheirTies) {
  struct TCase {
    std::vector<double> Values;
    std::int32_t Count;
    TRows Expected;
  };
  const std::vector<TCase> cases = {
      {{5, 5, 7}, 1, {"A=5", "B=5", kOther + "=7"}},
      {{10, 30, 30, 20}, 2, {"A=10", "D=20", kOther + "=60"}},
      // N beyond the distinct values keeps everyone, with no others member.
      {{4, 8}, 5, {"A=4", "B=8"}},
  };
  for (const TCase& c : cases) {
    const std::vector<std::string> names = {"A", "B", "C", "D"};
    TRanked t({names.begin(), names.begin() + static_cast<long>(c.Values.size())}, c.Values);
    t.Top(ttMin, c.Count, true);
    EXPECT_EQ(t.Members(), c.Expected) << c.Count;
  }
}

// A member whose value is Null has no place in either ranking: it goes with
// the others however large N is.
TEST(TopN, AMemberWithoutAValueIsNeverAmongTheTop) {
  struct TCase {
    TplxTopType Type;
    std::int32_t Count;
    TRows Expected;
  };
  const std::vector<TCase> cases = {
      {ttMin, 2, {"b=5", "d=-2", kOther + "=7"}},
      {ttMax, 2, {"b=5", "c=7", kOther + "=-2"}},
      {ttMax, 10, {"b=5", "c=7", "d=-2", kOther + "="}},
      {ttMin, 10, {"b=5", "c=7", "d=-2", kOther + "="}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.Type == ttMin ? "bottom " : "top ") << c.Count);
    TRanked t(TRanked::TValues{}, {"a", "b", "c", "d"},
              {Variant::Null(), Variant(5.0), Variant(7.0), Variant(-2.0)});
    t.Top(c.Type, c.Count, true);
    EXPECT_EQ(t.Members(), c.Expected);
  }
  // As a record filter the member's records leave the slice.
  TRanked t(TRanked::TValues{}, {"a", "b", "c", "d"},
            {Variant::Null(), Variant(5.0), Variant(7.0), Variant(-2.0)});
  t.Top(ttMin, 2, false);
  EXPECT_EQ(t.Members(), (TRows{"b=5", "d=-2"}));
  EXPECT_EQ(t.GrandTotal(), "3");
}

TEST(TopN, EachParentKeepsItsOwnTopAndItsOwnOthers) {
  TRanked t({"a", "b", "c", "d", "e"}, {1, 2, 3, 9, 8}, {"P", "P", "P", "Q", "Q"});
  t.Top(ttMax, 1, true);
  EXPECT_EQ(t.Members(), (TRows{"c=3", kOther + "=3", "d=9", kOther + "=8"}));
  EXPECT_EQ(t.Level(0), (TRows{"P=6", "Q=17"}));
  const TplxTopNProcessor& rule = *t.Rule();
  EXPECT_TRUE(rule.Active());
  EXPECT_EQ(rule.Count(), 5);
}

TEST(TopN, AsARecordFilterTheRestLeavesTheWholeSlice) {
  TRanked t({"A", "B", "C", "D"}, {10, 30, 30, 20});
  t.Top(ttMax, 1, false);
  const TplxTopNs& topNs = *t.slice->TopNs();
  EXPECT_TRUE(topNs.AsFilter());
  EXPECT_EQ(topNs.FilterTopN(), t.Rule());
  EXPECT_EQ(t.Members(), (TRows{"B=30", "C=30"}));
  EXPECT_EQ(t.GrandTotal(), "60");
  EXPECT_EQ(topNs.GetGoodTopNRecCount(), 2);
  // Records B and C (good positions 1 and 2) are the records left.
  EXPECT_EQ(topNs.GetGoodIndex(0), 1);
  EXPECT_EQ(topNs.GetGoodIndex(1), 2);
  EXPECT_EQ(topNs.GetGoodTopNRec(0), -1);
  EXPECT_EQ(topNs.GetGoodTopNRec(2), 1);
  // Two: the members with 20 come in again.
  t.Rule()->SetTopCount(2);
  EXPECT_EQ(t.Members(), (TRows{"B=30", "C=30", "D=20"}));
  EXPECT_EQ(t.GrandTotal(), "80");
  // Zero: no record is left.
  t.Rule()->SetTopCount(0);
  EXPECT_EQ(t.Members(), TRows{});
  EXPECT_EQ(t.slice->TopNs()->GetGoodTopNRecCount(), 0);
  // Switched off, everything is back.
  t.Rule()->SetActive(false);
  EXPECT_FALSE(topNs.AsFilter());
  EXPECT_EQ(t.Members(), (TRows{"A=10", "B=30", "C=30", "D=20"}));
  EXPECT_EQ(t.GrandTotal(), "90");
}

TEST(TopN, AFilterRuleOnRowsAlsoFiltersTheColumns) {
  TTableCube t({{"Member", FieldType::ftString, 20},
                {"Col", FieldType::ftString, 20},
                {"Value", FieldType::ftInteger}});
  t.Add({Variant("A"), Variant("x"), Variant(5)});
  t.Add({Variant("B"), Variant("y"), Variant(7)});
  t.Add({Variant("B"), Variant("x"), Variant(1)});
  t.Open();
  t.Y()->InsertField(t.Field("Member"), 0, "", "", true);
  t.X()->InsertField(t.Field("Col"), 0, "", "", true);
  t.Measures()->AddMeasure(t.Field("Value"), "SumValue", "Sum", af_Sum);
  t.slice->TopNs()->SetTopN(t.Y()->Fields()->Items(0), t.Measures()->GetMeasure(0), ttMax, 1,
                            false);
  // Only B's records: its column x holds 1, not A's 5.
  ASSERT_EQ(t.Y()->AxisTree(0).Count, 1);
  EXPECT_EQ(t.Y()->GetDisplayValueLI(0, 0), "B");
  TRows columns;
  for (std::int32_t i = 0; i < t.X()->AxisTree(0).Count; ++i)
    columns.push_back(t.X()->GetDisplayValueLI(0, i) + "=" + ValueAt(*t.slice, t.X(), 0, i));
  EXPECT_EQ(columns, (TRows{"x=1", "y=7"}));
}

TEST(TopN, AFilterStaysOnBothAxesWhenAGroupIsExpanded) {
  TSliceOnDemo t;
  auto* region = dynamic_cast<TplxCommonSliceCubeField*>(t.Field("Region"));
  region->SetCanGroup(true);
  TplxCommonGroupManager* groups = region->GetGroupManager();
  const std::int32_t ns = groups->CreateGroup("N+S")->Index;
  groups->AddUVInGroup(1, ns);
  groups->AddUVInGroup(2, ns);
  t.Y()->InsertField(region, 0, "", "", true);
  t.X()->InsertField(t.Field("Product"), 0, "", "", true);
  t.Measures()->AddMeasure(t.Field("Amount"), "Amount", "Sales", af_Sum);
  // Product sums: Bolt 80.5, Glue 8.25, Nut 84, Tape 16; only Nut stays.
  t.slice->TopNs()->SetTopN(t.X()->Fields()->Items(0), t.Measures()->GetMeasure(0), ttMax, 1,
                            false);
  auto grand = [&] { return t.slice->GetMeasureValueBS(-1, -1, 0, 0, 0, -1, -1).AsString(); };
  ASSERT_EQ(grand(), "84");
  t.Y()->SetExpandedGroup(0, 0, 0, true);
  EXPECT_EQ(grand(), "84");
  ASSERT_EQ(t.X()->AxisTree(0).Count, 1);
  EXPECT_EQ(t.X()->GetDisplayValueLI(0, 0), "Nut");
  // The group holds South's nut only.
  EXPECT_EQ(ValueAt(*t.slice, t.Y(), 0, 0), "12");
}

TEST(TopN, ActivationClearsTheRulesItConflictsWith) {
  TSliceOnDemo t;
  t.X()->InsertField(t.Field("Product"), 0, "", "", true);
  t.X()->InsertField(t.Field("Customer"), 1, "", "", true);
  t.Y()->InsertField(t.Field("Region"), 0, "", "", true);
  t.Measures()->AddMeasure(t.Field("Amount"), "Amount", "Sales", af_Sum);
  TplxMeasureField* amount = t.Measures()->GetMeasure(0);
  TplxTopNs& topNs = *t.slice->TopNs();
  TplxTopNProcessor& product = *t.X()->Fields()->Items(0)->TopNProcessor();
  TplxTopNProcessor& customer = *t.X()->Fields()->Items(1)->TopNProcessor();
  TplxTopNProcessor& region = *t.Y()->Fields()->Items(0)->TopNProcessor();
  // Without a measure a rule cannot be switched on.
  product.SetActive(true);
  EXPECT_FALSE(product.Active());
  topNs.SetTopN(t.X()->Fields()->Items(0), amount, ttMax, 2, true);
  topNs.SetTopN(t.Y()->Fields()->Items(0), amount, ttMax, 2, true);
  EXPECT_EQ(topNs.ActiveCount(), 2);
  // An others rule of the same axis replaces the one there.
  topNs.SetTopN(t.X()->Fields()->Items(1), amount, ttMax, 1, true);
  EXPECT_FALSE(product.Active());
  EXPECT_TRUE(customer.Active());
  EXPECT_TRUE(region.Active());
  EXPECT_EQ(topNs.ActiveCount(), 2);
  // A filter rule is alone.
  topNs.SetTopN(t.X()->Fields()->Items(0), amount, ttMax, 1, false);
  EXPECT_TRUE(product.Active());
  EXPECT_FALSE(customer.Active());
  EXPECT_FALSE(region.Active());
  EXPECT_EQ(topNs.ActiveCount(), 1);
  // An others rule while the filter is in force clears it too.
  region.SetActive(true);
  EXPECT_FALSE(product.Active());
  EXPECT_TRUE(region.Active());
  EXPECT_FALSE(topNs.AsFilter());
  EXPECT_EQ(topNs.ActiveCount(), 1);
  // Turning any rule into a filter clears every rule, that one too.
  customer.SetCreateOthers(false);
  EXPECT_EQ(topNs.ActiveCount(), 0);
  EXPECT_FALSE(region.Active());
  // The popup's tree: the fields whose rules have a measure, X first.
  TplxTree tree;
  topNs.BuildTree(tree);
  std::vector<void*> data;
  for (TplxTreeNode* n = tree.First(); n != nullptr; n = n->NextSibling) data.push_back(n->Data);
  EXPECT_EQ(data, (std::vector<void*>{&product, &customer, &region}));
}

TEST(TopN, AsStringNamesTheRule) {
  TRanked t({"A"}, {1});
  t.Member()->SetCaption("Region");
  t.Top(ttMax, 5, true);
  const TplxResources& res = plxResources();
  EXPECT_EQ(t.Rule()->AsString(),
            res.Get("sTopMax") + " 5 Sum / Region (" + res.Get("sCreateOthers") + ")");
  t.Top(ttMin, 3, false);
  EXPECT_EQ(t.Rule()->AsString(), res.Get("sTopMin") + " 3 Sum / Region");
}

std::string LayoutText(TplxSlice& ASlice) {
  plat::MemoryStream s;
  ASlice.SaveToStream(s, {});
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

TEST(TopN, TheLayoutDocumentCarriesTheActiveRules) {
  TRanked t({"A", "B", "C", "D"}, {10, 30, 30, 20});
  t.Top(ttMin, 2, false);
  const std::string text = LayoutText(*t.slice);
  EXPECT_NE(text.find("<topnprocessor dimension=\"Member\" measure=\"SumValue\" topcount=\"2\" "
                      "createother=\"0\" toptype=\"ttMin\"/>"),
            std::string::npos)
      << text;

  // A second slice on the same cube reads it back and filters the same way.
  TplxOwned<TplxSlice> other = plxCreate<TplxSlice>(nullptr);
  other->SetCube(t.cube.get());
  plat::MemoryStream in(std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(other->LoadFromStream(in));
  const TplxTopNProcessor& rule = *other->YAxisContainer()->Fields()->Items(0)->TopNProcessor();
  EXPECT_TRUE(rule.Active());
  EXPECT_EQ(rule.TopType(), ttMin);
  EXPECT_EQ(rule.TopCount(), 2);
  EXPECT_FALSE(rule.CreateOthers());
  EXPECT_EQ(rule.Measure(), other->MeasuresContainer()->GetMeasure(0));
  EXPECT_TRUE(other->TopNs()->AsFilter());
  EXPECT_EQ(other->GetMeasureValueBS(-1, -1, 0, 0, 0, -1, -1).AsString(), "30");
  EXPECT_EQ(LayoutText(*other).substr(text.find("<topn")), text.substr(text.find("<topn")));

  // An inactive rule is not written.
  t.Rule()->SetActive(false);
  EXPECT_NE(LayoutText(*t.slice).find("<topn/>"), std::string::npos);
}

TEST(TopN, LayoutChildrenNamingWhatTheSliceLacksAreIgnored) {
  TRanked t({"A", "B"}, {1, 2});
  TplxXMLItem topn;
  topn.SetName("topn");
  auto add = [&](const char* ADimension, const char* AMeasure) {
    TplxXMLItem* child = topn.Add("topnprocessor");
    child->SetProp("dimension", ADimension);
    child->SetProp("measure", AMeasure);
    child->SetProp("topcount", "1");
    child->SetProp("createother", "-1");
    child->SetProp("toptype", "ttMax");
  };
  add("Nowhere", "SumValue");
  add("Member", "NoSuchMeasure");
  t.slice->TopNs()->LoadFromXML(topn);
  EXPECT_EQ(t.slice->TopNs()->ActiveCount(), 0);
  EXPECT_FALSE(t.Rule()->Active());
  add("Member", "SumValue");
  t.slice->TopNs()->LoadFromXML(topn);
  EXPECT_TRUE(t.Rule()->Active());
  EXPECT_EQ(t.Members(), (TRows{"B=2", kOther + "=1"}));
}

TEST(TopN, DeletingTheRankedMeasureSwitchesTheRuleOffAndRestoresTheMembers) {
  TRanked t({"A", "B", "C"}, {1, 2, 3});
  t.Top(ttMax, 1, true);
  ASSERT_EQ(t.Members(), (TRows{"C=3", kOther + "=3"}));
  t.Measures()->AddMeasure(t.Field("Value"), "Second", "Second", af_Count);
  t.Measures()->DeleteMeasure(0);
  EXPECT_FALSE(t.Rule()->Active());
  EXPECT_EQ(t.Rule()->Measure(), nullptr);
  EXPECT_EQ(t.Y()->AxisTree(0).Count, 3);
}

}  // namespace
