/*
 * Turns values and date parts into display text, driven by settings that can be compared, copied
 * and stored as XML attributes. A TplxFormat joins a type format with a date-part format and
 * passes their change events on to its own handler. FormatData picks a formatter by kind and falls
 * back to plain text when that fails, while FormatDatePath builds captions from locale names and
 * resources. TplxDefaultFormat holds a set of such formats that share one date-part object. Custom
 * kinds are looked up by name in a process-wide registry guarded by a lock.
 */
#include "engine/cube/base/formats.h"

#include <exception>

#include "engine/cube/base/resources.h"
#include "engine/cube/base/string_utils.h"
#include "engine/cube/base/xml.h"
#include "platform/locale/date_format.h"
#include "platform/locale/format.h"
#include "platform/locale/format_settings.h"
#include "platform/locale/number_format.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/error.h"
#include "platform/rtl/utf8.h"

namespace {

// What a stored enumeration attribute that is missing or unknown reads as: a
// value outside every list.
template <class E>
E EnumFromXML(const TplxXMLItem& AItem, std::string_view AName) {
  // With 0xFF the switches further down take their default branch: an unknown kind shows plain
  // text, an unknown date-part setting an empty caption.
  const auto v = NameToEnum<E>(AItem.Prop(AName));
  return v ? *v : static_cast<E>(0xFF);
}

// The last resort of FormatData, so a value that can't be converted gives an empty string instead
// of an exception.
std::string PlainText(const plat::Variant& AValue) noexcept {
  try {
    return plxVarToStr(AValue);
  } catch (...) {
    return {};
  }
}

// After some '%', a 'd' or 'u' comes before any other conversion letter.
bool IsIntegerFormat(std::string_view AFormat) {
  // Flags, widths and other characters after the '%' are skipped until a conversion letter
  // decides. "%2.2n" stops at 'n' and gives false; "%g %d" fails at the first '%' but gives true
  // at the second.
  for (std::size_t i = 0; i < AFormat.size(); ++i) {
    if (AFormat[i] != '%') continue;
    for (std::size_t j = i + 1; j < AFormat.size(); ++j) {
      const char c = plat::LowerAscii(AFormat[j]);
      if (c == 'd' || c == 'u') return true;
      if (std::string_view("efgmnpsx").find(c) != std::string_view::npos) break;
    }
  }
  return false;
}

// The search resumes behind the inserted text, so a replacement that itself contains the searched
// text isn't replaced again. An empty search text would match at each position, hence the early
// return.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

// The format string selects the route: a leading '#' means a FormatFloat mask, a 'd' or 'u'
// conversion gets the value as a 64-bit integer, and the rest get a double. Conversion errors pass
// through to FormatData, which catches them.
std::string FormatNumeric(const plat::Variant& AValue, const TplxTypeFormat& AFormat) {
  const std::string& f = AFormat.FormatStr();
  const plat::FormatSettings& fs = plat::DefaultFormatSettings();
  std::string text;
  if (!f.empty() && f[0] == '#')
    text = plat::FormatFloat(f, AValue.AsDouble(), fs);
  else if (IsIntegerFormat(f))
    text = plat::Format(f, {plat::Variant(AValue.AsInt64())}, fs);
  else
    text = plat::Format(f, {plat::Variant(AValue.AsDouble())}, fs);
  // Formatting uses the locale's separator, which is swapped afterwards: with '.' in the locale
  // and ',' here, "2.50" becomes "2,50". A separator that isn't exactly one character long, such
  // as an empty one, leaves the locale's in place.
  const std::string& sep = AFormat.DecSeparator();
  if (plat::utf8::Length(sep) == 1 && sep != fs.DecimalSeparator)
    ReplaceAll(text, fs.DecimalSeparator, sep);
  return text;
}

// The format holds the caption for false, a comma, then the caption for true: "False,True" gives
// "False" for false and "True" for true. Only the first comma splits, so later ones belong to the
// caption for true.
std::string FormatBoolean(const plat::Variant& AValue, const std::string& AFormat) {
  const bool isTrue = plat::Variant::Compare(AValue, plat::Variant(true)) == 0;
  const std::size_t comma = AFormat.find(',');
  // Without a comma the whole format is the caption for true, and false shows as empty text.
  if (comma == std::string::npos) return isTrue ? AFormat : std::string();
  if (!isTrue) return AFormat.substr(0, comma);
  const std::string_view rest = std::string_view(AFormat).substr(comma + 1);
  return std::string(rest.substr(0, plat::utf8::PrefixBytes(rest, 255)));
}

// FormatDatePath shows this text when a date-part setting is on its custom choice.
const char* const cNotAssigned = "Custom format not assigned";

}  // namespace

