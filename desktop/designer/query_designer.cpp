/*
 * Shows database tables as movable boxes on a scrolled area, lets the user relate columns by
 * dragging one row onto another, and writes a SELECT for the selected box. The records in
 * FTableInfoList are the shared state: adding a table reads its record and builds its box, the
 * relation code edits the record's imported keys, painting draws a line for a key whose two rows
 * are found, and the generator turns the record into SQL. Box and record are matched by the table
 * name in the box's Hint. SetDatabaseInfo must run before a table can be added. The sizing nodes
 * belong to the frame, not to the scrolled area, so they are placed again after a box moves or the
 * area scrolls.
 */
#include "desktop/designer/query_designer.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "desktop/designer/query_designer_dialog.h"
#include "desktop/sql/sql_generator.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/message_box.h"

using namespace plat::widgets;

namespace {

// pbAreaPaint adds 10, half of this height, to reach the middle of a row; change the two together.
constexpr int kRowHeight = 20;
// Odd, so that a node has a middle pixel: the offset of 2 in PositionNodes puts that pixel on the
// box's edge.
constexpr int kNodeSize = 5;
constexpr int kNeighbourGap = 50;
// Pixels the boxes move for one wheel event, however far the wheel was turned.
constexpr int kWheelStep = 3;
const QColor kLineColor(0x80, 0x80, 0x80);
// $F0CAA6: red in the lowest byte.
const QColor kAcceptedDragColor(0xA6, 0xCA, 0xF0);

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

// Cursors of the sizing nodes, by node.
const Qt::CursorShape kNodeCursors[8] = {
    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor};

// The column rows of a box, top to bottom (they are made last column first).
std::vector<TPanel*> Rows(const QWidget* Box) {
  // Children come in the order they were made, and AddTableBox makes the last column first, so
  // inserting at the front restores column order: rows made as C, B, A come back as A, B, C.
  std::vector<TPanel*> rows;
  for (QObject* child : Box->children()) {
    auto* row = qobject_cast<TPanel*>(child);
    // The title bar is a child too, but no TPanel; Tag 1, set in CreateColumnRow, marks a column
    // row.
    if (row != nullptr && row->Tag == 1) rows.insert(rows.begin(), row);
  }
  return rows;
}

}  // namespace

// ---- TScrollBox ----

TScrollBox::TScrollBox(QWidget* Parent) : QScrollArea(Parent) {
  setObjectName(QStringLiteral("scbDesigner"));
  // The hook is read when the bar moves, not when it is connected, so the designer can set it
  // after construction; an unset hook is skipped.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (OnScrollVert) OnScrollVert(this);
  });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (OnScrollHorz) OnScrollHorz(this);
  });
}

void TScrollBox::wheelEvent(QWheelEvent* Event) {
  // Only the sign of the vertical turn counts; a purely horizontal turn gives 0 and calls neither
  // hook.
  const int delta = Event->angleDelta().y();
  if (delta < 0 && OnMouseWheelDown) OnMouseWheelDown();
  if (delta > 0 && OnMouseWheelUp) OnMouseWheelUp();
  // Left unhandled: the parents may use it; the box does not scroll by it.
  Event->ignore();
}

void TScrollBox::resizeEvent(QResizeEvent* Event) {
  // The base class goes first, so the hook already sees the viewport at its new size.
  QScrollArea::resizeEvent(Event);
  if (OnResize) OnResize();
}

// ---- TDragFieldObject ----

TDragImageList* TDragFieldObject::GetDragImages() {
  // Made at the first request and then kept, so DragText must be set before that. Image 0 is the
  // refused state, a red field with a dash; image 1 is the accepted state with the text. Both have
  // the size of the text.
  if (!FDragImages) {
    FDragImages = std::make_unique<TDragImageList>();
    QFont font = QApplication::font();
    font.setPointSize(10);
    const QFontMetrics metrics(font);
    const QString text = Q(DragText);
    // An empty text would measure 0 wide, and a pixmap without width is null and cannot be painted
    // on; hence at least 1.
    const QSize size(std::max(1, metrics.horizontalAdvance(text)), metrics.height());
    const auto image = [&](const QColor& back, const QString& caption) {
      QPixmap bitmap(size);
      bitmap.fill(back);
      QPainter canvas(&bitmap);
      canvas.setFont(font);
      canvas.setPen(Qt::black);
      canvas.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignTop, caption);
      return bitmap;
    };
    FDragImages->Add(image(Qt::red, QStringLiteral("-")));
    FDragImages->Add(image(kAcceptedDragColor, text));
    FDragImages->SetDragImage(0);
  }
  return FDragImages.get();
}

