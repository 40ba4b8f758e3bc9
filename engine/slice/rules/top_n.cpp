/*
 * Ranks the nodes of an axis level by a measure, group by group, and marks the records that fall
 * outside the first N. Each axis field has a rule with one bit per good record and one rank per
 * node; the slice-wide object counts the active rules and knows whether one of them acts as a
 * filter. Prepare has to run before Calculate, because it sizes the bit lists that Calculate
 * fills. In filter mode Calculate also builds two tables between good-record numbers and filtered
 * numbers, which the lookups use only while FStep is 1.
 */
#include "engine/slice/rules/top_n.h"

#include <algorithm>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/index.h"
#include "engine/cube/base/resources.h"
#include "engine/cube/base/tree.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/axis_source_tree.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "platform/locale/format.h"

namespace {

// The good records of the slice's filter manager; 0 without an open one.
std::int32_t GoodRecords(const TplxSlice* ASlice) {
  const TplxFilterManager* manager = ASlice != nullptr ? ASlice->FilterManager() : nullptr;
  return manager != nullptr && manager->Opened() ? std::max(manager->GoodRecCount(), 0) : 0;
}

// The X-axis fields' rules, then the Y-axis fields'.
template <class TVisit>
void ForEachRule(const TplxSlice* ASlice, TVisit AVisit) {
  // The field's position is passed along because CalculateRule needs it to find the rule's level
  // on the axis.
  for (TplxAxisContainer* axis : {ASlice->XAxisContainer(), ASlice->YAxisContainer()})
    for (std::int32_t i = 0; i < axis->Fields()->Count(); ++i)
      AVisit(*axis->Fields()->Items(i)->TopNProcessor(), *axis, static_cast<std::int16_t>(i));
}

}  // namespace

// ---------------------------------------------------------------- TplxTopNProcessor

TplxTopNProcessor::TplxTopNProcessor(TplxAxisField* AAxisField)
    : FAxisField(AAxisField), FSlice(AAxisField != nullptr ? AAxisField->Slice() : nullptr) {}

TplxTopNProcessor::~TplxTopNProcessor() {
  // The rule goes with its axis field; the slice's count must not keep it.
  if (FActive && TopNs() != nullptr) Deactivate();
}

TplxTopNs* TplxTopNProcessor::TopNs() const {
  return FSlice != nullptr ? FSlice->TopNs() : nullptr;
}

void TplxTopNProcessor::Deactivate() {
  // A repeated call does nothing, so the shared count drops once per rule. No bracket is opened
  // here: callers that must report the change open their own.
  if (!FActive) return;
  FActive = false;
  TplxTopNs* topNs = TopNs();
  if (topNs == nullptr) return;
  --topNs->FActiveCount;
  if (topNs->FFilterTopN == this) {
    topNs->FFilterTopN = nullptr;
    topNs->FAsFilter = false;
  }
}

void TplxTopNProcessor::SetMeasure(TplxMeasureField* Value) {
  if (Value == FMeasure) return;
  TplxSliceBracket bracket(FSlice);
  // A rule without a measure cannot rank anything.
  if (Value == nullptr) Deactivate();
  FMeasure = Value;
  bracket.Close({chs_TopNChanged});
}

void TplxTopNProcessor::SetTopType(TplxTopType Value) {
  if (Value == FTopType) return;
  TplxSliceBracket bracket(FSlice);
  FTopType = Value;
  bracket.Close({chs_TopNChanged});
}

void TplxTopNProcessor::SetTopCount(std::int32_t Value) {
  if (Value == FTopCount) return;
  TplxSliceBracket bracket(FSlice);
  FTopCount = Value;
  bracket.Close({chs_TopNChanged});
}

void TplxTopNProcessor::SetCreateOthers(bool Value) {
  if (Value == FCreateOthers) return;
  TplxSliceBracket bracket(FSlice);
  TplxTopNs* topNs = TopNs();
  // Leaving others mode switches off the active rules on both axes, this one included, so the rule
  // has to be activated again before it works as a filter.
  if (!Value && topNs != nullptr) topNs->ClearTopN();
  FCreateOthers = Value;
  // The active filter rule becomes an others rule: the filter is gone.
  if (Value && topNs != nullptr && topNs->FFilterTopN == this) {
    topNs->FFilterTopN = nullptr;
    topNs->FAsFilter = false;
  }
  bracket.Close({chs_TopNChanged});
}

