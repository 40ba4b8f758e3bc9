/*
 * Gives the cube and slice code its common vocabulary: enumerations, small plain records, constant
 * tables and a few short helpers. The enumerations tie the rest together, because ordinals index
 * the caption, prefix, size and comparison tables further down, and values form the sets of
 * aggregates and display modes. A change to an enumeration therefore has to be carried through to
 * the tables and sets built on it. The records keep whatever they are given and do not check
 * ranges or order.
 */
#pragma once
// Enumerations, records and constant tables shared by the cube and slice
// engines. Enumerations are stored in documents by their value names
// (EnumToName / NameToEnum) and in binary streams by their ordinals, so the
// order of the values below is part of the file formats.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/enum_names.h"
#include "platform/rtl/variant.h"

// ---------------------------------------------------------------- enumerations

// The value types of cube fields. Documents store a type by its value name
// ("pldt_String", EnumToName); the ordinals index the tables of
// values/data_type.h and are kept in files: never reorder.
PLX_ENUM(TplxDataType, std::uint8_t, pldt_Error, pldt_NotImplemented, pldt_Integer, pldt_Byte,
         pldt_Word, pldt_DateTime, pldt_Date, pldt_Time, pldt_SmallInteger, pldt_LargeInteger,
         pldt_Double, pldt_BCD, pldt_String, pldt_WideString, pldt_Boolean, pldt_Currency,
         pldt_TimeStamp, pldt_Single, pldt_ShortInteger);
using TplxDataTypeSet = plxSet<TplxDataType>;

inline constexpr int cplDataTypeCount = EnumCount<TplxDataType>();
// Adding or removing a type fails here at compile time, before tables indexed by the ordinal can
// fall out of step unnoticed.
static_assert(cplDataTypeCount == 19);

PLX_ENUM(TplxVarType, std::uint8_t, plvtString, plvtOrdinal, plvtFloat, plvtDate);

// Four tables below are indexed by this ordinal: cplSizeOfDatePath, cplHashSizeOfDatePath,
// DateLabelPrefixTable and DateNamePrefixTable. A new value needs an entry in each, because their
// length of 8 is written out and does not follow the enumeration.
PLX_ENUM(TplxDateType, std::uint8_t, odt_None, odt_Year, odt_Month, odt_Day, odt_DayOfWeek,
         odt_Quarter, odt_WeekNumber, odt_DayOfYear);
using TplxDateTypes = plxSet<TplxDateType>;

PLX_ENUM(TplxTimeType, std::uint8_t, ott_None, ott_Hour, ott_Minute, ott_Second, ott_Millisecond);
using TplxTimeTypes = plxSet<TplxTimeType>;

PLX_ENUM(TplxMonthDisplayFormat, std::uint8_t, mdf_Long, mdf_Short, mdf_Custom);
PLX_ENUM(TplxWeekDayDisplayFormat, std::uint8_t, wddf_Long, wddf_Short, wddf_Custom);
PLX_ENUM(TplxQuarterDisplayFormat, std::uint8_t, qdf_System, qdf_Custom);
PLX_ENUM(TplxWeekNumberDisplayFormat, std::uint8_t, wndf_System, wndf_Custom);
// plsd_Asc is 0 and plsd_Desc is 1, the row numbers of plxCompareHelperDirection; swapping them
// would reverse the results read from that table.
PLX_ENUM(TplxSortDirection, std::uint8_t, plsd_Asc, plsd_Desc);
PLX_ENUM(TplxTotalPosition, std::uint8_t, pltp_Before, pltp_After, pltp_Hide);
PLX_ENUM(TplxShowTotalAs, std::uint8_t, sta_AsTotal, sta_AsParentValue, sta_AsTotalWithParentValue);
PLX_ENUM(TplxCheckState, std::uint8_t, csUnchecked, csChecked, csGrayed);

PLX_ENUM(TplxZoneRestriction, std::uint8_t, zrDontMoveItems, zrDontShowPopupMenu,
         zrDontEditItemProperties);
using TplxZoneRestrictions = plxSet<TplxZoneRestriction>;

