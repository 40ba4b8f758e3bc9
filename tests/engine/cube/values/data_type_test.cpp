/*
 * Pins the tables that describe the engine's data types, so that a reordered enum or a misplaced
 * entry shows up as a failed test. One test walks the types by number, creates a processor for
 * each from its map entry and compares the two with the bucket size table, then spot-checks names,
 * variant types and type sets. The other goes from database field types to data types, by fixed
 * ordinals and by a total count.
 */
#include "engine/cube/values/data_type.h"

#include <gtest/gtest.h>

#include "engine/cube/values/data_type_processor.h"
#include "tests/engine/cube/test_support.h"

namespace {

using plat::VarType;
using plat::db::FieldType;

TEST(DataType, TablesAgreeWithTheProcessorMap) {
  // Declared outside the loop so that it outlives the processors, which keep a pointer to it.
  plx_test::FakeOwner owner;
  for (int i = 0; i < cplDataTypeCount; ++i) {
    const auto t = static_cast<TplxDataType>(i);
    const TplxDataTypeProcessorClass& c = cplProcessorMap(t);
    EXPECT_EQ(c.DataType, t) << i;
    auto p = c.Create(&owner);
    EXPECT_EQ(p->DataType(), t) << i;
    EXPECT_EQ(p->HashBucketSize(), cHashBucketSize[t]) << i;
    EXPECT_EQ(p->GetSize(), c.Size) << i;
    // Compared by address: a processor must refer to the map's own entry, not to an equal copy.
    EXPECT_EQ(&p->ClassType(), &c) << i;
    EXPECT_EQ(p->Owner(), &owner);
  }
  // Literal numbers, because the loop above would still pass if enum and tables were renumbered
  // together.
  EXPECT_EQ(static_cast<int>(pldt_BCD), 11);
  EXPECT_EQ(static_cast<int>(pldt_ShortInteger), 18);
  EXPECT_EQ(EnumToName(pldt_WideString), "pldt_WideString");
  EXPECT_EQ(NameToEnum<TplxDataType>("pldt_Currency"), pldt_Currency);
  EXPECT_EQ(cplDataTypeNames[pldt_TimeStamp], "TimeStamp");
  EXPECT_EQ(cplDataTypeNames[pldt_ShortInteger], "ShortInteger");
  EXPECT_EQ(cplProcessorMap(pldt_Currency).ClassName, "TplxCurrencyDTP");
  EXPECT_EQ(cplProcessorMap(pldt_Error).ClassName, "TplxNotImplementedDTP");
  EXPECT_EQ(cplProcessorMap(pldt_Date).ClassName, "TplxDateDTP");
  EXPECT_EQ(DataTypeToVarType(pldt_String), VarType::String);
  EXPECT_EQ(static_cast<int>(DataTypeToVarType(pldt_String)), 256);
  EXPECT_EQ(DataTypeToVarType(pldt_WideString), VarType::OleStr);
  EXPECT_EQ(DataTypeToVarType(pldt_BCD), VarType::Double);
  EXPECT_EQ(DataTypeToVarType(pldt_TimeStamp), VarType::Date);
  EXPECT_EQ(DataTypeToVarType(pldt_NotImplemented), VarType::Error);
  EXPECT_EQ(DataTypeToVarType(pldt_ShortInteger), VarType::ShortInt);
  EXPECT_EQ(cHashBucketSize[pldt_TimeStamp], 251);
  EXPECT_EQ(cHashBucketSize[pldt_Byte], 256);
  EXPECT_EQ(cHashBucketSize[pldt_Boolean], 65521);
  EXPECT_TRUE(plxDateTypes.Contains(pldt_Date));
  EXPECT_FALSE(plxDateTypes.Contains(pldt_Time));
  EXPECT_TRUE(plxTimeTypes.Contains(pldt_Time));
  EXPECT_TRUE(plxTimeTypes.Contains(pldt_TimeStamp));
  EXPECT_FALSE(plxTimeTypes.Contains(pldt_Integer));
}

TEST(DataType, FieldTypeMappingKeepsItsOrdinals) {
  struct Case {
    int ordinal;
    TplxDataType type;
  };
  // Several ordinals may share a type: 1, 16, 18 and 23 all give pldt_String.
  const Case cases[] = {
      {0, pldt_NotImplemented},  {1, pldt_String},
      {2, pldt_SmallInteger},    {5, pldt_Boolean},
      {7, pldt_Currency},        {11, pldt_DateTime},
      {12, pldt_NotImplemented}, {14, pldt_Integer},
      {15, pldt_NotImplemented}, {16, pldt_String},
      {18, pldt_String},         {23, pldt_String},
      {24, pldt_WideString},     {25, pldt_LargeInteger},
      {36, pldt_TimeStamp},      {37, pldt_BCD},
      {38, pldt_NotImplemented}, {39, pldt_NotImplemented},
      {40, pldt_NotImplemented}, {42, pldt_NotImplemented},
      {43, pldt_ShortInteger},   {44, pldt_Byte},
      {45, pldt_NotImplemented}, {51, pldt_Single},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cplFieldTypeToDataType[c.ordinal], c.type) << c.ordinal;
    EXPECT_EQ(plFieldTypeRealized(static_cast<FieldType>(c.ordinal)), c.type != pldt_NotImplemented)
        << c.ordinal;
  }
  // The cases above hold 16 realized ordinals; the total of 22 also guards those not listed.
  int realized = 0;
  for (int i = 0; i < plat::db::kFieldTypeCount; ++i)
    realized += plFieldTypeRealized(static_cast<FieldType>(i)) ? 1 : 0;
  EXPECT_EQ(realized, 22);  // the other 30 are not loaded
  // Ordinal 200 lies past the 52 known field types, so the function must answer without indexing
  // the table.
  EXPECT_EQ(plFieldTypeToDataType(static_cast<FieldType>(200)), pldt_NotImplemented);
}

}  // namespace
