#pragma once
// How the columns of a data source become cube fields: one source field per
// cube field, of a kind (a column, a value the application computes, or, as an
// attribute, a date or time part), with its split settings and its attributes,
// and a data field that reads the current row's value as a raw value.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/string_utils.h"
#include "engine/cube/base/types.h"
#include "engine/cube/source/field_class.h"
#include "engine/cube/values/data_type.h"
#include "engine/cube/values/raw_value.h"
#include "platform/db/data_set.h"

class TplxDataSet;
class TplxDataSource;
class TplxSourceField;
class TplxSourceFields;
class TplxSplitProperty;

// Returns the data set a data field reads from.
using TplxGetDataSet = std::function<TplxDataSet*()>;

// ---------------------------------------------------------------- data fields

class TplxDataField {
 public:
  TplxDataField();
  TplxDataField(const TplxDataField&) = delete;
  TplxDataField& operator=(const TplxDataField&) = delete;
  virtual ~TplxDataField() = default;

  virtual std::string_view ClassName() const = 0;
  // Copies the cube-side settings; EAssignError between unlike classes.
  virtual void Assign(const TplxDataField& Source);

  bool Convert() const { return FConvert; }
  virtual void SetConvert(bool Value) { FConvert = Value; }
  const std::string& CubeFieldName() const { return FCubeFieldName; }
  void SetCubeFieldName(const std::string& Value) { FCubeFieldName = Value; }
  // The name when no label of its own is set.
  const std::string& CubeFieldDisplayLabel() const;
  // A label equal to the name is stored empty.
  void SetCubeFieldDisplayLabel(const std::string& Value);
  std::int32_t CubeFieldSize() const { return FCubeFieldSize; }
  // CubeFieldSize and CubeFieldType take effect only while Convert is on.
  void SetCubeFieldSize(std::int32_t Value);
  TplxDataType CubeFieldType() const { return FCubeFieldType; }
  virtual void SetCubeFieldType(TplxDataType Value);
  // Empty: the engine's null caption.
  const std::string& NullStr() const { return FNullStr; }
  void SetNullStr(const std::string& Value) { FNullStr = Value; }
  TplxCaseSensitive CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(TplxCaseSensitive Value) { FCaseSensitive = Value; }
  bool Initialized() const { return FInitialized; }
  void SetInitialized(bool Value) { FInitialized = Value; }

  const TplxGetDataSet& GetDataSetMethod() const { return FGetDataSet; }
  void SetGetDataSet(TplxGetDataSet Value) { FGetDataSet = std::move(Value); }
  TplxDataSet* DataSet() const { return FGetDataSet ? FGetDataSet() : nullptr; }

  // Binds the field to its column (or its event); true when it can read.
  virtual bool Init() { return true; }

  // The current row's value: true with a new raw value in Buffer, owned by
  // the caller; false with Buffer empty for Null. A field that cannot read
  // gives true with Buffer empty.
  bool GetData(TplxRawValue& Buffer) { return (this->*FGetData)(Buffer); }
  // The same value as GetData, as a view that lasts until the row moves or
  // AScratch changes: where the data set holds the raw form ready it is not
  // copied, otherwise it is read into AScratch. False for Null.
  virtual bool GetDataView(TplxValueView& AView, TplxRawValue& AScratch);

 protected:
  using TplxGetData = bool (TplxDataField::*)(TplxRawValue& Buffer);

  bool NullRead(TplxRawValue& Buffer);

  bool FConvert = true;
  TplxGetDataSet FGetDataSet;
  std::int32_t FCubeFieldSize = 0;
  std::string FCubeFieldName;
  std::string FCubeFieldDisplayLabel;
  TplxDataType FCubeFieldType = pldt_NotImplemented;
  std::string FNullStr;
  TplxCaseSensitive FCaseSensitive = cs_Default;
  bool FInitialized = true;
  TplxGetData FGetData = &TplxDataField::NullRead;
};

// A data field that reads a column of a data set.
class TplxReferenceDataField : public TplxDataField {
 public:
  // Raw column values are read through one buffer of this size, grown only
  // for a longer value.
  static constexpr std::size_t cplVBufferSize = 8192;

  TplxReferenceDataField();

  void Assign(const TplxDataField& Source) override;

