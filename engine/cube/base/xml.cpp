#include "engine/cube/base/xml.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/utils.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/text.h"

// ---------------------------------------------------------------- texts

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Reads "&#digits;" at s[i]; answers the code and the index after ';'.
// False when there is no ';' (the text is then left as it stands).
bool ReadCharRef(std::string_view s, std::size_t i, std::uint32_t& code, std::size_t& next) {
  const std::size_t semi = s.find(';', i + 2);
  if (semi == std::string_view::npos) return false;
  const std::string_view digits = s.substr(i + 2, semi - i - 2);
  bool ok =
      !digits.empty() && digits.size() <= 10 && std::all_of(digits.begin(), digits.end(), IsDigit);
  std::uint64_t v = 0;
  if (ok) {
    for (char c : digits) v = v * 10 + std::uint64_t(c - '0');
    ok = v <= 0x7FFFFFFF;
  }
  if (!ok) throw plat::EConvertError("'" + std::string(digits) + "' is not a valid integer value");
  code = static_cast<std::uint32_t>(v);
  next = semi + 1;
  return true;
}

}  // namespace

std::string plStrToXML(std::string_view S) {
  std::string r;
  r.reserve(S.size() + 8);
  for (std::size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    switch (c) {
      case '\n':
        r += "&#10;";
        break;
      case '\r':
        r += "&#13;";
        break;
      case '"':
        r += "&#34;";
        break;
      case '<':
        r += "&#60;";
        break;
      case '>':
        r += "&#62;";
        break;
      case '&':
        if (S.substr(i, 6) == "&quot;") {
          r += "&#34;";
          i += 5;
        } else {
          r += "&#38;";
        }
        break;
      default:
        r += c;
    }
  }
  return r;
}

std::string plXMLToStr(std::string_view S) {
  std::string r;
  r.reserve(S.size());
  std::size_t i = 0;
  while (i < S.size()) {
    const char c = S[i];
    if (c != '&') {
      r += c;
      ++i;
      continue;
    }
    if (S.substr(i, 2) == "&#") {
      std::uint32_t code = 0;
      std::size_t next = 0;
      if (!ReadCharRef(S, i, code, next)) {
        r += c;
        ++i;
        continue;
      }
      // Character codes are UTF-16 units: a surrogate pair written as two
      // references is one character.
      if (code >= 0xD800 && code <= 0xDBFF && S.substr(next, 2) == "&#") {
        std::uint32_t low = 0;
        std::size_t next2 = 0;
        if (ReadCharRef(S, next, low, next2) && low >= 0xDC00 && low <= 0xDFFF) {
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          next = next2;
        }
      }
      if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
      plat::AppendUtf8(r, static_cast<char32_t>(code));
      i = next;
      continue;
    }
    const std::string_view rest = S.substr(i);
    if (rest.starts_with("&quot;")) {
      r += '"';
      i += 6;
    } else if (rest.starts_with("&amp;")) {
      r += '&';
      i += 5;
    } else if (rest.starts_with("&lt;")) {
      r += '<';
      i += 4;
    } else if (rest.starts_with("&gt;")) {
      r += '>';
      i += 4;
    } else {
      r += c;
      ++i;
    }
  }
  return r;
}

std::string Dup(std::int32_t Count) {
  return Count > 0 ? std::string(std::size_t(Count), ' ') : "";
}

// ---------------------------------------------------------------- typed texts

std::string plxXMLIntToStr(std::int32_t Value) {
  return std::to_string(Value);
}

namespace {

// Blanks, a sign, then decimal digits or hexadecimal ones after "$", "x",
// "X" or "0x"; reading stops at the first other character. False when no
// digit came or the magnitude exceeds ALimit.
bool ParseInteger(std::string_view S, std::uint64_t ALimit, std::uint64_t& AMagnitude, bool& ANeg,
                  bool& AHex) {
  std::size_t i = 0;
  while (i < S.size() && S[i] == ' ') ++i;
  ANeg = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) ANeg = S[i++] == '-';
  AHex = false;
  if (i < S.size() && (S[i] == '$' || S[i] == 'x' || S[i] == 'X')) {
    AHex = true;
    ++i;
  } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    AHex = true;
    i += 2;
  }
  const std::uint64_t base = AHex ? 16 : 10;
  std::uint64_t v = 0;
  std::size_t digits = 0;
  for (; i < S.size(); ++i) {
    const char c = S[i];
    std::uint64_t d;
    if (IsDigit(c))
      d = std::uint64_t(c - '0');
    else if (AHex && c >= 'a' && c <= 'f')
      d = std::uint64_t(c - 'a' + 10);
    else if (AHex && c >= 'A' && c <= 'F')
      d = std::uint64_t(c - 'A' + 10);
    else
      break;
    if (v > (ALimit - d) / base) return false;  // does not fit
    v = v * base + d;
    ++digits;
  }
  AMagnitude = v;
  return digits > 0;
}

}  // namespace

