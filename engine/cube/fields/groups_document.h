#pragma once
// The groups document (root "groups"): the groups of every master field of a
// cube, with those of their date parts, time parts and attributes. Group
// files hold it as it stands; the cube file carries the part of it that
// belongs to fields whose values it does not save.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cube/fields/groups.h"
#include "platform/rtl/stream.h"

class TplxBaseUniqueValues;
class TplxXMLItem;

class TplxGroupsDocument {
 public:
  static constexpr std::int32_t cVersion = 2;

  // AFields: the dictionaries of the cube's master fields, in list order;
  // ABracket: the cube's change bracket, when there is one.
  explicit TplxGroupsDocument(std::vector<TplxBaseUniqueValues*> AFields,
                              TplxGroupChangeBracket* ABracket = nullptr);

  // Fills ARoot as the document's root element.
  void SaveGroupsToXML(TplxXMLItem& ARoot, bool AOnlyForNotSavedFields) const;
  // False (nothing read) unless the root is "groups". Unknown field names
  // are skipped. A read that fails leaves the groups as they were.
  bool LoadGroupsFromXML(TplxXMLItem& ARoot, bool AClearFirst);

  // The whole document, indented (group files).
  void SaveGroupsToStream(plat::Stream& AStream) const;
  // False with nothing read unless the stream starts with "<?"; clears the
  // groups first.
  bool LoadGroupsFromStream(plat::Stream& AStream);
  // Replaces the file as a whole.
  void SaveGroupsToFile(const std::string& AFileName) const;
  bool LoadGroupsFromFile(const std::string& AFileName);

  // The cube file's form: byte 0, or byte 1, int32 length and the document
  // of the not-saved fields (not indented). Reading does not clear first.
  void SaveNotSavedGroupsToStream(plat::Stream& AStream) const;
  void LoadNotSavedGroupsFromStream(plat::Stream& AStream);

  // The "timestamp" written; the current local time unless replaced.
  void SetClock(std::function<double()> AClock) { FClock = std::move(AClock); }

 private:
  TplxBaseUniqueValues* FieldByName(std::string_view AName) const;
  void ReadGroups(TplxXMLItem& ARoot, bool AClearFirst);

  std::vector<TplxBaseUniqueValues*> FFields;
  TplxGroupChangeBracket* FBracket;
  std::function<double()> FClock;
};
