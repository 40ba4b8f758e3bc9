#pragma once
// Display formats: how values, date parts and time parts become the texts the
// engine shows, and the set of default formats a cube carries per value type.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/types.h"
#include "platform/rtl/variant.h"

class TplxXMLItem;
class TplxBaseUniqueValues;

PLX_ENUM(TplxFormatKind, std::uint8_t, fkText, fkNumeric, fkDateTime, fkBoolean, fkCustom);

// Kind, format string and decimal separator of a display format. Copies take
// the values, not the change handler.
class TplxTypeFormat {
 public:
  using TNotifyEvent = std::function<void(TplxTypeFormat* Sender)>;

  // The decimal separator starts as the locale's.
  TplxTypeFormat();
  TplxTypeFormat(const TplxTypeFormat& ASource);
  TplxTypeFormat& operator=(const TplxTypeFormat&) = delete;

  TplxFormatKind Kind() const { return FKind; }
  void SetKind(TplxFormatKind AValue);
  const std::string& FormatStr() const { return FFormatStr; }
  void SetFormatStr(const std::string& AValue);
  const std::string& DecSeparator() const { return FDecimalSeparator; }
  void SetDecSeparator(const std::string& AValue);
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent AValue) { FOnChange = std::move(AValue); }

  // Copies the three values, then fires OnChange.
  void Assign(const TplxTypeFormat& ASource);
  bool Equal(const TplxTypeFormat& AOther) const;
  // "decimal_separator", "format_str", "kind".
  void ToXML(TplxXMLItem& AItem) const;
  // Sets the values directly and fires OnChange once.
  void FromXML(const TplxXMLItem& AItem);

 private:
  void Change();

  TplxFormatKind FKind = fkText;
  std::string FFormatStr;
  std::string FDecimalSeparator;
  TNotifyEvent FOnChange;
};

// How month, weekday, quarter and week-number captions read.
class TplxDatePathFormat {
 public:
  using TNotifyEvent = std::function<void(TplxDatePathFormat* Sender)>;

  TplxDatePathFormat() = default;
  TplxDatePathFormat(const TplxDatePathFormat& ASource);
  TplxDatePathFormat& operator=(const TplxDatePathFormat&) = delete;

  TplxQuarterDisplayFormat QuarterDisplayFormat() const { return FQuarterDisplayFormat; }
  void SetQuarterDisplayFormat(TplxQuarterDisplayFormat AValue);
  TplxWeekDayDisplayFormat WeekDayDisplayFormat() const { return FWeekDayDisplayFormat; }
  void SetWeekDayDisplayFormat(TplxWeekDayDisplayFormat AValue);
  TplxWeekNumberDisplayFormat WeekNumberDisplayFormat() const { return FWeekNumberDisplayFormat; }
  void SetWeekNumberDisplayFormat(TplxWeekNumberDisplayFormat AValue);
  TplxMonthDisplayFormat MonthDisplayFormat() const { return FMonthDisplayFormat; }
  void SetMonthDisplayFormat(TplxMonthDisplayFormat AValue);
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent AValue) { FOnChange = std::move(AValue); }

  // The defaults, then OnChange.
  void SetDefaults();
  // Copies the four settings, then OnChange.
  void Assign(const TplxDatePathFormat& ASource);
  bool Equal(const TplxDatePathFormat& AOther) const;
  // "QuarterDisplayFormat", "WeekDayDisplayFormat", "WeekNumberDisplayFormat",
  // "MonthDisplayFormat".
  void ToXML(TplxXMLItem& AItem) const;
  // Sets the settings without notification; a missing or unknown name leaves
  // a setting outside its list, which shows no caption.
  void FromXML(const TplxXMLItem& AItem);

 private:
  void Change();

  TplxMonthDisplayFormat FMonthDisplayFormat = mdf_Long;
  TplxQuarterDisplayFormat FQuarterDisplayFormat = qdf_System;
  TplxWeekDayDisplayFormat FWeekDayDisplayFormat = wddf_Long;
  TplxWeekNumberDisplayFormat FWeekNumberDisplayFormat = wndf_System;
  TNotifyEvent FOnChange;
};

// A type format plus a date-part format.
class TplxFormat {
 public:
  using TNotifyEvent = std::function<void(TplxFormat* Sender)>;

