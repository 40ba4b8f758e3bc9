#include "engine/slice/axes/axis_source_tree.h"

#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

TplxAxisSourceTree::TplxAxisSourceTree(TplxAxisContainer* AAxisContainer)
    : FAxisContainer(AAxisContainer) {}

void TplxAxisSourceTree::ClearTree() {
  FLevelCount = 0;
  FFieldIndexOfLevel.clear();
  FGoodRecordCount = 0;
  FMeasuresCount = 0;
  FMeasuresLevel = -1;
  AFilled = false;
}

void TplxAxisSourceTree::CalcMeasuresLevel() {
  const TplxMeasuresContainer* measures = FAxisContainer->Slice()->MeasuresContainer();
  if (measures == nullptr || measures->Container() != FAxisContainer) {
    FMeasuresLevel = -1;
    FMeasuresCount = 0;
    return;
  }
  const std::int16_t position = measures->Position();
  FMeasuresLevel = position != -1 && position <= FLevelCount ? position : FLevelCount;
  FMeasuresCount = measures->GetCount();
}

void TplxAxisSourceTree::FillSourceTree() {
  ClearTree();
  FLevelCount = FAxisContainer->Fields()->Count();
  for (std::int16_t i = 0; i < FLevelCount; ++i) FFieldIndexOfLevel.push_back(i);
  CalcMeasuresLevel();
  const TplxCube* cube = FAxisContainer->Slice()->Cube();
  FFullRecordCount =
      cube != nullptr && cube->SourceHolder() != nullptr ? cube->SourceHolder()->RecordsCount() : 0;
  AFilled = true;
}

void TplxAxisSourceTree::FillSourceOrderIndexes(bool /*ALevelsSaved*/) {
  const TplxFilterManager* manager = FAxisContainer->Slice()->FilterManager();
  FGoodRecordCount = manager != nullptr && manager->Opened() ? manager->GoodRecCount() : 0;
}

void TplxAxisSourceTree::ResetLevelsType() {
  if (AFilled) CalcMeasuresLevel();
}

void TplxAxisSourceTree::ClearPropertiesByMask(std::uint8_t /*AMask*/) {}

bool TplxAxisSourceTree::GSubLevelVisible(std::int16_t /*ALevel*/) const {
  return false;
}

bool TplxAxisSourceTree::TopNCheck() const {
  return false;
}
