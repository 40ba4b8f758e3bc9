/*
 * Checks which field class a column type gets by default, and how a field of a data set compares
 * its own class with that default. Classes form chains through a parent pointer, and InheritsFrom
 * tells whether one class descends from another. The fields under test take their class from the
 * column definition where it names one, otherwise from the column type.
 */
#include "platform/db/field_class.h"

#include <gtest/gtest.h>

#include "platform/db/data_set.h"
#include "platform/db/memory_data_set.h"

namespace plat::db {
namespace {

using enum FieldType;

TEST(FieldClass, DefaultClassesOfTypes) {
  struct Case {
    FieldType Type;
    const char* Name;  // nullptr: no field class
    bool Blob;
  };
  const Case cases[] = {
      {ftString, "TStringField", false},
      {ftFixedChar, "TStringField", false},
      {ftWideString, "TWideStringField", false},
      {ftSmallint, "TSmallintField", false},
      {ftInteger, "TIntegerField", false},
      {ftAutoInc, "TAutoIncField", false},
      {ftLargeint, "TLargeintField", false},
      {ftBoolean, "TBooleanField", false},
      {ftFloat, "TFloatField", false},
      {ftCurrency, "TCurrencyField", false},
      {ftBCD, "TBCDField", false},
      {ftFMTBcd, "TFMTBCDField", false},
      {ftDate, "TDateField", false},
      {ftTime, "TTimeField", false},
      {ftDateTime, "TDateTimeField", false},
      {ftTimeStamp, "TSQLTimeStampField", false},
      {ftBlob, "TBlobField", true},
      {ftMemo, "TMemoField", true},
      {ftFmtMemo, "TMemoField", true},
      {ftWideMemo, "TWideMemoField", true},
      {ftGraphic, "TGraphicField", true},
      {ftUnknown, nullptr, false},
      {ftADT, nullptr, false},
      {ftCursor, nullptr, false},
      {ftVariant, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.Type));
    const FieldClass* cls = DefaultFieldClass(c.Type);
    if (c.Name == nullptr) {
      // Only the yes or no answer is checked for these types. The loop must go on here, since the
      // checks below need a class and a name.
      EXPECT_FALSE(HasDefaultFieldClass(c.Type));
      continue;
    }
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Name, c.Name);
    EXPECT_EQ(cls->InheritsFrom(BlobFieldClass()), c.Blob);
    EXPECT_TRUE(cls->InheritsFrom(RootFieldClass()));
  }
}

TEST(FieldClass, FieldReportsItsClassAgainstTheDefault) {
  // The column definitions are given pointers to these classes, so they are static and outlive the
  // data set. The first descends from the default class of ftInteger, the second straight from the
  // root.
  static const FieldClass kMyInteger{"TMyIntegerField", &IntegerFieldClass()};
  static const FieldClass kStranger{"TStrangerField", &RootFieldClass()};
  MemoryDataSet ds({{"plain", ftInteger},
                    {"derived", ftInteger, 0, "", true, &kMyInteger},
                    {"stranger", ftInteger, 0, "", true, &kStranger},
                    {"memo", ftMemo},
                    {"small", ftSmallint},
                    {"adt", ftADT}});
  const Field& plain = ds.FieldByName("plain");
  EXPECT_EQ(plain.ClassName(), "TIntegerField");
  EXPECT_TRUE(plain.IsDefaultClass());
  // A class counts as inheriting from itself, so the default class passes both checks.
  EXPECT_TRUE(plain.InheritsDefaultClass());
  EXPECT_FALSE(plain.IsBlobClass());

  const Field& derived = ds.FieldByName("derived");
  EXPECT_EQ(derived.ClassName(), "TMyIntegerField");
  EXPECT_FALSE(derived.IsDefaultClass());
  EXPECT_TRUE(derived.InheritsDefaultClass());

  const Field& stranger = ds.FieldByName("stranger");
  EXPECT_FALSE(stranger.IsDefaultClass());
  // TIntegerField is not among the ancestors of this class, though the column type is ftInteger.
  EXPECT_FALSE(stranger.InheritsDefaultClass());

  EXPECT_TRUE(ds.FieldByName("memo").IsBlobClass());
  EXPECT_TRUE(ds.FieldByName("memo").IsDefaultClass());
  // A smallint field is an integer field, but its default class is its own.
  EXPECT_TRUE(ds.FieldByName("small").Class().InheritsFrom(IntegerFieldClass()));
  EXPECT_TRUE(ds.FieldByName("small").IsDefaultClass());
  // A type without fields of its own gets the root class.
  EXPECT_EQ(ds.FieldByName("adt").ClassName(), "TField");
  // ftADT has no default class, so the root class its field gets does not count as one.
  EXPECT_FALSE(ds.FieldByName("adt").IsDefaultClass());
}

}  // namespace
}  // namespace plat::db
