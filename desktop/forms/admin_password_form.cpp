/*
 * Asks for a new password twice and turns it into a hash. AskAdminPasswordHash owns the dialog and
 * repeats it while btnOKClick answers with mrRetry; the plain text stays in the two inputs until
 * the loop ends with OK and is then hashed.
 */
#include "desktop/forms/admin_password_form.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <iostream>

#include "platform/widgets/controls.h"
#include "repository/password_hash.h"

using namespace plat::widgets;

TAdminPasswordForm::TAdminPasswordForm() : TForm(QStringLiteral("AdminPasswordForm")) {
  setWindowFlags(Qt::Dialog);
  setWindowTitle(QStringLiteral("Administrator Password"));
  auto* layout = new QVBoxLayout(this);
  auto* info = new QLabel(
      QStringLiteral("A new repository was made. Choose the password of the user admin:"), this);
  info->setObjectName(QStringLiteral("lblInfo"));
  info->setWordWrap(true);
  layout->addWidget(info);
  auto* fields = new QFormLayout;
  txtPassword = new QLineEdit(this);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  SetPasswordEdit(txtPassword);
  txtConfirm = new QLineEdit(this);
  txtConfirm->setObjectName(QStringLiteral("txtConfirm"));
  SetPasswordEdit(txtConfirm);
  fields->addRow(QStringLiteral("Password"), txtPassword);
  fields->addRow(QStringLiteral("Again"), txtConfirm);
  layout->addLayout(fields);
  const TOkCancel buttons = AddOkCancelButtons(*layout);
  btnOK = buttons.OK;
  btnCancel = buttons.Cancel;
  QObject::connect(btnOK, &QPushButton::clicked, this, Guard(btnOK, [this] { btnOKClick(); }));
  resize(340, 150);
}

std::string TAdminPasswordForm::Password() const {
  return txtPassword->text().toStdString();
}

void TAdminPasswordForm::btnOKClick() {
  const bool blank = txtPassword->text().isEmpty();
  const bool differ = txtConfirm->text() != txtPassword->text();
  MarkInvalid(txtPassword, blank);
  // Two blank entries do not differ, so blank is tested here too and both inputs are marked. With
  // "abc" and "abd" only the second is marked.
  MarkInvalid(txtConfirm, blank || differ);
  // Nothing is set when the entries agree, so the result of the OK button stands and ends the loop
  // in AskAdminPasswordHash.
  if (blank || differ) SetModalResult(mrRetry);
}

std::string AskAdminPasswordHash() {
  // Made once, outside the loop, so the marks and the typed text are still there when the window
  // is shown again.
  TAdminPasswordForm dialog;
  TModalResult result = dialog.ShowModal();
  while (result == mrRetry) result = dialog.ShowModal();
  if (result == mrOk) return HashUserPassword(dialog.Password());
  std::cerr << "Pellandrix2: no initial administrator password is set ([Params] "
               "AdminPasswordHash); the user admin cannot log in\n";
  return {};
}
