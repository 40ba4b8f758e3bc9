/*
 * Holds the starting values for cell sizes, number format, total positions and sort order as plain
 * value objects. The store contains a format and a slice group, which in turn contains settings
 * for two axes and for axis fields. Getters return the nested objects by const reference, so
 * changing one nested value means copying the object, editing the copy and setting it back. The
 * shared store is const, so the setters work only on a store of the caller's own.
 */
#pragma once
// The defaults that every new cube, slice and grid copies.

#include <cstdint>

#include "engine/cube/base/formats.h"
#include "engine/cube/base/types.h"

class TplxAxisDefaultSettings {
 public:
  TplxTotalPosition GrandTotalPosition() const { return FGrandTotalPosition; }
  void SetGrandTotalPosition(TplxTotalPosition AValue) { FGrandTotalPosition = AValue; }
  TplxShowTotalAs ShowTotalAs() const { return FShowTotalAs; }
  void SetShowTotalAs(TplxShowTotalAs AValue) { FShowTotalAs = AValue; }

 private:
  // These initial values serve an object created on its own. The store writes its own values over
  // them in SetDefaults, so a changed default has to be changed in both places.
  TplxTotalPosition FGrandTotalPosition = pltp_Before;
  TplxShowTotalAs FShowTotalAs = sta_AsTotal;
};

class TplxAxisFieldDefaultSettings {
 public:
  TplxTotalPosition TotalPosition() const { return FTotalPosition; }
  void SetTotalPosition(TplxTotalPosition AValue) { FTotalPosition = AValue; }
  TplxSortDirection SortDirection() const { return FSortDirection; }
  void SetSortDirection(TplxSortDirection AValue) { FSortDirection = AValue; }

 private:
  TplxTotalPosition FTotalPosition = pltp_Before;
  TplxSortDirection FSortDirection = plsd_Asc;
};

class TplxSliceDefaultSettings {
 public:
  const TplxAxisDefaultSettings& XAxisSettings() const { return FXAxisSettings; }
  void SetXAxisSettings(const TplxAxisDefaultSettings& AValue) { FXAxisSettings = AValue; }
  const TplxAxisDefaultSettings& YAxisSettings() const { return FYAxisSettings; }
  void SetYAxisSettings(const TplxAxisDefaultSettings& AValue) { FYAxisSettings = AValue; }
  const TplxAxisFieldDefaultSettings& AxisFieldSettings() const { return FAxisFieldSettings; }
  void SetAxisFieldSettings(const TplxAxisFieldDefaultSettings& AValue) {
    FAxisFieldSettings = AValue;
  }

 private:
  TplxAxisDefaultSettings FYAxisSettings;
  TplxAxisDefaultSettings FXAxisSettings;
  TplxAxisFieldDefaultSettings FAxisFieldSettings;
};

class TplxDefaultSettingsStore {
 public:
  // With the defaults of this moment.
  TplxDefaultSettingsStore();

  // Overwrites whatever the setters stored before; the constructor uses it too.
  void SetDefaults();

  const TplxDefaultFormat& Format() const { return FFormat; }
  void SetFormat(const TplxDefaultFormat& AValue) { FFormat.Assign(AValue); }
  const TplxSliceDefaultSettings& SliceSettings() const { return FSliceSettings; }
  void SetSliceSettings(const TplxSliceDefaultSettings& AValue) { FSliceSettings = AValue; }
  std::int32_t RowHeight() const { return FRowHeight; }
  void SetRowHeight(std::int32_t AValue) { FRowHeight = AValue; }
  std::int32_t ColWidth() const { return FColWidth; }
  void SetColWidth(std::int32_t AValue) { FColWidth = AValue; }

 private:
  TplxDefaultFormat FFormat;
  // The constructor runs SetDefaults, which assigns both sizes again, so the values written there
  // are the ones that count.
  std::int32_t FRowHeight = 18;
  std::int32_t FColWidth = 100;
  TplxSliceDefaultSettings FSliceSettings;
};

// The process-wide store: created with its defaults on first use (safe from
// any thread) and read-only afterwards, so requests on other threads can
// never see it change.
const TplxDefaultSettingsStore& plDefaultSettingsStore();
