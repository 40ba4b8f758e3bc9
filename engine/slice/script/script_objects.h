#pragma once
// The objects slice scripts see through their global variables: Measures
// (TMeasures), Dimensions (TDimensions), SliceFields (the slice's field list)
// and CustomObject (TplxCustomObject). Measures and Dimensions carry the
// current-cell context that the calculation writes before every script call,
// and hand out item objects (TMeasure, TDimension) that they cache by name
// until the next ClearItems, which the calculation runs before every
// calculation: an item a script holds is valid for one calculation only.
//
// Scripts reach these objects only through handles of the script engine's
// object table (TplxScriptObject): an object takes its handle out of every
// table when it goes, so a handle a script kept leads nowhere afterwards.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/slice/axes/axis_container.h"
#include "platform/rtl/variant.h"
#include "platform/script/object_table.h"

class TplxCommonFieldOfRegion;
class TplxSlice;
class TplxMeasureField;
class TScriptItem;

// An object scripts may hold: its handle in each table it was handed to.
class TplxScriptObject {
 public:
  TplxScriptObject() = default;
  virtual ~TplxScriptObject();
  TplxScriptObject(const TplxScriptObject&) = delete;
  TplxScriptObject& operator=(const TplxScriptObject&) = delete;

  // The object's handle in ATable, added as class ACls (as the pointer
  // ASelf, the exact type callbacks ask for) on first use.
  template <class T>
  plat::script::ObjectHandle ScriptHandle(T* ASelf,
                                          const std::shared_ptr<plat::script::ObjectTable>& ATable,
                                          const plat::script::ClassDef& ACls) {
    for (const auto& [table, handle] : FHandles)
      if (table.lock() == ATable) return handle;
    const plat::script::ObjectHandle handle = ATable->Add(ACls, ASelf);
    FHandles.emplace_back(ATable, handle);
    return handle;
  }

 private:
  std::vector<std::pair<std::weak_ptr<plat::script::ObjectTable>, plat::script::ObjectHandle>>
      FHandles;
};

// The item cache and the current-cell context.
class TCommonScriptItems : public TplxScriptObject {
 public:
  TCommonScriptItems() = default;
  ~TCommonScriptItems() override;

  virtual std::int32_t GetCount() const { return 0; }
  // Position of the first cached name equal to AName ignoring case; -1 when none.
  virtual std::int32_t IndexOf(const std::string& AName) const;
  // Frees the cached items, last to first.
  virtual void ClearItems();
  std::int32_t Count() const { return GetCount(); }

  // ---- the current cell, written by the calculation
  bool FTotalOnX = false;
  bool FTotalOnY = false;
  std::int16_t FBaseLevel = -1;
  std::int16_t FSecondLevel = -1;
  std::int16_t FXLevel = -1;
  std::int16_t FYLevel = -1;
  std::int32_t FIndexInBaseLevel = 0;
  std::int32_t FIndexInSecondLevel = 0;
  std::int32_t FIndexInXLevel = 0;
  std::int32_t FIndexInYLevel = 0;
  std::int16_t FBaseAdditionalTotalIndex = -1;
  std::int16_t FSecondAdditionalTotalIndex = -1;
  std::int32_t FRow = 0;
  std::int32_t FCol = 0;
  std::int32_t FCurrentMeasureIndex = 0;

 protected:
  // Takes the item, cached under AName.
  TScriptItem* Cache(const std::string& AName, std::unique_ptr<TScriptItem> AItem);
  TScriptItem* CachedItem(std::int32_t AIndex) const {
    return FItems[static_cast<std::size_t>(AIndex)].second.get();
  }

 private:
  std::vector<std::pair<std::string, std::unique_ptr<TScriptItem>>> FItems;
};

class TScriptItems : public TCommonScriptItems {
 public:
  explicit TScriptItems(TplxSlice* ASlice) : FSlice(ASlice) {}
  TplxSlice* Slice() const { return FSlice; }

 protected:
  TplxSlice* FSlice;
};

class TMeasure;
class TDimension;

class TMeasures : public TScriptItems {
 public:
  using TScriptItems::TScriptItems;

  std::int32_t GetCount() const override;
  // Nothing (null) when no measure matches.
  TMeasure* ItemByName(const std::string& AName);
  TMeasure* ItemByCaption(const std::string& ACaption);
  TMeasure* Items(std::int32_t AIndex);
  std::string CurrentMeasureName() const;
  // The detail records of the current cell.
  std::int32_t RecordCount() const;
  // A field's value in the AIndex-th detail record of the current cell;
  // Unassigned for an unknown field or a record beyond RecordCount.
  plat::Variant DetailValue(std::int32_t AIndex, const std::string& AFieldName) const;
  void PrepareDetailInfo() {}
};

class TDimensions : public TScriptItems {
 public:
  using TScriptItems::TScriptItems;

