#pragma once
// How a value-holding field gets its values: from a data-source column, from a
// cube stream, or by calculation. A field owns its loader; the cube frees the
// loaders when a load or append ends. The loader makes the field's dictionary
// and its empty sub-field list; filling rows from a data source is the cube's
// row loop.

#include <cstdint>
#include <memory>

#include "engine/cube/base/types.h"

class TplxBaseUniqueValues;
class TplxCommonUVField;
class TplxSourceFieldHook;
class TplxSourceRecord;
struct TplxCommonUV;

PLX_ENUM(TplxDataLoaderType, std::uint8_t, dlt_None, dlt_DataSource, dlt_Stream, dlt_Calculation);

class TplxCommonDataLoader {
 public:
  explicit TplxCommonDataLoader(TplxCommonUVField* AField) : FField(AField) {}
  TplxCommonDataLoader(const TplxCommonDataLoader&) = delete;
  TplxCommonDataLoader& operator=(const TplxCommonDataLoader&) = delete;
  virtual ~TplxCommonDataLoader() = default;

  virtual TplxDataLoaderType LoaderType() const = 0;
  // Frees the field's dictionary and sub-fields, gives it an empty sub-field
  // list and a new dictionary with groups off and no caption or order source.
  virtual void CreateUVs();
  virtual std::unique_ptr<TplxBaseUniqueValues> CreateUniqueValues();
  // Puts the field's value for the record's row into the dictionary and its
  // node into ACell.
  virtual void AddValue(TplxCommonUV*& /*ACell*/, TplxSourceRecord& /*ASourceRecord*/) {}
  // Binds the attribute fields to the data source again before an append.
  virtual void LinkAttributes() {}

  TplxCommonUVField* Field() const { return FField; }

 protected:
  TplxCommonUVField* FField;
};

class TplxDSDataLoader : public TplxCommonDataLoader {
 public:
  using TplxCommonDataLoader::TplxCommonDataLoader;
  TplxDataLoaderType LoaderType() const override { return dlt_DataSource; }
  TplxSourceFieldHook* SourceField() const { return FSourceField; }
  void SetSourceField(TplxSourceFieldHook* Value) { FSourceField = Value; }

 private:
  TplxSourceFieldHook* FSourceField = nullptr;  // the data source's, not owned
};

// Values come from the cube stream.
class TplxStreamDataLoader : public TplxCommonDataLoader {
 public:
  using TplxCommonDataLoader::TplxCommonDataLoader;
  TplxDataLoaderType LoaderType() const override { return dlt_Stream; }
  // An attribute field gets the dictionary its cube makes for attributes.
  std::unique_ptr<TplxBaseUniqueValues> CreateUniqueValues() override;
};

class TplxCalcDataLoader : public TplxCommonDataLoader {
 public:
  using TplxCommonDataLoader::TplxCommonDataLoader;
  TplxDataLoaderType LoaderType() const override { return dlt_Calculation; }
  // The calculated value, or Null when the calculation gives none.
  void AddValue(TplxCommonUV*& ACell, TplxSourceRecord& ASourceRecord) override;
};

// The loader of a type; none for dlt_None.
std::unique_ptr<TplxCommonDataLoader> plxNewDataLoader(TplxCommonUVField& AField,
                                                       TplxDataLoaderType AType);
