/*
 * Opens one cube in a frame with a tool bar, a date filter and a pivot grid, and processes,
 * caches, saves and closes it. Show rebuilds the cube, filter manager and slice, probes the fact
 * query for date fields, then loads the cache file or opens the cube from the query. ProcessCube
 * reads the data again under the date filter; SaveCube stores the slice layout and the filters.
 * FCubeID and FCubeAutoID name the open cube, and CubeInfo finds its row by them. FSliceChanged,
 * FCubeIsActive, FInvalidSqlQuery and FRefusedPart decide what is asked, enabled or saved.
 */
#include "desktop/editor/cube_editor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <new>
#include <system_error>

#include "desktop/app/desktop.h"
#include "desktop/app/progress_form.h"
#include "desktop/editor/cube_outputs.h"
#include "engine/cube/base/default_settings.h"
#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/slice/slice.h"
#include "platform/db/field_buffer.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/error.h"
#include "platform/rtl/stream.h"
#include "platform/widgets/application.h"
#include "platform/widgets/message_box.h"
#include "repository/cache_files.h"
#include "repository/cube_info.h"
#include "repository/database_info.h"
#include "repository/fact_query.h"
#include "repository/global.h"
#include "repository/messages.h"
#include "repository/user_session.h"
#include "views/widgets/pivot_grid_view.h"
#include "workspace/cube_list.h"
#include "workspace/cube_open.h"
#include "workspace/cube_rows.h"
#include "workspace/layout_save.h"
#include "workspace/report_formats.h"

using plat::widgets::MessageBox;
using plat::widgets::TModalResult;
using plat::widgets::TMsgButtons;
using plat::widgets::TMsgIcon;

namespace {

const char* const kCRLF = "\r\n";

// Milliseconds are carried along so that an end of day of 23:59:59.999 keeps its last second when
// it goes into the date filter.
double ToDateTime(const QDateTime& AValue) {
  const QDate d = AValue.date();
  const QTime t = AValue.time();
  return plat::EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(),
                              t.msec());
}

// The way back from ToDateTime, used to put a stored filter's dates into the two date boxes.
QDateTime FromDateTime(double AValue) {
  const plat::DateTimeParts p = plat::DecodeDateTime(AValue);
  return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MilliSecond));
}

// Runs AAction when the object goes, whatever happened.
class TFinally {
 public:
  explicit TFinally(std::function<void()> AAction) : FAction(std::move(AAction)) {}
  // A destructor is noexcept, so an action that throws here ends the program; pass only actions
  // that do not throw.
  ~TFinally() {
    if (FAction) FAction();
  }
  // A copy would run the action a second time, so copying is ruled out.
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

 private:
  std::function<void()> FAction;
};

// True when the file can be opened for reading and writing and no other
// program holds a lock on it.
bool CacheFileFree(const std::string& APath) {
  const int fd = ::open(APath.c_str(), O_RDWR | O_CLOEXEC);
  // A missing file counts as free, because the save will create it. Any other failure, such as a
  // denied permission, counts as not free.
  if (fd < 0) return errno == ENOENT;
  // LOCK_NB makes flock return at once instead of waiting for the other holder; the waiting is
  // done in WaitForCacheFile, where it can be cancelled. The lock is only a probe and is given up
  // straight away.
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (free) ::flock(fd, LOCK_UN);
  ::close(fd);
  return free;
}

}  // namespace

// The order matters: BuildWidgets makes the actions that ConnectActions needs and the grid that
// NewCubeComponents fills, and the outputs must exist to be given the new slice. UpdateActions
// comes last, when all the buttons are there.
TCubeEditorEx::TCubeEditorEx(TDesktop& Desktop, TCubeEditorHost Host, QWidget* Parent)
    : QWidget(Parent),
      FDesktop(Desktop),
      FHost(std::move(Host)),
      FProgress(std::make_unique<TProgressForm>()) {
  setObjectName(QStringLiteral("CubeEditorEx"));
  plat::widgets::SetControlKind(this, TControlKind::ckFrame);
  BuildWidgets();
  FOutputs = new TCubeOutputs(Desktop, this);
  FOutputs->ConnectActions(*FActions);
  NewCubeComponents();
  UpdateActions();
}

// Takes things down from user to used: the outputs and the grid let go of the slice, then the
// slice goes, then the filter manager, then the chain with the cube. plCube points into FChain and
// owns nothing.
TCubeEditorEx::~TCubeEditorEx() {
  FOutputs->SetSlice(nullptr, nullptr);
  plGrid->SetSlice(nullptr);
  plSlice.reset();
  plxFilterManager1.reset();
  plCube = nullptr;
  FChain.reset();
}

QAction* TCubeEditorEx::Action(const char* Name) const {
  return FActions->Action(QString::fromUtf8(Name));
}