std::int32_t plxXMLStrToInt(std::string_view S) {
  std::uint64_t v = 0;
  bool neg = false, hex = false;
  if (!ParseInteger(S, 0xFFFFFFFFull, v, neg, hex)) return 0;
  if (hex) {
    const auto u = static_cast<std::uint32_t>(v);
    return neg ? static_cast<std::int32_t>(0u - u) : static_cast<std::int32_t>(u);
  }
  if (neg) return v > 0x80000000ull ? 0 : static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
  return v > 0x7FFFFFFFull ? 0 : static_cast<std::int32_t>(v);
}

std::string plxXMLInt64ToStr(std::int64_t Value) {
  return std::to_string(Value);
}

std::int64_t plxXMLStrToInt64(std::string_view S) {
  std::uint64_t v = 0;
  bool neg = false, hex = false;
  if (!ParseInteger(S, ~std::uint64_t{0}, v, neg, hex)) return 0;
  if (hex) return static_cast<std::int64_t>(neg ? 0 - v : v);
  constexpr std::uint64_t cMax = 0x7FFFFFFFFFFFFFFFull;
  if (neg) return v > cMax + 1 ? 0 : static_cast<std::int64_t>(0 - v);
  return v > cMax ? 0 : static_cast<std::int64_t>(v);
}

std::string plxXMLBoolToStr(bool Value) {
  return Value ? "-1" : "0";
}

