#pragma once
// What a dictionary of distinct values reads of the objects around it: the
// field that owns it, and the managers that hang off its values (custom
// captions, groups, date/time parts and attributes). The managers are made
// through the field, which plugs in the group and caption managers of the
// fields topic.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/cube/values/data_type.h"
#include "engine/cube/values/stream_primitives.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

class TplxBaseUniqueValues;
class TplxXMLItem;
class TplxFormat;
struct TplxCommonUV;

// ---------------------------------------------------------------------------
// Custom captions: one optional caption per value position.

class TplxUVCaptionHook {
 public:
  virtual ~TplxUVCaptionHook() = default;
  virtual bool HasCaption(std::int32_t AUVIndex) const = 0;
  virtual std::string Caption(std::int32_t AUVIndex) const = 0;
  // An empty text is a caption too.
  virtual void SetCaption(std::int32_t AUVIndex, const std::string& Value) = 0;
  // A new value at the position; it has no caption.
  virtual void Insert(std::int32_t AUVIndex) = 0;
  // The dictionary's values moved: the value now at position i was at
  // AOldPositions[i]; values not listed are gone.
  virtual void Reorder(const std::vector<std::int32_t>& AOldPositions) = 0;
  // Follows the dictionary's capacity; optionally drops the captions of all values.
  virtual void SetCapacity(bool ASetAllToNil) = 0;
  // The custom-caption block: int32 N, then N pairs (int32 position, plString).
  virtual void SaveToStream(plat::Stream& AStream) const = 0;
  virtual void LoadFromStream(plat::Stream& AStream) = 0;
  // Positions refer to the appended block (the dictionary's TempList).
  virtual void AppendFromStream(plat::Stream& AStream) = 0;
};

// ---------------------------------------------------------------------------
// User groups of values; every value in no user group is in the OTHER group.

class TplxUVGroupHook {
 public:
  virtual ~TplxUVGroupHook() = default;
  // Groups in the list, the OTHER group included while it is shown (then last).
  virtual std::int32_t GroupCount() const = 0;
  virtual std::int32_t OtherGroupIndex() const = 0;  // -1 while not shown
  virtual bool ExistsOther() const = 0;
  virtual std::string Caption(std::int32_t AGroup) const = 0;
  virtual std::string OtherCaption() const = 0;
  virtual void SetOtherCaption(const std::string& Value) = 0;
  // The group showing the caption, or a new one (placed before a shown OTHER group).
  virtual std::int32_t CreateGroup(const std::string& ACaption) = 0;
  // Shows the OTHER group.
  virtual std::int32_t CreateOtherGroup() = 0;
  // Moves the value into a user group; the OTHER group refuses.
  virtual void AddUVInGroup(std::int32_t AUVIndex, std::int32_t AGroup) = 0;
  virtual std::int32_t CountInGroup(std::int32_t AGroup) const = 0;
  // The position of the n-th member of a group, in position order.
  virtual std::int32_t UVIndexInGroup(std::int32_t AGroup, std::int32_t AN) const = 0;
  // The OTHER group's members while it is not shown (none while it is).
  virtual std::int32_t CountInNonGroups() const = 0;
  virtual std::int32_t UVIndexInNonGroups(std::int32_t AN) const = 0;
  // In a user group, or in the OTHER group while it is shown.
  virtual bool UVInGroup(std::int32_t AUVIndex) const = 0;
  virtual std::int32_t GroupIndexOfUV(std::int32_t AUVIndex) const = 0;
  // A new value at the position; it is in the OTHER group.
  virtual void Insert(std::int32_t AUVIndex) = 0;
  // As the caption hook's Reorder: members follow their values, values gone leave.
  virtual void Reorder(const std::vector<std::int32_t>& AOldPositions) = 0;
  virtual void SetCapacity(bool ASetAllToNil) = 0;
  // The group block of the dictionary stream.
  virtual void SaveToStream(plat::Stream& AStream) const = 0;
  virtual void LoadFromStream(plat::Stream& AStream) = 0;
  virtual void AppendFromStream(plat::Stream& AStream) = 0;
  // The group properties and the "groups" child of a field's element.
  virtual void SaveGroupsToXML(TplxXMLItem* AItem) const = 0;
  virtual void LoadGroupsFromXML(TplxXMLItem* AItem) = 0;
};

// ---------------------------------------------------------------------------
// Date/time parts and attributes of the values (the split manager). Positions
// are dictionary positions; "only not saved" restricts work to sub-fields
// whose values the cube file does not hold.

class TplxUVSplitHook {
 public:
  virtual ~TplxUVSplitHook() = default;

  virtual bool UseDateSplit() const = 0;
  virtual bool UseTimeSplit() const = 0;
  virtual std::int32_t AttributesCount() const = 0;
  // True when a direct sub-field (part or attribute field) is not saved.
  virtual bool AnySubFieldNotSaved() const = 0;