// --- TplxTypeFormat ---

TplxTypeFormat::TplxTypeFormat()
    : FDecimalSeparator(plat::DefaultFormatSettings().DecimalSeparator) {}

// The handler must stay behind: the one TplxFormat installs captures its owner, so a copy carrying
// it would notify the wrong object.
TplxTypeFormat::TplxTypeFormat(const TplxTypeFormat& ASource)
    : FKind(ASource.FKind),
      FFormatStr(ASource.FFormatStr),
      FDecimalSeparator(ASource.FDecimalSeparator) {}

// Calling an empty std::function throws, so a format without a handler has to be tested for here.
void TplxTypeFormat::Change() {
  if (FOnChange) FOnChange(this);
}

// Setting the value already held does nothing, so listeners hear only of real changes. The other
// setters of this class and of TplxDatePathFormat work the same way.
void TplxTypeFormat::SetKind(TplxFormatKind AValue) {
  if (FKind == AValue) return;
  FKind = AValue;
  Change();
}

void TplxTypeFormat::SetFormatStr(const std::string& AValue) {
  if (FFormatStr == AValue) return;
  FFormatStr = AValue;
  Change();
}

void TplxTypeFormat::SetDecSeparator(const std::string& AValue) {
  if (FDecimalSeparator == AValue) return;
  FDecimalSeparator = AValue;
  Change();
}

// Unlike the setters, this notifies even when nothing differs. The target keeps its own handler.
void TplxTypeFormat::Assign(const TplxTypeFormat& ASource) {
  FKind = ASource.FKind;
  FFormatStr = ASource.FFormatStr;
  FDecimalSeparator = ASource.FDecimalSeparator;
  Change();
}

bool TplxTypeFormat::Equal(const TplxTypeFormat& AOther) const {
  return FKind == AOther.FKind && FFormatStr == AOther.FFormatStr &&
         FDecimalSeparator == AOther.FDecimalSeparator;
}

// FromXML looks these attribute names up again, so a rename has to be made in both methods.
void TplxTypeFormat::ToXML(TplxXMLItem& AItem) const {
  AItem.SetProp("decimal_separator", FDecimalSeparator);
  AItem.SetProp("format_str", FFormatStr);
  AItem.SetProp("kind", EnumToName(FKind));
}

void TplxTypeFormat::FromXML(const TplxXMLItem& AItem) {
  FDecimalSeparator = AItem.Prop("decimal_separator");
  FFormatStr = AItem.Prop("format_str");
  FKind = EnumFromXML<TplxFormatKind>(AItem, "kind");
  Change();
}

// --- TplxDatePathFormat ---

TplxDatePathFormat::TplxDatePathFormat(const TplxDatePathFormat& ASource)
    : FMonthDisplayFormat(ASource.FMonthDisplayFormat),
      FQuarterDisplayFormat(ASource.FQuarterDisplayFormat),
      FWeekDayDisplayFormat(ASource.FWeekDayDisplayFormat),
      FWeekNumberDisplayFormat(ASource.FWeekNumberDisplayFormat) {}

void TplxDatePathFormat::Change() {
  if (FOnChange) FOnChange(this);
}

void TplxDatePathFormat::SetQuarterDisplayFormat(TplxQuarterDisplayFormat AValue) {
  if (FQuarterDisplayFormat == AValue) return;
  FQuarterDisplayFormat = AValue;
  Change();
}

void TplxDatePathFormat::SetWeekDayDisplayFormat(TplxWeekDayDisplayFormat AValue) {
  if (FWeekDayDisplayFormat == AValue) return;
  FWeekDayDisplayFormat = AValue;
  Change();
}

void TplxDatePathFormat::SetWeekNumberDisplayFormat(TplxWeekNumberDisplayFormat AValue) {
  if (FWeekNumberDisplayFormat == AValue) return;
  FWeekNumberDisplayFormat = AValue;
  Change();
}

