/*
 * Runs forms modally or not, ties actions and buttons to handlers, and presents a form's texts to
 * a translator. ShowModal runs a local event loop that FLoop points to; a modal result or a close
 * ends it. Handlers wrapped by Guard hand their exceptions to the application, so none leaves
 * through Qt's event dispatch. For a change of language, LangModel builds a tree of small adapters
 * over the named widgets and actions, and captions set on the tree go straight into them.
 */
#include "platform/widgets/form.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include "platform/widgets/application.h"
#include "platform/widgets/window_hooks.h"

namespace plat::widgets {

namespace {

const char* const kKindProperty = "plxControlKind";

std::string Utf8(const QString& s) {
  return s.toStdString();
}

QString FromUtf8(const std::string& s) {
  return QString::fromStdString(s);
}

// The tab widget that shows `w` as a page, and its index; nullptr when none.
QTabWidget* PageOwner(const QWidget* w, int& index) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so a page's parent is that stack and
  // its grandparent the tab widget.
  const QWidget* stack = w->parentWidget();
  if (stack == nullptr || qobject_cast<const QStackedWidget*>(stack) == nullptr) return nullptr;
  auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
  if (tabs == nullptr) return nullptr;
  index = tabs->indexOf(const_cast<QWidget*>(w));
  return index >= 0 ? tabs : nullptr;
}

bool Internal(const QObject* o) {
  return o->objectName().isEmpty() || o->objectName().startsWith(QLatin1String("qt_"));
}

// A control of the form model over its widget: the text by kind is the
// widget's own (button and label text, group box title, tab text, a panel's
// "caption" property).
class TWidgetControl : public TLangControl {
 public:
  TWidgetControl(QWidget* Widget, TControlKind Kind)
      : TLangControl(Utf8(Widget->objectName()), Kind), FWidget(Widget) {}

  std::string GetCaption() const override {
    QWidget* w = FWidget.data();
    if (w == nullptr) return {};
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return Utf8(b->text());
    if (auto* l = qobject_cast<QLabel*>(w)) return Utf8(l->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) return Utf8(g->title());
    int index = -1;
    // Reached only by widgets of none of the types above: a QGroupBox used as a page gives its
    // title, not its tab's text.
    if (QTabWidget* tabs = PageOwner(w, index)) return Utf8(tabs->tabText(index));
    return Utf8(w->property("caption").toString());
  }

  void SetCaption(const std::string& Caption) override {
    QWidget* w = FWidget.data();
    if (w == nullptr) return;
    const QString text = FromUtf8(Caption);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
      l->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      g->setTitle(text);
    } else {
      int index = -1;
      if (QTabWidget* tabs = PageOwner(w, index)) {
        tabs->setTabText(index, text);
      } else {
        w->setProperty("caption", text);
      }
    }
  }

 private:
  // Null once the widget is destroyed; the caption then reads as empty and setting it does
  // nothing.
  QPointer<QWidget> FWidget;
};

class TQtAction : public TLangAction {
 public:
  explicit TQtAction(QAction* Action)
      : TLangAction(Utf8(Action->objectName()), {}), FAction(Action) {}
  std::string GetCaption() const override {
    return FAction ? Utf8(FAction->text()) : std::string();
  }
  void SetCaption(const std::string& Caption) override {
    // The action emits changed, so a button tied to it by LinkButton takes the new text as well.
    if (FAction) FAction->setText(FromUtf8(Caption));
  }

 private:
  QPointer<QAction> FAction;
};

class TQtForm : public TLangForm {
 public:
  explicit TQtForm(TForm* Form)
      : TLangForm(Utf8(Form->objectName()), Utf8(Form->windowTitle())), FForm(Form) {}
  std::string GetCaption() const override {
    return FForm ? Utf8(FForm->windowTitle()) : std::string();
  }
  void SetCaption(const std::string& Caption) override {
    if (FForm) FForm->setWindowTitle(FromUtf8(Caption));
  }

 private:
  QPointer<TForm> FForm;
};

