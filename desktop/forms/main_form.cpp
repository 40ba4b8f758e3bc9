/*
 * Runs the main window: it builds the widgets and actions, connects the repository, logs the user
 * in and lists the cubes that user may view. Handlers that change cubes write through the
 * repository session, reload its list with FillCubeInfoList and then rebuild the view with
 * FillCubeListView; the order matters because the view is drawn from that list. The desktop's
 * CurrentUser is shared state that filters the list and decides which actions show. FormCreate
 * connects before FormShow logs in. The list and the cube editor frame share one group box, and
 * UpdateGUI shows one or the other.
 */
#include "desktop/forms/main_form.h"

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <ctime>

#include "desktop/app/desktop.h"
#include "desktop/app/repository_session.h"
#include "desktop/editor/cube_editor.h"
#include "desktop/forms/about_form.h"
#include "desktop/forms/add_cube_form.h"
#include "desktop/forms/admin_password_form.h"
#include "desktop/forms/administration_form.h"
#include "desktop/forms/config_form.h"
#include "desktop/forms/local_repository.h"
#include "desktop/forms/login_form.h"
#include "desktop/forms/query_editor_form.h"
#include "desktop/forms/splash_form.h"
#include "platform/gfx/cube_icons.h"
#include "platform/locale/date_format.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/ini_file.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/text.h"
#include "platform/widgets/application.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/message_box.h"
#include "repository/cache_files.h"
#include "repository/messages.h"
#include "repository/user_session.h"
#include "workspace/cube_rows.h"

using namespace plat::widgets;

namespace {

// The small pictures the query designer draws relations with: two arrows of
// 7 x 12 pixels (white is transparent) and a 12 x 12 marker.
QPixmap ArrowPicture(bool right) {
  // The mask below matches pure white exactly. The polygon is drawn without a pen and without
  // antialiasing, so pixels are either the grey or untouched white and no pale fringe is left
  // around the arrow.
  QImage image(7, 12, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x80, 0x80, 0x80));
  const QPolygon left({QPoint(6, 0), QPoint(0, 5), QPoint(6, 10)});
  const QPolygon rightArrow({QPoint(0, 0), QPoint(6, 5), QPoint(0, 10)});
  p.drawPolygon(right ? rightArrow : left);
  p.end();
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setMask(pixmap.createMaskFromColor(Qt::white));
  return pixmap;
}

// A one-pixel pen makes drawRect(1, 1, 9, 9) cover pixels 1 to 10 both ways, which leaves a white
// border of one pixel inside the 12 x 12 image. Unlike the arrows it gets no mask, so its white
// stays opaque.
QPixmap RectPicture() {
  QImage image(12, 12, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setPen(Qt::black);
  p.drawRect(1, 1, 9, 9);
  p.end();
  return QPixmap::fromImage(image);
}

// The shared cube icons as the window system draws them.
std::vector<QIcon> CubeIconList() {
  // Each picture is converted by way of PNG data. One that fails to load still adds an empty icon,
  // so positions here stay equal to the icon indexes stored with the cubes. Without shared icons
  // the result is empty.
  std::vector<QIcon> out;
  const plat::gfx::ImageList* icons = plat::gfx::CubeIcons();
  if (icons == nullptr) return out;
  for (int i = 0; i < icons->Count(); ++i) {
    const std::vector<std::uint8_t> png = icons->Image(i).ToPNG();
    QPixmap pixmap;
    pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG");
    out.emplace_back(pixmap);
  }
  return out;
}

// For " ab " the first kept position is 1 and the last is 2, so two characters are copied. Blank
// text has no such position and returns early, since substr would throw on npos.
std::string Trimmed(const std::string& s) {
  const std::size_t from = s.find_first_not_of(" \t\r\n");
  if (from == std::string::npos) return {};
  return s.substr(from, s.find_last_not_of(" \t\r\n") - from + 1);
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Trailing blanks and line breaks removed.
std::string TrimRight(std::string s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\r' || s.back() == '\n' || s.back() == '\t'))
    s.pop_back();
  return s;
}

// The file's last-write time as a date-time number in local time.
double FileWriteTime(const std::string& Path) {
  // The tm structure counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0
  // becomes January 2024. A file that cannot be read throws, which GetCubeInfoText turns into a
  // shorter text.
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) throw plat::Error("Cannot read " + Path);
  std::tm local{};
  const std::time_t t = st.st_mtime;
  localtime_r(&t, &local);
  return plat::EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec, 0);
}

}  // namespace

// The cube list: Enter and Delete reach the window's handler first.
class TMainForm::TCubeListView : public QListWidget {
 public:
  explicit TCubeListView(QWidget* Parent) : QListWidget(Parent) {}
  std::function<bool(int Key)> OnKeyDown;
  std::function<void()> OnDblClick;

 protected:
  // A true result from OnKeyDown swallows the key; false passes it to the list. Keys with a
  // modifier skip the handler, so the list's own combinations, such as extending the selection
  // with Shift, keep working.
  void keyPressEvent(QKeyEvent* Event) override {
    if (OnKeyDown && Event->modifiers() == Qt::NoModifier && OnKeyDown(Event->key())) {
      Event->accept();
      return;
    }
    QListWidget::keyPressEvent(Event);
  }
  // The list handles the event first, so the handler runs after the list's own work. It is also
  // called for a double-click on empty space, which is why lvCubesDblClick tests for a selected
  // item itself.
  void mouseDoubleClickEvent(QMouseEvent* Event) override {
    QListWidget::mouseDoubleClickEvent(Event);
    if (OnDblClick) OnDblClick();
  }
};

// The quick-search box: tells when it gets and loses the focus.
class TMainForm::TQuickSearchEdit : public QLineEdit {
 public:
  explicit TQuickSearchEdit(QWidget* Parent) : QLineEdit(Parent) {}
  std::function<void()> OnEnter;
  std::function<void()> OnExit;

 protected:
  // The base class goes first here and in focusOutEvent, so the edit has finished its own focus
  // work before the handlers change its text.
  void focusInEvent(QFocusEvent* Event) override {
    QLineEdit::focusInEvent(Event);
    if (OnEnter) OnEnter();
  }
  void focusOutEvent(QFocusEvent* Event) override {
    QLineEdit::focusOutEvent(Event);
    if (OnExit) OnExit();
  }
};

