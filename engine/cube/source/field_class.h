#pragma once
// How a field of a data set is to be read: by its raw data buffer, by its value
// as a variant, or not at all. The rule looks at the field's class, the default
// class of its field type and the blob class of the data-set layer.

#include <string_view>

#include "platform/db/field_class.h"
#include "platform/db/field_type.h"

enum TplxFieldClassCategory {
  plfcc_Error,    // the field cannot be loaded
  plfcc_Value,    // read its value as a variant and convert it
  plfcc_GetData,  // copy its raw data buffer
};

// True for the class names of data-access libraries whose fields of derived
// classes still hand out buffers in the default form (any case).
bool plFieldClassCanGetData(std::string_view AClassName);

// A field of type AType read through an object of class AFieldClass.
TplxFieldClassCategory plFieldClassCategory(plat::db::FieldType AType,
                                            const plat::db::FieldClass& AFieldClass,
                                            bool AUseGetDataInInheritedClasses);