namespace {

// The number grammar of documents: blanks, sign, digits, '.', digits,
// exponent, blanks. Answers false for any other text.
bool ParseNumber(std::string_view S, double& out) {
  S = TrimBlanks(S);
  std::size_t i = 0;
  bool neg = false;
  if (i < S.size() && (S[i] == '+' || S[i] == '-')) neg = S[i++] == '-';
  const std::size_t start = i;
  std::size_t digits = 0;
  while (i < S.size() && IsDigit(S[i])) ++i, ++digits;
  if (i < S.size() && S[i] == '.') {
    ++i;
    while (i < S.size() && IsDigit(S[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < S.size() && (S[i] == 'E' || S[i] == 'e')) {
    ++i;
    if (i < S.size() && (S[i] == '+' || S[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < S.size() && IsDigit(S[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != S.size()) return false;
  std::string text(S.substr(start));
  if (text.front() == '.') text.insert(0, "0");  // from_chars wants a digit first
  double v = 0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  out = neg ? -v : v;
  return true;
}

}  // namespace

bool plxXMLStrToBool(std::string_view S) {
  double v = 0;
  if (ParseNumber(S, v)) return v != 0;
  return plSameTextAscii(S, "True");
}

namespace {

// The general form: exponent form when the decimal exponent is 15 or more or
// below -4. AShortest takes the fewest digits that read back exactly (at
// most 17), else 15 significant digits, trailing zeros dropped either way.
std::string FloatText(double Value, bool AShortest) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  if (Value == 0) return "0";
  char buf[64];
  const auto res =
      AShortest ? std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific)
                : std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, 14);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  // sci: [-]d[.ddd]e(+|-)xx
  const bool neg = sci.front() == '-';
  const std::size_t epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(neg ? 1 : 0, epos - (neg ? 1 : 0)))
    if (c != '.') digits += c;
  int exp = 0;
  std::from_chars(sci.data() + epos + (sci[epos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string r = neg ? "-" : "";
  if (exp >= 15 || exp < -4) {
    r += digits[0];
    if (digits.size() > 1) {
      r += '.';
      r.append(digits, 1);
    }
    r += 'E';
    r += std::to_string(exp);
  } else if (exp >= 0) {
    const auto intLen = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= intLen) {
      r += digits;
      r.append(intLen - digits.size(), '0');
    } else {
      r.append(digits, 0, intLen);
      r += '.';
      r.append(digits, intLen);
    }
  } else {
    r += "0.";
    r.append(static_cast<std::size_t>(-exp - 1), '0');
    r += digits;
  }
  return r;
}

}  // namespace

std::string plxXMLFloatToStr(double Value) {
  return FloatText(Value, false);
}

std::string plxXMLFloatToExactStr(double Value) {
  return FloatText(Value, true);
}

bool plxXMLTryStrToFloat(std::string_view S, double& AValue) {
  if (ParseNumber(S, AValue)) return true;
  const std::string_view t = TrimBlanks(S);
  if (plSameTextAscii(t, "INF") || plSameTextAscii(t, "+INF")) {
    AValue = HUGE_VAL;
  } else if (plSameTextAscii(t, "-INF")) {
    AValue = -HUGE_VAL;
  } else if (plSameTextAscii(t, "NAN")) {
    AValue = std::nan("");
  } else {
    AValue = 0;
    return false;
  }
  return true;
}

double plxXMLStrToFloat(std::string_view S) {
  double v = 0;
  plxXMLTryStrToFloat(S, v);
  return v;
}

namespace {

void Append2(std::string& s, unsigned v) {
  s += char('0' + (v / 10) % 10);
  s += char('0' + v % 10);
}

// Reads 1..maxDigits digits at s[i].
bool ReadUnsigned(std::string_view s, std::size_t& i, std::size_t maxDigits, unsigned& v,
                  std::size_t* count = nullptr) {
  std::size_t n = 0;
  v = 0;
  while (i < s.size() && IsDigit(s[i]) && n < maxDigits) v = v * 10 + unsigned(s[i++] - '0'), ++n;
  if (count) *count = n;
  return n > 0 && !(i < s.size() && IsDigit(s[i]));
}

int CurrentYear() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_year + 1900;
}

}  // namespace

std::string plxXMLDateToStr(double Value) {
  // Years 1..9999 only; anything else has no text and reads back as 0.
  if (!std::isfinite(Value)) return "";
  plat::DateTimeParts p;
  try {
    p = plat::DecodeDateTime(Value);
  } catch (const plat::EConvertError&) {
    return "";
  }
  const auto d = static_cast<unsigned>(p.Day), m = static_cast<unsigned>(p.Month);
  const int y = p.Year;
  const std::int64_t ms =
      ((std::int64_t(p.Hour) * 60 + p.Minute) * 60 + p.Second) * 1000 + p.MilliSecond;
  std::string r;
  Append2(r, d);
  r += '.';
  Append2(r, m);
  r += '.';
  r += char('0' + (y / 1000) % 10);
  r += char('0' + (y / 100) % 10);
  r += char('0' + (y / 10) % 10);
  r += char('0' + y % 10);
  if (ms != 0) {
    r += ' ';
    Append2(r, static_cast<unsigned>(ms / 3600000));
    r += ':';
    Append2(r, static_cast<unsigned>(ms / 60000 % 60));
    r += ':';
    Append2(r, static_cast<unsigned>(ms / 1000 % 60));
    r += ':';
    const auto z = static_cast<unsigned>(ms % 1000);
    r += char('0' + z / 100);
    Append2(r, z % 100);
  }
  return r;
}

bool plxXMLTryStrToDate(std::string_view S, double& AValue) {
  AValue = 0;
  std::size_t i = 0;
  while (i < S.size() && IsBlank(S[i])) ++i;
  unsigned d, m, y;
  std::size_t yearDigits = 0;
  if (!ReadUnsigned(S, i, 2, d) || i >= S.size() || S[i++] != '.') return false;
  if (!ReadUnsigned(S, i, 2, m) || i >= S.size() || S[i++] != '.') return false;
  if (!ReadUnsigned(S, i, 4, y, &yearDigits)) return false;
  std::int64_t year = y;
  if (yearDigits <= 2) {
    // Century window of 50 years.
    const int threshold = CurrentYear() - 50;
    year += threshold / 100 * 100;
    if (year < threshold) year += 100;
  }
  double date = 0;
  if (year > 9999 ||
      !plat::TryEncodeDate(static_cast<int>(year), static_cast<int>(m), static_cast<int>(d), date))
    return false;
  std::int64_t ms = 0;
  std::size_t j = i;
  while (j < S.size() && IsBlank(S[j])) ++j;
  if (j < S.size()) {
    if (j == i) return false;  // the time must follow a blank
    unsigned part[4] = {0, 0, 0, 0};
    int parts = 0;
    while (parts < 4) {
      if (!ReadUnsigned(S, j, parts == 3 ? 3 : 2, part[parts])) return false;
      ++parts;
      if (j < S.size() && S[j] == ':') {
        ++j;
        continue;
      }
      break;
    }
    while (j < S.size() && IsBlank(S[j])) ++j;
    if (j != S.size() || parts < 2) return false;
    if (part[0] > 23 || part[1] > 59 || part[2] > 59) return false;
    ms = ((std::int64_t(part[0]) * 60 + part[1]) * 60 + part[2]) * 1000 + part[3];
  }
  const double t = static_cast<double>(ms) / plat::kMSecsPerDay;
  AValue = date < 0 ? date - t : date + t;
  return true;
}

double plxXMLStrToDate(std::string_view S) {
  double v = 0;
  plxXMLTryStrToDate(S, v);
  return v;
}

// ---------------------------------------------------------------- item

TplxXMLItem::TplxXMLItem() = default;

TplxXMLItem::~TplxXMLItem() {
  Clear();
  Detach();
}

void TplxXMLItem::Detach() {
  if (!FParent) return;
  auto& list = FParent->FItems;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == this) {
      it->release();  // this item is being destroyed or moved by its new owner
      list.erase(it);
      break;
    }
  }
  FParent = nullptr;
}

TplxXMLItem* TplxXMLItem::Add() {
  auto item = std::make_unique<TplxXMLItem>();
  item->FParent = this;
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

TplxXMLItem* TplxXMLItem::Add(std::string_view AName) {
  TplxXMLItem* item = Add();
  item->FName = std::string(AName);
  return item;
}

bool TplxXMLItem::HasAncestor(const TplxXMLItem* AItem) const {
  for (const TplxXMLItem* p = this; p; p = p->FParent)
    if (p == AItem) return true;
  return false;
}

TplxXMLItem* TplxXMLItem::AddItem(std::unique_ptr<TplxXMLItem>&& Item) {
  if (!Item) return nullptr;
  return InsertItem(Count() - (Item->FParent == this ? 1 : 0), std::move(Item));
}

TplxXMLItem* TplxXMLItem::InsertItem(std::int32_t Index, std::unique_ptr<TplxXMLItem>&& Item) {
  if (!Item) return nullptr;
  // An item below itself would own itself: a cycle that is never freed.
  if (HasAncestor(Item.get())) throw plat::EListError("An item cannot be added below itself");
  // Checked against the list as it will be once the item has left its place.
  const std::int32_t limit = Count() - (Item->FParent == this ? 1 : 0);
  if (Index < 0 || Index > limit) plat::RaiseListIndexError(Index);
  TplxXMLItem* item = Item.release();
  item->Detach();
  item->FParent = this;
  FItems.emplace(FItems.begin() + Index, item);
  return item;
}

std::unique_ptr<TplxXMLItem> TplxXMLItem::Extract() {
  if (!FParent) throw plat::EListError("The item has no parent to leave");
  Detach();
  return std::unique_ptr<TplxXMLItem>(this);
}

void TplxXMLItem::Clear() {
  // The whole subtree is taken apart here, so that no destructor frees
  // children of its own: a deep tree must not use up the call stack.
  std::vector<std::unique_ptr<TplxXMLItem>> pending = std::move(FItems);
  FItems.clear();
  while (!pending.empty()) {
    std::unique_ptr<TplxXMLItem> item = std::move(pending.back());
    pending.pop_back();
    item->FParent = nullptr;  // its destructor then searches no list
    for (auto& child : item->FItems) pending.push_back(std::move(child));
    item->FItems.clear();
  }
  FItems.shrink_to_fit();
  if (FUnloadable) FLoaded = false;
}

TplxXMLItem* TplxXMLItem::Items(std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) plat::RaiseListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)].get();
}

std::int32_t TplxXMLItem::IndexOf(const TplxXMLItem* Item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t TplxXMLItem::Find(std::string_view AName) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (plSameTextAscii(FItems[i]->FName, AName)) return static_cast<std::int32_t>(i);
  return -1;
}

TplxXMLItem* TplxXMLItem::FindItem(std::string_view AName) {
  const std::int32_t i = Find(AName);
  return i >= 0 ? FItems[static_cast<std::size_t>(i)].get() : Add(AName);
}

TplxXMLItem* TplxXMLItem::Root() {
  TplxXMLItem* item = this;
  while (item->FParent) item = item->FParent;
  return item;
}

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Walks an attribute list: names, '=', quoted values, separated by white
// space. AVisit(name start, name length, value start, closing quote) answers
// true to stop. Text that is no attribute is stepped over; an unterminated
// value ends the walk.
template <class F>
void WalkAttributes(std::string_view AText, F&& AVisit) {
  std::size_t i = 0;
  const std::size_t n = AText.size();
  while (i < n) {
    while (i < n && IsSpace(AText[i])) ++i;
    if (i >= n) return;
    const std::size_t name = i;
    while (i < n && !IsSpace(AText[i]) && AText[i] != '=' && AText[i] != '"' && AText[i] != '\'')
      ++i;
    const std::size_t nameLen = i - name;
    while (i < n && IsSpace(AText[i])) ++i;
    if (nameLen == 0 || i >= n || AText[i] != '=') {
      if (nameLen == 0) ++i;  // a stray '=' or quote
      continue;
    }
    ++i;
    while (i < n && IsSpace(AText[i])) ++i;
    if (i >= n || (AText[i] != '"' && AText[i] != '\'')) continue;  // an unquoted value
    const char quote = AText[i++];
    const std::size_t close = AText.find(quote, i);
    if (AVisit(name, nameLen, i, close) || close == std::string_view::npos) return;
    i = close + 1;
  }
}

}  // namespace