// The icons are loaded and the data source bound before the widgets are built. The idle handler
// comes last, because ApplyUserRights looks up actions that BuildWidgets creates.
TMainForm::TMainForm(TDesktop& Desktop) : TForm(QStringLiteral("MainForm")), FDesktop(Desktop) {
  setWindowTitle(QStringLiteral("Pellandrix2"));
  FSrcFactSourceTable = new TDataSource(QStringLiteral("srcFactSourceTable"), this);
  FSrcFactSourceTable->SetDataSet(&Repository().FactSourceTable());
  FCubeIcons = CubeIconList();
  BuildWidgets();
  if (TApplication* app = TApplication::Instance()) {
    // Running on idle, this brings the actions in line with a new CurrentUser without each login
    // path having to call ApplyUserRights.
    FIdleHandler = app->AddIdleHandler([this] { ApplyUserRights(); });
  }
}

TMainForm::~TMainForm() {
  // The handler captures this window, so it is removed before anything is torn down. The
  // application object may already be gone.
  if (TApplication* app = TApplication::Instance()) app->RemoveIdleHandler(FIdleHandler);
  // The controls' handlers reach members that go before the widgets do.
  txtQuickSearch->OnEnter = nullptr;
  txtQuickSearch->OnExit = nullptr;
  lvCubes->OnKeyDown = nullptr;
  lvCubes->OnDblClick = nullptr;
  // Qt deletes the child widgets only after this class's members are destroyed. A list that drops
  // its items, or an edit that loses its text, could otherwise still signal into this window.
  QObject::disconnect(lvCubes, nullptr, this, nullptr);
  QObject::disconnect(txtQuickSearch, nullptr, this, nullptr);
  CubeFrameControl->OnCloseNotify = nullptr;
  CubeFrameControl->OnProcessComplete = nullptr;
  FSrcFactSourceTable->SetDataSet(nullptr);
}

TRepositorySession& TMainForm::Repository() const {
  return FDesktop.Repository();
}

// Callers use the result without a null test, so the name must be one that BuildWidgets has
// already added. A new action has to be added there before a menu, toolbar or button refers to it.
QAction* TMainForm::Action(const char* Name) const {
  return actlstActions->Action(QString::fromUtf8(Name));
}

