/*
 * Binds the cube's fields to the places their values come from: columns of a database or user data
 * set, or values asked of the data source by name. A source field owns properties whose class
 * follows its type; these own a data field and a nested list of attribute fields built in the same
 * way. Binding looks the column up and keeps the matching read method in FGetData, so that reading
 * a value needs no new decision about the kind of column. Raw columns can also be read as views,
 * which skip the copy where the bytes already have the cube's form. Data sets are found by
 * climbing the chain of owners, not stored in the data fields.
 */
#include "engine/cube/source/source_fields.h"

#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "engine/cube/base/string_utils.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/source/engine_data_sets.h"
#include "engine/cube/values/data_type_processor.h"
#include "platform/db/data_set.h"
#include "platform/db/field_buffer.h"
#include "platform/rtl/error.h"

namespace {

const std::string kLineBreak = "\r\n";

// Does not return, so code after a failed class check may cast or dereference without a further
// test.
[[noreturn]] void AssignError(std::string_view ASource, std::string_view ATarget) {
  throw plat::EAssignError("Cannot assign a " + std::string(ASource) + " to a " +
                           std::string(ATarget));
}

}  // namespace

// ---------------------------------------------------------------- TplxDataField

TplxDataField::TplxDataField() = default;

// Both sides must have exactly the same class; a derived class on either side raises the error
// too.
void TplxDataField::Assign(const TplxDataField& Source) {
  if (typeid(Source) != typeid(*this)) AssignError(Source.ClassName(), ClassName());
  FCubeFieldName = Source.FCubeFieldName;
  FCubeFieldDisplayLabel = Source.FCubeFieldDisplayLabel;
  // Copied as stored: the setters would drop them while Convert is off.
  FCubeFieldSize = Source.FCubeFieldSize;
  FCubeFieldType = Source.FCubeFieldType;
  FNullStr = Source.FNullStr;
  FCaseSensitive = Source.FCaseSensitive;
}

// An empty stored label stands for "same as the name", so the label follows a later change of the
// name.
const std::string& TplxDataField::CubeFieldDisplayLabel() const {
  return FCubeFieldDisplayLabel.empty() ? FCubeFieldName : FCubeFieldDisplayLabel;
}

// A label equal to the name is stored as empty: with name "City" and label "City", changing the
// name to "Town" makes the label "Town" as well, while a label "Place" would stay.
void TplxDataField::SetCubeFieldDisplayLabel(const std::string& Value) {
  FCubeFieldDisplayLabel = Value == FCubeFieldName ? std::string() : Value;
}

// Without effect while FConvert is off, since the size then comes from the bound column.
void TplxDataField::SetCubeFieldSize(std::int32_t Value) {
  if (FConvert) FCubeFieldSize = Value;
}

void TplxDataField::SetCubeFieldType(TplxDataType Value) {
  if (FConvert) FCubeFieldType = Value;
}

// Stands in FGetData while no column is bound. It reports success with an empty value, whereas the
// reads of a bound column return false when they have no value.
bool TplxDataField::NullRead(TplxRawValue& Buffer) {
  Buffer = TplxRawValue();
  return true;
}

// The view refers to AScratch's bytes, so it holds only until AScratch is changed or destroyed.
// Without a value both are emptied, and a view without data means Null to its takers.
bool TplxDataField::GetDataView(TplxValueView& AView, TplxRawValue& AScratch) {
  if (!GetData(AScratch)) {
    AScratch = TplxRawValue();
    AView = {};
    return false;
  }
  AView = TplxValueView::Of(AScratch);
  return true;
}

// ---------------------------------------------------------------- TplxReferenceDataField

TplxReferenceDataField::TplxReferenceDataField() {
  FConvert = false;
  FInitialized = false;
  // The column name is not set yet, so this ends in Unbind and leaves the field in a defined state
  // that reads as Null.
  Init();
}

// The order matters: SetDataFieldName overwrites the cube field's name and label, and its Init
// overwrites type and size while FConvert is off. The base Assign comes last so that the source's
// own values win over those defaults.
void TplxReferenceDataField::Assign(const TplxDataField& Source) {
  if (typeid(Source) != typeid(*this)) AssignError(Source.ClassName(), ClassName());
  const auto& s = static_cast<const TplxReferenceDataField&>(Source);
  SetConvert(s.FConvert);
  SetDataFieldName(s.FDataFieldName);
  TplxDataField::Assign(Source);
}