TplxXMLItem::TAttr TplxXMLItem::FindProp(std::string_view AName) const {
  TAttr found;
  WalkAttributes(FText,
                 [&](std::size_t name, std::size_t len, std::size_t value, std::size_t close) {
                   if (!plSameTextAscii(std::string_view(FText).substr(name, len), AName))
                     return false;
                   found = {name, value, close};
                   return true;
                 });
  return found;
}

std::string TplxXMLItem::Prop(std::string_view AName) const {
  const TAttr a = FindProp(AName);
  if (a.Name == std::string::npos || a.Close == std::string::npos) return {};
  return plXMLToStr(std::string_view(FText).substr(a.Value, a.Close - a.Value));
}

bool TplxXMLItem::PropExists(std::string_view AName) const {
  return FindProp(AName).Name != std::string::npos;
}

void TplxXMLItem::SetProp(std::string_view AName, std::string_view AValue) {
  const TAttr a = FindProp(AName);
  std::size_t at = a.Name;
  if (at != std::string::npos) {
    const std::size_t end = a.Close == std::string::npos ? FText.size() : a.Close + 1;
    FText.erase(at, end - at);
  } else {
    at = FText.size();
  }
  std::string pair;
  if (at > 0 && !IsSpace(FText[at - 1])) pair += ' ';
  pair += AName;
  pair += "=\"";
  pair += plStrToXML(AValue);
  pair += '"';
  FText.insert(at, pair);
}