PLX_ENUM(TplxDragPosition, std::uint8_t, pldpBefore, pldpAfter);
PLX_ENUM(TplxAttributeType, std::uint8_t, plxsft_Reference, plxsft_Custom, plxsft_Date,
         plxsft_Time);
PLX_ENUM(TplxCaseSensitive, std::uint8_t, cs_Default, cs_Sensitive, cs_InSensitive);

// rf_None comes last here, unlike odt_None or af_None: a zero-initialised region is rf_Page, so
// the absence of a region has to be set explicitly.
PLX_ENUM(TplxRegionOfField, std::uint8_t, rf_Page, rf_CapXAx, rf_CapYAx, rf_CapFacts, rf_None);
using TplxRegionsOfField = plxSet<TplxRegionOfField>;

PLX_ENUM(TplxFieldsOrder, std::uint8_t, plfloByDataSet, plfloByFieldName, plfloByFieldDisplayLabel,
         plfloCustom);
PLX_ENUM(TplxTotalsConflictResolve, std::uint8_t, tcrEmptyValue, tcrUseXAxis, tcrUseYAxis);

PLX_ENUM(TplxTypeOfCellInAxis, std::uint8_t, tca_GrandTotalExpanded, tca_GrandTotalCollapsed,
         tca_GrandTotal, tca_StartTotal, tca_Empty, tca_EmptySubGroup, tca_GroupExpanded,
         tca_Collapsed_GroupCollapsed, tca_Expanded_GroupCollapsed, tca_CollapsedSingle,
         tca_ExpandedSingle, tca_CollapsedSimple, tca_ExpandedSimple);

PLX_ENUM(TplxPropertyOfCellAxis, std::uint8_t, pca_Simple, pca_GrandTotal, pca_GroupValue,
         pca_LastLevel, pca_StartTotal, pca_Expanded, pca_Collapsed, pca_HExpanded, pca_HCollapsed,
         pca_GExpanded, pca_GCollapsed, pca_GSingle, pca_Empty, pca_EmptySubGroup, pca_Sort,
         pca_TreeMeasureCell, pca_TreeCellWithMeasure, pca_Other, pca_MeasureCell);
using TplxPropertiesOfCellAxis = plxSet<TplxPropertyOfCellAxis>;

PLX_ENUM(TplxScrollParam, std::uint8_t, spMin, spMax, spPosition, spSmallChange, spLargeChange);
PLX_ENUM(TplxUVFilterType, std::uint8_t, uvft_None, uvft_Single, uvft_Set);

PLX_ENUM(TplxItemForStoreWithSlice, std::uint8_t, plxiss_Groups, plxiss_Filters, plxiss_Charts);
using TplxItemsForStoreWithSlice = plxSet<TplxItemForStoreWithSlice>;

PLX_ENUM(TplxProgressType, std::uint8_t, plxpExporting, plxpFetchingData);

PLX_ENUM(TplxThemeGradientDirection, std::uint8_t, tgdNone, tgdHorizontal, tgdVertical,
         tgdHorizontalCenter, tgdVerticalCenter, tgdDiagonal1, tgdDiagonal2, tgdDiagonal1Center,
         tgdDiagonal2Center, tgdCorner1, tgdCorner2, tgdCorner3, tgdCorner4, tgdCenter);
PLX_ENUM(TplxHighlightApplyToEnum, std::uint8_t, hatCells, hatTotals, hatGrandTotal);
// How the drawing code shows a cell, a header's sort mark, the buttons of a
// header and the expand button of a tree level. Never stored.
PLX_ENUM(TplxThemeCellState, std::uint8_t, tcsNormal, tcsHot, tcsPressed, tcsSelected, tcsFocused,
         tcsDisabled);
// Ascending is 1 here but 0 in TplxSortDirection, so the two must be converted value by value and
// not by a cast.
PLX_ENUM(TplxThemeSortType, std::uint8_t, tstNone, tstAscending, tstDescending);
PLX_ENUM(TplxThemeButtonOption, std::uint8_t, tboSort, tboFilter, tboExpand, tboCollapse);
using TplxThemeButtonOptions = plxSet<TplxThemeButtonOption>;
PLX_ENUM(TplxTreeButtonKind, std::uint8_t, tbkNone, tbkExpand, tbkCollapse);