// The named widgets nearest below `parent` (unnamed and internal widgets in
// between are looked through), in creation order.
void NamedChildren(const QObject* parent, std::vector<QWidget*>& out) {
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w == nullptr || w->isWindow()) continue;
    // An unnamed box holding btnOK puts btnOK itself into the list; a named panel is listed and
    // its contents are left to BuildControl.
    if (Internal(w)) {
      NamedChildren(w, out);
    } else {
      out.push_back(w);
    }
  }
}

std::unique_ptr<TLangControl> BuildControl(QWidget* w, TLangForm& form) {
  const TControlKind kind = ControlKind(w);
  auto control = std::make_unique<TWidgetControl>(w, kind);
  if (control->Windowed()) {
    std::vector<QWidget*> children;
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        // Pages come in tab order, and an unnamed page is left out with all it holds, whereas
        // NamedChildren would look through it.
        if (!Internal(tabs->widget(i))) children.push_back(tabs->widget(i));
      }
    } else {
      NamedChildren(w, children);
    }
    for (QWidget* child : children) {
      TLangControl* added = control->AddControl(BuildControl(child, form));
      // The subtree is finished first, so a frame inside this one is registered before it.
      if (added->Kind() == TControlKind::ckFrame) form.AddFrame(added);
    }
  }
  return control;
}

}  // namespace

std::function<void()> Guard(const QObject* Sender, std::function<void()> Handler) {
  // The handler may destroy its own sender; the application then gets a null sender instead of a
  // dangling one.
  QPointer<const QObject> sender(Sender);
  return [sender, handler = std::move(Handler)] {
    try {
      handler();
    } catch (const std::exception& e) {
      if (TApplication* app = TApplication::Instance()) app->HandleException(sender.data(), e);
    } catch (...) {
      if (TApplication* app = TApplication::Instance()) app->HandleUnknownException(sender.data());
    }
  };
}

TActionList::TActionList(const QString& Name, QObject* Owner) : QObject(Owner) {
  setObjectName(Name);
}

QAction* TActionList::AddAction(const QString& Name, const QString& Caption,
                                std::function<void()> OnExecute) {
  auto* action = new QAction(Caption, this);
  action->setObjectName(Name);
  if (OnExecute)
    QObject::connect(action, &QAction::triggered, action, Guard(action, std::move(OnExecute)));
  FActions.push_back(action);
  return action;
}

QAction* TActionList::Add(QAction* Action) {
  Action->setParent(this);
  FActions.push_back(Action);
  return Action;
}

QAction* TActionList::Action(const QString& Name) const {
  for (QAction* a : FActions) {
    if (a->objectName() == Name) return a;
  }
  return nullptr;
}

void LinkButton(QAbstractButton* Button, QAction* Action) {
  // Runs once now and again at each change of the action, so a text set on the button directly
  // lasts only until then. An action without an icon leaves the button's own in place.
  auto update = [Button, Action] {
    Button->setText(Action->text());
    Button->setEnabled(Action->isEnabled());
    Button->setVisible(Action->isVisible());
    if (!Action->icon().isNull()) Button->setIcon(Action->icon());
  };
  update();
  // The receiver is the button here and the action below; Qt drops each connection when either end
  // is destroyed, so neither lambda meets a dangling pointer.
  QObject::connect(Action, &QAction::changed, Button, update);
  QObject::connect(Button, &QAbstractButton::clicked, Action,
                   Guard(Button, [Action] { Action->trigger(); }));
}

void SetControlKind(QWidget* Control, TControlKind Kind) {
  Control->setProperty(kKindProperty, static_cast<int>(Kind));
}

