#pragma once
// The main window: connects the desktop's repository session
// (desktop/app/repository_session.h) while it is created, answering what the
// session asks (a local repository to make, an initial administrator
// password) and showing the settings dialog when the server settings cannot
// be used; when first shown it applies the language, shows the splash
// window and then the login dialog until a login succeeds or the user
// closes it.
//
// It lists the cubes the logged-in user may see and carries the commands on
// them (open, add, edit, copy and paste, delete, refresh, quick search);
// the rights of the user's group become the visibility of its actions on
// every idle moment.
//
// The other windows use it through TMainWindow (desktop/app/main_window.h);
// they hook in through its operations:
// - the cube editor frame (CubeFrameControl) takes the list's place while
//   a cube is open; its close and processing notifications run UpdateGUI
//   and ProcessComplete;
// - actDataSources, and the add-cube dialog's "..." button, call
//   ShowQueryEditor (main_form_sources.cpp);
// - the four repository synchronisation actions call
//   CopyCubesToServerExecute, CopyCubesFromServerExecute,
//   CommitChangesExecute and GetLatestChangesExecute (main_form_sync.cpp).

#include <QListWidget>
#include <QPixmap>
#include <functional>
#include <memory>
#include <string>

#include "desktop/app/main_window.h"
#include "platform/widgets/data_source.h"
#include "platform/widgets/form.h"

class QComboBox;
class QGroupBox;
class QImage;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class TCubeEditorEx;
class TCubeInfo;
class TDesktop;
class TRepositorySession;

struct TNewCubeRow;

class TMainForm : public plat::widgets::TForm, public TMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(TDesktop& Desktop);
  ~TMainForm() override;

  // The creation handler (run by the window factory, TDesktopWindows).
  void FormCreate();

  // ---- TMainWindow
  QWidget& Window() override { return *this; }
  plat::widgets::TDataSource& srcFactSourceTable() const override { return *FSrcFactSourceTable; }
  // The list view from the repository's cube records.
  void FillCubeListView() override;
  const QPixmap& ArrowImageLeft() const override { return FArrowImage; }
  const QPixmap& ArrowImageRight() const override { return FArrowImageRight; }
  const QPixmap& RectImage() const override { return FRectImage; }
  const std::vector<QIcon>& ilCubes48() const override { return FCubeIcons; }
  plat::widgets::TActionList& Actions() const override { return *actlstActions; }
  // (main_form_sources.cpp)
  plat::widgets::TModalResult ShowQueryEditor(std::string* SelectedName = nullptr) override;

  QAction* Action(const char* Name) const;
  // Opens the cube in the cube editor frame.
  void ShowCubeEditor(const std::string& CubeName);
  // The add-cube dialog for a new cube, shown again while it refuses the
  // input; the cube is added unless its name exists (letter case ignored).
  void ShowAddCubeForm();
  // The same dialog for the selected cube.
  void ShowEditCubeForm();
  // The cube list and the cube editor frame exclude each other.
  void UpdateGUI();
  void ProcessComplete();
  // The settings dialog with DbInfo, and why it is shown when the program
  // shows it by itself; on OK the settings are stored, the repository
  // connected again and the list and session taken from it (the login
  // dialog when the user is not known there).
  plat::widgets::TModalResult ShowSettings(const std::string& Reason = {});
  // Connects the repository again (after the settings changed): the
  // settings dialog with the reason when the server settings cannot be
  // used, "Configuration error" with the error when connecting fails.
  void ConnectRepository();
  // The cube editor frame (the window owns it).
  TCubeEditorEx& CubeFrame() const { return *CubeFrameControl; }

  // The repository synchronisation actions (main_form_sync.cpp).
  void CopyCubesToServerExecute();
  void CopyCubesFromServerExecute();
  void CommitChangesExecute();
  void GetLatestChangesExecute();

  // The description of a cube as the side panel shows it.
  std::string GetCubeInfoText(const TCubeInfo& Cube) const;

 protected:
  void FormShow() override;
  bool FormCloseQuery() override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  class TCubeListView;
  class TQuickSearchEdit;

  void BuildWidgets();
  void BuildMenus();
  QWidget* BuildSidePanel(QWidget* Parent);
  void ApplyUserRights();
  void cmbLanguageChange(int Index);
  void ApplyLanguage();
  void RefreshSession();
  TRepositorySession& Repository() const;
  // Adds the cube's row for the current user (TRepositorySession::AddCube);
  // false, with the message CubeDuplicateName, when another cube bears the
  // name, letter case ignored.
  bool AddCube(const TNewCubeRow& Cube);
  // The login dialog until a login succeeds (true) or the user closes it.
  bool LogIn();
  // A session of the user on the repository now connected, else the login
  // dialog; then the list from it.
  void RenewSession(const std::string& Username, const std::string& Password);
  void CopyPasteCube();
  void DeleteCubes();
  void EditCubeExecute();
  void lvCubesChange();
  void lvCubesDblClick();
  bool lvCubesKeyDown(int Key);
  void txtQuickSearchChange();
  void txtQuickSearchEnter();
  void txtQuickSearchExit();
  void btnClearSearchClick();
  // The box's hint (the message QuickSearch) in silver, while it has no focus.
  void ShowQuickSearchHint();
  // The selected item of the list (the current one among the selected).
  QListWidgetItem* SelectedItem() const;

  TDesktop& FDesktop;
  // The cube marked by Copy: its name, found again in CubeList when pasted.
  std::string FCopyCube;
  plat::widgets::TDataSource* FSrcFactSourceTable = nullptr;
  QPixmap FArrowImage;
  QPixmap FArrowImageRight;
  QPixmap FRectImage;
  std::vector<QIcon> FCubeIcons;
  int FIdleHandler = 0;
  bool FShown = false;

  plat::widgets::TActionList* actlstActions = nullptr;
  QMenuBar* mnuMain = nullptr;
  QToolBar* tlb1 = nullptr;
  QGroupBox* grpCubes = nullptr;
  QWidget* pnlCubeActions = nullptr;
  QWidget* pnlSearchBar = nullptr;
  TQuickSearchEdit* txtQuickSearch = nullptr;
  QPushButton* btnClearSearch = nullptr;
  TCubeListView* lvCubes = nullptr;
  QMenu* CubesPM = nullptr;
  QLabel* lblCubeDescription = nullptr;
  TCubeEditorEx* CubeFrameControl = nullptr;
  QComboBox* cmbLanguage = nullptr;
};