void TplxDatePathFormat::SetMonthDisplayFormat(TplxMonthDisplayFormat AValue) {
  if (FMonthDisplayFormat == AValue) return;
  FMonthDisplayFormat = AValue;
  Change();
}

// These repeat the member initialisers in the class, so a new default has to be changed in both
// places. The fields are written directly to give one notification instead of up to four.
void TplxDatePathFormat::SetDefaults() {
  FMonthDisplayFormat = mdf_Long;
  FQuarterDisplayFormat = qdf_System;
  FWeekDayDisplayFormat = wddf_Long;
  FWeekNumberDisplayFormat = wndf_System;
  Change();
}

void TplxDatePathFormat::Assign(const TplxDatePathFormat& ASource) {
  FMonthDisplayFormat = ASource.FMonthDisplayFormat;
  FQuarterDisplayFormat = ASource.FQuarterDisplayFormat;
  FWeekDayDisplayFormat = ASource.FWeekDayDisplayFormat;
  FWeekNumberDisplayFormat = ASource.FWeekNumberDisplayFormat;
  Change();
}

bool TplxDatePathFormat::Equal(const TplxDatePathFormat& AOther) const {
  return FMonthDisplayFormat == AOther.FMonthDisplayFormat &&
         FQuarterDisplayFormat == AOther.FQuarterDisplayFormat &&
         FWeekDayDisplayFormat == AOther.FWeekDayDisplayFormat &&
         FWeekNumberDisplayFormat == AOther.FWeekNumberDisplayFormat;
}

void TplxDatePathFormat::ToXML(TplxXMLItem& AItem) const {
  AItem.SetProp("QuarterDisplayFormat", EnumToName(FQuarterDisplayFormat));
  AItem.SetProp("WeekDayDisplayFormat", EnumToName(FWeekDayDisplayFormat));
  AItem.SetProp("WeekNumberDisplayFormat", EnumToName(FWeekNumberDisplayFormat));
  AItem.SetProp("MonthDisplayFormat", EnumToName(FMonthDisplayFormat));
}

void TplxDatePathFormat::FromXML(const TplxXMLItem& AItem) {
  FQuarterDisplayFormat = EnumFromXML<TplxQuarterDisplayFormat>(AItem, "QuarterDisplayFormat");
  FWeekDayDisplayFormat = EnumFromXML<TplxWeekDayDisplayFormat>(AItem, "WeekDayDisplayFormat");
  FWeekNumberDisplayFormat =
      EnumFromXML<TplxWeekNumberDisplayFormat>(AItem, "WeekNumberDisplayFormat");
  FMonthDisplayFormat = EnumFromXML<TplxMonthDisplayFormat>(AItem, "MonthDisplayFormat");
}

// --- TplxFormat ---

TplxFormat::TplxFormat()
    : FTypeFormat(std::make_unique<TplxTypeFormat>()),
      FOwnDatePathFormat(std::make_unique<TplxDatePathFormat>()),
      FDatePathFormat(FOwnDatePathFormat.get()) {
  // The handlers are attached to the part objects, so both must exist before this call.
  Connect();
}

// The pointer is only stored, not owned, and copies of the format start without it.
TplxFormat::TplxFormat(TplxBaseUniqueValues* AUniqueArray) : TplxFormat() {
  FUniqueArray = AUniqueArray;
}

// The date part is read through FDatePathFormat, because a source with a shared date part has no
// FOwnDatePathFormat. The copy always gets its own, so later changes to the shared one don't reach
// it.
TplxFormat::TplxFormat(const TplxFormat& ASource)
    : FTypeFormat(std::make_unique<TplxTypeFormat>(*ASource.FTypeFormat)),
      FOwnDatePathFormat(std::make_unique<TplxDatePathFormat>(*ASource.FDatePathFormat)),
      FDatePathFormat(FOwnDatePathFormat.get()) {
  Connect();
}

// FOwnDatePathFormat stays null, which marks the date part as borrowed. The object passed in has
// to outlive this format.
TplxFormat::TplxFormat(SharedDatePath, TplxDatePathFormat* ADatePathFormat)
    : FTypeFormat(std::make_unique<TplxTypeFormat>()), FDatePathFormat(ADatePathFormat) {
  Connect();
}

TplxFormat::~TplxFormat() = default;

