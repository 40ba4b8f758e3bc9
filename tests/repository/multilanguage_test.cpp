/*
 * Tests the translated texts of forms and messages: capturing them from a form, saving and loading
 * them as XML, and applying them to another form. LoginForm builds the same small control tree for
 * each test that needs one, so a caption that differs from it must come from the applied items.
 * Items are looked up by form, control and language, while messages are replaced by their ID.
 * Apply must follow the capture or the load, because it works from the items held at that moment.
 */
#include "repository/multilanguage.h"

#include <gtest/gtest.h>

#include "platform/rtl/paths.h"
#include "platform/xml/document.h"

namespace {

TEST(Messages, ThirtyTextsWithTheirDefaultsReplacedByID) {
  // The list has a fixed order, which the indexes below rely on.
  TMessages m;
  TMessageItemList list = m.GetMessageItemList("EN");
  ASSERT_EQ(list.size(), 30u);
  EXPECT_EQ(list[0]->MessageID, "ErrorSavingCube");
  EXPECT_EQ(list[2]->MessageText, "Errror deleting cube");
  EXPECT_EQ(list[16]->MessageID, "CubeLastModified");
  EXPECT_EQ(list[16]->MessageText, "");
  EXPECT_EQ(list[29]->MessageText, "Quick search cubes");
  EXPECT_EQ(list[29]->LanguageCode, "EN");
  TMessageItem lower{"errorloginfailed", "XX", "Anmeldung fehlgeschlagen"};
  TMessageItem unknown{"NoSuchMessage", "", "x"};
  TMessageItem later{"ErrorLoginFailed", "", "Zuletzt"};
  // IDs match without regard to letter case, an unknown ID is ignored, and the language code "XX"
  // does not keep a text from being set. Choosing the language is therefore left to the caller.
  m.SetMessages(std::vector<const TMessageItem*>{&lower, &unknown});
  EXPECT_EQ(m.ErrorLoginFailed, "Anmeldung fehlgeschlagen");
  // Both items name the same message; the later one in the list wins.
  m.SetMessages(std::vector<const TMessageItem*>{&lower, &later});
  EXPECT_EQ(m.ErrorLoginFailed, "Zuletzt");
  TMessages copy;
  // The list carries the current texts, not the defaults, so a replaced text passes into the copy
  // under whatever language code is asked for.
  copy.SetMessages(m.GetMessageItemList("DE"));
  EXPECT_EQ(copy.ErrorLoginFailed, "Zuletzt");
  EXPECT_EQ(copy.ErrorInvalidSql, m.ErrorInvalidSql);
}

// A login form: a caption, a panel with a label and an edit, a labelled edit,
// a tool bar with a button, a frame with a check box, and an action list.
std::unique_ptr<TLangForm> LoginForm() {
  auto form = std::make_unique<TLangForm>("TLoginForm", "Login");
  TLangControl* panel = form->AddControl("pnlMain", TControlKind::ckPanel, "");
  panel->AddControl("lblUser", TControlKind::ckLabel, "User");
  panel->AddControl("txtUser", TControlKind::ckOther, "typed text");
  form->AddControl("txtPassword", TControlKind::ckLabeledEdit, "Password");
  TLangControl* bar = form->AddControl("tbMain", TControlKind::ckToolBar);
  bar->AddControl("btnHelp", TControlKind::ckToolButton, "Help");
  TLangControl* frame = form->AddControl("frmOptions", TControlKind::ckFrame);
  frame->AddControl("chkRemember", TControlKind::ckCheckBox, "Remember me");
  // The frame is now both a control and a component of the form. It is registered before the
  // action list, which puts that list at index 1 of Components().
  form->AddFrame(frame);
  TLangActionList* actions = form->AddActionList("alMain");
  actions->AddAction("actLogin", "Log in");
  return form;
}

TEST(LanguageFile, CapturedTextsApplyToAFormAndSurviveTheFile) {
  auto form = LoginForm();
  TMultilanguage ml;
  ml.CreateNew(*form, "DE");
  ml.CreateNew(*form, "DE");  // nothing twice
  std::vector<std::string> ids;
  for (const auto& item : ml.Controls()) ids.push_back(item->ControlID);
  // The title comes first, then the controls with children before their parent, then the actions.
  // That makes 1 + 8 + 1 = 10 items: the frame appears once although it was added in two ways, and
  // the action list gets no item of its own.
  EXPECT_EQ(ids, (std::vector<std::string>{"FormTitle", "lblUser", "txtUser", "pnlMain",
                                           "txtPassword", "btnHelp", "tbMain", "chkRemember",
                                           "frmOptions", "actLogin"}));
  EXPECT_EQ(ml.GetControlItems("TLoginForm").size(), 10u);
  // Here the form name must match in letter case, unlike the language code of controls in Apply.
  EXPECT_EQ(ml.GetControlItems("tloginform").size(), 0u);
  ml.CreateLanguageMessages("DE");
  // The second call adds nothing: the count stays at 30, not 60.
  ml.CreateLanguageMessages("DE");
  EXPECT_EQ(ml.AllMessages().size(), 30u);

  // Translate and go through the file.
  for (const auto& item : ml.Controls()) {
    // The brackets mark a text as coming from the items, since LoginForm never makes such a
    // caption itself.
    if (!item->ControlText.empty()) item->ControlText = "[" + item->ControlText + "]";
  }
  auto extra = std::vector<std::unique_ptr<TMessageItem>>();
  extra.push_back(std::make_unique<TMessageItem>(TMessageItem{"ErrorLoginFailed", "DE", "Nein"}));
  // AddMessages keeps duplicates: the captured ErrorLoginFailed stays and this one follows it,
  // giving 30 + 1 = 31 messages. Their order decides which text is used, so the file has to
  // preserve it.
  ml.AddMessages(std::move(extra));
  const std::string dir = plat::CreateUniqueTempFolder("", "plx-lang-");
  ml.SaveToFile(dir + "Language.xml");
  TMultilanguage back;
  back.LoadFromFile(dir + "Language.xml");
  ASSERT_EQ(back.Controls().size(), ml.Controls().size());
  for (std::size_t i = 0; i < ml.Controls().size(); ++i) {
    EXPECT_EQ(back.Controls()[i]->ControlText, ml.Controls()[i]->ControlText);
    EXPECT_EQ(back.Controls()[i]->ParentFormID, ml.Controls()[i]->ParentFormID);
  }
  ASSERT_EQ(back.AllMessages().size(), 31u);
  plat::DeleteFolder(dir);

  // A new form with the original captions, so that the changes below come from the loaded file.
  auto target = LoginForm();
  back.Apply(*target, "de");  // controls: letter case ignored; messages: not
  EXPECT_EQ(target->GetCaption(), "[Login]");
  const auto& panel = *target->Controls()[0];
  EXPECT_EQ(panel.Controls()[0]->GetCaption(), "[User]");
  EXPECT_EQ(panel.Controls()[1]->GetCaption(), "typed text");  // an edit has no caption
  EXPECT_EQ(target->Controls()[1]->GetCaption(), "[Password]");
  EXPECT_EQ(target->Controls()[2]->Controls()[0]->GetCaption(), "[Help]");
  EXPECT_EQ(target->Controls()[3]->Controls()[0]->GetCaption(), "[Remember me]");
  EXPECT_EQ(back.LanguageMessages().ErrorLoginFailed, "Login failed");
  back.Apply(*target, "DE");
  EXPECT_EQ(back.LanguageMessages().ErrorLoginFailed, "Nein");  // the later item
  EXPECT_EQ(back.LanguageMessages().ErrorSavingCube, "Error saving cube");
  EXPECT_NE(back.MessageByID("QuickSearch"), nullptr);
  EXPECT_EQ(back.ControlByID("lblUser")->ControlText, "[User]");
}

TEST(LanguageFile, UntranslatedPartsKeepTheirTexts) {
  TMultilanguage ml;
  plat::MemoryStream in;
  const std::string xml =
      "<?xml version=\"1.0\"?><Root><Controls>"
      "<Control ControlID=\"lblUser\" ControlText=\"Benutzer\" ParentFormID=\"TLoginForm\" "
      "LanguageCode=\"DE\"/>"
      "<Any ControlID=\"FormTitle\" ControlText=\"Erst\" ParentFormID=\"TLoginForm\" "
      "LanguageCode=\"DE\"/>"
      "<Control ControlID=\"FormTitle\" ControlText=\"Zuletzt\" ParentFormID=\"TLoginForm\" "
      "LanguageCode=\"DE\"/>"
      "<Control ControlID=\"actLogin\" ControlText=\"Anmelden\" ParentFormID=\"TLoginForm\" "
      "LanguageCode=\"DE\"/></Controls></Root>";
  in.WriteBuffer(xml.data(), xml.size());
  // Writing leaves the position at the end; without this the load would start behind the text.
  in.SetPosition(0);
  ml.LoadFromStream(in);
  auto form = LoginForm();
  ml.Apply(*form, "FR");  // nothing for the language
  EXPECT_EQ(form->GetCaption(), "Login");
  ml.Apply(*form, "DE");
  EXPECT_EQ(form->GetCaption(), "Zuletzt");  // the last title item
  // No item for the panel: the label on it keeps its text.
  EXPECT_EQ(form->Controls()[0]->Controls()[0]->GetCaption(), "User");
  // The action list has no item in the file, yet its action is translated; a missing parent item
  // holds back the label on the panel but not an action.
  auto* actions = dynamic_cast<TLangActionList*>(form->Components()[1]);
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->Actions()[0]->GetCaption(), "Anmelden");

  plat::MemoryStream bad;
  // 15 is the length of the tag without the terminating zero. The element is never closed, so
  // parsing fails.
  bad.WriteBuffer("<MultiLanguage>", 15);
  bad.SetPosition(0);
  EXPECT_THROW(ml.LoadFromStream(bad), plat::xml::EXmlError);
  // A failed load does not keep the items of the earlier successful one.
  EXPECT_TRUE(ml.Controls().empty());
}

}  // namespace
