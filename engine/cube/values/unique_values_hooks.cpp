#include "engine/cube/values/unique_values_hooks.h"

#include <algorithm>
#include <string>

#include "engine/cube/base/errors.h"
#include "engine/cube/values/stream_utils.h"
#include "engine/cube/values/unique_values.h"

// ---------------------------------------------------------------------------
// Checked reading

void plUVRaiseDamaged(std::string_view AWhat) {
  RaiseplError(explError, {std::string("damaged dictionary block (") + std::string(AWhat) + ")"});
}

std::int32_t plUVReadCount(plat::Stream& AStream, std::int64_t AMinBytesEach, std::int64_t AMax) {
  const auto count = AStream.ReadValue<std::int32_t>();
  if (count < 0 || count > AMax) plUVRaiseDamaged("count");
  if (AMinBytesEach > 0) {
    const std::int64_t left = plxBytesLeft(AStream);
    if (left >= 0 && std::int64_t(count) * AMinBytesEach > left)
      plUVRaiseDamaged("count beyond the end");
  }
  return count;
}

std::int32_t plUVReadPosition(plat::Stream& AStream, std::int32_t ACount) {
  const auto position = AStream.ReadValue<std::int32_t>();
  if (position < 0 || position >= ACount) plUVRaiseDamaged("position");
  return position;
}

// ---------------------------------------------------------------------------
// The managers a field makes

std::unique_ptr<TplxUVSplitHook> TplxUVOwnerField::NewSplitManager(TplxBaseUniqueValues&) {
  return std::make_unique<TplxNoSplitManager>();
}

std::unique_ptr<TplxUVGroupHook> TplxUVOwnerField::NewGroupManager(
    TplxBaseUniqueValues& AUniqueValues) {
  return std::make_unique<TplxSimpleGroupManager>(AUniqueValues);
}

std::unique_ptr<TplxUVCaptionHook> TplxUVOwnerField::NewCustomCaptionManager(
    TplxBaseUniqueValues& AUniqueValues) {
  return std::make_unique<TplxSimpleCustomCaptionManager>(AUniqueValues);
}

plat::Variant TplxUVStandaloneField::ReadOldVariant(plat::Stream& AStream) {
  using plat::VarType;
  switch (DataTypeToVarType(FDataType)) {
    case VarType::SmallInt:
      return plat::Variant(AStream.ReadValue<std::int16_t>());
    case VarType::Integer:
      return plat::Variant(AStream.ReadValue<std::int32_t>());
    case VarType::Int64:
      return plat::Variant(AStream.ReadValue<std::int64_t>());
    case VarType::Byte:
      return plat::Variant(AStream.ReadValue<std::uint8_t>());
    case VarType::Single:
      return plat::Variant(AStream.ReadValue<float>());
    case VarType::Double:
      return plat::Variant(AStream.ReadValue<double>());
    case VarType::Date:
      return plat::Variant::Date(AStream.ReadValue<double>());
    default:
      return plat::Variant::Null();
  }
}

// ---------------------------------------------------------------------------
// Custom captions

TplxSimpleCustomCaptionManager::TplxSimpleCustomCaptionManager(TplxBaseUniqueValues& AUniqueValues)
    : FUniqueValues(AUniqueValues) {
  FCaptionList.resize(static_cast<std::size_t>(AUniqueValues.Capacity()));
}

bool TplxSimpleCustomCaptionManager::HasCaption(std::int32_t AUVIndex) const {
  return AUVIndex >= 0 && static_cast<std::size_t>(AUVIndex) < FCaptionList.size() &&
         FCaptionList[static_cast<std::size_t>(AUVIndex)].has_value();
}

std::string TplxSimpleCustomCaptionManager::Caption(std::int32_t AUVIndex) const {
  return HasCaption(AUVIndex) ? *FCaptionList[static_cast<std::size_t>(AUVIndex)] : std::string();
}

void TplxSimpleCustomCaptionManager::SetCaption(std::int32_t AUVIndex, const std::string& Value) {
  if (static_cast<std::size_t>(AUVIndex) >= FCaptionList.size())
    FCaptionList.resize(static_cast<std::size_t>(AUVIndex) + 1);
  FCaptionList[static_cast<std::size_t>(AUVIndex)] = Value;
}

void TplxSimpleCustomCaptionManager::Insert(std::int32_t AUVIndex) {
  const auto at = static_cast<std::size_t>(AUVIndex);
  if (FCaptionList.size() < at) FCaptionList.resize(at);
  FCaptionList.insert(FCaptionList.begin() + static_cast<std::ptrdiff_t>(at), std::nullopt);
  FCaptionList.resize(std::max(static_cast<std::size_t>(FUniqueValues.Capacity()), at + 1));
}

