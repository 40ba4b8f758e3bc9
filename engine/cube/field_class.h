#pragma once
// How a field of a data set is to be read: by its raw data buffer, by its value
// as a variant, or not at all. The rule looks at the field's class, the default
// class of its field type and the blob class, as the data-set layer gives them.

#include <string_view>

#include "platform/db/field_type.h"

enum TplxFieldClassCategory {
  plfcc_Error,    // the field cannot be loaded
  plfcc_Value,    // read its value as a variant and convert it
  plfcc_GetData,  // copy its raw data buffer
};

// A class of data-set field objects: its name and the class it derives from.
struct TplxFieldClass {
  std::string_view Name;
  const TplxFieldClass* Parent = nullptr;

  // True for the class itself and every class it derives from.
  bool InheritsFrom(const TplxFieldClass& AClass) const;
};

// What the data-set layer knows of its field classes.
class TplxFieldClasses {
 public:
  virtual ~TplxFieldClasses() = default;
  // The class the data-set layer uses for fields of the type, or nullptr.
  virtual const TplxFieldClass* DefaultFieldClass(plat::db::FieldType AType) const = 0;
  // The class all blob fields derive from.
  virtual const TplxFieldClass& BlobFieldClass() const = 0;
};

// A data-set field as the rule sees it.
struct TplxFieldClassQuery {
  plat::db::FieldType DataType;
  const TplxFieldClass& FieldClass;
};

// True for the class names of data-access libraries whose fields of derived
// classes still hand out buffers in the default form (any case).
bool plFieldClassCanGetData(std::string_view AClassName);

TplxFieldClassCategory plFieldClassCategory(const TplxFieldClassQuery& AField,
                                            const TplxFieldClasses& APlatform,
                                            bool AUseGetDataInInheritedClasses);