void TplxTopNProcessor::SetActive(bool Value) {
  // A rule without a measure cannot be switched on; the request is ignored and nothing is
  // reported.
  if (Value == FActive || FMeasure == nullptr) return;
  TplxTopNs* topNs = TopNs();
  if (topNs == nullptr) return;
  TplxSliceBracket bracket(FSlice);
  if (Value) {
    // A filter rule stands alone, so it clears both axes, and an others rule does the same to a
    // filter it replaces. Otherwise only rules on the same axis go. With an others rule on X,
    // activating one on Y leaves two active; activating a filter rule after that leaves one.
    if (!FCreateOthers || topNs->AsFilter())
      topNs->ClearTopN();
    else if (auto* axis = dynamic_cast<TplxAxisContainer*>(FAxisField->Container()))
      topNs->ClearTopNInAxis(axis);
    // Counting comes after the clearing above, because ClearTopN resets the count to zero.
    ++topNs->FActiveCount;
    FActive = true;
    topNs->FAsFilter = !FCreateOthers;
    topNs->FFilterTopN = topNs->FAsFilter ? this : nullptr;
  } else {
    // Switching the filter rule off ends the filter mode.
    Deactivate();
  }
  bracket.Close({chs_TopNChanged});
}

void TplxTopNProcessor::Prepare() {
  // An inactive rule gets a count of zero and therefore no bit list, which makes GetIsOther answer
  // false for every record.
  SetCount(FActive ? GoodRecords(FSlice) : 0);
  FRankList.clear();
}

void TplxTopNProcessor::SetCount(std::int32_t ACount) {
  FList.clear();
  FCount = std::max(ACount, 0);
  // One bit per record, rounded up by always adding a byte: 17 records take 3 bytes, and so do 16,
  // the last one being spare.
  if (FActive && FCount > 0) FList.assign(ToIndex(FCount / 8 + 1), 0);
}

bool TplxTopNProcessor::GetIsOther(std::int32_t ARecIndex) const {
  if (FCount <= 0 || ARecIndex < 0 || ARecIndex >= FCount || FList.empty()) return false;
  // Record 10, for example, is bit 2 of byte 1.
  return (FList[ToIndex(ARecIndex / 8)] >> (ARecIndex % 8) & 1) != 0;
}

void TplxTopNProcessor::SetIsOther(std::int32_t ARecIndex, bool Value) {
  if (ARecIndex < 0 || ARecIndex >= FCount || FList.empty()) return;
  std::uint8_t& byte = FList[ToIndex(ARecIndex / 8)];
  const auto bit = static_cast<std::uint8_t>(1u << (ARecIndex % 8));
  // Stopping when the bit already has the wanted value keeps the shared count right, since it
  // moves by one for each real flip. The count starts at zero, and the fill that marks all records
  // as others does not touch it, so under a filter rule it ends as the number of records inside
  // the top.
  if (((byte & bit) != 0) == Value) return;
  if (Value)
    byte = static_cast<std::uint8_t>(byte | bit);
  else
    byte = static_cast<std::uint8_t>(byte & ~bit);
  if (TplxTopNs* topNs = TopNs()) topNs->FGoodRecCount += Value ? -1 : 1;
}

std::int32_t TplxTopNProcessor::Rank(std::int32_t ANodeIndex) const {
  // Zero means not ranked, which also covers a negative or unknown node.
  return ANodeIndex >= 0 && ToIndex(ANodeIndex) < FRankList.size() ? FRankList[ToIndex(ANodeIndex)]
                                                                   : 0;
}