void TplxXMLItem::DeleteProp(std::string_view AName) {
  const TAttr a = FindProp(AName);
  if (a.Name == std::string::npos) return;
  // The pair and the one separator after it.
  std::size_t end = a.Close == std::string::npos ? FText.size() : a.Close + 1;
  if (end < FText.size()) ++end;
  FText.erase(a.Name, end - a.Name);
}

// ---------------------------------------------------------------- reader

TplxXMLReader::TplxXMLReader(plat::Stream& AStream) : FStream(AStream) {
  FPosition = FStream.Position();
  FSize = FStream.Size();
}

TplxXMLReader::~TplxXMLReader() {
  try {
    FStream.SetPosition(FPosition);
  } catch (...) {
    // A stream that cannot seek back keeps its position; nothing to report here.
  }
}

void TplxXMLReader::SetPosition(std::int64_t Value) {
  FStream.SetPosition(Value);
  FPosition = Value;
  FBufPos = FBufEnd = 0;
}

bool TplxXMLReader::ReadBuffer() {
  const std::int64_t streamPos = FPosition;  // buffer is empty: stream and reader agree
  const std::int64_t left = FSize - streamPos;
  if (left <= 0) return false;
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left, cplBufferSize));
  const std::size_t got = FStream.Read(FBuffer, want);
  FBufPos = 0;
  FBufEnd = static_cast<std::int32_t>(got);
  return got > 0;
}

void TplxXMLReader::RaiseException() {
  throw TplxInvalidXMLException();
}

void TplxXMLReader::ReadHeader() {
  std::string name, text, value;
  ReadItem(name, text, value);
  if (name.compare(0, 4, "?xml") != 0) RaiseException();
  const std::size_t v = text.find("version=");
  if (v != std::string::npos) {
    const std::string version = v + 9 <= text.size() ? text.substr(v + 9, 3) : std::string();
    FOldFormat = version == "1.0" && text.find("standalone=") == std::string::npos;
  }
}

