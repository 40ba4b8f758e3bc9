/*
 * Keeps the translated texts of all languages in two flat lists, one for form controls and one for
 * messages, and moves them between an XML file, the forms and the live message table. CreateNew
 * walks a form and records its captions; Apply walks it the same way and writes the stored texts
 * back. Apply first sets the current language and form, which the look-ups by ID depend on. The
 * lists own their items, and the raw pointers handed out end with the next load.
 */
#include "repository/multilanguage.h"

#include "platform/rtl/atomic_file.h"
#include "platform/rtl/error.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"
#include "platform/xml/document.h"

namespace {

// A kind not listed here counts as having a text, so a new kind without a caption must be added.
bool HasText(TControlKind kind) {
  switch (kind) {
    case TControlKind::ckFrame:
    case TControlKind::ckPageControl:
    case TControlKind::ckCategoryPanelGroup:
    case TControlKind::ckToolBar:
    case TControlKind::ckOther:
      return false;
    default:
      return true;
  }
}

// Kinds whose children CreateNew captures before the control itself.
bool CapturesChildren(TControlKind kind) {
  // A new container kind must be added here, or CreateNew records the container but none of the
  // controls inside it.
  switch (kind) {
    case TControlKind::ckPanel:
    case TControlKind::ckGroupBox:
    case TControlKind::ckFrame:
    case TControlKind::ckPageControl:
    case TControlKind::ckTabSheet:
    case TControlKind::ckCategoryPanelGroup:
    case TControlKind::ckCategoryPanel:
    case TControlKind::ckToolBar:
      return true;
    default:
      return false;
  }
}

std::string LanguageFileError(const std::string& File, const plat::Error& Error) {
  return "The language file " + File + " cannot be read: " + Error.Message();
}

}  // namespace

TMultilanguage::TMultilanguage() : FLanguageMessages(std::make_unique<TMessages>()) {}

void TMultilanguage::LoadFromFile(const std::string& XmlFilename) {
  // Cleared before the file is read, so a failed read leaves the lists empty and not filled with
  // the texts of an earlier file.
  FControls.clear();
  FAllMessages.clear();
  try {
    const std::string text = plat::ReadFileContent(XmlFilename);
    plat::MemoryStream stream(std::vector<std::uint8_t>(text.begin(), text.end()));
    LoadFromStream(stream);
  } catch (const plat::xml::EXmlError& e) {
    // A parser's offset alone does not say which file to mend.
    throw plat::xml::EXmlError(LanguageFileError(XmlFilename, e));
  } catch (const plat::Error& e) {
    // The XML handler has to stand before this one: it keeps the EXmlError type for the caller,
    // which this more general handler would turn into a plain plat::Error.
    throw plat::Error(LanguageFileError(XmlFilename, e));
  }
}

// Items are taken in file order without a check for duplicates, and the tag names of the list
// entries are not looked at, only their attributes.
void TMultilanguage::LoadFromStream(plat::Stream& XmlStream) {
  FControls.clear();
  FAllMessages.clear();
  plat::xml::Document doc;
  doc.LoadFromStream(XmlStream);
  const plat::xml::Element root = doc.Root();
  for (const plat::xml::Element& e : root.Child("Controls").Children()) {
    auto item = std::make_unique<TControlItem>();
    item->ControlID = e.Attribute("ControlID");
    item->ControlText = e.Attribute("ControlText");
    item->ParentFormID = e.Attribute("ParentFormID");
    item->LanguageCode = e.Attribute("LanguageCode");
    FControls.push_back(std::move(item));
  }
  for (const plat::xml::Element& e : root.Child("Messages").Children()) {
    auto item = std::make_unique<TMessageItem>();
    item->MessageID = e.Attribute("MessageID");
    item->MessageText = e.Attribute("MessageText");
    item->LanguageCode = e.Attribute("LanguageCode");
    FAllMessages.push_back(std::move(item));
  }
}

// The element and attribute names must stay the same as those LoadFromStream reads. Texts held
// only in FLanguageMessages are not written; CreateLanguageMessages has to copy them into
// FAllMessages first.
void TMultilanguage::SaveToStream(plat::Stream& XmlStream) const {
  plat::xml::Document doc;
  plat::xml::Element root = doc.CreateRoot("MultiLanguage");
  plat::xml::Element controls = root.AppendChild("Controls");
  for (const auto& item : FControls) {
    plat::xml::Element e = controls.AppendChild("Control");
    e.SetAttribute("ControlID", item->ControlID);
    e.SetAttribute("ControlText", item->ControlText);
    e.SetAttribute("ParentFormID", item->ParentFormID);
    e.SetAttribute("LanguageCode", item->LanguageCode);
  }
  plat::xml::Element messages = root.AppendChild("Messages");
  for (const auto& item : FAllMessages) {
    plat::xml::Element e = messages.AppendChild("Message");
    e.SetAttribute("MessageID", item->MessageID);
    e.SetAttribute("MessageText", item->MessageText);
    e.SetAttribute("LanguageCode", item->LanguageCode);
  }
  doc.SaveToStream(XmlStream);
}