void TDragFieldObject::DragMove(bool Accepted, const QPoint& ScreenPos) {
  // The image is changed only when acceptance flips, not at every mouse move.
  if (Accepted == FPrevAccepted) return;
  FPrevAccepted = Accepted;
  TDragImageList* images = GetDragImages();
  // The running drag image is ended before the other is chosen and then begun again at the
  // pointer.
  images->EndDrag();
  images->SetDragImage(Accepted ? 1 : 0);
  images->BeginDrag(ScreenPos);
}

// ---- TQueryDesigner ----

TQueryDesigner::TQueryDesigner(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("QueryDesigner"));
  SetControlKind(this, TControlKind::ckFrame);
  // The widgets come first, since SetSelection switches two of the buttons and the nodes, and
  // since children made later are stacked above earlier ones: the nodes must lie over the designer
  // pane.
  BuildWidgets();
  CreateNodes();
  scbDesigner->OnScrollVert = [this](TScrollBox*) { RefreshDesigner(); };
  scbDesigner->OnScrollHorz = [this](TScrollBox*) { RefreshDesigner(); };
  SetSelection(nullptr);
}

TQueryDesigner::~TQueryDesigner() {
  // Dragging a box sets a cursor for the whole screen; a frame destroyed in the middle of a drag
  // would otherwise leave it behind.
  RestoreScreenCursor();
}

void TQueryDesigner::BuildWidgets() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  tlbToolbox = new QToolBar(this);
  tlbToolbox->setObjectName(QStringLiteral("tlbToolbox"));
  tlbToolbox->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  const auto tool = [this](const char* name, const char* caption, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(tlbToolbox);
    b->setObjectName(QString::fromUtf8(name));
    b->setText(QString::fromUtf8(caption));
    b->setIcon(style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setMinimumWidth(105);
    tlbToolbox->addWidget(b);
    return b;
  };
  btnGenerateQuery = tool("btnGenerateQuery", "Generate Query", QStyle::SP_FileDialogDetailedView);
  tlbToolbox->addSeparator()->setObjectName(QStringLiteral("ToolButton1"));
  btnDeleteTable = tool("btnDeleteTable", "Delete Table", QStyle::SP_TrashIcon);
  btnClear = tool("btnClear", "Clear ", QStyle::SP_DialogResetButton);
  layout->addWidget(tlbToolbox);

  // The splitter's handle is the control the language file knows; the
  // splitter itself is looked through, so both panes are the frame's own.
  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setHandleWidth(15);
  Splitter1->setChildrenCollapsible(false);
  pnlDesigner = new QWidget(Splitter1);
  pnlDesigner->setObjectName(QStringLiteral("pnlDesigner"));
  auto* designer = new QVBoxLayout(pnlDesigner);
  designer->setContentsMargins(0, 0, 0, 0);
  scbDesigner = new TScrollBox(pnlDesigner);
  // The area fills the viewport while its boxes fit; the minimum size set by UpdateScrollRange is
  // what makes the bars appear.
  scbDesigner->setWidgetResizable(true);
  // Made without a parent because setWidget gives it to the scroll box, which then owns it.
  pbArea = new TPaintBox(nullptr);
  pbArea->setObjectName(QStringLiteral("pbArea"));
  scbDesigner->setWidget(pbArea);
  designer->addWidget(scbDesigner);
  txtSqlQuery = new QPlainTextEdit(Splitter1);
  txtSqlQuery->setObjectName(QStringLiteral("txtSqlQuery"));
  txtSqlQuery->setReadOnly(true);
  txtSqlQuery->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtSqlQuery->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtSqlQuery->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont courier = FixedWidthFont(QStringLiteral("Courier New"));
  courier.setPixelSize(11);
  txtSqlQuery->setFont(courier);
  QPalette blue = txtSqlQuery->palette();
  blue.setColor(QPalette::Text, Qt::blue);
  txtSqlQuery->setPalette(blue);
  txtSqlQuery->setMinimumHeight(40);
  Splitter1->addWidget(pnlDesigner);
  Splitter1->addWidget(txtSqlQuery);
  // When the frame grows, the extra height goes to the designer pane and the SQL text keeps its
  // own.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setSizes({400, 109});
  // Qt numbers a handle by the widget after it, so 1 is the one between the two panes; handle 0 is
  // never shown.
  Splitter1->handle(1)->setObjectName(QStringLiteral("Splitter1"));
  layout->addWidget(Splitter1, 1);

  pbArea->OnPaint = [this](QPainter& canvas) { pbAreaPaint(canvas); };
  pbArea->OnClick = [this] { pbAreaClick(); };
  scbDesigner->OnMouseWheelDown = [this] { ScrollContents(kWheelStep); };
  scbDesigner->OnMouseWheelUp = [this] { ScrollContents(-kWheelStep); };
  scbDesigner->OnResize = [this] { RefreshDesigner(); };

  connect(btnGenerateQuery, &QToolButton::clicked, this,
          Guard(btnGenerateQuery, [this] { btnGenerateQueryClick(); }));
  connect(btnDeleteTable, &QToolButton::clicked, this,
          Guard(btnDeleteTable, [this] { btnDeleteTableClick(); }));
  connect(btnClear, &QToolButton::clicked, this, Guard(btnClear, [this] { btnClearClick(); }));
  // A click in the text area refreshes the designer, as its scrolling does.
  txtSqlQuery->viewport()->installEventFilter(this);
}