// The handlers capture this, so the parts must not be handed to another TplxFormat. A borrowed
// date part is left alone: it has a single handler slot, and each format sharing it would
// overwrite the previous one's.
void TplxFormat::Connect() {
  FTypeFormat->SetOnChange([this](TplxTypeFormat*) {
    // FOnChange is read when the change happens, so a handler set after construction is still
    // called.
    if (FOnChange) FOnChange(this);
  });
  if (FOwnDatePathFormat != nullptr)
    FOwnDatePathFormat->SetOnChange([this](TplxDatePathFormat*) {
      if (FOnChange) FOnChange(this);
    });
}

// The handler and FUniqueArray of the target are kept. Each part notifies separately, so a format
// with its own date part fires OnChange twice.
void TplxFormat::Assign(const TplxFormat& ASource) {
  if (&ASource == this) return;
  FTypeFormat->Assign(*ASource.FTypeFormat);
  // For a format with a shared date part this writes into the shared object and so changes the
  // others that use it.
  FDatePathFormat->Assign(*ASource.FDatePathFormat);
}

// Only the settings count; handlers and FUniqueArray are not compared.
bool TplxFormat::Equal(const TplxFormat* AOther) const {
  return AOther != nullptr && FTypeFormat->Equal(*AOther->FTypeFormat) &&
         FDatePathFormat->Equal(*AOther->FDatePathFormat);
}

std::string TplxFormat::FormatData(const plat::Variant& AValue,
                                   std::string_view ANullCaption) const {
  // Null is settled first, so neither the formatters nor a custom callback is given one.
  if (AValue.IsNull()) return std::string(ANullCaption);
  const TplxTypeFormat& tf = *FTypeFormat;
  // Strings skip the formatters whatever the kind: the string "5" under a numeric or custom kind
  // shows as "5".
  if (tf.Kind() == fkText || AValue.Type() == plat::VarType::OleStr ||
      AValue.Type() == plat::VarType::String)
    return PlainText(AValue);
  try {
    switch (tf.Kind()) {
      case fkNumeric:
        return FormatNumeric(AValue, tf);
      case fkDateTime:
        return plat::FormatDateTime(tf.FormatStr(), AValue.AsDate(), plat::DefaultFormatSettings());
      case fkBoolean:
        return FormatBoolean(AValue, tf.FormatStr());
      case fkCustom: {
        std::string text;
        // An unregistered name leaves the switch and ends in the plain text below.
        if (plCustomFormats().TryFormatData(tf.FormatStr(), AValue, tf.DecSeparator(), text))
          return text;
        break;
      }
      default:
        break;
    }
  } catch (const std::exception&) {
    // A value that does not convert or a format that does not fit: plain text.
  }
  return PlainText(AValue);
}

std::string TplxFormat::FormatDatePath(std::uint16_t AValue, TplxDateType ADateType,
                                       const TplxDateTimeConsts& ADateTimeConsts) const {
  const plat::FormatSettings& fs = plat::DefaultFormatSettings();
  // Shown as it is for months and weekdays out of range and for date types without captions.
  const std::string number = std::to_string(AValue);
  switch (ADateType) {
    case odt_Month: {
      // The check also protects the array index: 1 to 12 map to 0 to 11, while 0 or 13 come back
      // as "0" or "13".
      if (AValue < 1 || AValue > 12) return number;
      switch (FDatePathFormat->MonthDisplayFormat()) {
        case mdf_Long:
          return fs.LongMonthNames[AValue - 1u];
        case mdf_Short:
          return fs.ShortMonthNames[AValue - 1u];
        case mdf_Custom:
          return cNotAssigned;
        default:
          return {};
      }
    }
    case odt_DayOfWeek: {
      // Name tables start with Sunday at index 0. With DayOfWeekISO8601 set, Monday 1 becomes 1 %
      // 7 + 1 = 2 and Sunday 7 becomes 0 + 1 = 1; without it the value is taken to count from
      // Sunday already.
      if (AValue < 1 || AValue > 7) return number;
      // Monday = 1 ... Sunday = 7 to the locale's Sunday = 1.
      const unsigned day = ADateTimeConsts.DayOfWeekISO8601 ? AValue % 7u + 1u : AValue;
      switch (FDatePathFormat->WeekDayDisplayFormat()) {
        case wddf_Long:
          return fs.LongDayNames[day - 1];
        case wddf_Short:
          return fs.ShortDayNames[day - 1];
        case wddf_Custom:
          return cNotAssigned;
        default:
          return {};
      }
    }
    case odt_Quarter:
      switch (FDatePathFormat->QuarterDisplayFormat()) {
        case qdf_System:
          // The number becomes part of the resource key, so quarter 3 reads "SQuarter_3".
          return plxResources().Get("SQuarter_" + number);
        case qdf_Custom:
          return cNotAssigned;
        default:
          return {};
      }
    case odt_WeekNumber:
      switch (FDatePathFormat->WeekNumberDisplayFormat()) {
        case wndf_System:
          // The stored number also carries the year the week belongs to. 200 must be tested before
          // the general case, which would turn it into "100". Otherwise 101 shows as "1", and a
          // value up to 100, such as 52, as "52 (Prev Year)".
          if (AValue == 200) return "1 (Next Year)";
          if (AValue > 100) return std::to_string(AValue - 100);
          return number + " (Prev Year)";
        case wndf_Custom:
          return cNotAssigned;
        default:
          return {};
      }
    default:
      return number;
  }
}