std::string TplxTopNProcessor::GetAsString() const {
  const TplxResources& res = plxResources();
  const std::string type = res.Get(FTopType == ttMax ? "sTopMax" : "sTopMin");
  const std::string measure = FMeasure != nullptr ? FMeasure->Caption() : std::string();
  const std::string field = FAxisField != nullptr ? FAxisField->Caption() : std::string();
  if (FCreateOthers)
    return plat::Format("%s %d %s / %s (%s)",
                        {plat::Variant(type), plat::Variant(FTopCount), plat::Variant(measure),
                         plat::Variant(field), plat::Variant(res.Get("sCreateOthers"))});
  return plat::Format("%s %d %s / %s", {plat::Variant(type), plat::Variant(FTopCount),
                                        plat::Variant(measure), plat::Variant(field)});
}

void TplxTopNProcessor::SaveToXML(TplxXMLItem& AItem) const {
  AItem.SetName("topnprocessor");
  AItem.SetProp("dimension", FAxisField != nullptr ? FAxisField->Name() : std::string());
  AItem.SetProp("measure", FMeasure != nullptr ? FMeasure->Name() : std::string());
  AItem.SetIntProp("topcount", FTopCount);
  AItem.SetBoolProp("createother", FCreateOthers);
  AItem.SetProp("toptype", EnumToName(FTopType));
}

void TplxTopNProcessor::LoadFromXML(const TplxXMLItem& AItem) {
  if (FSlice == nullptr) return;
  const TplxMeasureFields& measures = *FSlice->MeasuresContainer()->MeasureFields();
  const std::string name = AItem.Prop("measure");
  TplxMeasureField* measure = nullptr;
  for (std::int32_t i = 0; i < measures.Count() && measure == nullptr; ++i)
    if (measures.Items(i)->Name() == name) measure = measures.Items(i);
  // A measure name the slice does not have leaves the rule as it was, whether active or not.
  if (measure == nullptr) return;
  TplxSliceBracket bracket(FSlice);
  // The fields are set directly so that the rule is complete before SetActive, which needs the
  // measure and reads FCreateOthers to choose what to clear.
  FMeasure = measure;
  FTopType = NameToEnum<TplxTopType>(AItem.Prop("toptype"), ttMax);
  FTopCount = std::max(AItem.IntProp("topcount"), 0);
  FCreateOthers = AItem.BoolProp("createother");
  SetActive(true);
  bracket.Close({chs_TopNChanged});
}

// ---------------------------------------------------------------- TplxTopNs

void TplxTopNs::SetTopN(TplxAxisField* AAxisField, TplxMeasureField* AMeasure, TplxTopType ATopType,
                        std::int32_t ATopCount, bool ACreateOthers) {
  if (AAxisField == nullptr) return;
  TplxSliceBracket bracket(FSlice);
  if (!ACreateOthers || FAsFilter)
    ClearTopN();
  else if (auto* axis = dynamic_cast<TplxAxisContainer*>(AAxisField->Container()))
    ClearTopNInAxis(axis);
  TplxTopNProcessor* rule = AAxisField->TopNProcessor();
  // Activation comes last because SetMeasure with null and SetCreateOthers turning false can both
  // switch the rule off. With a null measure SetActive then does nothing, and the rule stays
  // inactive.
  rule->SetMeasure(AMeasure);
  rule->SetTopType(ATopType);
  rule->SetTopCount(ATopCount);
  rule->SetCreateOthers(ACreateOthers);
  rule->SetActive(true);
  // Only an active rule may hold the filter mode.
  if (rule->Active()) {
    FAsFilter = !ACreateOthers;
    FFilterTopN = FAsFilter ? rule : nullptr;
  }
  bracket.Close({chs_TopNChanged});
}

void TplxTopNs::DeactivateAll(TplxAxisContainer* AAxis) {
  if (AAxis == nullptr) return;
  for (std::int32_t i = 0; i < AAxis->Fields()->Count(); ++i)
    AAxis->Fields()->Items(i)->TopNProcessor()->Deactivate();
}

void TplxTopNs::DropRecordIndex() {
  FGoodRecIndex.clear();
  FGoodRecIndexReverse.clear();
  FGoodRecCount = 0;
}