void TQueryDesigner::CreateNodes() {
  // Nodes run clockwise from the top left corner: 0 top left, 2 top right, 4 bottom right, 6
  // bottom left, the odd ones at the middles of the sides. The cursor table, the places in
  // PositionNodes and the switch in NodeMouseMove use the same numbering and must change together.
  for (int i = 0; i < 8; ++i) {
    const QString name = QStringLiteral("Node%1").arg(i);
    if (findChild<QWidget*>(name, Qt::FindDirectChildrenOnly) != nullptr) continue;
    // The parent is the frame, so a node on a box's edge is not clipped by the viewport and is no
    // box to the loops over the area's children.
    auto* node = new TPanel(this, false);
    node->setObjectName(name);
    node->Tag = i;
    node->resize(kNodeSize, kNodeSize);
    node->SetColor(kLineColor);
    node->setCursor(kNodeCursors[i]);
    node->setVisible(false);
    node->OnMouseDown = [this, node](QMouseEvent* e) { NodeMouseDown(node, e); };
    node->OnMouseMove = [this, node](QMouseEvent* e) { NodeMouseMove(node, e); };
    node->OnMouseUp = [this, node](QMouseEvent* e) { NodeMouseUp(node, e); };
    FNodes.push_back(node);
  }
}

void TQueryDesigner::SetDatabaseInfo(const TDatabaseInfo& Info) {
  // The copy is filled before a member changes, so an error while copying leaves the designer as
  // it was.
  auto copy = std::make_unique<TDatabaseInfo>(Info.EncKey());
  copy->Assign(Info);
  // The table list is made once, at the first call, so the tables already shown keep their records
  // when settings are set again; later calls replace only FDatabaseInfo, which the generator and
  // the relation dialog use.
  if (!FTableInfoList) {
    auto settings = std::make_unique<TDatabaseInfo>(Info.EncKey());
    settings->Assign(Info);
    FTableInfoList = std::make_unique<TTableInfos>(*settings);
    // Moving the pointer does not move the settings themselves, so the object the list was made
    // from stays at its address.
    FTableInfoSettings = std::move(settings);
  }
  FDatabaseInfo = std::move(copy);
}

std::string TQueryDesigner::SqlQuery() const {
  return MemoText(txtSqlQuery);
}

// Finds the box by its exact table name, letter case included; null when the table has no box.
TPanel* TQueryDesigner::TableBox(const std::string& Tablename) const {
  for (QObject* child : pbArea->children()) {
    auto* box = qobject_cast<TPanel*>(child);
    if (box != nullptr && box->Hint == Tablename) return box;
  }
  return nullptr;
}

TPanel* TQueryDesigner::ColumnRow(const QWidget* Box, const std::string& Column) {
  for (QObject* child : Box->children()) {
    auto* row = qobject_cast<TPanel*>(child);
    if (row != nullptr && row->Hint == Column) return row;
  }
  return nullptr;
}

QWidget* TQueryDesigner::TitleBar(const QWidget* Box) {
  return Box->findChild<QToolBar*>(QString(), Qt::FindDirectChildrenOnly);
}