void TMultilanguage::SaveToFile(const std::string& XmlFilename) const {
  plat::ReplaceFile(XmlFilename, [this](plat::Stream& s) { SaveToStream(s); });
}

// Finds the first match for the language and form that Apply set last. CreateNew changes the
// language but not the form, so a look-up after it may still refer to an earlier form.
TControlItem* TMultilanguage::ControlByID(const std::string& Name) const {
  for (const auto& item : FControls) {
    if (plat::SameTextAscii(item->ControlID, Name) &&
        plat::SameTextAscii(item->LanguageCode, FCurrentLanguageCode) &&
        plat::SameTextAscii(item->ParentFormID, FCurrentForm))
      return item.get();
  }
  return nullptr;
}

TMessageItem* TMultilanguage::MessageByID(const std::string& Name) const {
  for (const auto& item : FAllMessages) {
    if (plat::SameTextAscii(item->MessageID, Name) &&
        plat::SameTextAscii(item->LanguageCode, FCurrentLanguageCode))
      return item.get();
  }
  return nullptr;
}

// Runs to the end of the list, so the last of several titles wins, while ControlByID takes the
// first. An empty result means either no title or an empty one.
std::string TMultilanguage::GetFormTitle(const std::string& FormName) const {
  std::string title;
  for (const auto& item : FControls) {
    if (plat::SameTextAscii(item->ParentFormID, FormName) &&
        plat::SameTextAscii(item->ControlID, "FormTitle") &&
        plat::SameTextAscii(item->LanguageCode, FCurrentLanguageCode))
      title = item->ControlText;
  }
  return title;
}

// The text is not part of the key: a control already recorded for its form and language counts as
// present whatever its text.
bool TMultilanguage::ControlExists(const TControlItem& Item) const {
  for (const auto& item : FControls) {
    if (plat::SameTextAscii(item->ControlID, Item.ControlID) &&
        plat::SameTextAscii(item->LanguageCode, Item.LanguageCode) &&
        plat::SameTextAscii(item->ParentFormID, Item.ParentFormID))
      return true;
  }
  return false;
}

// Here the text is part of the key. With "Size: " stored for CubeSize, an item with the same ID
// and language but the text "Volume: " counts as new.
bool TMultilanguage::MessageExists(const TMessageItem& Item) const {
  for (const auto& item : FAllMessages) {
    if (plat::SameTextAscii(item->LanguageCode, Item.LanguageCode) &&
        plat::SameTextAscii(item->MessageText, Item.MessageText) &&
        plat::SameTextAscii(item->MessageID, Item.MessageID))
      return true;
  }
  return false;
}

// Returns the items of all languages, and the form name must match in letter case too, unlike in
// ControlByID.
std::vector<TControlItem*> TMultilanguage::GetControlItems(const std::string& ParentForm) const {
  std::vector<TControlItem*> out;
  for (const auto& item : FControls) {
    if (item->ParentFormID == ParentForm) out.push_back(item.get());
  }
  return out;
}

void TMultilanguage::AddMessages(std::vector<std::unique_ptr<TMessageItem>> MsgList) {
  for (auto& item : MsgList) FAllMessages.push_back(std::move(item));
}

// Stores the texts now in use under the given code without translating them. Calling it again
// after a text has changed appends a second item for that ID, since MessageExists compares texts
// as well.
void TMultilanguage::CreateLanguageMessages(const std::string& LanguageCode) {
  for (const auto& item : FLanguageMessages->GetMessageItemList(LanguageCode)) {
    if (MessageExists(*item)) continue;
    auto copy = std::make_unique<TMessageItem>();
    copy->CopyFrom(*item);
    FAllMessages.push_back(std::move(copy));
  }
}

void TMultilanguage::ApplyLanguageMessages() {
  std::vector<const TMessageItem*> items;
  for (const auto& item : FAllMessages) {
    // Unlike every other look-up, the language code must match exactly here.
    if (item->LanguageCode == FCurrentLanguageCode) items.push_back(item.get());
  }
  // The items go over in list order, so the last of several with one ID wins, whereas MessageByID
  // returns the first.
  FLanguageMessages->SetMessages(items);
}