// The time type makes no difference: the number is shown without padding, so 5 gives "5".
std::string TplxFormat::FormatTimePath(std::uint16_t AValue, TplxTimeType) const {
  return std::to_string(AValue);
}

// Both parts write into the same item, so their attribute names must not collide.
void TplxFormat::ToXML(TplxXMLItem& AItem) const {
  FTypeFormat->ToXML(AItem);
  FDatePathFormat->ToXML(AItem);
}

void TplxFormat::FromXML(const TplxXMLItem& AItem) {
  FTypeFormat->FromXML(AItem);
  FDatePathFormat->FromXML(AItem);
}

// --- TplxDefaultFormat ---

TplxDefaultFormat::TplxDefaultFormat() : FDatePathFormat(std::make_unique<TplxDatePathFormat>()) {
  // The constructor used here is private and open to this class as a friend; std::make_unique
  // could not call it. FDatePathFormat is declared before the formats, so it is destroyed after
  // them and their borrowed pointers hold until then.
  for (auto* f : {&FDateFormat, &FDateTimeFormat, &FTimeFormat, &FFloatFormat, &FCurrencyFormat,
                  &FIntegerFormat, &FBooleanFormat, &FTextFormat, &FPercentFormat})
    f->reset(new TplxFormat(TplxFormat::SharedDatePath{}, FDatePathFormat.get()));
  // Has to follow the loop, because it reaches the formats through accessors that dereference
  // them.
  SetDefaults();
}

// Builds a full set with its own date-part object first, then copies the values, so source and
// copy share nothing that can change.
TplxDefaultFormat::TplxDefaultFormat(const TplxDefaultFormat& ASource) : TplxDefaultFormat() {
  Assign(ASource);
}

TplxDefaultFormat::~TplxDefaultFormat() = default;

// Locale values are copied into the formats, so a later locale change reaches them only through
// another call.
void TplxDefaultFormat::SetDefaults() {
  const plat::FormatSettings& fs = plat::DefaultFormatSettings();
  // Works through the setters, so a format notifies only for the parts that differ, up to three
  // times. The "%g" for integers contains no 'd' or 'u', so FormatNumeric passes those values on
  // as doubles.
  const auto set = [&fs](TplxTypeFormat& t, TplxFormatKind k, const std::string& f) {
    t.SetKind(k);
    t.SetFormatStr(f);
    t.SetDecSeparator(fs.DecimalSeparator);
  };
  set(DateFormat(), fkDateTime, fs.ShortDateFormat);
  set(TimeFormat(), fkDateTime, fs.ShortTimeFormat);
  set(DateTimeFormat(), fkDateTime, fs.ShortDateFormat);
  set(FloatFormat(), fkNumeric, "%2.2n");
  set(CurrencyFormat(), fkNumeric, "%2.2m");
  set(IntegerFormat(), fkNumeric, "%g");
  set(BooleanFormat(), fkBoolean, "False,True");
  set(TextFormat(), fkText, "");
  set(PercentFormat(), fkNumeric, "%2.2n");
  FDatePathFormat->SetDefaults();
}