  // Page fields + row-axis levels + column-axis levels.
  std::int32_t GetCount() const override;
  TDimension* ItemByName(const std::string& AName);
  TDimension* ItemByCaption(const std::string& ACaption);
  // Over the page fields, then the row levels, then the column levels.
  TDimension* Items(std::int32_t AIndex);
  // The dimension of a column (row) level; the group's SubGroup at a sub-level.
  TDimension* XAxisItems(std::int32_t AIndex);
  TDimension* YAxisItems(std::int32_t AIndex);
  std::int16_t XAxisLevelsCount() const;
  std::int16_t YAxisLevelsCount() const;

 private:
  TDimension* AxisItem(TplxAxisContainer* AAxis, std::int32_t AIndex);
};

class TScriptItem : public TplxScriptObject {
 public:
  TScriptItem(TplxSlice* ASlice, TScriptItems* AScriptItems)
      : FOwner(AScriptItems), FSlice(ASlice) {}

 protected:
  TScriptItems* FOwner;
  TplxSlice* FSlice;
};

class TRegionFieldItem : public TScriptItem {
 public:
  TRegionFieldItem(TplxSlice* ASlice, TScriptItems* AScriptItems, TplxCommonFieldOfRegion* AField)
      : TScriptItem(ASlice, AScriptItems), FField(AField) {}

  virtual std::string GetFieldName() const;
  virtual std::string GetCaption() const;
  virtual std::string GetCurrentCaption() const { return {}; }
  virtual plat::Variant GetCurrentValue() const { return {}; }
  TplxCommonFieldOfRegion* Field() const { return FField; }

 protected:
  TplxCommonFieldOfRegion* FField;
};

// A measure as scripts read it; every read takes the owner's current cell.
class TMeasure : public TRegionFieldItem {
 public:
  using TRegionFieldItem::TRegionFieldItem;

  std::string GetCurrentCaption() const override;
  plat::Variant GetCurrentValue() const override;
  std::int16_t MeasureIndex() const;
  // Counted through every node of the current level.
  plat::Variant ColOffsetValue(std::int32_t AOffset) const { return ColRowOffsetValue(AOffset, 0); }
  plat::Variant RowOffsetValue(std::int32_t AOffset) const { return ColRowOffsetValue(0, AOffset); }
  plat::Variant ColRowOffsetValue(std::int32_t ACol, std::int32_t ARow) const;
  // Moved among the siblings at the given column and row levels.
  plat::Variant ColRowOffsetValueWLevel(std::int32_t ACol, std::int32_t ARow,
                                        std::int32_t AColLevel, std::int32_t ARowLevel) const;
  plat::Variant ColOffsetValueWithDimValue(const plat::Variant& AValue) const;
  plat::Variant RowOffsetValueWithDimValue(const plat::Variant& AValue) const;
  plat::Variant TotalValueForDims(const std::string& ANames) const;
  plat::Variant ColOffsetTotalValueForDims(std::int32_t AOffset, const std::string& ANames) const;
  plat::Variant RowOffsetTotalValueForDims(std::int32_t AOffset, const std::string& ANames) const;
  plat::Variant GetValueWithColDimValues(const std::vector<plat::Variant>& AValues) const;
  plat::Variant GetValueWithRowDimValues(const std::vector<plat::Variant>& AValues) const;

 private:
  plat::Variant OffsetTotal(std::int32_t ACol, std::int32_t ARow, const std::string& ANames) const;
  plat::Variant WithDimValue(bool ACol, const plat::Variant& AValue) const;
  plat::Variant WithDimValues(bool ACol, const std::vector<plat::Variant>& AValues) const;
};

// An axis level or a page field as scripts read it.
class TDimension : public TRegionFieldItem {
 public:
  TDimension(TplxSlice* ASlice, TScriptItems* AScriptItems, const TplxAxisLevelInfo& ALevelInfo);
  ~TDimension() override;

  std::string GetCurrentCaption() const override;
  plat::Variant GetCurrentValue() const override;
  // The next level of the same field below a group level; null otherwise.
  TDimension* SubGroup();
  const TplxAxisLevelInfo& LevelInfo() const { return FLevelInfo; }

 private:
  // The axis this dimension's field stands on; none for a page field.
  TplxAxisContainer* Axis() const;

  TplxAxisLevelInfo FLevelInfo;
  std::unique_ptr<TDimension> FSubGroup;
  bool FSubGroupMade = false;
};

// The state object of formula-detail cells: an opaque 64-bit token that the
// calculation stores with a cell and hands back; nobody takes it for an
// address.
class TplxCustomObject : public TplxScriptObject {
 public:
  std::uint64_t FValue = 0;
  bool ValueIsNil() const { return FValue == 0; }
};

std::unique_ptr<TMeasures> CreateMeasures(TplxSlice* ASlice);
std::unique_ptr<TDimensions> CreateDimensions(TplxSlice* ASlice);
std::unique_ptr<TplxCustomObject> CreateCustomObject(TplxSlice* ASlice);
