#pragma once
// The value tree of one axis: one level per axis field, one node per
// distinct key under its parent, and at the bottom the records of each
// combination. It is built over all records of the cube; which records are
// good (pass the filters and the top-N selection) is applied afterwards by
// FillSourceOrderIndexes.
//
// Levels are numbered -1 (grand total) to LevelCount - 1; every per-level
// array is indexed by level + 1. The measures level m (0 .. LevelCount)
// stands directly below tree level m - 1, -1 when the measures are
// elsewhere.
//
// Storage: each level keeps its nodes in one array in tree order (children
// of one parent contiguous, parents in the order of the level above), so a
// node's IndexInProp is its position in that array. A node names its
// children as a run of the level below, or at the last level a run of the
// record array, which therefore lists the records in axis order. The state
// bytes of every header position live beside the nodes in per-slot arrays
// addressed by IndexInProp; they survive every rebuild of the axis tree.

#include <cstdint>
#include <vector>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/types.h"
#include "engine/cube/values/large_block.h"

class TplxAxisContainer;
class TplxFilterManager;
class TplxSliceField;
class TplxTopNs;

// Kind of a node: a value, a value group, the placeholder of a sub-group
// level under a value that is not expanded, or the top-N others node.
PLX_ENUM(TplxAxisTreeNodeType, std::uint8_t, plATNT_SimpleValue, plATNT_GroupValue,
         plATNT_EmptyValue, plATNT_OtherValue);
// A plain field level, a field level with value groups, or the level that
// shows the members of expanded groups below its group level.
PLX_ENUM(TplxAxisTreeLevelType, std::uint8_t, plATLT_Simple, plATLT_HasGroup, plATLT_SubGroup);
// Where a level stands relative to the measures level; decides how many
// state slots its nodes have.
PLX_ENUM(TplxAxisTreeLevelPosType, std::uint8_t, plATLPT_WOMeasures_NotLastLevel,
         plATLPT_WOMeasures_LastLevel, plATLPT_WMeasures_NotBaseLevel_High_NotLastLevel,
         plATLPT_WMeasures_NotBaseLevel_Low_NotLastLevel, plATLPT_WMeasures_NotBaseLevel_LastLevel,
         plATLPT_WMeasures_BaseLevel_NotLastLevel, plATLPT_WMeasures_BaseLevel_LastLevel);

// Slot counts by position type: 0 and 1 literal, 2 = measures (M), 3 =
// additional totals of the level (A), 4 = M * A.
inline constexpr std::uint8_t cplSelfPropertiesArrayCount[] = {1, 1, 1, 2, 2, 1, 1};
inline constexpr std::uint8_t cplTotalSelfPropertiesArrayCount[] = {1, 0, 2, 2, 0, 2, 0};
inline constexpr std::uint8_t cplAdditionalTotalSelfPropertiesArrayCount[] = {3, 0, 4, 4, 0, 4, 0};
inline constexpr std::uint8_t cplMeasuresPropertiesArrayCount[] = {0, 0, 0, 0, 0, 2, 2};
inline constexpr std::uint8_t cplCanCollapseMultiplier[] = {1, 0, 1, 2, 0, 1, 0};

struct _plxSourceTreeNode {
  // The value index of the field, the group index of a group node, 0 for an
  // others node, the parent's key for an empty-value node.
  std::int32_t Index = 0;
  TplxAxisTreeNodeType NodeType = plATNT_SimpleValue;
  // Position among the nodes of its level in tree order.
  std::int32_t IndexInProp = 0;
  // Children, or at the last level records.
  std::int32_t Count = 0;
  // First child in the level below, or at the last level first entry in the
  // record array.
  std::int32_t First = 0;
  // Position of the parent in the level above; -1 for the grand total.
  std::int32_t Parent = -1;
};

// One state byte per node and slot; the bits are stDimCollapsed (1),
// stVisible (2), stGExpanded (4), stZero (8) and stHidden (16).
using TplxNodeStates = std::vector<std::vector<std::uint8_t>>;
// One user-set size per node and slot; 0 = none.
using TplxNodeSizes = std::vector<std::vector<std::int16_t>>;

