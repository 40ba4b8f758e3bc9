#pragma once
// The cube editor frame: one cube of the repository shown as a pivot grid.
// Show probes the cube's fact query for its fields (one row), offers a date
// filter over its date and time columns, builds the cube from its cache file
// or from the fact rows, and restores the saved layout; Process reads the
// fact rows again under the date filter, writes the cache file and stores
// the filter in the cube's row; Save writes the layout (and the filter file
// beside the cache file) back. The main window owns one frame for the
// program's lifetime and hands it a cube's ID each time; the frame reads the
// cube's record from the host's list by that ID whenever it needs it, so a
// refill of the list leaves it nothing to re-point.
//
// Decisions taken here:
// - The cache file is written through a temporary file renamed into place,
//   so a reader (the cube service) sees the old file or the new one, never
//   a torn one. While another program holds the existing file locked, the
//   frame waits (CacheWaitLimitMs, 30 s; the progress window offers Cancel);
//   then, or when cancelled, ErrorInternalError is shown and no cache file
//   is written.
// - A user whose group may not edit cubes writes neither the cache file nor
//   FilterExpression nor the layout; the save questions are not asked.
// - A failed save keeps SliceChanged set, so closing asks again. A cube
//   whose row has gone from the repository is a failed save that says so.
// - Save writes the layout only while the cube's row still holds the one the
//   frame loaded (workspace/layout_save.h): when another program (the cube
//   service, another desktop) saved one meanwhile, ErrorSavingCube says so,
//   the frame keeps its layout, and a second Save replaces the other one.
// - A cache file that does not read leaves the cube closed and its outputs
//   off, with ErrorInternalError and the reason; Process writes it again.
// - The layout that opening restores asks no save question when opening
//   processes the cube at once (no caching).
// - The probe's error follows ErrorCubeFieldsInvalid on a line of its own
//   (the platform keeps no stack trace). The probe's statement is closed
//   once the fields are read, so it keeps no read lock on a file the
//   repository shares.
// - The slice of an opened cube (workspace/cube_open.h's NewCubeSlice)
//   shows the grand totals and the totals of the fields after their
//   members, its other settings the slice's defaults.
//
// The outputs (exports, report, chart, measures) of the same frame run from
// its actions (Action("actExportToExcel") and the others) over the slice of
// the cube that is open (TCubeOutputs). Their enabled states follow
// UpdateActions.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/component.h"
#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/widgets/form.h"
#include "workspace/cube_open.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QToolBar;
class QToolButton;
class TCubeInfo;
class TCubeInfoList;
class TCubeOutputs;
class TDatabaseInfo;
class TDesktop;
class TProgressForm;
class TplxCube;
class TplxFilterManager;
class TplxSlice;
namespace views::widgets {
class TPivotGridView;
}

// What the frame uses of the window that holds it, and the only way it
// reaches other windows: the repository's cube table, the cube list that
// window fills from it, and the settings dialog.
struct TCubeEditorHost {
  plat::db::Table* CubeInfosTable = nullptr;
  TCubeInfoList* CubeList = nullptr;
  std::function<void()> FillCubeInfoList;
  std::function<void()> ShowSettingsDialog;
};

class TCubeEditorEx : public QWidget {
  Q_OBJECT

 public:
  TCubeEditorEx(TDesktop& Desktop, TCubeEditorHost Host, QWidget* Parent = nullptr);
  ~TCubeEditorEx() override;

  // Opens the cube of the host's list with that ID (an ID the list does not
  // have is reported) with the connection settings of the fact data. The
  // result carries nothing.
  int Show(TDatabaseInfo* DatabaseInfo, const std::string& CubeID);
  // Asks to save a changed layout, closes the cube, frees the fact
  // connection, hides the frame and calls OnCloseNotify.
  void Close();
  // The caption's width follows the frame's.
  void AdjustPosition();
  // The text of the caption label on the frame's title bar.
  void SetCubeCaption(const QString& Caption);
  // Whether an active data set has a row whose KeyField text equals Value,
  // letter case ignored; walks from the first row.
  static bool FindRecord(plat::db::DataSet& ds, const std::string& KeyField,
                         const std::string& Value);

  std::function<void(QObject* Sender)> OnCloseNotify;
  std::function<void(QObject* Sender)> OnProcessComplete;

