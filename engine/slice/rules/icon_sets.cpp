/*
 * Keeps lists of image indexes in the order they were added and hands them out by position. The
 * registry is a function-local static filled from a fixed table on the first call, so a set
 * registered from anywhere is numbered after the built-in ones.
 */
#include "engine/slice/rules/icon_sets.h"

#include <string>

#include "platform/rtl/error.h"

std::span<const std::int32_t> TplxContinuousHighlightIconSets::Items(std::int32_t AIconSet) const {
  if (AIconSet < 0 || AIconSet >= Count()) plat::RaiseListIndexError(AIconSet);
  return FSets[static_cast<std::size_t>(AIconSet)];
}

std::int32_t TplxContinuousHighlightIconSets::Add(std::span<const std::int32_t> Indexes) {
  FSets.emplace_back(Indexes.begin(), Indexes.end());
  return Count() - 1;
}

namespace {

TplxContinuousHighlightIconSets BuiltInSets() {
  // A row's position becomes its set number: {1, 2, 0} is set 0 and {1, 4, 3, 0} is set 10.
  // Inserting or moving a row would renumber the rows after it.
  const std::vector<std::vector<std::int32_t>> kSets = {
      {1, 2, 0},
      {6, 7, 5},
      {36, 35, 34},
      {30, 29, 28},
      {39, 38, 37},
      {33, 32, 28},
      {42, 41, 40},
      {45, 44, 43},
      {48, 47, 46},
      {51, 50, 49},
      {1, 4, 3, 0},
      {6, 9, 8, 5},
      {13, 12, 11, 10},
      {21, 20, 19, 18},
      {31, 30, 29, 28},
      {1, 4, 2, 3, 0},
      {6, 9, 7, 8, 5},
      {22, 21, 20, 19, 18},
      {17, 16, 15, 14, 13},
      {27, 26, 25, 24, 23},
  };
  TplxContinuousHighlightIconSets Sets;
  for (const auto& Set : kSets) Sets.Add(Set);
  return Sets;
}

}  // namespace

TplxContinuousHighlightIconSets& plxRegisteredIconSets() {
  static TplxContinuousHighlightIconSets Registry = BuiltInSets();
  return Registry;
}

std::int32_t plxRegisterIconSet(std::initializer_list<std::int32_t> Indexes) {
  return plxRegisteredIconSets().Add({Indexes.begin(), Indexes.size()});
}