  // Switching Convert off makes the cube type and size follow the column again.
  void SetConvert(bool Value) override;
  const std::string& DataFieldName() const { return FDataFieldName; }
  // A new column name is also the new cube field name.
  void SetDataFieldName(const std::string& Value);
  const std::string& DataFieldDisplayLabel() const { return FDataFieldDisplayLabel; }
  std::int32_t DataFieldIndex() const { return FDataFieldIndex; }
  std::int32_t DataFieldSize() const { return FDataFieldSize; }
  TplxDataType DataFieldType() const { return FDataFieldType; }
  // The type of the values GetData gives: the column's, except for a user
  // data set's column, whose event read makes the cube type already.
  TplxDataType BufferDataType() const {
    return FGetData == static_cast<TplxGetData>(&TplxReferenceDataField::EventRead)
               ? FCubeFieldType
               : FDataFieldType;
  }
  bool UseNativeFormat() const { return FUseNativeFormat; }
  bool TestOk() const { return FTestOk; }
  void SetTestOk(bool Value) { FTestOk = Value; }
  // The platform column the field reads, for the data set's current platform
  // data set (nullptr when unbound or the column is missing there).
  plat::db::Field* DBField();

  bool Init() override;
  bool GetDataView(TplxValueView& AView, TplxRawValue& AScratch) override;
  // For a reader of every row that fetches the views of many columns at
  // once: the column when the field reads raw values from it (nullptr
  // otherwise), and GetDataView's value from the column's view.
  plat::db::Field* RawReadField();
  bool ViewFrom(plat::db::Field& AField, const plat::db::RawView& ARaw, TplxValueView& AView,
                TplxRawValue& AScratch) {
    // The common cases inline, once the column's type is known: bytes the
    // cube takes as they stand, and plain ASCII for a wide text.
    if (static_cast<std::int32_t>(AField.DataType()) == FViewColumnType &&
        FDataFieldType == FViewDataType) {
      if (ARaw.Kind == plat::db::RawView::Bytes && !FViewWide && !FViewCorrects) {
        AView = {ARaw.Data, ARaw.Size, false};
        return true;
      }
      if (ARaw.Kind == plat::db::RawView::Text && FViewWide &&
          plPlainAscii(std::string_view(reinterpret_cast<const char*>(ARaw.Data), ARaw.Size))) {
        AView = {ARaw.Data, ARaw.Size, true};
        return true;
      }
    }
    return ViewFromAny(AField, ARaw, AView, AScratch);
  }
  // What a reader that hands the column's views to other threads may leave
  // to them, worked out for the column as ViewFrom does: bytes the cube takes
  // as they stand, and the texts of a wide field, which FinishWideText makes
  // the cube's form of on any thread. Other views go through ViewFrom.
  struct TViewForm {
    bool Bytes = false;
    bool WideText = false;
    plat::db::FieldType ColumnType = plat::db::FieldType::ftUnknown;
    TplxDataType DataType = pldt_NotImplemented;
  };
  TViewForm ViewForm(plat::db::Field& AField);
  // The cube's form of a text view of a wide column of AForm, as ViewFrom
  // makes it: plain ASCII as it stands, any other text through the column's
  // raw form (UTF-16, up to its first zero unit) back into UTF-8, in
  // AScratch. Touches nothing but its arguments.
  static TplxValueView FinishWideText(const TViewForm& AForm, std::string_view AText,
                                      TplxRawValue& AScratch);
  // Checks the field against its data set. A non-empty prefix starts every
  // line of the message.
  bool Test(const std::string& Prefix, std::string& ErrorMessage, bool SkipFieldsWithError);

 private:
  void Unbind();
  bool VariantRead(TplxRawValue& Buffer);
  bool RawRead(TplxRawValue& Buffer);
  bool ViewRead(TplxValueView& AView, TplxRawValue& AScratch);
  bool ViewFromAny(plat::db::Field& AField, const plat::db::RawView& ARaw, TplxValueView& AView,
                   TplxRawValue& AScratch);
  // The settings of ViewFrom for a column of this type.
  void LearnViewColumn(plat::db::FieldType AColumnType);
  bool EventRead(TplxRawValue& Buffer);

