#pragma once
// A slice sees every cube field, date or time part and attribute through one
// slice field. The slice field keeps what belongs to this slice (caption,
// header sizes, pop-up settings, collapse flags) and answers what the axes,
// the calculation, the filter editors and the renderers ask of the field's
// values: its distinct values with captions and order, its groups, its value
// filter in this slice's filter manager, and its value in a cube record.
//
// The base class is a field without cube binding and answers the neutral
// values; every slice field the system makes is a TplxCommonSliceCubeField,
// which forwards to its cube field, to the cube's row store and to the
// field's filter. A slice field is owned by the slice's TplxSliceFields;
// axis fields and measures refer to it without owning it, so it is removed
// from every region before it is deleted.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cube/base/alerts.h"
#include "engine/cube/base/tree.h"
#include "engine/cube/base/types.h"
#include "engine/cube/values/data_type.h"
#include "platform/rtl/variant.h"

class TplxBaseUniqueValues;
class TplxCommonField;
class TplxCommonGroupManager;
class TplxCubeFieldFilter;
class TplxFormat;
class TplxRanges;
class TplxSlice;
class TplxUVSplitHook;
class TplxXMLItem;

// Tags of the nodes of a value tree for the pop-up (BuildUVTree).
inline constexpr std::int32_t cplUVTreeValueTag = 256;
inline constexpr std::int32_t cplUVTreeGroupTag = 512;
inline constexpr std::int32_t cplUVTreeGroupValueTag = 768;
inline constexpr std::int32_t cplUVTreeNonGroupValueTag = 1024;

// The integer a value-tree node carries (a value, group or position index).
inline std::int32_t plxTreeNodeIndex(const TplxTreeNode* ANode) {
  return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(ANode->Data));
}

class TplxSliceField {
 public:
  explicit TplxSliceField(TplxSlice* ASlice);
  virtual ~TplxSliceField() = default;
  TplxSliceField(const TplxSliceField&) = delete;
  TplxSliceField& operator=(const TplxSliceField&) = delete;

  // ---- the value filter of this slice's filter manager
  virtual bool GetUVFilterActive() const { return false; }
  virtual std::int32_t GetUVFilteredValuesCount() const { return 0; }
  // True when the value passes the filter.
  virtual bool GetUVFilterOf(std::int32_t /*AUVIndex*/) const { return false; }
  virtual void SetUVFilterOf(std::int32_t /*AUVIndex*/, bool /*Value*/) {}
  virtual bool GetUVFilterOfValue(const plat::Variant& /*AVarValue*/) const { return false; }
  virtual void SetUVFilterOfValue(const plat::Variant& /*AVarValue*/, bool /*Value*/) {}
  virtual TplxCheckState GetUVFilterStateOfGroup(std::int32_t /*AGroupIndex*/) const {
    return csGrayed;
  }
  virtual void SetUVFilterStateOfGroup(std::int32_t /*AGroupIndex*/, TplxCheckState /*Value*/) {}

  // ---- distinct values
  virtual std::string GetUVCaption(std::int32_t /*AUVIndex*/) const { return {}; }
  // Unassigned without a value.
  virtual plat::Variant GetUVValue(std::int32_t /*AUVIndex*/) const { return {}; }
  virtual std::int32_t GetUVCount() const { return 0; }
  virtual std::int32_t GetUVIndexByOrder(std::int32_t AOrder) const { return AOrder; }
  virtual std::int32_t GetUVOrderByIndex(std::int32_t AIndex) const { return AIndex; }

  // ---- groups
  virtual bool GetCanGroup() const { return false; }
  virtual void SetCanGroup(bool /*Value*/) {}
  virtual bool GetHasGroups() const { return false; }
  virtual std::int32_t GetGroupCount() const { return 0; }
  virtual std::string GetGroupCaption(std::int32_t /*AGroupIndex*/) const { return {}; }
  virtual void SetGroupCaption(std::int32_t /*AGroupIndex*/, const std::string& /*Value*/) {}
  virtual std::int32_t GetGroupIndexByOrder(std::int32_t AOrder) const { return AOrder; }
  // The group of a value; -1 when it is in none.
  virtual std::int32_t GetGroupIndexOfUV(std::int32_t /*AUVIndex*/) const { return -1; }
  virtual std::int32_t GetGroupUVCount(std::int32_t /*AGroupIndex*/) const { return 0; }
  virtual std::string GetUVCaptionInGroup(std::int32_t /*AGroupIndex*/,
                                          std::int32_t /*AOrder*/) const {
    return {};
  }
  virtual std::int32_t GetNonGroupUVCount() const { return 0; }
  virtual std::string GetUVCaptionInNonGroups(std::int32_t /*AOrder*/) const { return {}; }
  virtual std::int32_t GetNonGroupUVIndexByOrder(std::int32_t /*AOrder*/) const { return -1; }
  virtual std::int32_t GetGroupUVIndexByOrder(std::int32_t /*AGroupIndex*/,
                                              std::int32_t /*AOrder*/) const {
    return -1;
  }
  virtual TplxCommonGroupManager* GetGroupManager() const { return nullptr; }

