/*
 * Table-driven checks of plFieldClassCategory, which sorts a field type and a field class into
 * get-data, value or error, and of plFieldClassCanGetData, which looks at the class name alone.
 * The test builds its own classes, each pointing at a parent, so that ancestry and name can vary
 * independently of each other.
 */
#include "engine/cube/source/field_class.h"

#include <gtest/gtest.h>

namespace {

using plat::db::FieldClass;
using plat::db::FieldType;

TEST(FieldClassCategory, Rule) {
  const FieldClass& integer = plat::db::IntegerFieldClass();
  // Classes an application or a data-access library may declare.
  const FieldClass myInteger{"TMyIntegerField", &integer};
  const FieldClass fibInteger{"TFIBIntegerField", &integer};
  // The parent is the root, so ancestry does not link this class to the integer one; only its name
  // can earn plfcc_GetData. The equally unrelated string class gets plfcc_Error for ftInteger.
  const FieldClass otherInteger{"tintegerfield", &plat::db::RootFieldClass()};
  const FieldClass myMemo{"TMyMemoField", plat::db::DefaultFieldClass(FieldType::ftMemo)};
  struct Case {
    FieldType type;
    const FieldClass* cls;
    // Expected results for a third argument of true, then false. Only myInteger tells them apart:
    // it descends from the default class under an unlisted name, so it drops from plfcc_GetData to
    // plfcc_Value.
    TplxFieldClassCategory inherited, notInherited;
  };
  const Case cases[] = {
      {FieldType::ftString, &plat::db::StringFieldClass(), plfcc_GetData, plfcc_GetData},
      {FieldType::ftMemo, plat::db::DefaultFieldClass(FieldType::ftMemo), plfcc_Error,
       plfcc_Error},  // blob class, though a text type
      {FieldType::ftMemo, &myMemo, plfcc_Error, plfcc_Error},
      {FieldType::ftInteger, &myInteger, plfcc_GetData, plfcc_Value},
      {FieldType::ftInteger, &fibInteger, plfcc_GetData, plfcc_GetData},    // listed name
      {FieldType::ftInteger, &otherInteger, plfcc_GetData, plfcc_GetData},  // name ignoring case
      {FieldType::ftInteger, &plat::db::StringFieldClass(), plfcc_Error, plfcc_Error},  // unrelated
      {FieldType::ftSmallint, &integer, plfcc_Error, plfcc_Error},  // the default class's base
      {FieldType::ftBytes, plat::db::DefaultFieldClass(FieldType::ftBytes), plfcc_Error,
       plfcc_Error},                                               // type not realized
      {FieldType::ftUnknown, &integer, plfcc_Error, plfcc_Error},  // no default class
  };
  for (const Case& k : cases) {
    ASSERT_NE(k.cls, nullptr);
    EXPECT_EQ(plFieldClassCategory(k.type, *k.cls, true), k.inherited) << k.cls->Name;
    EXPECT_EQ(plFieldClassCategory(k.type, *k.cls, false), k.notInherited) << k.cls->Name;
  }
}

TEST(FieldClassCategory, ListedClassNames) {
  EXPECT_TRUE(plFieldClassCanGetData("TIBStringField"));
  EXPECT_TRUE(plFieldClassCanGetData("tibofloatfield"));
  EXPECT_FALSE(plFieldClassCanGetData("TIBOFloatFieldX"));
  EXPECT_FALSE(plFieldClassCanGetData("TStringField"));
}

}  // namespace
