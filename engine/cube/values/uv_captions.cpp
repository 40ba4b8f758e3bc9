// The captions of a dictionary's values: the value's own text, a custom
// caption, or the caption of an attribute; and the attributes that give
// the captions and the order.

#include "engine/cube/base/errors.h"
#include "engine/cube/values/unique_values.h"

// Supplies the caption of a dictionary value by one of four getters, held in the member pointer
// FGetCaption. ChooseCaptionGetter picks it from FWithCustomCaption and the caption attribute's
// index, where -1 means no attribute. The setters of both call it after changing that state, as a
// stale pointer would go on giving the old kind of caption. The order attribute is kept in the
// same way but does not touch the getter.
std::string TplxBaseUniqueValues::GetSimpleCaption(std::int32_t AUVIndex) const {
  return FTypeProcessor->GetCaption(UValue(AUVIndex));
}

std::string TplxBaseUniqueValues::GetCustomCaption(std::int32_t AUVIndex) const {
  if (FCustomCaptionManager && FCustomCaptionManager->HasCaption(AUVIndex))
    return FCustomCaptionManager->Caption(AUVIndex);
  return GetSimpleCaption(AUVIndex);
}

std::string TplxBaseUniqueValues::GetAttributeCaption(std::int32_t AUVIndex) const {
  return FSplitManager->AttributeCaption(FCaptionSourceAttributeIndex, AUVIndex);
}

std::string TplxBaseUniqueValues::GetCustomAndAttributeCaption(std::int32_t AUVIndex) const {
  if (FCustomCaptionManager && FCustomCaptionManager->HasCaption(AUVIndex))
    return FCustomCaptionManager->Caption(AUVIndex);
  return GetAttributeCaption(AUVIndex);
}

void TplxBaseUniqueValues::ChooseCaptionGetter() {
  if (FCaptionSourceAttributeIndex < 0)
    FGetCaption = FWithCustomCaption ? &TplxBaseUniqueValues::GetCustomCaption
                                     : &TplxBaseUniqueValues::GetSimpleCaption;
  else
    FGetCaption = FWithCustomCaption ? &TplxBaseUniqueValues::GetCustomAndAttributeCaption
                                     : &TplxBaseUniqueValues::GetAttributeCaption;
}

void TplxBaseUniqueValues::SetCaption(std::int32_t AUVIndex, const std::string& Value) {
  if (!FWithCustomCaption) RaiseplError(explCustomCaptionNotSupported);
  // A text equal to the caption GetCaption already gives is not stored, so it makes no custom
  // entry.
  if (GetCaption(AUVIndex) != Value) FCustomCaptionManager->SetCaption(AUVIndex, Value);
}

void TplxBaseUniqueValues::SetWithCustomCaption(bool Value) {
  // Without this test a second true would replace the manager and lose the captions it holds.
  if (Value == FWithCustomCaption) return;
  if (Value)
    FCustomCaptionManager = FplField->NewCustomCaptionManager(*this);
  else
    FCustomCaptionManager.reset();
  FWithCustomCaption = Value;
  ChooseCaptionGetter();
}

void TplxBaseUniqueValues::SetCaptionSourceAttribute(const std::string& Value) {
  if (Value.empty()) {
    FCaptionSourceAttribute.clear();
    FCaptionSourceAttributeIndex = -1;
  } else {
    const std::int32_t index = FSplitManager->FindAttribute(Value);
    // An unknown name raises no error: the former attribute, its index and the getter all stay.
    if (index < 0) return;
    FCaptionSourceAttribute = Value;
    FCaptionSourceAttributeIndex = index;
  }
  ChooseCaptionGetter();
}

void TplxBaseUniqueValues::SetOrderSourceAttribute(const std::string& Value) {
  if (Value.empty()) {
    FOrderSourceAttribute.clear();
    FOrderSourceAttributeIndex = -1;
    return;
  }
  const std::int32_t index = FSplitManager->FindAttribute(Value);
  // Only a name that is found replaces the former order attribute; nothing is sorted again here.
  if (index < 0) return;
  FOrderSourceAttribute = Value;
  FOrderSourceAttributeIndex = index;
}
