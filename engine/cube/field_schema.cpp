/*
 * Turns the cube's field lists into an XML document and back, compares a document with existing
 * lists, and reads the binary field records of older cube files. Loading and checking share one
 * decoder: DecodeField makes a TFieldElement, which AddDecodedField adds or CheckDecodedField
 * compares, and both walk nested lists by recursion. In a stream the document follows its int32
 * length. Old records hold no XML; their layout depends on the file version, so their parts must
 * be read in exact order, even where a value is dropped.
 */
#include "engine/cube/field_schema.h"

#include <cctype>
#include <ctime>
#include <string>

#include "engine/cube/cube_fields.h"
#include "engine/cube/errors.h"
#include "engine/cube/formats.h"
#include "engine/cube/resources.h"
#include "platform/locale/date_format.h"
#include "platform/locale/format_settings.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

// ===========================================================================
// Names of value types

std::string plxDataTypeToName(TplxDataType ADataType) {
  // A type at or past the count gives an empty name instead of indexing beyond the name table.
  if (ADataType >= cplDataTypeCount) return {};
  return "pldt_" + std::string(cplDataTypeNames[ADataType]);
}

// Builds the name of each type in turn and compares without regard to case, so the text must
// include the "pldt_" prefix. The length test comes first and keeps the index into AName within
// range.
std::optional<TplxDataType> plxNameToDataType(std::string_view AName) {
  for (int t = 0; t < cplDataTypeCount; ++t) {
    const std::string name = plxDataTypeToName(static_cast<TplxDataType>(t));
    if (name.size() != AName.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < name.size(); ++i)
      same = std::toupper(static_cast<unsigned char>(name[i])) ==
             std::toupper(static_cast<unsigned char>(AName[i]));
    if (same) return static_cast<TplxDataType>(t);
  }
  return std::nullopt;
}

