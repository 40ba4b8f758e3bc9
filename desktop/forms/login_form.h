#pragma once
// The login dialog: user name and password (masked) checked against the
// repository's user table. "&Login" ends it with OK when a session came
// back (CurrentUser) and with Abort when not; "&Close", a close request and
// Alt+F4 tell the program to terminate.

#include "platform/widgets/form.h"

class QLineEdit;
class QPushButton;
class TDatabaseInfo;
class TDesktop;

class TLoginForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TLoginForm(TDesktop& Desktop);

  plat::widgets::TModalResult ShowModal(TDatabaseInfo* DbInfo);
  using plat::widgets::TForm::ShowModal;
  bool Login(const std::string& UserName, const std::string& Password);

 protected:
  void FormShow() override;
  void FormKeyDown(QKeyEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void btnOKClick();
  void btnCancelClick();

  TDesktop& FDesktop;
  TDatabaseInfo* FDbInfo = nullptr;
  QLineEdit* txtUsername = nullptr;
  QLineEdit* txtPassword = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};
