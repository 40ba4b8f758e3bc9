/*
 * Keeps an optional text for each value position of a dictionary, in a list parallel to the
 * dictionary's positions. Insert, Reorder and SetCapacity have to mirror the same changes in the
 * dictionary, or captions end up on the wrong values. The list may be longer than the value count,
 * so counting and saving stop at Count(). A stream holds the number of captions, then pairs of
 * position and text.
 */
#include "engine/cube/fields/custom_captions.h"

#include <algorithm>

#include "engine/cube/values/stream_utils.h"
#include "engine/cube/values/unique_values.h"

TplxCustomCaptionManager::TplxCustomCaptionManager(TplxBaseUniqueValues& AUniqueValues)
    : FUniqueValues(AUniqueValues) {
  // Reads Count and Capacity from the dictionary, so AUniqueValues must already be able to answer
  // both.
  SetCapacity(true);
}

TplxCustomCaptionManager::~TplxCustomCaptionManager() {
  Clear();
}

bool TplxCustomCaptionManager::HasCaption(std::int32_t AUVIndex) const {
  return AUVIndex >= 0 && static_cast<std::size_t>(AUVIndex) < FCaptionList.size() &&
         FCaptionList[static_cast<std::size_t>(AUVIndex)].has_value();
}

std::string TplxCustomCaptionManager::Caption(std::int32_t AUVIndex) const {
  return HasCaption(AUVIndex) ? *FCaptionList[static_cast<std::size_t>(AUVIndex)] : std::string();
}

void TplxCustomCaptionManager::SetCaption(std::int32_t AUVIndex, const std::string& Value) {
  if (AUVIndex < 0) return;
  const auto at = static_cast<std::size_t>(AUVIndex);
  if (at >= FCaptionList.size()) FCaptionList.resize(at + 1);
  FCaptionList[at] = Value;
}

void TplxCustomCaptionManager::ClearCaption(std::int32_t AUVIndex) {
  if (HasCaption(AUVIndex)) FCaptionList[static_cast<std::size_t>(AUVIndex)].reset();
}

void TplxCustomCaptionManager::AddUValue(std::int32_t AUVIndex) {
  // No bounds check: Insert has made the slot before it calls this.
  FCaptionList[static_cast<std::size_t>(AUVIndex)].reset();
}

// Captions at and after the position move up by one: with texts at 1 and 3, Insert(1) leaves them
// at 2 and 4. A list shorter than the position is padded first, as inserting past the end is
// undefined.
void TplxCustomCaptionManager::Insert(std::int32_t AUVIndex) {
  const auto at = static_cast<std::size_t>(AUVIndex);
  if (FCaptionList.size() < at) FCaptionList.resize(at);
  FCaptionList.insert(FCaptionList.begin() + static_cast<std::ptrdiff_t>(at), std::nullopt);
  AddUValue(AUVIndex);
  const auto room =
      static_cast<std::size_t>(std::max(FUniqueValues.Capacity(), FUniqueValues.Count()));
  if (FCaptionList.size() < room) FCaptionList.resize(room);
}

// Entry i names the old position of the value now at i, so {2, 0, 1} brings the caption of 2 to 0.
// Texts are moved out, so an old position may be listed only once; a negative one turns into a
// huge index and gives no caption.
void TplxCustomCaptionManager::Reorder(const std::vector<std::int32_t>& AOldPositions) {
  std::vector<std::optional<std::string>> list(std::max(FCaptionList.size(), AOldPositions.size()));
  for (std::size_t i = 0; i < AOldPositions.size(); ++i) {
    const auto from = static_cast<std::size_t>(AOldPositions[i]);
    if (from < FCaptionList.size()) list[i] = std::move(FCaptionList[from]);
  }
  FCaptionList = std::move(list);
}

void TplxCustomCaptionManager::SetCapacity(bool ASetAllToNil) {
  const auto count = static_cast<std::size_t>(FUniqueValues.Count());
  FCaptionList.resize(std::max(static_cast<std::size_t>(FUniqueValues.Capacity()), count));
  if (ASetAllToNil)
    for (std::size_t i = 0; i < count; ++i) FCaptionList[i].reset();
}

void TplxCustomCaptionManager::Clear() {
  FCaptionList.clear();
  FCaptionList.shrink_to_fit();
}

std::int32_t TplxCustomCaptionManager::CaptionCount() const {
  const auto n = std::min(FCaptionList.size(), static_cast<std::size_t>(FUniqueValues.Count()));
  return static_cast<std::int32_t>(
      std::count_if(FCaptionList.begin(), FCaptionList.begin() + static_cast<std::ptrdiff_t>(n),
                    [](const auto& c) { return c.has_value(); }));
}

void TplxCustomCaptionManager::SaveToStream(plat::Stream& AStream) const {
  // Same bound as in CaptionCount, so the count written matches the pairs that follow.
  const auto n = std::min(FCaptionList.size(), static_cast<std::size_t>(FUniqueValues.Count()));
  AStream.WriteValue<std::int32_t>(CaptionCount());
  for (std::size_t i = 0; i < n; ++i) {
    if (!FCaptionList[i]) continue;
    AStream.WriteValue<std::int32_t>(static_cast<std::int32_t>(i));
    WriteplString(AStream, *FCaptionList[i]);
  }
}

void TplxCustomCaptionManager::LoadFromStream(plat::Stream& AStream) {
  const std::int32_t values = FUniqueValues.Count();
  // A pair takes at least six bytes: its position and an empty text's length.
  const std::int32_t n = plUVReadCount(AStream, 6, values);
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t p = plUVReadPosition(AStream, values);
    SetCaption(p, ReadplString(AStream));
  }
}

void TplxCustomCaptionManager::AppendFromStream(plat::Stream& AStream) {
  // Positions of the appended block; its values are now the nodes of TempList.
  const std::int32_t values = FUniqueValues.TempCount();
  const std::int32_t n = plUVReadCount(AStream, 6, values);
  for (std::int32_t k = 0; k < n; ++k) {
    // Read in its own statement because C++ leaves the order of argument evaluation open, and the
    // position precedes the text in the stream.
    const std::int32_t p = plUVReadPosition(AStream, values);
    // The node's Index turns a block position into a dictionary position: p = 0 with Index 7 sets
    // caption 7.
    SetCaption(FUniqueValues.TempList()[static_cast<std::size_t>(p)]->Index, ReadplString(AStream));
  }
}
