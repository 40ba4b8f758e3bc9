#pragma once
// An owning list of cube fields: the cube's master fields, or the parts and
// attributes under one field. It numbers its items, finds them by name, walks
// them for the dictionary sections of the cube file, drops the loaders after a
// load, and reads, writes and checks the "Fields" list of the field schema
// document (each field writes its own element).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/fields/field_properties.h"
#include "platform/rtl/stream.h"

class TplxCubeHook;
class TplxFields;
class TplxXMLItem;

// What the list needs of a field.
class TplxFieldListItem {
 public:
  virtual ~TplxFieldListItem() = default;
  virtual std::string CubeFieldName() const = 0;
  virtual void SetIndex(std::int32_t AIndex) = 0;
  virtual bool Saved() const = 0;
  // The field's sub-field list, or nullptr.
  virtual TplxFields* SubFieldList() const = 0;
  // End of a load or append: a loader that does not calculate goes, and a
  // value-holding field's dictionary drops what only the load needed.
  virtual void DeleteLoader() = 0;
  // The field's block of the cube file (with its sub-fields).
  virtual void SaveUVsToStream(plat::Stream& AStream) = 0;
  virtual void LoadUVsFromStream(plat::Stream& AStream) = 0;
  virtual void AppendUVsFromStream(plat::Stream& AStream) = 0;
  // The field's element of the schema document.
  virtual void SaveToXMLItem(TplxXMLItem& AItem) const = 0;
  virtual void LoadFromXMLItem(const TplxXMLItem& AItem) = 0;
  virtual void LoadFromXMLItemStep2(const TplxXMLItem& AItem) = 0;
};

// The common properties of a field element: "CubeFieldName",
// "CubeFieldDisplayLabel", "NullStr", "CaseSensitive" (else "SaseSensitive"),
// "DataType" by name, "Saved" (true when absent), "CalculateAfterAll".
TplxFieldProperties plReadFieldProperties(const TplxXMLItem& AItem);

class TplxFields {
 public:
  explicit TplxFields(TplxCubeHook* ACube);
  TplxFields(const TplxFields&) = delete;
  TplxFields& operator=(const TplxFields&) = delete;
  virtual ~TplxFields();

  TplxCubeHook* Cube() const { return FCube; }
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  TplxFieldListItem* GetItem(std::int32_t i) const {
    return FItems[static_cast<std::size_t>(i)].get();
  }
  TplxFieldListItem* Items(std::int32_t i) const { return GetItem(i); }

  // Appends the field, numbers it and returns its position.
  std::int32_t Add(std::unique_ptr<TplxFieldListItem> AField);
  std::int32_t AddStreamField(const TplxFieldProperties& AFieldProperties);
  std::int32_t AddCField(const TplxCFieldProperties& ACFieldProperties);
  // Frees the item and numbers the rest.
  void DeleteField(std::int32_t AIndex);
  void ReNum();

  // First item of that name, whatever the case; -1 / nullptr when none.
  std::int32_t FieldIndex(std::string_view AFieldName) const;
  TplxFieldListItem* GetItemAtName(std::string_view AName) const;
  TplxFieldListItem* ItemsAtName(std::string_view AName) const { return GetItemAtName(AName); }

  // Some item, or with ANotCheckChildren false some sub-field, is not saved.
  bool ExistsNotSaved(bool ANotCheckChildren) const;
  void DeleteLoaders();

  void SaveUVsToStream(plat::Stream& AStream);
  void LoadUVsFromStream(plat::Stream& AStream);
  void AppendUVsFromStream(plat::Stream& AStream);

  // Names the item "Fields"; an empty list removes (frees) the item instead.
  void SaveToXMLItem(TplxXMLItem& AItem) const;
  void LoadFromXMLItem(const TplxXMLItem& AItem);
  // Adds the field of one element and lets it read its element; its position.
  std::int32_t LoadFieldFromXMLItem(const TplxXMLItem& AItem);
  void LoadFieldFromXMLItemStep2(const TplxXMLItem& AItem);
  // The document's list matches the fields, position by position.
  bool CheckFromXMLItem(const TplxXMLItem& AItem);
  bool CheckFieldFromXMLItem(const TplxXMLItem& AItem, std::int32_t AFieldIndex);

 protected:
  // Field classes are the field code's.
  virtual std::unique_ptr<TplxFieldListItem> NewStreamField(const TplxFieldProperties& AProps) = 0;
  virtual std::unique_ptr<TplxFieldListItem> NewCField(const TplxCFieldProperties& AProps) = 0;
  // A field element without "CalcType": the master list adds a stream field;
  // a sub-field list decides by "DateType", "TimeType" and "AttributeType".
  virtual std::int32_t AddFieldFromXMLItem(const TplxFieldProperties& AProps,
                                           const TplxXMLItem& AItem);
  virtual bool CheckCField(const TplxCFieldProperties& AProps, std::int32_t AFieldIndex) = 0;
  virtual bool CheckStreamField(const TplxFieldProperties& AProps, std::int32_t AFieldIndex) = 0;
  virtual bool CheckFieldFromProps(const TplxFieldProperties& AProps, const TplxXMLItem& AItem,
                                   std::int32_t AFieldIndex);

 private:
  static TplxCFieldProperties ReadCFieldProperties(const TplxXMLItem& AItem);

  TplxCubeHook* FCube;
  std::vector<std::unique_ptr<TplxFieldListItem>> FItems;
};
