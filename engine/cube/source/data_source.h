#pragma once
// Where a cube's rows come from: the fact data set, the reference data sets
// of its attributes, and the source fields that say how columns become cube
// fields. The data source opens what the description needs and closes again
// only what it opened itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/cube/base/component.h"
#include "engine/cube/base/types.h"
#include "engine/cube/source/engine_data_sets.h"
#include "engine/cube/source/source_fields.h"
#include "platform/rtl/variant.h"

class TplxDataSource;

using TplxGetCustomAttributeValue = std::function<bool(
    TplxDataSource* Sender, const std::string& AMasterFieldName, const std::string& ASplitPathName,
    const plat::Variant& AMasterValue, plat::Variant& ASplitPathValue)>;
using TplxGetCustomValue = std::function<bool(
    TplxDataSource* Sender, const std::string& ACubeFieldName, plat::Variant& AValue)>;

class TplxDataSource : public TComponent {
 public:
  explicit TplxDataSource(TComponent* AOwner);
  ~TplxDataSource() override;

  std::string Version() const { return "2.5.4"; }
  void SetVersion(const std::string&) {}

  // Milliseconds of the last Open spent inside the data sets' own opening,
  // the rest of that Open, and the last Close's time in the data sets.
  std::uint32_t DBOpenTime() const { return FDBOpenTime; }
  std::uint32_t OpenTime() const { return FOpenTime; }
  std::uint32_t DBCloseTime() const { return FDBCloseTime; }

  TplxDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TplxDataSet* Value);
  TplxSourceFields* Fields() const { return FFields.get(); }
  void SetFields(const TplxSourceFields& Value);
  TplxDateTypes DefaultDateSplitPaths() const { return FDefaultDateSplitPaths; }
  // odt_None / ott_None are never members.
  void SetDefaultDateSplitPaths(TplxDateTypes Value);
  TplxTimeTypes DefaultTimeSplitPaths() const { return FDefaultTimeSplitPaths; }
  void SetDefaultTimeSplitPaths(TplxTimeTypes Value);
  bool UseOnlyVisibleFields() const { return FUseOnlyVisibleFields; }
  void SetUseOnlyVisibleFields(bool Value) { FUseOnlyVisibleFields = Value; }
  const TplxGetCustomAttributeValue& OnGetCustomAttributeValue() const {
    return FOnGetCustomAttributeValue;
  }
  void SetOnGetCustomAttributeValue(TplxGetCustomAttributeValue Value) {
    FOnGetCustomAttributeValue = std::move(Value);
  }
  const TplxGetCustomValue& OnGetCustomValue() const { return FOnGetCustomValue; }
  void SetOnGetCustomValue(TplxGetCustomValue Value) { FOnGetCustomValue = std::move(Value); }

  // Opens every data set the description needs that is not open yet. False
  // when the description names no usable data sets. An error of a data set
  // (an SQL error) reaches the caller with its text, after the data sets this
  // call opened are closed again.
  bool Open();
  // Closes the data sets the last Open opened; those that were open before
  // stay open. The first error of a data set's Close is raised after all were
  // handled.
  void Close();
  // Checks that the fact data set and every reference attribute's data set
  // can be used; on success AList (when given) receives them in open order.
  bool TestDataSet(std::string& ErrorMessage, std::vector<TplxDataSet*>* AList);
  // Checks the whole description; problems are lines of ErrorMessage, each
  // ended by ";" and CR LF.
  bool Test(std::string& ErrorMessage, bool SkipFieldsWithError);
  // Replaces the source fields by one reference field per loadable column.
  void AddFields();
  void DeleteFields();
  // Binds the data fields to their columns; Loaded binds reference fields
  // whose test has not passed too.
  void InitFields(bool Loaded);
  void Loaded() override;

  bool GetCustomValue(const std::string& CubeFieldName, plat::Variant& Value);
  bool GetCustomAttributeValue(const std::string& MasterFieldName, const std::string& SplitPathName,
                               const plat::Variant& MasterValue, plat::Variant& SplitPathValue);

  // Reference attributes register the data set they read here.
  void WatchDataSet(TplxDataSet* ADataSet);

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  std::uint32_t FDBOpenTime = 0;
  std::uint32_t FOpenTime = 0;
  std::uint32_t FDBCloseTime = 0;
  TplxDataSet* FDataSet = nullptr;
  std::unique_ptr<TplxSourceFields> FFields;
  // The data sets the current open touched, in order, and whether each was
  // already active then; none outside an Open .. Close.
  std::unique_ptr<std::vector<TplxDataSet*>> FDataSetList;
  std::vector<bool> FDataSetActived;
  TplxGetCustomAttributeValue FOnGetCustomAttributeValue;
  TplxGetCustomValue FOnGetCustomValue;
  TplxDateTypes FDefaultDateSplitPaths;
  TplxTimeTypes FDefaultTimeSplitPaths;
  bool FUseOnlyVisibleFields = false;
};