void TCubeEditorEx::BuildWidgets() {
  using plat::widgets::Guard;
  FActions = new plat::widgets::TActionList(QStringLiteral("actlstCubeEditor"), this);
  plat::widgets::TActionList& a = *FActions;
  a.AddAction("actProcessCube", "Process", [this] { actProcessCubeExecute(); });
  a.AddAction("actSaveCube", "Save", [this] { SaveCube(); });
  a.AddAction("actClose", "Close", [this] { Close(); });
  a.AddAction("actClearFilterExpression", "Clear", [this] { ClearDateFilter(); });
  // An action added without a handler gets it later: actFieldEditor at the end of this method,
  // once the grid exists, while the constructor hands the whole list to FOutputs->ConnectActions.
  a.AddAction("actAddFilterExpression", "Add");
  a.AddAction("actPrint", "Print");
  a.AddAction("actShowChart", "Show Chart");
  a.AddAction("actFieldEditor", "Fields");
  QAction* excel = a.AddAction("actExportToExcel", "Excel");
  excel->setToolTip(QStringLiteral("Export To Open Document Spreadsheet"));
  // The name is a lookup key spelled the same way in the export menu below and in UpdateActions,
  // so it can only be changed in all three together.
  a.AddAction("actExcportToWord", "Word ");
  a.AddAction("actExportToHTML", "HTML");
  a.AddAction("actExportToXML", "XML");
  a.AddAction("actExportToPdf", "PDF");
  a.AddAction("actAddMeasure", "Add");
  a.AddAction("actEditMeasure", "Edit");
  a.AddAction("actRemoveMeasure", "Remove");
  a.AddAction("actAbout", "About");
  a.AddAction("actHelp", "Help");

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  tlbTitle = new QToolBar(this);
  tlbTitle->setObjectName(QStringLiteral("tlbTitle"));
  lblCubeCaption = new QLabel(QStringLiteral("Cube Editor"), tlbTitle);
  lblCubeCaption->setObjectName(QStringLiteral("lblCubeCaption"));
  lblCubeCaption->setAlignment(Qt::AlignCenter);
  lblCubeCaption->setStyleSheet(QStringLiteral("color: navy; font-weight: bold"));
  // The caption takes what the close button leaves, never more: a bar
  // wider than the frame would push the button into its overflow menu.
  lblCubeCaption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  lblCubeCaption->setMinimumWidth(1);
  tlbTitle->setMovable(false);
  tlbTitle->addWidget(lblCubeCaption);
  btnClose = new QToolButton(tlbTitle);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setDefaultAction(a.Action("actClose"));
  tlbTitle->addWidget(btnClose);
  layout->addWidget(tlbTitle);

  tlbMainToolbar = new QToolBar(this);
  tlbMainToolbar->setObjectName(QStringLiteral("tlbMainToolbar"));
  tlbMainToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Makes a tool-bar button that takes its text, state and click from AAction. With a null action
  // the caller sets the text and a menu itself, as for btnExport and btnEditMeasures.
  const auto button = [this](const char* AName, QAction* AAction) {
    auto* b = new QToolButton(tlbMainToolbar);
    b->setObjectName(QString::fromUtf8(AName));
    // A widget in a QToolBar is shown or hidden through the action that addWidget returns, not
    // through the widget, so that action is kept for the lambda below.
    QAction* place = tlbMainToolbar->addWidget(b);
    if (AAction != nullptr) {
      b->setDefaultAction(AAction);
      // The bar shows the button while its action is visible (a hidden
      // action is no right of the user's).
      const auto follow = [place, AAction] { place->setVisible(AAction->isVisible()); };
      // With place as the context object the connection ends when the bar's action is destroyed.
      QObject::connect(AAction, &QAction::changed, place, follow);
      // Run once by hand, since changed reports only later changes and the action may be hidden
      // already.
      follow();
    }
    return b;
  };
  btnSaveCube = button("btnSaveCube", a.Action("actSaveCube"));
  btnShowReport = button("btnShowReport", a.Action("actPrint"));
  btnShowChart = button("btnShowChart", a.Action("actShowChart"));
  btnExport = button("btnExport", nullptr);
  btnExport->setText(QStringLiteral("Export"));
  auto* pmExport = new QMenu(btnExport);
  pmExport->setObjectName(QStringLiteral("pmExport"));
  for (const char* name : {"actExportToExcel", "actExcportToWord", "actExportToHTML",
                           "actExportToXML", "actExportToPdf"})
    pmExport->addAction(a.Action(name));
  btnExport->setMenu(pmExport);
  // The button has no action of its own, so a plain click opens the menu at once.
  btnExport->setPopupMode(QToolButton::InstantPopup);
  btnFields = button("btnFields", a.Action("actFieldEditor"));
  btnEditMeasures = button("btnEditMeasures", nullptr);
  btnEditMeasures->setText(QStringLiteral("Measures"));
  auto* pmMeasures = new QMenu(btnEditMeasures);
  pmMeasures->setObjectName(QStringLiteral("pmMeasures"));
  pmMeasures->addAction(a.Action("actAddMeasure"));
  // Edit: one entry per measure, made when the menu opens.
  auto* pmEditMeasure = new QMenu(pmMeasures);
  pmEditMeasure->setObjectName(QStringLiteral("pmEditMeasure"));
  a.Action("actEditMeasure")->setMenu(pmEditMeasure);
  QObject::connect(pmEditMeasure, &QMenu::aboutToShow, this,
                   Guard(pmEditMeasure,
                         [this, pmEditMeasure] { FOutputs->FillEditMeasureMenu(*pmEditMeasure); }));
  pmMeasures->addAction(a.Action("actEditMeasure"));
  pmMeasures->addAction(a.Action("actRemoveMeasure"));
  btnEditMeasures->setMenu(pmMeasures);
  btnEditMeasures->setPopupMode(QToolButton::InstantPopup);
  btnOpenCube = button("btnOpenCube", a.Action("actProcessCube"));
  layout->addWidget(tlbMainToolbar);

  auto* filterRow = new QWidget(this);
  filterRow->setObjectName(QStringLiteral("pnlDateFilter"));
  auto* filterLayout = new QHBoxLayout(filterRow);
  filterLayout->setContentsMargins(4, 2, 4, 2);
  chkDateFilter = new QCheckBox(QStringLiteral("Date Filter"), filterRow);
  chkDateFilter->setObjectName(QStringLiteral("chkDateFilter"));
  // Stays hidden until ProbeFactFields finds a date field in the fact query.
  chkDateFilter->setVisible(false);
  filterLayout->addWidget(chkDateFilter);
  grpDateFilterExpression = new QGroupBox(filterRow);
  grpDateFilterExpression->setObjectName(QStringLiteral("grpDateFilterExpression"));
  grpDateFilterExpression->setVisible(false);
  auto* group = new QHBoxLayout(grpDateFilterExpression);
  group->setContentsMargins(4, 2, 4, 2);
  const auto label = [this, group](const char* AName, const char* AText) {
    auto* l = new QLabel(QString::fromUtf8(AText), grpDateFilterExpression);
    l->setObjectName(QString::fromUtf8(AName));
    group->addWidget(l);
  };
  label("lblDateField", "Date Field");
  cmbDateFilter = new QComboBox(grpDateFilterExpression);
  cmbDateFilter->setObjectName(QStringLiteral("cmbDateFilter"));
  cmbDateFilter->setEditable(false);
  group->addWidget(cmbDateFilter);
  label("lblFromDate", "From Date");
  dtpFromDate = new QDateTimeEdit(grpDateFilterExpression);
  dtpFromDate->setObjectName(QStringLiteral("dtpFromDate"));
  dtpFromDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  dtpFromDate->setCalendarPopup(true);
  group->addWidget(dtpFromDate);
  label("lblToDate", "To Date");
  dtpToDate = new QDateTimeEdit(grpDateFilterExpression);
  dtpToDate->setObjectName(QStringLiteral("dtpToDate"));
  // The box shows the day only, but its value keeps a time of day, and ProcessCube passes that
  // time to the filter too.
  dtpToDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  dtpToDate->setCalendarPopup(true);
  group->addWidget(dtpToDate);
  filterLayout->addWidget(grpDateFilterExpression);
  filterLayout->addStretch(1);
  layout->addWidget(filterRow);
  // toggled also fires when code changes the check mark, so ClearDateFilter and RestoreDateFilter
  // hide and show the group without touching it themselves.
  QObject::connect(chkDateFilter, &QCheckBox::toggled, this, Guard(chkDateFilter, [this] {
                     grpDateFilterExpression->setVisible(chkDateFilter->isChecked());
                   }));

  plGrid = new views::widgets::TPivotGridView(this);
  plGrid->setObjectName(QStringLiteral("plGrid"));
  layout->addWidget(plGrid, 1);
  QObject::connect(a.Action("actFieldEditor"), &QAction::triggered, this,
                   Guard(plGrid, [this] { plGrid->ShowFieldsEditor(); }));
  // FOutputs is read when the grid calls, not now, so it does not matter that the constructor
  // creates it only after this method.
  plGrid->OnEditMeasure = [this](std::int16_t AIndex) { FOutputs->EditMeasure(AIndex); };
}