// The ordinal picks the entry in sFuncCaptions and sFuncLabels: af_Median is 17 and gives
// "sMedianCaption" and "sMedianPrefix". A new aggregate belongs at the end, with an entry added to
// both tables and a decision for each aggregate set below.
PLX_ENUM(TplxAgrFunc, std::uint8_t, af_None, af_Sum, af_Count, af_Min, af_Max, af_Avg, af_Mul,
         af_Variance, af_StdDev, af_VarianceS, af_StdDevS, af_Formula, af_CountOfUnique,
         af_FirstValue, af_ListOfUnique, af_LastValue, af_FormulaDetail, af_Median,
         af_WeightedMean);
using TplxSetAgrFunc = plxSet<TplxAgrFunc>;
// The aggregate chosen for a selected grid area: one value, not a set.
using TplxSelAgrFunc = TplxAgrFunc;

// Apart from da_Value, each mode is in exactly one of da_Percents and da_Ranks; a new mode has to
// be put in the right set, or tests against the sets miss it.
PLX_ENUM(TplxDisplayAs, std::uint8_t, da_Value, da_RowPercentTotal, da_ColPercentTotal,
         da_RowPercentLevel, da_ColPercentLevel, da_GrandTotalPercent, da_RowRank, da_ColRank);
using TplxDisplayAsSet = plxSet<TplxDisplayAs>;

PLX_ENUM(TplxCalcScriptType, std::uint8_t, cst_MeasureFormula, cst_MeasureFormulaDetail,
         cst_MeasureFilter);
PLX_ENUM(TplxTopType, std::uint8_t, ttMax, ttMin);

// ---------------------------------------------------------------- records

struct TplxDataPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const TplxDataPoint&) const = default;
};

// Nothing orders the corners: Left may exceed Right, and two rectangles that span the same area
// with swapped corners compare unequal. Code that needs Left <= Right has to arrange it itself.
struct TplxDataRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  TplxDataPoint LeftTop() const { return {Left, Top}; }
  TplxDataPoint BottomRight() const { return {Right, Bottom}; }
  void SetLeftTop(TplxDataPoint p) {
    Left = p.x;
    Top = p.y;
  }
  void SetBottomRight(TplxDataPoint p) {
    Right = p.x;
    Bottom = p.y;
  }
  bool operator==(const TplxDataRect&) const = default;
};

// Rect, Start and Last are independent values; setting one leaves the others as they are, so they
// have to be updated together wherever they are meant to agree.
struct TplxGridSelection {
  TplxDataRect Rect;
  TplxDataPoint Start;
  TplxDataPoint Last;
  bool Fixed = false;
};

// Count is separate from PointerArray.size() and does not follow changes to the vector. The vector
// owns only the pointers: destroying the record does not free what they point to.
struct TplxRecPointerArray {
  std::vector<void*> PointerArray;
  std::int32_t Count = 0;
};

// The fields do not follow the order of TplxDateType: DayOfYear stands before WeekNumber and
// Quarter here, but after them there. Pick a part by its name, not by the ordinal.
struct TplxDatePaths {
  std::uint16_t Year = 0;
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
  std::uint16_t DayOfWeek = 0;
  std::uint16_t DayOfYear = 0;
  std::uint16_t WeekNumber = 0;
  std::uint16_t Quarter = 0;
  // Under ISO 8601 the first days of January can belong to the last week of the previous year, so
  // Year cannot stand in for the year of the week.
  std::uint16_t YearOfWeek = 0;
};

struct TplxTimePaths {
  std::uint16_t Hour = 0;
  std::uint16_t Minute = 0;
  std::uint16_t Second = 0;
  std::uint16_t Millisecond = 0;
};

struct TplxDateTimeConsts {
  bool DayOfWeekISO8601 = false;
  bool WeekNumberISO8601 = false;
};

// Compare two list indexes / two items: negative, zero or positive.
using TplxIntegerCompare = std::function<int(std::int32_t, std::int32_t)>;
using TplxSortPointerCompare = std::function<int(void*, void*)>;

