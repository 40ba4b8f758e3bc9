/*
 * Wires a table in memory through a TplxDBDataSet and a TplxDataSource into a real TplxCube.
 * TDataSetCube opens its cube in the constructor; TSalesCube and TCustomerCube stop short of Open,
 * so a test can still adjust the source or the recorder and then opens the cube itself. The
 * structs declare their members along that chain, table first and cube near the end, so the cube
 * is destroyed before the source and data set it was given. The free functions at the end turn an
 * open cube into plain strings and numbers, so that two cubes, or a cube and its streamed copy,
 * can be compared by ordinary assertions.
 */
#pragma once
// Cubes over in-memory fact tables (sales; customers with attributes), and a
// listener that records alerts.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/cube/cube.h"
#include "engine/cube/cube_loaders.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/source/ordered_record_set.h"
#include "platform/db/memory_data_set.h"
#include "platform/rtl/stream.h"

namespace plx_cube_test {

using plat::db::FieldType;

// Holds the alert's properties by value, so a test can examine them after ExecuteAction has
// returned. Master and SplitIndex keep their defaults, nullptr and -1, unless Splits is true.
// Master is a plain pointer and is good only as long as that field exists.
struct TAlert {
  bool Splits = false;
  TplxChangesInCube Set;
  TplxCubeChangeType Type = ccht_Nothing;
  std::int32_t FieldIndex = 0;
  TplxCubeField* Master = nullptr;
  std::int32_t SplitIndex = -1;
};

class TRecorder : public TComponent {
 public:
  using TComponent::TComponent;
  bool ExecuteAction(TplxAction* AAction) override {
    auto* alert = dynamic_cast<TplxCubeChangeAlert*>(AAction->ChangeAlert());
    // Any other action counts as not handled and leaves no entry. A null ChangeAlert also ends
    // here, because dynamic_cast of a null pointer gives null.
    if (!alert) return false;
    TAlert a;
    a.Set = alert->ChangesInCube();
    a.Type = alert->CubeChangeType();
    a.FieldIndex = alert->FieldIndex();
    // The common properties are already copied, so an alert about splits only adds its own two.
    if (auto* s = dynamic_cast<TplxCubeSplitsChangeAlert*>(alert)) {
      a.Splits = true;
      a.Master = s->MasterField();
      a.SplitIndex = s->SplitFieldIndex();
    }
    alerts.push_back(a);
    // Runs inside the notification, so a test can inspect the cube at the moment of the alert. The
    // entry is stored first, which makes alerts.back() the alert being handled.
    if (onAlert) onAlert(a);
    return true;
  }
  std::vector<TAlert> alerts;
  std::function<void(const TAlert&)> onAlert;
};

// The cast is not checked: the field must already have the type plxsft_Reference.
inline TplxReferenceDataField* RefField(TplxSourceField* AField) {
  return static_cast<TplxReferenceDataField*>(AField->DataField());
}

inline TplxSourceField* AddReference(TplxDataSource& ASource, const std::string& AColumn) {
  TplxSourceField* f = ASource.Fields()->Add();
  // The type has to be set before RefField is used, since that cast relies on it.
  f->SetSourceFieldType(plxsft_Reference);
  RefField(f)->SetDataFieldName(AColumn);
  return f;
}

// A cube over a data set that stays the caller's; ASetup adjusts the data
// source before the cube opens.
struct TDataSetCube {
  // AFacts is kept by address and not copied into this struct, so it must outlive the cube.
  explicit TDataSetCube(plat::db::DataSet& AFacts,
                        const std::function<void(TplxDataSource&)>& ASetup = {}) {
    db->SetDataSet(&AFacts);
    source->SetDataSet(db.get());
    // The source already has its data set here, but the cube has not been given the source yet.
    if (ASetup) ASetup(*source);
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    cube->Open();
  }
  TplxCommonField* Field(int i) const { return plxField(*cube->Fields(), i); }

  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
};

// A reference attribute of AMaster: the AColumn value of the ADataSet row
// whose AKey column holds the master value.
inline TplxSourceField* AddReferenceAttribute(TplxSourceField* AMaster, TplxDataSet* ADataSet,
                                              const std::string& AColumn, const std::string& AKey) {
  TplxSourceField* a = AMaster->SplitProperty()->Attributes()->Add();
  a->SetSourceFieldType(plxsft_Reference);
  // This cast, like the one in RefField, depends on the reference type set just above.
  auto* p = static_cast<TplxReferenceAttributeSFProperties*>(a->SourceFieldProperties());
  p->SetDataSet(ADataSet);
  // The key column is looked up in ADataSet, not in the master's own data set. In TCustomerCube,
  // CustomerID 1 finds the row of Names whose ID is 1.
  p->IdField()->SetDataFieldName(AKey);
  RefField(a)->SetDataFieldName(AColumn);
  return a;
}

// A cube over a table of sales: an order date, a region and an amount.
struct TSalesCube {
  // Dates alternate between two days, regions repeat after three rows and amounts grow by 10. The
  // default three rows are (45000, North, 10), (45001, South, 20) and (45000, East, 30); a fourth
  // would be (45001, North, 40).
  explicit TSalesCube(int ARows = 3) {
    const char* regions[] = {"North", "South", "East"};
    for (int i = 0; i < ARows; ++i)
      facts.AppendRow({plat::Variant(45000.0 + i % 2), plat::Variant(regions[i % 3]),
                       plat::Variant(10.0 * (i + 1))});
    db->SetDataSet(&facts);
    source->SetDataSet(db.get());
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    // The recorder is attached before the test opens the cube, so alerts sent during Open are
    // recorded too.
    cube->ListnersManager()->AddListner(recorder.get());
  }
  // Gives null when the field is of another class. UV and Cell dereference the result unchecked,
  // so their index must name a field with unique values.
  TplxCommonUVField* Field(int i) const {
    return dynamic_cast<TplxCommonUVField*>(plxField(*cube->Fields(), i));
  }
  TplxBaseUniqueValues* UV(int i) const { return Field(i)->UniqueValues(); }
  plat::Variant Cell(int ARow, int AField) const {
    return cube->SourceHolder()->GetUniqueValueAsVariant(ARow, *Field(AField));
  }

