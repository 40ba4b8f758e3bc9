/*
 * Checks how plFieldClassCategory sorts a field type and a field class into get-data, value or
 * error. Classes supplies a small inheritance tree, the default class of a type and the blob base
 * class, which the rule consults. The second test covers the lookup by class name on its own.
 */
#include "engine/cube/field_class.h"

#include <gtest/gtest.h>

namespace {

using plat::db::FieldType;

// A small field-class tree like a data-access layer has.
struct Classes : TplxFieldClasses {
  TplxFieldClass field{"TField", nullptr};
  TplxFieldClass string{"TStringField", &field};
  TplxFieldClass numeric{"TNumericField", &field};
  TplxFieldClass integer{"TIntegerField", &numeric};
  TplxFieldClass myInteger{"TMyIntegerField", &integer};
  TplxFieldClass fibInteger{"TFIBIntegerField", &integer};
  // Matches integer by name when case is ignored, yet is neither that object nor derived from it.
  TplxFieldClass otherInteger{"tintegerfield", &numeric};  // same name, another class
  TplxFieldClass blob{"TBlobField", &field};
  TplxFieldClass memo{"TMemoField", &blob};
  TplxFieldClass bytes{"TBytesField", &field};

  const TplxFieldClass* DefaultFieldClass(FieldType t) const override {
    switch (t) {
      case FieldType::ftString:
        return &string;
      case FieldType::ftInteger:
        return &integer;
      case FieldType::ftMemo:
        return &memo;
      case FieldType::ftBytes:
        return &bytes;
      default:
        // Types without a default class end here, such as the ftSmallint case below.
        return nullptr;
    }
  }
  const TplxFieldClass& BlobFieldClass() const override { return blob; }
};

TEST(FieldClassCategory, Rule) {
  Classes c;
  struct Case {
    FieldType type;
    const TplxFieldClass* cls;
    TplxFieldClassCategory inherited, notInherited;
  };
  const Case cases[] = {
      {FieldType::ftString, &c.string, plfcc_GetData, plfcc_GetData},
      {FieldType::ftMemo, &c.memo, plfcc_Error, plfcc_Error},  // blob class, though a text type
      {FieldType::ftInteger, &c.myInteger, plfcc_GetData, plfcc_Value},
      {FieldType::ftInteger, &c.fibInteger, plfcc_GetData, plfcc_GetData},    // listed name
      {FieldType::ftInteger, &c.otherInteger, plfcc_GetData, plfcc_GetData},  // name ignoring case
      {FieldType::ftInteger, &c.string, plfcc_Error, plfcc_Error},            // unrelated class
      {FieldType::ftBytes, &c.bytes, plfcc_Error, plfcc_Error},               // type not realized
      {FieldType::ftSmallint, &c.integer, plfcc_Error, plfcc_Error},          // no default class
  };
  // Every case runs with the inheritance flag on and off. The flag matters just for myInteger,
  // which derives from the default integer class: get-data with it, value without it.
  for (const Case& k : cases) {
    const TplxFieldClassQuery q{k.type, *k.cls};
    EXPECT_EQ(plFieldClassCategory(q, c, true), k.inherited) << k.cls->Name;
    EXPECT_EQ(plFieldClassCategory(q, c, false), k.notInherited) << k.cls->Name;
  }
}

TEST(FieldClassCategory, ListedClassNames) {
  EXPECT_TRUE(plFieldClassCanGetData("TIBStringField"));
  EXPECT_TRUE(plFieldClassCanGetData("tibofloatfield"));
  // The whole name has to match, so one extra letter is enough to fail.
  EXPECT_FALSE(plFieldClassCanGetData("TIBOFloatFieldX"));
  // Not a listed name; in the table above this class gets its data as the default class of
  // ftString.
  EXPECT_FALSE(plFieldClassCanGetData("TStringField"));
}

}  // namespace
