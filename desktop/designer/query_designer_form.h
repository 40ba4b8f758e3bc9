#pragma once
// The query designer window: the schemas of the fact database and the
// tables of the selected one on the left, the designer frame on the right.
// Tables are dragged from the list onto the frame; OK hands back the text of
// the frame's text area. The window makes its own connection from the
// settings at every showing; the frame keeps its boxes between showings.

#include <memory>
#include <string>

#include "platform/db/driver_connection.h"
#include "platform/widgets/form.h"
#include "repository/database_info.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class TDesktop;
class TQueryDesigner;
namespace plat::widgets {
class TListView;
class TDragObject;
}  // namespace plat::widgets

class TQueryDesignerForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  explicit TQueryDesignerForm(TDesktop& Desktop);
  ~TQueryDesignerForm() override;

  // Takes the settings (they stay the caller's and must live while the
  // window shows) and shows the window modally. A connection failure
  // reaches the caller.
  plat::widgets::TModalResult ShowModal(const TDatabaseInfo& aDBInfo);
  // Keeps the settings and replaces the window's own connection by a new
  // one made from them.
  void SetDBInfo(const TDatabaseInfo& Info);
  // The text of the frame's text area, line breaks CR LF.
  std::string SQLQuery() const;

  QWidget* pnlLeftMenu = nullptr;
  QLabel* lblSchema = nullptr;
  QComboBox* cmbSchema = nullptr;
  plat::widgets::TListView* lvTables = nullptr;
  QSplitter* Splitter1 = nullptr;
  QWidget* pnlBottom = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  TQueryDesigner* QueryDesigner = nullptr;

 protected:
  void FormShow() override;

 private:
  void BuildWidgets();
  void FillSchemas();
  void FillTables();
  void cmbSchemaChange();
  bool QueryDesignerFrame1pbAreaDragOver(plat::widgets::TDragObject& Source);
  void QueryDesignerpbAreaDragDrop(plat::widgets::TDragObject& Source, const QPoint& Pos);

  TDesktop& FDesktop;
  const TDatabaseInfo* FDBInfo = nullptr;
  std::unique_ptr<plat::db::DriverConnection> FDBConnection;
  std::string FSQLQuery;
};