void TplxMainReferenceDataField::Assign(const TplxDataField& Source) {
  TplxReferenceDataField::Assign(Source);
  // The cast holds because the inherited Assign has already raised an error for a source of
  // another class.
  FLoadAllValues = static_cast<const TplxMainReferenceDataField&>(Source).FLoadAllValues;
}

// Turning conversion off binds again, which puts the column's type and size back in place of the
// chosen ones. Turning it on keeps the present values as the starting point.
void TplxReferenceDataField::SetConvert(bool Value) {
  FConvert = Value;
  if (!Value) Init();
}

// A new column name also becomes the cube field's name. Setting the same name again keeps a cube
// name chosen by hand but still binds anew and resets the label.
void TplxReferenceDataField::SetDataFieldName(const std::string& Value) {
  if (Value != FDataFieldName) FCubeFieldName = Value;
  FDataFieldName = Value;
  const bool ok = Init();
  // Without a column the name itself serves as the label.
  SetCubeFieldDisplayLabel(ok ? FDataFieldDisplayLabel : Value);
}

// Drops what was learned from the column and makes reads give Null. The cube field's name, label,
// type and size are left alone, as they are settings rather than part of the binding.
void TplxReferenceDataField::Unbind() {
  FDBField = nullptr;
  FDBFieldOwner = nullptr;
  FDataFieldDisplayLabel.clear();
  FDataFieldSize = 0;
  FDataFieldIndex = -1;
  FDataFieldType = pldt_NotImplemented;
  FUseNativeFormat = true;
  FGetData = &TplxReferenceDataField::NullRead;
}

// Looks the column up by name and chooses the read method for it. It can be called again at any
// time; when no usable column is found, the earlier binding is dropped rather than kept.
bool TplxReferenceDataField::Init() {
  bool ok = false;
  TplxDataSet* ds = DataSet();
  if (!FDataFieldName.empty() && ds != nullptr) {
    auto apply = [this](const std::string& ALabel, std::int32_t ASize, std::int32_t AIndex,
                        plat::db::FieldType AType) {
      FDataFieldDisplayLabel = ALabel;
      // The column's label is taken only if the user has chosen neither a cube name nor a label.
      // For column "CITY" labelled "Town", an empty label becomes "Town"; a label "Place" stays.
      if (FCubeFieldName == FDataFieldName &&
          (FCubeFieldDisplayLabel.empty() || FCubeFieldDisplayLabel == FCubeFieldName))
        SetCubeFieldDisplayLabel(ALabel);
      FDataFieldSize = ASize;
      FDataFieldIndex = AIndex;
      FDataFieldType = plFieldTypeToDataType(AType);
      // Without conversion the cube stores values just as the column delivers them, so type and
      // size must agree with the column's.
      if (!FConvert) {
        FCubeFieldType = FDataFieldType;
        FCubeFieldSize = FDataFieldSize;
      }
    };
    if (auto* db = dynamic_cast<TplxDBDataSet*>(ds); db != nullptr && db->DataSet() != nullptr) {
      // Reserved once here so that reading values up to this size into FVBuffer need not allocate.
      FVBuffer.reserve(cplVBufferSize);
      plat::db::Field* f = db->DataSet()->FindField(FDataFieldName);
      if (f != nullptr) {
        FDBField = f;
        FDBFieldOwner = db->DataSet();
        apply(f->DisplayLabel(), f->Size(), f->Index(), f->DataType());
        FUseNativeFormat = !plat::db::IsWideTextType(f->DataType());
        // The field's class decides the reader: some give their value as a Variant to be
        // converted, others can hand over raw bytes.
        switch (plFieldClassCategory(*f, db->UseGetDataInInheritedClasses())) {
          case plfcc_Value:
            FGetData = static_cast<TplxGetData>(&TplxReferenceDataField::VariantRead);
            ok = true;
            break;
          case plfcc_GetData:
            FGetData = static_cast<TplxGetData>(&TplxReferenceDataField::RawRead);
            ok = true;
            break;
          // The column exists but cannot be read, so ok stays false and Unbind below undoes the
          // binding just made.
          case plfcc_Error:
            break;
        }
      }
    } else if (auto* user = dynamic_cast<TplxUserDataSet*>(ds); user != nullptr) {
      const TplxDataFieldPropery p = user->DataFieldByName(FDataFieldName);
      if (p.Index >= 0) {
        // A user data set has no field objects: EventRead asks for values by FDataFieldIndex.
        // Pointers from an earlier database binding must not survive here.
        FDBField = nullptr;
        FDBFieldOwner = nullptr;
        apply(p.DisplayLabel, p.Size, p.Index, p.FieldType);
        FUseNativeFormat = true;
        FGetData = static_cast<TplxGetData>(&TplxReferenceDataField::EventRead);
        ok = true;
      }
    }
  }
  FInitialized = ok;
  if (!ok) Unbind();
  return ok;
}

