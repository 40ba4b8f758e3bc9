/*
 * Prepares a field for its values: CreateUVs resets the sub-fields and installs the dictionary
 * that the virtual CreateUniqueValues supplies. A calculated field then gets its rows through
 * AddValue, which needs that dictionary to exist.
 */
#include "engine/cube/fields/data_loader.h"

#include <utility>

#include "engine/cube/fields/cube_fields.h"

void TplxCommonDataLoader::CreateUVs() {
  FField->SetNewFields();
  // Dropped first, so the new dictionary is built while the field has none.
  FField->SetOwnUniqueValues(nullptr);
  // Every field with cells has a dictionary; one of type pldt_Error holds only Null.
  FField->SetOwnUniqueValues(CreateUniqueValues());
}

std::unique_ptr<TplxBaseUniqueValues> TplxCommonDataLoader::CreateUniqueValues() {
  return std::make_unique<TplxBaseUniqueValues>(FField, true);
}

std::unique_ptr<TplxBaseUniqueValues> TplxStreamDataLoader::CreateUniqueValues() {
  if (auto* attribute = dynamic_cast<TplxAttributeField*>(FField)) {
    // Without a cube, or when the cube returns null, control falls through to the plain dictionary
    // below.
    if (TplxCubeHook* cube = FField->Cube())
      if (auto uv = cube->NewAttributeUniqueValues(*attribute)) return uv;
  }
  return std::make_unique<TplxBaseUniqueValues>(FField, false);
}

void TplxCalcDataLoader::AddValue(TplxCommonUV*& ACell, TplxSourceRecord& ASourceRecord) {
  TplxBaseUniqueValues* uv = FField->UniqueValues();
  if (!uv) return;
  TplxRawValue buffer;
  auto* field = dynamic_cast<TplxCalcField*>(FField);
  // A fresh buffer replaces whatever a failed GetData may have left, so the row still gets a Null
  // node.
  if (!field || !field->GetData(buffer, ASourceRecord)) buffer = TplxRawValue();
  uv->AddNewValue(std::move(buffer), ACell);
}

std::unique_ptr<TplxCommonDataLoader> plxNewDataLoader(TplxCommonUVField& AField,
                                                       TplxDataLoaderType AType) {
  switch (AType) {
    case dlt_DataSource:
      // The source field starts out null and has to be set separately with SetSourceField.
      return std::make_unique<TplxDSDataLoader>(&AField);
    case dlt_Stream:
      return std::make_unique<TplxStreamDataLoader>(&AField);
    case dlt_Calculation:
      return std::make_unique<TplxCalcDataLoader>(&AField);
    default:
      return nullptr;
  }
}