// The state byte of a node in the slot of a measure: the measure's own slot
// where the array repeats per measure, else slot 0; none when the array has
// no such slot or node.
inline std::uint8_t* plxNodeState(TplxNodeStates& AStates, std::int32_t AMeasureIndex,
                                  std::int32_t AIndexInProp) {
  const std::int32_t slot = AStates.size() > 1 ? AMeasureIndex : 0;
  if (slot < 0 || static_cast<std::size_t>(slot) >= AStates.size()) return nullptr;
  std::vector<std::uint8_t>& states = AStates[static_cast<std::size_t>(slot)];
  if (AIndexInProp < 0 || static_cast<std::size_t>(AIndexInProp) >= states.size()) return nullptr;
  return &states[static_cast<std::size_t>(AIndexInProp)];
}
// The byte of additional total AAdditional (of ACount in the level) of a
// node for a measure: slot AAdditional + measure * ACount where the array
// repeats per measure, else slot AAdditional.
inline std::uint8_t* plxAdditionalTotalState(TplxNodeStates& AStates, std::int32_t AMeasureIndex,
                                             std::int32_t AAdditional, std::int32_t ACount,
                                             std::int32_t AIndexInProp) {
  const std::size_t repeat = static_cast<std::size_t>(ACount > 0 ? ACount : 1);
  const std::int32_t slot =
      AStates.size() > repeat ? AAdditional + AMeasureIndex * ACount : AAdditional;
  if (slot < 0 || static_cast<std::size_t>(slot) >= AStates.size()) return nullptr;
  std::vector<std::uint8_t>& states = AStates[static_cast<std::size_t>(slot)];
  if (AIndexInProp < 0 || static_cast<std::size_t>(AIndexInProp) >= states.size()) return nullptr;
  return &states[static_cast<std::size_t>(AIndexInProp)];
}

struct _plxSourceTreeLevel {
  TplxAxisTreeLevelPosType FLevelPosType = plATLPT_WOMeasures_LastLevel;
  TplxAxisTreeLevelType FLevelType = plATLT_Simple;
  // A group level shows its sub-group level below it.
  bool FGSubLevelVisible = false;
  std::int32_t FGroupExpandedCount = 0;
  // State bytes with the user-hidden bit.
  std::int32_t FHiddenCount = 0;
  std::int16_t FPropSelfCount = 0;
  std::int16_t FPropTotalSelfCount = 0;
  std::int16_t FPropAdditionalTotalSelfCount = 0;
  std::int16_t FPropMeasuresCount = 0;
  std::int16_t FSizeCount = 0;
  // Nodes that own at least one good record.
  std::int32_t FGoodNodeCount = 0;
  // All nodes; the length of every per-node array.
  std::int32_t FFullNodeCount = 0;
  // Collapsed (good node, slot) pairs of FPropSelf.
  std::int32_t FCollapsedNodeCount = 0;
  // The next FillSourceOrderIndexes takes the collapsed bits from the field.
  bool FUseCollapsedFromSliceField = false;
  // FPropSelf slots in which the level's nodes can be collapsed.
  std::int32_t FCanCollapseNodeMultiplier = 0;
  // States of the node itself, of its total, of its additional totals
  // (slot k + j * A for additional total k of measure j) and of the measure
  // positions directly under it.
  TplxNodeStates FPropSelf;
  TplxNodeStates FPropTotalSelf;
  TplxNodeStates FPropAdditionalTotalSelf;
  TplxNodeStates FPropMeasures;
  TplxNodeSizes FWidths;
  TplxNodeSizes FHeights;
  TplxNodeSizes FAdditionalTotalWidths;
  TplxNodeSizes FAdditionalTotalHeights;
  // The level's field has an active top-N rule that makes an others node.
  bool FTopNCheck = false;

  // The level's nodes in tree order (FFullNodeCount of them).
  std::vector<_plxSourceTreeNode> Nodes;
  // Per node, from the last FillSourceOrderIndexes: its good children, or at
  // the last level its good records. A node is good when this is above 0.
  std::vector<std::int32_t> GoodCounts;
};

class TplxAxisSourceTree {
 public:
  explicit TplxAxisSourceTree(TplxAxisContainer* AAxisContainer);
  ~TplxAxisSourceTree();
  TplxAxisSourceTree(const TplxAxisSourceTree&) = delete;
  TplxAxisSourceTree& operator=(const TplxAxisSourceTree&) = delete;

