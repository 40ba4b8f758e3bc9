/*
 * Fixes the ordinal of each field type and turns a type back into its spelling by using that
 * ordinal as an index into a name table. The enumeration, the count and the table depend on one
 * another: a type added at the end needs a higher count and a name in the matching place.
 */
#pragma once
// Field types of the data-set interface. The ordinals are stored in files and
// index the engine's type-mapping tables: never reorder or renumber.

#include <cstdint>
#include <string_view>

namespace plat::db {

enum class FieldType : std::uint8_t {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
  ftTimeStamp = 36,
  ftFMTBcd = 37,
  ftFixedWideChar = 38,
  ftWideMemo = 39,
  ftOraTimeStamp = 40,
  ftOraInterval = 41,
  ftLongWord = 42,
  ftShortint = 43,
  ftByte = 44,
  ftExtended = 45,
  ftConnection = 46,
  ftParams = 47,
  ftStream = 48,
  ftTimeStampOffset = 49,
  ftObject = 50,
  ftSingle = 51,
};

// One more than the highest ordinal, ftSingle = 51, so the ordinals 0 to 51 all index the name
// table.
inline constexpr int kFieldTypeCount = 52;

// The type's name as the enumeration spells it ("ftString").
constexpr std::string_view FieldTypeName(FieldType t) {
  // Laid out in ordinal order, five to a row: ftBlob = 15 opens the fourth row. A swapped pair
  // would still compile and give wrong names.
  constexpr std::string_view names[kFieldTypeCount] = {
      "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
      "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
      "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
      "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
      "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
      "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
      "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
      "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
      "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",      "ftByte",
      "ftExtended",     "ftConnection",  "ftParams",   "ftStream",        "ftTimeStampOffset",
      "ftObject",       "ftSingle"};
  const auto i = static_cast<int>(t);
  // A number cast to the enumeration can lie past the end, such as 60, and gets an empty name. The
  // underlying type is unsigned, so there is no negative case.
  return i < kFieldTypeCount ? names[i] : std::string_view{};
}

}  // namespace plat::db
