#pragma once
// The measures region of a slice: the measure list, the place of the measures
// pseudo-field (the measures level) among the fields of the page or of an
// axis, and the cell matrix computed over the two axis trees.
//
// Invariants: Container is always one of the slice's page, X and Y
// containers (the page after construction and after the slice drops its
// layout); Position is the level's index among that container's fields
// (-1: none); the matrix exists only between CreateMatrix and Clear
// (IsCleared false), and Clear runs before either axis tree it was built on
// is cleared or rebuilt.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/slice/slice_containers.h"

class TplxAxisContainer;
class TplxSliceField;

class TplxMeasuresContainer : public TplxSliceContainer {
 public:
  TplxMeasuresContainer(TplxSlice* ASlice, TplxRegionOfField ARegion);
  ~TplxMeasuresContainer() override;

  // ---- measures
  TplxMeasureFields* MeasureFields() const { return FMeasureFields.get(); }
  std::int16_t GetCount() const { return FMeasureFields->Count(); }
  std::int16_t Count() const { return GetCount(); }
  std::int16_t GetVisibleCount() const;
  // No range check beyond the list's own.
  TplxMeasureField* GetMeasure(std::int16_t AIndex) const { return FMeasureFields->Items(AIndex); }
  TplxMeasureField* Measures(std::int16_t AIndex) const { return GetMeasure(AIndex); }
  // The AVisIndex-th visible measure in measure order; none when there is none.
  TplxMeasureField* GetVisibleMeasures(std::int32_t AVisIndex) const;
  // Appends a measure over ASliceField (none for a counter or a formula) in
  // one slice bracket recording chs_CapMeasures; returns its index.
  std::int16_t AddMeasure(TplxSliceField* ASliceField, const std::string& AName,
                          const std::string& ACaption, TplxAgrFunc AAgrFunc);
  // Measures over a slice field that is about to be deleted lose it (they
  // count records from then on); in one bracket recording chs_CapMeasures
  // when any did.
  void SliceFieldDeleting(const TplxSliceField* ASliceField);

  // ---- the measures level
  TplxFieldsContainer* Container() const { return FContainer; }
  // Nothing without an active cube or when already there; otherwise one
  // bracket telling the old axis that the measures left and the new one that
  // they arrived.
  void SetContainer(TplxFieldsContainer* AContainer);
  std::int16_t Position() const { return FPosition; }
  // On an axis a position beyond the field count becomes the field count;
  // nothing when the position stays.
  void SetPosition(std::int16_t APosition);
  // The measures level stands on the column or the row axis.
  bool InAxis() const;
  // The cell matrix takes the column axis as its base axis.
  bool BaseAxisIsX() const { return FBaseAxisIsX; }
  // Size of the measures header level; 0 = the slice's default. A value equal
  // to the default is stored as 0; a change records chs_XHeight / chs_YWidth.
  std::int16_t Height() const { return FHeight; }
  std::int16_t Width() const { return FWidth; }
  void SetHeight(std::int16_t Value);
  void SetWidth(std::int16_t Value);

  // ---- the cell matrix
  bool IsCleared() const { return FIsCleared; }
  bool Finalized() const { return FFinalized; }
  // The base and second axis of the last matrix.
  TplxAxisContainer* BaseContainer() const { return FBaseContainer; }
  TplxAxisContainer* SecondContainer() const { return FSecondContainer; }
  // Computes every measure cell over the axis trees' cell numbering.
  void CreateMatrix();
  // Frees the cells of the last calculation (nothing when cleared); the
  // measure list stays.
  void Clear();
  // Rebuilds every measure's per-level total positions.
  void ReCreateTotalPositions();
  // Releases the cells and calculation tables of one measure.
  void ClearMeasure(std::int16_t AMeasureIndex);
  // The ranks of a measure's cells along both axes.
  void CalcRank(std::int16_t AMeasureIndex);
  // Saved when the matrix was laid out: the level counts of the base and
  // the second axis, and the additional total aggregates of each of their
  // levels ([level + 1], in aggregate order).
  std::int16_t SaveCountMeasures() const { return FSaveCountMeasures; }
  std::int16_t SaveCountBaseLevels() const { return FSaveCountBaseLevels; }
  std::int16_t SaveCountSecondLevels() const { return FSaveCountSecondLevels; }
  const std::vector<std::vector<TplxAgrFunc>>& SaveAdditionalTotalsBaseLevels() const {
    return FSaveAdditionalTotalsBaseLevels;
  }
  const std::vector<std::vector<TplxAgrFunc>>& SaveAdditionalTotalsSecondLevels() const {
    return FSaveAdditionalTotalsSecondLevels;
  }

  // ---- the "measure_fields" element of the layout document
  void SaveToXML(TplxXMLItem& AItem) const override;
  void LoadFromXML(const TplxXMLItem& AItem) override;

 protected:
  // Alignment changes record the width kind of the region showing the level.
  TplxRegionOfField AlignmentRegion() const override;

 private:
  friend class TplxFieldsContainer;  // shifts Position as fields move around the level
  friend class TplxSlice;            // Transpose, and the drop of the layout

  TplxAxisContainer* AxisOf(TplxFieldsContainer* AContainer) const;
  // The level counts and additional totals of both axes, as the matrix reads them.
  void SaveLevels();

  TplxFieldsContainer* FContainer = nullptr;
  std::int16_t FPosition = 0;
  bool FBaseAxisIsX = true;
  std::unique_ptr<TplxMeasureFields> FMeasureFields;
  bool FIsCleared = true;
  bool FFinalized = false;
  TplxAxisContainer* FBaseContainer = nullptr;
  TplxAxisContainer* FSecondContainer = nullptr;
  std::int16_t FHeight = 0;
  std::int16_t FWidth = 0;
  std::int16_t FSaveCountMeasures = 0;
  std::int16_t FSaveCountBaseLevels = 0;
  std::int16_t FSaveCountSecondLevels = 0;
  std::vector<std::vector<TplxAgrFunc>> FSaveAdditionalTotalsBaseLevels;
  std::vector<std::vector<TplxAgrFunc>> FSaveAdditionalTotalsSecondLevels;
};