  // ---- filter mode
  virtual void SetUVFilterType(TplxUVFilterType /*Value*/) {}
  virtual TplxUVFilterType GetUVFilterType() const { return uvft_Set; }
  virtual std::int32_t GetUVSingleIndex() const { return -1; }
  virtual void SetUVSingleIndex(std::int32_t /*Value*/) {}
  virtual void SetUVGroupSingleIndex(std::int32_t /*Value*/) {}

  // ---- the field
  virtual TplxBaseUniqueValues* GetUniqueValues() const { return nullptr; }
  virtual TplxUVSplitHook* GetSplitManager() const { return nullptr; }
  virtual const TplxFormat* GetDisplayFormat() const { return nullptr; }
  virtual void SetDisplayFormat(const TplxFormat& /*Value*/) {}
  virtual TplxDataType GetDataType() const { return pldt_NotImplemented; }
  virtual bool GetUVAvailable(std::int32_t /*AUVIndex*/) const { return true; }
  virtual std::int32_t GetUVAvailableCount() const { return GetUVCount(); }
  // The caption in this slice, or the field name when none is set.
  virtual std::string GetCaption() const;
  // The name layouts store (parts and attributes included).
  virtual std::string GetFieldName() const = 0;
  virtual void SetCaption(const std::string& Value);

  // ---- the "field" element of the layout document
  virtual void SaveToXML(TplxXMLItem& AItem) const;
  virtual void LoadFromXML(const TplxXMLItem& AItem);

  // ---- the field's value in a cube record (row number); the calculation and
  // the axis source trees read records only through these
  virtual std::int32_t GetUVIndexAndVariantFromRec(std::int32_t ARecIndex,
                                                   plat::Variant& AValue) const = 0;
  virtual std::int32_t GetUVIndexFromRec(std::int32_t ARecIndex) const = 0;
  virtual plat::Variant GetUVValueFromRec(std::int32_t ARecIndex) const = 0;
  virtual std::string GetUVCaptionFromRec(std::int32_t ARecIndex) const = 0;

  // ---- filter edits
  virtual void SetAllFilter() {}
  virtual void InverseFilter() {}
  virtual void SetNoneFilter() {}
  virtual void SetRangeFilter(const TplxRanges& /*ARanges*/) {}
  virtual void BeginUpdateFieldFilter() {}
  // False when the edits were rolled back.
  virtual bool EndUpdateFieldFilter() { return true; }
  virtual void RollBackFieldFilter() {}

  // ---- sizes and pop-up settings; 0 stands for the slice's default size
  std::int16_t Width() const { return FWidth; }
  std::int16_t Height() const { return FHeight; }
  std::int16_t WidthSubGroup() const { return FWidthSubGroup; }
  std::int16_t HeightSubGroup() const { return FHeightSubGroup; }
  std::int16_t PopupWidth() const { return FPopUpWidth; }
  bool PopupShowAvailable() const { return FPopupShowAvailable; }
  // A width equal to the slice's default column width (a height equal to its
  // default row height) is stored as 0; a change of the stored value is a
  // slice change (chs_YWidth / chs_XHeight).
  void SetWidth(std::int16_t Value);
  void SetHeight(std::int16_t Value);
  void SetWidthSubGroup(std::int16_t Value);
  void SetHeightSubGroup(std::int16_t Value);
  void SetPopUpWidth(std::int16_t Value) { FPopUpWidth = Value; }
  void SetPopupShowAvailable(bool Value) { FPopupShowAvailable = Value; }