  std::int32_t FDataFieldIndex = -1;
  std::int32_t FDataFieldSize = 0;
  std::string FDataFieldName;
  std::string FDataFieldDisplayLabel;
  TplxDataType FDataFieldType = pldt_NotImplemented;
  bool FUseNativeFormat = true;
  // The column is looked up again whenever the platform data set it belongs
  // to is no longer the current one (chained data sets, a reopened query).
  plat::db::Field* FDBField = nullptr;
  plat::db::DataSet* FDBFieldOwner = nullptr;
  bool FTestOk = false;
  std::vector<std::byte> FVBuffer;
  // What ViewFrom makes of a column of this type: worked out once per type.
  std::int32_t FViewColumnType = -1;
  TplxDataType FViewDataType = pldt_NotImplemented;
  bool FViewWide = false;
  bool FViewCorrects = true;
};

class TplxMainReferenceDataField : public TplxReferenceDataField {
 public:
  std::string_view ClassName() const override { return "TplxMainReferenceDataField"; }
  void Assign(const TplxDataField& Source) override;
  bool LoadAllValues() const { return FLoadAllValues; }
  void SetLoadAllValues(bool Value) { FLoadAllValues = Value; }

 private:
  bool FLoadAllValues = false;
};

// The key column of a reference data set.
class TplxAddonReferenceDataField : public TplxReferenceDataField {
 public:
  std::string_view ClassName() const override { return "TplxAddonReferenceDataField"; }
};

// A value the application computes (the data source's OnGetCustomValue).
class TplxMainCustomDataField : public TplxDataField {
 public:
  std::string_view ClassName() const override { return "TplxMainCustomDataField"; }
  TplxDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TplxDataSource* Value) { FDataSource = Value; }
  bool Init() override;

 private:
  bool CustomRead(TplxRawValue& Buffer);

  TplxDataSource* FDataSource = nullptr;
};

// Date and time attributes: their values come from the part machinery.
class TplxMainDateDataField : public TplxDataField {
 public:
  TplxMainDateDataField() { FCubeFieldType = pldt_Date; }
  std::string_view ClassName() const override { return "TplxMainDateDataField"; }
  void SetCubeFieldType(TplxDataType) override {}
};

class TplxMainTimeDataField : public TplxDataField {
 public:
  TplxMainTimeDataField() { FCubeFieldType = pldt_Time; }
  std::string_view ClassName() const override { return "TplxMainTimeDataField"; }
  void SetCubeFieldType(TplxDataType) override {}
};

// ---------------------------------------------------------------- properties

class TplxSourceFieldProperties {
 public:
  explicit TplxSourceFieldProperties(TplxSourceField* ASourceField);
  TplxSourceFieldProperties(const TplxSourceFieldProperties&) = delete;
  TplxSourceFieldProperties& operator=(const TplxSourceFieldProperties&) = delete;
  virtual ~TplxSourceFieldProperties();

  virtual std::string_view ClassName() const = 0;
  // Copies the split property, the caption settings and the data field;
  // EAssignError between unlike classes.
  virtual void Assign(const TplxSourceFieldProperties& Source);

  virtual std::string GetSourceFieldName() const = 0;
  // Binds the data field and then the attributes.
  virtual void InitField();
  bool Saved() const { return FSaved; }
  virtual void SetSaved(bool Value) { FSaved = Value; }
  virtual bool Test(std::string& ErrorMessage, bool SkipFieldsWithError);

  virtual TplxDataField* DataField() const = 0;
  TplxSourceField* SourceField() const { return FSourceField; }
  TplxSplitProperty* SplitProperty() const { return FSplitProperty.get(); }
  bool WithCustomCaption() const { return FWithCustomCaption; }
  void SetWithCustomCaption(bool Value) { FWithCustomCaption = Value; }
  const std::string& CaptionSourceAttribute() const { return FCaptionSourceAttribute; }
  void SetCaptionSourceAttribute(const std::string& Value) { FCaptionSourceAttribute = Value; }
  const std::string& OrderSourceAttribute() const { return FOrderSourceAttribute; }
  void SetOrderSourceAttribute(const std::string& Value) { FOrderSourceAttribute = Value; }

 protected:
  void InitAttributes();

  bool FSaved = true;
  TplxSourceField* FSourceField;
  bool FWithCustomCaption = false;
  std::unique_ptr<TplxSplitProperty> FSplitProperty;
  std::string FCaptionSourceAttribute;
  std::string FOrderSourceAttribute;
};