  plat::db::MemoryDataSet facts{{{"OrderDate", FieldType::ftDate},
                                 {"Region", FieldType::ftString, 20},
                                 {"Amount", FieldType::ftFloat}}};
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  TplxOwned<TRecorder> recorder = plxCreate<TRecorder>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
};

// Empty and null values read the same, so a comparison through this function does not tell them
// apart.
inline std::string Text(const plat::Variant& v) {
  return v.IsEmptyOrNull() ? "(null)" : v.AsString();
}

// Sales by customer; each customer has a name in a reference table, a city
// in the sales rows themselves and a tier the application computes.
struct TCustomerCube {
  // Customer 1 buys twice, so four rows hold three customers and row numbers differ from customer
  // positions.
  TCustomerCube() {
    AddSale(1, "Oslo", 10);
    AddSale(2, "Rome", 20);
    AddSale(1, "Oslo", 30);
    AddSale(3, "Lyon", 40);  // no reference row for customer 3
    names.AppendRow({plat::Variant(1), plat::Variant("Ann")});
    names.AppendRow({plat::Variant(2), plat::Variant("Bob (old)")});
    names.AppendRow({plat::Variant(2), plat::Variant("Bob")});  // the later row wins
    names.AppendRow({plat::Variant(9), plat::Variant("Zoe")});  // no such customer
    factsDB->SetDataSet(&facts);
    namesDB->SetName("Names");
    namesDB->SetDataSet(&names);
    source->SetDataSet(factsDB.get());

    // The order of these calls fixes the field numbers: Region 0, CustomerID 1, Amount 2.
    // Customer() relies on CustomerID being number 1.
    AddReference(*source, "Region");
    customer = AddReference(*source, "CustomerID");
    AddReference(*source, "Amount");
    AddReferenceAttribute(customer, namesDB.get(), "Name", "ID");
    // This attribute reads the same data set as the sales, keyed by the customer column. City is
    // not a field of its own in this cube.
    AddReferenceAttribute(customer, factsDB.get(), "City", "CustomerID");
    // No source type is set, so the attribute keeps the one it was created with, and its values
    // come from the handler below.
    TplxSourceField* tier = customer->SplitProperty()->Attributes()->Add();  // custom
    tier->DataField()->SetCubeFieldName("Tier");
    tier->DataField()->SetCubeFieldType(pldt_String);

    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    cube->OnGetCustomAttributeValue = [this](TplxCube*, const std::string& AMaster,
                                             const std::string& AAttribute,
                                             const plat::Variant& AValue, plat::Variant& AResult) {
      // Noted before the answer is decided, so refused questions appear in the list as well.
      queries.push_back(AMaster + "." + AAttribute);
      if (AValue.AsInteger() == 3) return false;  // nobody answers for customer 3
      // Customer 1 gets "T1" and customer 2 gets "T2"; for customer 3 the result is left
      // untouched.
      AResult = plat::Variant("T" + AValue.AsString());
      return true;
    };
    cube->ListnersManager()->AddListner(recorder.get());
  }

  void AddSale(int ACustomer, const char* ACity, double AAmount) {
    // The region follows from the city's first letter: Oslo gives North, Rome and Lyon give South.
    facts.AppendRow({plat::Variant(ACity[0] == 'O' ? "North" : "South"), plat::Variant(ACustomer),
                     plat::Variant(ACity), plat::Variant(AAmount)});
  }

  TplxCommonUVField* Customer() const {
    return dynamic_cast<TplxCommonUVField*>(plxField(*cube->Fields(), 1));
  }
  TplxAttributeField* Attribute(const std::string& AName) const {
    return dynamic_cast<TplxAttributeField*>(Customer()->Attribute(AName));
  }
  // Every row's attribute value, as its master value says it must be.
  void ExpectAligned(const std::string& AName,
                     const std::map<int, plat::Variant>& AExpected) const {
    TplxAttributeField* a = Attribute(AName);
    ASSERT_NE(a, nullptr) << AName;
    const TplxSourceHolder& rows = *cube->SourceHolder();
    for (std::int32_t r = 0; r < rows.RecordsCount(); ++r) {
      const int id = rows.GetUniqueValueAsVariant(r, *Customer()).AsInteger();
      const plat::Variant got = rows.GetUniqueValueAsVariant(r, *a);
      const auto it = AExpected.find(id);
      // A customer missing from AExpected ends the check, because the iterator could not be
      // dereferenced below. A wrong value only marks the row as failed and the loop goes on.
      ASSERT_NE(it, AExpected.end()) << "customer " << id;
      EXPECT_EQ(Text(got), Text(it->second)) << AName << " of " << id << ", row " << r;
    }
  }