// Replaces cube, filter manager and slice by new, empty ones. The old ones go first, in the same
// order as in the destructor, so that nothing still shown refers to a freed slice or cube.
void TCubeEditorEx::NewCubeComponents() {
  if (FOutputs != nullptr) FOutputs->SetSlice(nullptr, nullptr);
  plGrid->SetSlice(nullptr);
  plSlice.reset();
  plxFilterManager1.reset();
  plCube = nullptr;
  FChain.reset();

  // The display formats the service's cube of the same fact query has.
  TplxOwned<TplxCube> cube = NewReportCube();
  cube->SetCubeFileCompressionLevel(clFastest);
  FChain = std::make_unique<TCubeChain>(std::move(cube));
  plCube = &FChain->Cube();
  plxFilterManager1 = plxCreate<TplxFilterManager>(nullptr);
  plxFilterManager1->SetStoreEnabledValues(true);
  plxFilterManager1->SetCube(plCube);
  plSlice = NewCubeSlice(*plCube, plxFilterManager1.get());
  // Grand totals and the totals of the fields after their members.
  TplxSliceDefaultSettings settings = plSlice->Settings();
  // Each level of settings is written back into the one above it, and SetSettings at the end hands
  // the whole to the slice; without these steps the changed positions would stay in the local
  // variables.
  TplxAxisDefaultSettings axis = settings.XAxisSettings();
  axis.SetGrandTotalPosition(pltp_After);
  settings.SetXAxisSettings(axis);
  axis = settings.YAxisSettings();
  axis.SetGrandTotalPosition(pltp_After);
  settings.SetYAxisSettings(axis);
  TplxAxisFieldDefaultSettings fields = settings.AxisFieldSettings();
  fields.SetTotalPosition(pltp_After);
  settings.SetAxisFieldSettings(fields);
  plSlice->SetSettings(settings);
  // Set after SetSettings, so the default positions above are not taken for a change made by the
  // user.
  plSlice->SetOnChanged([this](TplxComponent*, TplxChangeAlert*) { plSliceChanged(); });
  plGrid->SetSlice(plSlice.get());
  if (FOutputs != nullptr) FOutputs->SetSlice(plSlice.get(), CubeInfo());
}

