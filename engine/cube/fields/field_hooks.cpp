/*
 * Supplies the cube hook's default factories, which a cube may override. Loaders come from
 * plxNewDataLoader, while the three manager factories return null to say that the cube has none of
 * its own.
 */
#include "engine/cube/fields/field_hooks.h"

#include "engine/cube/fields/data_loader.h"
#include "engine/cube/values/unique_values.h"

std::unique_ptr<TplxCommonDataLoader> TplxCubeHook::NewDataLoader(TplxCommonUVField& AField,
                                                                  TplxDataLoaderType AType) {
  // Gives null for dlt_None, so the caller must test the result before using it.
  return plxNewDataLoader(AField, AType);
}

std::unique_ptr<TplxUVSplitHook> TplxCubeHook::NewSplitManager(TplxCommonField&,
                                                               TplxBaseUniqueValues&) {
  return nullptr;
}

std::unique_ptr<TplxUVGroupHook> TplxCubeHook::NewGroupManager(TplxCommonField&,
                                                               TplxBaseUniqueValues&) {
  return nullptr;
}

std::unique_ptr<TplxUVCaptionHook> TplxCubeHook::NewCustomCaptionManager(TplxCommonField&,
                                                                         TplxBaseUniqueValues&) {
  return nullptr;
}
