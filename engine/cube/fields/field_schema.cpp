/*
 * Writes, reads and checks a cube's field list as an XML document, and reads the field records of
 * legacy cube files. Saving takes two passes: the lists write their elements, then calculated
 * fields get extra properties, matched by position. Loading and checking pass the root's first
 * child to the base list, and the stream variants put a byte length in front of the document. The
 * legacy path reads version-dependent records in strict byte order, adds a stream field for each
 * and keeps the old storage kind on that field.
 */
#include "engine/cube/fields/field_schema.h"

#include <string>

#include "engine/cube/base/errors.h"
#include "engine/cube/base/formats.h"
#include "engine/cube/base/resources.h"
#include "engine/cube/base/utils.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/cube/values/stream_primitives.h"
#include "platform/locale/date_format.h"
#include "platform/locale/format_settings.h"
#include "platform/rtl/text.h"

namespace {

// Reads the int32-framed document of a cube stream; false when it is cut short.
bool ReadFramedDocument(plat::Stream& AStream, TplxXMLDocument& XMLDoc) {
  // The length is tested before anything is copied. With 100 bytes left, a length of 120 returns
  // false and leaves XMLDoc untouched. A negative result of plxBytesLeft switches the upper test
  // off, so only the sign of the length is checked then.
  const auto size = AStream.ReadValue<std::int32_t>();
  const std::int64_t left = plxBytesLeft(AStream);
  if (size < 0 || (left >= 0 && size > left)) return false;
  plat::MemoryStream document;
  // The copy confines the parser to the framed bytes, so it cannot run on into what follows in
  // AStream. A zero length skips the copy and the parser gets an empty stream.
  if (size > 0) document.CopyFrom(AStream, size);
  document.SetPosition(0);
  XMLDoc.LoadFromStream(document);
  return !XMLDoc.Truncated();
}

[[noreturn]] void RaiseDamagedRecord(std::string_view AWhat) {
  RaiseplError(explError, {std::string("damaged field record (") + std::string(AWhat) + ")"});
}

// A calculated field names its kind and text, so that a reader makes it a
// calculated field again (computed when it is not saved) and an append of the
// same cube's file finds the same fields.
void AddCalculationProps(const TplxFields& AFields, TplxXMLItem& AList) {
  // Field i and element i belong together because SaveToXMLItem writes one element per field in
  // list order. Inserting, dropping or sorting elements between the two passes would put the
  // calculation on the wrong field.
  for (std::int32_t i = 0; i < AFields.Count() && i < AList.Count(); ++i) {
    TplxCommonField* field = plxField(AFields, i);
    TplxXMLItem* item = AList.Items(i);
    if (auto* calc = dynamic_cast<TplxCalcField*>(field)) {
      item->SetProp("CalcType", EnumToName(calc->CFieldType()));
      item->SetProp("SystemText", calc->SystemText());
    }
    // An empty sub-list removes its own element, so a sub-list alone does not prove that there is
    // a nested element to enter.
    const TplxFields* sub = field->SubFieldList();
    if (sub && item->Count() > 0) AddCalculationProps(*sub, *item->Items(0));
  }
}

}  // namespace

// ===========================================================================
// The document

void plxSaveFieldSchema(const TplxFields& AFields, TplxXMLDocument& XMLDoc, double ATimeStamp) {
  XMLDoc.Clear();
  XMLDoc.SetAutoIndent(true);
  TplxXMLItem* root = XMLDoc.Root();
  root->SetName("CubeFields");
  root->SetIntProp("version", cplFieldSchemaVersion);
  // The stamp is text in the default date and time format, so its form follows the locale
  // settings. Loading and checking look only at the root's child and do not read it.
  const plat::FormatSettings& fs = plat::DefaultFormatSettings();
  root->SetProp("timestamp",
                plat::FormatDateTime(fs.ShortDateFormat + " " + fs.LongTimeFormat, ATimeStamp));
  // For an empty list SaveToXMLItem frees the very element added here, so no reference to it is
  // kept; the next line asks the root again whether a child is left.
  AFields.SaveToXMLItem(*root->Add());
  if (root->Count() > 0) AddCalculationProps(AFields, *root->Items(0));
}

