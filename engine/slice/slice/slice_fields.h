#pragma once
// The slice's list of slice fields: one per cube field and, after it, one per
// sub-field (attributes, date and time parts) depth first, so the list order
// is the cube's field order. The list owns its fields. Beside the list order
// it keeps a display order chosen by TplxFieldsOrder, kept up to date on
// every change (auto-sorted order list).

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cube/base/order_list.h"
#include "engine/cube/base/tree.h"
#include "engine/cube/base/types.h"
#include "engine/slice/slice/slice_field.h"

class TplxCommonField;
class TplxSlice;
class TplxXMLItem;

class TplxSliceFields : public TplxOrderList {
 public:
  // The display order follows the slice's FieldsOrder when a slice is given.
  explicit TplxSliceFields(TplxSlice* ASlice);

  TplxSliceField* Items(std::int32_t AIndex) const {
    return static_cast<TplxSliceField*>(TplxOrderList::Items(AIndex));
  }
  TplxSliceField* ItemsByOrder(std::int32_t APosition) const {
    return static_cast<TplxSliceField*>(TplxOrderList::ItemsByOrder(APosition));
  }

  // Adds the slice field of the cube field and of each of its sub-fields,
  // depth first; returns the count before the call.
  std::int32_t AddCubeField(TplxCommonField* ACubeField);
  // Deletes (frees) the slice field of the cube field; the caller has taken
  // it out of every region first.
  void DeleteCubeField(const TplxCommonField* ACubeField);
  // -1 / none when no slice field is bound to exactly that cube field.
  std::int32_t IndexOfCubeField(const TplxCommonField* ACubeField) const;
  TplxSliceField* ItemByCubeField(const TplxCommonField* ACubeField) const;
  // By field name, ignoring case; -1 / none when absent.
  std::int32_t IndexOfField(const std::string& AName) const;
  TplxSliceField* ItemByName(const std::string& AName) const;
  bool Find(const std::string& AName, std::int32_t& AIndex) const;
  // By caption, ignoring case; none when absent.
  TplxSliceField* ItemByCaption(const std::string& ACaption) const;

  // Chooses the display order; a value outside the enumeration changes nothing.
  void SetFieldsOrder(TplxFieldsOrder Value);
  // All fields in display order, each part or attribute below the node of
  // its master field's slice field; the caller owns the tree; node data is
  // the slice field.
  std::unique_ptr<TplxTree> BuildTree() const;

  // The "fields" element of the layout document.
  void SaveToXML(TplxXMLItem& AItem) const;
  void LoadFromXML(const TplxXMLItem& AItem);

  TplxSlice* Slice() const { return FSlice; }
  // Changes whenever a field joins or leaves the list, so that a view that
  // keeps cube fields of its own (the drill-through columns) knows when to
  // take them again; never comes round to an earlier value.
  std::uint64_t Generation() const { return FGeneration; }

  std::int32_t Add(void* Item) override;
  void Insert(std::int32_t Index, void* Item) override;
  void Delete(std::int32_t Index) override;
  void Clear() override;

  // The cube record whose values formula scripts read (CurrentValue); written
  // by the calculation; -1 for none.
  std::int32_t FRow = 0;

 private:
  // The slice field of the cube field's class; appended to the list.
  TplxSliceField* InternalAddCubeField(TplxCommonField* ACubeField);
  void ProcessField(TplxCommonField* ACubeField);

  TplxSlice* FSlice;
  std::uint64_t FGeneration;
};
