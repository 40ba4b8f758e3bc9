/*
 * Lets the user pick a schema and drag its tables onto a designer, then hands back the SQL text
 * that results. ShowModal takes the settings and makes a fresh connection before it shows the
 * window. FormShow opens that connection and fills the schema combo before the table list, because
 * the list reads the combo. A drag from the list goes through the two handlers that BuildWidgets
 * ties to the designer's area. SQLQuery asks the designer for its text at each call and keeps no
 * copy of its own.
 */
#include "desktop/designer/query_designer_form.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "desktop/app/desktop.h"
#include "desktop/app/main_window.h"
#include "desktop/designer/query_designer.h"
#include "platform/rtl/paths.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/drag.h"
#include "platform/widgets/list_view.h"

using namespace plat::widgets;

namespace {

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

TQueryDesignerForm::TQueryDesignerForm(TDesktop& Desktop)
    : TForm(QStringLiteral("QueryDesignerForm")), FDesktop(Desktop) {
  setWindowTitle(QStringLiteral("Query Designer"));
  setWindowFlags(Qt::Dialog);
  // Only the typeface is fixed; the size follows the application's font, so the window keeps to
  // the size set there.
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPointSize(QApplication::font().pointSize());
  setFont(tahoma);
  BuildWidgets();
}

TQueryDesignerForm::~TQueryDesignerForm() {
  if (FDBConnection && FDBConnection->Connected()) FDBConnection->Close();
}

void TQueryDesignerForm::BuildWidgets() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The splitter's handle is the control the language file knows; the
  // splitter itself is looked through.
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  pnlLeftMenu = new QWidget(Splitter1);
  pnlLeftMenu->setObjectName(QStringLiteral("pnlLeftMenu"));
  pnlLeftMenu->setMinimumWidth(100);
  auto* left = new QVBoxLayout(pnlLeftMenu);
  left->setContentsMargins(0, 0, 0, 0);
  lblSchema = new QLabel(QStringLiteral("Schema"), pnlLeftMenu);
  lblSchema->setObjectName(QStringLiteral("lblSchema"));
  cmbSchema = new QComboBox(pnlLeftMenu);
  cmbSchema->setObjectName(QStringLiteral("cmbSchema"));
  lvTables = new TListView(pnlLeftMenu, {QStringLiteral("Tables")});
  lvTables->setObjectName(QStringLiteral("lvTables"));
  lvTables->setColumnWidth(0, 180);
  lvTables->setSortingEnabled(true);
  lvTables->sortByColumn(0, Qt::AscendingOrder);
  lvTables->SetAutomaticDrag(true);
  left->addWidget(lblSchema);
  left->addWidget(cmbSchema);
  left->addWidget(lvTables, 1);
  QueryDesigner = new TQueryDesigner(Splitter1);
  Splitter1->addWidget(pnlLeftMenu);
  Splitter1->addWidget(QueryDesigner);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  // The start sizes add up to the window's 958 pixels: 185 for the list and the rest for the
  // designer, so a handle 5 pixels wide leaves it 768.
  Splitter1->setSizes({185, 958 - 185 - Splitter1->handleWidth()});
  // Handle 1 is the one between the two panes; a splitter's handle 0 is never shown.
  Splitter1->handle(1)->setObjectName(QStringLiteral("Splitter1"));
  layout->addWidget(Splitter1, 1);

  pnlBottom = new QWidget(this);
  pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
  pnlBottom->setFixedHeight(35);
  auto* bottom = new QHBoxLayout(pnlBottom);
  bottom->setContentsMargins(4, 4, 8, 4);
  const TOkCancel buttons = AddOkCancelButtons(
      *bottom, pnlBottom,
      {.OK = QStringLiteral("&OK"), .Cancel = QStringLiteral("&Cancel"), .CloseOnEscape = false});
  btnOK = buttons.OK;
  btnCancel = buttons.Cancel;
  layout->addWidget(pnlBottom);

  // A pick by the user, not a change the window makes itself.
  connect(cmbSchema, &QComboBox::activated, this, Guard(cmbSchema, [this] { cmbSchemaChange(); }));
  SetDropTarget(
      QueryDesigner->pbArea,
      [this](TDragObject& Source, const QPoint&) {
        return QueryDesignerFrame1pbAreaDragOver(Source);
      },
      [this](TDragObject& Source, const QPoint& Pos) { QueryDesignerpbAreaDragDrop(Source, Pos); });
  resize(958, 605);
}

