// A dictionary in the cube file: its blocks written and read, checked
// against damage, in the present form and the older ones.

#include <algorithm>
#include <utility>

#include "engine/cube/base/errors.h"
#include "engine/cube/values/unique_values.h"
#include "platform/rtl/text.h"

namespace {

// Runs a block reader and turns a short or unreadable stream into the
// engine's error: a damaged cube file must be refused, not crash its reader.
template <typename F>
void ReadChecked(F&& AReader) {
  try {
    AReader();
  } catch (const plat::EStreamError& e) {
    plUVRaiseDamaged(e.Message());
  }
}

// Resets a flag when the scope ends, also by an exception.
struct TFlagScope {
  bool& Flag;
  explicit TFlagScope(bool& AFlag) : Flag(AFlag) { Flag = true; }
  ~TFlagScope() { Flag = false; }
};

}  // namespace

std::int64_t TplxBaseUniqueValues::MinValueBytes() const {
  // The zero value has the shortest stream form of every type (an absent
  // text writes just its count).
  TplxUValuePtr zero = plNewHeapUValue(*FTypeProcessor, TplxRawValue());
  plat::MemoryStream s;
  FTypeProcessor->SaveToStream(zero.get(), s);
  return s.Size();
}

namespace {

// Types whose stream form is empty hold at most one value and Null (all
// their values compare equal), which bounds a count no byte check can.
constexpr std::int64_t cMaxEntriesWithoutBytes = 2;

std::int64_t MaxEntries(std::int64_t AMinBytes) {
  return AMinBytes > 0 ? INT32_MAX : cMaxEntriesWithoutBytes;
}

bool ReadHasNull(plat::Stream& AStream, std::int32_t ACount) {
  const auto hasNull = AStream.ReadValue<std::uint8_t>();
  if (hasNull > 1) plUVRaiseDamaged("null flag");
  if (hasNull == 1 && ACount == 0) plUVRaiseDamaged("null entry of an empty dictionary");
  return hasNull == 1;
}

bool ReadFlag(plat::Stream& AStream) {
  const auto flag = AStream.ReadValue<std::uint8_t>();
  if (flag > 1) plUVRaiseDamaged("flag");
  return flag == 1;
}

}  // namespace

void TplxBaseUniqueValues::GrowTowards(std::int32_t ACount) {
  SetCapacity(static_cast<std::int32_t>(
      std::min<std::int64_t>(ACount, std::int64_t(FCapacity) * 2 + 1024)));
}

void TplxBaseUniqueValues::SaveToStream(plat::Stream& AStream) {
  AStream.WriteValue<std::int32_t>(FCount);
  AStream.WriteValue<std::uint8_t>(FHasNull ? 1 : 0);
  for (std::int32_t i = 0; i < FCount; ++i) FTypeProcessor->SaveToStream(UValue(i), AStream);
  SaveAttributeMap(AStream);
  AStream.WriteValue<std::uint8_t>(FWithCustomCaption ? 1 : 0);
  if (FWithCustomCaption) FCustomCaptionManager->SaveToStream(AStream);
  const bool groups = FWithGroup && FGroupManager->GroupCount() > 0;
  AStream.WriteValue<std::uint8_t>(groups ? 1 : 0);
  if (groups) FGroupManager->SaveToStream(AStream);
}

void TplxBaseUniqueValues::LoadFromStream(plat::Stream& AStream) {
  TFlagScope scope(FLoadingFromStream);
  ReadChecked([&] { ReadBlock(AStream); });
}

void TplxBaseUniqueValues::ReadBlock(plat::Stream& AStream) {
  FreeValues();
  const std::int64_t minBytes = MinValueBytes();
  const std::int32_t count = plUVReadCount(AStream, minBytes, MaxEntries(minBytes));
  const bool hasNull = ReadHasNull(AStream, count);
  if (FDataType == pldt_Error && count != (hasNull ? 1 : 0))
    plUVRaiseDamaged("values of a field without a type");
  // The count is checked against the bytes left when the stream can tell;
  // otherwise the list grows as values arrive.
  const bool checked = plxBytesLeft(AStream) >= 0;
  if (checked) SetCapacity(count);
  for (std::int32_t i = 0; i < count; ++i) {
    if (FCount >= FCapacity) GrowTowards(count);
    void* memory = FArena->Allocate();
    TplxCommonUV* node;
    try {
      node = FTypeProcessor->LoadFromStream(memory, AStream);
    } catch (...) {
      FArena->Free(memory);
      throw;
    }
    FList[static_cast<std::size_t>(FCount++)] = node;
  }
  if (hasNull) {
    FHasNull = true;
    FNullValue = FList[0];
  }
  LoadAttributeMap(AStream);
  if (ReadFlag(AStream)) {
    SetWithCustomCaption(true);
    FCustomCaptionManager->SetCapacity(true);
    FCustomCaptionManager->LoadFromStream(AStream);
  }
  SetIndex();
  // A list stored in attribute order is looked up by value through its copy.
  if (FOrderSourceAttributeIndex >= 0) SortIndexList();
  if (ReadFlag(AStream)) {
    SetWithGroup(true);
    FGroupManager->LoadFromStream(AStream);
  }
}

