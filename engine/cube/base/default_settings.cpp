/*
 * Fills a settings store with its starting values and provides the shared constant instance.
 */
#include "engine/cube/base/default_settings.h"

TplxDefaultSettingsStore::TplxDefaultSettingsStore() {
  SetDefaults();
}

void TplxDefaultSettingsStore::SetDefaults() {
  FFormat.SetDefaults();
  FRowHeight = 18;
  FColWidth = 100;
  // Both axes get a copy of this one object, so they start out equal but can be changed separately
  // later.
  TplxAxisDefaultSettings axis;
  axis.SetGrandTotalPosition(pltp_Before);
  axis.SetShowTotalAs(sta_AsTotal);
  FSliceSettings.SetXAxisSettings(axis);
  FSliceSettings.SetYAxisSettings(axis);
  TplxAxisFieldDefaultSettings field;
  field.SetTotalPosition(pltp_Before);
  field.SetSortDirection(plsd_Asc);
  FSliceSettings.SetAxisFieldSettings(field);
}

const TplxDefaultSettingsStore& plDefaultSettingsStore() {
  static const TplxDefaultSettingsStore store;
  return store;
}
