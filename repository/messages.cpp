/*
 * Ties each message ID to the TMessages member that holds its text and to an English default, in
 * one constant table that all objects share. The constructor fills a new object from the table,
 * listing walks it in order, and replacing or finding a text first looks up the ID there.
 */
#include "repository/messages.h"

#include "platform/rtl/string_list.h"

namespace {

// Text points to a member, not to a string, so one entry serves every TMessages object through
// this->*.
struct TMessageEntry {
  const char* ID;
  std::string TMessages::*Text;
  const char* Default;
};

// Takes ID and member from one token so that they cannot drift apart: CubeSize with "Size: " gives
// {"CubeSize", &TMessages::CubeSize, "Size: "}.
#define PLX_MESSAGE(id, text) \
  { #id, &TMessages::id, text }

// A new text member of TMessages needs a row here too; without one it starts empty, is not listed
// and cannot be set or found by ID.
const TMessageEntry kMessages[] = {
    PLX_MESSAGE(ErrorSavingCube, "Error saving cube"),
    PLX_MESSAGE(ErrorLoginFailed, "Login failed"),
    PLX_MESSAGE(ErrorDeleteCube, "Errror deleting cube"),
    PLX_MESSAGE(ErrorCubeNotFound, "Cube not found"),
    PLX_MESSAGE(ErrorInternalError, "Internal Error"),
    PLX_MESSAGE(ErrorCubeNotSelected, "No cube seltected"),
    PLX_MESSAGE(ErrorCubeFieldsInvalid,
                "Cube fields don't match data source fields. You may want to drop and re-create a "
                "valid cube"),
    PLX_MESSAGE(ConfirmDeleteCube, "Are you sure you want to delete cube?"),
    PLX_MESSAGE(ConfirmDeleteRecord, "Are you sure you want to delete record?"),
    PLX_MESSAGE(ConfirmGetLatest,
                "This process will clean your local cube cache. Are you sure you want to get "
                "latest changes from server?"),
    PLX_MESSAGE(ConfirmCommitChanges,
                "This process will overwrite cube schemas on server. Are you sure you want to "
                "proceed?"),
    PLX_MESSAGE(CubeSelected, "Cube: "),
    PLX_MESSAGE(CubeDescription, "Description: "),
    PLX_MESSAGE(CubeSize, "Size: "),
    PLX_MESSAGE(CubeProcessedStatus, "Processed"),
    PLX_MESSAGE(CubeNotProcessedStatus, "Not Processed"),
    PLX_MESSAGE(CubeLastModified, ""),
    PLX_MESSAGE(CubeStatus, "Status: "),
    PLX_MESSAGE(CubeDataRange, "Data Range: "),
    PLX_MESSAGE(CubeLoadingMessage, "Cube is loading..."),
    PLX_MESSAGE(CubeCachingMessage, "Caching..."),
    PLX_MESSAGE(CubeProcessingMessage, "Processing cube..."),
    PLX_MESSAGE(CubeSavingMessage, "Saving cube..."),
    PLX_MESSAGE(CubeDuplicateName, "Duplicate cube name"),
    PLX_MESSAGE(QueryDuplicateName, "Duplicate query name"),
    PLX_MESSAGE(SliceSaveChanges,
                "Slice Changed. Do you want to save the changes before proceeding?"),
    PLX_MESSAGE(ErrorInvalidSql,
                "KaldrosBuilder cannot parse SqlQuery.Avoid using SELECT TOP, or LIMIT or "
                "ROWNUMBER=%n conditions"),
    PLX_MESSAGE(ErrorAlreadyExists, "This record already exists (duplicate key field)!"),
    PLX_MESSAGE(ErrorNotFound, "Record not found"),
    PLX_MESSAGE(QuickSearch, "Quick search cubes"),
};

#undef PLX_MESSAGE

const TMessageEntry* FindEntry(const std::string& id) {
  for (const TMessageEntry& e : kMessages) {
    const std::string name = e.ID;
    if (name.size() == id.size() && plat::CompareTextAscii(name, id) == 0) return &e;
  }
  return nullptr;
}

}  // namespace

TMessages::TMessages() {
  for (const TMessageEntry& e : kMessages) this->*e.Text = e.Default;
}

// Lists the texts as they are now, not the defaults; LangCode is only a label and selects nothing.
TMessageItemList TMessages::GetMessageItemList(const std::string& LangCode) const {
  TMessageItemList out;
  for (const TMessageEntry& e : kMessages) {
    auto item = std::make_unique<TMessageItem>();
    item->MessageID = e.ID;
    item->MessageText = this->*e.Text;
    item->LanguageCode = LangCode;
    out.push_back(std::move(item));
  }
  return out;
}

// An ID that no item names keeps its present text instead of returning to the default, while an
// item with an empty text blanks its message.
void TMessages::SetMessages(const std::vector<const TMessageItem*>& MsgList) {
  for (const TMessageItem* item : MsgList) {
    if (const TMessageEntry* e = FindEntry(item->MessageID)) this->*e->Text = item->MessageText;
  }
}

void TMessages::SetMessages(const TMessageItemList& MsgList) {
  std::vector<const TMessageItem*> items;
  for (const auto& item : MsgList) items.push_back(item.get());
  SetMessages(items);
}

// The pointer leads into this object, so it lasts no longer than the object and shows later
// changes by SetMessages.
const std::string* TMessages::Find(const std::string& MessageID) const {
  const TMessageEntry* e = FindEntry(MessageID);
  return e ? &(this->*e->Text) : nullptr;
}
