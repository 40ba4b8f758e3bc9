#pragma once
// Part stores: what a date or time part field holds instead of a dictionary.
// For every position of the master dictionary the part value of that master
// value (1 or 2 bytes), plus the short sorted list of the distinct part values,
// whose positions are the part field's positions.
//
// A store is filled once from the master's positions in order (AddPathValue,
// one bitmap test per value), then the sorted list falls out of the bitmap
// (CreatePathUVsArray). Later master inserts and reorders keep it up to date,
// and the part's group manager follows every new part value.

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/cube/values/data_type_processor.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

class TplxXMLItem;
class TplxStandardPathUniqueValues;

// What a part store reads of its part field and, through it, of the master
// dictionary and the cube. The part field implements it.
class TplxPathFieldLink {
 public:
  virtual ~TplxPathFieldLink() = default;
  virtual std::string CubeFieldName() const = 0;
  // The caption of the Null part value.
  virtual std::string NullStr() const = 0;
  // Count and capacity of the master dictionary.
  virtual std::int32_t MasterCount() const = 0;
  virtual std::int32_t MasterCapacity() const = 0;
  // Values the master read from the last appended cube stream.
  virtual std::int32_t MasterAppendedCount() const = 0;
  virtual TplxDateTimeConsts DateTimeConsts() const = 0;
  // Captions of part values under the part field's display format.
  virtual std::string FormatDatePath(std::uint16_t AValue, TplxDateType ADateType,
                                     const TplxDateTimeConsts& AConsts) const = 0;
  virtual std::string FormatTimePath(std::uint16_t AValue, TplxTimeType ATimeType) const = 0;
  // The cube's default display format for a type; none without a cube.
  virtual const TplxFormat* DefaultDisplayFormat(TplxDataType) const { return nullptr; }
};

// What a part store needs of the group manager of its part.
class TplxPathGroupManager {
 public:
  virtual ~TplxPathGroupManager() = default;
  // Number of groups (the OTHER group included while it is shown).
  virtual std::int32_t GroupCount() const = 0;
  virtual std::string Caption(std::int32_t AGroup) const = 0;
  // The group of part position i, -1 when none or in a hidden OTHER group.
  virtual std::int32_t GroupIndexOfUV(std::int32_t i) const = 0;
  virtual bool UVInGroup(std::int32_t i) const = 0;
  // Members of user groups and of the OTHER group, as the value manager's.
  virtual std::int32_t CountInGroup(std::int32_t AGroup) const = 0;
  virtual std::int32_t UVIndexInGroup(std::int32_t AGroup, std::int32_t AN) const = 0;
  virtual std::int32_t CountInNonGroups() const = 0;
  virtual std::int32_t UVIndexInNonGroups(std::int32_t AN) const = 0;
  // The store has just taken a new part value at position i; it is in OTHER.
  virtual void Insert(std::int32_t i) = 0;
  // The store's part values moved: the one now at i was at AOldPositions[i].
  virtual void Reorder(const std::vector<std::int32_t>& AOldPositions) = 0;
  // The distinct part values of a cube stream being appended, in its order:
  // the positions of its group block refer to them.
  virtual void SetAppendedValues(std::vector<std::int32_t> AValues) = 0;
  virtual void SaveToStream(plat::Stream& AStream) const = 0;
  virtual void LoadFromStream(plat::Stream& AStream) = 0;
  virtual void AppendFromStream(plat::Stream& AStream) = 0;
  virtual void SaveToXML(TplxXMLItem& AItem) const = 0;
  virtual void LoadFromXML(const TplxXMLItem& AItem) = 0;
};

// Makes the group manager of a part store when grouping is switched on.
using TplxPathGroupManagerFactory =
    std::unique_ptr<TplxPathGroupManager> (*)(TplxStandardPathUniqueValues& AStore);

