#pragma once
// The fact-source editor: the modal window in which an administrator lists,
// finds, inserts, edits, deletes, posts and cancels the fact sources (named
// SQL queries) of the repository. It edits the main window's FactSourceTable
// through its data source srcFactSourceTable; the list shows the table's
// rows and selecting an item makes its row current. A new name must be given
// and unique (letter case ignored); with "Validate" checked the query is run
// once, reduced to one row, on a connection to the fact database of its own
// before it is posted. "SQL Builder" composes the query in the query
// designer window.
//
// A row being edited is never posted by moving to another one: selecting
// another item drops its changes, as Cancel does.

#include <memory>
#include <string>

#include "platform/db/driver_connection.h"
#include "platform/db/table.h"
#include "platform/widgets/form.h"
#include "repository/database_info.h"
#include "workspace/cube_list.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class TDesktop;
class TMainWindow;
namespace plat::widgets {
class TActionList;
class TDBEdit;
class TDBMemo;
class TListView;
class TDataSetAction;
}  // namespace plat::widgets

class TQueryEditorForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TQueryEditorForm(TDesktop& Desktop);
  ~TQueryEditorForm() override;

  // The current edit began as an insertion (else it edits the row it was
  // started on, FEdited).
  bool InsertMode = false;

  QLabel* lblName = nullptr;
  QLabel* lblQuery = nullptr;
  plat::widgets::TDBEdit* txtName = nullptr;
  plat::widgets::TDBMemo* txtQuery = nullptr;
  QCheckBox* chkValidate = nullptr;
  QToolBar* tlbGridControls = nullptr;
  QLineEdit* txtSearch = nullptr;
  QToolButton* btnQueryDesigner = nullptr;
  plat::widgets::TListView* lvFactSources = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  plat::widgets::TActionList* ActionList1 = nullptr;
  plat::widgets::TDataSetAction* DatasetInsert1 = nullptr;
  plat::widgets::TDataSetAction* DatasetEdit1 = nullptr;
  plat::widgets::TDataSetAction* DatasetDelete1 = nullptr;
  plat::widgets::TDataSetAction* DatasetPost1 = nullptr;
  plat::widgets::TDataSetAction* DatasetCancel1 = nullptr;
  QAction* actQueryDesigner = nullptr;

 protected:
  void FormShow() override;
  // The window closed (FormClose): the fact connection is freed and a row
  // still being edited is cancelled.
  void hideEvent(QHideEvent* Event) override;

 private:
  void BuildWidgets();
  TMainWindow& Main() const;
  plat::db::Table& FactSources() const;

  void lvFactSourcesSelectItem(QTreeWidgetItem* Item);
  void txtSearchChange();
  void DatasetInsert1Execute();
  void DatasetEdit1Execute();
  void DatasetDelete1Execute();
  void DatasetPost1Execute();
  void DatasetCancel1Execute();
  void actQueryDesignerExecute();
  void btnOKClick();
  void btnCancelClick();

  void FindFactSourceItem(const QString& Text);
  bool ValidateSql();
  void SetEditing(bool Editing);
  bool ValidateName();
  // Writes the row being edited or inserted into the repository through
  // the shared writers of data sources (workspace/cube_rows.h), a name
  // another data source bears refused; true when the edit is over (written,
  // or its row gone meanwhile), false when it stays for the user to change.
  bool WriteFactSource();
  void FillFactSourceList();
  // Cancels the row being edited or inserted (its changes are dropped).
  void CancelPending();

  TDesktop& FDesktop;
  std::unique_ptr<plat::db::DriverConnection> FConnection;
  const TDatabaseInfo* FFDBInfo = nullptr;
  bool FFilling = false;  // the list is being filled
  // The row an edit was started on: its FactSourceID and name as listed.
  TNamedRow FEdited;
};
