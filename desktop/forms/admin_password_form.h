#pragma once
// The initial password of the user "admin" of a repository the program has
// just made, asked once when no initial password is set (no built-in one):
// typed twice, kept only as the password hash. OK with a blank entry or two
// that differ paints them and ends with Retry, which the caller answers by
// showing the window again; Cancel leaves "admin" without a usable password.

#include <string>

#include "platform/widgets/form.h"

class QLineEdit;
class QPushButton;

class TAdminPasswordForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  TAdminPasswordForm();

  // What was typed, after OK.
  std::string Password() const;

  QLineEdit* txtPassword = nullptr;
  QLineEdit* txtConfirm = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

 private:
  void btnOKClick();
};

// Shows the window until it ends with OK or Cancel; the hash of the password
// typed (repository/password_hash.h), empty after Cancel, which is noted
// on standard error: the user admin cannot log in.
std::string AskAdminPasswordHash();