TControlKind ControlKind(const QWidget* w) {
  const QVariant set = w->property(kKindProperty);
  if (set.isValid()) return static_cast<TControlKind>(set.toInt());
  // QCheckBox and QToolButton derive from QAbstractButton, so they must be tested before it or
  // they would come out as ckButton.
  if (qobject_cast<const QCheckBox*>(w)) return TControlKind::ckCheckBox;
  if (qobject_cast<const QToolButton*>(w)) return TControlKind::ckToolButton;
  if (qobject_cast<const QAbstractButton*>(w)) return TControlKind::ckButton;
  if (qobject_cast<const QLabel*>(w)) return TControlKind::ckLabel;
  if (qobject_cast<const QGroupBox*>(w)) return TControlKind::ckGroupBox;
  if (qobject_cast<const QTabWidget*>(w)) return TControlKind::ckPageControl;
  if (qobject_cast<const QToolBar*>(w)) return TControlKind::ckToolBar;
  int index = -1;
  if (PageOwner(w, index)) return TControlKind::ckTabSheet;
  // Compares the exact class name: a direct QWidget subclass with Q_OBJECT has its own name and
  // becomes ckOther, while one without it reports QWidget and counts as a panel.
  const char* cls = w->metaObject()->className();
  if (qstrcmp(cls, "QWidget") == 0 || qstrcmp(cls, "QFrame") == 0) return TControlKind::ckPanel;
  return TControlKind::ckOther;
}

TForm::TForm(const QString& Name, QWidget* Parent) : QWidget(Parent, Qt::Window) {
  setObjectName(Name);
  qApp->installEventFilter(this);
}

TForm::~TForm() {
  if (FLoop != nullptr) FLoop->exit();
  if (TApplication* app = TApplication::Instance()) {
    app->LeaveModal(this);
    if (app->MainForm() == this) app->SetMainForm(nullptr);
  }
}

void TForm::Show() {
  FormShow();
  show();
  raise();
  activateWindow();
}

TModalResult TForm::ShowModal() {
  TApplication* app = TApplication::Instance();
  // A result left from an earlier run would end this one before it began.
  FModalResult = mrNone;
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  FLoop = &loop;
  if (app) app->EnterModal(this);
  // Undoes the modal state on every way out, including an exception from FormShow.
  struct TLeave {
    TForm* Form;
    TApplication* App;
    ~TLeave() {
      Form->FLoop = nullptr;
      if (App) App->LeaveModal(Form);
      Form->hide();
      Form->setWindowModality(Qt::NonModal);
    }
  } leave{this, app};
  FormShow();
  show();
  raise();
  activateWindow();
  if (TWindowHooks* hooks = WindowHooks()) hooks->ModalStarted(*this);
  // The loop may return with no result, so the conditions are tested again. With a button set to
  // mrOk, the click stores mrOk and asks the loop to exit; if a later handler of that click sets
  // mrNone, the loop starts again and the form stays open. If FormShow sets a result, the loop
  // never runs.
  while (FModalResult == mrNone && !(app && app->Terminated()) && isVisible()) {
    loop.exec(QEventLoop::DialogExec);
  }
  if (FModalResult == mrNone) FModalResult = mrCancel;
  return FModalResult;
}

void TForm::EndModalLoop() {
  if (FLoop != nullptr) FLoop->exit();
}

void TForm::SetModalResult(TModalResult Result) {
  FModalResult = Result;
  if (Result != mrNone) EndModalLoop();
}

void TForm::SetButtonModalResult(QAbstractButton* Button, TModalResult Result) {
  // Connected before the button's own handlers, so they run after it.
  QObject::connect(Button, &QAbstractButton::clicked, this,
                   [this, Result] { SetModalResult(Result); });
}

TForm::TOkCancel TForm::AddOkCancelButtons(QBoxLayout& Layout, QWidget* Parent,
                                           const TOkCancelRow& Row) {
  QWidget* parent = Parent != nullptr ? Parent : this;
  auto* row = new QHBoxLayout;
  row->addStretch();
  auto* ok = new QPushButton(Row.OK, parent);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(Row.DefaultOK);
  auto* cancel = new QPushButton(Row.Cancel, parent);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  row->addWidget(ok);
  row->addWidget(cancel);
  Layout.addLayout(row);
  // Connected before the caller gets the buttons, so the caller's own click handlers run after the
  // result is set and can put it back to mrNone.
  SetButtonModalResult(ok, mrOk);
  SetButtonModalResult(cancel, mrCancel);
  if (Row.CloseOnEscape) SetCloseOnEscape(true);
  return {ok, cancel};
}

void TForm::Close() {
  close();
}