TModalResult TQueryDesignerForm::ShowModal(const TDatabaseInfo& aDBInfo) {
  SetDBInfo(aDBInfo);
  return TForm::ShowModal();
}

// FDBInfo is a plain pointer, so Info has to outlive its use here. The old connection is closed
// before the new one takes its place, and FormShow opens the new one.
void TQueryDesignerForm::SetDBInfo(const TDatabaseInfo& Info) {
  FDBInfo = &Info;
  if (FDBConnection && FDBConnection->Connected()) FDBConnection->Close();
  FDBConnection = Info.GetFDConnection();
}

std::string TQueryDesignerForm::SQLQuery() const {
  return QueryDesigner->SqlQuery();
}

void TQueryDesignerForm::FormShow() {
  CentreOnScreen(this);
  if (FDBConnection && !FDBConnection->Connected()) FDBConnection->Open();
  FillSchemas();
  // Called outright because setCurrentIndex in FillSchemas does not raise activated, the signal
  // that cmbSchemaChange hangs on.
  FillTables();
  if (FDBInfo != nullptr && QueryDesigner->DatabaseInfo() == nullptr)
    QueryDesigner->SetDatabaseInfo(*FDBInfo);
  if (TMainWindow* main = FDesktop.MainWindow()) {
    QueryDesigner->SetArrowImageToLeft(main->ArrowImageLeft());
    QueryDesigner->SetArrowImageToRight(main->ArrowImageRight());
    QueryDesigner->SetRectImage(main->RectImage());
  }
}

// Fills the combo by database type and selects its first entry, or none when there are no entries.
// Without settings or an open connection it returns before the clear, so the old entries stay.
void TQueryDesignerForm::FillSchemas() {
  if (!FDBConnection || !FDBConnection->Connected() || FDBInfo == nullptr) return;
  cmbSchema->clear();
  switch (FDBInfo->GetDbType()) {
    case dtMsSql:
    case dtOracle:
      for (const std::string& name : FDBConnection->GetSchemaNames()) cmbSchema->addItem(Q(name));
      break;
    case dtMySql:
      cmbSchema->addItem(Q(FDBConnection->Params().Database));
      break;
    case dtSQLite:
      // The one entry is the database file's name without folder or extension: /data/sales.db
      // gives sales.
      cmbSchema->addItem(
          Q(plat::ChangeFileExt(plat::ExtractFileName(FDBConnection->Params().Database), "")));
      break;
  }
  cmbSchema->setCurrentIndex(cmbSchema->count() > 0 ? 0 : -1);
}

void TQueryDesignerForm::FillTables() {
  if (!FDBConnection || !FDBConnection->Connected() || FDBInfo == nullptr) return;
  lvTables->clear();
  const bool sqlite = FDBInfo->GetDbType() == dtSQLite;
  // For SQLite the combo holds a name made from the file, not a schema, so it is not passed on.
  const std::string schema = sqlite ? std::string() : cmbSchema->currentText().toStdString();
  for (const std::string& name : FDBConnection->GetTableNames({FDBInfo->Database, schema})) {
    QTreeWidgetItem* item = lvTables->AddItem({Q(name)});
    item->setToolTip(0, Q(name));
  }
  if (!sqlite) return;
  for (int i = 0; i < lvTables->topLevelItemCount(); ++i) {
    if (lvTables->topLevelItem(i)->text(0).startsWith(QLatin1String("sqlite_sequence"))) {
      // takeTopLevelItem hands the item over without freeing it, hence the delete. The loop ends
      // here, so the index is not used on the shortened list.
      delete lvTables->takeTopLevelItem(i);
      break;
    }
  }
}

void TQueryDesignerForm::cmbSchemaChange() {
  FillTables();
}

// A drag counts only when it comes from a list view with a selected row, since the drop takes the
// table's name from that selection.
bool TQueryDesignerForm::QueryDesignerFrame1pbAreaDragOver(TDragObject& Source) {
  auto* list = qobject_cast<TListView*>(Source.Control());
  return list != nullptr && list->Selected() != nullptr;
}

void TQueryDesignerForm::QueryDesignerpbAreaDragDrop(TDragObject& Source, const QPoint& Pos) {
  auto* list = qobject_cast<TListView*>(Source.Control());
  if (list == nullptr || list->Selected() == nullptr) return;
  QueryDesigner->AddTable(cmbSchema->currentText().toStdString(),
                          list->Selected()->text(0).toStdString(), Pos);
}
