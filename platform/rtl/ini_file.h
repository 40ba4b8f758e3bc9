#pragma once
// Settings files of sections and "key=value" lines. Section and key names
// compare ignoring ASCII letter case; values are kept as written, without the
// blanks around them. A missing file reads as empty. Writing replaces the
// file as a whole (temporary file and rename) and keeps every section, key
// and comment it does not touch.

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

class IniFile {
 public:
  // Reads the file when it exists; raises EFileError when it exists but
  // cannot be read. Text that is not UTF-8 is taken as the single-byte code
  // page, so no byte is lost.
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  // A value that is not a whole number in range (decimal, or hexadecimal
  // after '$' or "0x") reads as the fallback.
  std::int32_t ReadInteger(const std::string& section, const std::string& key,
                           std::int32_t fallback) const;
  // An integer: 0 is false, any other number true; anything else the fallback.
  bool ReadBool(const std::string& section, const std::string& key, bool fallback) const;

  // Changes are kept in memory until UpdateFile.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);  // "1" / "0"
  void DeleteKey(const std::string& section, const std::string& key);

  // Writes the file (mode as the file it replaces, else `mode`); raises
  // EFileError and leaves the old file as it was on failure.
  void UpdateFile(int mode = 0644);
  // Writes the file as UpdateFile does, readable and writable by its owner
  // alone (0600) whatever mode the file it replaces had: for settings that
  // hold a password or a password's hash.
  void UpdatePrivateFile();

 private:
  struct Line {
    std::string Text;  // the line as read, for comments and blank lines
    std::string Key;   // empty: not a key line
    std::string Value;
  };
  struct Section {
    std::string Name;  // empty: the lines before the first section header
    std::vector<Line> Lines;
  };

  void Write(int mode);
  const Section* FindSection(const std::string& name) const;
  const Line* FindKey(const std::string& section, const std::string& key) const;

  std::string path_;
  std::vector<Section> sections_;
};

}  // namespace plat