void TplxSimpleCustomCaptionManager::Reorder(const std::vector<std::int32_t>& AOldPositions) {
  std::vector<std::optional<std::string>> list(FCaptionList.size());
  for (std::size_t i = 0; i < AOldPositions.size(); ++i) {
    const auto from = static_cast<std::size_t>(AOldPositions[i]);
    if (from < FCaptionList.size() && i < list.size()) list[i] = std::move(FCaptionList[from]);
  }
  FCaptionList = std::move(list);
}

void TplxSimpleCustomCaptionManager::SetCapacity(bool ASetAllToNil) {
  FCaptionList.resize(static_cast<std::size_t>(FUniqueValues.Capacity()));
  if (ASetAllToNil)
    for (auto& c : FCaptionList) c.reset();
}

void TplxSimpleCustomCaptionManager::SaveToStream(plat::Stream& AStream) const {
  const auto n =
      std::min<std::size_t>(FCaptionList.size(), static_cast<std::size_t>(FUniqueValues.Count()));
  std::int32_t count = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (FCaptionList[i]) ++count;
  AStream.WriteValue<std::int32_t>(count);
  for (std::size_t i = 0; i < n; ++i) {
    if (!FCaptionList[i]) continue;
    AStream.WriteValue<std::int32_t>(static_cast<std::int32_t>(i));
    WriteplString(AStream, *FCaptionList[i]);
  }
}

void TplxSimpleCustomCaptionManager::LoadFromStream(plat::Stream& AStream) {
  const std::int32_t values = FUniqueValues.Count();
  // A pair takes at least 6 bytes: its position and an empty text's count.
  const std::int32_t n = plUVReadCount(AStream, 6, values);
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t p = plUVReadPosition(AStream, values);
    SetCaption(p, ReadplString(AStream));
  }
}

void TplxSimpleCustomCaptionManager::AppendFromStream(plat::Stream& AStream) {
  const std::int32_t values = FUniqueValues.TempCount();
  const std::int32_t n = plUVReadCount(AStream, 6, values);
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t p = plUVReadPosition(AStream, values);
    SetCaption(FUniqueValues.TempList()[static_cast<std::size_t>(p)]->Index, ReadplString(AStream));
  }
}

// ---------------------------------------------------------------------------
// Groups

TplxSimpleGroupManager::TplxSimpleGroupManager(TplxBaseUniqueValues& AUniqueValues)
    : FUniqueValues(AUniqueValues) {}

std::int32_t TplxSimpleGroupManager::GroupCount() const {
  return static_cast<std::int32_t>(FGroupCaptions.size()) + (FExistsOther ? 1 : 0);
}

std::int32_t TplxSimpleGroupManager::OtherGroupIndex() const {
  return FExistsOther ? static_cast<std::int32_t>(FGroupCaptions.size()) : -1;
}

std::string TplxSimpleGroupManager::Caption(std::int32_t AGroup) const {
  if (AGroup == OtherGroupIndex()) return FOtherCaption;
  return FGroupCaptions[static_cast<std::size_t>(AGroup)];
}

std::int32_t TplxSimpleGroupManager::CreateGroup(const std::string& ACaption) {
  for (std::int32_t g = 0; g < GroupCount(); ++g)
    if (Caption(g) == ACaption) return g;
  FGroupCaptions.push_back(ACaption);  // the shown OTHER group moves up behind it
  return static_cast<std::int32_t>(FGroupCaptions.size()) - 1;
}

std::int32_t TplxSimpleGroupManager::CreateOtherGroup() {
  FExistsOther = true;
  return OtherGroupIndex();
}

void TplxSimpleGroupManager::AddNodeInGroup(const TplxCommonUV* AUValue, std::int32_t AGroup) {
  if (AGroup == OtherGroupIndex()) RaiseplError(explAddInOtherGroup);
  FParent[AUValue] = AGroup;
}

void TplxSimpleGroupManager::AddUVInGroup(std::int32_t AUVIndex, std::int32_t AGroup) {
  AddNodeInGroup(FUniqueValues.UValue(AUVIndex), AGroup);
}

std::int32_t TplxSimpleGroupManager::CountInGroup(std::int32_t AGroup) const {
  if (AGroup == OtherGroupIndex())
    return FUniqueValues.Count() - static_cast<std::int32_t>(FParent.size());
  return static_cast<std::int32_t>(std::count_if(
      FParent.begin(), FParent.end(), [AGroup](const auto& e) { return e.second == AGroup; }));
}

