#pragma once
// Custom captions of a field's values, one per value position. A caption
// that is set but empty is a caption: the value then shows an empty text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/cube/values/unique_values_hooks.h"
#include "platform/rtl/stream.h"

class TplxBaseUniqueValues;

class TplxCustomCaptionManager : public TplxUVCaptionHook {
 public:
  // Sized to the dictionary's capacity, no value with a caption.
  explicit TplxCustomCaptionManager(TplxBaseUniqueValues& AUniqueValues);
  ~TplxCustomCaptionManager() override;

  bool HasCaption(std::int32_t AUVIndex) const override;
  // Empty when none is set.
  std::string Caption(std::int32_t AUVIndex) const override;
  void SetCaption(std::int32_t AUVIndex, const std::string& Value) override;
  // Drops the caption of the position: the value shows its own again.
  void ClearCaption(std::int32_t AUVIndex);
  void Insert(std::int32_t AUVIndex) override;
  void Reorder(const std::vector<std::int32_t>& AOldPositions) override;
  void SetCapacity(bool ASetAllToNil) override;
  void Clear();
  // Values with a caption.
  std::int32_t CaptionCount() const;

  void SaveToStream(plat::Stream& AStream) const override;
  void LoadFromStream(plat::Stream& AStream) override;
  void AppendFromStream(plat::Stream& AStream) override;

 private:
  // A new value at the position has no caption.
  void AddUValue(std::int32_t AUVIndex);

  std::vector<std::optional<std::string>> FCaptionList;
  TplxBaseUniqueValues& FUniqueValues;
};
