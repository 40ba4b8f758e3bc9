#include "engine/cube/base/xml.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "engine/cube/base/enum_names.h"
#include "engine/cube/base/utils.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/text.h"

// ---------------------------------------------------------------- texts

namespace {

using plat::IsDigitAscii;

// Reads "&#digits;" at s[i]; answers the code and the index after ';'.
// False when there is no ';' (the text is then left as it stands).
bool ReadCharRef(std::string_view s, std::size_t i, std::uint32_t& code, std::size_t& next) {
  const std::size_t semi = s.find(';', i + 2);
  if (semi == std::string_view::npos) return false;
  const std::string_view digits = s.substr(i + 2, semi - i - 2);
  bool ok = !digits.empty() && digits.size() <= 10 &&
            std::all_of(digits.begin(), digits.end(), IsDigitAscii);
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
    if (open.size() >= cplMaxDepth)
      throw TplxInvalidXMLException("The document nests elements deeper than " +
                                    std::to_string(cplMaxDepth) + " levels");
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
  try {
    LoadFromStream(std::make_unique<plat::FileStream>(FileName, plat::FileMode::OpenRead), true);
  } catch (const TplxInvalidXMLException& e) {
    // Which file to mend.
    throw TplxInvalidXMLException(e.Message() + " in \"" + FileName + "\"");
  }
}