namespace {

// ===========================================================================
// One field element

enum class TFieldKind { Master, Calc, DatePart, TimePart, Attribute };

// The neutral form of an element, filled once and then used for both adding and checking, so the
// two cannot read the same XML differently.
struct TFieldElement {
  TFieldKind Kind = TFieldKind::Master;
  TplxCFieldProperties Props;
  TplxDateType DateType = odt_None;
  TplxTimeType TimeType = ott_None;
  TplxAttributeType AttributeType = plxsft_Reference;
  // A part element naming no part.
  bool UnknownPart = false;
};

// Sorts an element into a kind by the properties it carries, not by its tag. Unknown names do not
// raise here; they fall back to a default or set UnknownPart, and the caller decides what that
// means.
TFieldElement DecodeField(const TplxXMLItem& AItem, bool AInAttributeList) {
  TFieldElement e;
  TplxFieldProperties& p = e.Props.FieldProperties;
  p.CubeFieldName = AItem.Prop("CubeFieldName");
  p.CubeFieldDisplayLabel = AItem.Prop("CubeFieldDisplayLabel");
  p.NullStr = AItem.Prop("NullStr");
  // Early files spelled the property "SaseSensitive".
  p.CaseSensitive = AItem.PropExists("CaseSensitive") ? AItem.BoolProp("CaseSensitive")
                                                      : AItem.BoolProp("SaseSensitive");
  // An unknown or absent type name becomes pldt_Error.
  p.DataType = plxNameToDataType(AItem.Prop("DataType")).value_or(pldt_Error);
  // An element without Saved counts as saved, although the struct itself starts with false.
  p.Saved = AItem.PropExists("Saved") ? AItem.BoolProp("Saved") : true;
  p.CalculateAfterAll = AItem.PropExists("CalculateAfterAll") && AItem.BoolProp("CalculateAfterAll");

  // CalcType is tested first, so calculated fields are recognised in master and attribute lists
  // alike. The part and attribute kinds come only from attribute lists.
  if (AItem.PropExists("CalcType")) {
    e.Kind = TFieldKind::Calc;
    e.Props.CFieldType = NameToEnum<TplxCFieldType>(AItem.Prop("CalcType"), plft_Simple);
    e.Props.CalcString = AItem.Prop("SystemText");
  } else if (!AInAttributeList) {
    e.Kind = TFieldKind::Master;
  } else if (AItem.PropExists("DateType")) {
    e.Kind = TFieldKind::DatePart;
    e.DateType = NameToEnum<TplxDateType>(AItem.Prop("DateType"), odt_None);
    // Set for a misspelt part as well as for one that is literally none, since both give odt_None.
    e.UnknownPart = e.DateType == odt_None;
  } else if (AItem.PropExists("TimeType")) {
    e.Kind = TFieldKind::TimePart;
    e.TimeType = NameToEnum<TplxTimeType>(AItem.Prop("TimeType"), ott_None);
    e.UnknownPart = e.TimeType == ott_None;
  } else {
    e.Kind = TFieldKind::Attribute;
    if (AItem.PropExists("AttributeType"))
      e.AttributeType = NameToEnum<TplxAttributeType>(AItem.Prop("AttributeType"), plxsft_Reference);
  }
  return e;
}

// Returns the index of the new field. The attributes pointer is null for a master list, but the
// three kinds that use it are decoded only when the same cast succeeded in the caller.
std::int32_t AddDecodedField(TplxFields& AFields, const TFieldElement& e) {
  auto* attributes = dynamic_cast<TplxAttributeFields*>(&AFields);
  const TplxFieldProperties& p = e.Props.FieldProperties;
  switch (e.Kind) {
    case TFieldKind::Calc:
      return AFields.AddCField(e.Props);
    case TFieldKind::DatePart:
      return attributes->AddDatePathField(p, e.DateType);
    case TFieldKind::TimePart:
      return attributes->AddTimePathField(p, e.TimeType);
    case TFieldKind::Attribute:
      return attributes->AddAttributeStreamField(p, e.AttributeType);
    case TFieldKind::Master:
      break;
  }
  return AFields.AddStreamField(p);
}

// Compares by position: element i must describe field i, so the same fields in another order do
// not match. The range test must precede GetItem.
bool CheckDecodedField(TplxFields& AFields, const TFieldElement& e, std::int32_t i) {
  if (i < 0 || i >= AFields.Count()) return false;
  auto* attributes = dynamic_cast<TplxAttributeFields*>(&AFields);
  const TplxFieldProperties& p = e.Props.FieldProperties;
  TplxCommonField* field = AFields.GetItem(i);
  switch (e.Kind) {
    case TFieldKind::Calc: {
      auto* calc = dynamic_cast<TplxCalcField*>(field);
      return calc && calc->CheckField(e.Props);
    }
    case TFieldKind::DatePart:
      return !e.UnknownPart && attributes->CheckDatePathField(p, e.DateType, i);
    case TFieldKind::TimePart:
      return !e.UnknownPart && attributes->CheckTimePathField(p, e.TimeType, i);
    case TFieldKind::Attribute:
      return attributes->CheckAttributeStreamField(p, e.AttributeType, i);
    case TFieldKind::Master: {
      // Attribute fields are plain fields too, but never master fields.
      auto* plain = dynamic_cast<TplxUVField*>(field);
      return plain && !dynamic_cast<TplxAttributeField*>(field) && plain->CheckField(p);
    }
  }
  return false;
}

// Reads the int32-framed document of a cube stream; false when it is cut short.
bool ReadFramedDocument(plat::Stream& AStream, TplxXMLDocument& XMLDoc) {
  const auto size = AStream.ReadValue<std::int32_t>();
  // The length is tested against the bytes left before anything is copied, so a negative or too
  // large number from a damaged stream ends here.
  if (size < 0 || size > AStream.Remaining()) return false;
  plat::MemoryStream document;
  if (size > 0) document.CopyFrom(AStream, size);
  // Copying leaves the position at the end; without the rewind the parser would find nothing to
  // read.
  document.SetPosition(0);
  XMLDoc.LoadFromStream(document);
  return !XMLDoc.Truncated();
}

// Local time with whole seconds. The C library counts years from 1900 and months from 0, so 124
// and 0 become 2024 and 1.
double NowAsDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return plat::EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec, 0);
}

[[noreturn]] void RaiseDamagedRecord(std::string_view AWhat) {
  RaiseplError(explError, {std::string("damaged field record (") + std::string(AWhat) + ")"});
}

}  // namespace