void TplxTopNs::ClearTopN() {
  if (FActiveCount <= 0) return;
  TplxSliceBracket bracket(FSlice);
  // With FStep at 0 the index lookups return their argument unchanged until the next Calculate.
  FStep = 0;
  DeactivateAll(FSlice->XAxisContainer());
  DeactivateAll(FSlice->YAxisContainer());
  FAsFilter = false;
  FFilterTopN = nullptr;
  FActiveCount = 0;
  DropRecordIndex();
  bracket.Close({chs_TopNChanged});
}

void TplxTopNs::ClearTopNInAxis(TplxAxisContainer* AAxis) {
  if (FActiveCount <= 0) return;
  TplxSliceBracket bracket(FSlice);
  FStep = 0;
  // Rules on the other axis stay active. If the filter rule is on this axis, its Deactivate also
  // ends the filter mode.
  DeactivateAll(AAxis);
  bracket.Close({chs_TopNChanged});
}

void TplxTopNs::Prepare() {
  ForEachRule(FSlice,
              [](TplxTopNProcessor& ARule, TplxAxisContainer&, std::int16_t) { ARule.Prepare(); });
  FStep = 0;
  DropRecordIndex();
}

void TplxTopNs::Calculate() {
  FStep = 1;
  // The count must restart from zero here, as CalculateRule raises it once for each record it
  // moves into the top.
  DropRecordIndex();
  ForEachRule(FSlice,
              [this](TplxTopNProcessor& ARule, TplxAxisContainer& AAxis, std::int16_t ALevel) {
                if (ARule.Active()) CalculateRule(ARule, AAxis, ALevel);
              });
  if (!FAsFilter || FFilterTopN == nullptr) return;
  const TplxTopNProcessor& filter = *FFilterTopN;
  // With five good records of which 1 and 3 are others, FGoodRecIndex becomes {0, 2, 4} and
  // FGoodRecIndexReverse {0, -1, 1, -1, 2}. The first leads from a filtered number to the good
  // record, the second back, with -1 for a record left out.
  FGoodRecIndex.assign(ToIndex(std::max(FGoodRecCount, 0)), 0);
  FGoodRecIndexReverse.assign(ToIndex(filter.FCount), -1);
  std::int32_t next = 0;
  for (std::int32_t r = 0; r < filter.FCount; ++r) {
    if (filter.GetIsOther(r) || ToIndex(next) >= FGoodRecIndex.size()) continue;
    FGoodRecIndex[ToIndex(next)] = r;
    FGoodRecIndexReverse[ToIndex(r)] = next++;
  }
}