// Part processors share the value processors' root for their display format;
// the owner they work with is the part field, not a dictionary.
class TplxCommonStdPathDTP : public TplxCommonDataTypeProcessor {
 public:
  std::int32_t GetSize() const override { return FSize; }
  // The cube's default format of pldt_Word.
  const TplxFormat* GetDefaultDisplayFormat() const override {
    return FPathField->DefaultDisplayFormat(pldt_Word);
  }
  TplxPathFieldLink* PathField() const { return FPathField; }
  TplxStandardPathUniqueValues* Store() const { return FStore; }

  // i: a position among the distinct part values; p: a master position; v: a
  // part value. Values cross as int32 (a time Null is -1).
  virtual std::int32_t GetValueAtIndex(std::int32_t i) const = 0;
  virtual std::int32_t GetValueAtBaseUVIndex(std::int32_t p) const = 0;
  std::int32_t GetIndexAtBaseUVIndex(std::int32_t p) const {
    return GetIndexAtValue(GetValueAtBaseUVIndex(p));
  }
  std::int32_t GetIndexAtValue(std::int32_t v) const {
    std::int32_t i;
    FindIndexAtValue(v, i);
    return i;
  }
  virtual std::string GetCaption(std::int32_t v) const = 0;
  std::string GetCaptionAtIndex(std::int32_t i) const { return GetCaption(GetValueAtIndex(i)); }
  std::string GetCaptionAtBaseUVIndex(std::int32_t p) const {
    return GetCaption(GetValueAtBaseUVIndex(p));
  }
  std::string GetNullCaption() const { return FPathField->NullStr(); }
  virtual bool GetIsNullAtIndex(std::int32_t i) const = 0;
  virtual std::int32_t NullValue() const = 0;

  // The sorted distinct values from the bitmap of the fill; frees the bitmap.
  virtual void CreatePathUVsArray() = 0;
  // The master's values moved: the value now at master position p was at
  // AOldPositions[p]. When values left, part values no master value has any
  // more leave too.
  virtual void Reorder(const std::vector<std::int32_t>& AOldPositions) = 0;
  // The master has just taken a value at p.
  virtual void InsertValue(std::int32_t p) = 0;
  // The fill: part value v of master position p.
  virtual void AddPathValue(std::int32_t v, std::int32_t p) = 0;
  // After the fill: part value v of a master value inserted at p.
  virtual void InsertPathValue(std::int32_t v, std::int32_t p) = 0;
  // Position of v, or false with the insertion position.
  virtual bool FindIndexAtValue(std::int32_t v, std::int32_t& i) const = 0;
  // Empty and Null stand for the Null part value; -1 when not a part value.
  virtual std::int32_t GetUVIndex(const plat::Variant& AValue) const = 0;
  virtual plat::Variant AsVariant(std::int32_t v) const = 0;

  virtual void SaveGroupsToXML(TplxXMLItem& AItem) = 0;
  virtual void LoadGroupsFromXML(const TplxXMLItem& AItem) = 0;
  virtual void SaveToStream(plat::Stream& AStream) const = 0;
  virtual void LoadFromStream(plat::Stream& AStream) = 0;
  virtual void AppendFromStream(plat::Stream& AStream) = 0;

  // Sizing of the per-master array to the master's capacity; with
  // ASetAllToNil the entries of the master's values are cleared.
  virtual void CreatePathValuesArray() = 0;
  virtual void SetCapacity(bool ASetAllToNil) = 0;
  virtual void Recapacity() = 0;
  void ClearGroups();

  std::int32_t CountUV() const { return FCount; }
  bool HasNull() const { return FHasNull; }
  // Bytes held by the per-master array, the distinct list and the bitmap.
  virtual std::size_t AllocatedBytes() const = 0;

 protected:
  TplxCommonStdPathDTP(TplxStandardPathUniqueValues* AStore, TplxPathFieldLink* AOwner,
                       std::int32_t ASize)
      : TplxCommonDataTypeProcessor(nullptr), FPathField(AOwner), FStore(AStore), FSize(ASize) {}

  TplxPathFieldLink* FPathField;
  TplxStandardPathUniqueValues* FStore;
  std::vector<std::uint8_t> FHashTable;  // bitmap of the values seen during the fill
  std::int32_t FCount = 0;
  std::int32_t FMinNotNull = -1;
  std::int32_t FSize;
  bool FHasNull = false;
};