// Gives the field object for the current state of the data set, checking the cached pointer at
// each call. Null when there is no open binding to a database data set or the column is gone.
plat::db::Field* TplxReferenceDataField::DBField() {
  TplxDataSet* ds = DataSet();
  TplxDBDataSet* db = ds != nullptr ? ds->AsDBDataSet() : nullptr;
  plat::db::DataSet* current = db != nullptr ? db->DataSet() : nullptr;
  if (current == nullptr) return nullptr;
  // Another data set object took the place of the one bound, so the cached field belongs to the
  // old one. The owner is noted even if the column is not found; the next call then takes the
  // branch below and searches again.
  if (current != FDBFieldOwner) {
    FDBField = current->FindField(FDataFieldName);
    FDBFieldOwner = current;
  } else if (FDBField == nullptr || FDataFieldIndex < 0 ||
             FDataFieldIndex >= current->FieldCount() ||
             &current->FieldAt(FDataFieldIndex) != FDBField) {
    // The query was opened again with other columns: find the column anew.
    FDBField = current->FindField(FDataFieldName);
  }
  return FDBField;
}

// Buffer is emptied first, so a missing column and a Null both leave it empty with false.
bool TplxReferenceDataField::VariantRead(TplxRawValue& Buffer) {
  Buffer = TplxRawValue();
  plat::db::Field* f = DBField();
  if (f == nullptr || f->IsNull()) return false;
  Buffer = cplProcessorMap(FDataFieldType).ToPointer(f->Value());
  return true;
}

// Reads through ViewRead, with Buffer as the scratch space, and makes sure that the value ends up
// in Buffer whichever way the view was made.
bool TplxReferenceDataField::RawRead(TplxRawValue& Buffer) {
  TplxValueView view;
  if (!ViewRead(view, Buffer)) return false;
  // A view that already points into Buffer needs no copy, and assigning a buffer from its own
  // bytes is avoided.
  if (view.Data != Buffer.Data()) {
    // Buffer keeps its memory from the last value where it can: reading a
    // value must not cost an allocation.
    if (view.Text)
      Buffer.AssignText(std::string_view(reinterpret_cast<const char*>(view.Data), view.Size));
    else
      Buffer.Assign(view.Data, view.Size);
  }
  return true;
}

// The view may point at memory that AScratch does not own, so a caller who keeps the value must
// copy it, as RawRead does.
bool TplxReferenceDataField::ViewRead(TplxValueView& AView, TplxRawValue& AScratch) {
  plat::db::Field* f = DBField();
  if (f == nullptr) {
    AView = {};
    AScratch = TplxRawValue();
    return false;
  }
  return ViewFrom(*f, f->View(), AView, AScratch);
}

// Non-null only for columns read by RawRead; null tells the caller to use the general read instead
// of taking raw views from the field itself.
plat::db::Field* TplxReferenceDataField::RawReadField() {
  return FGetData == static_cast<TplxGetData>(&TplxReferenceDataField::RawRead) ? DBField()
                                                                                : nullptr;
}

// Remembers what the pair of column type and data type implies, because ViewFromAny asks for every
// value that is not Null. The work is repeated only when one of the two changes, for instance
// after the query is opened with other columns.
void TplxReferenceDataField::LearnViewColumn(plat::db::FieldType AColumnType) {
  if (static_cast<std::int32_t>(AColumnType) == FViewColumnType && FDataFieldType == FViewDataType)
    return;
  FViewColumnType = static_cast<std::int32_t>(AColumnType);
  FViewDataType = FDataFieldType;
  // Both conditions are needed: the cube must hold the value as wide text and the column must
  // deliver it so.
  FViewWide = FDataFieldType == pldt_WideString && plat::db::IsWideTextType(AColumnType);
  FViewCorrects = cplProcessorMap(FDataFieldType).CorrectsBuffer;
}

