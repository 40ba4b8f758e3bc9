#include "platform/locale/collation.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/rtl/ascii.h"
#include "platform/rtl/error.h"
#include "platform/rtl/utf8.h"

namespace plat {
namespace {

// The fixed locale of every text order in the system. Never the process's
// LANG: a dictionary sorted by the server is binary-searched by the designer.
constexpr const char* kCollationLocale = "en";

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};
using CaseMapPtr = std::unique_ptr<UCaseMap, CaseMapCloser>;

void Check(UErrorCode err, const char* what) {
  if (U_FAILURE(err)) throw Error(std::string(what) + ": " + u_errorName(err));
}

// Opened once; every attribute is set explicitly so that a change of ICU's
// defaults cannot change the order of stored files. Punctuation and blanks
// are not ignorable ("co-op" sorts apart from "coop").
const UCollator& Prototype() {
  static const CollatorPtr proto = [] {
    UErrorCode err = U_ZERO_ERROR;
    CollatorPtr c(ucol_open(kCollationLocale, &err));
    Check(err, "Text collation could not be opened");
    ucol_setAttribute(c.get(), UCOL_STRENGTH, UCOL_TERTIARY, &err);
    ucol_setAttribute(c.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &err);
    ucol_setAttribute(c.get(), UCOL_NORMALIZATION_MODE, UCOL_OFF, &err);
    ucol_setAttribute(c.get(), UCOL_CASE_FIRST, UCOL_OFF, &err);
    ucol_setAttribute(c.get(), UCOL_CASE_LEVEL, UCOL_OFF, &err);
    ucol_setAttribute(c.get(), UCOL_FRENCH_COLLATION, UCOL_OFF, &err);
    ucol_setAttribute(c.get(), UCOL_NUMERIC_COLLATION, UCOL_OFF, &err);
    Check(err, "Text collation could not be set up");
    return c;
  }();
  return *proto;
}

// ICU collators are not documented as safe for concurrent comparisons, so
// each thread compares with its own clone of the prototype (cloning shares
// the rule data and is cheap).
UCollator* ThreadCollator() {
  thread_local const CollatorPtr mine = [] {
    UErrorCode err = U_ZERO_ERROR;
    CollatorPtr c(ucol_clone(&Prototype(), &err));
    Check(err, "Text collation could not be cloned");
    return c;
  }();
  return mine.get();
}

// Case mapping reads a const map only, which ICU allows from several threads.
const UCaseMap& CaseMap() {
  static const CaseMapPtr map = [] {
    UErrorCode err = U_ZERO_ERROR;
    CaseMapPtr m(ucasemap_open(kCollationLocale, U_FOLD_CASE_DEFAULT, &err));
    Check(err, "Case mapping could not be opened");
    return m;
  }();
  return *map;
}

// Simple (one code point to one code point) folding: equal folded texts are
// exactly the texts that differ in letter case only. Ill-formed bytes are kept.
void FoldInto(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(LowerAscii(static_cast<char>(b)));
      ++i;
      continue;
    }
    std::size_t len;
    bool ok;
    const char32_t cp = utf8::Decode(s, i, len, ok);
    if (ok) {
      utf8::Append(
          out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT)));
    } else {
      out.push_back(s[i]);
    }
    i += len;
  }
}

int Collate(std::string_view a, std::string_view b) {
  // ICU takes int32 lengths; longer texts are compared on their first 2 GiB
  // and then by bytes below, which still gives a total order.
  constexpr std::size_t kMax = 0x7FFFFFFF;
  UErrorCode err = U_ZERO_ERROR;
  const UCollationResult r =
      ucol_strcollUTF8(ThreadCollator(), a.data(), static_cast<int32_t>(std::min(a.size(), kMax)),
                       b.data(), static_cast<int32_t>(std::min(b.size(), kMax)), &err);
  if (U_SUCCESS(err) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  // Texts the collation sees as equal are ordered by code points (the byte
  // order of UTF-8), so that only identical texts compare equal.
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

using CaseMapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string MapCase(std::string_view s, CaseMapFn fn) {
  if (s.empty()) return {};
  if (s.size() > 0x3FFFFFFF) throw Error("Text too long for case mapping");
  const auto n = static_cast<int32_t>(s.size());
  std::string out(s.size() + 16, '\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = fn(&CaseMap(), out.data(), static_cast<int32_t>(out.size()), s.data(), n, &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(len), '\0');
    err = U_ZERO_ERROR;
    len = fn(&CaseMap(), out.data(), len, s.data(), n, &err);
  }
  Check(err, "Case mapping failed");
  out.resize(static_cast<std::size_t>(len));
  return out;
}

}  // namespace

int CompareText(std::string_view a, std::string_view b, bool ignoreCase) {
  if (!ignoreCase) return Collate(a, b);
  thread_local std::string fa, fb;
  FoldInto(a, fa);
  FoldInto(b, fb);
  return Collate(fa, fb);
}

TextSortKeys::TextSortKeys(bool ignoreCase, std::size_t expected) : ignoreCase_(ignoreCase) {
  entries_.reserve(expected);
}

unsigned char* TextSortKeys::Room(std::size_t bytes) {
  if (blocks_.empty() || blockSize_ - blockUsed_ < bytes) {
    blockSize_ = std::max<std::size_t>(bytes, 64 * 1024);
    blocks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(blockSize_));
    blockBytes_ += blockSize_;
    blockUsed_ = 0;
  }
  return blocks_.back().get() + blockUsed_;
}

