#pragma once
// The fields that stand in a region of a slice (axis fields on the page and
// the axes, measure fields in the measures region) and the owning list of
// one region. A field of a region belongs to exactly one list; the list's
// container names its region and slice, and every edit of a field is a
// change bracket of that slice recording the kind the region's table gives.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/alerts.h"
#include "engine/cube/base/types.h"
#include "engine/slice/base/slice_types.h"

class TplxCommonFieldsOfRegion;
class TplxFormat;
class TplxSlice;
class TplxSliceContainer;
class TplxXMLItem;

// Change kinds per region, indexed rf_Page, rf_CapXAx, rf_CapYAx, rf_CapFacts, rf_None.
// A caption or display format changed.
inline constexpr std::array<TplxChangeInSlice, 5> cplRegionRedrawChange{
    chs_Page, chs_XAxis, chs_YAxis, chs_Fact, chs_None};
// The set of fields of the region changed.
inline constexpr std::array<TplxChangeInSlice, 5> cplRegionFieldSetChange{
    chs_CapPage, chs_CapXAxis, chs_CapYAxis, chs_CapMeasures, chs_None};
// A caption width or an alignment changed.
inline constexpr std::array<TplxChangeInSlice, 5> cplRegionWidthChange{
    chs_CapPageWidth, chs_CapXWidth, chs_CapYWidth, chs_None, chs_None};
inline constexpr std::array<TplxChangeInSlice, 5> cplRegionSortDirectionChange{
    chs_None, chs_XSortDirection, chs_YSortDirection, chs_None, chs_None};
inline constexpr std::array<TplxChangeInSlice, 5> cplRegionTotalPositionChange{
    chs_None, chs_XTotalPosition, chs_YTotalPosition, chs_None, chs_None};
// Additional totals or their script changed (together with chs_CapMeasures).
inline constexpr std::array<TplxChangeInSlice, 5> cplRegionAdditionalTotalsChange{
    chs_None, chs_CapXAxis, chs_CapYAxis, chs_None, chs_None};
// A field was inserted into or removed from the region's container.
inline const std::array<TplxChangesInSlice, 5> RegionToChangeTypeMap{
    TplxChangesInSlice{chs_Page}, TplxChangesInSlice{chs_CapXAxis},
    TplxChangesInSlice{chs_CapYAxis}, TplxChangesInSlice{chs_CapMeasures}, TplxChangesInSlice{}};
// The layout element of each region.
inline constexpr std::array<std::string_view, 5> RegionToName{"page_fields", "xaxis_fields",
                                                              "yaxis_fields", "measure_fields", ""};

class TplxCommonFieldOfRegion {
 public:
  // No format; left-aligned; belongs to AOwner's list once the list takes it.
  explicit TplxCommonFieldOfRegion(TplxCommonFieldsOfRegion* AOwner);
  TplxCommonFieldOfRegion(TplxCommonFieldsOfRegion* AOwner, const std::string& AName,
                          const std::string& ACaption);
  virtual ~TplxCommonFieldOfRegion();
  TplxCommonFieldOfRegion(const TplxCommonFieldOfRegion&) = delete;
  TplxCommonFieldOfRegion& operator=(const TplxCommonFieldOfRegion&) = delete;

  // The caption, or the name when the caption is empty.
  virtual std::string GetCaption() const;
  // The stored width, or the slice's default column width when 0.
  virtual std::int16_t GetCaptionWidth() const;
  // A change is a redraw change of the region.
  virtual void SetCaption(const std::string& Value);
  // A width equal to the slice's default column width is stored as 0; a
  // change of the stored value is a width change of the region.
  virtual void SetCaptionWidth(std::int16_t Value);
  virtual void SetName(const std::string& Value) { FName = Value; }
  virtual const TplxFormat* GetDisplayFormat() const = 0;
  virtual void SetDisplayFormat(const TplxFormat& Value) = 0;
  // One slice bracket with the region's redraw kind.
  virtual void Changed();
  // One slice bracket with the region's field-set kind.
  virtual void GeneralChanged();
  // The handler of a format object's change notification.
  virtual void DoFormatChange(TplxFormat* /*Sender*/) { Changed(); }
  // Open / close a bracket of the slice (closed with no kind of its own).
  virtual void BeginUpdate();
  virtual void EndUpdate();
  // The "field" element of the layout document; a "display_format" child
  // only for a field with a format object of its own.
  virtual void SaveToXML(TplxXMLItem& AItem) const;
  virtual void LoadFromXML(const TplxXMLItem& AItem);

  const std::string& Name() const { return FName; }
  std::string Caption() const { return GetCaption(); }
  std::int16_t CaptionWidth() const { return GetCaptionWidth(); }
  TAlignment Alignment() const { return FAlignment; }
  // A change is a width change of the region.
  void SetAlignment(TAlignment Value);
  // Position in the owner list; -1 when in none.
  std::int32_t Index() const;

  TplxCommonFieldsOfRegion* Owner() const { return FOwner; }
  // Through the owner list; none while the field is in no list.
  TplxSliceContainer* Container() const;
  TplxSlice* Slice() const;
  TplxRegionOfField Region() const;

 protected:
  std::unique_ptr<TplxFormat> FFormat;
  TplxCommonFieldsOfRegion* FOwner;
  TAlignment FAlignment = taLeftJustify;
  std::int16_t FCaptionWidth = 0;
  std::string FCaption;
  std::string FName;

 private:
  friend class TplxCommonFieldsOfRegion;  // a list that takes a field becomes its owner
};

// The owning list of the fields of one region.
class TplxCommonFieldsOfRegion {
 public:
  explicit TplxCommonFieldsOfRegion(TplxSliceContainer* AContainer) : FContainer(AContainer) {}
  virtual ~TplxCommonFieldsOfRegion();
  TplxCommonFieldsOfRegion(const TplxCommonFieldsOfRegion&) = delete;
  TplxCommonFieldsOfRegion& operator=(const TplxCommonFieldsOfRegion&) = delete;

  std::int16_t Count() const { return static_cast<std::int16_t>(FFields.size()); }
  // No range check beyond the list's own.
  TplxCommonFieldOfRegion* Items(std::int32_t AIndex) const {
    return FFields.at(static_cast<std::size_t>(AIndex)).get();
  }
  // The list takes the field and becomes its owner; returns its index.
  std::int16_t Add(std::unique_ptr<TplxCommonFieldOfRegion> AField);
  // At AIndex (at the end when beyond).
  void Insert(std::unique_ptr<TplxCommonFieldOfRegion> AField, std::int32_t AIndex);
  // Frees the field.
  void Delete(std::int32_t AIndex);
  // Hands the field over without freeing it.
  std::unique_ptr<TplxCommonFieldOfRegion> Extract(std::int32_t AIndex);
  void Move(std::int32_t ACurIndex, std::int32_t ANewIndex);
  void Clear();
  // -1 when absent.
  std::int32_t IndexOf(const TplxCommonFieldOfRegion* AField) const;
  // The first field whose Name equals exactly; -1 when none.
  std::int32_t IndexByName(const std::string& AName) const;

  TplxSliceContainer* Container() const { return FContainer; }

 private:
  TplxSliceContainer* FContainer;
  std::vector<std::unique_ptr<TplxCommonFieldOfRegion>> FFields;
};