// Packs what is needed to finish a value later into a form that can be passed on without the
// field.
TplxReferenceDataField::TViewForm TplxReferenceDataField::ViewForm(plat::db::Field& AField) {
  LearnViewColumn(AField.DataType());
  TViewForm form;
  // True when the column's raw bytes are already the cube's form: neither a change of text
  // encoding nor a correction by the type's processor is due.
  form.Bytes = !FViewWide && !FViewCorrects;
  form.WideText = FViewWide;
  form.ColumnType = AField.DataType();
  form.DataType = FDataFieldType;
  return form;
}

// Uses only the form, the text and a local buffer, no member of the field, so it can run apart
// from the reading of rows. The result points into AText or into AScratch, and both must outlive
// it.
TplxValueView TplxReferenceDataField::FinishWideText(const TViewForm& AForm, std::string_view AText,
                                                     TplxRawValue& AScratch) {
  // ASCII is the same before and after the round trip, so "Paris" is returned as a view of its 5
  // bytes, while "Zürich" takes the longer way below.
  if (plPlainAscii(AText))
    return {reinterpret_cast<const std::byte*>(AText.data()), AText.size(), true};
  // As the column's GetData writes the text and the cube reads it back.
  std::vector<std::byte> raw;
  plat::db::AppendRaw(AForm.ColumnType, plat::Variant::OleStr(std::string(AText)), raw);
  AScratch.Assign(raw.data(), raw.size());
  cplProcessorMap(AForm.DataType).CorrectBuffer(AScratch);
  return TplxValueView::Of(AScratch);
}

// Tries the cheap ways first: Null, then plain ASCII text, then bytes that need no correction.
// What is left is copied out of the field and corrected in AScratch.
bool TplxReferenceDataField::ViewFromAny(plat::db::Field& AField, const plat::db::RawView& ARaw,
                                         TplxValueView& AView, TplxRawValue& AScratch) {
  // Emptied at the start so that each return of false leaves a view without data.
  AView = {};
  if (ARaw.Kind == plat::db::RawView::Null) {
    AScratch = TplxRawValue();
    return false;
  }
  LearnViewColumn(AField.DataType());
  if (FViewWide) {
    // A wide text's raw form is UTF-16, which the cube turns back into UTF-8:
    // plain ASCII is taken as it stands.
    std::string_view text;
    // The raw view may already carry the text; otherwise the field is asked for it. Text beyond
    // ASCII falls through to the full read below.
    if (ARaw.Kind == plat::db::RawView::Text)
      text = std::string_view(reinterpret_cast<const char*>(ARaw.Data), ARaw.Size);
    else
      AField.GetText(text);
    if (plPlainAscii(text)) {
      AView = {reinterpret_cast<const std::byte*>(text.data()), text.size(), true};
      return true;
    }
  }
  // Handing on the field's own bytes is right only if the processor leaves them as they are;
  // otherwise they must be copied first, since the correction changes the buffer in place.
  if (ARaw.Kind == plat::db::RawView::Bytes && !FViewCorrects) {
    AView = {ARaw.Data, ARaw.Size, false};
    return true;
  }
  const TplxDataTypeProcessorClass& processor = cplProcessorMap(FDataFieldType);
  // The whole value, however long: a long text is never cut or lost.
  if (!AField.GetData(FVBuffer)) {
    AScratch = TplxRawValue();
    return false;
  }
  // FVBuffer is used again for the next value, so the value moves to AScratch before it is
  // corrected and viewed.
  AScratch.Assign(FVBuffer.data(), FVBuffer.size());
  processor.CorrectBuffer(AScratch);
  AView = TplxValueView::Of(AScratch);
  return true;
}

// Only raw columns have a way to give a view directly; the other readers go through the scratch
// buffer in the base class.
bool TplxReferenceDataField::GetDataView(TplxValueView& AView, TplxRawValue& AScratch) {
  if (FGetData == static_cast<TplxGetData>(&TplxReferenceDataField::RawRead))
    return ViewRead(AView, AScratch);
  return TplxDataField::GetDataView(AView, AScratch);
}

