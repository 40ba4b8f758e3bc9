#pragma once
// The relation dialog of the query designer: the source column of a
// relation, the foreign table and its key column, and the columns of the
// foreign table that a SELECT statement shows with the relation (its select
// fields, one row each). The caller reads the result from the three combo
// boxes and SelectFields. The dialog's connection is made on its first
// showing and kept.

#include <QPointer>
#include <memory>
#include <string>

#include "platform/db/driver_connection.h"
#include "platform/rtl/string_list.h"
#include "platform/widgets/form.h"
#include "repository/database_info.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class TDesktop;

class TQueryDesignerDialog : public plat::widgets::TForm {
  Q_OBJECT

 public:
  TQueryDesignerDialog();
  ~TQueryDesignerDialog() override;

  // Starts from the select fields given (a copy), not from those of a
  // previous showing. A connection failure reaches the caller.
  plat::widgets::TModalResult ShowModal(const TDatabaseInfo& DbInfo, const std::string& Schema,
                                        const std::string& SourceTable,
                                        const std::string& SourceField,
                                        const std::string& ForiegnTable,
                                        const std::string& ForeignKeyField,
                                        const plat::StringList& aSelectFields);

  plat::StringList SelectFields;

  QGroupBox* grbConfigure = nullptr;
  QComboBox* cmbSourceField = nullptr;
  QComboBox* cmbForeignTable = nullptr;
  QComboBox* cmbValueMember = nullptr;
  QComboBox* cmbDisplayMember = nullptr;
  QPushButton* btnAddField = nullptr;
  QWidget* pnlSelectFields = nullptr;
  QPushButton* btnAccept = nullptr;
  QPushButton* btnCancel = nullptr;

  void btnAddFieldClick();

 protected:
  void FormShow() override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void BuildWidgets();
  void cmbForeignTableChange();
  void AddSelectFieldRow(const std::string& Field);
  void btnDelClick(QWidget* Button);
  void RemoveSelectFieldRows();
  void cmbSelectFieldChanged(QComboBox* Box);

  const TDatabaseInfo* FDbInfo = nullptr;
  std::unique_ptr<plat::db::DriverConnection> FDbConnection;
  std::string FDBSchema;
  std::string FKeyField;
  std::string FSourceTable;
  std::string FTableName;
  std::string FSourceField;

  QLabel* lblSourceField = nullptr;
  QLabel* lblForeignTable = nullptr;
  QLabel* lblForeignKey = nullptr;
  QLabel* lblDisplayField = nullptr;
  QToolButton* btnDel = nullptr;
  QWidget* pnlBottom = nullptr;
};
