#pragma once
// The cube: a list of master fields, one dictionary of distinct values per
// field and a row store whose cells point at dictionary nodes. It loads from
// a data source, appends further rows, rebuilds itself on refresh, edits its
// fields (calculated fields, date and time parts, attributes) and announces
// every change to its listeners through change brackets.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/alerts.h"
#include "engine/cube/base/component.h"
#include "engine/cube/base/formats.h"
#include "engine/cube/base/script_string_list.h"
#include "engine/cube/cube_time_stat.h"
#include "engine/cube/fields/cube_fields.h"
#include "engine/cube/fields/field_hooks.h"
#include "engine/cube/file/slices_manager.h"
#include "engine/cube/filters/filter_cube.h"
#include "engine/cube/source/source_holder.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

class TplxCubeSourceField;
class TplxSplitManager;
class TplxDataSource;
class TplxFilterManager;
class TplxCubeContent;
class TplxXMLDocument;
class TplxXMLItem;
class TplxRowPipeline;
struct TplxLoadColumn;
class TplxRawValue;

PLX_ENUM(TplxCubeState, std::uint8_t, plst_NotActive, plst_LoadingData, plst_AppendingData,
         plst_Active);
PLX_ENUM(TplxCubeSource, std::uint8_t, plcs_None, plcs_DataSource, plcs_CubeFile, plcs_CubeStream);
PLX_ENUM(TCompressionLevel, std::uint8_t, clNone, clFastest, clDefault, clMax);

class TplxCube;

using TplxCubeNotifyEvent = std::function<void(TplxCube* Sender)>;
using TplxProgressEvent =
    std::function<void(TplxCube* Sender, TplxProgressType AProgressType, std::int32_t AProgress)>;
using TplxGetCalcValueEvent =
    std::function<bool(TplxCube* ACube, const std::string& AFieldName,
                       TplxSourceRecord& ASourceRecord, plat::Variant& AValue)>;
using TplxCubeGetCustomAttributeValueEvent = std::function<bool(
    TplxCube* Sender, const std::string& AMasterFieldName, const std::string& AAttributeName,
    const plat::Variant& AMasterValue, plat::Variant& AAttributeValue)>;

// The field handle of filters and alerts is the cube's own field object.
inline TplxCubeField* plxCubeFieldOf(TplxCommonField* AField) {
  return AField;
}
inline TplxCommonField* plxCommonFieldOf(TplxCubeField* AField) {
  return static_cast<TplxCommonField*>(AField);
}
inline const TplxCommonField* plxCommonFieldOf(const TplxCubeField* AField) {
  return static_cast<const TplxCommonField*>(AField);
}

class TplxCube : public TplxComponent, public TplxCubeHook, public TplxFilterCube {
 public:
  explicit TplxCube(TComponent* AOwner);
  ~TplxCube() override;

  // ---- lifecycle
  void Open();
  void Close();
  void Refresh(bool SaveFilters);
  void AppendData();
  void Loaded() override;

  // ---- field editing
  void AddCFields(const std::vector<TplxCFieldProperties>& ACFieldsProperties);
  void DeleteField(const std::string& AFieldName);
  void DeleteFieldAt(std::int32_t AFieldIndex);
  void AddDatePath(TplxCommonUVField* AField, TplxDateType ADatePath);
  void RemoveDatePath(TplxCommonUVField* AField, TplxDateType ADatePath);
  void SetDatePaths(std::int32_t AFieldIndex, TplxDateTypes ADatePaths);
  void AddTimePath(TplxCommonUVField* AField, TplxTimeType ATimePath);
  void RemoveTimePath(TplxCommonUVField* AField, TplxTimeType ATimePath);
  void SetTimePaths(std::int32_t AFieldIndex, TplxTimeTypes ATimePaths);
  void AddAttribute(TplxCommonUVField* AField, const TplxFieldProperties& AFieldProperties);
  void RemoveAttribute(TplxCommonUVField* AField, const std::string& AName);
  void RemoveAttribute(TplxCommonUVField* AField, std::int32_t AAttributeIndex);

  // ---- groups of the fields
  void SaveGroupsToXMLItem(TplxXMLItem& AItem, bool AOnlyForNotSavedFields);
  bool LoadGroupsFromXMLItem(TplxXMLItem& AItem, bool AClearGroups);
  void SaveGroupsToXML(TplxXMLDocument& ADoc);
  bool LoadGroupsFromXML(TplxXMLDocument& ADoc);
  void SaveGroupsToStream(plat::Stream& AStream);
  void SaveGroupsToFile(const std::string& AFileName);
  bool LoadGroupsFromStream(plat::Stream& AStream);
  bool LoadGroupsFromFile(const std::string& AFileName);
  void ClearGroups();

