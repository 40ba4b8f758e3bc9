#pragma once
// The language file (Language.xml): per form and language the caption and
// the texts of controls and actions, and per language the message texts.
// Apply puts a language on a form; CreateNew captures a form's texts as a
// language, so a file can be made from the running program and translated.

#include <memory>
#include <string>
#include <vector>

#include "platform/lang/form_model.h"
#include "platform/lang/form_translator.h"
#include "platform/rtl/stream.h"
#include "repository/messages.h"

class TControlItem {
 public:
  std::string ControlID;  // a control's or action's name, or "FormTitle"
  std::string ControlText;
  std::string LanguageCode;
  std::string ParentFormID;
};

class TMultilanguage : public TFormTranslator {
 public:
  TMultilanguage();
  TMultilanguage(const TMultilanguage&) = delete;
  TMultilanguage& operator=(const TMultilanguage&) = delete;

  // Both lists are replaced by the file's items (and emptied first, so a file
  // that is not well-formed XML leaves them empty and raises the parser's
  // error).
  void LoadFromFile(const std::string& XmlFilename);
  void LoadFromStream(plat::Stream& XmlStream);
  // Written through a temporary file.
  void SaveToFile(const std::string& XmlFilename) const;
  void SaveToStream(plat::Stream& XmlStream) const;

  void Apply(TLangForm& Form, const std::string& LanguageCode) override;
  void CreateNew(const TLangForm& Form, const std::string& LanguageCode);

  // First item with the ID in the current language and form; nullptr when none.
  TControlItem* ControlByID(const std::string& Name) const;
  TMessageItem* MessageByID(const std::string& Name) const;
  TControlItem* ControlItem(const std::string& ID) const { return ControlByID(ID); }
  TMessageItem* MessageItem(const std::string& ID) const { return MessageByID(ID); }
  // The last "FormTitle" text of the form in the current language; "" when none.
  std::string GetFormTitle(const std::string& FormName) const;
  bool ControlExists(const TControlItem& Item) const;
  bool MessageExists(const TMessageItem& Item) const;
  // The items of a form (its name compared exactly); the list does not own them.
  std::vector<TControlItem*> GetControlItems(const std::string& ParentForm) const;
  void AddMessages(std::vector<std::unique_ptr<TMessageItem>> MsgList);
  void CreateLanguageMessages(const std::string& LanguageCode);
  void ApplyLanguageMessages();

  static std::string GetControlCaption(const TLangControl& Control);
  static void SetControlCaption(TLangControl& Control, const std::string& Text);

  const std::string& CurrentLanguageCode() const { return FCurrentLanguageCode; }
  void SetCurrentLanguageCode(const std::string& Code) { FCurrentLanguageCode = Code; }
  TMessages& LanguageMessages() { return *FLanguageMessages; }
  const std::vector<std::unique_ptr<TControlItem>>& Controls() const { return FControls; }
  const std::vector<std::unique_ptr<TMessageItem>>& AllMessages() const { return FAllMessages; }

 private:
  void ApplyControl(TLangControl& Control);
  void CaptureControl(const TLangForm& Form, const TLangControl& Control);
  void AddControlItem(std::unique_ptr<TControlItem> Item);

  std::vector<std::unique_ptr<TMessageItem>> FAllMessages;
  std::unique_ptr<TMessages> FLanguageMessages;
  std::vector<std::unique_ptr<TControlItem>> FControls;
  std::string FCurrentForm;
  std::string FCurrentLanguageCode;
};
