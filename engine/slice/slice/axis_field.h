#pragma once
// An axis field places one slice field on the page, the column axis or the
// row axis, with its own caption, alignment, caption width, sort direction,
// total position, additional totals and top-N rule. The slice field is not
// owned (the slice's field list owns it); the top-N rule is. The same axis
// field object travels when its slice field moves from one region to
// another, so its settings travel with it.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cube/base/types.h"
#include "engine/slice/base/field_of_region.h"

class TplxSliceField;
class TplxTopNProcessor;
struct _plxSTNode;
using TplxSTNode = _plxSTNode;

class TplxAxisField : public TplxCommonFieldOfRegion {
 public:
  using TplxSTNodeCompare = int (TplxAxisField::*)(const TplxSTNode* ANode1,
                                                   const TplxSTNode* ANode2) const;

  // With its own top-N rule and no slice field (the layout reader fills it).
  explicit TplxAxisField(TplxCommonFieldsOfRegion* AOwner);
  // Sort direction from the slice's axis-field defaults; totals where the
  // fields already placed (X, Y, then the page) show theirs, the defaults'
  // position for the first field.
  TplxAxisField(TplxCommonFieldsOfRegion* AOwner, TplxSliceField* ASliceField,
                const std::string& AName, const std::string& ACaption);
  ~TplxAxisField() override;

  // Those of the slice field; setting it sets the slice field's (and so the
  // cube field's) format.
  const TplxFormat* GetDisplayFormat() const override;
  void SetDisplayFormat(const TplxFormat& Value) override;
  void SaveToXML(TplxXMLItem& AItem) const override;
  void LoadFromXML(const TplxXMLItem& AItem) override;

  // A change is a slice change of the region's kind.
  virtual void SetSortDirection(TplxSortDirection Value);
  virtual void SetTotalPosition(TplxTotalPosition Value);
  virtual void SetUseTotalPositionFromMeasure(bool Value);
  virtual bool GetHasGroups() const;
  virtual std::int32_t GetGroupCount() const;
  virtual std::string GetGroupCaption(std::int32_t AGroupIndex) const;

  TplxSortDirection SortDirection() const { return FSortDirection; }
  TplxTotalPosition TotalPosition() const { return FTotalPosition; }
  bool UseTotalPositionFromMeasure() const { return FUseTotalPositionFromMeasure; }

  // Extra aggregates shown as additional total lines below this field; a
  // change records chs_CapMeasures and the region's field-set kind.
  TplxSetAgrFunc AdditionalTotalFunctions() const { return FAdditionalTotalFunctions; }
  void SetAdditionalTotalFunctions(TplxSetAgrFunc Value);
  std::int16_t CountAdditionalTotalFunctions() const { return FCountAdditionalTotalFunctions; }
  // The i-th member in aggregate order; af_None at or beyond the count.
  TplxAgrFunc AdditionalTotalFunction(std::int32_t AIndex) const;
  const std::string& AdditionalTotalScriptFunction() const {
    return FAdditionalTotalScriptFunction;
  }
  void SetAdditionalTotalScriptFunction(const std::string& Value);

  TplxSliceField* SliceField() const { return FSliceField; }
  TplxTopNProcessor* TopNProcessor() const { return FTopNProcessor.get(); }
  bool GroupMemberField() const { return FGroupMemberField; }
  bool CanGroup() const;
  bool HasGroups() const { return GetHasGroups(); }
  std::int32_t GroupCount() const { return GetGroupCount(); }
  std::string GroupCaption(std::int32_t AGroupIndex) const { return GetGroupCaption(AGroupIndex); }

  // Orders two sort-tree nodes by their value index: 0, -1 or 1.
  int InternalCompare(const TplxSTNode* ANode1, const TplxSTNode* ANode2) const;
  TplxSTNodeCompare FSTNodeCompare = &TplxAxisField::InternalCompare;

  // Written by the calculation.
  bool FAdditionalTotalScriptError = false;
  const TplxScriptFunction* CachedAdditionalTotalScriptFunction = nullptr;

 protected:
  TplxSliceField* FSliceField = nullptr;
  TplxSortDirection FSortDirection = plsd_Asc;
  TplxTotalPosition FTotalPosition = pltp_Before;
  bool FUseTotalPositionFromMeasure = false;
  bool FGroupMemberField = false;
  TplxSetAgrFunc FAdditionalTotalFunctions;
  std::int16_t FCountAdditionalTotalFunctions = 0;
  std::unique_ptr<TplxTopNProcessor> FTopNProcessor;
  std::string FAdditionalTotalScriptFunction;
};

// A second axis field for the members of the groups of AAxisField's slice
// field; it reports no groups of its own.
class TplxAxisGroupMemberField : public TplxAxisField {
 public:
  TplxAxisGroupMemberField(TplxAxisField* AAxisField, const std::string& AName,
                           const std::string& ACaption);

  bool GetHasGroups() const override { return false; }
  std::int32_t GetGroupCount() const override { return 0; }
  std::string GetGroupCaption(std::int32_t) const override { return {}; }
  TplxAxisField* ParentAxisField() const { return FParentAxisField; }

 private:
  TplxAxisField* FParentAxisField;
};

// The axis fields of the page or of an axis, in display order.
class TplxAxisFields : public TplxCommonFieldsOfRegion {
 public:
  using TplxCommonFieldsOfRegion::TplxCommonFieldsOfRegion;

  TplxAxisField* Items(std::int32_t AIndex) const {
    return static_cast<TplxAxisField*>(TplxCommonFieldsOfRegion::Items(AIndex));
  }
  // The first field showing that slice field; -1 when none.
  std::int32_t FindSliceField(const TplxSliceField* ASliceField) const;
};
