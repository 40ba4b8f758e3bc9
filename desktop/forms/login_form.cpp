#include "desktop/forms/login_form.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "desktop/app/desktop.h"
#include "desktop/app/main_window.h"
#include "desktop/app/repository_session.h"
#include "platform/widgets/application.h"
#include "platform/widgets/controls.h"

using namespace plat::widgets;

TLoginForm::TLoginForm(TDesktop& Desktop) : TForm(QStringLiteral("LoginForm")), FDesktop(Desktop) {
  // A single border and no close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setWindowTitle(QStringLiteral("Login"));
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  txtUsername = new QLineEdit(this);
  txtUsername->setObjectName(QStringLiteral("txtUsername"));
  txtPassword = new QLineEdit(this);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  SetPasswordEdit(txtPassword);
  fields->addRow(QStringLiteral("Username"), txtUsername);
  fields->addRow(QStringLiteral("Password"), txtPassword);
  layout->addLayout(fields);
  // Escape does not end it: the dialog has no close box, and Close ends the
  // program.
  const TOkCancel buttons = AddOkCancelButtons(
      *layout, this,
      {.OK = QStringLiteral("&Login"), .Cancel = QStringLiteral("&Close"), .CloseOnEscape = false});
  btnOK = buttons.OK;
  btnCancel = buttons.Cancel;
  QObject::connect(btnOK, &QPushButton::clicked, this, Guard(btnOK, [this] { btnOKClick(); }));
  QObject::connect(btnCancel, &QPushButton::clicked, this,
                   Guard(btnCancel, [this] { btnCancelClick(); }));
  // Entering either edit selects its whole text.
  for (QLineEdit* edit : {txtUsername, txtPassword}) edit->installEventFilter(this);
  SetKeyPreview(true);
  resize(320, 130);
}

TModalResult TLoginForm::ShowModal(TDatabaseInfo* DbInfo) {
  FDbInfo = DbInfo;
  return TForm::ShowModal();
}

bool TLoginForm::Login(const std::string& UserName, const std::string& Password) {
  FDesktop.CurrentUser = FDesktop.Repository().NewUserSession(UserName, Password);
  return FDesktop.CurrentUser != nullptr;
}

void TLoginForm::FormShow() {
  ApplyLanguage(*FDesktop.Settings.MultiLang, FDesktop.Settings.CurrentLanguage);
  CentreOnScreen(this);
  txtUsername->setFocus();
  txtUsername->selectAll();
}

void TLoginForm::btnOKClick() {
  const bool ok = Login(txtUsername->text().toStdString(), txtPassword->text().toStdString());
  // A failed login shows the dialog again for the password anew; none stays
  // behind in a window.
  txtPassword->clear();
  SetModalResult(ok ? mrOk : mrAbort);
}

void TLoginForm::btnCancelClick() {
  if (TApplication* app = TApplication::Instance()) app->Terminate();
}

void TLoginForm::FormKeyDown(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_F4 && (Event->modifiers() & Qt::AltModifier)) {
    if (TApplication* app = TApplication::Instance()) app->Terminate();
    SetModalResult(mrCancel);
    Event->accept();
  }
}

void TLoginForm::closeEvent(QCloseEvent* Event) {
  // A close request from the window system ends the program as "&Close" does.
  TForm::closeEvent(Event);
  if (Event->isAccepted() && InModalLoop()) {
    if (TApplication* app = TApplication::Instance()) app->Terminate();
  }
}

bool TLoginForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::FocusIn && (Watched == txtUsername || Watched == txtPassword)) {
    auto* edit = static_cast<QLineEdit*>(Watched);
    // After the focus change has placed the cursor.
    QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
  }
  return TForm::eventFilter(Watched, Event);
}