class TplxReferenceSourceFieldProperties : public TplxSourceFieldProperties {
 public:
  explicit TplxReferenceSourceFieldProperties(TplxSourceField* ASourceField);

  std::string_view ClassName() const override { return "TplxReferenceSourceFieldProperties"; }
  void Assign(const TplxSourceFieldProperties& Source) override;
  std::string GetSourceFieldName() const override;
  void InitField() override;
  // Always saved.
  void SetSaved(bool) override {}
  bool Test(std::string& ErrorMessage, bool SkipFieldsWithError) override;
  TplxDataField* DataField() const override { return FDataField.get(); }
  TplxMainReferenceDataField* ReferenceDataField() const { return FDataField.get(); }

  // The data set the data field reads: the one of the list the field is in.
  virtual TplxDataSet* GetDataSet() const;

 protected:
  std::unique_ptr<TplxMainReferenceDataField> FDataField;
};

// A reference field in an attribute list: reads a reference data set of its
// own, whose key column is IdField.
class TplxReferenceAttributeSFProperties : public TplxReferenceSourceFieldProperties {
 public:
  explicit TplxReferenceAttributeSFProperties(TplxSourceField* ASourceField);
  ~TplxReferenceAttributeSFProperties() override;

  std::string_view ClassName() const override { return "TplxReferenceAttributeSFProperties"; }
  void Assign(const TplxSourceFieldProperties& Source) override;
  void InitField() override;
  bool Test(std::string&, bool) override { return true; }

  TplxDataSet* GetDataSet() const override { return FDataSet; }
  // The data source watches the data set and clears it when it is freed.
  void SetDataSet(TplxDataSet* Value);
  TplxAddonReferenceDataField* IdField() const { return FIdField.get(); }

 private:
  TplxDataSet* FDataSet = nullptr;
  std::unique_ptr<TplxAddonReferenceDataField> FIdField;
};

class TplxCustomSourceFieldProperties : public TplxSourceFieldProperties {
 public:
  explicit TplxCustomSourceFieldProperties(TplxSourceField* ASourceField);

  std::string_view ClassName() const override { return "TplxCustomSourceFieldProperties"; }
  void Assign(const TplxSourceFieldProperties& Source) override;
  std::string GetSourceFieldName() const override { return FDataField->CubeFieldName(); }
  void InitField() override;
  TplxDataField* DataField() const override { return FDataField.get(); }
  bool CalculateAfterAll() const { return FCalculateAfterAll; }
  void SetCalculateAfterAll(bool Value) { FCalculateAfterAll = Value; }

 private:
  std::unique_ptr<TplxMainCustomDataField> FDataField;
  bool FCalculateAfterAll = false;
};

class TplxDateSourceFieldProperties : public TplxSourceFieldProperties {
 public:
  explicit TplxDateSourceFieldProperties(TplxSourceField* ASourceField);

  std::string_view ClassName() const override { return "TplxDateSourceFieldProperties"; }
  void Assign(const TplxSourceFieldProperties& Source) override;
  std::string GetSourceFieldName() const override { return FDataField->CubeFieldName(); }
  void InitField() override { InitAttributes(); }
  TplxDataField* DataField() const override { return FDataField.get(); }

 private:
  std::unique_ptr<TplxMainDateDataField> FDataField;
};

class TplxTimeSourceFieldProperties : public TplxSourceFieldProperties {
 public:
  explicit TplxTimeSourceFieldProperties(TplxSourceField* ASourceField);

  std::string_view ClassName() const override { return "TplxTimeSourceFieldProperties"; }
  void Assign(const TplxSourceFieldProperties& Source) override;
  std::string GetSourceFieldName() const override { return FDataField->CubeFieldName(); }
  void InitField() override { InitAttributes(); }
  TplxDataField* DataField() const override { return FDataField.get(); }

 private:
  std::unique_ptr<TplxMainTimeDataField> FDataField;
};

// ---------------------------------------------------------------- split property

// Which date and time parts a field is split into, and its attributes.
class TplxSplitProperty {
 public:
  // Starts from the data source's default part sets.
  explicit TplxSplitProperty(TplxSourceField* AField);
  TplxSplitProperty(const TplxSplitProperty&) = delete;
  TplxSplitProperty& operator=(const TplxSplitProperty&) = delete;
  ~TplxSplitProperty();