  // Builds the tree from the cube's row store for the axis's fields, in one
  // pass over the records; every node state starts cleared. On the slice's
  // calculation threads each places a range of the rows in a tree of its
  // own, merged in row order (levels that show every value or ask a top-N
  // rule are placed on one thread): the tree is the one a single thread
  // makes, whatever the count.
  void FillSourceTree();
  // Applies the good records: good node counts, FRecordLeaves, the
  // collapsed bits and the fields' collapsed flags. ALevelsSaved: the axis
  // container kept its level records.
  void FillSourceOrderIndexes(bool ALevelsSaved);
  // Frees the tree: no levels, no records, not filled.
  void ClearTree();
  // Re-derives the measures level and the slot counts after the measures
  // changed, keeping the node states; nothing on a tree never filled.
  void ResetLevelsType();
  // ANDs every node state byte with AMask.
  void ClearPropertiesByMask(std::uint8_t AMask);
  // Moves the per-measure slots of every level with their measure.
  void MoveMeasureSlots(std::int16_t AFromIndex, std::int16_t AToIndex);

  // Shows (Value true) or folds the members of one group node of the axis
  // tree, addressed by absolute level and node index, in one slice change.
  void SetGroupExpanded(std::int16_t ARealLevel, std::int32_t ANodeIndex,
                        std::int16_t AMeasureIndex, bool Value);
  // ANonChange: silent, under the slice's change semaphore.
  void SetGroupExpandedInternal(std::int16_t ALevel, std::int16_t ARealLevel,
                                std::int32_t ANodeIndex, std::int16_t AMeasureIndex, bool Value,
                                bool ANonChange);
  // Inserts or removes the sub-group level below a group level; false when
  // the level is out of range, has no groups, or already is as asked.
  bool SetSubGroupVisible(std::int16_t ALevelIndex, bool AValue);

  TplxAxisTreeLevelPosType CalcLevelPosType(std::int16_t ALevelIndex) const;
  // The position type and slot counts of a level; zeroes its node counts.
  void SetLevelPropCounts(std::int16_t ALevelIndex);

  // A level (0 .. LevelCount - 1) shows a sub-group level below it.
  bool GSubLevelVisible(std::int16_t ALevel) const;
  // Some level's field has an active top-N rule that makes an others node.
  bool TopNCheck() const;

  TplxAxisContainer* AxisContainer() const { return FAxisContainer; }
  std::int16_t LevelCount() const { return static_cast<std::int16_t>(FLevelCount); }
  // The axis field (list index) of each level.
  std::int16_t FieldIndexOfLevel(std::int16_t ALevel) const {
    return FFieldIndexOfLevel[static_cast<std::size_t>(ALevel)];
  }
  std::int16_t MeasuresLevel() const { return FMeasuresLevel; }
  std::int16_t MeasuresCount() const { return FMeasuresCount; }
  std::int32_t GoodRecordCount() const { return FGoodRecordCount; }
  std::int32_t FullRecordCount() const { return FFullRecordCount; }
  bool Filled() const { return AFilled; }

  // Level L (-1 .. LevelCount - 1); no range check.
  _plxSourceTreeLevel& SourceTreeLevel(std::int16_t ALevel) {
    return FSourceTreeLevels[static_cast<std::size_t>(ALevel + 1)];
  }
  const _plxSourceTreeLevel& SourceTreeLevel(std::int16_t ALevel) const {
    return FSourceTreeLevels[static_cast<std::size_t>(ALevel + 1)];
  }
  // The node at a position of a level; none outside the tree.
  const _plxSourceTreeNode* Node(std::int16_t ALevel, std::int32_t AIndexInProp) const;
  const _plxSourceTreeNode& GrandTotalNode() const { return FSourceTreeLevels[0].Nodes[0]; }
  // Record numbers (row-store rows) in axis order; a last-level node holds
  // the run [First, First + Count). Empty on an axis without fields, whose
  // grand total holds every record in row order.
  const TplxRecordIndexes& Records() const { return FRecords; }
  // Per good record (good index, or the top-N position in filter mode): its
  // leaf, the position of its last-level node among the good ones, which is
  // the node's index in the last level of the axis tree. Empty on an axis
  // without fields, whose grand total is every record's leaf.
  const TplxRecordIndexes& RecordLeaves() const { return FRecordLeaves; }

 private:
  friend class TplxAxisContainer;  // the axis tree points into the levels
  struct TBuild;

