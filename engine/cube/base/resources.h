#pragma once
// The engine's string store: every user-visible engine text is looked up by a
// short key, so a language file can replace texts key by key. A key the store
// does not hold comes back as itself, so a missing translation shows its key.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/stream.h"
#include "platform/rtl/string_list.h"

// A list of texts, each with an object reference, that reads and writes
// UTF-16 files. Texts are UTF-8 inside.
class TplxWideStrings {
 public:
  int Count() const { return static_cast<int>(FWideStringList.size()); }

  // Outside 0..Count-1: the empty text and no object.
  std::string Get(int Index) const;
  std::string Strings(int Index) const { return Get(Index); }
  void* GetObject(int Index) const;
  void Put(int Index, const std::string& S) { Insert(Index, S); }
  void PutObject(int Index, void* Object);  // outside the list: nothing

  int Add(const std::string& S) { return AddObject(S, nullptr); }
  int AddObject(const std::string& S, void* Object);
  void AddStrings(const TplxWideStrings& Strings);
  // At an existing index the text there is replaced (nothing shifts); at
  // Count it is appended; any other index raises "Wide String Out of Bounds".
  void Insert(int Index, const std::string& S);
  void Delete(int Index);  // a bad index raises the list-index error
  void Clear() { FWideStringList.clear(); }
  int IndexOf(const std::string& S) const;  // exact, letter case counts

  // Every text followed by CR LF.
  std::string Text() const;
  // Splits at CR, LF, CR LF and U+2028; a final line break adds no empty line.
  void SetText(std::string_view Text);

  void Assign(const TplxWideStrings& Source) { FWideStringList = Source.FWideStringList; }
  // A plain string list carries texts only: objects are dropped.
  void Assign(const plat::StringList& Source);
  void AssignTo(plat::StringList& Target) const;

  // From the position to the end: UTF-16 LE after an FF FE mark, else
  // single-byte text in the system code page.
  void LoadFromStream(plat::Stream& Stream);
  // The rest of the stream as UTF-16 LE without a mark.
  void LoadFromWStream(plat::Stream& Stream);
  // Text as UTF-16 LE without a mark (the form LoadFromWStream reads).
  void SaveToStream(plat::Stream& Stream) const;
  void LoadFromFile(const std::string& FileName);
  // Replaces the file as a whole, with the FF FE mark before the text so that
  // LoadFromFile reads it back.
  void SaveToFile(const std::string& FileName) const;

 private:
  struct Entry {
    std::string S;
    void* Object = nullptr;
  };
  std::vector<Entry> FWideStringList;
};

class TplxResources {
 public:
  TplxResources();

  // The text of a key, or the key itself when it is not held; a leading "!"
  // of the result is dropped.
  std::string Get(std::string_view Name) const;
  std::string GetAnsi(std::string_view Name) const { return Get(Name); }

  // Stores a text under a key, replacing the text of a key already held.
  void Add(std::string_view Name, std::string_view Text) { AddW(Name, Text); }
  void AddW(std::string_view Name, std::string_view Text);
  // String tables: a document with the root "Resources" ("CodePage") and
  // entries "StrRes" ("Name", "Text"). Other roots load nothing; a missing or
  // non-numeric code page raises plat::EConvertError.
  void LoadFromStream(plat::Stream& Stream);
  // The table given as UTF-8 bytes.
  void AddXML(std::string_view Text);
  // A missing file changes nothing.
  void LoadFromFile(const std::string& FileName);
  // Lines of "name=text"; lines with an empty name or text are skipped.
  void AddStrings(std::string_view Text);
  void Clear();

  // String table files (*.xml) of the program folder, as language names.
  void BuildLanguagesList();
  const std::vector<std::string>& Languages() const { return FLanguages; }
  const std::string& HelpFile() const { return FHelpFile; }
  void SetHelpFile(std::string Value) { FHelpFile = std::move(Value); }
  void Help() {}
  std::uint32_t CodePage() const { return FCP; }

  // The engine works with UTF-8 texts throughout; store and control texts are the same.
  static bool IsUTF8Application() { return false; }
  static std::string StringToControl(std::string_view S) { return std::string(S); }
  static std::string ControlToString(std::string_view S) { return std::string(S); }

 private:
  std::map<std::string, int, std::less<>> FNames;  // folded key -> index in FValues
  TplxWideStrings FValues;
  std::vector<std::string> FLanguages;
  std::string FHelpFile;
  std::uint32_t FCP = 0;
};

// The process-wide store, created on first use with the built-in English
// table (and the script-language templates) already in it.
TplxResources& plxResources();
// Get of the decimal text of ID (keys that are numbers).
std::string plxGet(int ID);

struct TplxResourceEntry {
  const char* Name;
  const char* Text;
};
// The built-in English table in its order; later entries of a key win.
std::span<const TplxResourceEntry> plxBuiltInStrings();
// Stores the built-in table into a store.
void plxAddBuiltInStrings(TplxResources& Resources);