  // Attributes by index.
  virtual std::int32_t FindAttribute(std::string_view AName) const = 0;  // -1 when unknown
  virtual TplxAttributeType AttributeType(std::int32_t AAttribute) const = 0;
  // Taken from the field's own data set.
  virtual bool AttributeFromMasterSource(std::int32_t AAttribute) const = 0;
  // Identity of the data set a reference attribute reads (attributes sharing
  // one are read together).
  virtual const void* AttributeDataSet(std::int32_t AAttribute) const = 0;
  virtual TplxBaseUniqueValues* AttributeUniqueValues(std::int32_t AAttribute) const = 0;
  // The caption the attribute gives for the value at the position.
  virtual std::string AttributeCaption(std::int32_t AAttribute, std::int32_t AUVIndex) const = 0;
  // The position of the attribute entry the value at AUVIndex maps to; -1 when none.
  virtual std::int32_t AttributeUVIndex(std::int32_t AAttribute, std::int32_t AUVIndex) const = 0;
  // Per-value maps to attribute entries, parallel to the dictionary's list
  // (at least Count slots each), in attribute order; only those from the
  // field's own data set when asked. The dictionary's sorts move them along.
  virtual std::vector<TplxCommonUV**> AttributeMaps(bool AOnlyFromMasterSource) = 0;

  // Load phase of the attributes from the field's own data set.
  virtual void StartMainReferenceLoad() = 0;
  virtual void StopMainReferenceLoad() = 0;
  virtual void AddUValueMainReference(TplxCommonUV* AUValue, std::int32_t AUVIndex) = 0;
  virtual void SortMainReference() = 0;
  virtual void SetIndexMainReference() = 0;
  virtual void ChangeCapacity(std::int32_t ACapacity) = 0;

  // Values coming and moving (as the caption hook's Reorder), capacities.
  virtual void Insert(std::int32_t AUVIndex) = 0;
  virtual void Reorder(const std::vector<std::int32_t>& AOldPositions) = 0;
  // The attribute dictionaries take new values in one merge, as the
  // dictionary does between its StartAppend and StopAppend.
  virtual void StartAppend() = 0;
  virtual void StopAppend() = 0;
  virtual void SetCapacity(bool ASetAllToNil, bool AOnlyForNotSavedFields) = 0;
  virtual void Recapacity(bool AOnlyForNotSavedFields) = 0;
  virtual void ClearGroups() = 0;

  // Filling parts and attributes from the dictionary's values.
  virtual void StartLoad(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) = 0;
  virtual void StopLoad(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) = 0;
  virtual void AddUValue(TplxCommonUV* AUValue, std::int32_t AUVIndex, bool ACalculateAfterAll,
                         bool AOnlyForNotSavedFields) = 0;
  virtual void Sort(bool AFirstStep, bool ACalculateAfterAll, bool AOnlyForNotSavedFields) = 0;
  virtual void SetIndex(bool ACalculateAfterAll, bool AOnlyForNotSavedFields) = 0;
  virtual void CreatePathUVsArray(bool AOnlyForNotSavedFields) = 0;
  virtual void SetCaptionAndGroupCapacity(bool ACalculateAfterAll) = 0;
  virtual void LoadAttributes(bool AOnlyForNotSavedFields) = 0;
  virtual void FillNonSavedUVs() = 0;
  virtual void LoadReferenceSource(const void* ADataSet,
                                   const std::vector<std::int32_t>& AAttributes) = 0;
  virtual void AppendReferenceSource(const void* ADataSet,
                                     const std::vector<std::int32_t>& AAttributes) = 0;

  // Filling chosen parts and attributes only.
  virtual void CreatePartValueArrays(TplxDateTypes ADateTypes, TplxTimeTypes ATimeTypes) = 0;
  virtual void AddAttributeUValue(std::int32_t AAttribute, TplxCommonUV* AUValue,
                                  std::int32_t AUVIndex) = 0;
  virtual void AddPartsUValue(TplxCommonUV* AUValue, std::int32_t AUVIndex,
                              TplxDateTypes ADateTypes, TplxTimeTypes ATimeTypes) = 0;
  virtual void CreatePathUVsArrayFor(TplxDateTypes ADateTypes, TplxTimeTypes ATimeTypes) = 0;

  // "DatePaths", "TimePaths" and "Attributes" children of a field's element.
  virtual void SaveGroupsToXML(TplxXMLItem* AItem, bool AOnlyForNotSavedFields) const = 0;
  virtual void LoadGroupsFromXML(TplxXMLItem* AItem) = 0;
};

// ---------------------------------------------------------------------------
// The owning field, as far as its dictionary reads it. Cube fields
// (TplxCommonField) implement it; TplxUVStandaloneField (fields/) is a field
// on its own.

