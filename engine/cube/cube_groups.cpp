// The groups of the cube's master fields, read and written as one groups
// document.

#include <string>

#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/cube/fields/groups_document.h"
#include "engine/cube/values/unique_values.h"

namespace {

// The cube's bracket around reading a groups document; it closes with what
// the group managers gathered inside.
class TCubeGroupsBracket final : public TplxGroupChangeBracket {
 public:
  explicit TCubeGroupsBracket(TplxCube& ACube) : FCube(ACube) {}
  void StartChange() override { FCube.StartChange(); }
  // Both arguments are dropped: the cube's StopChange without parameters closes the bracket that
  // StartChange opened.
  void StopChange(TplxGroupsChange, std::int32_t) override { FCube.StopChange(); }

 private:
  TplxCube& FCube;
};

}  // namespace

// Writing passes no bracket to the document, unlike the loading methods. The dictionaries are
// collected afresh on each call, so the current field list is used.
void TplxCube::SaveGroupsToXMLItem(TplxXMLItem& AItem, bool AOnlyForNotSavedFields) {
  TplxGroupsDocument(plxMasterDictionaries(*FFields))
      .SaveGroupsToXML(AItem, AOnlyForNotSavedFields);
}

// The bracket is declared before the document because the document holds a pointer to it. The
// document is a temporary that dies at the end of the return statement, while the bracket lives
// until the method ends.
bool TplxCube::LoadGroupsFromXMLItem(TplxXMLItem& AItem, bool AClearGroups) {
  TCubeGroupsBracket bracket(*this);
  return TplxGroupsDocument(plxMasterDictionaries(*FFields), &bracket)
      .LoadGroupsFromXML(AItem, AClearGroups);
}

// False lifts the restriction to fields that are not saved, so the groups of the saved fields are
// written too.
void TplxCube::SaveGroupsToXML(TplxXMLDocument& ADoc) {
  SaveGroupsToXMLItem(*ADoc.Root(), false);
}

// True asks for the existing groups to be cleared, so the document replaces them instead of adding
// to them.
bool TplxCube::LoadGroupsFromXML(TplxXMLDocument& ADoc) {
  return LoadGroupsFromXMLItem(*ADoc.Root(), true);
}

void TplxCube::SaveGroupsToStream(plat::Stream& AStream) {
  TplxGroupsDocument(plxMasterDictionaries(*FFields)).SaveGroupsToStream(AStream);
}

void TplxCube::SaveGroupsToFile(const std::string& AFileName) {
  TplxGroupsDocument(plxMasterDictionaries(*FFields)).SaveGroupsToFile(AFileName);
}

// There is no clear flag here, so the document's own stream reader decides what happens to
// existing groups.
bool TplxCube::LoadGroupsFromStream(plat::Stream& AStream) {
  TCubeGroupsBracket bracket(*this);
  return TplxGroupsDocument(plxMasterDictionaries(*FFields), &bracket)
      .LoadGroupsFromStream(AStream);
}

bool TplxCube::LoadGroupsFromFile(const std::string& AFileName) {
  TCubeGroupsBracket bracket(*this);
  return TplxGroupsDocument(plxMasterDictionaries(*FFields), &bracket)
      .LoadGroupsFromFile(AFileName);
}

// Works on the master dictionaries directly and opens no change bracket, so a caller that wants
// one has to open it around this call.
void TplxCube::ClearGroups() {
  for (TplxBaseUniqueValues* uv : plxMasterDictionaries(*FFields)) uv->ClearGroups();
}