  TplxFormat();
  explicit TplxFormat(TplxBaseUniqueValues* AUniqueArray);
  // Copies both parts into an unbound format of its own.
  TplxFormat(const TplxFormat& ASource);
  TplxFormat& operator=(const TplxFormat&) = delete;
  ~TplxFormat();

  TplxTypeFormat& TypeFormat() { return *FTypeFormat; }
  const TplxTypeFormat& TypeFormat() const { return *FTypeFormat; }
  void SetTypeFormat(const TplxTypeFormat& AValue) { FTypeFormat->Assign(AValue); }
  TplxDatePathFormat& DatePathFormat() { return *FDatePathFormat; }
  const TplxDatePathFormat& DatePathFormat() const { return *FDatePathFormat; }
  void SetDatePathFormat(const TplxDatePathFormat& AValue) { FDatePathFormat->Assign(AValue); }
  TplxBaseUniqueValues* UniqueArray() const { return FUniqueArray; }
  const TNotifyEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TNotifyEvent AValue) { FOnChange = std::move(AValue); }

  void Assign(const TplxFormat& ASource);
  // False for none.
  bool Equal(const TplxFormat* AOther) const;

  // The display text of a value; never raises. A Null value shows as
  // ANullCaption (its field's caption of Null; none outside a field).
  std::string FormatData(const plat::Variant& AValue, std::string_view ANullCaption = {}) const;
  // A null pointer is no caption: leave the argument out instead.
  std::string FormatData(const plat::Variant& AValue, std::nullptr_t) const = delete;
  // The caption of a stored date part value.
  std::string FormatDatePath(std::uint16_t AValue, TplxDateType ADateType,
                             const TplxDateTimeConsts& ADateTimeConsts) const;
  std::string FormatTimePath(std::uint16_t AValue, TplxTimeType ATimeType) const;

  void ToXML(TplxXMLItem& AItem) const;
  void FromXML(const TplxXMLItem& AItem);

 private:
  friend class TplxDefaultFormat;
  // A format whose date-part format is shared and owned elsewhere; changes
  // notify no one.
  struct SharedDatePath {};
  TplxFormat(SharedDatePath, TplxDatePathFormat* ADatePathFormat);
  void Connect();

  TplxBaseUniqueValues* FUniqueArray = nullptr;
  TNotifyEvent FOnChange;
  std::unique_ptr<TplxTypeFormat> FTypeFormat;
  std::unique_ptr<TplxDatePathFormat> FOwnDatePathFormat;
  TplxDatePathFormat* FDatePathFormat = nullptr;
};

// One default format per kind of value, sharing one date-part format.
class TplxDefaultFormat {
 public:
  TplxDefaultFormat();
  TplxDefaultFormat(const TplxDefaultFormat& ASource);
  TplxDefaultFormat& operator=(const TplxDefaultFormat&) = delete;
  ~TplxDefaultFormat();

  // The defaults from the locale's settings of this moment.
  void SetDefaults();
  void Assign(const TplxDefaultFormat& ASource);

