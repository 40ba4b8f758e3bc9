#pragma once
// The value tree of one axis: one level per axis field, one node per
// distinct key under its parent, and at the bottom the records of each
// combination. It is built over all records of the cube; which records are
// good (pass the filters and the top-N selection) is applied afterwards by
// FillSourceOrderIndexes.
//
// This holds the levels and counts that the rest of the slice reads: the
// level count and the axis field of each level, the measures level and the
// measure count, and the good-record count. Levels are numbered -1 (grand
// total) to LevelCount - 1; the measures level m (0 .. LevelCount) stands
// directly below tree level m - 1, -1 when the measures are elsewhere.

#include <cstdint>
#include <vector>

class TplxAxisContainer;

class TplxAxisSourceTree {
 public:
  explicit TplxAxisSourceTree(TplxAxisContainer* AAxisContainer);
  TplxAxisSourceTree(const TplxAxisSourceTree&) = delete;
  TplxAxisSourceTree& operator=(const TplxAxisSourceTree&) = delete;

  // Builds the tree from the cube's row store for the axis's fields.
  void FillSourceTree();
  // Applies the good records; ALevelsSaved keeps the level records.
  void FillSourceOrderIndexes(bool ALevelsSaved);
  // Frees the tree: no levels, no records, not filled.
  void ClearTree();
  // Re-derives the measures level and count after the measures changed;
  // nothing on a tree that was never filled.
  void ResetLevelsType();
  // ANDs every node state byte with AMask.
  void ClearPropertiesByMask(std::uint8_t AMask);

  // A level (0 .. LevelCount - 1) shows a sub-group level below it.
  bool GSubLevelVisible(std::int16_t ALevel) const;
  // Some level's field has an active top-N rule that makes an others node.
  bool TopNCheck() const;

  TplxAxisContainer* AxisContainer() const { return FAxisContainer; }
  std::int16_t LevelCount() const { return FLevelCount; }
  // The axis field (list index) of each level.
  std::int16_t FieldIndexOfLevel(std::int16_t ALevel) const {
    return FFieldIndexOfLevel[static_cast<std::size_t>(ALevel)];
  }
  std::int16_t MeasuresLevel() const { return FMeasuresLevel; }
  std::int16_t MeasuresCount() const { return FMeasuresCount; }
  std::int32_t GoodRecordCount() const { return FGoodRecordCount; }
  std::int32_t FullRecordCount() const { return FFullRecordCount; }
  bool Filled() const { return AFilled; }

 private:
  // The measures level and count from the measures container's placement.
  void CalcMeasuresLevel();

  TplxAxisContainer* FAxisContainer;
  std::int16_t FLevelCount = 0;
  std::vector<std::int16_t> FFieldIndexOfLevel;
  std::int32_t FGoodRecordCount = 0;
  std::int32_t FFullRecordCount = 0;
  std::int16_t FMeasuresCount = 0;
  std::int16_t FMeasuresLevel = -1;
  bool AFilled = false;
};