// False when no user is logged on. The answer governs the Save action, the save questions and
// whatever ProcessCube writes.
bool TCubeEditorEx::CanEditCubes() const {
  return FDesktop.CurrentUser != nullptr && FDesktop.CurrentUser->UserGroup().CanEditCubes;
}

// Any change alert counts, whoever caused it. Code that changes the slice on its own, as Show does
// when it restores a layout, has to clear the flag afterwards.
void TCubeEditorEx::plSliceChanged() {
  FSliceChanged = true;
}

// ---------------------------------------------------------------- opening

const TCubeInfo* TCubeEditorEx::CubeInfo() const {
  // Searched anew at each call, by both ids, and null while no cube is open. Do not keep the
  // pointer across FillCubeInfoList, which makes the list's records anew.
  return FCubeID.empty() || FHost.CubeList == nullptr
             ? nullptr
             : FHost.CubeList->FindRow(FCubeAutoID, FCubeID);
}

// Opens the cube named by CubeID on DatabaseInfo. An unknown cube hides the frame; an unusable
// fact query still shows it, but with its outputs off. The result is 0 either way, so a caller
// learns of trouble only through the message boxes.
int TCubeEditorEx::Show(TDatabaseInfo* DatabaseInfo, const std::string& CubeID) {
  TMessages& messages = FDesktop.Messages();
  FDatabaseInfo = DatabaseInfo;
  // A fact query of an earlier cube lets go of the old connection first.
  NewCubeComponents();
  if (FDatabaseInfo != nullptr) FChain->Connect(*FDatabaseInfo);
  Action("actSaveCube")->setVisible(CanEditCubes());
  LoadGridTexts(FDesktop.Settings);
  const TCubeInfo* cube = FHost.CubeList != nullptr ? FHost.CubeList->FindByID(CubeID) : nullptr;
  if (cube == nullptr) {
    MessageBox(messages.ErrorCubeNotFound, "", TMsgIcon::Error);
    hide();
    return 0;
  }
  {
    // Declared before the progress scope and therefore destroyed after it: the frame appears once
    // the progress scope has ended, and also when an exception leaves the block.
    TFinally visible([this] { setVisible(true); });
    TProgressScope progress(*FProgress, QString::fromStdString(messages.CubeLoadingMessage));
    // The two ids are set before the calls below, since ClearDateFilter, ProbeFactFields and
    // RestoreSliceLayout all find the cube through CubeInfo.
    FCubeID = cube->CubeID;
    FCubeAutoID = cube->AutoID;
    // The layout as it was stored when the cube was opened; SaveCube hands it over so that a
    // layout saved by someone else in the meantime is noticed.
    FLayoutBase = cube->CubeObject().Bytes();
    FOutputs->SetSlice(plSlice.get(), cube);
    FCubeIsActive = false;
    FInvalidSqlQuery = false;
    FRefusedPart.clear();
    FCubeFileCache = GetCubeCacheFilename(FDesktop.Settings.CubeCachePath, FCubeID);
    // Besides clearing the filter this sets FBaseQuery, which the opening below and ProcessCube
    // build on.
    ClearDateFilter();
    try {
      // The error thrown here is caught just below, so it reaches the user in the same message as
      // a fact query that fails to run.
      if (FChain->FactQuery() == nullptr)
        throw plat::Error("The connection settings cannot be read");
      ProbeFactFields();
    } catch (const std::bad_alloc&) {
      // bad_alloc is a std::exception as well, so its handler has to come first or the next one
      // would swallow it.
      throw;
    } catch (const std::exception& e) {
      // The error's text stands for the stack trace the platform keeps none of.
      MessageBox(messages.ErrorCubeFieldsInvalid + kCRLF + e.what(), "", TMsgIcon::Error);
      // From here on the cube is neither loaded nor laid out, UpdateActions turns the outputs off,
      // and Process answers with an error message.
      FInvalidSqlQuery = true;
    }
    if (!FInvalidSqlQuery) {
      // Has to follow the probe, which fills the list of date fields and sets the default dates
      // that the stored filter then replaces.
      RestoreDateFilter();
      if (FDesktop.Settings.UseCaching) {
        LoadCubeFromCache();
      } else {
        // From the probe's row; a query that limits its rows itself runs
        // as it is written.
        if (HasRowLimit(cube->SqlQuery)) FChain->FactQuery()->SetSQL(FBaseQuery);
        FChain->OpenFromQuery();
      }
      plCube->SetCaption(FCubeID);
      const bool restored = RestoreSliceLayout();
      // The layout just read is no change of the user's: processing it at
      // once asks no save question.
      FSliceChanged = false;
      // Without the cache the cube was opened from the probe's single row, or from a row-limited
      // query, so a restored layout is processed now to show the real data. With the cache on, the
      // data came from the file.
      if (restored && !FDesktop.Settings.UseCaching) actProcessCubeExecute();
    }
    UpdateActions();
    lblCubeCaption->setText(QString::fromStdString("Cube Editor [" + FCubeID + "]"));
    FSliceChanged = false;
  }
  return 0;
}