// Converts straight to FCubeFieldType, whereas VariantRead converts to the column's own type.
bool TplxReferenceDataField::EventRead(TplxRawValue& Buffer) {
  Buffer = TplxRawValue();
  auto* user = dynamic_cast<TplxUserDataSet*>(DataSet());
  plat::Variant v;
  if (user == nullptr || !user->GetVarData(FDataFieldIndex, v)) return false;
  Buffer = cplProcessorMap(FCubeFieldType).ToPointer(v);
  // A conversion that yields an empty buffer counts as no value, just like a failed request.
  return static_cast<bool>(Buffer);
}

// Collects all problems in one message instead of stopping at the first; ErrorMessage is
// overwritten, not extended. With SkipFieldsWithError the caller gets true and an empty message,
// and the real outcome is found in FTestOk alone.
bool TplxReferenceDataField::Test(const std::string& Prefix, std::string& ErrorMessage,
                                  bool SkipFieldsWithError) {
  const std::string prefix = Prefix.empty() ? Prefix : Prefix + " ";
  FInitialized = false;
  bool result = !FDataFieldName.empty();
  if (result)
    ErrorMessage.clear();
  else
    ErrorMessage = prefix + "DataFieldName is empty;" + kLineBreak;
  if (FCubeFieldName.empty()) {
    ErrorMessage += prefix + "CubeFieldName is empty;" + kLineBreak;
    result = false;
  }
  TplxDataSet* ds = DataSet();
  if (ds == nullptr || !ds->FieldExists(FDataFieldName)) {
    ErrorMessage += prefix + "Field " + FDataFieldName + " not exists in " + prefix + "DataSet " +
                    (ds != nullptr ? ds->Name() : std::string()) + ";" + kLineBreak;
    result = false;
  }
  // Must be stored before the skip below turns the result into true.
  FTestOk = result;
  if (SkipFieldsWithError) {
    ErrorMessage.clear();
    result = true;
  }
  return result;
}

// ---------------------------------------------------------------- TplxMainCustomDataField

bool TplxMainCustomDataField::Init() {
  // There is no column to look up, so binding cannot fail; a missing data source shows only when a
  // value is read.
  FGetData = static_cast<TplxGetData>(&TplxMainCustomDataField::CustomRead);
  return true;
}

// The value is asked for by the cube field's name, so renaming the field changes which value is
// requested.
bool TplxMainCustomDataField::CustomRead(TplxRawValue& Buffer) {
  Buffer = TplxRawValue();
  plat::Variant v;
  if (FDataSource == nullptr || !FDataSource->GetCustomValue(FCubeFieldName, v)) return false;
  Buffer = cplProcessorMap(FCubeFieldType).ToPointer(v);
  return true;
}

// ---------------------------------------------------------------- properties

TplxSourceFieldProperties::TplxSourceFieldProperties(TplxSourceField* ASourceField)
    : FSourceField(ASourceField),
      FSplitProperty(std::make_unique<TplxSplitProperty>(ASourceField)) {}

TplxSourceFieldProperties::~TplxSourceFieldProperties() = default;

// Attributes and settings are copied before the data field. Derived classes check the source's
// class before calling this, so a mismatch is raised there with nothing changed yet.
void TplxSourceFieldProperties::Assign(const TplxSourceFieldProperties& Source) {
  FSplitProperty->Assign(*Source.FSplitProperty);
  FWithCustomCaption = Source.FWithCustomCaption;
  FCaptionSourceAttribute = Source.FCaptionSourceAttribute;
  FOrderSourceAttribute = Source.FOrderSourceAttribute;
  SetSaved(Source.FSaved);
  DataField()->Assign(*Source.DataField());
}

void TplxSourceFieldProperties::InitField() {}

bool TplxSourceFieldProperties::Test(std::string&, bool) {
  return true;
}

// Only reference attributes are bound here. Through InitField the calls go down into the
// attributes of attributes.
void TplxSourceFieldProperties::InitAttributes() {
  TplxSourceFields* attrs = FSplitProperty->Attributes();
  for (std::int32_t i = 0; i < attrs->Count(); ++i) {
    TplxSourceField* a = attrs->Field(i);
    if (a->SourceFieldType() == plxsft_Reference) a->SourceFieldProperties()->InitField();
  }
}