std::string TMultilanguage::GetControlCaption(const TLangControl& Control) {
  return HasText(Control.Kind()) ? Control.GetCaption() : std::string();
}

void TMultilanguage::SetControlCaption(TLangControl& Control, const std::string& Text) {
  if (HasText(Control.Kind())) Control.SetCaption(Text);
}

void TMultilanguage::ApplyControl(TLangControl& Control) {
  const TControlItem* item = ControlByID(Control.Name());
  if (item == nullptr) return;  // its children keep their texts too
  if (Control.Windowed()) {
    // The children are looked up on their own, under the same form name; nesting plays no part in
    // the key.
    for (const auto& child : Control.Controls()) ApplyControl(*child);
  }
  SetControlCaption(Control, item->ControlText);
}

void TMultilanguage::Apply(TLangForm& Form, const std::string& LanguageCode) {
  FCurrentLanguageCode = LanguageCode;
  FCurrentForm = Form.Name();
  // Looks for a title item separately because GetFormTitle returns an empty string when there is
  // none; setting that would blank the caption of an untranslated form.
  bool found = false;
  for (const auto& item : FControls) {
    found = found || (plat::SameTextAscii(item->ParentFormID, Form.Name()) &&
                      plat::SameTextAscii(item->ControlID, "FormTitle") &&
                      plat::SameTextAscii(item->LanguageCode, FCurrentLanguageCode));
  }
  if (found) Form.SetCaption(GetFormTitle(Form.Name()));
  for (const auto& control : Form.Controls()) ApplyControl(*control);
  for (TLangComponent* component : Form.Components()) {
    if (auto* list = dynamic_cast<TLangActionList*>(component)) {
      for (const auto& action : list->Actions()) {
        // Actions are stored under the form's name, not their list's, so FCurrentForm is the right
        // key here as well.
        if (const TControlItem* item = ControlByID(action->Name()))
          action->SetCaption(item->ControlText);
      }
    } else if (auto* frame = dynamic_cast<TLangControl*>(component)) {
      // Starts at the children, so they are translated even when the component itself has no item;
      // ApplyControl would stop there.
      for (const auto& child : frame->Controls()) ApplyControl(*child);
    }
  }
  // Messages belong to no form, so applying a single form switches them for everything that uses
  // this object.
  ApplyLanguageMessages();
}

// An item already present is kept and the new one is freed, so capturing a form again adds new
// controls without overwriting translations.
void TMultilanguage::AddControlItem(std::unique_ptr<TControlItem> Item) {
  if (!ControlExists(*Item)) FControls.push_back(std::move(Item));
}

void TMultilanguage::CaptureControl(const TLangForm& Form, const TLangControl& Control) {
  auto item = std::make_unique<TControlItem>();
  item->ControlID = Control.Name();
  item->ParentFormID = Form.Name();
  item->LanguageCode = FCurrentLanguageCode;
  // Containers without a text are recorded too, with an empty one: ApplyControl skips the whole
  // subtree of a control that has no item.
  item->ControlText = GetControlCaption(Control);
  if (CapturesChildren(Control.Kind())) {
    for (const auto& child : Control.Controls()) CaptureControl(Form, *child);
  }
  AddControlItem(std::move(item));
}

void TMultilanguage::CreateNew(const TLangForm& Form, const std::string& LanguageCode) {
  // Must be set before the controls are walked, since CaptureControl labels its items with it.
  FCurrentLanguageCode = LanguageCode;
  auto title = std::make_unique<TControlItem>();
  title->ControlID = "FormTitle";
  title->ControlText = Form.GetCaption();
  title->ParentFormID = Form.Name();
  title->LanguageCode = LanguageCode;
  AddControlItem(std::move(title));
  for (const auto& control : Form.Controls()) CaptureControl(Form, *control);
  for (TLangComponent* component : Form.Components()) {
    auto* list = dynamic_cast<TLangActionList*>(component);
    // Only action lists are captured from the components; other controls are reached through
    // Form.Controls() alone.
    if (list == nullptr) continue;
    for (const auto& action : list->Actions()) {
      auto item = std::make_unique<TControlItem>();
      item->ControlID = action->Name();
      item->ControlText = action->GetCaption();
      item->ParentFormID = Form.Name();
      item->LanguageCode = LanguageCode;
      AddControlItem(std::move(item));
    }
  }
}