void TplxTopNs::CalculateRule(TplxTopNProcessor& ARule, TplxAxisContainer& AAxis,
                              std::int16_t AFieldIndex) {
  // Every record starts outside the top.
  std::fill(ARule.FList.begin(), ARule.FList.end(), std::uint8_t{0xFF});
  const TplxMeasuresContainer& matrix = *FSlice->MeasuresContainer();
  ARule.FRankList.clear();
  // An expanded group puts a sub-group level below its field's first level.
  const std::int16_t L = AAxis.GetLevelOfRegionFieldAbs(AFieldIndex);
  // Returning here, or at the measure test below, leaves all bits set and no node ranked, so the
  // rule counts every record as outside the top.
  if (matrix.IsCleared() || L < 0 || AAxis.CellsCount() == 0) return;
  const std::int32_t measure = matrix.MeasureFields()->IndexOf(ARule.FMeasure);
  if (measure < 0 || measure >= matrix.SaveCountMeasures()) return;
  const auto m = static_cast<std::int16_t>(measure);
  const bool base = matrix.BaseContainer() == &AAxis;
  const _plxAxisTreeLevel& level = AAxis.AxisTree(L);
  ARule.FRankList.assign(ToIndex(std::max(level.Count, 0)), 0);

  // Ranks, group by group: the children of one parent are one run of the level.
  struct TEntry {
    plat::Variant Value;
    std::int32_t Node;
  };
  std::vector<TEntry> group;
  // Equal values share a rank and the next value takes the following number. For ttMax with a top
  // count of 2, the values 90, 70, 70, 50 get ranks 1, 2, 2, and 50 would be third and ends the
  // loop, so three nodes are kept. A top count of 0 keeps none.
  auto rankGroup = [&]() {
    std::stable_sort(group.begin(), group.end(), [](const TEntry& A, const TEntry& B) {
      return plat::Variant::Compare(A.Value, B.Value) < 0;
    });
    if (ARule.FTopType == ttMax) std::reverse(group.begin(), group.end());
    std::int32_t rank = 0;
    for (std::size_t k = 0; k < group.size(); ++k) {
      if (k == 0 || plat::Variant::Compare(group[k].Value, group[k - 1].Value) != 0) ++rank;
      if (rank > ARule.FTopCount) break;
      ARule.FRankList[ToIndex(group[k].Node)] = rank;
    }
    group.clear();
  };
  std::int32_t parent = -1;
  for (std::int32_t i = 0; i < level.Count; ++i) {
    const std::int32_t p = level.Nodes[ToIndex(i)].IndParent;
    // A new parent closes the group before it. This comes ahead of the tests that skip a node, so
    // a node without a value still marks the border between two groups.
    if (i > 0 && p != parent) rankGroup();
    parent = p;
    // The cell is addressed by a base and a second coordinate. The rule's own axis supplies level
    // L and node i on its side; the other side gets level -1 and index 0, its grand total.
    const std::int16_t b = base ? L : std::int16_t{-1};
    const std::int16_t s = base ? std::int16_t{-1} : L;
    const std::int32_t ib = base ? i : 0;
    const std::int32_t is = base ? 0 : i;
    // A node without a cell, or whose cell has no value, is not ranked: it
    // takes no place among the largest nor among the smallest.
    if (matrix.CellPosition(b, s, ib, is, m) < 0) continue;
    plat::Variant value = FSlice->GetMeasureValueBS(b, s, ib, is, m, -1, -1);
    if (value.IsEmptyOrNull()) continue;
    group.push_back({std::move(value), i});
  }
  // The last group has no following parent to close it, so it is ranked here.
  rankGroup();

  // The records of the ranked nodes are inside the top. The records behind
  // a node's cell at the other axis's grand total are the good records
  // under it; the axis knows each good record's leaf, so one walk up from
  // each leaf finds its node at the rule's level.
  const TplxRecordIndexes& leaves = AAxis.AxisSourceTree()->RecordLeaves();
  const auto last = static_cast<std::int16_t>(AAxis.GetLevelCount() - 1);
  // The smaller of the two sizes keeps the loop inside both the bit list and the leaf list.
  const std::int32_t records = std::min(ARule.FCount, static_cast<std::int32_t>(leaves.size()));
  for (std::int32_t g = 0; g < records; ++g) {
    // With L at 1 and the last level at 3, the walk takes two steps up. A missing leaf or a node
    // beyond its level gives -1, whose rank is 0, so that record stays outside the top.
    std::int32_t node = leaves[ToIndex(g)];
    for (std::int16_t l = last; l > L && node >= 0; --l)
      node = node < AAxis.AxisTree(l).Count ? AAxis.AxisTree(l).Nodes[ToIndex(node)].IndParent : -1;
    if (ARule.Rank(node) > 0) ARule.SetIsOther(g, false);
  }
}

bool TplxTopNs::NeedSort(TplxAxisContainer* AAxis) const {
  // Only others rules call for sorting; in filter mode the answer is no for both axes.
  if (FAsFilter || FActiveCount <= 0) return false;
  for (std::int32_t i = 0; i < AAxis->Fields()->Count(); ++i)
    if (AAxis->Fields()->Items(i)->TopNProcessor()->Active()) return true;
  return false;
}

bool TplxTopNs::GetNeedSortXAxis() const {
  return NeedSort(FSlice->XAxisContainer());
}
bool TplxTopNs::GetNeedSortYAxis() const {
  return NeedSort(FSlice->YAxisContainer());
}

bool TplxTopNs::GetNeedReSortXAxis() const {
  return FSlice->XAxisContainer()->AxisSourceTree()->TopNCheck();
}

