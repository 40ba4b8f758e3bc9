/*
 * Keeps texts under case-folded keys and converts text lists between UTF-8 in memory and UTF-16 LE
 * or single-byte text in streams. FNames maps a folded key to a position in FValues, and the two
 * must stay in step: texts are replaced in place or appended, and both containers are cleared
 * together. XML tables and "name=text" lines both end in AddW, so whatever is loaded later
 * overrides earlier texts. The shared store is filled with the built-in texts before its first
 * caller gets it.
 */
#include "engine/cube/base/resources.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/cube/base/script_code.h"
#include "engine/cube/base/text_services.h"
#include "engine/cube/base/xml.h"
#include "platform/locale/collation.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/error.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/text.h"

namespace {

std::string Utf16LEToUtf8(std::string_view bytes) {
  // Two bytes make one unit, so an odd last byte is dropped.
  std::u16string units(bytes.size() / 2, u'\0');
  // The low byte comes first: 41 04 becomes 0x0441. The casts to unsigned char keep a byte of 0x80
  // or more from being sign-extended into the other half of the unit.
  for (std::size_t k = 0; k < units.size(); ++k)
    units[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
  return plat::Utf16ToUtf8(units);
}

std::string Utf8ToUtf16LE(std::string_view text) {
  const std::u16string units = plat::Utf8ToUtf16(text);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  // Writes the low byte first whatever the machine's own byte order: U+20AC becomes AC 20.
  for (char16_t u : units) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

std::string ReadRest(plat::Stream& stream) {
  std::string bytes;
  char buf[4096];
  for (;;) {
    const std::size_t got = stream.Read(buf, sizeof buf);
    // Only a read of zero bytes ends the loop; a short read just means another round.
    if (got == 0) break;
    bytes.append(buf, got);
  }
  return bytes;
}

// The code page number: an optional sign and decimal digits, nothing else.
std::uint32_t CodePageOf(const std::string& text) {
  std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // Catches an empty text and a lone sign. The limit of ten digits keeps the sum below far within
  // 64 bits.
  if (i == text.size() || text.size() - i > 10)
    throw plat::EConvertError("'" + text + "' is not a valid integer value");
  std::int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9')
      throw plat::EConvertError("'" + text + "' is not a valid integer value");
    v = v * 10 + (text[i] - '0');
  }
  if (text[0] == '-') v = -v;
  // A negative number wraps to unsigned, so "-1" gives 4294967295.
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// ---------------------------------------------------------------- TplxWideStrings

std::string TplxWideStrings::Get(int Index) const {
  if (Index < 0 || Index >= Count()) return {};
  return FWideStringList[static_cast<std::size_t>(Index)].S;
}

void* TplxWideStrings::GetObject(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FWideStringList[static_cast<std::size_t>(Index)].Object;
}

void TplxWideStrings::PutObject(int Index, void* Object) {
  if (Index < 0 || Index >= Count()) return;
  FWideStringList[static_cast<std::size_t>(Index)].Object = Object;
}

int TplxWideStrings::AddObject(const std::string& S, void* Object) {
  FWideStringList.push_back({S, Object});
  return Count() - 1;
}

void TplxWideStrings::AddStrings(const TplxWideStrings& Strings) {
  if (&Strings == this) {
    // Inserting a vector's own range into itself is not allowed, because growth invalidates the
    // source iterators. The copy makes a list of two entries become four, the originals followed
    // by their duplicates.
    const auto copy = Strings.FWideStringList;
    FWideStringList.insert(FWideStringList.end(), copy.begin(), copy.end());
    return;
  }
  FWideStringList.insert(FWideStringList.end(), Strings.FWideStringList.begin(),
                         Strings.FWideStringList.end());
}

void TplxWideStrings::Insert(int Index, const std::string& S) {
  if (Index >= 0 && Index < Count()) {
    // Only the text changes; the object attached to the entry stays.
    FWideStringList[static_cast<std::size_t>(Index)].S = S;
  } else if (Index == Count()) {
    FWideStringList.push_back({S, nullptr});
  } else {
    throw plat::Error("Wide String Out of Bounds");
  }
}

void TplxWideStrings::Delete(int Index) {
  if (Index < 0 || Index >= Count()) plat::RaiseListIndexError(Index);
  FWideStringList.erase(FWideStringList.begin() + Index);
}

int TplxWideStrings::IndexOf(const std::string& S) const {
  // A linear search that returns the first of several equal texts.
  for (int i = 0; i < Count(); ++i)
    if (FWideStringList[static_cast<std::size_t>(i)].S == S) return i;
  return -1;
}

std::string TplxWideStrings::Text() const {
  std::string out;
  for (const Entry& e : FWideStringList) {
    out += e.S;
    out += "\r\n";
  }
  return out;
}

void TplxWideStrings::SetText(std::string_view Text) {
  // The entries go before Text is split, so Text must not view a string held in this list. The new
  // entries carry no objects.
  FWideStringList.clear();
  for (std::string& line : plxSplitLines(Text)) FWideStringList.push_back({std::move(line)});
}

void TplxWideStrings::LoadFromStream(plat::Stream& Stream) {
  const std::string bytes = ReadRest(Stream);
  // The mark is compared as char literals because char may be signed, in which case a comparison
  // with the number 0xFF would never hold.
  if (bytes.size() > 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
    SetText(Utf16LEToUtf8(std::string_view(bytes).substr(2)));
  else
    SetText(plat::AnsiToUtf8(bytes));
}

void TplxWideStrings::LoadFromWStream(plat::Stream& Stream) {
  SetText(Utf16LEToUtf8(ReadRest(Stream)));
}

void TplxWideStrings::SaveToStream(plat::Stream& Stream) const {
  const std::string bytes = Utf8ToUtf16LE(Text());
  Stream.WriteBuffer(bytes.data(), bytes.size());
}

void TplxWideStrings::LoadFromFile(const std::string& FileName) {
  plat::FileStream stream(FileName, plat::FileMode::OpenRead);
  LoadFromStream(stream);
}

void TplxWideStrings::SaveToFile(const std::string& FileName) const {
  const std::string bytes = "\xFF\xFE" + Utf8ToUtf16LE(Text());
  plat::ReplaceFile(FileName,
                    [&](plat::Stream& out) { out.WriteBuffer(bytes.data(), bytes.size()); });
}

void TplxWideStrings::Assign(const plat::StringList& Source) {
  FWideStringList.clear();
  for (const std::string& line : Source) FWideStringList.push_back({line});
}

void TplxWideStrings::AssignTo(plat::StringList& Target) const {
  Target.Clear();
  for (const Entry& e : FWideStringList) Target.Add(e.S);
}

// ---------------------------------------------------------------- TplxResources

TplxResources::TplxResources() {
  BuildLanguagesList();
}

std::string TplxResources::Get(std::string_view Name) const {
  std::string result;
  const auto it = FNames.find(plat::FoldCase(Name));
  if (it != FNames.end())
    result = FValues.Get(it->second);
  else
    result = std::string(Name);
  // Applies to the fallback as well, and removes one mark only: "!!x" gives "!x".
  if (!result.empty() && result[0] == '!') result.erase(0, 1);
  return result;
}

void TplxResources::AddW(std::string_view Name, std::string_view Text) {
  const std::string key = plat::FoldCase(Name);
  const auto it = FNames.find(key);
  if (it != FNames.end()) {
    // Overwrites at the same position, so the indexes in FNames remain right.
    FValues.Put(it->second, std::string(Text));
    return;
  }
  // The count before the append is the position the new text will get: with three texts held, the
  // key maps to 3 and Add then fills position 3. Swapping these two lines would make the key point
  // one past its text.
  FNames.emplace(key, FValues.Count());
  FValues.Add(std::string(Text));
}

void TplxResources::LoadFromStream(plat::Stream& Stream) {
  TplxXMLDocument doc;
  doc.LoadFromStream(Stream);
  const TplxXMLItem* root = doc.Root();
  if (root->Name() != "Resources") return;
  // Read before any entry, so a code page that raises leaves the stored texts unchanged.
  FCP = CodePageOf(root->Prop("CodePage"));
  for (std::int32_t i = 0; i < root->Count(); ++i) {
    const TplxXMLItem* item = root->Items(i);
    if (item->Name() != "StrRes") continue;
    std::string text = plXMLToStr(item->Prop("Text"));
    if (doc.OldVersion()) {
      // The reader took the bytes for ANSI text; they are UTF-8. Bytes that are
      // no UTF-8 were ANSI after all and keep the reader's text.
      std::string bytes = plat::Utf8ToAnsi(text);
      if (plat::IsValidUtf8(bytes)) text = std::move(bytes);
    }
    AddW(item->Prop("Name"), text);
  }
}

void TplxResources::AddXML(std::string_view Text) {
  plat::MemoryStream stream(std::vector<std::uint8_t>(Text.begin(), Text.end()));
  LoadFromStream(stream);
}

void TplxResources::LoadFromFile(const std::string& FileName) {
  if (!plat::FileExists(FileName)) return;
  plat::FileStream stream(FileName, plat::FileMode::OpenRead);
  LoadFromStream(stream);
}

void TplxResources::AddStrings(std::string_view Text) {
  for (const std::string& line : plxSplitLines(Text)) {
    // Only the first "=" separates, so "a=b=c" stores "b=c" under "a". Spaces around it are kept
    // as part of the name or text.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view name = std::string_view(line).substr(0, eq);
    const std::string_view text = std::string_view(line).substr(eq + 1);
    if (name.empty() || text.empty()) continue;
    Add(name, text);
  }
}

void TplxResources::Clear() {
  // Emptying just one of the two would leave keys pointing at missing texts, or texts no key
  // reaches.
  FNames.clear();
  FValues.Clear();
}

void TplxResources::BuildLanguagesList() {
  FLanguages.clear();
  const std::string folder = plat::ProgramFolder();
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  // The error code overloads make an unreadable folder end the scan without an exception, keeping
  // the names found so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    std::string lower = name;
    for (char& c : lower) c = plat::LowerAscii(c);
    // The extension is matched in lower case, so "GERMAN.XML" is taken and listed as "German".
    if (lower.size() < 4 || !lower.ends_with(".xml")) continue;
    lower.erase(lower.find(".xml"), 4);
    if (!lower.empty()) lower[0] = plat::UpperAscii(lower[0]);
    FLanguages.push_back(lower);
  }
  // Directory iteration has no guaranteed order, so sorting gives a stable list.
  std::sort(FLanguages.begin(), FLanguages.end());
}

void plxAddBuiltInStrings(TplxResources& Resources) {
  for (const TplxResourceEntry& e : plxBuiltInStrings()) Resources.AddW(e.Name, e.Text);
}

TplxResources& plxResources() {
  // Filled once, on first use, before any caller can read it.
  static TplxResources store = [] {
    TplxResources r;
    plxAddBuiltInStrings(r);
    plxAddCodeRes(r);
    return r;
  }();
  return store;
}

std::string plxGet(int ID) {
  // For example, 12 looks up the key "12" and returns "12" if the store has no such key.
  return plxResources().Get(std::to_string(ID));
}