// ===========================================================================
// TplxMasterFields: the document

void TplxMasterFields::SaveToXMLDoc(TplxXMLDocument& XMLDoc) const {
  plxSaveFieldSchema(*this, XMLDoc, plNowDateTime());
}

void TplxMasterFields::SaveFieldsToStream(plat::Stream& AStream) const {
  TplxXMLDocument doc;
  SaveToXMLDoc(doc);
  // The length goes in front of the document and is known only once the document is written, hence
  // the detour through memory.
  plat::MemoryStream bytes;
  doc.SaveToStream(bytes);
  AStream.WriteValue<std::int32_t>(static_cast<std::int32_t>(bytes.Size()));
  if (!bytes.Bytes().empty()) AStream.WriteBuffer(bytes.Bytes().data(), bytes.Bytes().size());
}

// Fields are added to those already in the list, nothing is cleared first. A root without children
// is what saving an empty list produces, so it adds nothing.
void TplxMasterFields::LoadFromXMLDoc(const TplxXMLDocument& XMLDoc) {
  const TplxXMLItem* root = XMLDoc.Root();
  if (root->Count() > 0) LoadFromXMLItem(*root->Items(0));
}

// A damaged frame raises before the first field is added, while CheckFieldsFromStream answers the
// same case with false.
void TplxMasterFields::LoadFieldsFromStream(plat::Stream& AStream) {
  TplxXMLDocument doc;
  if (!ReadFramedDocument(AStream, doc)) RaiseplError(explError, {"damaged field schema document"});
  LoadFromXMLDoc(doc);
}

bool TplxMasterFields::CheckFromXMLDoc(const TplxXMLDocument& XMLDoc) {
  const TplxXMLItem* root = XMLDoc.Root();
  // A childless root stands for an empty list, so it matches only when this list is empty too.
  if (root->Count() == 0) return Count() == 0;
  return CheckFromXMLItem(*root->Items(0));
}

// A cut document and a mismatch both give false, so the caller cannot tell them apart. Reading the
// frame moves the stream, and the position is not put back.
bool TplxMasterFields::CheckFieldsFromStream(plat::Stream& AStream) {
  TplxXMLDocument doc;
  return ReadFramedDocument(AStream, doc) && CheckFromXMLDoc(doc);
}

// ===========================================================================
// Legacy cube files

std::string plxReadOldString(plat::Stream& AStream) {
  // The count is in bytes of the file's code page, at most 65535. The UTF-8 result can be longer
  // than n, so its size must not be used to work out stream offsets.
  const auto n = AStream.ReadValue<std::uint16_t>();
  std::string bytes(n, '\0');
  if (n > 0) AStream.ReadBuffer(bytes.data(), n);
  return plat::AnsiToUtf8(bytes);
}