class TplxCommonDatePathDTP : public TplxCommonStdPathDTP {
 public:
  static constexpr std::int32_t cNullValue = 0;
  TplxDateType DateType() const { return FDateType; }
  std::int32_t NullValue() const override { return cNullValue; }
  std::string GetCaption(std::int32_t v) const override;
  void SaveGroupsToXML(TplxXMLItem& AItem) override;
  void LoadGroupsFromXML(const TplxXMLItem& AItem) override;

 protected:
  TplxCommonDatePathDTP(TplxStandardPathUniqueValues* AStore, TplxPathFieldLink* AOwner,
                        TplxDateType ADateType);
  TplxDateType FDateType;
};

class TplxCommonTimePathDTP : public TplxCommonStdPathDTP {
 public:
  static constexpr std::int32_t cNullValue = -1;
  TplxTimeType TimeType() const { return FTimeType; }
  std::int32_t NullValue() const override { return cNullValue; }
  std::string GetCaption(std::int32_t v) const override;
  void SaveGroupsToXML(TplxXMLItem& AItem) override;
  void LoadGroupsFromXML(const TplxXMLItem& AItem) override;

 protected:
  TplxCommonTimePathDTP(TplxStandardPathUniqueValues* AStore, TplxPathFieldLink* AOwner,
                        TplxTimeType ATimeType);
  TplxTimeType FTimeType;
};

// The element type and its signedness are the leaf's; everything that reads
// or writes elements lives here.
template <typename T, typename Base>
class TplxPathDTP : public Base {
 public:
  template <typename Kind>
  TplxPathDTP(TplxStandardPathUniqueValues* AStore, TplxPathFieldLink* AOwner, Kind AKind)
      : Base(AStore, AOwner, AKind) {}

  std::int32_t GetValueAtIndex(std::int32_t i) const override { return FUValues[i]; }
  std::int32_t GetValueAtBaseUVIndex(std::int32_t p) const override { return FPathValues[p]; }
  bool GetIsNullAtIndex(std::int32_t i) const override {
    return FUValues[i] == static_cast<T>(Base::cNullValue);
  }
  void CreatePathUVsArray() override;
  void Reorder(const std::vector<std::int32_t>& AOldPositions) override;
  void InsertValue(std::int32_t p) override;
  void AddPathValue(std::int32_t v, std::int32_t p) override;
  void InsertPathValue(std::int32_t v, std::int32_t p) override;
  bool FindIndexAtValue(std::int32_t v, std::int32_t& i) const override;
  std::int32_t GetUVIndex(const plat::Variant& AValue) const override;
  plat::Variant AsVariant(std::int32_t v) const override;
  void SaveToStream(plat::Stream& AStream) const override;
  void LoadFromStream(plat::Stream& AStream) override;
  void AppendFromStream(plat::Stream& AStream) override;
  void CreatePathValuesArray() override;
  void SetCapacity(bool ASetAllToNil) override;
  void Recapacity() override;
  std::size_t AllocatedBytes() const override {
    return (FPathValues.capacity() + FUValues.capacity()) * sizeof(T) + this->FHashTable.capacity();
  }

 private:
  // A value the element cannot hold keeps the nearest one it can.
  static T Clamp(std::int32_t v) {
    constexpr std::int32_t lo =
        std::max<std::int32_t>(std::numeric_limits<T>::min(), Base::cNullValue);
    constexpr std::int32_t hi = std::numeric_limits<T>::max();
    return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
  }
  void EnsurePathValues(std::int32_t ACount) {
    if (FPathValues.size() < static_cast<std::size_t>(ACount))
      FPathValues.resize(static_cast<std::size_t>(ACount));
  }
  // Reads count elements (checked against what the stream holds).
  static void ReadElements(plat::Stream& AStream, std::int32_t ACount, std::vector<T>* ATarget);

  std::vector<T> FPathValues;  // per master position
  std::vector<T> FUValues;     // the sorted distinct values
};

