// The fold state of single nodes of an axis in the layout document. A field
// keeps whether its whole level is folded; the nodes a user folded or
// unfolded on their own are written as the exceptions, each by the captions
// of its path, so that they are found again in a tree built from other data.
//
//   <node axis="X" slot="0" collapsed="-1"><value caption="North"/>...</node>

#include <algorithm>

#include "engine/cube/base/index.h"
#include "engine/cube/base/xml.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/base/slice_types.h"
#include "engine/slice/slice/slice_field.h"

namespace {

// The fold flag a level's field keeps for the whole level.
bool FieldCollapsed(const TplxSliceField* AField, TplxAxisTreeLevelType AType) {
  if (AField == nullptr) return false;
  return AType == plATLT_SubGroup ? AField->CollapsedSubGroup() : AField->Collapsed();
}

std::int32_t FoldSlots(const _plxSourceTreeLevel& ALevel) {
  return std::min<std::int32_t>(ALevel.FCanCollapseNodeMultiplier, ALevel.FPropSelfCount);
}

void AddNode(TplxXMLItem& AItem, const char* AAxis, std::int32_t ASlot, bool ACollapsed,
             const std::vector<plat::Variant>& APath) {
  TplxXMLItem* node = AItem.Add("node");
  node->SetProp("axis", AAxis);
  node->SetIntProp("slot", ASlot);
  node->SetBoolProp("collapsed", ACollapsed);
  for (const plat::Variant& value : APath) {
    TplxXMLItem* step = node->Add("value");
    // An empty-value node has no caption to tell it from an empty text.
    if (value.IsEmpty())
      step->SetProp("empty", "");
    else
      step->SetProp("caption", value.AsString());
  }
}

}  // namespace

void TplxAxisContainer::SaveNodeStatesToXML(TplxXMLItem& AItem) const {
  const char* axis = FRegion == rf_CapXAx ? "X" : "Y";
  // Loaded states no tree has taken yet are kept as they were read.
  for (const TLoadedNodeState& state : FLoadedNodeStates)
    AddNode(AItem, axis, state.Slot, state.Collapsed, state.Path);
  if (!FLoadedNodeStates.empty()) return;
  // The last level has no children to fold.
  for (std::int16_t l = 0; l + 1 < FLevelCount && ToIndex(l) + 1 < FAxisTree.size(); ++l) {
    if (l >= FAxisSourceTree->LevelCount()) break;
    const _plxSourceTreeLevel& level = FAxisSourceTree->SourceTreeLevel(l);
    const bool whole = FieldCollapsed(FieldOfLevel(l), level.FLevelType);
    const std::int32_t slots = FoldSlots(level);
    const _plxAxisTreeLevel& nodes = AxisTree(l);
    for (std::int32_t n = 0; n < nodes.Count; ++n) {
      const _plxSourceTreeNode* source = SourceNodeOf(l, n);
      if (source == nullptr) continue;
      for (std::int32_t j = 0; j < slots; ++j) {
        const std::vector<std::uint8_t>& states = level.FPropSelf[ToIndex(j)];
        if (source->IndexInProp < 0 || ToIndex(source->IndexInProp) >= states.size()) continue;
        const bool collapsed = (states[ToIndex(source->IndexInProp)] & stDimCollapsed) != 0;
        if (collapsed == whole) continue;
        // The captions from the top level down to the node.
        std::vector<plat::Variant> path(ToIndex(l) + 1);
        std::int32_t at = n;
        for (std::int16_t k = l; k >= 0 && at >= 0; --k) {
          path[ToIndex(k)] = GetValueLI(k, at);
          at = AxisTree(k).Nodes[ToIndex(at)].IndParent;
        }
        AddNode(AItem, axis, j, collapsed, path);
      }
    }
  }
}

void TplxAxisContainer::LoadNodeStatesFromXML(const TplxXMLItem& AItem) {
  const char* axis = FRegion == rf_CapXAx ? "X" : "Y";
  for (std::int32_t i = 0; i < AItem.Count(); ++i) {
    const TplxXMLItem& node = *AItem.Items(i);
    if (node.Name() != "node" || node.Prop("axis") != axis) continue;
    TLoadedNodeState state;
    state.Slot = plxInt16Prop(node, "slot");
    state.Collapsed = node.BoolProp("collapsed");
    for (std::int32_t k = 0; k < node.Count(); ++k) {
      const TplxXMLItem& step = *node.Items(k);
      if (step.Name() != "value") continue;
      state.Path.push_back(step.PropExists("empty") ? plat::Variant()
                                                    : plat::Variant(step.Prop("caption")));
    }
    if (!state.Path.empty()) FLoadedNodeStates.push_back(std::move(state));
  }
}

void TplxAxisContainer::ApplyLoadedNodeStates() {
  std::vector<TLoadedNodeState> states;
  states.swap(FLoadedNodeStates);
  std::vector<bool> touched(static_cast<std::size_t>(std::max<std::int16_t>(FLevelCount, 0)));
  for (const TLoadedNodeState& state : states) {
    const auto l = static_cast<std::int16_t>(state.Path.size() - 1);
    if (l + 1 >= FLevelCount || l >= FAxisSourceTree->LevelCount()) continue;
    const std::int32_t n = CellIndexWithValues(state.Path);
    const _plxSourceTreeNode* source = n >= 0 ? SourceNodeOf(l, n) : nullptr;
    if (source == nullptr) continue;
    _plxSourceTreeLevel& level = FAxisSourceTree->SourceTreeLevel(l);
    if (state.Slot < 0 || state.Slot >= FoldSlots(level)) continue;
    std::vector<std::uint8_t>& slot = level.FPropSelf[ToIndex(state.Slot)];
    if (source->IndexInProp < 0 || ToIndex(source->IndexInProp) >= slot.size()) continue;
    if (SetBit(slot[ToIndex(source->IndexInProp)], stDimCollapsed, state.Collapsed)) {
      level.FCollapsedNodeCount += state.Collapsed ? 1 : -1;
      touched[ToIndex(l)] = true;
    }
  }
  // A field keeps whether every node of its level is folded now.
  for (std::int16_t l = 0; l < FLevelCount; ++l) {
    if (!touched[ToIndex(l)]) continue;
    const _plxSourceTreeLevel& level = FAxisSourceTree->SourceTreeLevel(l);
    TplxSliceField* field = FieldOfLevel(l);
    if (field == nullptr || level.FGoodNodeCount == 0) continue;
    const bool all =
        level.FCollapsedNodeCount == level.FCanCollapseNodeMultiplier * level.FGoodNodeCount;
    (level.FLevelType == plATLT_SubGroup ? field->FCollapsedSubGroup : field->FCollapsed) = all;
  }
}