class TplxUVOwnerField {
 public:
  virtual ~TplxUVOwnerField() = default;
  virtual TplxDataType DataType() const = 0;
  virtual bool CaseSensitive() const = 0;
  virtual std::string NullStr() const = 0;
  virtual void SetNullStr(const std::string& Value) = 0;
  virtual std::int32_t Index() const = 0;
  virtual std::string CubeFieldName() const = 0;
  // The field's values are written to the cube file.
  virtual bool Saved() const = 0;
  // The cube is appending data (more room is kept when the list grows).
  virtual bool CubeAppending() const = 0;
  // Adds to the cube's sort-time statistic.
  virtual void AddSortTime(std::uint32_t AMilliseconds) = 0;
  virtual const TplxFormat* DefaultDisplayFormat(TplxDataType ADataType) const = 0;
  // One value of a legacy cube file, in the field's legacy variant type.
  virtual plat::Variant ReadOldVariant(plat::Stream& AStream) = 0;

  // The managers of the field's dictionary; by default no parts and no
  // attributes.
  virtual std::unique_ptr<TplxUVSplitHook> NewSplitManager(TplxBaseUniqueValues& AUniqueValues);
  virtual std::unique_ptr<TplxUVGroupHook> NewGroupManager(TplxBaseUniqueValues& AUniqueValues) = 0;
  virtual std::unique_ptr<TplxUVCaptionHook> NewCustomCaptionManager(
      TplxBaseUniqueValues& AUniqueValues) = 0;
};

// ---------------------------------------------------------------------------
// Checked reading of dictionary blocks. A damaged block raises EplError.

[[noreturn]] void plUVRaiseDamaged(std::string_view AWhat);
// An int32 count: not negative, at most AMax, and (when the stream can tell)
// at least AMinBytesEach bytes left for each item.
std::int32_t plUVReadCount(plat::Stream& AStream, std::int64_t AMinBytesEach, std::int64_t AMax);
// An int32 position below ACount.
std::int32_t plUVReadPosition(plat::Stream& AStream, std::int32_t ACount);

// ---------------------------------------------------------------------------
// No date/time parts and no attributes.
class TplxNoSplitManager : public TplxUVSplitHook {
 public:
  bool UseDateSplit() const override { return false; }
  bool UseTimeSplit() const override { return false; }
  std::int32_t AttributesCount() const override { return 0; }
  bool AnySubFieldNotSaved() const override { return false; }
  std::int32_t FindAttribute(std::string_view) const override { return -1; }
  TplxAttributeType AttributeType(std::int32_t) const override { return plxsft_Custom; }
  bool AttributeFromMasterSource(std::int32_t) const override { return false; }
  const void* AttributeDataSet(std::int32_t) const override { return nullptr; }
  TplxBaseUniqueValues* AttributeUniqueValues(std::int32_t) const override { return nullptr; }
  std::string AttributeCaption(std::int32_t, std::int32_t) const override { return {}; }
  std::int32_t AttributeUVIndex(std::int32_t, std::int32_t) const override { return -1; }
  std::vector<TplxCommonUV**> AttributeMaps(bool) override { return {}; }
  void StartMainReferenceLoad() override {}
  void StopMainReferenceLoad() override {}
  void AddUValueMainReference(TplxCommonUV*, std::int32_t) override {}
  void SortMainReference() override {}
  void SetIndexMainReference() override {}
  void ChangeCapacity(std::int32_t) override {}
  void Insert(std::int32_t) override {}
  void Reorder(const std::vector<std::int32_t>&) override {}
  void StartAppend() override {}
  void StopAppend() override {}
  void SetCapacity(bool, bool) override {}
  void Recapacity(bool) override {}
  void ClearGroups() override {}
  void StartLoad(bool, bool) override {}
  void StopLoad(bool, bool) override {}
  void AddUValue(TplxCommonUV*, std::int32_t, bool, bool) override {}
  void Sort(bool, bool, bool) override {}
  void SetIndex(bool, bool) override {}
  void CreatePathUVsArray(bool) override {}
  void SetCaptionAndGroupCapacity(bool) override {}
  void LoadAttributes(bool) override {}
  void FillNonSavedUVs() override {}
  void LoadReferenceSource(const void*, const std::vector<std::int32_t>&) override {}
  void AppendReferenceSource(const void*, const std::vector<std::int32_t>&) override {}
  void CreatePartValueArrays(TplxDateTypes, TplxTimeTypes) override {}
  void AddAttributeUValue(std::int32_t, TplxCommonUV*, std::int32_t) override {}
  void AddPartsUValue(TplxCommonUV*, std::int32_t, TplxDateTypes, TplxTimeTypes) override {}
  void CreatePathUVsArrayFor(TplxDateTypes, TplxTimeTypes) override {}
  void SaveGroupsToXML(TplxXMLItem*, bool) const override {}
  void LoadGroupsFromXML(TplxXMLItem*) override {}
};