// ---------------------------------------------------------------- constants

inline constexpr TplxSetAgrFunc VarianceFuncs{af_Variance, af_StdDev, af_VarianceS, af_StdDevS};
// For these a result for the whole cannot be worked out from the results of its parts: {a, b} and
// {b, c} have 2 unique values each, but 3 together and not 4. All three are in RestrucFuncs too.
inline constexpr TplxSetAgrFunc FinalFuncs{af_CountOfUnique, af_ListOfUnique, af_Median};
// Averages do not combine either: 1.5 for {1, 2} and 6 for {6} average to 3.75, but the whole
// gives 3. af_FormulaDetail is a member and af_Formula is not.
inline constexpr TplxSetAgrFunc RestrucFuncs{
    af_Avg,           af_Variance,     af_StdDev,        af_VarianceS, af_StdDevS,
    af_CountOfUnique, af_ListOfUnique, af_FormulaDetail, af_Median,    af_WeightedMean};
inline constexpr TplxSetAgrFunc ScriptFuncs{af_Formula, af_FormulaDetail};
inline constexpr TplxSetAgrFunc CanDistinctFuncs{af_Sum,       af_Count,    af_Avg,
                                                 af_Mul,       af_Variance, af_StdDev,
                                                 af_VarianceS, af_StdDevS,  af_WeightedMean};
inline constexpr TplxSetAgrFunc CanCreateAllCellsFuncs{af_Formula};
inline constexpr TplxSetAgrFunc ExtraFuncs{af_WeightedMean};

inline constexpr TplxDisplayAsSet da_Percents{da_RowPercentTotal, da_ColPercentTotal,
                                              da_RowPercentLevel, da_ColPercentLevel,
                                              da_GrandTotalPercent};
inline constexpr TplxDisplayAsSet da_Ranks{da_RowRank, da_ColRank};

// String-table keys of each aggregate's caption and label prefix.
inline constexpr std::array<std::string_view, 19> sFuncCaptions{"",
                                                                "sSumCaption",
                                                                "sCountCaption",
                                                                "sMinCaption",
                                                                "sMaxCaption",
                                                                "sAvgCaption",
                                                                "sMulCaption",
                                                                "sVarianceCaption",
                                                                "sStdDevCaption",
                                                                "sVarianceSCaption",
                                                                "sStdDevSCaption",
                                                                "sFuncCaption",
                                                                "sCountOfUniqueCaption",
                                                                "sFirstValue",
                                                                "sListOfUniqueCaption",
                                                                "sLastValue",
                                                                "sFuncDetCaption",
                                                                "sMedianCaption",
                                                                "sWeightedMeanCaption"};
// Both tables must keep the order of TplxAgrFunc. The keys cannot be built from a pattern: the
// captions of the first and last value are "sFirstValue" and "sLastValue", without the suffix that
// other captions have.
inline constexpr std::array<std::string_view, 19> sFuncLabels{"",
                                                              "sSumPrefix",
                                                              "sCountPrefix",
                                                              "sMinPrefix",
                                                              "sMaxPrefix",
                                                              "sAvgPrefix",
                                                              "sMulPrefix",
                                                              "sVariancePrefix",
                                                              "sStdDevPrefix",
                                                              "sVarianceSPrefix",
                                                              "sStdDevSPrefix",
                                                              "sFuncPrefix",
                                                              "sCountOfUniquePrefix",
                                                              "sFirstValuePrefix",
                                                              "sListOfUniquePrefix",
                                                              "sLastValuePrefix",
                                                              "sFuncDetPrefix",
                                                              "sMedianPrefix",
                                                              "sWeightedMeanPrefix"};

// Bit i of a byte, and its complement.
inline constexpr std::array<std::uint8_t, 8> BitmapSet{1, 2, 4, 8, 16, 32, 64, 128};
// Or-ing with BitmapSet sets a bit and and-ing with BitmapUnSet clears it: for number 13, byte 13
// / 8 = 1 and bit 13 % 8 = 5 give the masks 32 and 223.
inline constexpr std::array<std::uint8_t, 8> BitmapUnSet{254, 253, 251, 247, 239, 223, 191, 127};