  void Assign(const TplxSplitProperty& Source);

  TplxSourceField* Field() const { return FField; }
  TplxDateTypes DateSplitPaths() const { return FDateSplitPaths; }
  // odt_None / ott_None are never members.
  void SetDateSplitPaths(TplxDateTypes Value);
  TplxTimeTypes TimeSplitPaths() const { return FTimeSplitPaths; }
  void SetTimeSplitPaths(TplxTimeTypes Value);
  TplxSourceFields* Attributes() const { return FAttributes.get(); }
  void SetAttributes(const TplxSourceFields& Value);

 private:
  TplxSourceField* FField;
  TplxDateTypes FDateSplitPaths;
  TplxTimeTypes FTimeSplitPaths;
  std::unique_ptr<TplxSourceFields> FAttributes;
};

// ---------------------------------------------------------------- source fields

class TplxSourceField {
 public:
  // Made by TplxSourceFields::Add; a new field is of kind plxsft_Custom.
  explicit TplxSourceField(TplxSourceFields* ACollection);
  TplxSourceField(const TplxSourceField&) = delete;
  TplxSourceField& operator=(const TplxSourceField&) = delete;
  ~TplxSourceField();

  // Copies the kind, then the properties.
  void Assign(const TplxSourceField& Source);

  TplxSourceFields* Collection() const { return FCollection; }
  std::int32_t Index() const;
  TplxAttributeType SourceFieldType() const { return FSourceFieldType; }
  // Makes new properties of the kind's class with default settings. Date and
  // time kinds exist only in attribute lists; elsewhere the call does nothing.
  void SetSourceFieldType(TplxAttributeType Value);
  TplxSourceFieldProperties* SourceFieldProperties() const { return FSourceFieldProperties.get(); }

  TplxDataField* DataField() const { return FSourceFieldProperties->DataField(); }
  TplxSplitProperty* SplitProperty() const { return FSourceFieldProperties->SplitProperty(); }
  bool WithCustomCaption() const { return FSourceFieldProperties->WithCustomCaption(); }
  const std::string& CaptionSourceAttribute() const {
    return FSourceFieldProperties->CaptionSourceAttribute();
  }
  const std::string& OrderSourceAttribute() const {
    return FSourceFieldProperties->OrderSourceAttribute();
  }
  std::string SourceFieldName() const { return FSourceFieldProperties->GetSourceFieldName(); }
  // The source field name and its kind: "Amount (Reference)".
  std::string GetDisplayName() const;
  TplxDataSource* ParentComponent() const;

 private:
  TplxSourceFields* FCollection;
  std::unique_ptr<TplxSourceFieldProperties> FSourceFieldProperties;
  TplxAttributeType FSourceFieldType = plxsft_Custom;
};

// A list of source fields: the data source's own list, or the attribute list
// of a split property.
class TplxSourceFields {
 public:
  explicit TplxSourceFields(TplxDataSource* ADataSource);
  explicit TplxSourceFields(TplxSplitProperty* ASplitProperty);
  TplxSourceFields(const TplxSourceFields&) = delete;
  TplxSourceFields& operator=(const TplxSourceFields&) = delete;
  ~TplxSourceFields();

  // Replaces the items by copies of the other list's.
  void Assign(const TplxSourceFields& Source);

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // EListError outside 0 .. Count - 1.
  TplxSourceField* Field(std::int32_t Index) const;
  // The first field whose source field name equals AName ignoring case; nullptr when none.
  TplxSourceField* FieldByName(const std::string& AName) const;
  TplxSourceField* Add();
  void Delete(std::int32_t Index);
  void Clear();
  std::int32_t IndexOf(const TplxSourceField* AField) const;

  TplxDataSource* DataSource() const { return FDataSource; }
  TplxSplitProperty* SplitProperty() const { return FSplitProperty; }
  // The data source's own list, not an attribute list.
  bool IsTopLevel() const { return FDataSource != nullptr; }
  // The data set the list's reference fields read: the data source's for the
  // top-level list, the owning reference field's for an attribute list.
  TplxDataSet* DataSet() const;
  TplxDataSource* ParentComponent() const;

 private:
  TplxDataSource* FDataSource = nullptr;
  TplxSplitProperty* FSplitProperty = nullptr;
  std::vector<std::unique_ptr<TplxSourceField>> FItems;
};