void TQueryDesigner::AddTable(const std::string& Schema, const std::string& Tablename,
                              const QPoint& Position) {
  // Tables reached through foreign keys are added through this method too, so one that cannot be
  // read shows its message and the rest are still added. Running out of memory is passed on.
  try {
    AddTableBox(Schema, Tablename, Position);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

void TQueryDesigner::AddTableBox(const std::string& Schema, const std::string& Tablename,
                                 const QPoint& Position) {
  // Set even when the box is already there: it is the schema for the foreign tables below and for
  // relations made later.
  DbSchema = Schema;
  // This also ends the recursion over foreign keys. When A refers to B and B to A, the box of A
  // already exists by the time B asks for it.
  if (TableBox(Tablename) != nullptr) return;
  if (!FTableInfoList) throw plat::Error("No database settings");
  std::unique_ptr<TTableInfo> read = FTableInfoList->GetTableInfo(Schema, Tablename);
  // The list takes ownership in the next line; the plain pointer is taken first and used for the
  // rest of the method.
  TTableInfo* info = read.get();
  FTableInfoList->Add(std::move(read));

  int w = 10;
  auto* box = new TPanel(pbArea);
  box->Hint = Tablename;
  box->move(Position);
  box->resize(50, 70);
  box->setFocusPolicy(Qt::ClickFocus);
  const QFontMetrics measure = pbArea->fontMetrics();
  const TFieldInfos& fields = info->AllFields();
  // Last column first; Rows turns the order round again.
  for (int i = fields.Count() - 1; i >= 0; --i) {
    const std::string& column = fields[i]->FieldName;
    CreateColumnRow(box, column);
    const int width = measure.horizontalAdvance(Q(column));
    // The 10 is added only when a name exceeds the width so far: 60 gives 70, and a following 65
    // leaves it at 70.
    if (width > w) w = width + 10;
  }
  auto* title = new QToolBar(box);
  title->setMovable(false);
  title->setFloatable(false);
  title->setEnabled(false);
  auto* caption = new QLabel(Q(Tablename), title);
  caption->setAlignment(Qt::AlignCenter);
  // The bar is disabled so that the mouse reaches the box; its name is
  // still written in the colour of enabled text (of the bar's role, button
  // text), not the pale one of a disabled label.
  const QPalette::ColorRole role = caption->foregroundRole();
  QPalette captionColours = caption->palette();
  captionColours.setColor(QPalette::Disabled, role, captionColours.color(QPalette::Active, role));
  caption->setPalette(captionColours);
  caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  title->addWidget(caption);
  // Fixed now because the box height below and LayoutBox both read the bar's height.
  title->setFixedHeight(title->sizeHint().height());
  int boxWidth = w;
  const int titleWidth = caption->fontMetrics().horizontalAdvance(Q(Tablename));
  if (boxWidth < titleWidth) boxWidth = titleWidth + 10;
  // A name a little narrower than the content width still needs the row's
  // margin and the bevel beside it: the box grows until every name shows
  // whole.
  for (const TPanel* row : Rows(box)) {
    const QLabel* label = row->findChild<QLabel*>();
    const QMargins margins = row->layout()->contentsMargins();
    boxWidth =
        std::max(boxWidth, label->fontMetrics().horizontalAdvance(label->text()) + margins.left() +
                               margins.right() + 2 * (row->frameWidth() + box->frameWidth()));
  }
  // Five columns under a title bar of 26 give 20 * 5 + 26 + 2 = 128.
  box->resize(boxWidth, kRowHeight * fields.Count() + title->height() + 2);
  LayoutBox(box);
  // From here on each resize of the box, such as by a node, lays out its rows again through
  // eventFilter.
  box->installEventFilter(this);

  // RemoveTable finds the box by this name, so it has to stay equal to the record's
  // TableCSharpName.
  box->setObjectName(Q(info->TableCSharpName()));
  box->OnMouseDown = [this, box](QMouseEvent* e) { BoxMouseDown(box, e); };
  box->OnMouseMove = [this, box](QMouseEvent* e) { BoxMouseMove(box, e); };
  box->OnMouseUp = [this, box](QMouseEvent* e) { BoxMouseUp(box, e); };
  // A drag over a box but off its rows is refused there.
  SetDropTarget(box);
  box->show();
  box->raise();
  UpdateScrollRange();

  // Foreign tables start to the right of the finished box: one at x 10 and 120 wide puts them at
  // 180. Their own foreign tables go further right in the same way.
  const QPoint next(Position.x() + box->width() + kNeighbourGap, Position.y());
  for (const auto& key : info->ImportedKeys()) {
    // A table that refers to itself already has its box.
    if (key->ForiegnTableName != Tablename) AddTable(DbSchema, key->ForiegnTableName, next);
  }
  // The nested calls selected their own boxes; selecting again at the end leaves the table that
  // was asked for selected.
  SetSelection(box);
  PositionNodes(box);
}

TPanel* TQueryDesigner::CreateColumnRow(TPanel* Box, const std::string& Column) {
  auto* row = new TPanel(Box);
  row->Hint = Column;
  // The mark by which Rows tells column rows from other panels.
  row->Tag = 1;
  row->SetColor(Qt::white);
  auto* layout = new QHBoxLayout(row);
  // Otherwise the label's width would be the row's minimum, and a box made narrower could not
  // narrow its rows.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  layout->setContentsMargins(2, 0, 0, 0);
  auto* label = new QLabel(Q(Column), row);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The mouse reaches the row through it; the text keeps its colour.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(label);
  row->OnMouseDown = [this, row](QMouseEvent* e) { RowMouseDown(row, e); };
  row->OnMouseMove = [this, row](QMouseEvent* e) { RowMouseMove(row, e); };
  row->OnMouseUp = [this](QMouseEvent*) { FPressedRow = nullptr; };
  // The drop handler outlives this call, so it holds a pointer that becomes null if the row is
  // deleted.
  QPointer<TPanel> target(row);
  SetDropTarget(
      row,
      [](TDragObject& Source, const QPoint&) {
        return qobject_cast<TPanel*>(Source.Control()) != nullptr;
      },
      [this, target](TDragObject& Source, const QPoint&) {
        if (target) RowDragDrop(Source, target);
      });
  return row;
}

// Title bar on top, the rows below it in column order, all as wide as the
// box inside its bevel.
void TQueryDesigner::LayoutBox(QWidget* Box) {
  // Box must be a frame; its callers pass TPanel boxes only.
  const int frame = static_cast<QFrame*>(Box)->frameWidth();
  // A box sized down to nothing would give a negative width here.
  const int inner = std::max(0, Box->width() - 2 * frame);
  int top = frame;
  if (QWidget* title = TitleBar(Box)) {
    title->setGeometry(frame, top, inner, title->height());
    top += title->height();
  }
  for (TPanel* row : Rows(Box)) {
    row->setGeometry(frame, top, inner, kRowHeight);
    top += kRowHeight;
  }
}

bool TQueryDesigner::eventFilter(QObject* Watched, QEvent* Event) {
  // The filter sits on the boxes and on the text's viewport; this condition picks the boxes.
  // Nothing is swallowed: the event goes on to its widget unless the base class stops it.
  if (Event->type() == QEvent::Resize && Watched->parent() == pbArea) {
    LayoutBox(static_cast<QWidget*>(Watched));
  } else if (Event->type() == QEvent::MouseButtonRelease && Watched == txtSqlQuery->viewport()) {
    RefreshDesigner();
  }
  return QWidget::eventFilter(Watched, Event);
}

// The one place that changes the selection, so that the buttons and the nodes agree with it. Null
// clears it. It does not place the nodes; PositionNodes does that.
void TQueryDesigner::SetSelection(QWidget* Box) {
  FFCurrentNodeControl = Box;
  const bool selected = Box != nullptr;
  btnGenerateQuery->setEnabled(selected);
  btnDeleteTable->setEnabled(selected);
  for (TPanel* node : FNodes) {
    node->setVisible(selected);
    if (selected) node->raise();
  }
}

void TQueryDesigner::PositionNodes(QWidget* Control) {
  // Hides the nodes while they are moved; the selection is set again below, so calling this also
  // selects the control.
  SetSelection(nullptr);
  const int l = Control->x() - 2;
  const int t = Control->y() - 2;
  const int cx = Control->x() + Control->width() / 2 - 2;
  const int r = Control->x() + Control->width() - 2;
  const int cy = Control->y() + Control->height() / 2 - 2;
  const int b = Control->y() + Control->height() - 2;
  const QPoint places[8] = {{l, t}, {cx, t}, {r, t}, {r, cy}, {r, b}, {cx, b}, {l, b}, {l, cy}};
  // The places are in the area's coordinates and the nodes in the frame's; going through the
  // screen accounts for the scroll position.
  QWidget* parent = Control->parentWidget();
  for (int i = 0; i < 8; ++i)
    FNodes[static_cast<std::size_t>(i)]->move(mapFromGlobal(parent->mapToGlobal(places[i])));
  SetSelection(Control);
  pbArea->update();
}

void TQueryDesigner::RefreshDesigner() {
  try {
    // The range goes first, since changing it may scroll the area, and the nodes must be placed
    // for the final position.
    UpdateScrollRange();
    pbArea->update();
    if (FFCurrentNodeControl) PositionNodes(FFCurrentNodeControl);
  } catch (const std::exception&) {
    // a refresh that fails changes nothing
  }
}

// The designer area grows with its boxes, so the scroll box reaches them.
void TQueryDesigner::UpdateScrollRange() {
  // Only the right and bottom edges count. A box at 300, 200 of 120 x 150 asks for 430 x 360;
  // without boxes the minimum is 10 x 10.
  int right = 0, bottom = 0;
  for (QObject* child : pbArea->children()) {
    auto* box = qobject_cast<TPanel*>(child);
    if (box == nullptr) continue;
    right = std::max(right, box->x() + box->width());
    bottom = std::max(bottom, box->y() + box->height());
  }
  pbArea->setMinimumSize(right + 10, bottom + 10);
}

void TQueryDesigner::ScrollContents(int DeltaY) {
  // The wheel moves the boxes themselves and not the scroll bars, so their stored positions
  // change.
  for (QObject* child : pbArea->children()) {
    if (auto* box = qobject_cast<TPanel*>(child)) box->move(box->pos() + QPoint(0, DeltaY));
  }
  RefreshDesigner();
}

void TQueryDesigner::RemoveTable(const std::string& Tablename) {
  if (!FTableInfoList) return;
  TTableInfo* info = FTableInfoList->TableByName(Tablename);
  if (info == nullptr) return;
  if (QWidget* box =
          pbArea->findChild<QWidget*>(Q(info->TableCSharpName()), Qt::FindDirectChildrenOnly)) {
    // SelectedControl must not keep pointing at the box deleted next.
    if (SelectedControl == box) SelectedControl = nullptr;
    delete box;
  }
  SetSelection(nullptr);
  // The record stays in the list with an empty name, which marks it as removed: painting and Clear
  // pass over it, and indexes into the list stay valid. Adding the table again reads a new record.
  // The name is emptied only after the box was looked up through the record.
  info->SetTableName("");
}

void TQueryDesigner::Clear() {
  txtSqlQuery->clear();
  if (FTableInfoList) {
    // RemoveTable blanks records without taking them out, so the count holds during the loop. The
    // name is copied because the record's own is emptied meanwhile.
    for (int i = 0; i < FTableInfoList->Count(); ++i) {
      const std::string name = (*FTableInfoList)[i]->TableName();
      if (!name.empty()) RemoveTable(name);
    }
  }
  SetSelection(nullptr);
  UpdateScrollRange();
  pbArea->update();
}

void TQueryDesigner::GenerateQuery() {
  QWidget* selected = FFCurrentNodeControl.data();
  auto* box = qobject_cast<TPanel*>(selected);
  // Needs a selected box, the table list and the settings; without one of them the text stays as
  // it was.
  if (box == nullptr || !FTableInfoList || !FDatabaseInfo) return;
  try {
    TTableInfo* info = FTableInfoList->TableByName(box->Hint);
    if (info == nullptr) return;
    TSqlGenerator generator(*FDatabaseInfo, TProcedureNames{});
    const std::unique_ptr<plat::StringList> lines = generator.GetSql(0, *info, qtSelect);
    std::string text = lines->Text();
    // The text ends with a two-character line break; the size check keeps the subtraction from
    // wrapping round on an empty text.
    if (text.size() >= 2) text.resize(text.size() - 2);  // the memo ends at its last line
    SetMemoText(txtSqlQuery, text);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

void TQueryDesigner::btnGenerateQueryClick() {
  if (FFCurrentNodeControl) GenerateQuery();
}

void TQueryDesigner::btnDeleteTableClick() {
  auto* box = qobject_cast<TPanel*>(FFCurrentNodeControl.data());
  if (box == nullptr) return;
  // A copy, because the Hint goes away with the box that RemoveTable deletes.
  const std::string name = box->Hint;
  RemoveTable(name);
  SetSelection(nullptr);
  UpdateScrollRange();
  pbArea->update();
}

void TQueryDesigner::btnClearClick() {
  Clear();
}

void TQueryDesigner::pbAreaClick() {
  // A click on the bare area drops the selection and hides the nodes.
  SetSelection(nullptr);
}

// ---- moving and resizing boxes ----

void TQueryDesigner::BoxMouseDown(TPanel* Box, QMouseEvent* Event) {
  update();
  inReposition = true;
  SetCapture(Box);
  // Kept in screen coordinates: the box moves under the pointer, so positions relative to it would
  // shift with every step.
  oldPos = Event->globalPosition().toPoint();
  SelectedControl = Box;
  Box->setFocus();
  ControlPressed = true;
  PositionNodes(Box);
}

void TQueryDesigner::BoxMouseMove(TPanel* Box, QMouseEvent* Event) {
  if (!inReposition) return;
  SetScreenCursor(Qt::SizeAllCursor);
  const QPoint now = Event->globalPosition().toPoint();
  // Moves by the step since the last event: from 400, 300 to 407, 296 shifts the box by 7, -4.
  Box->move(Box->pos() + (now - oldPos));
  oldPos = now;
  UpdateScrollRange();
  PositionNodes(Box);
}

void TQueryDesigner::BoxMouseUp(TPanel* Box, QMouseEvent* Event) {
  (void)Event;
  // Ends only a move begun by BoxMouseDown; the cursor and the capture are given back together.
  if (!inReposition) return;
  RestoreScreenCursor();
  ReleaseCapture(Box);
  inReposition = false;
}

void TQueryDesigner::NodeMouseDown(TPanel* Node, QMouseEvent* Event) {
  FNodePositioning = true;
  SetCapture(Node);
  oldPos = Event->globalPosition().toPoint();
}

void TQueryDesigner::NodeMouseMove(TPanel* Node, QMouseEvent* Event) {
  QWidget* box = FFCurrentNodeControl.data();
  if (!FNodePositioning || box == nullptr) return;
  const QPoint global = Event->globalPosition().toPoint();
  // The dragged edge goes to the pointer itself, in the area's coordinates, and is not moved by
  // steps as a box is.
  const QPoint p = box->parentWidget()->mapFromGlobal(global);
  int left = box->x(), top = box->y();
  int right = box->x() + box->width(), bottom = box->y() + box->height();
  // A corner node changes two edges, a side node one; the opposite edges stay where they are.
  switch (Node->Tag) {
    case 0:
      left = p.x();
      top = p.y();
      break;
    case 1:
      top = p.y();
      break;
    case 2:
      right = p.x();
      top = p.y();
      break;
    case 3:
      right = p.x();
      break;
    case 4:
      right = p.x();
      bottom = p.y();
      break;
    case 5:
      bottom = p.y();
      break;
    case 6:
      left = p.x();
      bottom = p.y();
      break;
    case 7:
      left = p.x();
      break;
    default:
      break;
  }
  // An edge dragged past the opposite one gives size 0 and not a negative one: with the right edge
  // at 220 and the left dragged to 230, the width is 0.
  box->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
  Node->move(mapFromGlobal(global));
  oldPos = global;
  UpdateScrollRange();
  PositionNodes(box);
}

void TQueryDesigner::NodeMouseUp(TPanel* Node, QMouseEvent* Event) {
  (void)Event;
  if (!FNodePositioning) return;
  RestoreScreenCursor();
  ReleaseCapture(Node);
  FNodePositioning = false;
}

// ---- relations ----

void TQueryDesigner::RowMouseDown(TPanel* Row, QMouseEvent* Event) {
  // The right button removes the column's relation at once; the left one only arms a drag, which
  // RowMouseMove starts.
  if (Event->button() == Qt::RightButton) {
    RemoveRelation(Row);
    return;
  }
  if (Event->button() != Qt::LeftButton) return;
  FPressedRow = Row;
  FPressPos = Event->globalPosition().toPoint();
}

void TQueryDesigner::RowMouseMove(TPanel* Row, QMouseEvent* Event) {
  if (FPressedRow != Row || !(Event->buttons() & Qt::LeftButton)) return;
  // Small movements during a click start no drag: with a start distance of 10, a move of 4 and 5
  // counts 9 and is ignored.
  if ((Event->globalPosition().toPoint() - FPressPos).manhattanLength() <
      QApplication::startDragDistance())
    return;
  // Disarmed before the drag runs, so that further moves cannot start a second one.
  FPressedRow = nullptr;
  TDragFieldObject drag(Row);
  drag.DragText = Row->Hint;
  IsFieldDragging = true;
  // Clears the flag when the method is left, also by an exception from the drag.
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } end{IsFieldDragging};
  ExecDrag(drag);
}

void TQueryDesigner::RowDragDrop(TDragObject& Source, TPanel* Target) {
  auto* sourceRow = qobject_cast<TPanel*>(Source.Control());
  QPointer<TPanel> target(Target);
  // Runs at every return below: it gives the target row its white back, if the row still exists,
  // and repaints the area, which also draws a relation just made.
  struct TWhite {
    QPointer<TPanel>& Row;
    TPaintBox* Area;
    ~TWhite() {
      if (Row) Row->SetColor(Qt::white);
      Area->update();
    }
  } white{target, pbArea};
  if (sourceRow == nullptr || FRelationDialog == nullptr || !FTableInfoList) return;
  const std::string ts = static_cast<TPanel*>(sourceRow->parentWidget())->Hint;
  const std::string s = sourceRow->Hint;
  const std::string td = static_cast<TPanel*>(Target->parentWidget())->Hint;
  const std::string d = Target->Hint;
  TTableInfo* info = FTableInfoList->TableByName(ts);
  if (info == nullptr) return;
  TImportedKey* key = info->ImportedKeys().GetByName(d);

  TQueryDesignerDialog& dialog = *FRelationDialog;
  dialog.grbConfigure->setTitle(Q("Source: [" + ts + "." + s + "]"));
  dialog.cmbForeignTable->setCurrentText(Q(td));
  dialog.cmbValueMember->setCurrentText(Q(d));
  // A relation that exists brings its own schema and selected fields into the dialog; a new one
  // starts with the current schema and no fields.
  const std::string schema =
      key != nullptr && !key->ForiegnSchema.empty() ? key->ForiegnSchema : DbSchema;
  const plat::StringList selectFields = key != nullptr ? key->SelectFields : plat::StringList();
  if (dialog.ShowModal(*FDatabaseInfo, schema, ts, s, td, d, selectFields) != mrOk) return;
  // The table's metadata may have gone while the dialog was open.
  info = FTableInfoList->TableByName(ts);
  if (info == nullptr) return;
  // Looked up again with the record, as the pointer from before the dialog may no longer be valid.
  key = info->ImportedKeys().GetByName(d);
  if (key == nullptr) {
    auto added = std::make_unique<TImportedKey>();
    key = added.get();
    info->ImportedKeys().Add(std::move(added));
  }
  const std::string sourceField = dialog.cmbSourceField->currentText().toStdString();
  // The column the relation starts from is the one the dialog names.
  if (TFieldInfo* field = info->FieldByName(sourceField)) field->IsReference = true;
  key->ForiegnSchema = DbSchema;
  key->TableName = ts;
  // What is stored comes from the dialog and may differ from the rows dragged. A line appears only
  // when these column and table names equal the Hints of rows and boxes on the area.
  key->ColumnName = sourceField;
  key->ForiegnTableName = dialog.cmbForeignTable->currentText().toStdString();
  key->ForiegnColumnName = dialog.cmbValueMember->currentText().toStdString();
  key->SelectFields = dialog.SelectFields;
}

void TQueryDesigner::RemoveRelation(TPanel* Row) {
  if (!FTableInfoList) return;
  const std::string t = static_cast<TPanel*>(Row->parentWidget())->Hint;
  const std::string c = Row->Hint;
  TTableInfo* info = FTableInfoList->TableByName(t);
  if (info == nullptr) return;
  // Blanks the first key that starts from this column and leaves the entry in the list; painting
  // skips a key with an empty column name.
  for (const auto& key : info->ImportedKeys()) {
    if (key->ColumnName != c) continue;
    key->TableName.clear();
    key->ColumnName.clear();
    key->ForiegnSchema.clear();
    key->ForiegnTableName.clear();
    key->ForiegnColumnName.clear();
    key->SelectFields.Clear();
    break;
  }
  if (TFieldInfo* field = info->FieldByName(c)) field->IsReference = false;
  pbArea->update();
}

void TQueryDesigner::pbAreaPaint(QPainter& Canvas) {
  if (!FTableInfoList) return;
  try {
    for (int i = 0; i < FTableInfoList->Count(); ++i) {
      const TTableInfo& info = *(*FTableInfoList)[i];
      const TPanel* box = TableBox(info.TableName());
      // Records of removed tables have an empty name and draw nothing.
      if (box == nullptr || info.TableName().empty()) continue;
      Canvas.setPen(QPen(kLineColor, 2));
      for (const auto& key : info.ImportedKeys()) {
        const QPixmap* arrow = &FArrowImage;
        const TPanel* source = ColumnRow(box, key->ColumnName);
        if (source == nullptr || key->ColumnName.empty()) continue;
        const TPanel* targetBox = TableBox(key->ForiegnTableName);
        if (targetBox == nullptr || key->ForiegnTableName.empty()) continue;
        const TPanel* target = ColumnRow(targetBox, key->ForiegnColumnName);
        if (target == nullptr) continue;
        // A row's position is relative to its box: a box at 40 with the row at 67 gives 40 + 67 +
        // 10 = 117, the middle of the row.
        const int ys = box->y() + source->y() + 10;
        const int yt = targetBox->y() + target->y() + 10;
        QPoint p1, p2;
        // A target further right is reached from the source's right edge to its left edge. In the
        // other case, which includes equal positions and a table related to itself, the line
        // leaves at the source's left edge and ends at the target's right edge.
        if (targetBox->x() > box->x()) {
          p1 = QPoint(box->x() + box->width(), ys);
          p2 = QPoint(targetBox->x(), yt);
        } else {
          p1 = QPoint(box->x(), ys);
          // The arrow is drawn 8 to the left of this point. With an arrow 8 wide and a target from
          // 50 to 150 the point is 158, so the arrow begins at 150, just outside the box.
          p2 = QPoint(targetBox->x() + targetBox->width() + FArrowImageToLeft.width(), yt);
          arrow = &FArrowImageToLeft;
        }
        const QRect marker(QPoint(p1.x() - 5, p1.y() - 5), QPoint(p1.x() + 5, p1.y() + 5));
        Canvas.drawLine(QPoint(p1.x() + 5, p1.y()), QPoint(p2.x() - 8, p2.y()));
        // The line is drawn without the images; the start mark and the arrow appear only when both
        // are loaded.
        if (!arrow->isNull() && !FRectImage.isNull()) {
          Canvas.drawPixmap(QRect(marker.topLeft(), QSize(10, 10)), FRectImage);
          Canvas.drawPixmap(QPoint(p2.x() - 8, p2.y() - 5), *arrow);
        }
      }
    }
  } catch (const std::exception&) {
    // a failed entry ends this paint pass
  }
}