  // ---- collapse and show-all flags
  bool Collapsed() const { return FCollapsed; }
  bool CollapsedSubGroup() const { return FCollapsedSubGroup; }
  bool ShowAllValues() const { return FShowAllValues; }
  // On an axis a change expands or collapses the field's whole level.
  void SetCollapsed(bool Value);
  void SetCollapsedSubGroup(bool Value);
  // On an axis a change rebuilds that axis.
  void SetShowAllValues(bool Value);

  // ---- the record that formula scripts read (TplxSliceFields::FRow)
  plat::Variant GetCurrentValue() const;
  std::string GetCurrentCaption() const;

  // The value tree of the pop-up; the caller owns it. Node data is the index
  // the tag names (plxTreeNodeIndex).
  std::unique_ptr<TplxTree> BuildUVTree(bool ShowAvailable) const;
  // Captions of values come from the cube field; nothing is stored here.
  void SetUVCaption(std::int32_t /*AUVIndex*/, const std::string& /*Value*/) {}

  // Properties under their own names.
  TplxSlice* Slice() const { return FSlice; }
  std::string Caption() const { return GetCaption(); }
  std::string FieldName() const { return GetFieldName(); }
  TplxDataType DataType() const { return GetDataType(); }
  std::int32_t UVCount() const { return GetUVCount(); }
  bool HasGroups() const { return GetHasGroups(); }
  bool UVFilterSupport() const { return FUVFilterSupport; }
  // The stored caption; empty when the field name is shown.
  const std::string& StoredCaption() const { return FCaption; }

 protected:
  // The axes settle the collapse flags from their node states directly.
  friend class TplxAxisContainer;
  friend class TplxAxisSourceTree;
  friend class TplxOldLayoutReader;  // a legacy layout stores the collapse flag as it is

  TplxSlice* FSlice;
  std::string FCaption;
  bool FUVFilterSupport = true;
  std::int16_t FWidth = 0;
  std::int16_t FHeight = 0;
  std::int16_t FPopUpWidth = 0;
  std::int16_t FHeightSubGroup = 0;
  std::int16_t FWidthSubGroup = 0;
  bool FCollapsed = false;
  bool FCollapsedSubGroup = false;
  bool FShowAllValues = false;
  bool FPopupShowAvailable = false;
};

// A slice field over one cube field: forwards to the cube field, to the
// cube's row store and to the field's value filter in the slice's filter
// manager. The cube field and the filter are not owned; the filter is none
// while the filter manager is not open.
class TplxCommonSliceCubeField : public TplxSliceField {
 public:
  TplxCommonSliceCubeField(TplxSlice* ASlice, TplxCommonField* ACubeField);

  TplxCommonField* CubeField() const { return FCubeField; }
  TplxCubeFieldFilter* CubeFieldFilter() const { return FCubeFieldFilter; }

  bool GetUVFilterActive() const override;
  std::int32_t GetUVFilteredValuesCount() const override;
  bool GetUVFilterOf(std::int32_t AUVIndex) const override;
  void SetUVFilterOf(std::int32_t AUVIndex, bool Value) override;
  bool GetUVFilterOfValue(const plat::Variant& AVarValue) const override;
  void SetUVFilterOfValue(const plat::Variant& AVarValue, bool Value) override;
  // Unchecked when no value of the group passes (or it has none), checked
  // when all do, grayed otherwise.
  TplxCheckState GetUVFilterStateOfGroup(std::int32_t AGroupIndex) const override;
  // Checked lets every value of the group pass, unchecked none; in one
  // bracket of the filter manager. Grayed changes nothing.
  void SetUVFilterStateOfGroup(std::int32_t AGroupIndex, TplxCheckState Value) override;
  std::string GetUVCaption(std::int32_t AUVIndex) const override;
  plat::Variant GetUVValue(std::int32_t AUVIndex) const override;

  bool GetCanGroup() const override;
  void SetCanGroup(bool Value) override;
  bool GetHasGroups() const override;
  std::int32_t GetGroupCount() const override;
  std::string GetGroupCaption(std::int32_t AGroupIndex) const override;
  void SetGroupCaption(std::int32_t AGroupIndex, const std::string& Value) override;
  std::int32_t GetGroupIndexByOrder(std::int32_t AOrder) const override;
  std::int32_t GetGroupIndexOfUV(std::int32_t AUVIndex) const override;
  std::int32_t GetGroupUVCount(std::int32_t AGroupIndex) const override;
  std::string GetUVCaptionInGroup(std::int32_t AGroupIndex, std::int32_t AOrder) const override;
  std::int32_t GetNonGroupUVCount() const override;
  std::string GetUVCaptionInNonGroups(std::int32_t AOrder) const override;
  std::int32_t GetNonGroupUVIndexByOrder(std::int32_t AOrder) const override;
  std::int32_t GetGroupUVIndexByOrder(std::int32_t AGroupIndex, std::int32_t AOrder) const override;
  // None while the field cannot group.
  TplxCommonGroupManager* GetGroupManager() const override;