using TplxDatePathByteDTP = TplxPathDTP<std::uint8_t, TplxCommonDatePathDTP>;
using TplxDatePathWordDTP = TplxPathDTP<std::uint16_t, TplxCommonDatePathDTP>;
using TplxTimePathShortintDTP = TplxPathDTP<std::int8_t, TplxCommonTimePathDTP>;
using TplxTimePathSmallintDTP = TplxPathDTP<std::int16_t, TplxCommonTimePathDTP>;

// What a part field holds: the store's processor and the part's groups.
class TplxStandardPathUniqueValues {
 public:
  TplxStandardPathUniqueValues(const TplxStandardPathUniqueValues&) = delete;
  TplxStandardPathUniqueValues& operator=(const TplxStandardPathUniqueValues&) = delete;
  virtual ~TplxStandardPathUniqueValues();

  TplxPathFieldLink* plField() const { return FplField; }
  TplxCommonStdPathDTP* DataTypeProcessor() const { return FDataTypeProcessor.get(); }

  bool WithGroup() const { return FWithGroup; }
  void SetWithGroup(bool Value);
  // Raises explGroupNotSupported when grouping is off.
  TplxPathGroupManager* GetGroupManager() const;
  bool HasGroups() const { return FWithGroup && FGroupManager->GroupCount() > 0; }
  bool GetUVInGroup(std::int32_t i) const { return FWithGroup && FGroupManager->UVInGroup(i); }
  // The group manager while grouping is on, else none.
  TplxPathGroupManager* GroupManagerOrNone() const {
    return FWithGroup ? FGroupManager.get() : nullptr;
  }
  std::int32_t GetGroupIndexOfUV(std::int32_t i) const {
    return FWithGroup ? FGroupManager->GroupIndexOfUV(i) : -1;
  }
  std::int32_t GetUVIndex(const plat::Variant& AValue) const {
    return FDataTypeProcessor->GetUVIndex(AValue);
  }

 protected:
  TplxStandardPathUniqueValues(TplxPathFieldLink* AplField, TplxPathGroupManagerFactory AFactory);
  virtual std::unique_ptr<TplxPathGroupManager> CreateGroupManager();

  TplxPathFieldLink* FplField;
  std::unique_ptr<TplxPathGroupManager> FGroupManager;
  bool FWithGroup = false;
  std::unique_ptr<TplxCommonStdPathDTP> FDataTypeProcessor;
  TplxPathGroupManagerFactory FGroupFactory;
};

class TplxDatePathUniqueValues : public TplxStandardPathUniqueValues {
 public:
  TplxDatePathUniqueValues(TplxPathFieldLink* AplField, TplxDateType ADateType,
                           TplxPathGroupManagerFactory AFactory = nullptr);
  TplxDateType DateType() const { return FDateType; }
  TplxCommonDatePathDTP* DatePathProcessor() const {
    return static_cast<TplxCommonDatePathDTP*>(FDataTypeProcessor.get());
  }

 private:
  TplxDateType FDateType;
};

class TplxTimePathUniqueValues : public TplxStandardPathUniqueValues {
 public:
  TplxTimePathUniqueValues(TplxPathFieldLink* AplField, TplxTimeType ATimeType,
                           TplxPathGroupManagerFactory AFactory = nullptr);
  TplxTimeType TimeType() const { return FTimeType; }
  TplxCommonTimePathDTP* TimePathProcessor() const {
    return static_cast<TplxCommonTimePathDTP*>(FDataTypeProcessor.get());
  }

 private:
  TplxTimeType FTimeType;
};

// The processor of each part kind.
std::unique_ptr<TplxCommonDatePathDTP> plNewDatePathProcessor(TplxStandardPathUniqueValues* AStore,
                                                              TplxPathFieldLink* AOwner,
                                                              TplxDateType ADateType);
std::unique_ptr<TplxCommonTimePathDTP> plNewTimePathProcessor(TplxStandardPathUniqueValues* AStore,
                                                              TplxPathFieldLink* AOwner,
                                                              TplxTimeType ATimeType);
