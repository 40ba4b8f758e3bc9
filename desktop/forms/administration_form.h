#pragma once
// The administration window: user groups with their rights, users, and the
// cubes assigned to each group, all in the repository on the main window's
// connection. The page in front decides the table the data-set actions and
// the grid work on; the edit controls are enabled between Insert or Edit
// and Post or Cancel. A new group or user whose name exists (letter case
// ignored) is refused. Passwords are stored as hashes and never shown: the
// box stays empty, a new user needs one, and an edit with an empty box
// keeps the stored hash.

#include <cstdint>
#include <string>

#include "platform/db/table.h"
#include "platform/widgets/data_controls.h"
#include "platform/widgets/data_source.h"
#include "platform/widgets/form.h"
#include "workspace/cube_links.h"
#include "workspace/cube_list.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolBar;
class TDesktop;

class TAdministrationForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TAdministrationForm(TDesktop& Desktop);
  ~TAdministrationForm() override;

  // Gives the tables their names (run by the window factory, TDesktopWindows).
  void FormCreate();
  // Assigns the cube to the group (both found by name: the exact spelling,
  // else letter case ignored); an existing assignment shows
  // ErrorAlreadyExists.
  void AssignCube(const std::string& CubeName, const std::string& GroupName);
  // The same for the group with this key.
  // Links the group to the cube row an item lists.
  void AssignCubeToGroup(const TListedCube& Cube, std::int64_t Group);
  // What a write of a link did, shown: the cube's item moved to the other
  // list, or a message.
  void LinkWritten(TLinkResult Result, const TListedCube& Cube, std::int64_t Group, bool Added);
  // The key of the group chosen in the assignments page; 0 for none.
  std::int64_t SelectedGroupID() const;

  plat::db::Table& UserGroupsTable() { return FUserGroupsTable; }
  plat::db::Table& UsersTable() { return FUsersTable; }

  QTabWidget* pgMain = nullptr;
  QWidget* tabUserGroups = nullptr;
  QWidget* tabUsers = nullptr;
  QWidget* tabGroupsCubes = nullptr;
  plat::widgets::TDBEdit* txtUGName = nullptr;
  QCheckBox* chkIsAdmin = nullptr;
  QComboBox* cmbUserGroupsStatus = nullptr;
  QGroupBox* grpCubeRights = nullptr;
  QCheckBox* chkCreateCube = nullptr;
  QCheckBox* chkEditCube = nullptr;
  QCheckBox* chkDropCube = nullptr;
  QCheckBox* chkViewCube = nullptr;
  plat::widgets::TDBEdit* txtUsername = nullptr;
  plat::widgets::TDBEdit* txtName = nullptr;
  plat::widgets::TDBEdit* txtLastname = nullptr;
  QLineEdit* txtPassword = nullptr;
  plat::widgets::TDBLookupComboBox* cmbUserGroups = nullptr;
  QComboBox* cmbUserStatus = nullptr;
  QComboBox* cmbCubeGroups = nullptr;
  QListWidget* lstAvailable = nullptr;
  QListWidget* lstAssigned = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnRem = nullptr;
  QToolBar* tlbGridControls = nullptr;
  plat::widgets::TDBGrid* DBDataGrid = nullptr;
  // Closes the window, as Escape does; a row not posted is dropped.
  QPushButton* btnClose = nullptr;

 protected:
  void FormShow() override;
  bool FormCloseQuery() override;

 private:
  void BuildUserGroupsPage();
  void BuildUsersPage();
  void BuildGroupsCubesPage();
  void RefreshPage();
  void EnableEditing(bool Enable);
  void BindGrid();
  void FillCubeAssignments(std::int64_t GroupID);
  void UnassignCube();
  void DatasetInsert1Execute();
  void DatasetEdit1Execute();
  void DatasetDelete1Execute();
  void DatasetPost1Execute();
  void DatasetCancel1Execute();
  void UserGroupsTableAfterScroll();
  void UserGroupsTableBeforePost();
  void UsersTableAfterScroll();
  void UsersTableBeforePost();
  // Throws ENameTaken, with the name typed into Input and the one stored,
  // when another row of Tablename than the one Rows edits bears that
  // NameColumn (the exact spelling, else letter case ignored). What names
  // such a row in the message.
  void RefuseTakenName(plat::db::Table& Rows, const std::string& Tablename, const char* NameColumn,
                       const QLineEdit* Input, const char* What);
  void cmbCubeGroupsChange();
  void btnAddClick();
  void FocusFirstInput();
  // The ID of the group of that name, letter case ignored; 0 when none.
  std::int64_t GroupID(const std::string& Name) const;

  TDesktop& FDesktop;
  plat::db::Table FUserGroupsTable;
  plat::db::Table FUsersTable;
  plat::db::Table FUserGroupsNonGUI;
  plat::widgets::TDataSource* UserGroupsSource = nullptr;
  plat::widgets::TDataSource* UserSource = nullptr;
  plat::widgets::TDataSource* UserGroupsListSource = nullptr;
  plat::widgets::TActionList* actlstActions = nullptr;
  plat::widgets::TDataSetActions FActions;
  plat::db::Table* FCurrentDataset = nullptr;
  plat::widgets::TDataSource* FCurrentDataSource = nullptr;
  bool FEditMode = false;
};