TplxReferenceSourceFieldProperties::TplxReferenceSourceFieldProperties(
    TplxSourceField* ASourceField)
    : TplxSourceFieldProperties(ASourceField),
      FDataField(std::make_unique<TplxMainReferenceDataField>()) {
  // A callback instead of a stored pointer: the data set is looked up at each use, so a later
  // change of it is noticed. Capturing this is sound because the data field is owned by this
  // object.
  FDataField->SetGetDataSet([this] { return GetDataSet(); });
}

void TplxReferenceSourceFieldProperties::Assign(const TplxSourceFieldProperties& Source) {
  if (dynamic_cast<const TplxReferenceSourceFieldProperties*>(&Source) == nullptr)
    AssignError(Source.ClassName(), ClassName());
  TplxSourceFieldProperties::Assign(Source);
}

std::string TplxReferenceSourceFieldProperties::GetSourceFieldName() const {
  return FDataField->DataFieldName();
}

// The source field must belong to a list, as its collection is used without a test.
TplxDataSet* TplxReferenceSourceFieldProperties::GetDataSet() const {
  return FSourceField->Collection()->DataSet();
}

// Attributes depend on this column, so they are bound only if it was found.
void TplxReferenceSourceFieldProperties::InitField() {
  if (FDataField->Init()) InitAttributes();
}

bool TplxReferenceSourceFieldProperties::Test(std::string& ErrorMessage, bool SkipFieldsWithError) {
  return FDataField->Test({}, ErrorMessage, SkipFieldsWithError);
}

TplxReferenceAttributeSFProperties::TplxReferenceAttributeSFProperties(
    TplxSourceField* ASourceField)
    : TplxReferenceSourceFieldProperties(ASourceField),
      FIdField(std::make_unique<TplxAddonReferenceDataField>()) {
  FIdField->SetGetDataSet([this] { return GetDataSet(); });
}

TplxReferenceAttributeSFProperties::~TplxReferenceAttributeSFProperties() = default;

// A source that is a plain reference without a data set and id field of its own is accepted too;
// these two then keep their present values.
void TplxReferenceAttributeSFProperties::Assign(const TplxSourceFieldProperties& Source) {
  TplxReferenceSourceFieldProperties::Assign(Source);
  if (auto* s = dynamic_cast<const TplxReferenceAttributeSFProperties*>(&Source)) {
    SetDataSet(s->FDataSet);
    FIdField->Assign(*s->FIdField);
  }
}

void TplxReferenceAttributeSFProperties::SetDataSet(TplxDataSet* Value) {
  FDataSet = Value;
  if (TplxDataSource* ds = FSourceField->ParentComponent(); ds != nullptr && Value != nullptr)
    ds->WatchDataSet(Value);
}

// The id column links the attribute to its own data set, so it may be missing only when FDataSet
// is the list's data set. With another data set and no id column found, neither the field nor its
// attributes are bound.
void TplxReferenceAttributeSFProperties::InitField() {
  if (!FIdField->Init() && FDataSet != FSourceField->Collection()->DataSet()) return;
  TplxReferenceSourceFieldProperties::InitField();
}

TplxCustomSourceFieldProperties::TplxCustomSourceFieldProperties(TplxSourceField* ASourceField)
    : TplxSourceFieldProperties(ASourceField),
      FDataField(std::make_unique<TplxMainCustomDataField>()) {
  FSaved = false;
  TplxSourceFields* list = ASourceField->Collection();
  // Only a top-level list has a data source to ask. For a custom attribute FDataSource is not set
  // here.
  if (list != nullptr && list->IsTopLevel()) FDataField->SetDataSource(list->DataSource());
}

void TplxCustomSourceFieldProperties::Assign(const TplxSourceFieldProperties& Source) {
  // Kept as a pointer since FCalculateAfterAll is copied from it after the base part.
  auto* s = dynamic_cast<const TplxCustomSourceFieldProperties*>(&Source);
  if (s == nullptr) AssignError(Source.ClassName(), ClassName());
  TplxSourceFieldProperties::Assign(Source);
  FCalculateAfterAll = s->FCalculateAfterAll;
}

void TplxCustomSourceFieldProperties::InitField() {
  FDataField->Init();
  // Runs without a condition, unlike in the reference properties, as the custom field's Init
  // cannot fail.
  InitAttributes();
}