  // The phases of FillSourceOrderIndexes. The good records of every leaf
  // and the leaf of every good record, by the open filter manager and the
  // top-N selection; all are good when FGoodRecordCount counts every record.
  void FillGoodLeaves(const TplxFilterManager* AManager, const TplxTopNs* ATopNs);
  // Bottom up, the good children of every inner node and its collapsed bits.
  void FillGoodInnerNodes();
  // The collapsed flags of the fields from their levels' nodes (ALevelsSaved
  // as FillSourceOrderIndexes takes it).
  void SetFieldsCollapsed(bool ALevelsSaved);
  // The measures level and count from the measures container's placement;
  // ASubGroupRule keeps the measures below a sub-group level.
  void CalcMeasuresLevel(bool ASubGroupRule);
  // Slot lists of a level with the present counts (no per-node entries).
  void GetMemForLevelProp(_plxSourceTreeLevel& ALevel);
  // Per-node arrays of FFullNodeCount entries per slot: zero, or copied
  // from the same slot of ASource.
  void GetMemForLevelPropDetail(_plxSourceTreeLevel& ATarget, const _plxSourceTreeLevel* ASource);
  // Adapts the slot lists to new counts: surplus slots go, new ones copy
  // slot 0 (zero when there was none); every size of the level is reset.
  void ReallocMemForLevelPropDetail(_plxSourceTreeLevel& ATarget,
                                    const _plxSourceTreeLevel& ASource);
  // Replaces the node entries [AStartIndex, AStartIndex + AOldCount) of
  // every per-node array by ANewCount entries: zero when the run grows, the
  // first bytes of the old run otherwise.
  void ReallocMemForLevelPropDetailNewCount(_plxSourceTreeLevel& ALevel, std::int32_t ANewCount,
                                            std::int32_t AOldCount, std::int32_t AStartIndex);
  void FreeMemForLevelProp(_plxSourceTreeLevel& ALevel);
  void InsertSubLevel(std::int16_t AMainLevelIndex);
  void DeleteSubLevel(std::int16_t AMainLevelIndex);
  // Re-derives every level's position type, adapting the levels whose slot
  // counts change.
  void RecalcLevelPosTypes();
  // Places the records under one node again (group expansion).
  void CreateNewSubTree(std::int16_t ALevel, std::int32_t ANodeIndex, bool AExpanding);
  // The build of the full fill: the nodes of every level from all records,
  // FRecords in axis order; returns the grand total's children.
  std::int32_t PlaceAllRecords();
  // The build of one node's subtree: the records given (ascending) placed
  // below node ANodeIndex of level ALevel, their new nodes per level (the
  // entries ALevel + 1 .. LevelCount - 1) with positions from AStart[k] and
  // the records written in axis order from FRecords[ARecordStart].
  std::vector<std::vector<_plxSourceTreeNode>> PlaceSubTree(
      std::int16_t ALevel, std::int32_t ANodeIndex, bool AExpanding,
      const std::vector<std::int32_t>& ARecords, const std::vector<std::int32_t>& AStart,
      std::int32_t ARecordStart);
  // Recounts the hidden and group-expanded bytes of a level.
  void RecountLevel(_plxSourceTreeLevel& ALevel);
  // The slice field of a level's axis field; none when the level has none.
  const TplxSliceField* SliceFieldOfLevel(std::int16_t ALevel) const;
  // After a change of a level's slot counts: with AFromField the collapsed
  // bits of every slot from the field's flag (for slots new to a level that
  // had none), then the collapsed count over the slots there are now.
  void SettleCollapsed(std::int16_t ALevel, bool AFromField);
  static void SetCollapsedBit(std::uint8_t& AState, bool ACollapsed) {
    if (ACollapsed)
      AState |= stDimCollapsed;
    else
      AState &= static_cast<std::uint8_t>(~stDimCollapsed);
  }

  TplxAxisContainer* FAxisContainer;
  std::vector<_plxSourceTreeLevel> FSourceTreeLevels;
  TplxRecordIndexes FRecordLeaves;
  TplxRecordIndexes FRecords;
  std::int32_t FLevelCount = 0;
  std::vector<std::int16_t> FFieldIndexOfLevel;
  std::int32_t FGoodRecordCount = 0;
  std::int32_t FFullRecordCount = 0;
  std::int16_t FMeasuresCount = 0;
  std::int16_t FMeasuresLevel = -1;
  bool AFilled = false;
};