// The order counts: actions come first because the menus, toolbar and side panel look them up by
// name, and the main layout must exist before BuildMenus attaches the menu bar. The action
// handlers read the widget members only when triggered, so those widgets can be made later.
void TMainForm::BuildWidgets() {
  resize(900, 600);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  actlstActions = new TActionList(QStringLiteral("actlstActions"), this);
  TActionList& a = *actlstActions;
  a.AddAction("actShowCubes", "Cubes", [this] {
    grpCubes->setVisible(!grpCubes->isVisible());
    Repository().FillCubeInfoList();
  });
  a.AddAction("actNewCube", "New", [this] { ShowAddCubeForm(); });
  a.AddAction("actEditCube", "Edit", [this] { EditCubeExecute(); });
  a.AddAction("actDeleteCube", "Delete", [this] { DeleteCubes(); });
  a.AddAction("actCopyPasteCube", "Copy", [this] { CopyPasteCube(); });
  a.AddAction("actRefresh", "Refresh", [this] { RefreshSession(); });
  a.AddAction("actSettings", "Advanced Settings", [this] { ShowSettings(); });
  a.AddAction("actDataSources", "Data Sources", [this] {
    if (ShowQueryEditor() == mrOk) Repository().FillCubeInfoList();
  });
  a.AddAction("actAdministration", "Administration", [this] {
    // Only an administrator's session opens it, whatever the action shows.
    const TUserInfo* user = FDesktop.CurrentUser.get();
    TAdministrationForm* admin = FDesktop.AdministrationForm();
    if (admin != nullptr && user != nullptr && user->UserGroup().IsAdmin) admin->ShowModal();
  });
  a.AddAction("actCopyCubesToServer", "Export Data Local - > Server",
              [this] { CopyCubesToServerExecute(); });
  a.AddAction("actCopyCubesFromServer", "Import Data Server - > Local",
              [this] { CopyCubesFromServerExecute(); });
  a.AddAction("actCommitChanges", "Commit Changes", [this] {
     CommitChangesExecute();
   })->setVisible(false);
  a.AddAction("actGetLatestChanges", "Get Latest", [this] {
     GetLatestChangesExecute();
   })->setVisible(false);
  a.AddAction("actAbout", "About", [this] {
    if (TAboutForm* about = FDesktop.AboutForm()) about->ShowModal();
  });
  a.AddAction("actExitApp", "Exit", [this] {
    // Every way out asks what the window's close box asks.
    FormCloseQuery();
    if (TApplication* app = TApplication::Instance()) app->Terminate();
  });
  // This number is the whole state of the copy and paste action: CopyPasteCube switches on it, and
  // lvCubesChange reads it to keep a waiting paste enabled.
  Action("actCopyPasteCube")->setData(0);  // the Tag: 0 copies, 1 pastes
  // These three act on a selected cube, so they start disabled; lvCubesChange enables them once
  // something is selected.
  for (const char* name : {"actEditCube", "actDeleteCube", "actCopyPasteCube"})
    Action(name)->setEnabled(false);

  BuildMenus();

  tlb1 = new QToolBar(this);
  tlb1->setObjectName(QStringLiteral("tlb1"));
  tlb1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (const char* name : {"actShowCubes", "actGetLatestChanges", "actCommitChanges", "actSettings",
                           "actAdministration"}) {
    tlb1->addAction(Action(name));
  }
  tlb1->addSeparator();
  tlb1->addAction(Action("actAbout"));
  layout->addWidget(tlb1);

  grpCubes = new QGroupBox(this);
  grpCubes->setObjectName(QStringLiteral("grpCubes"));
  // The group stays hidden until FormShow has a successful login, or the user toggles it with the
  // Cubes action.
  grpCubes->setVisible(false);
  auto* cubes = new QHBoxLayout(grpCubes);
  cubes->addWidget(BuildSidePanel(grpCubes));

  auto* listSide = new QVBoxLayout;
  pnlSearchBar = new QWidget(grpCubes);
  pnlSearchBar->setObjectName(QStringLiteral("pnlSearchBar"));
  auto* search = new QHBoxLayout(pnlSearchBar);
  search->setContentsMargins(0, 0, 0, 0);
  txtQuickSearch = new TQuickSearchEdit(pnlSearchBar);
  txtQuickSearch->setObjectName(QStringLiteral("txtQuickSearch"));
  btnClearSearch = new QPushButton(QStringLiteral("X"), pnlSearchBar);
  btnClearSearch->setObjectName(QStringLiteral("btnClearSearch"));
  btnClearSearch->setVisible(false);
  btnClearSearch->setFixedWidth(28);
  search->addWidget(txtQuickSearch);
  search->addWidget(btnClearSearch);
  listSide->addWidget(pnlSearchBar);
  lvCubes = new TCubeListView(grpCubes);
  lvCubes->setObjectName(QStringLiteral("lvCubes"));
  lvCubes->setViewMode(QListView::IconMode);
  lvCubes->setIconSize(QSize(48, 48));
  lvCubes->setGridSize(QSize(110, 80));
  lvCubes->setResizeMode(QListView::Adjust);
  lvCubes->setMovement(QListView::Static);
  lvCubes->setWordWrap(true);
  lvCubes->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvCubes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Sorting orders the items by their text, so a row in this view is not an index into the
  // session's cube list. That is why handlers find a cube by the item's name or stored row key,
  // never by its position.
  lvCubes->setSortingEnabled(true);
  lvCubes->setContextMenuPolicy(Qt::CustomContextMenu);
  listSide->addWidget(lvCubes);
  // The name is how the layout is found again further down, where the editor frame is added to it.
  // That lookup is not tested for null, so both names must stay equal.
  listSide->setObjectName(QStringLiteral("listSide"));
  cubes->addLayout(listSide, 1);
  layout->addWidget(grpCubes, 1);

  CubesPM = new QMenu(this);
  CubesPM->setObjectName(QStringLiteral("CubesPM"));
  CubesPM->addAction(Action("actNewCube"));
  CubesPM->addSeparator();
  CubesPM->addAction(Action("actRefresh"));
  CubesPM->addSeparator();
  for (const char* name : {"actCopyPasteCube", "actEditCube", "actDeleteCube"})
    CubesPM->addAction(Action(name));
  QObject::connect(lvCubes, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& pos) { CubesPM->popup(lvCubes->mapToGlobal(pos)); });

  // This handler has to return whether the key was used, so it catches exceptions itself. A failed
  // key press is reported through the application and counts as handled, which keeps the list from
  // acting on it too.
  lvCubes->OnKeyDown = [this](int key) {
    try {
      return lvCubesKeyDown(key);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      if (TApplication* app = TApplication::Instance()) app->HandleException(lvCubes, e);
      return true;
    }
  };
  lvCubes->OnDblClick = Guard(lvCubes, [this] { lvCubesDblClick(); });
  // Both signals lead to the same update, because SelectedItem depends on the selection and on the
  // current item, and either can change without the other.
  const auto change = Guard(lvCubes, [this] { lvCubesChange(); });
  QObject::connect(lvCubes, &QListWidget::itemSelectionChanged, this, change);
  QObject::connect(lvCubes, &QListWidget::currentItemChanged, this, change);
  txtQuickSearch->OnEnter = Guard(txtQuickSearch, [this] { txtQuickSearchEnter(); });
  txtQuickSearch->OnExit = Guard(txtQuickSearch, [this] { txtQuickSearchExit(); });
  QObject::connect(txtQuickSearch, &QLineEdit::textChanged, this,
                   Guard(txtQuickSearch, [this] { txtQuickSearchChange(); }));
  QObject::connect(btnClearSearch, &QPushButton::clicked, this,
                   Guard(btnClearSearch, [this] { btnClearSearchClick(); }));

  // The cube editor frame takes the list's place in the group when a cube
  // is opened.
  TCubeEditorHost host;
  // The frame is given the addresses of the session's table and list, not copies, so both must
  // stay where they are for as long as the frame exists. Reconnecting goes through the same
  // session object.
  host.CubeInfosTable = &Repository().CubeInfosTable();
  host.CubeList = &Repository().CubeList();
  host.FillCubeInfoList = [this] { Repository().FillCubeInfoList(); };
  host.ShowSettingsDialog = [this] {
    if (TConfigForm* dialog = FDesktop.ConfigForm()) dialog->ShowModal();
  };
  // The host is moved into the frame and must not be used after this line.
  CubeFrameControl = new TCubeEditorEx(FDesktop, std::move(host), grpCubes);
  CubeFrameControl->setObjectName(QStringLiteral("CubeFrameControl"));
  CubeFrameControl->setVisible(false);
  grpCubes->findChild<QVBoxLayout*>(QStringLiteral("listSide"))->addWidget(CubeFrameControl, 1);
  // The frame passes a QObject that is of no use here, while the guarded callable takes no
  // argument; the outer lambda drops it. The same is done for OnProcessComplete.
  CubeFrameControl->OnCloseNotify =
      [update = Guard(CubeFrameControl, [this] { UpdateGUI(); })](QObject*) { update(); };
  CubeFrameControl->OnProcessComplete =
      [complete = Guard(CubeFrameControl, [this] { ProcessComplete(); })](QObject*) { complete(); };

  auto* status = new QWidget(this);
  auto* statusLayout = new QHBoxLayout(status);
  statusLayout->setContentsMargins(4, 2, 4, 2);
  statusLayout->addStretch();
  cmbLanguage = new QComboBox(status);
  cmbLanguage->setObjectName(QStringLiteral("cmbLanguage"));
  // The item texts are the language codes themselves: FormCreate finds the saved code by text and
  // cmbLanguageChange writes the text back. Changing a caption here therefore changes what is
  // stored and looked up.
  cmbLanguage->addItems({QStringLiteral("EN"), QStringLiteral("AL"), QStringLiteral("SR")});
  cmbLanguage->setCurrentIndex(0);
  statusLayout->addWidget(cmbLanguage);
  layout->addWidget(status);
  // A pick by the user, not a change made by the program.
  QObject::connect(cmbLanguage, &QComboBox::activated, this,
                   Guard(cmbLanguage, [this] { cmbLanguageChange(cmbLanguage->currentIndex()); }));
}