  TplxTypeFormat& DateFormat() { return FDateFormat->TypeFormat(); }
  TplxTypeFormat& DateTimeFormat() { return FDateTimeFormat->TypeFormat(); }
  TplxTypeFormat& TimeFormat() { return FTimeFormat->TypeFormat(); }
  TplxTypeFormat& FloatFormat() { return FFloatFormat->TypeFormat(); }
  TplxTypeFormat& CurrencyFormat() { return FCurrencyFormat->TypeFormat(); }
  TplxTypeFormat& IntegerFormat() { return FIntegerFormat->TypeFormat(); }
  TplxTypeFormat& BooleanFormat() { return FBooleanFormat->TypeFormat(); }
  TplxTypeFormat& TextFormat() { return FTextFormat->TypeFormat(); }
  TplxTypeFormat& PercentFormat() { return FPercentFormat->TypeFormat(); }
  const TplxTypeFormat& DateFormat() const { return FDateFormat->TypeFormat(); }
  const TplxTypeFormat& DateTimeFormat() const { return FDateTimeFormat->TypeFormat(); }
  const TplxTypeFormat& TimeFormat() const { return FTimeFormat->TypeFormat(); }
  const TplxTypeFormat& FloatFormat() const { return FFloatFormat->TypeFormat(); }
  const TplxTypeFormat& CurrencyFormat() const { return FCurrencyFormat->TypeFormat(); }
  const TplxTypeFormat& IntegerFormat() const { return FIntegerFormat->TypeFormat(); }
  const TplxTypeFormat& BooleanFormat() const { return FBooleanFormat->TypeFormat(); }
  const TplxTypeFormat& TextFormat() const { return FTextFormat->TypeFormat(); }
  const TplxTypeFormat& PercentFormat() const { return FPercentFormat->TypeFormat(); }
  void SetDateFormat(const TplxTypeFormat& AValue) { DateFormat().Assign(AValue); }
  void SetDateTimeFormat(const TplxTypeFormat& AValue) { DateTimeFormat().Assign(AValue); }
  void SetTimeFormat(const TplxTypeFormat& AValue) { TimeFormat().Assign(AValue); }
  void SetFloatFormat(const TplxTypeFormat& AValue) { FloatFormat().Assign(AValue); }
  void SetCurrencyFormat(const TplxTypeFormat& AValue) { CurrencyFormat().Assign(AValue); }
  void SetIntegerFormat(const TplxTypeFormat& AValue) { IntegerFormat().Assign(AValue); }
  void SetBooleanFormat(const TplxTypeFormat& AValue) { BooleanFormat().Assign(AValue); }
  void SetTextFormat(const TplxTypeFormat& AValue) { TextFormat().Assign(AValue); }
  void SetPercentFormat(const TplxTypeFormat& AValue) { PercentFormat().Assign(AValue); }
  TplxDatePathFormat& DatePathFormat() { return *FDatePathFormat; }
  const TplxDatePathFormat& DatePathFormat() const { return *FDatePathFormat; }
  void SetDatePathFormat(const TplxDatePathFormat& AValue) { FDatePathFormat->Assign(AValue); }

  // The format that values of a type take unless they have their own.
  const TplxFormat* DefaultFormatByType(TplxDataType ADataType) const;

 private:
  std::unique_ptr<TplxDatePathFormat> FDatePathFormat;
  std::unique_ptr<TplxFormat> FDateFormat, FDateTimeFormat, FTimeFormat, FFloatFormat,
      FCurrencyFormat, FIntegerFormat, FBooleanFormat, FTextFormat, FPercentFormat;
};

// Formatting callback of a custom format: the value and a decimal separator.
using TplxFormatDataFunc =
    std::function<std::string(const plat::Variant& AValue, const std::string& ADecSeparator)>;

class TplxCustomFormat {
 public:
  TplxCustomFormat(std::string AName, std::string ACaption, TplxFormatDataFunc AFormatData,
                   std::string ADecSeparator)
      : FName(std::move(AName)),
        FCaption(std::move(ACaption)),
        FFormatData(std::move(AFormatData)),
        FDecSeparator(std::move(ADecSeparator)) {}

  const std::string& Name() const { return FName; }
  const std::string& Caption() const { return FCaption; }
  const std::string& DecSeparator() const { return FDecSeparator; }
  std::string FormatData(const plat::Variant& AValue, const std::string& ADecSeparator) const {
    return FFormatData ? FFormatData(AValue, ADecSeparator) : plat::VarToStr(AValue);
  }

 private:
  friend class TplxCustomFormats;
  std::string FName;
  std::string FCaption;
  TplxFormatDataFunc FFormatData;
  std::string FDecSeparator;
};

// Named formatting callbacks of the custom kind. Registration normally happens
// at start-up; the lock keeps a late registration from racing with readers.
class TplxCustomFormats {
 public:
  // Adds a format, or replaces callback, caption and separator of the one with
  // that name; returns its index.
  int AddFormat(const std::string& AName, const std::string& ACaption,
                TplxFormatDataFunc AFormatData, const std::string& ADecSeparator);
  // Exact name, letter case counts; -1 when none.
  int FindFormat(const std::string& AName) const;
  int Count() const;
  // A copy, so it stays valid whatever is registered later. Raises
  // plat::EListError for an index outside the list.
  TplxCustomFormat Format(int AIndex) const;
  // Formats with the format of that name; false when there is none.
  bool TryFormatData(const std::string& AName, const plat::Variant& AValue,
                     const std::string& ADecSeparator, std::string& AText) const;

 private:
  int FindLocked(const std::string& AName) const;

  mutable std::shared_mutex FLock;
  std::vector<TplxCustomFormat> FList;
};

// The process-wide registry, created on first use.
TplxCustomFormats& plCustomFormats();
