/*
 * Parses a settings file into sections_ and answers lookups from it; an update writes the whole
 * text anew from the same vector. Element 0 holds the lines before the first header, so it exists
 * even for a missing file and is written without a header. Lookups pass through FindSection and
 * FindKey, which take the first match. A line with an empty Key, or with its Text still set, is
 * written as it was read; clearing Text is what makes a changed value reach the file.
 */
#include "platform/rtl/ini_file.h"

#include <charconv>

#include "platform/rtl/atomic_file.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

namespace plat {

namespace {

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  sections_.push_back({});
  if (!FileExists(path_)) return;
  std::string text = ReadFileContent(path_);
  // The byte order mark has to go before the split, or a header on the first line would not begin
  // with '['. Write does not put it back.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  if (!IsValidUtf8(text)) text = AnsiToUtf8(text);
  StringList lines;
  lines.SetText(text);
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    // The size test also keeps front() and back() off an empty line. "[ Net ]" becomes the section
    // "Net" and is written back as "[Net]".
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections_.push_back({Trim(std::string_view(line).substr(1, line.size() - 2)), {}});
      continue;
    }
    Line item{raw, {}, {}};
    const auto eq = line.find('=');
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". "=x" gets an empty
    // key and so counts as plain text.
    if (eq != std::string::npos && line.front() != ';' && line.front() != '#') {
      item.Key = Trim(std::string_view(line).substr(0, eq));
      item.Value = Trim(std::string_view(line).substr(eq + 1));
    }
    sections_.back().Lines.push_back(std::move(item));
  }
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const {
  // Starts at 1 because element 0 has no header; keys above the first header are kept in the file
  // but cannot be looked up.
  for (std::size_t i = 1; i < sections_.size(); ++i) {
    if (SameTextAscii(sections_[i].Name, name)) return &sections_[i];
  }
  return nullptr;
}

const IniFile::Line* IniFile::FindKey(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return nullptr;
  for (const Line& l : s->Lines) {
    if (!l.Key.empty() && SameTextAscii(l.Key, key)) return &l;
  }
  return nullptr;
}

bool IniFile::SectionExists(const std::string& section) const {
  return FindSection(section) != nullptr;
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindKey(section, key) != nullptr;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  const Line* l = FindKey(section, key);
  // A key that is present with nothing after '=' gives an empty string, not the fallback.
  return l ? l->Value : fallback;
}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& key,
                                  std::int32_t fallback) const {
  const Line* l = FindKey(section, key);
  if (l == nullptr) return fallback;
  std::string_view text = l->Value;
  bool negative = false;
  // The sign comes before the base prefix, so "-$1F" reads as -31. A '+' is removed here because
  // from_chars does not accept one.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with("$")) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  // 64 bits hold 2147483648 before the sign is applied, so "-2147483648" is accepted while
  // "2147483648" falls back.
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The end test refuses text with anything after the digits, such as "12px".
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return fallback;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return fallback;
  return static_cast<std::int32_t>(value);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  Section* s = const_cast<Section*>(FindSection(section));
  if (s == nullptr) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  for (Line& l : s->Lines) {
    if (!l.Key.empty() && SameTextAscii(l.Key, key)) {
      l.Value = value;
      // Without this, Write would put out the old line. The key keeps its spelling from the file,
      // but blanks around '=' go: "Port = 1" set to 2 becomes "Port=2".
      l.Text.clear();
      return;
    }
  }
  // New keys go after the section's last key, before trailing blank lines.
  auto at = s->Lines.end();
  // Walks back over blank lines only; a comment at the section's end stops it, and the new key
  // lands after that comment.
  while (at != s->Lines.begin() && std::prev(at)->Key.empty() && Trim(std::prev(at)->Text).empty())
    --at;
  s->Lines.insert(at, Line{{}, key, value});
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
  Section* s = const_cast<Section*>(FindSection(section));
  if (s == nullptr) return;
  // Removes every duplicate in the section; otherwise a second "Key=" line would become the
  // visible value once the first was gone.
  std::erase_if(s->Lines,
                [&](const Line& l) { return !l.Key.empty() && SameTextAscii(l.Key, key); });
}

void IniFile::UpdateFile(int mode) {
  Write(FileExists(path_) ? AtomicFile::kDefaultMode : mode);
}

void IniFile::UpdatePrivateFile() {
  Write(0600);
}

void IniFile::Write(int mode) {
  std::string out;
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    const Section& s = sections_[i];
    if (i > 0) out += "[" + s.Name + "]\r\n";
    for (const Line& l : s.Lines) {
      // Each line ends in "\r\n" here, whatever line break the file had when it was read.
      out += l.Key.empty() || !l.Text.empty() ? l.Text : l.Key + "=" + l.Value;
      out += "\r\n";
    }
  }
  ReplaceFile(
      path_, [&](Stream& stream) { stream.WriteBuffer(out.data(), out.size()); }, mode);
}

}  // namespace plat
