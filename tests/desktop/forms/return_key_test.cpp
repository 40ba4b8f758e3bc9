// Return in the windows with an OK/Cancel row presses OK, as a user who has
// typed into a window expects (the focus in one of its edits or lists), and
// Escape cancels the windows built on the form's OK/Cancel row: each window
// as the program shows it, with the keys typed into the focused control.

#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <functional>

#include "desktop/designer/query_designer_form.h"
#include "desktop/forms/add_cube_form.h"
#include "desktop/forms/admin_password_form.h"
#include "desktop/forms/cube_icons_form.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/slice/slice_field.h"
#include "tests/desktop/forms/cube_list_fixture.h"
#include "tests/views/grid/pivot_test_support.h"
#include "views/widgets/measure_editor.h"
#include "views/widgets/pivot_field_popup.h"

namespace {

using plat::widgets::mrCancel;
using plat::widgets::mrOk;
using plat::widgets::TModalResult;
using plat::widgets::testing::control;
using plat::widgets::testing::onModal;
using plat::widgets::testing::UnexpectedModals;
using plat::widgets::testing::WaitUntil;
using plxtest::CubeListTest;
using plxtest::TForm;

// Gives a control of a shown form the focus and types the key into it; the
// number of clicks its OK button (`OK`) got from the key.
int KeyIn(TForm& AForm, const char* AControl, Qt::Key AKey, const char* AOK) {
  auto* focus = control<QWidget>(&AForm, AControl);
  QApplication::setActiveWindow(&AForm);
  focus->setFocus();
  EXPECT_TRUE(WaitUntil([focus] { return focus->hasFocus(); })) << AControl;
  QSignalSpy clicks(control<QPushButton>(&AForm, AOK), &QPushButton::clicked);
  QTest::keyClick(focus, AKey);
  return static_cast<int>(clicks.count());
}

TEST_F(CubeListTest, ReturnInAWindowWithAnOKRowPressesItsOKAndEscapeCancels) {
  MakeCubeProgram();
  // The login dialog: Return in the password.
  Start();
  CloseSplash();
  int loginClicks = 0;
  onModal("LoginForm", [&](TForm& f) {
    QTest::keyClicks(control<QLineEdit>(&f, "txtUsername"), "admin");
    QTest::keyClicks(control<QLineEdit>(&f, "txtPassword"), plxtest::kAdminPassword);
    loginClicks = KeyIn(f, "txtPassword", Qt::Key_Return, "btnOK");
  });
  ShowMain();
  EXPECT_EQ(loginClicks, 1) << "logged in once";
  ASSERT_NE(Desktop->CurrentUser, nullptr);

  plx_pivot_test::TSalesPivot pivot;
  TplxMeasureField& measure = *pivot.slice->MeasuresContainer()->GetMeasure(0);
  const std::string caption = measure.Caption();
  TplxSliceField& product = *pivot.Field("Product");
  TAdminPasswordForm adminPassword;
  TAddCubeForm& addCube = *Desktop->AddCubeForm();

  // The measure editor with a new caption typed; the member list of
  // Product with Nut unchecked.
  const auto typeCaption = [](TForm& f) {
    auto* edit = control<QLineEdit>(&f, "edtCaption");
    edit->selectAll();
    QTest::keyClicks(edit, "Revenue");
  };
  const auto runEditor = [&] {
    views::widgets::TplxMeasureEditor editor;
    return editor.Run(*pivot.slice, 0);
  };
  const auto uncheckNut = [](TForm& f) {
    auto* values = control<QListWidget>(&f, "lstValues");
    values->findItems("Nut", Qt::MatchExactly).front()->setCheckState(Qt::Unchecked);
    values->setCurrentRow(0);
  };
  const auto runPopup = [&] {
    views::widgets::TPivotFieldPopup popup(product);
    return popup.Run(QPoint(20, 20)) ? mrOk : mrCancel;
  };

  struct TCase {
    const char* Form;
    // What the user does before the key: typing, choosing.
    std::function<void(TForm&)> Prepare;
    const char* Focus;
    Qt::Key Key;
    const char* OK;
    // Shows the window as the program does; its result.
    std::function<TModalResult()> Show;
    TModalResult Result;
    // What the window did to the program's data.
    std::function<void()> Check;
  };
  const TCase cases[] = {
      {"AddCubeForm",
       [&](TForm&) {
         addCube.txtCubeName->setText("Margins");
         addCube.txtDescription->setText("Gross margins");
         addCube.cmbDataSource->setCurrentIndex(1);
         emit addCube.cmbDataSource->activated(1);
       },
       "txtDescription", Qt::Key_Return, "btnSave",
       [&] {
         Main().Action("actNewCube")->trigger();
         return addCube.ModalResult();
       },
       mrOk,
       [&] {
         EXPECT_EQ(Count("SELECT COUNT(*) FROM CubeInfos WHERE CubeID = 'Margins'"), 1);
         EXPECT_EQ(Items(),
                   (std::vector<std::string>{"Margins", "O'Hara", "Sales", "Sample", "Visa"}));
       }},
      {"CubeIconsForm", [](TForm& f) { control<QListWidget>(&f, "lvIcons")->setCurrentRow(5); },
       "lvIcons", Qt::Key_Return, "btnOK", [&] { return Desktop->CubeIconsForm()->ShowModal(); },
       mrOk, [&] { EXPECT_EQ(Desktop->CubeIconsForm()->SelectedIndex(), 5); }},
      {"ConfigForm",
       [&](TForm& f) {
         auto& config = static_cast<TConfigForm&>(f);
         config.cmbDatabaseType->setCurrentIndex(3);
         emit config.cmbDatabaseType->activated(3);
         config.cmbDatabase->setEditText(QString::fromStdString(Dir + "Pellandrix.spn"));
       },
       "cmbDatabase", Qt::Key_Return, "btnAccept", [&] { return Main().ShowSettings(); }, mrOk,
       [&] { EXPECT_TRUE(Desktop->Repository().ConfigDatabase().Connected()); }},
      {"QueryDesignerForm", [](TForm&) {}, "cmbSchema", Qt::Key_Return, "btnOK",
       [&] { return Desktop->QueryDesignerForm()->ShowModal(Desktop->Repository().DbInfo()); },
       mrOk, [] {}},
      {"AdminPasswordForm",
       [](TForm& f) {
         QTest::keyClicks(control<QLineEdit>(&f, "txtPassword"), "N3w-secret");
         QTest::keyClicks(control<QLineEdit>(&f, "txtConfirm"), "N3w-secret");
       },
       "txtConfirm", Qt::Key_Return, "btnOK", [&] { return adminPassword.ShowModal(); }, mrOk,
       [&] { EXPECT_EQ(adminPassword.Password(), "N3w-secret"); }},
      {"AdminPasswordForm",
       [](TForm& f) { QTest::keyClicks(control<QLineEdit>(&f, "txtPassword"), "other"); },
       "txtPassword", Qt::Key_Escape, "btnOK", [&] { return adminPassword.ShowModal(); }, mrCancel,
       [] {}},
      {"plxMeasureEditor", typeCaption, "edtCaption", Qt::Key_Escape, "btnOK", runEditor, mrCancel,
       [&] { EXPECT_EQ(measure.Caption(), caption); }},
      {"plxMeasureEditor", typeCaption, "edtCaption", Qt::Key_Return, "btnOK", runEditor, mrOk,
       [&] { EXPECT_EQ(measure.Caption(), "Revenue"); }},
      {"plxFieldPopup", uncheckNut, "lstValues", Qt::Key_Escape, "btnOK", runPopup, mrCancel,
       [&] { EXPECT_EQ(product.GetUVFilteredValuesCount(), 0); }},
      {"plxFieldPopup", uncheckNut, "lstValues", Qt::Key_Return, "btnOK", runPopup, mrOk,
       [&] {
         EXPECT_EQ(product.GetUVFilteredValuesCount(), 1);
         EXPECT_FALSE(product.GetUVFilterOf(product.GetUVIndexByOrder(3)));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Form) + (c.Key == Qt::Key_Return ? " Return" : " Escape"));
    int clicks = -1;
    onModal(c.Form, [&](TForm& f) {
      c.Prepare(f);
      clicks = KeyIn(f, c.Focus, c.Key, c.OK);
      // A window the key left open is closed, so the run goes on.
      if (f.isVisible() && f.ModalResult() == plat::widgets::mrNone) f.Close();
    });
    EXPECT_EQ(c.Show(), c.Result);
    EXPECT_EQ(clicks, c.Key == Qt::Key_Return ? 1 : 0);
    c.Check();
  }
  EXPECT_EQ(UnexpectedModals(), std::vector<std::string>{});
}

}  // namespace