TplxDateSourceFieldProperties::TplxDateSourceFieldProperties(TplxSourceField* ASourceField)
    : TplxSourceFieldProperties(ASourceField),
      FDataField(std::make_unique<TplxMainDateDataField>()) {
  FSaved = false;
}

void TplxDateSourceFieldProperties::Assign(const TplxSourceFieldProperties& Source) {
  if (dynamic_cast<const TplxDateSourceFieldProperties*>(&Source) == nullptr)
    AssignError(Source.ClassName(), ClassName());
  TplxSourceFieldProperties::Assign(Source);
}

TplxTimeSourceFieldProperties::TplxTimeSourceFieldProperties(TplxSourceField* ASourceField)
    : TplxSourceFieldProperties(ASourceField),
      FDataField(std::make_unique<TplxMainTimeDataField>()) {
  FSaved = false;
}

void TplxTimeSourceFieldProperties::Assign(const TplxSourceFieldProperties& Source) {
  if (dynamic_cast<const TplxTimeSourceFieldProperties*>(&Source) == nullptr)
    AssignError(Source.ClassName(), ClassName());
  TplxSourceFieldProperties::Assign(Source);
}

// ---------------------------------------------------------------- TplxSplitProperty

TplxSplitProperty::TplxSplitProperty(TplxSourceField* AField)
    : FField(AField), FAttributes(std::make_unique<TplxSourceFields>(this)) {
  // This runs while AField is still being constructed, so the field must have its collection set
  // before it makes its properties; ParentComponent needs nothing else of it. Without a data
  // source the split paths keep their initial values.
  if (TplxDataSource* ds = AField != nullptr ? AField->ParentComponent() : nullptr) {
    FDateSplitPaths = ds->DefaultDateSplitPaths();
    FTimeSplitPaths = ds->DefaultTimeSplitPaths();
  }
}

TplxSplitProperty::~TplxSplitProperty() = default;

void TplxSplitProperty::Assign(const TplxSplitProperty& Source) {
  SetDateSplitPaths(Source.FDateSplitPaths);
  SetTimeSplitPaths(Source.FTimeSplitPaths);
  // The attributes are copied as new fields owned by this list, not shared with the source.
  FAttributes->Assign(*Source.FAttributes);
}

void TplxSplitProperty::SetDateSplitPaths(TplxDateTypes Value) {
  // The "none" member is not a split path; removing it leaves an empty set as the one way to say
  // that nothing is split.
  Value.Exclude(odt_None);
  FDateSplitPaths = Value;
}

void TplxSplitProperty::SetTimeSplitPaths(TplxTimeTypes Value) {
  Value.Exclude(ott_None);
  FTimeSplitPaths = Value;
}

void TplxSplitProperty::SetAttributes(const TplxSourceFields& Value) {
  FAttributes->Assign(Value);
}

// ---------------------------------------------------------------- TplxSourceField

TplxSourceField::TplxSourceField(TplxSourceFields* ACollection)
    : FCollection(ACollection),
      FSourceFieldProperties(std::make_unique<TplxCustomSourceFieldProperties>(this)) {}

TplxSourceField::~TplxSourceField() = default;

// The type comes first because it creates properties of the class that the second step requires.
// If the type is refused, as for a date attribute copied to a top-level field, the properties'
// class check raises the error.
void TplxSourceField::Assign(const TplxSourceField& Source) {
  SetSourceFieldType(Source.FSourceFieldType);
  FSourceFieldProperties->Assign(*Source.FSourceFieldProperties);
}

std::int32_t TplxSourceField::Index() const {
  return FCollection != nullptr ? FCollection->IndexOf(this) : -1;
}

