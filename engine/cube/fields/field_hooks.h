#pragma once
// What cube fields read of the objects around them that live elsewhere: the
// cube that holds them and the data-source field a field is fed from. The cube
// implements TplxCubeHook and the data source's fields TplxSourceFieldHook;
// every operation with a body has the behaviour of a cube that has no slices,
// no events and no extra managers, so fields can be used on their own.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cube/base/alerts.h"
#include "engine/cube/base/types.h"
#include "engine/cube/values/data_type.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

class TplxBaseUniqueValues;
class TplxCommonDataLoader;
class TplxCommonField;
class TplxCommonUVField;
class TplxAttributeField;
class TplxCommonDatePathField;
class TplxCommonTimePathField;
class TplxFormat;
class TplxMasterFields;
class TplxSourceHolder;
class TplxSourceRecord;
class TplxUVCaptionHook;
class TplxUVGroupHook;
class TplxUVSplitHook;

enum TplxDataLoaderType : std::uint8_t;

// A column of the cube's data source as a field sees it.
class TplxSourceFieldHook {
 public:
  virtual ~TplxSourceFieldHook() = default;
  // The data field's value type, name, label and text settings.
  virtual TplxDataType CubeFieldType() const = 0;
  virtual std::string CubeFieldName() const = 0;
  virtual std::string DisplayLabel() const = 0;
  virtual TplxCaseSensitive CaseSensitive() const = 0;
  // Empty means the engine's null caption.
  virtual std::string NullStr() const = 0;
  // The source field's custom properties.
  virtual bool HasCustomProperties() const = 0;
  virtual bool CalculateAfterAll() const = 0;
  // Whether an attribute made from this source field keeps its values in the cube file.
  virtual bool Saved() const = 0;
  // A reference data field reads a reference table of its own.
  virtual bool IsReferenceDataField() const = 0;
  // Of the main reference data field: keep every value of the reference table.
  virtual bool LoadAllValues() const = 0;
  // Identity of the data set the data field reads.
  virtual const void* DataSet() const = 0;
};

// The cube as its fields see it.
class TplxCubeHook {
 public:
  virtual ~TplxCubeHook() = default;

  // The cube's own field list and row store (none before they exist).
  virtual TplxMasterFields* Fields() const = 0;
  virtual TplxSourceHolder* SourceHolder() const = 0;

  // The cube is appending data.
  virtual bool Appending() const { return false; }
  virtual void AddSortTime(std::uint32_t) {}
  virtual const TplxFormat* DefaultDisplayFormat(TplxDataType) const { return nullptr; }
  virtual TplxDateTimeConsts DateTimeConsts() const { return {}; }

  // A new display label: a change bracket around telling every slice.
  virtual void StartChange() {}
  virtual void UpdateDisplayLabel(TplxCommonField*, const std::string&) {}
  // Closes the bracket with no change kinds and field index -1.
  virtual void StopChange() {}
  // Closes a bracket a field opened with the kinds of its change (a group
  // manager's {chc_GroupsChanged} with the field's index, {chc_Caption} with -1).
  virtual void StopFieldChange(TplxChangesInCube /*AChanges*/, std::int32_t /*AFieldIndex*/) {}

  // The OnGetCalcValue event: false when no handler is set or it gives no value.
  virtual bool GetCalcValue(const std::string& /*AFieldName*/, TplxSourceRecord& /*ASourceRecord*/,
                            plat::Variant& /*AValue*/) {
    return false;
  }

  // One value of a legacy cube file in the given variant kind.
  virtual plat::Variant ReadOldVariant(plat::Stream& AStream, plat::VarType AVarType);
  // A field made from a legacy field record.
  virtual void AddOldSavedField(TplxCommonField*) {}

  // The loader of a field; the default gives the plain loaders.
  virtual std::unique_ptr<TplxCommonDataLoader> NewDataLoader(TplxCommonUVField& AField,
                                                              TplxDataLoaderType AType);
  // The dictionary of an attribute field read from a cube stream; none gives
  // a plain dictionary.
  virtual std::unique_ptr<TplxBaseUniqueValues> NewAttributeUniqueValues(TplxAttributeField&) {
    return nullptr;
  }
  // Managers of a field's dictionary; none gives the field's own: no parts or
  // attributes, the plain group and custom-caption managers.
  virtual std::unique_ptr<TplxUVSplitHook> NewSplitManager(TplxCommonField&, TplxBaseUniqueValues&);
  virtual std::unique_ptr<TplxUVGroupHook> NewGroupManager(TplxCommonField&, TplxBaseUniqueValues&);
  virtual std::unique_ptr<TplxUVCaptionHook> NewCustomCaptionManager(TplxCommonField&,
                                                                     TplxBaseUniqueValues&);

  // A sub-field read from a schema document joins its master's split manager:
  // as a saved attribute, or as a saved date or time part (the parts are
  // switched on when they are off).
  virtual void AddAttributeSaved(TplxCommonUVField& /*AMaster*/, TplxCommonUVField& /*AField*/) {}
  virtual void AddDatePathSaved(TplxCommonUVField& /*AMaster*/, TplxCommonDatePathField&) {}
  virtual void AddTimePathSaved(TplxCommonUVField& /*AMaster*/, TplxCommonTimePathField&) {}
};

// A cube hook that is nothing but a field list and a row store, for fields
// and documents handled outside a cube.
class TplxPlainCubeHook : public TplxCubeHook {
 public:
  TplxMasterFields* Fields() const override { return FFields; }
  TplxSourceHolder* SourceHolder() const override { return FSourceHolder; }

  TplxMasterFields* FFields = nullptr;
  TplxSourceHolder* FSourceHolder = nullptr;
};
