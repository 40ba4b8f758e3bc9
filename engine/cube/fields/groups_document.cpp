/*
 * Moves the groups of a cube's fields between their dictionaries and an XML tree, a stream or a
 * file. The file methods call the stream methods, and those end in SaveGroupsToXML and
 * LoadGroupsFromXML, where each dictionary writes or reads its own element. Loading finds the
 * dictionary by the element's name, takes a snapshot first, and runs between StartChange and
 * StopChange when there is a bracket.
 */
#include "engine/cube/fields/groups_document.h"

#include <memory>

#include "engine/cube/base/utils.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/values/unique_values.h"
#include "platform/locale/date_format.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/file_stream.h"

namespace {

constexpr const char* cRootName = "groups";

}  // namespace

TplxGroupsDocument::TplxGroupsDocument(std::vector<TplxBaseUniqueValues*> AFields,
                                       TplxGroupChangeBracket* ABracket)
    : FFields(std::move(AFields)), FBracket(ABracket), FClock(plNowDateTime) {}

TplxBaseUniqueValues* TplxGroupsDocument::FieldByName(std::string_view AName) const {
  // The first match wins; nullptr makes ReadGroups skip the element.
  for (TplxBaseUniqueValues* uv : FFields)
    if (plSameTextAscii(uv->plField()->CubeFieldName(), AName)) return uv;
  return nullptr;
}

void TplxGroupsDocument::SaveGroupsToXML(TplxXMLItem& ARoot, bool AOnlyForNotSavedFields) const {
  ARoot.SetName(cRootName);
  ARoot.SetIntProp("version", cVersion);
  // The machine's short date and long time.
  ARoot.SetProp("timestamp", plat::FormatDateTime("", FClock()));
  for (TplxBaseUniqueValues* uv : FFields) uv->SaveGroupsToXML(&ARoot, AOnlyForNotSavedFields);
}

void TplxGroupsDocument::ReadGroups(TplxXMLItem& ARoot, bool AClearFirst) {
  // Clearing covers all the fields, so one that the document does not mention ends up without
  // groups.
  if (AClearFirst)
    for (TplxBaseUniqueValues* uv : FFields) uv->ClearGroups();
  for (std::int32_t i = 0; i < ARoot.Count(); ++i) {
    TplxXMLItem* item = ARoot.Items(i);
    if (TplxBaseUniqueValues* uv = FieldByName(item->Prop("name"))) uv->LoadGroupsFromXML(item);
  }
}

bool TplxGroupsDocument::LoadGroupsFromXML(TplxXMLItem& ARoot, bool AClearFirst) {
  // Tested before the snapshot and StartChange, so a refused document opens no change.
  if (!plSameTextAscii(ARoot.Name(), cRootName)) return false;
  // The groups as they are, in the document's own form: a read that fails
  // half way puts them back.
  TplxXMLDocument before;
  // False takes in all the fields; a partial snapshot would lose the rest when it is restored
  // after clearing.
  SaveGroupsToXML(*before.Root(), false);
  if (FBracket) FBracket->StartChange();
  try {
    ReadGroups(ARoot, AClearFirst);
  } catch (...) {
    try {
      // Clears even if the failed read did not, because groups it had already loaded must go.
      ReadGroups(*before.Root(), true);
    } catch (...) {
      // what could be put back is back; the first error is the one to report
    }
    // Pairs with StartChange on the failing path too; without it the change would stay open.
    if (FBracket) FBracket->StopChange(grc_None, -1);
    throw;
  }
  if (FBracket) FBracket->StopChange(grc_None, -1);
  return true;
}

void TplxGroupsDocument::SaveGroupsToStream(plat::Stream& AStream) const {
  TplxXMLDocument doc;
  doc.SetAutoIndent(true);
  SaveGroupsToXML(*doc.Root(), false);
  doc.SaveToStream(AStream);
}

bool TplxGroupsDocument::LoadGroupsFromStream(plat::Stream& AStream) {
  unsigned char head[2];
  if (AStream.Read(head, 2) < 2 || head[0] != 0x3C || head[1] != 0x3F) return false;
  // The two bytes belong to the document, so the parser must start before them.
  AStream.Seek(-2, plat::SeekOrigin::Current);
  TplxXMLDocument doc;
  doc.LoadFromStream(AStream);
  // Half a document would drop the groups it no longer holds.
  if (doc.Truncated()) throw TplxInvalidXMLException();
  return LoadGroupsFromXML(*doc.Root(), true);
}

void TplxGroupsDocument::SaveGroupsToFile(const std::string& AFileName) const {
  plat::ReplaceFile(AFileName, [this](plat::Stream& s) { SaveGroupsToStream(s); });
}

bool TplxGroupsDocument::LoadGroupsFromFile(const std::string& AFileName) {
  plat::FileStream file(AFileName, plat::FileMode::OpenRead);
  return LoadGroupsFromStream(file);
}

void TplxGroupsDocument::SaveNotSavedGroupsToStream(plat::Stream& AStream) const {
  TplxXMLDocument doc;
  SaveGroupsToXML(*doc.Root(), true);
  // The root's own properties do not count: without a child element there is nothing to carry.
  if (doc.Root()->Count() == 0) {
    AStream.WriteValue<std::uint8_t>(0);
    return;
  }
  // The length goes before the document, so the document is built in memory first.
  plat::MemoryStream bytes;
  doc.SaveToStream(bytes);
  AStream.WriteValue<std::uint8_t>(1);
  AStream.WriteValue<std::int32_t>(static_cast<std::int32_t>(bytes.Size()));
  AStream.WriteBuffer(bytes.Bytes().data(), bytes.Bytes().size());
}

void TplxGroupsDocument::LoadNotSavedGroupsFromStream(plat::Stream& AStream) {
  const auto flag = AStream.ReadValue<std::uint8_t>();
  if (flag == 0) return;
  if (flag != 1) plUVRaiseDamaged("groups flag");
  const auto length = AStream.ReadValue<std::int32_t>();
  // Negative when the stream cannot tell its size; then only the size check after copying finds a
  // short document.
  const std::int64_t left = plxBytesLeft(AStream);
  if (length < 0 || (left >= 0 && length > left)) plUVRaiseDamaged("groups document length");
  plat::MemoryStream bytes;
  bytes.CopyFrom(AStream, length);
  if (bytes.Size() != length) plUVRaiseDamaged("groups document length");
  bytes.SetPosition(0);
  TplxXMLDocument doc;
  doc.LoadFromStream(bytes);
  if (doc.Truncated()) throw TplxInvalidXMLException();
  // False keeps the groups that fields already have from elsewhere.
  LoadGroupsFromXML(*doc.Root(), false);
}
