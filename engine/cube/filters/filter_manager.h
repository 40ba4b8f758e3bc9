#pragma once
// The filter manager: the filters of one slice context over one cube, turned
// into a verdict per row (a bitmap of filtered rows and the maps between all
// rows and the rows that pass). It listens to its cube and alerts the slices
// that listen to it; it saves and loads its filters as the "filters" document.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cube/base/alerts.h"
#include "engine/cube/base/component.h"
#include "engine/cube/filters/field_filters.h"
#include "engine/cube/filters/filter_cube.h"
#include "engine/cube/filters/filters.h"
#include "engine/cube/filters/row_bitmap.h"

class TplxXMLDocument;
class TplxXMLItem;

namespace plat {
class Stream;
}

// The most values one "filters" document may list (the "value" elements of
// all its fields together): a document that holds more is refused before
// anything of it is read.
inline constexpr std::int32_t cplMaxFilterDocumentValues = 100000;

class TplxFilterManager : public TplxComponent {
 public:
  explicit TplxFilterManager(TComponent* AOwner);
  ~TplxFilterManager() override;

  TplxFilterCube* Cube() const { return FCube; }
  void SetCube(TplxFilterCube* Value);

  void Open();
  void Close();
  bool Opened() const { return FOpened; }
  void CalcFilter();

  std::int32_t RecCount() const { return FRows.RecCount(); }
  std::int32_t GoodRecCount() const { return FRows.GoodRecCount(); }
  std::int32_t FilterRecCount() const { return FRows.FilterRecCount(); }
  std::int32_t FieldCount() const { return FFieldCount; }
  std::int32_t GetGoodIndex(std::int32_t ARecIndex) const { return FRows.GetGoodIndex(ARecIndex); }
  std::int32_t GetAbsIndex(std::int32_t AGoodIndex) const { return FRows.GetAbsIndex(AGoodIndex); }
  bool GetRecFilter(std::int32_t ARecIndex) const { return FRows.GetRecFilter(ARecIndex); }
  bool RecFilter(std::int32_t ARecIndex) const { return GetRecFilter(ARecIndex); }
  // Whether the bitmap and the maps exist.
  bool HasRowMaps() const { return FRows.HasMaps(); }

  std::int32_t FilterCount() const { return FFilters.Count(); }
  TplxFilter* GetFilter(std::int32_t Index) const { return FFilters.Items(Index); }
  TplxUVFilter* GetUVFilter() const { return static_cast<TplxUVFilter*>(FFilters.Items(0)); }
  bool GetActiveFilter(std::int32_t Index) const { return GetFilter(Index)->Active(); }
  void SetActiveFilter(std::int32_t Index, bool Value) { GetFilter(Index)->SetActive(Value); }
  TplxFilter* GetFilterByName(const std::string& AName) const;
  std::int32_t GetFilterIndexByName(const std::string& AName) const;

  // -1 when a filter of that name exists; else the new filter's position.
  std::int32_t CreateEventFilter(const std::string& AName, const std::string& ACaption);
  std::int32_t CreateScriptFilter(const std::string& AName, const std::string& ACaption,
                                  const std::string& AScript);
  std::int32_t CreateExpressionFilter(const std::string& AName, const std::string& ACaption,
                                      const std::string& AExpression);
  // The unique-values filter stays.
  void DeleteFilter(const std::string& AName);
  void ResetAllFilters();

  // The transaction over all filters. End and roll-back leave a field's own
  // transaction to that field.
  void BeginUpdate();
  void EndUpdate();
  void RollBack();
  bool Updating() const { return FUpdating; }
  void SetUpdating(bool Value) { FUpdating = Value; }
  // The bitmap whose field transaction is open; none for the transaction
  // over all filters or when none is open.
  TplxNewFilterArray* FieldTransaction() const { return FFieldTransaction; }
  void SetFieldTransaction(TplxNewFilterArray* Value) { FFieldTransaction = Value; }
  // Drops kinds gathered in the open bracket (roll-backs).
  void RemoveChanges(TplxChangesInFilters AChanges) { FChanges -= AChanges; }
  TplxChangesInFilters GatheredChanges() const { return FChanges; }

  // The change bracket.
  void StopChange(TplxChangesInFilters AChanges);
  void StartChangeExt() { StartChange(); }
  void StopChangeExt(TplxChangesInFilters AChanges, std::int32_t /*AIndex*/) {
    StopChange(AChanges);
  }

  bool OnlyAvailableSupport() const { return FOnlyAvailableSupport; }
  void SetOnlyAvailableSupport(bool Value);
  bool StoreEnabledValues() const { return FStoreEnabledValues; }
  void SetStoreEnabledValues(bool Value) { FStoreEnabledValues = Value; }

  // The "filters" document. LoadFromXMLItem raises plat::Error, with the
  // filters as they were, for a document of more values than
  // cplMaxFilterDocumentValues.
  void SaveToXMLItem(TplxXMLItem& AItem);
  bool LoadFromXMLItem(const TplxXMLItem& AItem);
  void SaveToXML(TplxXMLDocument& ADocument);
  bool LoadFromXML(const TplxXMLDocument& ADocument);
  void SaveToStream(plat::Stream& AStream);
  bool LoadFromStream(plat::Stream& AStream);
  // Replaces the file as a whole.
  void SaveToFile(const std::string& AFileName);
  bool LoadFromFile(const std::string& AFileName);

  plat::StringList* GetCommonScript() override;
  std::uint64_t GetCommonScriptChangedTick() override;

  bool ExecuteAction(TplxAction* AAction) override;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  std::int32_t AddFilter(std::unique_ptr<TplxFilter> AFilter);
  void CubeChanged(TplxAction* AAction);
  void FieldListChanged(const TplxCubeChangeAlert& AAlert);
  void ReOpen();
  // Rolls an open transaction back and closes its bracket without an alert
  // of its own: the filter tree it began on is about to go.
  void AbortTransaction();
  void SendAlert(TplxChangesInFilters& AGathered);

  TplxFilterCube* FCube = nullptr;
  // The cube as a component, kept so that its end can be recognised even
  // while it is being torn down.
  TplxComponent* FCubeComponent = nullptr;
  TplxRowFilter FRows;
  TplxFilters FFilters;
  std::int32_t FFieldCount = 0;
  TplxChangesInFilters FChanges;
  bool FUpdating = false;
  TplxNewFilterArray* FFieldTransaction = nullptr;
  bool FStoreEnabledValues = false;
  bool FOpened = false;
  bool FOnlyAvailableSupport = true;
};
