#pragma once
// The query designer frame: tables of the fact database as boxes that list
// their columns, relations as lines with arrows from a column row of one box
// to a column row of another (the foreign keys the schema metadata found and
// the relations the user drew). Boxes are moved with the mouse and resized
// by eight sizing nodes around the selected box; dragging a column row onto
// another opens the relation dialog, the right mouse button on a row removes
// its relation; Generate Query writes the SELECT statement of the selected
// table into the frame's text area.
//
// The frame keeps the metadata of every table it shows (TableInfoList); the
// boxes find their metadata by table name, so a removed table's metadata
// stays in the list with its name emptied. The settings the frame is given
// are copied, so the frame never outlives what it reads.

#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/schema/table_info.h"
#include "platform/widgets/drag.h"
#include "platform/widgets/panels.h"
#include "repository/database_info.h"

class QLabel;
class QPainter;
class QPlainTextEdit;
class QSplitter;
class QToolBar;
class QToolButton;
class TQueryDesignerDialog;

// The designer's scroll box: its scroll bars and the mouse wheel reach the
// frame. The wheel does not scroll the box itself.
class TScrollBox : public QScrollArea {
  Q_OBJECT

 public:
  explicit TScrollBox(QWidget* Parent);

  std::function<void(TScrollBox* Sender)> OnScrollVert;
  std::function<void(TScrollBox* Sender)> OnScrollHorz;
  std::function<void()> OnMouseWheelDown;
  std::function<void()> OnMouseWheelUp;
  std::function<void()> OnResize;

 protected:
  void wheelEvent(QWheelEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
};

// The drag of a column row: its column name, and two images made on first
// request, "-" on red while no place accepts the drop (image 0) and the
// column name on light blue while one does (image 1).
class TDragFieldObject : public plat::widgets::TDragObject {
 public:
  explicit TDragFieldObject(QWidget* Row) : TDragObject(Row) {}

  std::string DragText;
  plat::widgets::TDragImageList* GetDragImages() override;
  void DragMove(bool Accepted, const QPoint& ScreenPos) override;

 private:
  std::unique_ptr<plat::widgets::TDragImageList> FDragImages;
  bool FPrevAccepted = false;
};

class TQueryDesigner : public QWidget {
  Q_OBJECT

 public:
  explicit TQueryDesigner(QWidget* Parent);
  ~TQueryDesigner() override;

  // Keeps a copy of the settings; the first settings also make the table
  // list over a connection of its own (a connection error reaches the
  // caller).
  void SetDatabaseInfo(const TDatabaseInfo& Info);
  const TDatabaseInfo* DatabaseInfo() const { return FDatabaseInfo.get(); }
  TTableInfos* TableInfoList() const { return FTableInfoList.get(); }
  // The text of the text area, line breaks CR LF.
  std::string SqlQuery() const;
  void SetArrowImageToLeft(const QPixmap& Image) { FArrowImageToLeft = Image; }
  void SetArrowImageToRight(const QPixmap& Image) { FArrowImage = Image; }
  void SetRectImage(const QPixmap& Image) { FRectImage = Image; }
  // The dialog a drop of one column row onto another shows.
  void SetRelationDialog(TQueryDesignerDialog* Dialog) { FRelationDialog = Dialog; }

  // Adds the box of a table (and of the tables it refers to) at a point of
  // the designer area; an error is shown in a message box.
  void AddTable(const std::string& Schema, const std::string& Tablename, const QPoint& Position);
  void RemoveTable(const std::string& Tablename);
  void Clear();
  // The SELECT statement of the selected box's table into the text area; an
  // error is shown and leaves the text as it was.
  void GenerateQuery();

  void btnGenerateQueryClick();
  void btnDeleteTableClick();
  void btnClearClick();

  // The box showing a table, or nullptr; the selected box, or nullptr.
  plat::widgets::TPanel* TableBox(const std::string& Tablename) const;
  QWidget* SelectedBox() const { return FFCurrentNodeControl.data(); }
  // The row of a column in a box, or nullptr.
  static plat::widgets::TPanel* ColumnRow(const QWidget* Box, const std::string& Column);
  // The title bar of a box.
  static QWidget* TitleBar(const QWidget* Box);

  QToolBar* tlbToolbox = nullptr;
  QToolButton* btnGenerateQuery = nullptr;
  QToolButton* btnDeleteTable = nullptr;
  QToolButton* btnClear = nullptr;
  QWidget* pnlDesigner = nullptr;
  TScrollBox* scbDesigner = nullptr;
  plat::widgets::TPaintBox* pbArea = nullptr;
  QSplitter* Splitter1 = nullptr;
  QPlainTextEdit* txtSqlQuery = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildWidgets();
  void CreateNodes();
  void AddTableBox(const std::string& Schema, const std::string& Tablename, const QPoint& Position);
  plat::widgets::TPanel* CreateColumnRow(plat::widgets::TPanel* Box, const std::string& Column);
  static void LayoutBox(QWidget* Box);
  void SetSelection(QWidget* Box);
  void PositionNodes(QWidget* Control);
  void RefreshDesigner();
  void UpdateScrollRange();
  void ScrollContents(int DeltaY);

  void BoxMouseDown(plat::widgets::TPanel* Box, QMouseEvent* Event);
  void BoxMouseMove(plat::widgets::TPanel* Box, QMouseEvent* Event);
  void BoxMouseUp(plat::widgets::TPanel* Box, QMouseEvent* Event);
  void NodeMouseDown(plat::widgets::TPanel* Node, QMouseEvent* Event);
  void NodeMouseMove(plat::widgets::TPanel* Node, QMouseEvent* Event);
  void NodeMouseUp(plat::widgets::TPanel* Node, QMouseEvent* Event);
  void RowMouseDown(plat::widgets::TPanel* Row, QMouseEvent* Event);
  void RowMouseMove(plat::widgets::TPanel* Row, QMouseEvent* Event);
  void RowDragDrop(plat::widgets::TDragObject& Source, plat::widgets::TPanel* Target);
  void RemoveRelation(plat::widgets::TPanel* Row);
  void pbAreaPaint(QPainter& Canvas);
  void pbAreaClick();

  bool inReposition = false;
  bool FNodePositioning = false;
  QPoint oldPos;
  QPointer<QWidget> SelectedControl;
  bool ControlPressed = false;
  std::vector<plat::widgets::TPanel*> FNodes;
  std::unique_ptr<TDatabaseInfo> FDatabaseInfo;
  // The settings the table list reads with, kept as long as the list.
  std::unique_ptr<TDatabaseInfo> FTableInfoSettings;
  std::unique_ptr<TTableInfos> FTableInfoList;
  bool IsFieldDragging = false;
  QPointer<QWidget> FFCurrentNodeControl;
  QPixmap FArrowImage;
  QPixmap FRectImage;
  QPixmap FArrowImageToLeft;
  std::string DbSchema;
  TQueryDesignerDialog* FRelationDialog = nullptr;
  // A left press on a column row that may become a drag.
  QPointer<plat::widgets::TPanel> FPressedRow;
  QPoint FPressPos;
};