void TplxBaseUniqueValues::AppendFromStream(plat::Stream& AStream) {
  ReadChecked([&] { AppendBlock(AStream); });
}

void TplxBaseUniqueValues::AppendBlock(plat::Stream& AStream) {
  const std::int64_t minBytes = MinValueBytes();
  const std::int32_t count = plUVReadCount(AStream, minBytes, MaxEntries(minBytes));
  const bool hasNull = ReadHasNull(AStream, count);
  FTempCount = 0;
  FTempList.clear();
  if (plxBytesLeft(AStream) >= 0) {
    FTempList.reserve(static_cast<std::size_t>(count));
    SetCapacity(static_cast<std::int32_t>(
        std::min<std::int64_t>(INT32_MAX, std::int64_t(FCapacity) + count)));
  }
  // The new values are merged in once; the positions below are final.
  StartAppend();
  try {
    for (std::int32_t i = 0; i < count; ++i) {
      TplxRawValue raw = FTypeProcessor->LoadValueFromStream(AStream);
      if (i == 0 && hasNull) raw = TplxRawValue();
      TplxCommonUV* node;
      AddNewValue(std::move(raw), node);
      FTempList.push_back(node);
      FTempCount = i + 1;
    }
  } catch (...) {
    StopAppend();
    throw;
  }
  StopAppend();
  AppendAttributeMap(AStream);
  if (ReadFlag(AStream)) {
    SetWithCustomCaption(true);
    FCustomCaptionManager->AppendFromStream(AStream);
  }
  if (ReadFlag(AStream)) {
    SetWithGroup(true);
    FGroupManager->AppendFromStream(AStream);
  }
}

void TplxBaseUniqueValues::LoadFromOldStream(plat::Stream& AStream, std::int32_t AMajorVersion,
                                             std::int32_t AMinorVersion) {
  TFlagScope scope(FLoadingFromStream);
  ReadChecked([&] { ReadOldBlock(AStream, AMajorVersion, AMinorVersion); });
}

void TplxBaseUniqueValues::ReadOldBlock(plat::Stream& AStream, std::int32_t AMajorVersion,
                                        std::int32_t AMinorVersion) {
  FreeValues();
  const bool withCaptions = !(AMajorVersion <= 1 && AMinorVersion == 1);
  // Every legacy entry but Null holds a cell of at least one byte (or a
  // caption count of two).
  const std::int32_t count = plUVReadCount(AStream, withCaptions ? 2 : 0, INT32_MAX);
  const bool hasNull = ReadHasNull(AStream, count);
  const bool checked = plxBytesLeft(AStream) >= 0 && withCaptions;
  if (checked) SetCapacity(count);
  // Values of a legacy type that stores nothing are all alike, so more than
  // a couple of entries without any bytes is a damaged count, not data.
  std::int32_t emptyEntries = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    if (FCount >= FCapacity) GrowTowards(count);
    const std::int64_t start = AStream.Position();
    void* memory = FArena->Allocate();
    TplxCommonUV* node;
    try {
      node = FTypeProcessor->LoadFromOldStream(memory, AStream);
    } catch (...) {
      FArena->Free(memory);
      throw;
    }
    FList[static_cast<std::size_t>(FCount++)] = node;
    if (!(i == 0 && hasNull))
      FTypeProcessor->SetVariantValue(node, FplField->ReadOldVariant(AStream));
    if (withCaptions) {
      const auto length = AStream.ReadValue<std::uint16_t>();
      if (length != 0) {
        std::string bytes(length, '\0');
        AStream.ReadBuffer(bytes.data(), length);
        SetWithCustomCaption(true);
        FCustomCaptionManager->SetCapacity(false);
        FCustomCaptionManager->SetCaption(i, plat::AnsiToUtf8(bytes));
      }
    }
    if (AStream.Position() == start && ++emptyEntries > 2) plUVRaiseDamaged("legacy entries");
  }
  if (hasNull) {
    FHasNull = true;
    FNullValue = FList[0];
  }
  SetIndex();
}