// ===========================================================================
// The field lists in the document

void plxSaveFieldsToXMLItem(const TplxFields& AFields, TplxXMLItem& AParent) {
  // An empty list writes no "Fields" element at all, which is why the readers test the child count
  // before taking Items(0).
  if (AFields.Count() == 0) return;
  TplxXMLItem* list = AParent.Add("Fields");
  for (std::int32_t i = 0; i < AFields.Count(); ++i) {
    const TplxCommonField* field = AFields.GetItem(i);
    TplxXMLItem* element = list->Add("Field");
    field->SaveToXMLItem(*element);
    // Only fields that can own sub-fields recurse; the nested list lands inside the field's own
    // element.
    if (const auto* uv = dynamic_cast<const TplxCommonUVField*>(field); uv && uv->Fields())
      plxSaveFieldsToXMLItem(*uv->Fields(), *element);
  }
}

// Adds to the list without clearing it. Each field is created, given its properties, then its
// sub-fields, then the second step; the order matters because later steps need what earlier ones
// made.
void plxLoadFieldsFromXMLItem(TplxFields& AFields, const TplxXMLItem& AItem) {
  const bool inAttributeList = dynamic_cast<TplxAttributeFields*>(&AFields) != nullptr;
  for (std::int32_t k = 0; k < AItem.Count(); ++k) {
    const TplxXMLItem& element = *AItem.Items(k);
    const TFieldElement decoded = DecodeField(element, inAttributeList);
    // Raised before the field is added, so the faulty element leaves no field behind; those before
    // it stay in the list.
    if (decoded.UnknownPart)
      RaiseplError(explError, {"field \"" + decoded.Props.FieldProperties.CubeFieldName +
                               "\" names no date or time part"});
    TplxCommonField* field = AFields.GetItem(AddDecodedField(AFields, decoded));
    field->LoadFromXMLItem(element);
    // A nested list is passed over when the field has no list to hold it, whereas
    // plxCheckFieldsFromXMLItem treats that as a mismatch.
    if (element.Count() > 0)
      if (auto* uv = dynamic_cast<TplxCommonUVField*>(field); uv && uv->Fields())
        plxLoadFieldsFromXMLItem(*uv->Fields(), *element.Items(0));
    // The caption and order sources name sub-fields, which exist only now.
    field->LoadFromXMLItemStep2(element);
  }
}

// Stops at the first difference. The equal count lets one index serve both the elements and the
// fields.
bool plxCheckFieldsFromXMLItem(TplxFields& AFields, const TplxXMLItem& AItem) {
  if (AItem.Count() != AFields.Count()) return false;
  const bool inAttributeList = dynamic_cast<TplxAttributeFields*>(&AFields) != nullptr;
  for (std::int32_t i = 0; i < AItem.Count(); ++i) {
    const TplxXMLItem& element = *AItem.Items(i);
    if (!CheckDecodedField(AFields, DecodeField(element, inAttributeList), i)) return false;
    if (element.Count() > 0) {
      auto* uv = dynamic_cast<TplxCommonUVField*>(AFields.GetItem(i));
      if (!uv || !uv->Fields() || !plxCheckFieldsFromXMLItem(*uv->Fields(), *element.Items(0)))
        return false;
    }
  }
  return true;
}

// The time stamp comes in as an argument, so a caller can choose it; SaveToXMLDoc passes the
// current time. What the document held before is cleared.
void plxSaveFieldSchema(const TplxFields& AFields, TplxXMLDocument& XMLDoc, double ATimeStamp) {
  XMLDoc.Clear();
  XMLDoc.SetAutoIndent(true);
  TplxXMLItem* root = XMLDoc.Root();
  root->SetName("CubeFields");
  root->SetIntProp("version", cplFieldSchemaVersion);
  const plat::FormatSettings& fs = plat::DefaultFormatSettings();
  // The stamp is text in the default date and time formats, so its look follows the format
  // settings in force.
  root->SetProp("timestamp",
                plat::FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, ATimeStamp));
  plxSaveFieldsToXMLItem(AFields, *root);
}

// ===========================================================================
// TplxMasterFields: the document

