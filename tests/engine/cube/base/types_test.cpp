/*
 * Checks the basic types of the cube engine: conversion between enumeration values and their
 * names, sets built on enumerations, and constant tables. The counts, names and table values are
 * written out here, so a changed enumeration or table shows up as a failure.
 */
#include "engine/cube/base/types.h"

#include <gtest/gtest.h>

namespace {

TEST(Types, EnumerationNamesRoundTrip) {
  EXPECT_EQ(EnumCount<TplxAgrFunc>(), 19);
  EXPECT_EQ(EnumToName(af_WeightedMean), "af_WeightedMean");
  EXPECT_EQ(EnumToName(pltp_After), "pltp_After");
  // A value outside the enumeration gives an empty name instead of raising.
  EXPECT_EQ(EnumToName(static_cast<TplxTotalPosition>(7)), "");
  // Names match in any letter case but must be complete, so "pltp_" gives no value. The form with
  // a second argument returns that argument for an unknown name.
  EXPECT_EQ(NameToEnum<TplxTotalPosition>("PLTP_HIDE"), pltp_Hide);
  EXPECT_EQ(NameToEnum<TplxTotalPosition>("pltp_"), std::nullopt);
  EXPECT_EQ(NameToEnum("bogus", plsd_Desc), plsd_Desc);
  EXPECT_EQ(EnumCount<TplxPropertyOfCellAxis>(), 19);
  EXPECT_EQ(EnumToName(pca_MeasureCell), "pca_MeasureCell");
  EXPECT_EQ(EnumToName(tgdCenter), "tgdCenter");
  EXPECT_EQ(int(tgdCenter), 13);
  // The drawing enumerations are there for the drawing code.
  EXPECT_EQ(NameToEnum<TplxThemeCellState>("tcsPressed"), tcsPressed);
  EXPECT_EQ(NameToEnum<TplxThemeSortType>("tstDescending"), tstDescending);
  EXPECT_TRUE((TplxThemeButtonOptions{tboSort, tboExpand}).Contains(tboExpand));
  EXPECT_EQ(EnumToName(tbkCollapse), "tbkCollapse");
  for (int i = 0; i < EnumCount<TplxTypeOfCellInAxis>(); ++i) {
    const auto v = static_cast<TplxTypeOfCellInAxis>(i);
    EXPECT_EQ(NameToEnum<TplxTypeOfCellInAxis>(EnumToName(v)), v);
  }
}

TEST(Types, Sets) {
  TplxRegionsOfField r{rf_Page, rf_CapFacts};
  EXPECT_TRUE(r.Contains(rf_Page));
  EXPECT_FALSE(r.Contains(rf_CapXAx));
  r.Include(rf_CapXAx);
  r.Exclude(rf_Page);
  EXPECT_EQ(r, (TplxRegionsOfField{rf_CapXAx, rf_CapFacts}));
  // Includes asks whether the whole other set is contained, while Contains asks for one member.
  EXPECT_TRUE(RestrucFuncs.Includes(VarianceFuncs));
  EXPECT_FALSE(CanDistinctFuncs.Contains(af_Min));
  EXPECT_EQ(RestrucFuncs.Count(), 10);
  EXPECT_EQ((da_Percents | da_Ranks).Count(), 7);
}

TEST(Types, StoredTables) {
  EXPECT_EQ(DateNamePrefixTable[odt_DayOfWeek], "#DayOfWeeek_");
  EXPECT_EQ(TimeNamePrefixTable[ott_Millisecond], "#Millisecond_");
  EXPECT_EQ(cplHashSizeOfDatePath[odt_Year], 512);
  EXPECT_EQ(cplSizeOfTimePath[ott_Millisecond], 2);
  EXPECT_EQ(sFuncCaptions[af_FirstValue], "sFirstValue");
  EXPECT_EQ(sFuncLabels[af_WeightedMean], "sWeightedMeanPrefix");
  // The two masks for a bit are complements, so their XOR has all eight bits set.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(BitmapSet[i] ^ BitmapUnSet[i], 0xFF);
  EXPECT_EQ(plxCompareHelperDirection[plsd_Desc][1], -1);
  EXPECT_EQ(plxIntCompare(3, 5), -1);
  EXPECT_TRUE(plxEqualDataPoint(plxDataRect(1, 2, 3, 4).BottomRight(), plxDataPoint(3, 4)));
}

}  // namespace