  // ---- change brackets
  void StartChange() override;
  void StopChange(TplxChangesInCube AChanges, std::int32_t AFieldIndex,
                  TplxCommonUVField* AMasterField, std::int32_t ASplitFieldIndex);
  // A bracket closed with no kinds of its own.
  void StopChange() override { StopChange({}, -1, nullptr, -1); }
  // A field's group manager closes with its kinds and the field's index.
  void StopFieldChange(TplxChangesInCube AChanges, std::int32_t AFieldIndex) override {
    StopChange(AChanges, AFieldIndex, nullptr, -1);
  }

  bool GetCustomAttributeValue(const std::string& AMasterFieldName,
                               const std::string& AAttributeName, const plat::Variant& AMasterValue,
                               plat::Variant& AAttributeValue);

  // ---- TplxCubeHook
  TplxMasterFields* Fields() const override { return FFields.get(); }
  TplxSourceHolder* SourceHolder() const override { return FSourceHolder.get(); }
  bool Appending() const override { return FCubeState == plst_AppendingData; }
  // Dictionaries of one load may sort on several threads at once.
  void AddSortTime(std::uint32_t AMilliseconds) override {
    std::atomic_ref<std::uint32_t>(FTimeStat.SortTime).fetch_add(AMilliseconds);
  }
  const TplxFormat* DefaultDisplayFormat(TplxDataType ADataType) const override;
  TplxDateTimeConsts DateTimeConsts() const override {
    return {FDayOfWeekISO8601, FWeekNumberISO8601};
  }
  void UpdateDisplayLabel(TplxCommonField* AField, const std::string& ANewLabel) override;
  bool GetCalcValue(const std::string& AFieldName, TplxSourceRecord& ASourceRecord,
                    plat::Variant& AValue) override;
  std::unique_ptr<TplxCommonDataLoader> NewDataLoader(TplxCommonUVField& AField,
                                                      TplxDataLoaderType AType) override;
  std::unique_ptr<TplxUVSplitHook> NewSplitManager(TplxCommonField& AField,
                                                   TplxBaseUniqueValues& AUV) override;
  // An attribute read from a cube stream: an attribute dictionary over its
  // master's, which joins the master's attributes manager when the schema
  // names it.
  std::unique_ptr<TplxBaseUniqueValues> NewAttributeUniqueValues(
      TplxAttributeField& AField) override;
  void AddAttributeSaved(TplxCommonUVField& AMaster, TplxCommonUVField& AField) override;

  // ---- TplxFilterCube
  TplxComponent* CubeComponent() override { return this; }
  bool CubeActive() const override { return Active(); }
  std::int32_t CubeRecordsCount() const override;
  std::int32_t CubeFieldCount() const override { return FFields->Count(); }
  TplxCubeField* CubeField(std::int32_t AIndex) const override;
  std::int32_t SubFieldCount(const TplxCubeField* AField) const override;
  TplxCubeField* SubField(const TplxCubeField* AField, std::int32_t AIndex) const override;
  std::string FieldName(const TplxCubeField* AField) const override;
  TplxFilterFieldKind FieldKind(const TplxCubeField* AField) const override;
  TplxVarType FieldVarType(const TplxCubeField* AField) const override;
  std::int32_t FieldUVCount(const TplxCubeField* AField) const override;
  std::int32_t FieldUVIndex(const TplxCubeField* AField,
                            const plat::Variant& AValue) const override;
  plat::Variant FieldUValue(const TplxCubeField* AField, std::int32_t AIndex) const override;
  bool FieldUVIsNull(const TplxCubeField* AField, std::int32_t AIndex) const override;
  std::int32_t UniqueValueIndex(std::int32_t ARow, const TplxCubeField* AField) const override;

  // ---- TplxComponent
  plat::StringList* GetCommonScript() override { return FCommonScript.get(); }
  void SetDefaults() override;
  std::uint64_t GetCommonScriptChangedTick() override;