// Switches the filter off and goes back to the cube's own query. FCubeID has to name the cube
// already, otherwise FBaseQuery ends up empty.
void TCubeEditorEx::ClearDateFilter() {
  FDateFilter.clear();
  chkDateFilter->setChecked(false);
  const TCubeInfo* cube = CubeInfo();
  FBaseQuery = cube != nullptr ? cube->SqlQuery : std::string();
}

void TCubeEditorEx::ProbeFactFields() {
  plat::db::Query& fact = *FChain->FactQuery();
  fact.Close();
  const std::string sql = CubeInfo()->SqlQuery;
  // No probe for a query with its own row limit, and so no search for date fields either. In all
  // other cases a single row is fetched, just to learn the names and types of the fields.
  if (HasRowLimit(sql)) return;
  fact.SetSQL(OneRowQuery(sql, FDatabaseInfo->GetDbType()));
  fact.GetParams().Clear();
  fact.Open();
  cmbDateFilter->clear();
  for (int i = 0; i < fact.FieldCount(); ++i) {
    const plat::db::Field& f = fact.FieldAt(i);
    if (plat::db::IsDateTimeType(f.DataType()))
      cmbDateFilter->addItem(QString::fromStdString(f.FieldName()));
  }
  // A statement left on its row keeps a read lock on the database: on a file
  // that also holds the repository, every save would wait for it and fail.
  // The cube reads the row again when it opens from the query.
  fact.Close();
  if (cmbDateFilter->count() == 0) {
    chkDateFilter->setVisible(false);
    return;
  }
  cmbDateFilter->setCurrentIndex(0);
  chkDateFilter->setVisible(true);
  const QDate today = QDate::currentDate();
  const QDate first(today.year(), today.month(), 1);
  dtpFromDate->setDateTime(QDateTime(first, QTime(0, 0)));
  // The default range is the current month: on 15 February 2024 first is 1 February, a month later
  // is 1 March, and one day back gives 29 February, here with the last millisecond of the day.
  dtpToDate->setDateTime(QDateTime(first.addMonths(1).addDays(-1), QTime(23, 59, 59, 999)));
}

void TCubeEditorEx::RestoreDateFilter() {
  const std::string stored = CubeInfo()->FilterExpression;
  if (stored.empty()) return;
  chkDateFilter->setChecked(true);
  // A stored text that does not read leaves the filter on with the
  // controls as the probe set them.
  TDateFilter filter;
  try {
    filter = ParseFilterExpression(stored);
  } catch (const plat::Error&) {
    return;
  }
  dtpFromDate->setDateTime(FromDateTime(filter.FromDate));
  // findText gives -1 when the query no longer has the stored field; the list then stays on the
  // entry it had, and the stored dates are taken all the same.
  const int index = cmbDateFilter->findText(QString::fromStdString(filter.FieldName));
  if (index >= 0) cmbDateFilter->setCurrentIndex(index);
  dtpToDate->setDateTime(FromDateTime(filter.ToDate));
}