void TplxMasterFields::SaveToXMLDoc(TplxXMLDocument& XMLDoc) const {
  plxSaveFieldSchema(*this, XMLDoc, NowAsDateTime());
}

void TplxMasterFields::SaveFieldsToStream(plat::Stream& AStream) const {
  TplxXMLDocument doc;
  SaveToXMLDoc(doc);
  // The document is built in memory first because its length must be written ahead of it. A
  // document of 500 bytes takes 504 in the stream.
  plat::MemoryStream bytes;
  doc.SaveToStream(bytes);
  AStream.WriteValue<std::int32_t>(static_cast<std::int32_t>(bytes.Size()));
  if (!bytes.Bytes().empty()) AStream.WriteBuffer(bytes.Bytes().data(), bytes.Bytes().size());
}

void TplxMasterFields::LoadFromXMLDoc(const TplxXMLDocument& XMLDoc) {
  const TplxXMLItem* root = XMLDoc.Root();
  // A root without children comes from saving an empty list, and then no field is added.
  if (root->Count() > 0) plxLoadFieldsFromXMLItem(*this, *root->Items(0));
}

void TplxMasterFields::LoadFieldsFromStream(plat::Stream& AStream) {
  TplxXMLDocument doc;
  // Damage raises here, while CheckFieldsFromStream answers false for the same frame.
  if (!ReadFramedDocument(AStream, doc)) RaiseplError(explError, {"damaged field schema document"});
  LoadFromXMLDoc(doc);
}

bool TplxMasterFields::CheckFromXMLDoc(const TplxXMLDocument& XMLDoc) {
  const TplxXMLItem* root = XMLDoc.Root();
  // A document without a field list matches only a cube that has no fields.
  if (root->Count() == 0) return Count() == 0;
  return plxCheckFieldsFromXMLItem(*this, *root->Items(0));
}

bool TplxMasterFields::CheckFieldsFromStream(plat::Stream& AStream) {
  TplxXMLDocument doc;
  return ReadFramedDocument(AStream, doc) && CheckFromXMLDoc(doc);
}

// ===========================================================================
// Legacy cube files

std::string plxReadOldString(plat::Stream& AStream) {
  // The length counts bytes in the ANSI code page and is at most 65535; after conversion to UTF-8
  // the text may be longer. An empty string still takes two bytes.
  const auto n = AStream.ReadValue<std::uint16_t>();
  std::string bytes(n, '\0');
  if (n > 0) AStream.ReadBuffer(bytes.data(), n);
  return plat::AnsiToUtf8(bytes);
}

plat::VarType plxOldFieldTypeToVarType(plat::db::FieldType AFieldType) {
  using plat::VarType;
  using plat::db::FieldType;
  // The result also fixes how many bytes plxReadOldVariant takes per value, so a wrong entry would
  // shift everything read after it. Words are stored as 32-bit integers, and BCD columns as
  // doubles, unlike FMTBcd.
  switch (AFieldType) {
    case FieldType::ftSmallint:
      return VarType::SmallInt;
    case FieldType::ftInteger:
    case FieldType::ftWord:
    case FieldType::ftAutoInc:
      return VarType::Integer;
    case FieldType::ftLargeint:
      return VarType::Int64;
    case FieldType::ftFloat:
    case FieldType::ftBCD:
      return VarType::Double;
    case FieldType::ftCurrency:
      return VarType::Currency;
    case FieldType::ftDate:
    case FieldType::ftTime:
    case FieldType::ftDateTime:
    case FieldType::ftOraTimeStamp:
      return VarType::Date;
    case FieldType::ftBoolean:
      return VarType::Boolean;
    case FieldType::ftByte:
      return VarType::Byte;
    case FieldType::ftString:
    case FieldType::ftFixedChar:
    case FieldType::ftVariant:
    case FieldType::ftFixedWideChar:
    case FieldType::ftWideMemo:
      return VarType::String;
    case FieldType::ftWideString:
      return VarType::OleStr;
    case FieldType::ftTimeStamp:
      return VarType::SQLTimeStamp;
    case FieldType::ftFMTBcd:
      return VarType::FMTBcd;
    default:
      return VarType::Empty;  // nothing is stored: the value is Null
  }
}