// The result fixes how many bytes plxReadOldVariant takes for each value, so a wrong mapping
// shifts everything read after it. The stored width can differ from the column type's own: ftWord
// maps to Integer and takes four bytes, not two.
plat::VarType plxOldFieldTypeToVarType(plat::db::FieldType AFieldType) {
  using plat::VarType;
  using plat::db::FieldType;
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
    // These types, wide ones included, are read as single-byte text with a byte count; only
    // ftWideString below is read as UTF-16 units.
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

// Takes exactly the bytes of the given kind. A kind without a case, Empty among them, takes none
// and gives Null, so the stream stays in step only if the file stored nothing there either.
plat::Variant plxReadOldVariant(plat::Stream& AStream, plat::VarType AVarType) {
  using plat::VarType;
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
      // The integer is passed to Currency as it stands, without a detour through double that could
      // round it.
      return plat::Variant(plat::Currency{AStream.ReadValue<std::int64_t>()});
    case VarType::Date:
      return plat::Variant::Date(AStream.ReadValue<double>());
    case VarType::OleStr: {
      // Counts 16-bit units, not bytes or characters: n = 3 is followed by 6 bytes, and a
      // surrogate pair counts as two.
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
      // Read member by member, so padding or member order in the struct has no influence. The
      // stored value takes 16 bytes: six 16-bit numbers and one 32-bit number.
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
  // The product is formed in 64 bits: a count of 400000000 needs 2800000000 bytes, which an int32
  // cannot hold. With 70 bytes left, at most 10 records are accepted.
  const std::int64_t left = plxBytesLeft(AStream);
  if (count < 0 || (left >= 0 && std::int64_t(count) * cMinRecordBytes > left))
    RaiseDamagedRecord("field count");
  for (std::int32_t i = 0; i < count; ++i)
    LoadFieldFromOldStream(AStream, AMajorVersion, AMinorVersion);
}

// A record has no length of its own, so every version test must take exactly the bytes that
// version wrote, even for values that are dropped. Version 3.2, for example, has the data size,
// format text, format kind and separator, but no time part and no column index.
void TplxMasterFields::LoadFieldFromOldStream(plat::Stream& AStream, std::int32_t AMajorVersion,
                                              std::int32_t AMinorVersion) {
  const std::int32_t major = AMajorVersion;
  const std::int32_t minor = AMinorVersion;
  const std::string fieldName = plxReadOldString(AStream);
  const std::string caption = plxReadOldString(AStream);
  // Version 1.4 has a string at this place, 1.5 and later an int32; either is read only to move
  // past it.
  if (major > 1 || minor >= 5)
    AStream.ReadValue<std::int32_t>();  // precision, not used
  else
    plxReadOldString(AStream);
  const auto fieldType = AStream.ReadValue<std::uint8_t>();
  if (major == 1 && minor <= 5) AStream.ReadValue<std::uint8_t>();
  const auto dateType = AStream.ReadValue<std::uint8_t>();
  // Checked here because the byte is cast to the enum further down, where an out-of-range value
  // would go unnoticed.
  if (dateType >= EnumCount<TplxDateType>()) RaiseDamagedRecord("date part");
  // Versions up to 3.2 store no time part and keep this value.
  std::uint8_t timeType = ott_None;
  if (major > 3 || (major == 3 && minor > 2)) timeType = AStream.ReadValue<std::uint8_t>();
  if (timeType >= EnumCount<TplxTimeType>()) RaiseDamagedRecord("time part");
  // Present in 1.2 and later 1.x versions and in 2.0, gone from 2.1 on.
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
    useOwnFormat = true;
  }

  // The list is changed only from here on, after the whole record has been read, so a damaged
  // record adds no field. Fields of earlier records stay in the list.
  const auto columnType = static_cast<plat::db::FieldType>(fieldType);
  TplxFieldProperties props;
  props.CubeFieldName = fieldName;
  props.CubeFieldDisplayLabel = caption;
  props.NullStr = plxResources().Get("sNULL");
  // Overrides the struct's default, which is true.
  props.CaseSensitive = false;
  props.DataType = plFieldTypeToDataType(columnType);
  props.Saved = true;
  props.CalculateAfterAll = false;
  TplxCommonField* field = plxField(*this, AddStreamField(props));

  TplxOldSavedCubeFieldPropeties old;
  // Two mappings start from the same column type: DataType above describes the new field, VarType
  // says how the old file stored its values.
  old.VarType = plxOldFieldTypeToVarType(columnType);
  old.DateType = static_cast<TplxDateType>(dateType);
  old.TimeType = static_cast<TplxTimeType>(timeType);
  field->SetOldSavedCubeField(old);

  if (useFormatStr || useOwnFormat) {
    // Starts from a copy of the field's present format, so settings the record does not carry keep
    // their values. A 3.1 record, for instance, replaces only the format text and leaves the kind
    // and separator alone.
    const TplxFormat* current = field->GetDisplayFormat();
    TplxFormat format = current ? TplxFormat(*current) : TplxFormat();
    if (useOwnFormat) {
      format.TypeFormat().SetKind(static_cast<TplxFormatKind>(formatKind));
      format.TypeFormat().SetDecSeparator(decSeparator);
    }
    // The text has been read in both cases, since each version with a format kind (3.2 and later)
    // also has the text (3.1 and later).
    format.TypeFormat().SetFormatStr(formatStr);
    field->SetDisplayFormat(format);
  }
  if (Cube()) Cube()->AddOldSavedField(field);
}