  // ---- properties
  bool Active() const { return FCubeState == plst_Active; }
  void SetActive(bool Value);
  TplxDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TplxDataSource* Value);
  const std::string& CubeFile() const { return FCubeFile; }
  void SetCubeFile(const std::string& Value) { FCubeFile = Value; }
  TplxCubeSource CubeSource() const { return FCubeSource; }
  void SetCubeSource(TplxCubeSource Value) { FCubeSource = Value; }
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  const std::string& Description() const { return FDescription; }
  void SetDescription(const std::string& Value) { FDescription = Value; }
  bool SkipFieldsWithError() const { return FSkipFieldsWithError; }
  void SetSkipFieldsWithError(bool Value) { FSkipFieldsWithError = Value; }
  TCompressionLevel CubeFileCompressionLevel() const { return FCubeFileCompressionLevel; }
  void SetCubeFileCompressionLevel(TCompressionLevel Value) { FCubeFileCompressionLevel = Value; }
  bool DayOfWeekISO8601() const { return FDayOfWeekISO8601; }
  void SetDayOfWeekISO8601(bool Value) { FDayOfWeekISO8601 = Value; }
  bool WeekNumberISO8601() const { return FWeekNumberISO8601; }
  void SetWeekNumberISO8601(bool Value) { FWeekNumberISO8601 = Value; }
  TplxDefaultFormat* Formats() const { return FFormat.get(); }
  void SetFormats(const TplxDefaultFormat& Value) { FFormat->Assign(Value); }
  plat::Stream* CubeStream() const { return FCubeStream; }
  void SetCubeStream(plat::Stream* Value) { FCubeStream = Value; }
  bool CubeLock() const { return FCubeLock; }
  void SetCubeLock(bool Value) { FCubeLock = Value; }
  TplxCubeState CubeState() const { return FCubeState; }
  TplxSlicesManager* SlicesManager() const { return FSlicesManager.get(); }
  const TplxCubeTimeStat& TimeStat() const { return FTimeStat; }
  const TplxCubeTimeStat& TimeStatStart() const { return FTimeStatStart; }
  // Threads a load from the data source may use, the caller's included:
  // 0 as many as the machine has cores, 1 the caller's thread alone. The
  // caller's thread reads the rows and hands each worker its columns'
  // values as the driver views them (a wide text unfinished, a value of
  // another type unconverted); each worker owns some fields' dictionaries,
  // makes the cube's form of its values and takes them in, and at the end
  // the dictionaries are sorted, largest first, on whichever worker is
  // free. The fields whose dictionaries feed attributes, and everything a
  // caller sees (progress, events, errors), stay on the caller's thread.
  std::int32_t LoadThreads() const { return FLoadThreads; }
  void SetLoadThreads(std::int32_t Value) { FLoadThreads = Value < 0 ? 0 : Value; }

  // ---- events
  TplxCubeNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TplxProgressEvent OnProgressStart, OnProgress, OnProgressStop;
  TplxGetCalcValueEvent OnGetCalcValue;
  TplxCubeGetCustomAttributeValueEvent OnGetCustomAttributeValue;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  friend class TplxCubeBracket;
  // Attribute changes, reference walks and their statistics.
  friend class TplxCubeSplitLink;

  // Leaves a bracket that an error interrupted, without an alert.
  void AbandonChange();

  // Loading (AAppend false) or appending from the data source.
  void ReadDataSource(bool AAppend);
  // Tests the open data source (raises its message) and gives the source
  // fields to make or link cube fields of; the links live until the loaders go.
  std::vector<TplxCubeSourceField*> TestedSourceFields();
  bool OpenDataSource();
  void CloseDataSource();
  void LoadData();
  void LoadAppendingData();
  void ReadRows(bool AAppend);
  // The value of a column read from the data set, in the cube's type.
  void ConvertValue(const TplxLoadColumn& AColumn, TplxRawValue& AValue);
  // Worker threads that take in the rows' values, or none for the caller's
  // thread alone.
  std::unique_ptr<TplxRowPipeline> NewRowPipeline(std::vector<TplxLoadColumn>& AColumns,
                                                  bool ASortAtEnd);
  // How computed cells reach their dictionaries: collected and sorted once at
  // the end (Load), merged in once after the rows (Append), or each put in its
  // sorted place at once (InPlace).
  enum class TComputePhase : std::uint8_t { Load, Append, InPlace };
  // Computes, by their loaders, the cells from row AFirstRow on of the master
  // fields calculated after all others (AAfterAll) or of the rest; with
  // ANotSavedOnly only of the fields a cube file does not hold.
  void ComputeFields(bool AAfterAll, bool ANotSavedOnly, std::int32_t AFirstRow,
                     TComputePhase APhase);
  void CalculateAfterAllFields(std::int32_t AFirstRow, bool ALoadPhase) {
    ComputeFields(true, false, AFirstRow, ALoadPhase ? TComputePhase::Load : TComputePhase::Append);
  }
  // Back to ARows rows, without the dictionary entries the append added.
  void RollBackAppend(std::int32_t ARows);
  // ASorted: the value sort and SetIndex are done already.
  void FinishLoadedField(TplxBaseUniqueValues& AUV, bool ASorted);
  // Ends a load: loaders and source-field links go.
  void DropLoaders();
  void FireProgress(const TplxProgressEvent& AEvent, std::int32_t AProgress);
  void SendDirect(TplxChangesInCube AChanges);
  // The master field is one of this cube's; otherwise the alert names none.
  bool IsOwnMasterField(const TplxCommonUVField* AField) const;
  TplxSplitManager* SplitManagerOf(TplxCommonUVField* AField) const;

  TplxDataSource* FDataSource = nullptr;
  std::unique_ptr<TplxMasterFields> FFields;
  std::unique_ptr<TplxSourceHolder> FSourceHolder;
  std::unique_ptr<TplxSlicesManager> FSlicesManager;
  TplxCubeTimeStat FTimeStat;
  TplxCubeTimeStat FTimeStatStart;
  TplxCubeSource FCubeSource = plcs_None;
  std::string FCubeFile;
  plat::Stream* FCubeStream = nullptr;
  TplxCubeState FCubeState = plst_NotActive;
  std::string FDescription;
  std::string FCaption;
  bool FLoadActive = false;
  bool FSkipFieldsWithError = false;
  bool FCubeLock = false;
  bool FDayOfWeekISO8601 = true;
  bool FWeekNumberISO8601 = true;
  TplxChangesInCube FChanges;
  std::unique_ptr<TplxDefaultFormat> FFormat;
  std::unique_ptr<TplxScriptStringList> FCommonScript;
  TCompressionLevel FCubeFileCompressionLevel = clMax;
  std::vector<std::unique_ptr<TplxCubeSourceField>> FSourceFieldLinks;
  std::int32_t FLoadThreads = 0;
  bool FTrackAppend = false;
  std::vector<std::pair<TplxBaseUniqueValues*, TplxCommonUV*>> FAppendAdded;

  // ---- cube file
 public:
  // Reloads the cube from the file or stream; Active afterwards. The cube's
  // own source settings are restored in every case.
  bool LoadFromFile(const std::string& AFileName);
  bool LoadFromStream(plat::Stream& AStream);
  // Appends the rows of a cube file of the same schema; Active afterwards.
  bool AppendFromFile(const std::string& AFileName);
  bool AppendFromStream(plat::Stream& AStream);
  // Writes the cube (with AFilter only the rows it lets through). A file is
  // written through a temporary file renamed over the old one.
  void SaveToFile(const std::string& AFileName, TplxFilterManager* AFilter = nullptr);
  void SaveToStream(plat::Stream& AStream, TCompressionLevel ACompressionLevel,
                    TplxFilterManager* AFilter = nullptr);
  // Set only while the cube is written.
  TplxFilterManager* SaveFilter() const { return FSaveFilter; }
  // Per legacy field record of the last legacy file read, the field made of it.
  const std::vector<TplxCommonField*>& OldLoadedFields() const { return FOldLoadedFields; }
  // Why the last cube file or stream read or append did not load; empty after one that did.
  const std::string& CubeFileError() const { return FCubeFileError; }

  // TplxCubeHook: fields read from a schema document or a legacy file.
  void AddOldSavedField(TplxCommonField* AField) override;
  void AddDatePathSaved(TplxCommonUVField& AMaster, TplxCommonDatePathField& AField) override;
  void AddTimePathSaved(TplxCommonUVField& AMaster, TplxCommonTimePathField& AField) override;

 private:
  friend class TplxCubeContent;
  // Open and AppendData for plcs_CubeFile and plcs_CubeStream.
  void ReadCubeSource(bool AAppend);
  void ReadCubeFile();
  void AppendCubeFile();

  TplxFilterManager* FSaveFilter = nullptr;
  std::vector<TplxCommonField*> FOldLoadedFields;
  std::string FCubeFileError;
};