void TMainForm::BuildMenus() {
  mnuMain = new QMenuBar(this);
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  QMenu* file = mnuMain->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("mnuFile"));
  file->addAction(Action("actExitApp"));
  QMenu* tools = mnuMain->addMenu(QStringLiteral("&Tools"));
  tools->setObjectName(QStringLiteral("mnuTools"));
  tools->addAction(Action("actNewCube"));
  tools->addAction(Action("actDeleteCube"));
  tools->addSeparator();
  tools->addAction(Action("actSettings"));
  tools->addAction(Action("actDataSources"));
  tools->addSeparator();
  tools->addAction(Action("actCopyCubesToServer"));
  tools->addAction(Action("actCopyCubesFromServer"));
  QMenu* help = mnuMain->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("mnuHelp"));
  help->addAction(Action("actAbout"));
  // The cast relies on BuildWidgets having installed a QVBoxLayout as the window's layout before
  // it calls BuildMenus.
  static_cast<QVBoxLayout*>(layout())->setMenuBar(mnuMain);
}

QWidget* TMainForm::BuildSidePanel(QWidget* Parent) {
  pnlCubeActions = new QWidget(Parent);
  pnlCubeActions->setObjectName(QStringLiteral("pnlCubeActions"));
  pnlCubeActions->setFixedWidth(200);
  auto* side = new QVBoxLayout(pnlCubeActions);
  side->setContentsMargins(0, 0, 0, 0);
  // Makes one titled box with a text-only button for each named action and returns the box, so
  // that a caller can add further content. It captures local variables by reference and must not
  // outlive this method.
  const auto category = [&](const char* name, const char* caption,
                            std::initializer_list<const char*> actions) {
    auto* box = new QGroupBox(QString::fromUtf8(caption), pnlCubeActions);
    box->setObjectName(QString::fromUtf8(name));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(4, 4, 4, 4);
    for (const char* action : actions) {
      auto* button = new QToolButton(box);
      button->setToolButtonStyle(Qt::ToolButtonTextOnly);
      button->setAutoRaise(true);
      // Linked rather than its default action: a hidden action hides it.
      LinkButton(button, Action(action));
      v->addWidget(button);
    }
    side->addWidget(box);
    return box;
  };
  category("catManageCubes", "Manage Cubes", {"actNewCube", "actEditCube", "actDeleteCube"});
  category("catSettings", "Settings", {"actSettings", "actDataSources", "actAdministration"});
  // An empty action list gives a box with a layout but no buttons; the description label is then
  // put into that layout.
  QGroupBox* info = category("catCubeInfo", "Cube Info", {});
  lblCubeDescription = new QLabel(info);
  lblCubeDescription->setObjectName(QStringLiteral("lblCubeDescription"));
  lblCubeDescription->setWordWrap(true);
  lblCubeDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  info->layout()->addWidget(lblCubeDescription);
  side->addStretch();
  return pnlCubeActions;
}

// The language is set before connecting, so CurrentLanguage already holds the saved code if
// connecting raises a dialog. Without a saved value the combo's first entry, EN, is used.
void TMainForm::FormCreate() {
  const plat::IniFile ini(FDesktop.ProgramIniFile());
  const std::string code =
      ini.ReadString("Language", "Value", cmbLanguage->currentText().toStdString());
  FDesktop.Settings.CurrentLanguage = code;
  // A saved code that is not in the combo, say "XX", gives index -1 and leaves the combo without a
  // choice, while CurrentLanguage keeps the code. Setting the index here does not save anything,
  // since only a user's pick does.
  cmbLanguage->setCurrentIndex(cmbLanguage->findText(QString::fromStdString(code)));
  ConnectRepository();
  CubeFrameControl->setVisible(false);
  FArrowImage = ArrowPicture(false);
  FArrowImageRight = ArrowPicture(true);
  FRectImage = RectPicture();
  FCopyCube.clear();
}

