// The language file on a window of the window layer: the form model built
// from the widgets by name, its texts captured as a language, translated in
// the file and put back on the widgets.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"
#include "repository/multilanguage.h"
#include "tests/platform/widgets/qt_app.h"
#include "tests/platform/widgets/sample_form.h"
#include "tests/platform/widgets/support/testing.h"

namespace {

using plat::widgets::testing::control;
using plxtest::TSampleForm;

// Gives each test its own application object before the body runs, since Qt needs one before a
// widget such as the sample form can be created.
class LanguageFile : public ::testing::Test {
 protected:
  void SetUp() override { plxtest::FreshQtApp(); }
};

TEST_F(LanguageFile, AddressesControlsAndActionsOfAWindowByName) {
  TSampleForm form;
  std::unique_ptr<TLangForm> model = form.LangModel();
  EXPECT_EQ(model->Name(), "SampleForm");
  // An assertion rather than an expectation, because the lines below index entries 0 to 2. Only
  // top-level controls count here; the tab sheet is reached through its page control.
  ASSERT_EQ(model->Controls().size(), 3u);
  EXPECT_EQ(model->Controls()[0]->Name(), "pnlMain");
  EXPECT_EQ(model->Controls()[0]->Kind(), TControlKind::ckPanel);
  EXPECT_EQ(model->Controls()[1]->Kind(), TControlKind::ckPageControl);
  EXPECT_EQ(model->Controls()[1]->Controls()[0]->Kind(), TControlKind::ckTabSheet);
  EXPECT_EQ(model->Controls()[2]->Name(), "btnOK");

  TMultilanguage ml;
  ml.CreateNew(*model, "EN");
  std::vector<std::string> ids;
  for (const auto& item : ml.Controls()) ids.push_back(item->ControlID + "=" + item->ControlText);
  // Order matters in this comparison: the form title comes first, a container follows its children
  // (lblName and chkRemember before pnlMain), and the action ends the list. Controls without a
  // caption stay in, with empty text.
  EXPECT_EQ(ids, (std::vector<std::string>{"FormTitle=Sample", "lblName=Name",
                                           "chkRemember=Remember", "pnlMain=", "grpBox=Group",
                                           "tabFirst=First", "pgcPages=", "btnOK=OK", "actGo=Go"}));
  // The texts captured as language "DE", translated in the file, put back
  // on the widgets.
  plat::MemoryStream xml;
  {
    // This object ends with its block, so the translations checked later can come only from the
    // edited stream.
    TMultilanguage de;
    de.CreateNew(*model, "DE");
    de.SaveToStream(xml);
  }
  std::string text(xml.Bytes().begin(), xml.Bytes().end());
  // The quotes make a match cover a whole value: "OK" with its quotes is not found inside "btnOK".
  for (const char* from :
       {"\"Sample\"", "\"Name\"", "\"Remember\"", "\"Group\"", "\"First\"", "\"OK\"", "\"Go\""}) {
    const std::string f = from;
    const auto at = text.find(f);
    // Stops the test here, as replacing at npos would throw.
    ASSERT_NE(at, std::string::npos) << f;
    // substr(1) drops the opening quote, which the new prefix supplies again: "OK" becomes
    // "de:OK", quotes included.
    text.replace(at, f.size(), "\"de:" + f.substr(1));
  }
  plat::MemoryStream in(std::vector<std::uint8_t>(text.begin(), text.end()));
  TMultilanguage de;
  de.LoadFromStream(in);
  form.ApplyLanguage(de, "DE");
  // One check for each of the seven texts replaced above, the action's included.
  EXPECT_EQ(form.windowTitle(), "de:Sample");
  EXPECT_EQ(control<QLabel>(&form, "lblName")->text(), "de:Name");
  EXPECT_EQ(control<QCheckBox>(&form, "chkRemember")->text(), "de:Remember");
  EXPECT_EQ(control<QGroupBox>(&form, "grpBox")->title(), "de:Group");
  EXPECT_EQ(control<QTabWidget>(&form, "pgcPages")->tabText(0), "de:First");
  EXPECT_EQ(control<QPushButton>(&form, "btnOK")->text(), "de:OK");
  EXPECT_EQ(form.Actions->Action("actGo")->text(), "de:Go");
}

}  // namespace