// Copies only the type formats one by one; the date part is common to them and is copied once at
// the end.
void TplxDefaultFormat::Assign(const TplxDefaultFormat& ASource) {
  if (&ASource == this) return;
  SetDateFormat(ASource.DateFormat());
  SetDateTimeFormat(ASource.DateTimeFormat());
  SetTimeFormat(ASource.TimeFormat());
  SetFloatFormat(ASource.FloatFormat());
  SetCurrencyFormat(ASource.CurrencyFormat());
  SetIntegerFormat(ASource.IntegerFormat());
  SetBooleanFormat(ASource.BooleanFormat());
  SetTextFormat(ASource.TextFormat());
  SetPercentFormat(ASource.PercentFormat());
  SetDatePathFormat(ASource.DatePathFormat());
}

// The pointer belongs to this object and stays valid as long as it lives, since the formats are
// changed in place and not replaced. The percent format is not chosen by any data type.
const TplxFormat* TplxDefaultFormat::DefaultFormatByType(TplxDataType ADataType) const {
  switch (ADataType) {
    case pldt_Integer:
    case pldt_Byte:
    case pldt_Word:
    case pldt_SmallInteger:
    case pldt_LargeInteger:
      return FIntegerFormat.get();
    case pldt_DateTime:
      return FDateTimeFormat.get();
    case pldt_Date:
      return FDateFormat.get();
    case pldt_Time:
      return FTimeFormat.get();
    case pldt_Double:
    case pldt_BCD:
      return FFloatFormat.get();
    case pldt_Boolean:
      return FBooleanFormat.get();
    case pldt_Currency:
      return FCurrencyFormat.get();
    // Types not listed above get the text format, so the result is never null.
    default:
      return FTextFormat.get();
  }
}

// --- TplxCustomFormats ---

int TplxCustomFormats::FindLocked(const std::string& AName) const {
  for (std::size_t i = 0; i < FList.size(); ++i)
    if (FList[i].FName == AName) return static_cast<int>(i);
  return -1;
}

int TplxCustomFormats::AddFormat(const std::string& AName, const std::string& ACaption,
                                 TplxFormatDataFunc AFormatData, const std::string& ADecSeparator) {
  // One exclusive lock spans the search and the insertion, so two threads can't both add the same
  // name.
  std::unique_lock lock(FLock);
  const int i = FindLocked(AName);
  if (i < 0) {
    FList.emplace_back(AName, ACaption, std::move(AFormatData), ADecSeparator);
    return static_cast<int>(FList.size()) - 1;
  }
  // Replacing in place keeps the index. Entries are never removed either, so an index once
  // returned goes on meaning the same name.
  TplxCustomFormat& f = FList[static_cast<std::size_t>(i)];
  f.FCaption = ACaption;
  f.FFormatData = std::move(AFormatData);
  f.FDecSeparator = ADecSeparator;
  return i;
}

int TplxCustomFormats::FindFormat(const std::string& AName) const {
  std::shared_lock lock(FLock);
  return FindLocked(AName);
}

int TplxCustomFormats::Count() const {
  std::shared_lock lock(FLock);
  return static_cast<int>(FList.size());
}

TplxCustomFormat TplxCustomFormats::Format(int AIndex) const {
  std::shared_lock lock(FLock);
  // Checked under the same lock as the read, and the lock is released when the exception leaves.
  if (AIndex < 0 || AIndex >= static_cast<int>(FList.size())) plat::RaiseListIndexError(AIndex);
  return FList[static_cast<std::size_t>(AIndex)];
}

bool TplxCustomFormats::TryFormatData(const std::string& AName, const plat::Variant& AValue,
                                      const std::string& ADecSeparator, std::string& AText) const {
  // Holds a copy of the callback, so it stays callable even if AddFormat replaces the entry while
  // it runs.
  TplxFormatDataFunc func;
  {
    std::shared_lock lock(FLock);
    const int i = FindLocked(AName);
    // AText is left untouched in this case.
    if (i < 0) return false;
    func = FList[static_cast<std::size_t>(i)].FFormatData;
  }
  // The callback runs outside the lock: it may itself look formats up.
  AText = func ? func(AValue, ADecSeparator) : PlainText(AValue);
  // A registered format without a callback also counts as found, with plain text as its result.
  // The separator comes from the caller, not from the registered entry.
  return true;
}

TplxCustomFormats& plCustomFormats() {
  // Initialisation of a local static is thread-safe, so concurrent first calls get the same
  // registry.
  static TplxCustomFormats formats;
  return formats;
}
