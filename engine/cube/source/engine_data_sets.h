#pragma once
// Row sources of the engine. A cube reads its rows through a TplxDataSet: a
// wrapper of a platform data set (TplxDBDataSet, which can also walk several
// platform data sets one after another) or a set whose every operation is an
// application event (TplxUserDataSet).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cube/base/component.h"
#include "engine/cube/source/field_class.h"
#include "platform/db/data_set.h"
#include "platform/db/field_type.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/variant.h"

// One column as a row source describes it.
struct TplxDataFieldPropery {
  std::string FieldName;
  std::string DisplayLabel;
  std::int32_t Index = -1;  // -1: no such column
  std::int32_t Size = 0;
  bool Visible = false;
  plat::db::FieldType FieldType = plat::db::FieldType::ftUnknown;
};

// How a column of a platform data set is read (plFieldClassCategory over the
// platform's field classes).
TplxFieldClassCategory plFieldClassCategory(const plat::db::Field& AField,
                                            bool AUseGetDataInInheritedClasses);

class TplxDBDataSet;

class TplxDataSet : public TComponent {
 public:
  explicit TplxDataSet(TComponent* AOwner) : TComponent(AOwner) {}

  // This set as a wrapper of platform data sets, else nullptr (cheaper than
  // a cast for readers that ask once per value).
  virtual TplxDBDataSet* AsDBDataSet() { return nullptr; }

  std::string Version() const { return "2.5.4"; }
  void SetVersion(const std::string&) {}

  virtual void GetFieldNames(plat::StringList& List) = 0;
  virtual bool FieldExists(const std::string& DataFieldName) = 0;
  // True when the object can serve as a row source.
  virtual bool AssignedDataSet() = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() = 0;
  virtual bool Active() = 0;
  virtual std::int32_t FieldCount() { return 0; }
  virtual TplxDataFieldPropery DataFieldAt(std::int32_t FieldIndex) = 0;
  virtual TplxDataFieldPropery DataFieldByName(const std::string& FieldName) = 0;
  virtual TplxFieldClassCategory DataFieldClassCategoryAt(std::int32_t FieldIndex) = 0;
  virtual TplxFieldClassCategory DataFieldClassCategoryByName(const std::string& FieldName) = 0;
};

// Supplies the next platform data set of a chain in ADataSet; false (or no
// data set) ends the chain.
using TplxGetNextDatasetEvent =
    std::function<bool(TplxDBDataSet* Sender, plat::db::DataSet*& ADataSet)>;

class TplxDBDataSet : public TplxDataSet {
 public:
  explicit TplxDBDataSet(TComponent* AOwner) : TplxDataSet(AOwner) {}
  ~TplxDBDataSet() override;

  TplxDBDataSet* AsDBDataSet() override { return this; }

  // The current platform data set (a chained one while the walk is in it).
  plat::db::DataSet* DataSet() const { return FDataSet; }
  void SetDataSet(plat::db::DataSet* Value);
  bool UseGetDataInInheritedClasses() const { return FUseGetDataInInheritedClasses; }
  void SetUseGetDataInInheritedClasses(bool Value) { FUseGetDataInInheritedClasses = Value; }
  bool UseMultiLoad() const { return FUseMultiLoad; }
  void SetUseMultiLoad(bool Value) { FUseMultiLoad = Value; }
  const TplxGetNextDatasetEvent& OnGetNextDataset() const { return FOnGetNextDataset; }
  void SetOnGetNextDataset(TplxGetNextDatasetEvent Value) { FOnGetNextDataset = std::move(Value); }

  void GetFieldNames(plat::StringList& List) override;
  bool FieldExists(const std::string& DataFieldName) override;
  bool AssignedDataSet() override { return FDataSet != nullptr; }
  // Errors of the platform data set (an SQL error) reach the caller.
  void Open() override;
  void Close() override;
  void First() override;
  void Next() override;
  // With UseMultiLoad, the end of one data set moves on to the next of the
  // chain; an error opening it reaches the caller.
  bool Eof() override;
  bool Active() override;
  std::int32_t FieldCount() override;
  TplxDataFieldPropery DataFieldAt(std::int32_t FieldIndex) override;
  TplxDataFieldPropery DataFieldByName(const std::string& FieldName) override;
  TplxFieldClassCategory DataFieldClassCategoryAt(std::int32_t FieldIndex) override;
  TplxFieldClassCategory DataFieldClassCategoryByName(const std::string& FieldName) override;

 private:
  void Watch(plat::db::DataSet* ADataSet);
  void Unwatch(plat::db::DataSet* ADataSet);
  void PlatformDataSetFreed(plat::db::DataSet* ADataSet);
  // Puts a chained data set back in the state it had before it was chained in.
  void RestoreChained();

  plat::db::DataSet* FFirstDataSet = nullptr;
  plat::db::DataSet* FDataSet = nullptr;
  bool FUseGetDataInInheritedClasses = false;
  bool FUseMultiLoad = false;
  TplxGetNextDatasetEvent FOnGetNextDataset;
  bool FOldDataSetActive = false;
  std::vector<plat::db::DataSet*> FWatched;
};

class TplxUserDataSet;

using TplxUserNotifyEvent = std::function<void(TplxUserDataSet* Sender)>;
using TplxBooleanEvent = std::function<bool(TplxUserDataSet* Sender)>;
using TplxGetDataFieldPropertyAtEvent = std::function<void(
    TplxUserDataSet* Sender, std::int32_t AFieldIndex, TplxDataFieldPropery& ADataFieldPropery)>;
using TplxGetVarDataEvent =
    std::function<bool(TplxUserDataSet* Sender, std::int32_t AFieldIndex, plat::Variant& AValue)>;

class TplxUserDataSet : public TplxDataSet {
 public:
  explicit TplxUserDataSet(TComponent* AOwner) : TplxDataSet(AOwner) {}

  const plat::StringList& Fields() const { return FFields; }
  plat::StringList& Fields() { return FFields; }
  void SetFields(const plat::StringList& Value) { FFields = Value; }

  TplxUserNotifyEvent OnOpen, OnClose, OnFirst, OnNext;
  TplxBooleanEvent OnEof, OnActive;
  TplxGetDataFieldPropertyAtEvent OnDataFieldAt;
  TplxGetVarDataEvent OnGetVarData;

  void GetFieldNames(plat::StringList& List) override;
  bool FieldExists(const std::string& DataFieldName) override;
  // Usable only with column names and all eight events.
  bool AssignedDataSet() override;
  void Open() override;
  void Close() override;
  void First() override;
  void Next() override;
  bool Eof() override;
  bool Active() override;
  std::int32_t FieldCount() override { return FFields.Count(); }
  TplxDataFieldPropery DataFieldAt(std::int32_t FieldIndex) override;
  TplxDataFieldPropery DataFieldByName(const std::string& FieldName) override;
  TplxFieldClassCategory DataFieldClassCategoryAt(std::int32_t FieldIndex) override;
  TplxFieldClassCategory DataFieldClassCategoryByName(const std::string& FieldName) override;

  // The current row's value of a column; false without the event.
  bool GetVarData(std::int32_t AFieldIndex, plat::Variant& AValue);

 private:
  plat::StringList FFields;
};