// An empty text from Connect means success. Otherwise the settings dialog opens with the problem
// as its reason, and on OK ShowSettings calls back into this method. The two thus alternate until
// a connection works or the user gives up, which ends the program.
void TMainForm::ConnectRepository() {
  TRepositorySession::TQuestions ask;
  ask.MakeLocalRepository = [this] { return OfferLocalRepository(FDesktop); };
  ask.AdminPasswordHash = [] { return AskAdminPasswordHash(); };
  try {
    const std::string problem = Repository().Connect(ask);
    if (problem.empty()) return;
    // On OK the dialog has connected again with what the user set.
    if (ShowSettings(problem) != mrOk) {
      if (TApplication* app = TApplication::Instance()) app->Terminate();
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    MessageBox(std::string("Configuration error") + "\r\n" + e.what(), "Error", TMsgIcon::Warning);
  }
}

void TMainForm::ApplyLanguage() {
  TMultilanguage& ml = *FDesktop.Settings.MultiLang;
  TForm::ApplyLanguage(ml, FDesktop.Settings.CurrentLanguage);
  // The hint is ordinary text in the box, so it has to be written again in the new language. While
  // the box has the focus it may hold what the user is typing, which must not be overwritten.
  if (!txtQuickSearch->hasFocus()) ShowQuickSearchHint();
}

// The code is stored in CurrentLanguage before ApplyLanguage and LoadGridTexts, because
// ApplyLanguage reads it from there.
void TMainForm::cmbLanguageChange(int Index) {
  const std::string code = cmbLanguage->itemText(Index).toStdString();
  FDesktop.UpdateProgramIni(
      [&](plat::IniFile& ini) { ini.WriteString("Language", "Value", code); });
  FDesktop.Settings.CurrentLanguage = code;
  ApplyLanguage();
  LoadGridTexts(FDesktop.Settings);
}

// Fills the dialog from the connection data, shows it and, on OK, saves the input, reconnects and
// renews the session. When the desktop has no settings dialog, a temporary one is made that lives
// until this method returns.
TModalResult TMainForm::ShowSettings(const std::string& Reason) {
  std::unique_ptr<TConfigForm> own;
  TConfigForm* dialog = FDesktop.ConfigForm();
  if (dialog == nullptr) {
    own = std::make_unique<TConfigForm>(FDesktop);
    dialog = own.get();
  }
  TDatabaseInfo& info = Repository().DbInfo();
  // Clearing the choice first means that an unknown database type shows as nothing chosen, not as
  // whatever the shared dialog displayed last time. Letter case is ignored in the comparison
  // below.
  dialog->cmbDatabaseType->setCurrentIndex(-1);
  for (int i = 0; i < dialog->cmbDatabaseType->count(); ++i) {
    if (plat::SameTextAscii(dialog->cmbDatabaseType->itemText(i).toStdString(), info.DbType))
      dialog->cmbDatabaseType->setCurrentIndex(i);
  }
  dialog->cmbServerName->setEditText(QString::fromStdString(info.Host));
  dialog->cmbDatabase->setEditText(QString::fromStdString(info.Database));
  dialog->txtUserName->setText(QString::fromStdString(info.UserID));
  dialog->txtPassword->setText(QString::fromStdString(info.Password));
  dialog->txtPort->setText(QString::number(info.Port));
  dialog->SetReason(Reason);
  const TModalResult result = dialog->ShowConfig();
  // The dialog may be the shared one, so the reason is removed to keep it from appearing the next
  // time the settings are opened.
  dialog->SetReason({});
  if (result == mrOk) {
    try {
      info.DbType = dialog->cmbDatabaseType->currentText().toStdString();
      info.Host = dialog->cmbServerName->currentText().toStdString();
      info.Database = dialog->cmbDatabase->currentText().toStdString();
      info.UserID = dialog->txtUserName->text().toStdString();
      info.Password = dialog->txtPassword->text().toStdString();
      info.Port = StrToInt32(dialog->txtPort->text().toStdString());
      // The index is cast straight to the enumeration, so the entries of cmbMode must stay in the
      // order of the TDataMode values.
      FDesktop.Settings.SetDataMode(static_cast<TDataMode>(dialog->cmbMode->currentIndex()));
      info.SaveChanges();
      // The open cube belongs to the repository it came from.
      if (CubeFrameControl->isVisible()) CubeFrameControl->Close();
      // Taking the session out leaves CurrentUser null while the repository reconnects, yet keeps
      // the name and password for RenewSession. Before the first login there is no session, and
      // FormShow asks for one later.
      const std::unique_ptr<TUserInfo> user = std::move(FDesktop.CurrentUser);
      ConnectRepository();
      // The list and the session come from the repository now connected.
      if (user != nullptr) RenewSession(user->Username, user->Password);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      ShowMessage("Error saving configuration");
    }
  }
  return result;
}

namespace {

// The item's data role that holds the AutoID of the row it lists.
constexpr int cCubeRowRole = Qt::UserRole + 1;

// The cube row an item of the list stands for.
TListedCube ListedItem(const QListWidgetItem& Item) {
  // The key and name come from the item and not from the session's list, so they still say what
  // the user saw even if that list has been reloaded since. The repository uses the pair to notice
  // a row that was replaced.
  return TListedCube{Item.data(cCubeRowRole).toLongLong(), Item.text().toStdString()};
}

}  // namespace

void TMainForm::FillCubeListView() {
  // This deletes the items, so a pointer from SelectedItem is dead afterwards. Callers copy the
  // name or row key they need before they refill the list.
  lvCubes->clear();
  const TUserInfo* user = FDesktop.CurrentUser.get();
  const TCubeInfoList& cubes = Repository().CubeList();
  for (int i = 0; i < cubes.Count(); ++i) {
    const TCubeInfo* cube = cubes.Items(i);
    // Without a named user no cube is listed, so a refused session leaves an empty view.
    if (user == nullptr || user->Username.empty()) continue;
    if (!user->UserGroup().CanViewCube(cube->CubeID)) continue;
    auto* item = new QListWidgetItem(Q(cube->CubeID));
    item->setData(Qt::UserRole, Q(cube->Description));  // the sub-item
    item->setData(cCubeRowRole, QVariant::fromValue<qlonglong>(cube->AutoID));
    // An index outside the loaded icons leaves the item without a picture: with 10 icons, 0 to 9
    // are accepted, while -1 and 10 are not.
    if (cube->CubeIconIndex >= 0 && cube->CubeIconIndex < static_cast<int>(FCubeIcons.size()))
      item->setIcon(FCubeIcons[static_cast<std::size_t>(cube->CubeIconIndex)]);
    lvCubes->addItem(item);
  }
  // While InvalidDataSourcesFound is set, lvCubesChange colours the label but leaves its text
  // alone, so an old description would remain without this. The call after it also updates the
  // actions, as the old selection is gone.
  lblCubeDescription->clear();
  lvCubesChange();
}

// Sets visibility only; whether an action is enabled is left to lvCubesChange. Without a session
// the actions stay as they were. A hidden action does not stop the Delete key, so lvCubesKeyDown
// checks that right itself.
void TMainForm::ApplyUserRights() {
  const TUserInfo* user = FDesktop.CurrentUser.get();
  if (user == nullptr) return;
  const TUserGroupInfo& g = user->UserGroup();
  Action("actDeleteCube")->setVisible(g.CanDropCubes);
  Action("actEditCube")->setVisible(g.CanEditCubes);
  Action("actNewCube")->setVisible(g.CanCreateCubes);
  Action("actAdministration")->setVisible(g.IsAdmin);
  Action("actSettings")->setVisible(g.IsAdmin);
  Action("actDataSources")->setVisible(g.IsAdmin);
}

// With several items selected, the current one wins if it is part of the selection. A Ctrl+click
// that deselects an item leaves it current but unselected; then the first selected item is
// returned. Null means that nothing is selected.
QListWidgetItem* TMainForm::SelectedItem() const {
  const QList<QListWidgetItem*> selected = lvCubes->selectedItems();
  if (selected.isEmpty()) return nullptr;
  QListWidgetItem* current = lvCubes->currentItem();
  return current != nullptr && current->isSelected() ? current : selected.front();
}

void TMainForm::lvCubesChange() {
  QListWidgetItem* item = SelectedItem();
  const bool pastePending = Action("actCopyPasteCube")->data().toInt() == 1;
  Action("actDeleteCube")->setEnabled(item != nullptr);
  Action("actEditCube")->setEnabled(item != nullptr);
  // A paste needs no selected cube, because the source name was remembered when it was copied.
  Action("actCopyPasteCube")->setEnabled(item != nullptr || pastePending);
  // With invalid data sources the label keeps its text and turns red, and no cube is looked up.
  // Once the flag is clear, the style reset further down removes the red again.
  if (Repository().InvalidDataSourcesFound) {
    lblCubeDescription->setStyleSheet(QStringLiteral("color: red;"));
    return;
  }
  try {
    if (item != nullptr) {
      const TCubeInfo* cube = Repository().CubeList().Cube(item->text().toStdString());
      const QString text = cube != nullptr ? Q(GetCubeInfoText(*cube)) : QString();
      lblCubeDescription->setText(text);
      lvCubes->setToolTip(text);
    } else {
      lblCubeDescription->setText(Q(FDesktop.Messages().ErrorCubeNotSelected));
      lvCubes->setToolTip(QString());
    }
    lblCubeDescription->setStyleSheet(QString());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    lblCubeDescription->clear();
  }
}

// Builds the text line by line so that a failure part-way still leaves something to show. If the
// cache file vanishes between the existence test and stat, for instance, the name and description
// lines remain.
std::string TMainForm::GetCubeInfoText(const TCubeInfo& Cube) const {
  const TMessages& m = FDesktop.Messages();
  std::vector<std::string> lines;
  try {
    lines.push_back(m.CubeSelected + Cube.CubeID);
    lines.push_back(m.CubeDescription + Cube.Description);
    const std::string cache = GetCubeCacheFilename(FDesktop.Settings.CubeCachePath, Cube.CubeID);
    if (plat::FileExists(cache)) {
      struct stat st {};
      if (::stat(cache.c_str(), &st) != 0) throw plat::Error("Cannot read " + cache);
      // The division drops the remainder: 2500 bytes show as 2 kb, and a file below 1024 bytes
      // shows as 0.
      lines.push_back(m.CubeStatus + m.CubeProcessedStatus + "(" + m.CubeSize + "[" +
                      std::to_string(static_cast<long long>(st.st_size) / 1024) + "] kb" + ")");
      lines.push_back(m.CubeLastModified + plat::FormatDateTime("", FileWriteTime(cache)));
      // The filter line appears only for a cube with a cache file, as the other branch just says
      // that it is not processed.
      if (!Cube.FilterExpression.empty()) lines.push_back(m.CubeDataRange + Cube.FilterExpression);
    } else {
      lines.push_back(m.CubeNotProcessedStatus);
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The lines gathered so far.
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\r\n") + lines[i];
  return TrimRight(text);
}

void TMainForm::ShowCubeEditor(const std::string& CubeName) {
  // A name the list no longer has is reported by the frame.
  CubeFrameControl->Show(&Repository().DbInfo(), CubeName);
  // The frame is translated after it has been shown, and the caption is set last, so that the
  // translation cannot replace the cube's name.
  ApplyLanguage();
  CubeFrameControl->SetCubeCaption(Q(CubeName));
}

void TMainForm::lvCubesDblClick() {
  QListWidgetItem* item = SelectedItem();
  if (!Repository().InvalidDataSourcesFound && item != nullptr) {
    ShowCubeEditor(item->text().toStdString());
  }
  // Called even when no editor was opened: UpdateGUI goes by the frame's visibility, so in that
  // case it simply leaves the list showing.
  UpdateGUI();
}

// Returns true when the key is used up. With nothing selected the list gets the key. Delete is
// used up even when the user may not drop cubes, so the list never sees it while a cube is
// selected.
bool TMainForm::lvCubesKeyDown(int Key) {
  if (SelectedItem() == nullptr) return false;
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
    lvCubesDblClick();
    return true;
  }
  if (Key == Qt::Key_Delete) {
    const TUserInfo* user = FDesktop.CurrentUser.get();
    if (user != nullptr && user->UserGroup().CanDropCubes) DeleteCubes();
    return true;
  }
  return false;
}

// Everything follows from whether the editor frame is visible, so the frame must already be shown
// or hidden when this is called. It runs after a cube is opened and again from the frame's close
// notification.
void TMainForm::UpdateGUI() {
  const bool editing = CubeFrameControl->isVisible();
  pnlCubeActions->setVisible(!editing);
  lvCubes->setVisible(!editing);
  tlb1->setVisible(!editing);
  pnlSearchBar->setVisible(!editing);
}

// Rebuilds the view from the session's list as it stands; the list itself is not read again here.
void TMainForm::ProcessComplete() {
  FillCubeListView();
}

void TMainForm::paintEvent(QPaintEvent* Event) {
  TForm::paintEvent(Event);
  if (CubeFrameControl->isVisible()) CubeFrameControl->AdjustPosition();
}

// Qt delivers no resize event to a hidden window until it is shown, so the resize at the start of
// BuildWidgets does not get here before the editor frame exists.
void TMainForm::resizeEvent(QResizeEvent* Event) {
  TForm::resizeEvent(Event);
  CubeFrameControl->AdjustPosition();
}

// The name and password are copied first, because resetting CurrentUser destroys the strings they
// come from. If the repository refuses them afterwards, CurrentUser is null and the list is empty;
// unlike RenewSession, this does not open the login dialog.
void TMainForm::RefreshSession() {
  std::string username;
  std::string password;
  if (FDesktop.CurrentUser != nullptr) {
    username = FDesktop.CurrentUser->Username;
    password = FDesktop.CurrentUser->Password;
  }
  FDesktop.CurrentUser.reset();
  ConnectRepository();
  FDesktop.CurrentUser = Repository().NewUserSession(username, password);
  Repository().FillCubeInfoList();
  FillCubeListView();
}

// A newly chosen repository may not know the old name and password. No session comes back then,
// and the user is asked to log in before the list is filled for whoever is now the current user.
void TMainForm::RenewSession(const std::string& Username, const std::string& Password) {
  FDesktop.CurrentUser = Repository().NewUserSession(Username, Password);
  if (FDesktop.CurrentUser == nullptr) LogIn();
  Repository().FillCubeInfoList();
  FillCubeListView();
}

// Abort means that the login was refused, so the message is shown and the dialog opens again;
// another result ends the loop. The dialog stores the new session in CurrentUser itself, and this
// method only tells whether it ended with OK.
bool TMainForm::LogIn() {
  TLoginForm* login = FDesktop.LoginForm();
  if (login == nullptr) return false;
  TModalResult result = login->ShowModal(&Repository().DbInfo());
  while (result == mrAbort) {
    ShowMessage(FDesktop.Messages().ErrorLoginFailed);
    result = login->ShowModal(&Repository().DbInfo());
  }
  return result == mrOk;
}

bool TMainForm::AddCube(const TNewCubeRow& Cube) {
  if (Repository().AddCube(Cube, FDesktop.CurrentUser)) return true;
  // Another program added the name since it was checked.
  ShowMessage(FDesktop.Messages().CubeDuplicateName);
  return false;
}

// The first call remembers the selected cube's name and turns the action into Paste; the second
// adds the copy and turns it back. Only the name is kept, so the paste takes the cube's values as
// they are in the list at that moment.
void TMainForm::CopyPasteCube() {
  QAction* action = Action("actCopyPasteCube");
  if (action->data().toInt() == 0) {
    QListWidgetItem* item = SelectedItem();
    if (item == nullptr) return;
    if (Repository().CubeList().Cube(item->text().toStdString()) == nullptr) return;
    FCopyCube = item->text().toStdString();
    action->setText(QStringLiteral("Paste"));
    action->setData(1);
    return;
  }
  // The action returns to Copy before the checks below, so a paste that is refused or finds no
  // source does not leave it stuck on Paste. The name is saved first because FCopyCube is cleared.
  const std::string source = FCopyCube;
  FCopyCube.clear();
  action->setText(QStringLiteral("Copy"));
  action->setData(0);
  // With no paste waiting, the action must be disabled again if nothing is selected.
  lvCubesChange();
  const TUserInfo* user = FDesktop.CurrentUser.get();
  // A paste adds a cube: it needs the right to create one.
  if (user == nullptr || !user->UserGroup().CanAddCube()) return;
  // The cube may have left the list since it was copied, for example by being deleted or hidden by
  // the quick search; then nothing is pasted.
  const TCubeInfo* cube = source.empty() ? nullptr : Repository().CubeList().Cube(source);
  if (cube == nullptr) return;
  const std::string name = Repository().FreeCopyName(cube->CubeID);
  if (name.empty()) {
    ShowMessage(FDesktop.Messages().CubeDuplicateName);
    return;
  }
  // The cube pointer leads into the session's list, so the row is filled and added before that
  // list is read again.
  TNewCubeRow row;
  row.CubeID = name;
  row.Description = cube->Description;
  row.FactSourceID = cube->FactSourceID;
  row.FilterExpression = cube->FilterExpression;
  row.CubeObject = cube->CubeObject().Bytes();
  AddCube(row);
  Repository().FillCubeInfoList();
  FillCubeListView();
}

void TMainForm::DeleteCubes() {
  // The rows are copied before the question is shown. The message box keeps processing events, so
  // neither the items nor the selection need be the same once it returns.
  std::vector<TListedCube> cubes;
  for (int i = 0; i < lvCubes->count(); ++i) {
    if (lvCubes->item(i)->isSelected()) cubes.push_back(ListedItem(*lvCubes->item(i)));
  }
  if (cubes.empty()) return;
  if (MessageBox(FDesktop.Messages().ConfirmDeleteCube, "Confirm", TMsgIcon::Question,
                 TMsgButtons::YesNo) != mrYes)
    return;
  try {
    // Each the row it was listed from, while it bears the listed name:
    // another program may have dropped it, or put another in its place.
    std::string gone;
    for (const TListedCube& cube : cubes) {
      // A cube that is already gone does not stop the others; its name is collected for one
      // message at the end. That message comes after the refill, so the list behind it is current.
      if (!Repository().DeleteCube(cube)) gone += "\r\n" + CubeGoneMessage(cube.CubeID);
    }
    Repository().FillCubeInfoList();
    FillCubeListView();
    if (!gone.empty()) ShowMessage(FDesktop.Messages().ErrorDeleteCube + gone);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // An exception ends the loop, but cubes deleted before it stay deleted, so the list is read
    // again here as well.
    ShowMessage(FDesktop.Messages().ErrorDeleteCube + "\r\n" + e.what());
    Repository().FillCubeInfoList();
    FillCubeListView();
  }
}

namespace {

// Shows the dialog until it ends with something other than Retry.
TModalResult ShowUntilValid(TAddCubeForm& Dialog) {
  // The same dialog object is shown again, so what the user typed is still there to be corrected.
  TModalResult result = Dialog.ShowModal();
  while (result == mrRetry) result = Dialog.ShowModal();
  return result;
}

// The dialog's inputs in the window colour.
void ResetColours(TAddCubeForm& Dialog) {
  // The casts give the braced list a single element type, since the inputs are not all of one
  // widget class.
  for (QWidget* input :
       {static_cast<QWidget*>(Dialog.txtCubeName), static_cast<QWidget*>(Dialog.txtDescription),
        static_cast<QWidget*>(Dialog.cmbDataSource)})
    MarkInvalid(input, false);
}

}  // namespace

// The dialog is shared with ShowEditCubeForm, so its fields, icon, data source and invalid marks
// are reset before it is shown; otherwise the last edited cube would show through.
void TMainForm::ShowAddCubeForm() {
  TAddCubeForm* dialog = FDesktop.AddCubeForm();
  if (dialog == nullptr) return;
  dialog->txtCubeName->clear();
  dialog->txtDescription->clear();
  dialog->SetIconIndex(1);
  dialog->SetSelectedName("");
  dialog->cmbDataSource->setCurrentIndex(-1);
  ResetColours(*dialog);
  if (ShowUntilValid(*dialog) != mrOk) return;
  const std::string name = dialog->txtCubeName->text().toStdString();
  const std::string source = dialog->cmbDataSource->currentText().toStdString();
  // Every cube counts, also one the quick search hides.
  if (Repository().FindCube(name).Found) {
    ShowMessage(FDesktop.Messages().CubeDuplicateName);
  } else {
    const TNamedRow sourceRow =
        FindFactSourceRow(Repository().ConfigDatabase(), FDesktop.Settings, source);
    // The source is looked up again by name, as the row itself supplies the key to store. If it is
    // no longer found, no cube is added.
    if (sourceRow.Found) {
      TNewCubeRow row;
      row.CubeID = name;
      row.Description = dialog->txtDescription->text().toStdString();
      row.FactSourceID = sourceRow.Key;
      row.CubeIcon = dialog->IconIndex();
      AddCube(row);
    }
  }
  // The list is read again even when nothing was added, which also brings in changes made by other
  // programs.
  Repository().FillCubeInfoList();
  FillCubeListView();
}

void TMainForm::ShowEditCubeForm() {
  TAddCubeForm* dialog = FDesktop.AddCubeForm();
  QListWidgetItem* item = SelectedItem();
  if (dialog == nullptr || item == nullptr) return;
  // Copied before the dialog opens, since the item may be deleted by a refill while it is up.
  // After the dialog only this copy identifies the cube; the cube pointer is used just to fill the
  // fields.
  const TListedCube listed = ListedItem(*item);
  const TCubeInfo* cube = Repository().CubeList().FindRow(listed.AutoID, listed.CubeID);
  if (cube == nullptr) return;
  dialog->txtCubeName->setText(Q(cube->CubeID));
  dialog->txtDescription->setText(Q(cube->Description));
  dialog->SetIconIndex(cube->CubeIconIndex);
  dialog->cmbDataSource->setCurrentIndex(-1);
  dialog->SetSelectedName("");
  plat::db::Table& sources = Repository().FactSourceTable();
  const plat::Variant sourceName =
      sources.Lookup("FactSourceID", plat::Variant(cube->FactSourceID), "Name");
  // A cube whose data source has no row looks up as null, and the dialog then opens without a
  // source chosen.
  if (!sourceName.IsNull()) dialog->SetSelectedName(plat::VarToStr(sourceName));
  ResetColours(*dialog);
  if (ShowUntilValid(*dialog) != mrOk) return;
  {
    const TNamedRow sourceRow =
        FindFactSourceRow(Repository().ConfigDatabase(), FDesktop.Settings,
                          dialog->cmbDataSource->currentText().toStdString());
    if (sourceRow.Found) {
      TCubeRowChange change;
      change.CubeID = dialog->txtCubeName->text().toStdString();
      change.Description = dialog->txtDescription->text().toStdString();
      change.FactSourceID = sourceRow.Key;
      change.CubeIcon = dialog->IconIndex();
      // The saved layout does not fit another data source.
      change.ClearLayout = dialog->DataSourceChanged();
      try {
        // A name another cube bears, letter case ignored, is refused: one
        // name stays one cube.
        // The row it was listed from, while it bears the listed name.
        if (!Repository().ChangeCube(listed, change))
          ShowMessage(FDesktop.Messages().ErrorSavingCube + "\r\n" +
                      CubeGoneMessage(listed.CubeID));
      } catch (const ENameTaken&) {
        ShowMessage(FDesktop.Messages().CubeDuplicateName);
      }
    }
  }
  Repository().FillCubeInfoList();
  FillCubeListView();
}

// ShowEditCubeForm returns silently when nothing is selected; the test here gives the user a
// message instead.
void TMainForm::EditCubeExecute() {
  if (SelectedItem() == nullptr) {
    ShowMessage("No cube selected");
    return;
  }
  ShowEditCubeForm();
}

// The signal is not blocked here. Clearing the hint emits textChanged while the box has the focus,
// so txtQuickSearchChange sets an empty search and lists the cubes afresh.
void TMainForm::txtQuickSearchEnter() {
  txtQuickSearch->clear();
  txtQuickSearch->setStyleSheet(QString());
}

// Only the displayed text changes: the session keeps its search, so the list stays filtered and
// the clear button stays visible after the focus has moved on.
void TMainForm::txtQuickSearchExit() {
  ShowQuickSearchHint();
}

void TMainForm::ShowQuickSearchHint() {
  // The hint is set as real text, so without the blocker setting it would emit textChanged as
  // typing does.
  const QSignalBlocker quiet(txtQuickSearch);
  txtQuickSearch->setText(Q(FDesktop.Messages().QuickSearch));
  txtQuickSearch->setStyleSheet(QStringLiteral("color: #C0C0C0;"));
}

void TMainForm::txtQuickSearchChange() {
  // Text set while the box lacks the focus is not the user's typing and must not become a search.
  if (!txtQuickSearch->hasFocus()) return;
  const std::string text = txtQuickSearch->text().toStdString();
  Repository().SetQuickSearch(text);
  // Blanks alone do not bring up the clear button, although the text is handed to the session
  // untrimmed.
  btnClearSearch->setVisible(!Trimmed(text).empty());
  Repository().FillCubeInfoList();
  FillCubeListView();
}

void TMainForm::btnClearSearchClick() {
  {
    // Held back so that the list is filled once, by the calls below, and not also through
    // txtQuickSearchChange.
    const QSignalBlocker quiet(txtQuickSearch);
    txtQuickSearch->clear();
  }
  Repository().ClearQuickSearch();
  btnClearSearch->setVisible(false);
  // The click took the focus from the box: it shows its hint again.
  if (!txtQuickSearch->hasFocus()) ShowQuickSearchHint();
  Repository().FillCubeInfoList();
  FillCubeListView();
}

void TMainForm::FormShow() {
  if (FShown) return;  // the start-up runs once
  FShown = true;
  ApplyLanguage();
  // The version is appended to the existing title, so running this a second time would add it
  // twice.
  setWindowTitle(windowTitle() + " " + Q(GetVersionText()));
  TSplashForm* splash = FDesktop.SplashForm();
  if (splash != nullptr) {
    splash->AutoClose = true;
    splash->AutoCloseInterval = 2000;
    // The splash is modal, so the login dialog appears only after it has closed.
    splash->ShowModal();
  }
  // The list needs CurrentUser, which the login sets, so it is filled only after success.
  // Otherwise the group box stays hidden.
  if (LogIn()) {
    grpCubes->setVisible(true);
    FillCubeListView();
    lvCubes->setFocus();
  }
}

// An open cube is closed through its frame before the window goes. The result is always true, so
// this method itself never keeps the window open.
bool TMainForm::FormCloseQuery() {
  if (CubeFrameControl->isVisible()) CubeFrameControl->Close();
  return true;
}