// Bytes per stored date / time part, and bytes of each part's presence bitmap.
inline constexpr std::array<std::uint8_t, 8> cplSizeOfDatePath{0, 2, 1, 1, 1, 1, 1, 2};
// Hours, minutes and seconds stay below 256 and fit one byte; milliseconds reach 999 and need two.
inline constexpr std::array<std::uint8_t, 5> cplSizeOfTimePath{0, 1, 1, 1, 2};
// With one bit for each possible value, 512 bytes have room for 4096 different years, and 46 bytes
// hold 368 bits for the up to 366 days of a year.
inline constexpr std::array<std::uint16_t, 8> cplHashSizeOfDatePath{0, 512, 2, 4, 1, 1, 26, 46};
// 125 bytes are exactly 1000 bits, enough for milliseconds 0 to 999.
inline constexpr std::array<std::uint16_t, 5> cplHashSizeOfTimePath{0, 4, 8, 8, 125};

// String-table keys of date and time part captions, and the prefixes of their
// field names. The prefixes are part of stored field names: "#DayOfWeeek_" is
// spelled that way in every existing file.
inline constexpr std::array<std::string_view, 8> DateLabelPrefixTable{"",
                                                                      "SYearPrefix",
                                                                      "SMonthPrefix",
                                                                      "SDayPrefix",
                                                                      "SDayOfWeekPrefix",
                                                                      "SQuarterPrefix",
                                                                      "SWeekNumberPrefix",
                                                                      "SDayOfYearPrefix"};
inline constexpr std::array<std::string_view, 8> DateNamePrefixTable{
    "", "#Year_", "#Month_", "#Day_", "#DayOfWeeek_", "#Quarter_", "#WeekNumber_", "#DayOfYear_"};
inline constexpr std::array<std::string_view, 5> TimeLabelPrefixTable{
    "", "SHourPrefix", "SMinutePrefix", "SSecondPrefix", "SMillisecondPrefix"};
inline constexpr std::array<std::string_view, 5> TimeNamePrefixTable{"", "#Hour_", "#Minute_",
                                                                     "#Second_", "#Millisecond_"};

// Indexed by "first value is greater than the second".
inline constexpr std::array<int, 2> plxCompareHelper{-1, 1};
// The same per sort direction.
inline constexpr std::array<std::array<int, 2>, 2> plxCompareHelperDirection{{{-1, 1}, {1, -1}}};

// State bits of axis nodes.
inline constexpr std::uint8_t stDefault = 0;
// Each state has its own power of two, so several can be combined in one byte; stDefault is the
// absence of them all.
inline constexpr std::uint8_t stDimCollapsed = 1;
inline constexpr std::uint8_t stVisible = 2;
inline constexpr std::uint8_t stGExpanded = 4;
inline constexpr std::uint8_t stZero = 8;
inline constexpr std::uint8_t stHidden = 16;
// This is stZero + stHidden, 8 + 16: masking a state with it gives nonzero when either bit or both
// are set. It must change along with those two.
inline constexpr std::uint8_t stZeroOrHidden = 24;

// ---------------------------------------------------------------- helpers

// The text of a value as the platform converts it; Null gives "".
inline std::string plxVarToStr(const plat::Variant& v) {
  return plat::VarToStr(v);
}

// Compares instead of subtracting, since the difference of two 64-bit values can overflow or lose
// its sign when narrowed to int. Unlike plxCompareHelper it gives 0 for equal values.
constexpr int plxIntCompare(std::int64_t a, std::int64_t b) {
  return a == b ? 0 : (a < b ? -1 : 1);
}

constexpr TplxDataRect plxDataRect(std::int32_t left, std::int32_t top, std::int32_t right,
                                   std::int32_t bottom) {
  // The values are matched to the record's fields by position, so reordering those fields would
  // silently swap edges here.
  return {left, top, right, bottom};
}
constexpr TplxDataPoint plxDataPoint(std::int32_t x, std::int32_t y) {
  return {x, y};
}
constexpr bool plxEqualDataPoint(TplxDataPoint a, TplxDataPoint b) {
  return a.x == b.x && a.y == b.y;
}