void TextSortKeys::Add(std::string_view text) {
  Entry e;
  std::string_view form = text;
  if (ignoreCase_) {
    FoldInto(text, fold_);
    form = fold_;
  }
  constexpr std::size_t kLimit = 0x7FFFFFFF;
  // Well-formed UTF-8 only: the UTF-16 collation of a well-formed text is the
  // collation of its UTF-8, while ill-formed bytes are substituted by rules
  // of their own.
  UErrorCode err = U_ZERO_ERROR;
  int32_t units = 0;
  if (form.size() < kLimit / 4) {
    units_.resize(form.size() + 1);
    u_strFromUTF8(units_.data(), static_cast<int32_t>(units_.size()), &units, form.data(),
                  static_cast<int32_t>(form.size()), &err);
  } else {
    err = U_UNSUPPORTED_ERROR;
  }
  if (U_SUCCESS(err)) {
    std::size_t room = 3 * form.size() + 16;  // ample for most texts
    for (int attempt = 0; attempt < 2 && !e.Key; ++attempt) {
      unsigned char* at = Room(room);
      const int32_t n =
          ucol_getSortKey(ThreadCollator(), units_.data(), units, at, static_cast<int32_t>(room));
      if (n <= 0) break;
      if (static_cast<std::size_t>(n) <= room) {
        e.Key = at;
        e.Length = static_cast<std::uint32_t>(n);
        blockUsed_ += static_cast<std::size_t>(n);
      } else {
        room = static_cast<std::size_t>(n);
      }
    }
  }
  entries_.push_back(e);
}

int TextSortKeys::Compare(std::size_t i, std::size_t j, std::string_view a,
                          std::string_view b) const {
  const Entry& x = entries_[i];
  const Entry& y = entries_[j];
  if (x.Key && y.Key) {
    // Keys end in their only zero byte, so comparing up to the shorter
    // length decides wherever they differ.
    const int k = std::memcmp(x.Key, y.Key, std::min(x.Length, y.Length));
    if (k != 0) return k < 0 ? -1 : 1;
  }
  // No key, or equal for the collation: the full comparison decides (it
  // breaks the tie by the bytes of the compared forms).
  return CompareText(a, b, ignoreCase_);
}

std::size_t TextSortKeys::MemoryBytes() const {
  return entries_.capacity() * sizeof(Entry) + blockBytes_ +
         blocks_.capacity() * sizeof(blocks_[0]) + units_.capacity() * sizeof(char16_t) +
         fold_.capacity();
}

std::string FoldCase(std::string_view utf8) {
  std::string out;
  FoldInto(utf8, out);
  return out;
}

std::string UpperCase(std::string_view utf8) {
  return MapCase(utf8, ucasemap_utf8ToUpper);
}

std::string LowerCase(std::string_view utf8) {
  return MapCase(utf8, ucasemap_utf8ToLower);
}

// An empty needle is contained in no text and ends none, but starts every
// text: the range conditions of stored filters rely on exactly this.
bool ContainsText(std::string_view text, std::string_view sub) {
  if (sub.empty()) return false;
  return FoldCase(text).find(FoldCase(sub)) != std::string::npos;
}

bool StartsText(std::string_view text, std::string_view prefix) {
  if (prefix.empty()) return true;
  const std::string t = FoldCase(text);
  const std::string p = FoldCase(prefix);
  return t.size() >= p.size() && std::memcmp(t.data(), p.data(), p.size()) == 0;
}

bool EndsText(std::string_view text, std::string_view suffix) {
  if (suffix.empty()) return false;
  const std::string t = FoldCase(text);
  const std::string s = FoldCase(suffix);
  return t.size() >= s.size() &&
         std::memcmp(t.data() + t.size() - s.size(), s.data(), s.size()) == 0;
}

}  // namespace plat
