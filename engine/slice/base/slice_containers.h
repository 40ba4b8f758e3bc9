#pragma once
// The region containers of a slice. A slice has four: the page (filter fields
// above the table), the column axis, the row axis (both TplxAxisContainer)
// and the measures (TplxMeasuresContainer). The page and the axes hold axis
// fields in display order; the measures appear in exactly one of page, X or
// Y as one pseudo-field, the measures level, which stands before the field at
// list index MeasuresContainer.Position (after the last field when Position
// is at or beyond the count; -1 makes the edits below leave it alone).
//
// Invariant kept by every edit here: a slice field is shown by at most one
// axis field in all of page, X and Y, and the measures level keeps its place
// relative to the fields around it.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cube/base/types.h"
#include "engine/slice/base/slice_types.h"

class TplxAxisFields;
class TplxMeasuresContainer;
class TplxSlice;
class TplxSliceField;
class TplxXMLItem;

class TplxSliceContainer {
 public:
  TplxSliceContainer(TplxSlice* ASlice, TplxRegionOfField ARegion)
      : FSlice(ASlice), FRegion(ARegion) {}
  virtual ~TplxSliceContainer() = default;
  TplxSliceContainer(const TplxSliceContainer&) = delete;
  TplxSliceContainer& operator=(const TplxSliceContainer&) = delete;

  TplxSlice* Slice() const { return FSlice; }
  TplxRegionOfField Region() const { return FRegion; }
  TAlignment Alignment() const { return FAlignment; }
  // A change records the region's width kind.
  virtual void SetAlignment(TAlignment Value);

  // The region's element ("page_fields", ...) with its "alignment".
  virtual void SaveToXML(TplxXMLItem& AItem) const;
  // The alignment by name; taLeftJustify when missing or not a name.
  virtual void LoadFromXML(const TplxXMLItem& AItem);

 protected:
  // The region whose width kind an alignment change records.
  virtual TplxRegionOfField AlignmentRegion() const { return FRegion; }

  TplxSlice* FSlice;
  TplxRegionOfField FRegion;
  TAlignment FAlignment = taLeftJustify;

 private:
  friend class TplxSlice;  // Transpose swaps the regions of the two axes
};

class TplxFieldsContainer : public TplxSliceContainer {
 public:
  TplxFieldsContainer(TplxSlice* ASlice, TplxRegionOfField ARegion);
  ~TplxFieldsContainer() override;

  TplxAxisFields* Fields() const { return FFields.get(); }

  // The measures level as a level of this container; -1 when not here.
  virtual std::int16_t GetMeasuresLevel() const = 0;
  virtual std::int16_t GetMeasuresLevelVisibleIndex() const = 0;
  // -1 when the measures level is not here; else Position, or the field
  // count when Position is -1 or beyond it.
  virtual std::int16_t GetMeasuresPosition() const;
  virtual std::int16_t GetLevelCount() const;

  bool ContainField(const TplxSliceField* ASliceField) const;
  // Places a slice field at a list index: moves it within this container, or
  // takes its axis field from the other region that has it, or makes a new
  // axis field (AName / ACaption, the slice field's own when empty).
  // ABeforeMeasures: at the measures level's index, stand before it.
  void InsertField(TplxSliceField* ASliceField, std::int16_t AIndexInList, const std::string& AName,
                   const std::string& ACaption, bool ABeforeMeasures);
  // A visible position counts the measures level as one slot.
  void InsertFieldInPosition(TplxSliceField* ASliceField, std::int16_t AVisPosition,
                             const std::string& AName, const std::string& ACaption);
  std::int16_t VisiblePositionInRegionToIndex(std::int16_t AVisPosition,
                                              bool& ABeforeMeasures) const;
  void RemoveField(const TplxSliceField* ASliceField);
  // Nothing for an index at or beyond the count.
  void RemoveFieldByIndex(std::int16_t AIndexInList);

  // Puts the measures level here at AIndex; returns its position.
  std::int16_t InsertMeasuresField(std::int16_t AIndex);
  std::int16_t AddMeasuresField();
  std::int16_t InsertMeasuresFieldInPosition(std::int16_t AVisPosition);
  // On an axis: back to index 0 of this axis; on the page: nothing.
  void DeleteMeasuresField();

  void SaveToXML(TplxXMLItem& AItem) const override;
  void LoadFromXML(const TplxXMLItem& AItem) override;

 protected:
  // This container shows the measures level.
  bool HoldsMeasures() const;
  TplxMeasuresContainer* Measures() const;

  std::unique_ptr<TplxAxisFields> FFields;
};

class TplxPageContainer : public TplxFieldsContainer {
 public:
  TplxPageContainer(TplxSlice* ASlice, TplxRegionOfField ARegion)
      : TplxFieldsContainer(ASlice, ARegion) {}

  // -1 when the measures are not on the page; 0 for Position -1; else the
  // smaller of Position and the field count.
  std::int16_t GetMeasuresLevel() const override;
  std::int16_t GetMeasuresLevelVisibleIndex() const override { return GetMeasuresLevel(); }

  // Filter fields stand before the measures level.
  std::int16_t AddFilterField(TplxSliceField* ASliceField, const std::string& AName,
                              const std::string& ACaption);
  void InsertFilterField(TplxSliceField* ASliceField, std::int16_t AIndex, const std::string& AName,
                         const std::string& ACaption);
  void DeleteFilterField(std::int16_t AIndex) { RemoveFieldByIndex(AIndex); }
};
