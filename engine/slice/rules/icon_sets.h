#pragma once
// The icon sets an icon-set highlight rule can use: each a list of image
// indexes into the continuous-highlight images, the icon for the lowest
// values first. Layouts name a set by its number, its place in the
// registry, so the order of registration is part of the layout format.
// The twenty built-in sets are registered when the registry is first used.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

class TplxContinuousHighlightIconSets {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(FSets.size()); }
  // The image indexes of a set; a number outside 0..Count-1 raises the
  // list-index error.
  std::span<const std::int32_t> Items(std::int32_t AIconSet) const;
  std::int32_t IconCount(std::int32_t AIconSet) const {
    return static_cast<std::int32_t>(Items(AIconSet).size());
  }
  // Appends a set and returns its number.
  std::int32_t Add(std::span<const std::int32_t> Indexes);

 private:
  std::vector<std::vector<std::int32_t>> FSets;
};

// The process-wide registry; sets are added only while the program starts,
// and it is read-only afterwards.
TplxContinuousHighlightIconSets& plxRegisteredIconSets();
// Adds a set of image indexes to the process-wide registry; its number.
std::int32_t plxRegisterIconSet(std::initializer_list<std::int32_t> Indexes);