plat::Variant plxReadOldVariant(plat::Stream& AStream, plat::VarType AVarType) {
  using plat::VarType;
  // Each case takes exactly the bytes of its stored form, and the default takes none, so an Empty
  // type yields Null without moving the stream.
  switch (AVarType) {
    case VarType::SmallInt:
      return plat::Variant(AStream.ReadValue<std::int16_t>());
    case VarType::Integer:
      return plat::Variant(AStream.ReadValue<std::int32_t>());
    case VarType::Single:
      return plat::Variant(AStream.ReadValue<float>());
    case VarType::Double:
      return plat::Variant(AStream.ReadValue<double>());
    case VarType::Currency:
      return plat::Variant(plat::Currency{AStream.ReadValue<std::int64_t>()});
    case VarType::Date:
      return plat::Variant::Date(AStream.ReadValue<double>());
    case VarType::OleStr: {
      // This length counts UTF-16 units, not bytes: 3 units take 2 + 6 = 8 bytes.
      const auto n = AStream.ReadValue<std::uint16_t>();
      std::u16string units(n, u'\0');
      for (auto& unit : units) unit = static_cast<char16_t>(AStream.ReadValue<std::uint16_t>());
      return plat::Variant::OleStr(plat::Utf16ToUtf8(units));
    }
    case VarType::Boolean:
      return plat::Variant(AStream.ReadValue<std::uint8_t>() != 0);
    case VarType::Byte:
      return plat::Variant(AStream.ReadValue<std::uint8_t>());
    case VarType::Int64:
      return plat::Variant(AStream.ReadValue<std::int64_t>());
    case VarType::String:
      return plat::Variant::AnsiString(plxReadOldString(AStream));
    case VarType::SQLTimeStamp: {
      // Read member by member, 16 bytes in all: six 2-byte parts and a 4-byte fraction. Padding in
      // the struct thus has no effect.
      plat::SQLTimeStamp ts;
      ts.Year = AStream.ReadValue<std::int16_t>();
      ts.Month = AStream.ReadValue<std::uint16_t>();
      ts.Day = AStream.ReadValue<std::uint16_t>();
      ts.Hour = AStream.ReadValue<std::uint16_t>();
      ts.Minute = AStream.ReadValue<std::uint16_t>();
      ts.Second = AStream.ReadValue<std::uint16_t>();
      ts.Fractions = AStream.ReadValue<std::uint32_t>();
      return plat::Variant(ts);
    }
    case VarType::FMTBcd: {
      plat::Bcd bcd;
      bcd.Precision = AStream.ReadValue<std::uint8_t>();
      bcd.SignSpecialPlaces = AStream.ReadValue<std::uint8_t>();
      AStream.ReadBuffer(bcd.Fraction, sizeof bcd.Fraction);
      return plat::Variant(bcd);
    }
    default:
      return plat::Variant::Null();
  }
}

plat::Variant TplxCubeHook::ReadOldVariant(plat::Stream& AStream, plat::VarType AVarType) {
  return plxReadOldVariant(AStream, AVarType);
}

void TplxMasterFields::LoadFromOldStream(plat::Stream& AStream, std::int32_t AMajorVersion,
                                         std::int32_t AMinorVersion) {
  const auto count = AStream.ReadValue<std::int32_t>();
  // A record holds at least its name, caption and three bytes.
  constexpr std::int64_t cMinRecordBytes = 7;
  // Stops a damaged count before the loop starts: 10 fields need at least 70 bytes. The product is
  // taken in 64 bits, as 400 million times 7 would overflow an int32.
  if (count < 0 || std::int64_t(count) * cMinRecordBytes > AStream.Remaining())
    RaiseDamagedRecord("field count");
  for (std::int32_t i = 0; i < count; ++i)
    LoadFieldFromOldStream(AStream, AMajorVersion, AMinorVersion);
}