  plat::db::MemoryDataSet facts{{{"Region", FieldType::ftString, 20},
                                 {"CustomerID", FieldType::ftInteger},
                                 {"City", FieldType::ftString, 20},
                                 {"Amount", FieldType::ftFloat}}};
  plat::db::MemoryDataSet names{{{"ID", FieldType::ftInteger}, {"Name", FieldType::ftString, 20}}};
  TplxOwned<TplxDBDataSet> factsDB = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDBDataSet> namesDB = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  TplxOwned<TRecorder> recorder = plxCreate<TRecorder>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  TplxSourceField* customer = nullptr;
  std::vector<std::string> queries;
};

// Every entry of a dictionary sits at its Index.
inline void ExpectPositionsCurrent(const TplxBaseUniqueValues& AUV) {
  // A failed ASSERT leaves this function, not the test that called it.
  for (std::int32_t i = 0; i < AUV.Count(); ++i) ASSERT_EQ(AUV.UValue(i)->Index, i);
}

// What one row shows: "name=caption" for every field and, depth first, every
// part and attribute under it.
inline std::vector<std::string> RowCaptions(const TplxCube& ACube, std::int32_t ARow) {
  std::vector<std::string> out;
  const TplxSourceHolder& rows = *ACube.SourceHolder();
  // A lambda cannot name itself, so it receives itself as self. The explicit void is needed
  // because the recursive call would otherwise use a return type not yet deduced.
  auto walk = [&](auto&& self, const TplxFields& AFields) -> void {
    for (std::int32_t i = 0; i < AFields.Count(); ++i) {
      const TplxCommonField* f = plxField(AFields, i);
      out.push_back(f->CubeFieldName() + "=" + rows.GetUniqueValueCaption(ARow, *f));
      if (const TplxFields* sub = f->SubFieldList()) self(self, *sub);
    }
  };
  walk(walk, *ACube.Fields());
  return out;
}

// Both cubes show the same rows.
inline void ExpectSameRows(const TplxCube& AGot, const TplxCube& AWant) {
  // Equal counts are required first, so the loop does not ask AWant for a row it lacks.
  ASSERT_EQ(AGot.SourceHolder()->RecordsCount(), AWant.SourceHolder()->RecordsCount());
  for (std::int32_t r = 0; r < AGot.SourceHolder()->RecordsCount(); ++r)
    ASSERT_EQ(RowCaptions(AGot, r), RowCaptions(AWant, r)) << "row " << r;
}

// AFrom written to a cube stream and read into AInto.
inline ::testing::AssertionResult CopyThroughStream(TplxCube& AFrom, TplxCube& AInto) {
  plat::MemoryStream file;
  AFrom.SaveToStream(file, clNone);
  // Writing leaves the position at the end, so the stream is rewound before reading.
  file.SetPosition(0);
  if (AInto.LoadFromStream(file)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << AInto.CubeFileError();
}

// A slice that writes one number as its layout and records what it reads.
class TLayoutSlice : public TplxAbstractSlice {
 public:
  using TplxAbstractSlice::TplxAbstractSlice;
  void InternalSetSelected(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t) override {}
  void SaveToStream(plat::Stream& AStream, TplxItemsForStoreWithSlice AItems) override {
    items = AItems;
    // The layout is four raw bytes, and LoadFromStream must take exactly as many to leave the
    // stream at the right place for whatever follows.
    AStream.Write(&layout, sizeof layout);
  }
  bool LoadFromStream(plat::Stream& AStream) override {
    std::int32_t v = 0;
    AStream.Read(&v, sizeof v);
    // Each load appends, so the list shows how often the slice was read as well as what it got.
    loaded.push_back(v);
    return true;
  }
  bool CubeIsEqual(const TComponent*) const override { return false; }
  void UpdateDisplayLabel(TplxCubeField*, const std::string&) override {}
  void ResetDisplayLabelOfFields() override {}
  void ClearFilterManager() override {}

  std::int32_t layout = 7;
  TplxItemsForStoreWithSlice items;
  std::vector<std::int32_t> loaded;
};

// The record number at every display position of a flat view.
inline std::vector<std::int32_t> DisplayOrder(const TplxOrderedRecordSetProvider& AView) {
  // The index is the display position and the value the record: {2, 0, 1} means that record 2 is
  // shown first.
  std::vector<std::int32_t> rows;
  for (std::int32_t i = 0; i < AView.RecordCount(); ++i) rows.push_back(AView.GetRowIndex(i));
  return rows;
}

}  // namespace plx_cube_test