  // ---- what the outputs and tests use
  plat::widgets::TActionList& Actions() const { return *FActions; }
  QAction* Action(const char* Name) const;
  TplxCube* Cube() const { return plCube; }
  TplxSlice* Slice() const { return plSlice.get(); }
  TplxFilterManager* FilterManager() const { return plxFilterManager1.get(); }
  views::widgets::TPivotGridView* Grid() const { return plGrid; }
  // The record of the open cube in the host's list (nothing when the list
  // has it no more, or no cube is open).
  const TCubeInfo* CubeInfo() const;
  TProgressForm& Progress() const { return *FProgress; }
  TCubeOutputs& Outputs() const { return *FOutputs; }
  plat::db::Query* FactQuery() const { return FChain->FactQuery(); }
  bool CubeIsActive() const { return FCubeIsActive; }
  bool IsSliceChanged() const { return FSliceChanged; }
  bool IsInvalidSqlQuery() const { return FInvalidSqlQuery; }
  // The stored part the reader refused ("stored layout", "filter file "
  // and its name); empty when none was.
  const std::string& RefusedPart() const { return FRefusedPart; }
  const std::string& CubeFileCache() const { return FCubeFileCache; }
  const std::string& BaseQuery() const { return FBaseQuery; }
  // How long SaveCubeToCache waits for a locked cache file.
  int CacheWaitLimitMs = 30000;

  // ---- handlers no control of the frame is bound to
  void FrameResize() { AdjustPosition(); }
  // Save follows a changed layout of a cube whose query reads.
  void plCubeCubeChanged();
  // Close's save question and cube closing; the frame stays as it is.
  void FormCloseQuery();
  void ToolButton1Click() {}
  // Closes the cube (with its save question) and ends the program.
  void actExitExecute();
  // The settings dialog, modal (through the host).
  void actConfigurationExecute();

  // ---- the operations behind the actions
  void actProcessCubeExecute();
  void SaveCube();
  void ProcessCube();
  void ClearDateFilter();
  void UpdateActions();

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void BuildWidgets();
  void NewCubeComponents();
  // The save question for a changed layout, and the cube closed with its
  // fact connection freed.
  void CloseCubeData();
  void ProbeFactFields();
  void RestoreDateFilter();
  void LoadCubeFromCache();
  void SaveCubeToCache();
  // The stored layout into the slice with its filter file; false when none
  // is stored or the reader refuses it. A refused layout or filter file is
  // told once per opening, and FRefusedPart keeps Save from replacing it; a
  // layout read without its filter file counts as restored.
  bool RestoreSliceLayout();
  bool WaitForCacheFile();
  bool CanEditCubes() const;
  // The AutoID of the open cube's row, found by its name as both programs
  // find it; 0 when it is gone or no cube is open.
  void plSliceChanged();
  std::string DateText(const QDateTimeEdit* Edit) const;

  TDesktop& FDesktop;
  TCubeEditorHost FHost;

  std::string FBaseQuery;
  std::string FDateFilter;
  // The stored layout the slice was last loaded from or saved as: a save
  // takes effect only while the cube's row still holds it.
  std::vector<std::uint8_t> FLayoutBase;
  // The open cube's ID, kept when a refilled list has its record no more.
  std::string FCubeID;
  // The AutoID of the row the open cube was listed from: what Save and
  // Process write into, while the row bears FCubeID.
  std::int64_t FCubeAutoID = 0;
  TDatabaseInfo* FDatabaseInfo = nullptr;
  bool FCubeIsActive = false;
  bool FSliceChanged = false;
  std::string FCubeFileCache;
  bool FInvalidSqlQuery = false;
  // The stored layout or the filter file the reader refused (damaged, of an
  // unknown form, beyond its bounds), as ECubeLayoutError::Part names it:
  // the user has been told, and no Save replaces either.
  std::string FRefusedPart;

  // The cube and what fills it; plCube is its cube.
  std::unique_ptr<TCubeChain> FChain;
  TplxCube* plCube = nullptr;
  TplxOwned<TplxFilterManager> plxFilterManager1;
  TplxOwned<TplxSlice> plSlice;
  std::unique_ptr<TProgressForm> FProgress;
  TCubeOutputs* FOutputs = nullptr;

  plat::widgets::TActionList* FActions = nullptr;
  views::widgets::TPivotGridView* plGrid = nullptr;
  QToolBar* tlbTitle = nullptr;
  QLabel* lblCubeCaption = nullptr;
  QToolButton* btnClose = nullptr;
  QToolBar* tlbMainToolbar = nullptr;
  QToolButton* btnSaveCube = nullptr;
  QToolButton* btnShowReport = nullptr;
  QToolButton* btnShowChart = nullptr;
  QToolButton* btnExport = nullptr;
  QToolButton* btnFields = nullptr;
  QToolButton* btnEditMeasures = nullptr;
  QToolButton* btnOpenCube = nullptr;
  QCheckBox* chkDateFilter = nullptr;
  QGroupBox* grpDateFilterExpression = nullptr;
  QComboBox* cmbDateFilter = nullptr;
  QDateTimeEdit* dtpFromDate = nullptr;
  QDateTimeEdit* dtpToDate = nullptr;
};