void TForm::closeEvent(QCloseEvent* Event) {
  if (!FormCloseQuery()) {
    Event->ignore();
    return;
  }
  Event->accept();
  if (FLoop != nullptr) {
    if (FModalResult == mrNone) FModalResult = mrCancel;
    EndModalLoop();
  }
  if (TApplication* app = TApplication::Instance()) app->MainFormClosed(this);
}

QPushButton* TForm::ReturnButton() const {
  const auto pressable = [this](const QPushButton* b) {
    // findChildren also goes into child windows; the window test keeps their buttons out.
    return b->window() == this && b->isVisible() && b->isEnabled();
  };
  // A focused push button wins over the default one: with Cancel focused, Return presses Cancel.
  if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && pressable(focused))
    return focused;
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->isDefault() && pressable(b)) return b;
  return nullptr;
}

void TForm::keyPressEvent(QKeyEvent* Event) {
  const int key = Event->key();
  const Qt::KeyboardModifiers mods = Event->modifiers();
  // Close goes through closeEvent, so FormCloseQuery can still refuse, and a modal form with no
  // result yet ends with mrCancel.
  if (FCloseOnEscape && key == Qt::Key_Escape && mods == Qt::NoModifier) {
    Event->accept();
    Close();
    return;
  }
  // A key pressed in a control arrives here only if the control ignored it. The keypad's Enter
  // carries KeypadModifier, which is masked out; with Shift held neither key presses a button.
  if ((key == Qt::Key_Return && mods == Qt::NoModifier) ||
      (key == Qt::Key_Enter && (mods & ~Qt::KeypadModifier) == Qt::NoModifier)) {
    if (QPushButton* button = ReturnButton()) {
      Event->accept();
      button->click();
      return;
    }
  }
  QWidget::keyPressEvent(Event);
}

bool TForm::eventFilter(QObject* Watched, QEvent* Event) {
  // A key a control ignores travels up to its parents: the form sees it once.
  if (FKeyPreview && Event->type() == QEvent::KeyPress) {
    auto* w = qobject_cast<QWidget*>(Watched);
    // The same event reaching the parent of the widget that just ignored it.
    const bool travelling = Event == FLastKey && w != nullptr && FLastWatched != nullptr &&
                            w == FLastWatched->parentWidget();
    // Kept for every step of the way: for an edit in a panel on the form, the edit is previewed,
    // then the panel matches the edit's parent and the form the panel's, and neither is previewed
    // again.
    FLastKey = Event;
    FLastWatched = w;
    if (!travelling && w != nullptr && w->window() == this && w->isVisible()) {
      auto* key = static_cast<QKeyEvent*>(Event);
      // The control gets the key as it came (an ignored key would travel on
      // to the parents, and a Tab move the focus twice).
      const bool accepted = key->isAccepted();
      // Cleared first, so accepted afterwards means that FormKeyDown took the key; returning true
      // then keeps it from the control.
      key->ignore();
      FormKeyDown(key);
      if (key->isAccepted()) return true;
      key->setAccepted(accepted);
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

std::unique_ptr<TLangForm> TForm::LangModel() {
  auto form = std::make_unique<TQtForm>(this);
  std::vector<QWidget*> children;
  NamedChildren(this, children);
  for (QWidget* child : children) {
    TLangControl* added = form->AddControl(BuildControl(child, *form));
    if (added->Kind() == TControlKind::ckFrame) form->AddFrame(added);
  }
  // Action lists are found at any depth below the form, not only among its direct children.
  for (QObject* child : findChildren<QObject*>()) {
    auto* list = dynamic_cast<TActionList*>(child);
    if (list == nullptr) continue;
    TLangActionList* model = form->AddActionList(Utf8(list->objectName()));
    for (QAction* a : list->Actions()) model->AddAction(std::make_unique<TQtAction>(a));
  }
  return form;
}

void TForm::ApplyLanguage(TFormTranslator& MultiLang, const std::string& LanguageCode) {
  // Built anew for each call, so controls added since the last one are included; the model is
  // dropped afterwards and the texts stay in the widgets.
  std::unique_ptr<TLangForm> model = LangModel();
  MultiLang.Apply(*model, LanguageCode);
}

}  // namespace plat::widgets
