#pragma once
// The field schema document "CubeFields" that every cube file carries, the
// positional check run before a second cube file is appended, and the field
// records of legacy cube files.
//
// Document: root "CubeFields" ("version" 2, "timestamp"), one "Fields" child
// with one "Field" per field; a field with sub-fields has one nested "Fields".
// Empty lists are not written. In a stream the document is an int32 byte
// length followed by the document's bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/cube/base/xml.h"
#include "platform/db/field_type.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

class TplxFields;

inline constexpr std::int32_t cplFieldSchemaVersion = 2;

// The whole document, with the given time stamp (a date-time number).
void plxSaveFieldSchema(const TplxFields& AFields, TplxXMLDocument& XMLDoc, double ATimeStamp);

// One value of a legacy cube file stored in the given variant kind.
plat::Variant plxReadOldVariant(plat::Stream& AStream, plat::VarType AVarType);
// The variant kind legacy cube files store a column of the field type in.
plat::VarType plxOldFieldTypeToVarType(plat::db::FieldType AFieldType);
// uint16 byte count and that many bytes in the single-byte code page.
std::string plxReadOldString(plat::Stream& AStream);
