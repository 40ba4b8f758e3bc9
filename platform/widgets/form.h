#pragma once
// A window of the programs: a top-level widget whose objectName is the form's
// name (the language file's ParentFormID) and whose controls and actions are
// named as the language file addresses them.
//
// ShowModal runs a modal loop until the form gets a modal result (a button
// with a result was clicked, a handler set one, the form was closed: Cancel)
// or the program is told to terminate (Cancel unless a result was set). A
// result set while a handler still runs (even one showing a message box)
// ends the loop when control returns to it, with the result then current, so
// a handler may replace the result a button gave (OK, then Cancel on a failed
// check). Dialogs that refuse input return Retry; callers show them again.

#include <QAction>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/lang/form_model.h"
#include "platform/lang/form_translator.h"

class QAbstractButton;
class QBoxLayout;
class QPushButton;
class QEventLoop;
class QKeyEvent;

namespace plat::widgets {

enum TModalResult {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8,
};

// A handler for a signal of `Sender`: an exception it raises is shown by the
// program-wide handler (with the sender's class name) and goes no further,
// so it never unwinds through the window system's code. Connect every
// handler through it; the application's notify catches what event handlers
// of widgets raise.
std::function<void()> Guard(const QObject* Sender, std::function<void()> Handler);

// The actions of a form, shared by the buttons, menu items and tool buttons
// that show them; the language file names them by objectName.
class TActionList : public QObject {
 public:
  TActionList(const QString& Name, QObject* Owner);
  // A new action named `Name` with the caption; `OnExecute` runs on trigger.
  QAction* AddAction(const QString& Name, const QString& Caption,
                     std::function<void()> OnExecute = {});
  // An action made elsewhere (a data-set action); the list owns it.
  QAction* Add(QAction* Action);
  QAction* Action(const QString& Name) const;
  const std::vector<QAction*>& Actions() const { return FActions; }

 private:
  std::vector<QAction*> FActions;
};

// Makes a button show an action: its caption, visibility and enabled state
// follow the action, and a click triggers it.
void LinkButton(QAbstractButton* Button, QAction* Action);

// The kind the language file sees a control as. Controls without the
// property get the kind of their class (labels, buttons, check boxes, group
// boxes, tab widgets and pages, tool bars, plain containers as panels).
void SetControlKind(QWidget* Control, TControlKind Kind);
TControlKind ControlKind(const QWidget* Control);

// The OK/Cancel row of a form (TForm::AddOkCancelButtons): the buttons'
// captions, whether OK is the form's default button (Return presses it) and
// whether Escape closes the form as Cancel does.
struct TOkCancelRow {
  QString OK = QStringLiteral("OK");
  QString Cancel = QStringLiteral("Cancel");
  bool DefaultOK = true;
  bool CloseOnEscape = true;
};

class TForm : public QWidget {
  Q_OBJECT

 public:
  explicit TForm(const QString& Name, QWidget* Parent = nullptr);
  ~TForm() override;

  TModalResult ShowModal();
  // Shows the form without a loop (FormShow runs first).
  void Show();
  // Closes the form: asks FormCloseQuery; in a modal showing the result
  // becomes Cancel unless one is set.
  void Close();

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Result);
  bool InModalLoop() const { return FLoop != nullptr; }

  // A click on the button sets the form's modal result before the button's
  // own handlers run (they may replace it).
  void SetButtonModalResult(QAbstractButton* Button, TModalResult Result);
  // Appends a row to Layout with btnOK (modal result OK) and btnCancel
  // (Cancel) at its right, made in Parent (the form when none), as Row says:
  // by default captioned "OK" and "Cancel", OK the default button, and
  // Escape then closing the form as Cancel does.
  struct TOkCancel {
    QPushButton* OK;
    QPushButton* Cancel;
  };
  TOkCancel AddOkCancelButtons(QBoxLayout& Layout, QWidget* Parent = nullptr,
                               const TOkCancelRow& Row = {});

  // With key preview the form sees every key pressed in any of its controls
  // first (FormKeyDown); a key it accepts goes no further.
  void SetKeyPreview(bool KeyPreview) { FKeyPreview = KeyPreview; }
  // Escape that no control takes closes the form (Cancel in a modal showing).
  void SetCloseOnEscape(bool CloseOnEscape) { FCloseOnEscape = CloseOnEscape; }
  // Return (or Enter) that no control takes presses the push button that
  // has the focus, else the form's default button (a QPushButton of the
  // form with isDefault, shown and enabled); nullptr when neither is there.
  // A multi-line editor takes Return for its new line, so it never gets here.
  QPushButton* ReturnButton() const;

  // The language file's view of the form: its caption, its named controls
  // (unnamed widgets between them are looked through) and its action lists,
  // reading and writing the widgets' own texts.
  std::unique_ptr<TLangForm> LangModel();
  // Applies a language of the file to the form's texts.
  void ApplyLanguage(TFormTranslator& MultiLang, const std::string& LanguageCode);

 protected:
  // Each time the form is shown, before it appears.
  virtual void FormShow() {}
  // False keeps the form open.
  virtual bool FormCloseQuery() { return true; }
  virtual void FormKeyDown(QKeyEvent* Event) { (void)Event; }

  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  friend class TApplication;
  void EndModalLoop();

  TModalResult FModalResult = mrNone;
  QEventLoop* FLoop = nullptr;
  bool FKeyPreview = false;
  bool FCloseOnEscape = false;
  const QEvent* FLastKey = nullptr;
  const QWidget* FLastWatched = nullptr;
};

}  // namespace plat::widgets