bool TplxTopNs::GetNeedReSortYAxis() const {
  return FSlice->YAxisContainer()->AxisSourceTree()->TopNCheck();
}

std::int32_t TplxTopNs::GetGoodTopNRec(std::int32_t AGoodIndex) const {
  // Without a calculated filter the two numberings are the same, so the index goes back unchanged,
  // as does a negative one. Under a filter, a record outside the top or beyond the table gives -1.
  if (FStep != 1 || !FAsFilter || AGoodIndex < 0) return AGoodIndex;
  return ToIndex(AGoodIndex) < FGoodRecIndexReverse.size()
             ? FGoodRecIndexReverse[ToIndex(AGoodIndex)]
             : -1;
}

std::int32_t TplxTopNs::GetGoodIndex(std::int32_t ATopNIndex) const {
  if (FStep != 1 || !FAsFilter || ATopNIndex < 0) return ATopNIndex;
  return ToIndex(ATopNIndex) < FGoodRecIndex.size() ? FGoodRecIndex[ToIndex(ATopNIndex)] : -1;
}

std::int32_t TplxTopNs::GetGoodTopNRecCount() const {
  if (FStep == 1 && FActiveCount > 0 && FAsFilter)
    return static_cast<std::int32_t>(FGoodRecIndex.size());
  return GoodRecords(FSlice);
}

void TplxTopNs::MeasureDeleting(const TplxMeasureField* AMeasure) {
  TplxSliceBracket bracket(FSlice);
  TplxChangesInSlice kinds;
  ForEachRule(FSlice, [&](TplxTopNProcessor& ARule, TplxAxisContainer&, std::int16_t) {
    // Inactive rules are visited too, since they may still point to the measure being deleted. A
    // change is reported only if an active rule lost its measure.
    if (ARule.FMeasure != AMeasure) return;
    if (ARule.FActive) {
      ARule.Deactivate();
      kinds.Include(chs_TopNChanged);
    }
    // Set directly, because SetMeasure would open a bracket of its own and report a change even
    // for an inactive rule.
    ARule.FMeasure = nullptr;
  });
  bracket.Close(kinds);
}

void TplxTopNs::BuildTree(TplxTree& ATree) const {
  ATree.Clear();
  ForEachRule(FSlice, [&](TplxTopNProcessor& ARule, TplxAxisContainer&, std::int16_t) {
    // Rules with a measure are listed even when inactive. The node holds the address of the rule
    // itself, so the tree must not be used after the axis field is gone.
    if (ARule.Measure() != nullptr) ATree.AddChild(nullptr)->Data = &ARule;
  });
}

void TplxTopNs::SaveToXML(TplxXMLItem& AItem) const {
  AItem.SetName("topn");
  ForEachRule(FSlice, [&](TplxTopNProcessor& ARule, TplxAxisContainer&, std::int16_t) {
    // Only active rules are written, which fits loading, where each rule that is read gets
    // switched on.
    if (ARule.Active()) ARule.SaveToXML(*AItem.Add());
  });
}

void TplxTopNs::LoadFromXML(const TplxXMLItem& AItem) {
  auto byName = [](const TplxAxisContainer* AAxis, const std::string& AName) -> TplxAxisField* {
    for (std::int32_t i = 0; i < AAxis->Fields()->Count(); ++i)
      if (AAxis->Fields()->Items(i)->Name() == AName) return AAxis->Fields()->Items(i);
    return nullptr;
  };
  TplxSliceBracket bracket(FSlice);
  for (std::int32_t i = 0; i < AItem.Count(); ++i) {
    const TplxXMLItem& child = *AItem.Items(i);
    const std::string name = child.Prop("dimension");
    // The X axis is searched first, then Y; an entry whose field is on neither is skipped.
    TplxAxisField* field = byName(FSlice->XAxisContainer(), name);
    if (field == nullptr) field = byName(FSlice->YAxisContainer(), name);
    if (field != nullptr) field->TopNProcessor()->LoadFromXML(child);
  }
  bracket.Close();
}