void TCubeEditorEx::LoadCubeFromCache() {
  try {
    // When nothing was loaded the cube stays inactive, as Show set it, and the user has to press
    // Process.
    if (!FChain->LoadCacheFile(FCubeID, FCubeFileCache)) return;
    TrimWorkingSet();
    FCubeIsActive = true;
  } catch (const ECubeCacheError& e) {
    // A file that does not read (torn, of another version) leaves the cube
    // closed and its outputs off; Process makes the file again.
    TrimWorkingSet();
    FCubeIsActive = false;
    MessageBox(FDesktop.Messages().ErrorInternalError + kCRLF + e.what(), "", TMsgIcon::Error);
  }
}

bool TCubeEditorEx::RestoreSliceLayout() {
  const TCubeInfo* cube = CubeInfo();
  // A layout can only be laid over an open cube, so a cube that was not loaded returns false and
  // Show does not process it.
  if (!plCube->Active() || cube == nullptr) return false;
  FLayoutBase = cube->CubeObject().Bytes();
  try {
    const bool restored =
        RestoreCubeLayout(*plSlice, FLayoutBase, plxFilterManager1.get(),
                          GetCubeFilterFilename(FDesktop.Settings.CubeCachePath, FCubeID));
    // A clean read lifts an earlier refusal, and SaveCube may write again.
    FRefusedPart.clear();
    return restored;
  } catch (const ECubeLayoutError& e) {
    // What the row or the filter file holds is no empty layout or filters:
    // it stays as stored.
    if (FRefusedPart != e.Part()) {
      MessageBox(FDesktop.Messages().ErrorInternalError + kCRLF + "The " + e.Part() + " of cube " +
                     FCubeID + " cannot be read: " + e.what() +
                     ". It is kept as stored, and Save does not replace it.",
                 "", TMsgIcon::Error);
    }
    // Remembered so that SaveCube refuses to overwrite what could not be read, and so that
    // processing again does not repeat the same message.
    FRefusedPart = e.Part();
    // A layout read without its filter file is restored all the same.
    return !e.FilterFile().empty();
  }
}

// ---------------------------------------------------------------- processing

void TCubeEditorEx::actProcessCubeExecute() {
  TMessages& messages = FDesktop.Messages();
  // After a failed probe there is nothing to run; the cube has to be opened again through Show,
  // which clears FInvalidSqlQuery.
  if (FInvalidSqlQuery || CubeInfo() == nullptr) {
    MessageBox(messages.ErrorCubeFieldsInvalid, "", TMsgIcon::Error);
    UpdateActions();
    return;
  }
  if (FSliceChanged && CanEditCubes()) {
    const TModalResult answer =
        MessageBox(messages.SliceSaveChanges, "", TMsgIcon::Question, TMsgButtons::YesNoCancel);
    // Cancel leaves cube and slice as they are. With No, ProcessCube goes on and lays the stored
    // layout over the changed one.
    if (answer == plat::widgets::mrCancel) return;
    if (answer == plat::widgets::mrYes) SaveCube();
  }
  ProcessCube();
  UpdateActions();
}

