#pragma once
// The table of user-facing texts shown outside the forms (message boxes,
// cube description lines, progress captions), each with its English
// default; the language file replaces them by message ID.

#include <memory>
#include <string>
#include <vector>

class TMessageItem {
 public:
  std::string MessageID;
  std::string LanguageCode;
  std::string MessageText;

  void CopyFrom(const TMessageItem& Item) {
    MessageID = Item.MessageID;
    MessageText = Item.MessageText;
    LanguageCode = Item.LanguageCode;
  }
};

using TMessageItemList = std::vector<std::unique_ptr<TMessageItem>>;

class TMessages {
 public:
  TMessages();

  // The thirty texts, in the order GetMessageItemList lists them.
  std::string ErrorSavingCube;
  std::string ErrorLoginFailed;
  std::string ErrorDeleteCube;
  std::string ErrorCubeNotFound;
  std::string ErrorInternalError;
  std::string ErrorCubeNotSelected;
  std::string ErrorCubeFieldsInvalid;
  std::string ConfirmDeleteCube;
  std::string ConfirmDeleteRecord;
  std::string ConfirmGetLatest;
  std::string ConfirmCommitChanges;
  std::string CubeSelected;
  std::string CubeDescription;
  std::string CubeSize;
  std::string CubeProcessedStatus;
  std::string CubeNotProcessedStatus;
  std::string CubeLastModified;
  std::string CubeStatus;
  std::string CubeDataRange;
  std::string CubeLoadingMessage;
  std::string CubeCachingMessage;
  std::string CubeProcessingMessage;
  std::string CubeSavingMessage;
  std::string CubeDuplicateName;
  std::string QueryDuplicateName;
  std::string SliceSaveChanges;
  std::string ErrorInvalidSql;
  std::string ErrorAlreadyExists;
  std::string ErrorNotFound;
  std::string QuickSearch;

  // One new item per text, in table order, with the given language code.
  TMessageItemList GetMessageItemList(const std::string& LangCode) const;
  // Each item's text replaces the text of the ID it names (ignoring letter
  // case); unknown IDs are passed over; later items win.
  void SetMessages(const std::vector<const TMessageItem*>& MsgList);
  void SetMessages(const TMessageItemList& MsgList);

  // The text of an ID (ignoring letter case); nullptr when there is none.
  const std::string* Find(const std::string& MessageID) const;
};
