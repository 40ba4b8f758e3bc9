#pragma once
// Field classes: each column of a data set is read through a field of one
// class. Every field type that fields exist for has a default class; the blob
// and memo types share the blob class as their base. Readers decide from the
// class whether a column's raw buffer can be copied, its value must be read as
// a variant, or it cannot be loaded at all.

#include <string_view>

#include "platform/db/field_type.h"

namespace plat::db {

// A field class: a name and the class it derives from (nullptr for the root).
// Applications may declare their own classes deriving from the built-in ones.
struct FieldClass {
  std::string_view Name;
  const FieldClass* Parent = nullptr;

  // True when this class is `base` or derives from it.
  bool InheritsFrom(const FieldClass& base) const;
};

// The root of all field classes ("TField").
const FieldClass& RootFieldClass();
// The base of every blob and memo class ("TBlobField").
const FieldClass& BlobFieldClass();
// The default class of a field type; nullptr when fields of the type do not exist.
const FieldClass* DefaultFieldClass(FieldType type);
inline bool HasDefaultFieldClass(FieldType type) {
  return DefaultFieldClass(type) != nullptr;
}

// Built-in classes applications derive from most often.
const FieldClass& StringFieldClass();
const FieldClass& IntegerFieldClass();
const FieldClass& FloatFieldClass();

}  // namespace plat::db