std::string TCubeEditorEx::DateText(const QDateTimeEdit* Edit) const {
  return Edit->date().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

void TCubeEditorEx::ProcessCube() {
  TMessages& messages = FDesktop.Messages();
  const std::string column =
      cmbDateFilter->count() > 0 ? cmbDateFilter->currentText().toStdString() : std::string();
  // Without a filter the base query runs as it stands, with no parameters. The filtered form is
  // always built from FBaseQuery, so repeated processing does not pile up conditions.
  TFactQuery query{FBaseQuery, {}};
  TDateFilter filter;
  const bool filtered = chkDateFilter->isChecked();
  if (filtered) {
    filter.FromDate = ToDateTime(dtpFromDate->dateTime());
    filter.FieldName = column;
    filter.ToDate = ToDateTime(dtpToDate->dateTime());
    query = DateFilteredQuery(FBaseQuery, FDatabaseInfo->DbType, filter);
  }

  // Cleared first, so that an exception while the query opens leaves the cube marked as not
  // active.
  FCubeIsActive = false;
  {
    TProgressScope progress(*FProgress, QString::fromStdString(messages.CubeProcessingMessage));
    FChain->OpenFromQuery(query);
    // Opening comes first, because RestoreSliceLayout does nothing on a cube that is not active.
    RestoreSliceLayout();
    // A user without the right to edit cubes still sees the processed data, but the cache file and
    // the stored filter expression are left alone.
    const bool mayWrite = CanEditCubes();
    if (FDesktop.Settings.UseCaching && mayWrite) SaveCubeToCache();
    // Into the open cube's own row, and only while it bears its name.
    if (mayWrite && FHost.CubeInfosTable != nullptr &&
        !WriteCubeFilterExpression(*FHost.CubeInfosTable->GetConnection(), FDesktop.Settings,
                                   {FCubeAutoID, FCubeID},
                                   filtered ? FormatFilterExpression(filter) : std::string())) {
      // A row that is gone or renamed costs only the stored filter; the processed cube stays open
      // and becomes active below.
      MessageBox(messages.ErrorSavingCube + kCRLF + CubeGoneMessage(FCubeID), "", TMsgIcon::Error);
    }
    FCubeIsActive = true;
  }
  // Called after the progress scope has ended, with the cube already marked active.
  if (OnProcessComplete) OnProcessComplete(this);
}

bool TCubeEditorEx::WaitForCacheFile() {
  // A free file is answered before the progress window is made cancelable.
  if (CacheFileFree(FCubeFileCache)) return true;
  TMessages& messages = FDesktop.Messages();
  FProgress->SetCancelable(true);
  TFinally noCancel([this] { FProgress->SetCancelable(false); });
  QElapsedTimer waited;
  waited.start();
  while (!CacheFileFree(FCubeFileCache)) {
    // Cancelling and running out of time give the same false, and SaveCubeToCache reports both as
    // a file in use.
    if (FProgress->Cancelled() || waited.elapsed() >= CacheWaitLimitMs) return false;
    FProgress->SetMessage(QString::fromStdString(messages.CubeProcessingMessage));
    // Events have to run here, or a click on Cancel would never be seen. With the sleep a round
    // lasts from 50 to roughly 100 milliseconds, so the lock is tried some ten to twenty times a
    // second.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(50);
  }
  return true;
}

void TCubeEditorEx::SaveCubeToCache() {
  TMessages& messages = FDesktop.Messages();
  TProgressScope progress(*FProgress, QString::fromStdString(messages.CubeCachingMessage));
  // An existing folder is no error for create_directory, and a real failure is left to show itself
  // when the file is written.
  std::error_code ignored;
  std::filesystem::create_directory(std::filesystem::path(FCubeFileCache).parent_path(), ignored);
  if (!WaitForCacheFile()) {
    MessageBox(messages.ErrorInternalError + kCRLF + "The cache file " + FCubeFileCache +
                   " is in use by another program",
               "", TMsgIcon::Error);
    return;
  }
  TrimWorkingSet();
  // A failed write is reported but not passed on: ProcessCube and SaveCube carry on, as the cache
  // is only a copy. Running out of memory is the exception and goes through.
  try {
    // Written beside the file and renamed over it: the old file stays whole
    // until the new one is complete, and a failure leaves it as it was.
    plCube->SaveToFile(FCubeFileCache, plxFilterManager1.get());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    MessageBox(messages.ErrorInternalError + kCRLF + e.what(), "", TMsgIcon::Error);
  }
  TrimWorkingSet();
}

// ---------------------------------------------------------------- saving

void TCubeEditorEx::SaveCube() {
  if (FCubeID.empty() || !CanEditCubes()) return;
  TMessages& messages = FDesktop.Messages();
  // RestoreSliceLayout could not read the stored layout or filters, so saving now would replace
  // content the user has never seen.
  if (!FRefusedPart.empty()) {
    // Set on each refusal, so that the unsaved layout is asked about before the cube is closed or
    // processed.
    FSliceChanged = true;
    MessageBox(messages.ErrorSavingCube + kCRLF + "The " + FRefusedPart + " of cube " + FCubeID +
                   " cannot be read, so it is kept as stored: nothing was saved",
               "", TMsgIcon::Error);
    return;
  }
  if (FHost.CubeInfosTable == nullptr || !FHost.CubeInfosTable->Active()) {
    FSliceChanged = true;
    MessageBox(messages.ErrorSavingCube + kCRLF + CubeGoneMessage(FCubeID), "", TMsgIcon::Error);
    return;
  }
  plat::db::Table& table = *FHost.CubeInfosTable;
  const std::string cubeID = FCubeID;
  const TListedCube listed{FCubeAutoID, FCubeID};
  try {
    // A cube that did not open has no layout to replace the stored one.
    std::vector<std::uint8_t> bytes = StoredSliceLayout(*plSlice);
    const TLayoutTable store = CubeLayoutTable(*table.GetConnection(), table.TableName(),
                                               FDesktop.Settings, FDatabaseInfo);
    // Suppose the cube was opened with layout A and another user has since stored B. Saving C with
    // base A gives Changed, the base becomes B and the error is shown; a second Save then has base
    // B, which matches the row, and C is stored.
    switch (SaveCubeLayout(store, listed, FLayoutBase, bytes)) {
      case TLayoutSaveResult::Saved:
        FLayoutBase = std::move(bytes);
        break;
      case TLayoutSaveResult::NoSuchRow:
        // Its row went, or was renamed, by another program: the layout
        // stays here, changed, for the user to decide.
        throw plat::Error(CubeGoneMessage(cubeID));
      case TLayoutSaveResult::Changed:
        // The user has been told: a second Save replaces what is stored now.
        FLayoutBase = ReadCubeLayout(store, listed).Bytes;
        throw plat::Error("Another user or program saved a layout of cube " + cubeID +
                          " after it was opened here, so this layout was not saved. Save "
                          "again to replace that layout with this one, or close the cube "
                          "without saving to keep it.");
    }
    // Reached only when the layout is stored, since the other outcomes throw; a refused save thus
    // leaves the filter file as it was.
    std::error_code ignored;
    std::filesystem::create_directories(FDesktop.Settings.CubeCachePath, ignored);
    plxFilterManager1->SaveToFile(GetCubeFilterFilename(FDesktop.Settings.CubeCachePath, cubeID));
    if (FDesktop.Settings.UseCaching) SaveCubeToCache();
    if (FHost.FillCubeInfoList) FHost.FillCubeInfoList();
    // The list's records were made anew: the outputs take the new one.
    if (const TCubeInfo* fresh = CubeInfo()) FOutputs->SetSlice(plSlice.get(), fresh);
    FSliceChanged = false;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // The layout is not stored: closing asks again.
    FSliceChanged = true;
    MessageBox(messages.ErrorSavingCube + kCRLF + e.what(), "", TMsgIcon::Error);
  }
}

// ---------------------------------------------------------------- closing

void TCubeEditorEx::CloseCubeData() {
  // Only Yes and No are offered, because closing cannot be called off at this point. A user who
  // may not edit cubes is not asked.
  if (FSliceChanged && CanEditCubes()) {
    const TModalResult answer = MessageBox(FDesktop.Messages().SliceSaveChanges, "",
                                           TMsgIcon::Question, TMsgButtons::YesNo);
    if (answer == plat::widgets::mrYes) SaveCube();
  }
  try {
    if (plCube->Active()) plCube->Close();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A cube that fails to close is let go all the same.
  }
  // Follows the closing of the cube, so the connection goes only after its user.
  FChain->Disconnect();
  // With the ids and flags cleared CubeInfo returns null and SaveCube does nothing, so closing a
  // second time asks no question.
  FCubeIsActive = false;
  FSliceChanged = false;
  FRefusedPart.clear();
  FCubeID.clear();
  FCubeAutoID = 0;
}

void TCubeEditorEx::Close() {
  CloseCubeData();
  hide();
  // Called last, so the handler finds the frame hidden and the cube already let go.
  if (OnCloseNotify) OnCloseNotify(this);
}

// Closes the cube when the surrounding window goes; the frame is not hidden and OnCloseNotify is
// not called.
void TCubeEditorEx::FormCloseQuery() {
  CloseCubeData();
}

// Only ever turns Save on. Turning it off is left to UpdateActions.
void TCubeEditorEx::plCubeCubeChanged() {
  if (FSliceChanged && !FInvalidSqlQuery) Action("actSaveCube")->setEnabled(true);
}

void TCubeEditorEx::actExitExecute() {
  // Goes through Close, so a changed layout is asked about before the program ends.
  if (isVisible()) Close();
  if (plat::widgets::TApplication* app = plat::widgets::TApplication::Instance()) app->Terminate();
}

void TCubeEditorEx::actConfigurationExecute() {
  if (FHost.ShowSettingsDialog) FHost.ShowSettingsDialog();
}

void TCubeEditorEx::AdjustPosition() {
  // The title bar's layout sizes the caption (see BuildWidgets).
  tlbTitle->updateGeometry();
}

void TCubeEditorEx::SetCubeCaption(const QString& Caption) {
  lblCubeCaption->setText(Caption);
}

void TCubeEditorEx::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  AdjustPosition();
}