void TplxXMLReader::ReadItem(std::string& AName, std::string& AText, std::string& AValue) {
  AName.clear();
  AText.clear();
  AValue.clear();
  std::string before;
  std::string tag;
  bool gotTag = false;
  while (!gotTag) {
    // Outside a tag.
    int c;
    while ((c = NextByte()) >= 0 && c != '<')
      if (c != '\r' && c != '\n') before += static_cast<char>(c);
    if (c < 0) break;  // the end of the stream outside a tag
    // Inside a tag: everything up to the next '>'; quotes are not tracked.
    tag.clear();
    bool comment = false;
    int dashes = 0;  // '-' in a row inside a comment
    for (;;) {
      c = NextByte();
      if (c < 0) RaiseException();
      if (comment) {
        if (c == '>' && dashes >= 2) break;
        dashes = c == '-' ? dashes + 1 : 0;
        continue;
      }
      if (c == '>') break;
      if (c == '<') RaiseException();
      if (tag.size() >= cplMaxTagSize) RaiseException();
      tag += static_cast<char>(c);
      if (tag.size() == 3 && tag == "!--") comment = true;
    }
    gotTag = !comment;  // after a comment, on to the next tag
  }
  // The text before the tag, trimmed of blanks and control characters.
  std::size_t b = 0, e = before.size();
  while (b < e && static_cast<unsigned char>(before[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(before[e - 1]) <= ' ') --e;
  AValue = before.substr(b, e - b);
  if (!gotTag) return;
  if (!tag.empty() && tag.back() == ' ') tag.pop_back();
  // "<>" would read like the end of the stream.
  if (tag.empty()) RaiseException();
  const std::size_t blank = tag.find(' ');
  if (blank == std::string::npos) {
    AName = std::move(tag);
  } else {
    AName = tag.substr(0, blank);
    const std::string_view attrs = std::string_view(tag).substr(blank + 1);
    AText = FOldFormat ? plat::AnsiToUtf8(attrs) : std::string(attrs);
  }
  if (AName.empty()) RaiseException();
}

namespace {

// Strips the partial-loading flag from an element's attribute text; true when
// it was there. The writer puts it after the other attributes, never first.
bool TakeUnloadFlag(TplxXMLItem* item) {
  const std::string& text = item->Text();
  std::size_t from = std::string::npos, to = 0;
  bool first = true;
  WalkAttributes(
      text, [&](std::size_t name, std::size_t len, std::size_t value, std::size_t close) {
        const bool isFlag = !first && close != std::string::npos &&
                            plSameTextAscii(std::string_view(text).substr(name, len), "ld") &&
                            std::string_view(text).substr(value, close - value) == "0";
        first = false;
        if (!isFlag) return false;
        from = name;
        to = close + 1;
        return true;
      });
  if (from == std::string::npos) return false;
  // With the separator before it.
  while (from > 0 && IsSpace(text[from - 1])) --from;
  std::string t = text;
  t.erase(from, to - from);
  item->SetText(std::move(t));
  return true;
}

// Takes the '/' of an empty-element tag off; true for such a tag.
bool TakeEmptyElementMark(TplxXMLItem* item) {
  if (item->Text().empty()) {
    if (!item->Name().empty() && item->Name().back() == '/') {
      std::string n = item->Name();
      n.pop_back();
      item->SetName(std::move(n));
      return true;
    }
    return false;
  }
  if (item->Text().back() == '/') {
    std::string t = item->Text();
    t.pop_back();
    item->SetText(std::move(t));
    return true;
  }
  return false;
}

}  // namespace

void TplxXMLReader::ReadRootItem(TplxXMLItem* Item, bool ReadChildren) {
  struct Frame {
    TplxXMLItem* item;
    std::int64_t start;
    bool unload;
  };
  // An explicit stack: a deeply nested file must not exhaust the call stack.
  std::vector<Frame> open;
  std::string name, text, value;

  auto startElement = [&](TplxXMLItem* item, std::int64_t start) {
    item->SetName(std::move(name));
    item->SetText(std::move(text));
    name.clear();
    text.clear();
    if (TakeEmptyElementMark(item)) return;  // a leaf
    const bool flagged = TakeUnloadFlag(item);
    if (open.size() >= cplMaxDepth) RaiseException();
    open.push_back({item, start, flagged && !ReadChildren});
  };
  auto finishElement = [&](const Frame& f) {
    if (!f.unload) return;
    // Left in the stream: read again by LoadItem from its offset.
    f.item->SetUnloadable(true);
    f.item->Clear();
    f.item->SetOffset(f.start);
    f.item->SetLoaded(false);
  };

  std::int64_t start = Position();
  ReadItem(name, text, value);
  if (name.empty()) {
    FTruncated = true;  // no element at all
    return;
  }
  if (name[0] == '/') RaiseException();  // an end tag without a start tag
  startElement(Item, start);
  while (!open.empty()) {
    start = Position();
    ReadItem(name, text, value);
    if (name.empty()) {
      // The stream ends inside open elements: they close as they are.
      FTruncated = true;
      while (!open.empty()) {
        finishElement(open.back());
        open.pop_back();
      }
      return;
    }
    const Frame f = open.back();
    if (name[0] == '/') {
      if (!plSameTextAscii(std::string_view(name).substr(1), f.item->Name())) RaiseException();
      // Text content of an element without children.
      if (f.item->Count() == 0) f.item->SetValue(std::move(value));
      open.pop_back();
      finishElement(f);
      continue;
    }
    startElement(f.item->Add(), start);
  }
}

// ---------------------------------------------------------------- writer

namespace {
constexpr std::string_view kHeader = R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>)";
constexpr std::string_view kUnloadFlag = R"( ld="0")";
}  // namespace

TplxXMLWriter::TplxXMLWriter(plat::Stream& AStream) : FStream(AStream) {}

void TplxXMLWriter::FlushBuffer() {
  if (FBuffer.empty()) return;
  FStream.WriteBuffer(FBuffer.data(), FBuffer.size());
  FBuffer.clear();
}

void TplxXMLWriter::WriteLn(std::string_view Line) {
  FBuffer += Line;
  if (FAutoIndent) FBuffer += "\r\n";
  if (FBuffer.size() > cplBufferSize) FlushBuffer();
}

void TplxXMLWriter::WriteHeader() {
  FBuffer += kHeader;
  FBuffer += "\r\n";
}

void TplxXMLWriter::WriteItem(const TplxXMLItem* Item, std::int32_t Level) {
  std::string line = FAutoIndent ? Dup(Level) : std::string();
  std::string attrs;
  if (!Item->Text().empty()) {
    if (Item->Text().front() != ' ') attrs += ' ';
    attrs += Item->Text();
    if (Item->Unloadable()) attrs += kUnloadFlag;
  }
  line += '<';
  line += Item->Name();
  if (Item->Count() > 0) {
    // Children take the place of any text content.
    line += attrs;
    line += '>';
  } else if (!Item->Value().empty()) {
    line += attrs;
    line += '>';
    line += Item->Value();
    line += "</";
    line += Item->Name();
    line += '>';
  } else {
    line += attrs;
    line += "/>";
  }
  WriteLn(line);
}

void TplxXMLWriter::WriteEnd(const TplxXMLItem* Item, std::int32_t Level) {
  std::string line = FAutoIndent ? Dup(Level) : std::string();
  line += "</";
  line += Item->Name();
  line += '>';
  WriteLn(line);
}

void TplxXMLWriter::WriteRootItem(TplxXMLItem* Item) {
  struct Frame {
    TplxXMLItem* item;
    std::int32_t next;  // next child to write
    std::int32_t level;
    bool reloaded;
  };
  std::vector<Frame> open;
  auto begin = [&](TplxXMLItem* item, std::int32_t level) {
    bool reloaded = false;
    if (item->Unloadable() && !item->Loaded() && FTempStream) {
      plxLoadXMLItemFrom(*FTempStream, FTempOldFormat, item);
      reloaded = true;
    }
    WriteItem(item, level);
    if (item->Count() > 0)
      open.push_back({item, 0, level, reloaded});
    else if (reloaded)
      item->Clear();
  };
  begin(Item, 0);
  while (!open.empty()) {
    Frame& f = open.back();
    if (f.next < f.item->Count()) {
      TplxXMLItem* child = f.item->Items(f.next++);
      begin(child, f.level + 2);
      continue;
    }
    const Frame done = f;
    open.pop_back();
    WriteEnd(done.item, done.level);
    if (done.reloaded) done.item->Clear();
  }
  FlushBuffer();
}

void plxLoadXMLItemFrom(plat::Stream& Stream, bool OldFormat, TplxXMLItem* Item) {
  Stream.SetPosition(Item->Offset());
  const std::string text = Item->Text();
  const bool unloadable = Item->Unloadable();
  Item->Clear();
  {
    TplxXMLReader reader(Stream);
    reader.SetOldFormat(OldFormat);
    reader.ReadRootItem(Item, true);
  }
  Item->SetText(text);
  Item->SetUnloadable(unloadable);
  Item->SetLoaded(true);
}

// ---------------------------------------------------------------- document

TplxXMLDocument::TplxXMLDocument() : FRoot(std::make_unique<TplxXMLItem>()) {}

TplxXMLDocument::~TplxXMLDocument() {
  try {
    DeleteTempFile();
  } catch (...) {
    // Nothing sensible to do about a temporary file that will not go away.
  }
}

void TplxXMLDocument::Clear() {
  FRoot->Clear();
  DeleteTempFile();
}

void TplxXMLDocument::SaveToStream(plat::Stream& AStream) {
  TplxXMLWriter writer(AStream);
  writer.SetAutoIndent(FAutoIndent);
  writer.SetTempStream(FTempStream.get(), FTempStreamOld);
  writer.WriteHeader();
  writer.WriteRootItem(FRoot.get());
}

void TplxXMLDocument::LoadInternal(plat::Stream& AStream, bool AllowPartialLoading) {
  DeleteTempFile();
  FRoot->Clear();
  FRoot->SetName({});
  FRoot->SetText({});
  FRoot->SetValue({});
  FRoot->SetOffset(0);
  FRoot->SetUnloadable(false);
  FRoot->SetLoaded(true);
  FOldVersion = false;
  FTruncated = false;
  TplxXMLReader reader(AStream);
  reader.ReadHeader();
  FOldVersion = reader.OldFormat();
  try {
    reader.ReadRootItem(FRoot.get(), !AllowPartialLoading);
  } catch (...) {
    FTruncated = reader.Truncated();
    throw;
  }
  FTruncated = reader.Truncated();
}

void TplxXMLDocument::LoadFromStream(plat::Stream& AStream) {
  LoadInternal(AStream, false);
}

void TplxXMLDocument::LoadFromStream(std::unique_ptr<plat::Stream> AStream,
                                     bool AllowPartialLoading) {
  LoadInternal(*AStream, AllowPartialLoading);
  if (AllowPartialLoading) {
    FTempStream = std::move(AStream);
    FTempStreamOld = FOldVersion;
  }
}

void TplxXMLDocument::LoadItem(TplxXMLItem* Item) {
  if (!FTempStream || !Item->Unloadable() || Item->Loaded()) return;
  plxLoadXMLItemFrom(*FTempStream, FTempStreamOld, Item);
}

void TplxXMLDocument::UnloadItem(TplxXMLItem* Item) {
  if (!Item->Loaded() || !Item->Unloadable()) return;
  // Items left unloaded by a partial load point into the backing stream; the
  // temporary file cannot take its place, so such a document keeps its items.
  if (FTempStream && !FTempFileCreated) return;
  if (!FTempStream) CreateTempFile();
  // Written to memory first: unloaded children are read back from the same
  // file while the element is written.
  plat::MemoryStream element;
  {
    TplxXMLWriter writer(element);
    writer.SetTempStream(FTempStream.get(), false);
    writer.WriteRootItem(Item);
  }
  const std::int64_t offset = FTempStream->Size();
  FTempStream->SetPosition(offset);
  FTempStream->WriteBuffer(element.Bytes().data(), element.Bytes().size());
  Item->SetOffset(offset);
  Item->Clear();
}

void TplxXMLDocument::CreateTempFile() {
  if (FTempStream) return;
  FTempFile = GetTempFileName(FTempDir, "fr");
  FTempFileCreated = true;
  FTempStream = std::make_unique<plat::FileStream>(FTempFile, plat::FileMode::OpenReadWrite);
  FTempStreamOld = false;
}

void TplxXMLDocument::DeleteTempFile() {
  FTempStream.reset();
  if (FTempFileCreated) {
    plat::DeleteFile(FTempFile);
    FTempFileCreated = false;
    FTempFile.clear();
  }
}

void TplxXMLDocument::SaveToFile(const std::string& FileName) {
  // The backing stream may be FileName itself: it stays open (and readable)
  // until the new file has replaced it.
  plat::ReplaceFile(FileName, [this](plat::Stream& s) { SaveToStream(s); });
  DeleteTempFile();
  LoadFromFile(FileName);
}

void TplxXMLDocument::LoadFromFile(const std::string& FileName) {
  LoadFromStream(std::make_unique<plat::FileStream>(FileName, plat::FileMode::OpenRead), true);
}
