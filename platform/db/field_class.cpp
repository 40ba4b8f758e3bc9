/*
 * Holds a fixed tree of field class records, linked from child to parent, and maps field types to
 * them. A class is identified by the address of its record, not by its name: the accessors and
 * DefaultFieldClass hand out the records themselves, and InheritsFrom compares addresses while it
 * climbs the Parent links. The records live as long as the program, so callers may keep the
 * references and pointers but never free them.
 */
#include "platform/db/field_class.h"

namespace plat::db {

// A class counts as inheriting from itself. A copy of a record is a different class even with the
// same name, so always pass the original as `base`. The climb ends at the null Parent of the root.
bool FieldClass::InheritsFrom(const FieldClass& base) const {
  for (const FieldClass* c = this; c != nullptr; c = c->Parent) {
    if (c == &base) return true;
  }
  return false;
}

namespace {

// Built-in hierarchy: integer kinds below TIntegerField, currency below
// TFloatField, date and time below TDateTimeField, wide text below
// TStringField, memo and graphic below TBlobField.
const FieldClass kField{"TField", nullptr};
const FieldClass kString{"TStringField", &kField};
const FieldClass kWideString{"TWideStringField", &kString};
const FieldClass kGuid{"TGuidField", &kString};
const FieldClass kInteger{"TIntegerField", &kField};
const FieldClass kSmallint{"TSmallintField", &kInteger};
const FieldClass kShortint{"TShortintField", &kInteger};
const FieldClass kWord{"TWordField", &kInteger};
const FieldClass kByte{"TByteField", &kInteger};
const FieldClass kAutoInc{"TAutoIncField", &kInteger};
// This class and kLargeint sit directly below the root, so InheritsFrom(IntegerFieldClass()) is
// false for them although their values are integers.
const FieldClass kLongWord{"TLongWordField", &kField};
const FieldClass kLargeint{"TLargeintField", &kField};
const FieldClass kBoolean{"TBooleanField", &kField};
const FieldClass kFloat{"TFloatField", &kField};
const FieldClass kCurrency{"TCurrencyField", &kFloat};
// Unlike kCurrency, kSingle and kExtended are no descendants of kFloat; code that tests for
// FloatFieldClass() misses them.
const FieldClass kSingle{"TSingleField", &kField};
const FieldClass kExtended{"TExtendedField", &kField};
const FieldClass kBCD{"TBCDField", &kField};
const FieldClass kFMTBCD{"TFMTBCDField", &kField};
const FieldClass kDateTime{"TDateTimeField", &kField};
const FieldClass kDate{"TDateField", &kDateTime};
const FieldClass kTime{"TTimeField", &kDateTime};
const FieldClass kTimeStamp{"TSQLTimeStampField", &kField};
const FieldClass kBytes{"TBytesField", &kField};
const FieldClass kVarBytes{"TVarBytesField", &kField};
const FieldClass kBlob{"TBlobField", &kField};
const FieldClass kMemo{"TMemoField", &kBlob};
// Two steps below kBlob: the climb goes kWideMemo, kMemo, kBlob, kField, so a test for
// BlobFieldClass() finds wide memos too.
const FieldClass kWideMemo{"TWideMemoField", &kMemo};
const FieldClass kGraphic{"TGraphicField", &kBlob};

}  // namespace

// These accessors give other files the records hidden in the unnamed namespace, to be used as
// `base` in InheritsFrom.
const FieldClass& RootFieldClass() {
  return kField;
}
const FieldClass& BlobFieldClass() {
  return kBlob;
}
const FieldClass& StringFieldClass() {
  return kString;
}
const FieldClass& IntegerFieldClass() {
  return kInteger;
}
const FieldClass& FloatFieldClass() {
  return kFloat;
}

// Several types may share one class, so the field type can't be recovered from the result.
const FieldClass* DefaultFieldClass(FieldType type) {
  using enum FieldType;
  switch (type) {
    case ftString:
    case ftFixedChar:
      return &kString;
    case ftWideString:
    case ftFixedWideChar:
      return &kWideString;
    case ftGuid:
      return &kGuid;
    case ftSmallint:
      return &kSmallint;
    case ftInteger:
      return &kInteger;
    case ftWord:
      return &kWord;
    case ftShortint:
      return &kShortint;
    case ftByte:
      return &kByte;
    case ftAutoInc:
      return &kAutoInc;
    case ftLongWord:
      return &kLongWord;
    case ftLargeint:
      return &kLargeint;
    case ftBoolean:
      return &kBoolean;
    case ftFloat:
      return &kFloat;
    case ftCurrency:
      return &kCurrency;
    case ftSingle:
      return &kSingle;
    case ftExtended:
      return &kExtended;
    case ftBCD:
      return &kBCD;
    case ftFMTBcd:
      return &kFMTBCD;
    case ftDate:
      return &kDate;
    case ftTime:
      return &kTime;
    case ftDateTime:
      return &kDateTime;
    case ftTimeStamp:
      return &kTimeStamp;
    case ftBytes:
      return &kBytes;
    case ftVarBytes:
      return &kVarBytes;
    // These binary types have no class of their own, whereas ftGraphic gets a descendant of kBlob
    // below.
    case ftBlob:
    case ftTypedBinary:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftOraBlob:
      return &kBlob;
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
      return &kMemo;
    case ftWideMemo:
      return &kWideMemo;
    case ftGraphic:
      return &kGraphic;
    default:
      // Types not listed have no default class, so callers must test for null before using the
      // result.
      return nullptr;
  }
}

}  // namespace plat::db