// Changing the type replaces the properties, so their settings are lost and pointers to the old
// ones become invalid. Setting the same type again changes nothing.
void TplxSourceField::SetSourceFieldType(TplxAttributeType Value) {
  if (Value == FSourceFieldType) return;
  // A field without a list counts as top-level. Date and time exist only as attributes, so a
  // request for them at the top is ignored without an error.
  const bool topLevel = FCollection == nullptr || FCollection->IsTopLevel();
  if (topLevel && (Value == plxsft_Date || Value == plxsft_Time)) return;
  std::unique_ptr<TplxSourceFieldProperties> props;
  switch (Value) {
    case plxsft_Reference:
      if (topLevel)
        props = std::make_unique<TplxReferenceSourceFieldProperties>(this);
      else
        props = std::make_unique<TplxReferenceAttributeSFProperties>(this);
      break;
    case plxsft_Custom:
      props = std::make_unique<TplxCustomSourceFieldProperties>(this);
      break;
    case plxsft_Date:
      props = std::make_unique<TplxDateSourceFieldProperties>(this);
      break;
    case plxsft_Time:
      props = std::make_unique<TplxTimeSourceFieldProperties>(this);
      break;
  }
  // Replaced only after the new properties are complete: if making them throws, the field keeps
  // its old type and properties.
  FSourceFieldProperties = std::move(props);
  FSourceFieldType = Value;
}

std::string TplxSourceField::GetDisplayName() const {
  static constexpr std::string_view kKinds[] = {" (Reference)", " (Custom)", " (Date)", " (Time)"};
  // The enum value is the index into kKinds, so the order of the texts must match the order of
  // TplxAttributeType. A reference field named "City" shows as "City (Reference)".
  return SourceFieldName() + std::string(kKinds[FSourceFieldType]);
}

TplxDataSource* TplxSourceField::ParentComponent() const {
  return FCollection != nullptr ? FCollection->ParentComponent() : nullptr;
}

// ---------------------------------------------------------------- TplxSourceFields

TplxSourceFields::TplxSourceFields(TplxDataSource* ADataSource) : FDataSource(ADataSource) {}

// An attribute list knows its split property instead of a data source, and finds both data source
// and data set through the field that owns the split.
TplxSourceFields::TplxSourceFields(TplxSplitProperty* ASplitProperty)
    : FSplitProperty(ASplitProperty) {}

TplxSourceFields::~TplxSourceFields() = default;

void TplxSourceFields::Assign(const TplxSourceFields& Source) {
  // Without this test Clear would destroy the source's fields before they are copied.
  if (&Source == this) return;
  Clear();
  // Each copy is made inside this list first, so its type rules and its data source apply while it
  // is being filled.
  for (const auto& f : Source.FItems) Add()->Assign(*f);
}

TplxSourceField* TplxSourceFields::Field(std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) plat::RaiseListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)].get();
}

// With duplicate names the first field in the list is returned; null if none matches.
TplxSourceField* TplxSourceFields::FieldByName(const std::string& AName) const {
  for (const auto& f : FItems)
    if (plStrCompare(f->SourceFieldName(), AName) == 0) return f.get();
  return nullptr;
}

// The list owns the field. The returned pointer stays valid while other fields are added, because
// the vector holds pointers and not the fields themselves.
TplxSourceField* TplxSourceFields::Add() {
  FItems.push_back(std::make_unique<TplxSourceField>(this));
  return FItems.back().get();
}

// Destroys the field and moves the later ones down by one, so indexes and pointers kept outside
// must be renewed.
void TplxSourceFields::Delete(std::int32_t Index) {
  Field(Index);  // range check
  FItems.erase(FItems.begin() + Index);
}

void TplxSourceFields::Clear() {
  FItems.clear();
}

// Compares addresses, not names, so two fields with the same name are told apart.
std::int32_t TplxSourceFields::IndexOf(const TplxSourceField* AField) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == AField) return static_cast<std::int32_t>(i);
  return -1;
}

// A top-level list asks its data source. An attribute list takes the data set of the reference
// field that it splits, and gives null if that field is of another type.
TplxDataSet* TplxSourceFields::DataSet() const {
  if (FDataSource != nullptr) return FDataSource->DataSet();
  if (FSplitProperty == nullptr || FSplitProperty->Field() == nullptr) return nullptr;
  auto* props = dynamic_cast<TplxReferenceSourceFieldProperties*>(
      FSplitProperty->Field()->SourceFieldProperties());
  return props != nullptr ? props->GetDataSet() : nullptr;
}

// Climbs from list to split property to field to that field's list until a list with a data source
// is reached: two levels of attributes take two such steps. Null if the chain ends early.
TplxDataSource* TplxSourceFields::ParentComponent() const {
  if (FDataSource != nullptr) return FDataSource;
  if (FSplitProperty == nullptr || FSplitProperty->Field() == nullptr) return nullptr;
  return FSplitProperty->Field()->ParentComponent();
}