bool TplxSimpleGroupManager::UVInGroup(std::int32_t AUVIndex) const {
  return FExistsOther || FParent.count(FUniqueValues.UValue(AUVIndex)) != 0;
}

std::int32_t TplxSimpleGroupManager::GroupIndexOfUV(std::int32_t AUVIndex) const {
  auto it = FParent.find(FUniqueValues.UValue(AUVIndex));
  if (it != FParent.end()) return it->second;
  return OtherGroupIndex();
}

std::int32_t TplxSimpleGroupManager::UVIndexInGroup(std::int32_t AGroup, std::int32_t AN) const {
  for (std::int32_t p = 0; p < FUniqueValues.Count(); ++p) {
    const auto it = FParent.find(FUniqueValues.UValue(p));
    const std::int32_t g = it != FParent.end() ? it->second : OtherGroupIndex();
    if (g == AGroup && AN-- == 0) return p;
  }
  return -1;
}

std::int32_t TplxSimpleGroupManager::CountInNonGroups() const {
  return FExistsOther ? 0 : FUniqueValues.Count() - static_cast<std::int32_t>(FParent.size());
}

std::int32_t TplxSimpleGroupManager::UVIndexInNonGroups(std::int32_t AN) const {
  if (FExistsOther) return -1;
  for (std::int32_t p = 0; p < FUniqueValues.Count(); ++p)
    if (FParent.count(FUniqueValues.UValue(p)) == 0 && AN-- == 0) return p;
  return -1;
}

void TplxSimpleGroupManager::Reorder(const std::vector<std::int32_t>&) {
  // Members are nodes: only those that left go.
  std::erase_if(FParent, [](const auto& e) { return e.first->Index < 0; });
}

void TplxSimpleGroupManager::SaveToStream(plat::Stream& AStream) const {
  const std::int32_t groups = GroupCount();
  AStream.WriteValue<std::int32_t>(groups);
  AStream.WriteValue<std::int32_t>(OtherGroupIndex());
  for (std::int32_t g = 0; g < groups; ++g) WriteplString(AStream, Caption(g));
  std::vector<std::pair<std::int32_t, std::int32_t>> members;
  members.reserve(FParent.size());
  for (const auto& [node, group] : FParent) members.emplace_back(node->Index, group);
  std::sort(members.begin(), members.end());
  AStream.WriteValue<std::int32_t>(static_cast<std::int32_t>(members.size()));
  for (const auto& [position, group] : members) {
    AStream.WriteValue<std::int32_t>(position);
    AStream.WriteValue<std::int32_t>(group);
  }
}

void TplxSimpleGroupManager::LoadFromStream(plat::Stream& AStream) {
  ReadBlock(AStream, false);
}
void TplxSimpleGroupManager::AppendFromStream(plat::Stream& AStream) {
  ReadBlock(AStream, true);
}

void TplxSimpleGroupManager::ReadBlock(plat::Stream& AStream, bool AAppend) {
  // Every caption takes at least its 2-byte count.
  const std::int32_t groups = plUVReadCount(AStream, 2, INT32_MAX);
  const auto other = AStream.ReadValue<std::int32_t>();
  if (other < -1 || other >= groups) plUVRaiseDamaged("OTHER group index");
  // Group of the block -> group here; the OTHER group is not shown after
  // reading. Grows as captions arrive (the count may be unchecked).
  std::vector<std::int32_t> target;
  for (std::int32_t g = 0; g < groups; ++g) {
    std::string caption = ReadplString(AStream);
    target.push_back(g == other ? -1 : CreateGroup(caption));
    if (g == other) SetOtherCaption(caption);
  }
  const std::int32_t values = AAppend ? FUniqueValues.TempCount() : FUniqueValues.Count();
  const std::int32_t members = plUVReadCount(AStream, 8, values);
  for (std::int32_t k = 0; k < members; ++k) {
    const std::int32_t p = plUVReadPosition(AStream, values);
    const std::int32_t g = plUVReadPosition(AStream, groups);
    const std::int32_t to = target[static_cast<std::size_t>(g)];
    if (to < 0) plUVRaiseDamaged("member of the OTHER group");
    AddNodeInGroup(
        AAppend ? FUniqueValues.TempList()[static_cast<std::size_t>(p)] : FUniqueValues.UValue(p),
        to);
  }
}