// Versions add and drop parts, and values without use are still read to keep the stream in step. A
// 3.2 record has the precision number, data size, format string and own format, but no time part
// or column index. A 1.4 record has a string in place of the precision, one extra byte and one
// extra string.
void TplxMasterFields::LoadFieldFromOldStream(plat::Stream& AStream, std::int32_t AMajorVersion,
                                              std::int32_t AMinorVersion) {
  const std::int32_t major = AMajorVersion;
  const std::int32_t minor = AMinorVersion;
  const std::string fieldName = plxReadOldString(AStream);
  const std::string caption = plxReadOldString(AStream);
  if (major > 1 || minor >= 5)
    AStream.ReadValue<std::int32_t>();  // precision, not used
  else
    plxReadOldString(AStream);
  const auto fieldType = AStream.ReadValue<std::uint8_t>();
  if (major == 1 && minor <= 5) AStream.ReadValue<std::uint8_t>();
  const auto dateType = AStream.ReadValue<std::uint8_t>();
  // Tested before the cast to the enum below, so no value outside its range reaches the field.
  if (dateType >= EnumCount<TplxDateType>()) RaiseDamagedRecord("date part");
  // Records before 3.3 have no time part, so the field keeps ott_None.
  std::uint8_t timeType = ott_None;
  if (major > 3 || (major == 3 && minor > 2)) timeType = AStream.ReadValue<std::uint8_t>();
  if (timeType >= EnumCount<TplxTimeType>()) RaiseDamagedRecord("time part");
  // This extra string is present from 1.2 through 2.0 and is dropped.
  if ((major == 1 && minor > 1) || (major == 2 && minor < 1)) plxReadOldString(AStream);
  if (major > 2 || (major == 2 && minor > 1)) AStream.ReadValue<std::int32_t>();  // data size
  if (major > 3 || (major == 3 && minor > 3)) AStream.ReadValue<std::int32_t>();  // column index
  bool useFormatStr = false;
  bool useOwnFormat = false;
  std::string formatStr;
  std::uint8_t formatKind = fkText;
  std::string decSeparator;
  if (major > 3 || (major == 3 && minor > 0)) {
    formatStr = plxReadOldString(AStream);
    useFormatStr = true;
  }
  if (major > 3 || (major == 3 && minor > 1)) {
    formatKind = AStream.ReadValue<std::uint8_t>();
    if (formatKind >= EnumCount<TplxFormatKind>()) RaiseDamagedRecord("format kind");
    decSeparator = plxReadOldString(AStream);
    // Own formats start at 3.2 and format strings at 3.1, so whenever this is set, formatStr has
    // been read too.
    useOwnFormat = true;
  }

  const auto columnType = static_cast<plat::db::FieldType>(fieldType);
  // The record carries just the name, caption and column type used here; the other properties get
  // fixed values, with the null text taken from the resources.
  TplxFieldProperties props;
  props.CubeFieldName = fieldName;
  props.CubeFieldDisplayLabel = caption;
  props.NullStr = plxResources().Get("sNULL");
  props.CaseSensitive = false;
  props.DataType = plFieldTypeToDataType(columnType);
  props.Saved = true;
  props.CalculateAfterAll = false;
  TplxCommonField* field = GetItem(AddStreamField(props));

  // Keeps the stored form beside the cube's own data type, because one cube type alone does not
  // tell how the old values lie in the file.
  TplxOldSavedCubeFieldPropeties old;
  old.VarType = plxOldFieldTypeToVarType(columnType);
  old.DateType = static_cast<TplxDateType>(dateType);
  old.TimeType = static_cast<TplxTimeType>(timeType);
  field->SetOldSavedCubeField(old);

  if (useFormatStr || useOwnFormat) {
    // The change is made on a copy of the current format, so settings the record does not carry
    // survive, and SetDisplayFormat gets a complete format. For 3.1 files only the format string
    // differs.
    const TplxFormat* current = field->GetDisplayFormat();
    TplxFormat format = current ? TplxFormat(*current) : TplxFormat();
    if (useOwnFormat) {
      format.TypeFormat().SetKind(static_cast<TplxFormatKind>(formatKind));
      format.TypeFormat().SetDecSeparator(decSeparator);
    }
    format.TypeFormat().SetFormatStr(formatStr);
    field->SetDisplayFormat(format);
  }
  // The cube is told last, when the field has its old types and format. A list without a cube
  // skips this.
  if (FCube) FCube->AddOldSavedField(field);
}