// Walks the rows from the first and leaves ds on the first match, or past the last row when there
// is none. Case is ignored for ASCII letters only: Sales finds SALES, while accented letters have
// to match exactly. A closed data set gives false at once.
bool TCubeEditorEx::FindRecord(plat::db::DataSet& ds, const std::string& KeyField,
                               const std::string& Value) {
  if (!ds.Active()) return false;
  const std::string wanted = plat::AsciiLower(Value);
  ds.First();
  while (!ds.Eof()) {
    if (plat::AsciiLower(ds.FieldByName(KeyField).AsString()) == wanted) return true;
    ds.Next();
  }
  return false;
}

// Has to be called after each change of FCubeIsActive or FInvalidSqlQuery, since nothing here
// watches them. It sets enabling only; whether Save is visible depends on the user's rights and is
// set in Show.
void TCubeEditorEx::UpdateActions() {
  const bool on = FCubeIsActive && !FInvalidSqlQuery;
  for (const char* name : {"actSaveCube", "actExportToHTML", "actExportToExcel", "actExportToXML",
                           "actExcportToWord", "actFieldEditor", "actShowChart", "actPrint",
                           "actExportToPdf", "actAddMeasure", "actEditMeasure", "actRemoveMeasure"})
    Action(name)->setEnabled(on);
  // These two buttons have no action to follow, so they are switched by hand.
  btnExport->setEnabled(on);
  btnEditMeasures->setEnabled(on);
  // Process stays available even with no active cube, as it is the way to rebuild a cache file
  // that is missing or does not read.
  Action("actProcessCube")->setEnabled(true);
}
