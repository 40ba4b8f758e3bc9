#pragma once
// One measure of a slice: the slice field it aggregates (none for a counter
// or a calculated measure), its aggregate, and how its cells are shown. A
// measure belongs to the measures container's TplxMeasureFields, which owns
// it; the slice field is not owned and is removed from the measures before
// the slice deletes it. A measure always owns its display format.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cube/base/types.h"
#include "engine/slice/slice/field_of_region.h"

class TplxMeasureFields;
class TplxMeasuresContainer;
class TplxSliceField;

class TplxMeasureField : public TplxCommonFieldOfRegion {
 public:
  // An empty measure for the layout reader: no slice field, af_None, hidden.
  explicit TplxMeasureField(TplxMeasureFields* AOwner);
  // A new measure over ASliceField: visible, right-aligned, totals after the
  // data. A counter (no slice field, af_Count) without a caption is named
  // from the string store.
  TplxMeasureField(TplxMeasureFields* AOwner, TplxAgrFunc AAgrFunc, TplxSliceField* ASliceField,
                   const std::string& AName, const std::string& ACaption, bool ADistinct);

  // The measure's own format, which cell captions are formatted with.
  const TplxFormat* GetDisplayFormat() const override;
  TplxFormat* DisplayFormat() const { return FFormat.get(); }
  // Copied into the own format when it differs.
  void SetDisplayFormat(const TplxFormat& Value) override;

  TplxMeasuresContainer* MeasuresContainer() const { return FMeasuresContainer; }
  TplxSliceField* SliceField() const { return FSliceField; }
  TplxAgrFunc AgrFunc() const { return FAgrFunc; }
  bool Distinct() const { return FDistinct; }
  bool Visible() const { return FVisible; }
  TplxDisplayAs DisplayAs() const { return FDisplayAs; }
  bool ChangeNullToZero() const { return FChangeNullToZero; }
  TplxTotalPosition DefaultTotalPosition() const { return FDefaultTotalPosition; }
  // Sizes of the measure's own header cells; 0 = none.
  std::int16_t Width() const { return FWidth; }
  std::int16_t Height() const { return FHeight; }
  // The measure keeps a record for every node pair.
  bool CreateAllCells() const;

 protected:
  TplxMeasuresContainer* FMeasuresContainer;
  TplxSliceField* FSliceField = nullptr;
  TplxAgrFunc FAgrFunc = af_None;
  bool FDistinct = false;
  bool FCalcAllCells = false;
  bool FVisible = false;
  TplxDisplayAs FDisplayAs = da_Value;
  bool FChangeNullToZero = false;
  TplxTotalPosition FDefaultTotalPosition = pltp_Before;
  std::int16_t FWidth = 0;
  std::int16_t FHeight = 0;

 private:
  friend class TplxMeasuresContainer;  // detaches measures from a slice field that goes
  // Takes the filled format; its changes are changes of the measure from here on.
  void ListenToFormat(std::unique_ptr<TplxFormat> AFormat);
};

// The measures of a slice, in measure order.
class TplxMeasureFields : public TplxCommonFieldsOfRegion {
 public:
  using TplxCommonFieldsOfRegion::TplxCommonFieldsOfRegion;

  // No range check beyond the list's own.
  TplxMeasureField* Items(std::int32_t AIndex) const {
    return static_cast<TplxMeasureField*>(TplxCommonFieldsOfRegion::Items(AIndex));
  }
  TplxMeasureField* GetItem(std::int16_t AIndex) const { return Items(AIndex); }
};