  void SetUVFilterType(TplxUVFilterType Value) override;
  TplxUVFilterType GetUVFilterType() const override;
  std::int32_t GetUVSingleIndex() const override;
  void SetUVSingleIndex(std::int32_t Value) override;
  // Only the values of the group pass; nothing in single-value mode.
  void SetUVGroupSingleIndex(std::int32_t Value) override;

  const TplxFormat* GetDisplayFormat() const override;
  void SetDisplayFormat(const TplxFormat& Value) override;
  bool GetUVAvailable(std::int32_t AUVIndex) const override;
  std::int32_t GetUVAvailableCount() const override;
  std::string GetFieldName() const override;

  std::int32_t GetUVIndexAndVariantFromRec(std::int32_t ARecIndex,
                                           plat::Variant& AValue) const override;
  std::int32_t GetUVIndexFromRec(std::int32_t ARecIndex) const override;
  plat::Variant GetUVValueFromRec(std::int32_t ARecIndex) const override;
  std::string GetUVCaptionFromRec(std::int32_t ARecIndex) const override;

  void SetAllFilter() override;
  void InverseFilter() override;
  void SetNoneFilter() override;
  void SetRangeFilter(const TplxRanges& ARanges) override;
  void BeginUpdateFieldFilter() override;
  bool EndUpdateFieldFilter() override;
  void RollBackFieldFilter() override;

 protected:
  TplxCommonField* FCubeField;
  TplxCubeFieldFilter* FCubeFieldFilter;

 private:
  // Runs AEdit inside one bracket of the filter manager, closed with the kind
  // that fits the state of the value filter.
  template <class TEdit>
  void EditGroupFilter(TEdit&& AEdit);
};

// A field with a dictionary of its own (plain value fields).
class TplxCommonUVSliceCubeField : public TplxCommonSliceCubeField {
 public:
  using TplxCommonSliceCubeField::TplxCommonSliceCubeField;

  std::int32_t GetUVCount() const override;
  TplxBaseUniqueValues* GetUniqueValues() const override;
  TplxUVSplitHook* GetSplitManager() const override;
  TplxDataType GetDataType() const override;
};

// An attribute: its name and its position among its master's attributes.
class TplxSliceAttributeCubeField : public TplxCommonUVSliceCubeField {
 public:
  TplxSliceAttributeCubeField(TplxSlice* ASlice, TplxCommonField* ACubeField);

  const std::string& AttributeName() const { return FAttributeName; }
  std::int32_t AttributeIndex() const { return FAttributeIndex; }

 private:
  std::string FAttributeName;
  std::int32_t FAttributeIndex = -1;
};

// A date or time part: its values are the distinct part values.
class TplxSliceStdSplitCubeField : public TplxCommonSliceCubeField {
 public:
  using TplxCommonSliceCubeField::TplxCommonSliceCubeField;

  std::int32_t GetUVCount() const override;
  std::int32_t GetUVIndexByOrder(std::int32_t AOrder) const override { return AOrder; }
  std::int32_t GetUVOrderByIndex(std::int32_t AIndex) const override { return AIndex; }
  TplxDataType GetDataType() const override;
};

class TplxSliceDateSplitCubeField : public TplxSliceStdSplitCubeField {
 public:
  TplxSliceDateSplitCubeField(TplxSlice* ASlice, TplxCommonField* ACubeField);
  TplxDateType DateType() const { return FDateType; }

 private:
  TplxDateType FDateType = odt_None;
};

class TplxSliceTimeSplitCubeField : public TplxSliceStdSplitCubeField {
 public:
  TplxSliceTimeSplitCubeField(TplxSlice* ASlice, TplxCommonField* ACubeField);
  TplxTimeType TimeType() const { return FTimeType; }

 private:
  TplxTimeType FTimeType = ott_None;
};
