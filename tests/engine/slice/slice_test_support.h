#pragma once
// A cube in the form of the demo fact table, loaded from an in-memory data
// set, and a slice on it that records its alerts and rebuild steps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_fields.h"
#include "platform/rtl/datetime.h"
#include "tests/engine/cube/cube_test_support.h"

namespace plx_slice_test {

using plat::Variant;
using plat::db::FieldType;

// Sales with an order date (split into year and month), a region, a product
// with its category (an attribute read from the same rows), a customer, a
// quantity and an amount.
struct TDemoCube {
  TDemoCube() {
    AddSale(2023, 1, 15, "North", "Bolt", "Hardware", "Ann", 3, 30.5);
    AddSale(2023, 2, 10, "South", "Nut", "Hardware", "Bob", 1, 12.0);
    AddSale(2023, 2, 11, "North", "Glue", "Supplies", "Ann", 2, 8.25);
    AddSale(2024, 1, 5, "East", "Bolt", "Hardware", "Cid", 5, 50.0);
    AddSale(2024, 3, 20, "South", "Tape", "Supplies", "Bob", 4, 16.0);
    AddSale(2024, 3, 21, "West", "Nut", "Hardware", "Dora", 6, 72.0);
    db->SetDataSet(&facts);
    source->SetDataSet(db.get());
    TplxSourceField* date = plx_cube_test::AddReference(*source, "OrderDate");
    date->SplitProperty()->SetDateSplitPaths({odt_Year, odt_Month});
    plx_cube_test::AddReference(*source, "Region");
    TplxSourceField* product = plx_cube_test::AddReference(*source, "Product");
    plx_cube_test::AddReferenceAttribute(product, db.get(), "Category", "Product");
    plx_cube_test::AddReference(*source, "Customer");
    plx_cube_test::AddReference(*source, "Quantity");
    plx_cube_test::AddReference(*source, "Amount");
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
  }

  void AddSale(int AYear, int AMonth, int ADay, const char* ARegion, const char* AProduct,
               const char* ACategory, const char* ACustomer, int AQuantity, double AAmount) {
    facts.AppendRow({Variant::Date(plat::EncodeDateTime(AYear, AMonth, ADay, 0, 0, 0, 0)),
                     Variant(ARegion), Variant(AProduct), Variant(ACategory), Variant(ACustomer),
                     Variant(AQuantity), Variant(AAmount)});
  }

  plat::db::MemoryDataSet facts{{{"OrderDate", FieldType::ftDate},
                                 {"Region", FieldType::ftString, 20},
                                 {"Product", FieldType::ftString, 20},
                                 {"Category", FieldType::ftString, 20},
                                 {"Customer", FieldType::ftString, 20},
                                 {"Quantity", FieldType::ftInteger},
                                 {"Amount", FieldType::ftFloat}}};
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
};

// What a listener keeps of a slice alert.
struct TSliceHeard {
  TplxSliceChangeType Type = scht_Scroll;
  TplxChangesInSlice Changes;
  TplxRegionsOfField Regions;
  // The rebuild steps that ran before the alert.
  std::string Steps;
};

// Names of rebuild steps as the tests spell them: "fill X", "order Y saved", ...
inline std::string StepName(TplxSliceRebuildStep AStep, TplxRegionOfField ARegion, bool AFlag) {
  const std::string axis = ARegion == rf_CapXAx ? " X" : (ARegion == rf_CapYAx ? " Y" : "");
  switch (AStep) {
    case rbs_CreateSlice:
      return "create";
    case rbs_DestroySlice:
      return AFlag ? "clear trees" : "destroy";
    case rbs_FillSourceTree:
      return "fill" + axis;
    case rbs_FillSourceOrderIndexes:
      return "order" + axis + (AFlag ? " saved" : "");
    case rbs_CreateAxisTree:
      return "tree" + axis + (AFlag ? " saved" : "");
    case rbs_CreateMatrix:
      return "matrix";
    case rbs_TopNPrepare:
      return "prepare";
    case rbs_TopNCalculate:
      return "calc";
    case rbs_RestoreSelection:
      return "select";
    case rbs_SortTree:
      return "sort" + axis;
    case rbs_FillVisibleArray:
      return "visible" + axis;
    case rbs_ReCreateTotalPositions:
      return "totals";
  }
  return "?";
}

// Listens to a slice: every alert with the steps that led to it.
class TSliceProbe : public TComponent {
 public:
  explicit TSliceProbe(TplxSlice* ASlice) : TComponent(nullptr), FSlice(ASlice) {
    ASlice->ListnersManager()->AddListner(this);
    ASlice->OnRebuildStep = [this](TplxSliceRebuildStep AStep, TplxRegionOfField ARegion,
                                   bool AFlag) {
      if (!FSteps.empty()) FSteps += ", ";
      FSteps += StepName(AStep, ARegion, AFlag);
    };
  }

  ~TSliceProbe() override {
    if (FSlice != nullptr) FSlice->OnRebuildStep = nullptr;
  }

  bool ExecuteAction(TplxAction* AAction) override {
    const auto* alert = dynamic_cast<const TplxSliceChangeAlert*>(AAction->ChangeAlert());
    if (alert == nullptr) return false;
    Heard.push_back({alert->SliceChangeType(), alert->ChangesInSlice(), alert->Regions(), FSteps});
    FSteps.clear();
    if (OnAlert) OnAlert();
    return true;
  }

  void Reset() {
    Heard.clear();
    FSteps.clear();
  }
  // Steps that ran since the last alert.
  const std::string& PendingSteps() const { return FSteps; }

  std::vector<TSliceHeard> Heard;
  std::function<void()> OnAlert;

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    if (AOperation == opRemove && AComponent == FSlice) FSlice = nullptr;
  }

 private:
  TplxSlice* FSlice;
  std::string FSteps;
};

// The demo cube, open, with a slice bound to it.
struct TSliceOnDemo {
  TSliceOnDemo() {
    demo.cube->Open();
    slice->SetCube(demo.cube.get());
    probe->Reset();
  }
  TplxSliceField* Field(const std::string& AName) const { return slice->SliceFieldByName(AName); }
  TplxAxisContainer* X() const { return slice->XAxisContainer(); }
  TplxAxisContainer* Y() const { return slice->YAxisContainer(); }
  TplxPageContainer* Page() const { return slice->PageContainer(); }
  TplxMeasuresContainer* Measures() const { return slice->MeasuresContainer(); }
  // The field names of a region, in display order.
  std::vector<std::string> Names(TplxFieldsContainer* AContainer) const {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < AContainer->Fields()->Count(); ++i)
      names.push_back(AContainer->Fields()->Items(i)->SliceField()->FieldName());
    return names;
  }

  TDemoCube demo;
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  TplxOwned<TSliceProbe> probe = plxCreate<TSliceProbe>(slice.get());
};

// A cube over a small table, one reference field per column (text columns
// unless their definitions are given); a slice on it once Open ran. Rows
// hold values or Null.
struct TTableCube {
  explicit TTableCube(const std::vector<std::string>& AColumns) : TTableCube(Defs(AColumns), 0) {}
  explicit TTableCube(std::initializer_list<plat::db::FieldDef> ADefs) : TTableCube(ADefs, 0) {}
  TTableCube(const std::vector<plat::db::FieldDef>& ADefs, int) : facts(ADefs) {
    db->SetDataSet(&facts);
    source->SetDataSet(db.get());
    for (const plat::db::FieldDef& def : ADefs) plx_cube_test::AddReference(*source, def.Name);
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
  }
  static std::vector<plat::db::FieldDef> Defs(const std::vector<std::string>& AColumns) {
    std::vector<plat::db::FieldDef> defs;
    for (const std::string& column : AColumns) defs.emplace_back(column, FieldType::ftString, 20);
    return defs;
  }
  void Add(const std::vector<Variant>& ARow) { facts.AppendRow(ARow); }
  // Opens the cube and binds the slice to it.
  void Open() {
    cube->Open();
    slice->SetCube(cube.get());
  }
  TplxSliceField* Field(const std::string& AName) const { return slice->SliceFieldByName(AName); }
  TplxAxisContainer* X() const { return slice->XAxisContainer(); }
  TplxAxisContainer* Y() const { return slice->YAxisContainer(); }
  TplxMeasuresContainer* Measures() const { return slice->MeasuresContainer(); }

  plat::db::MemoryDataSet facts;
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
};

// Every slice field stands for a field of the cube as it is now.
inline void ExpectFieldsOfCube(const TplxSlice& ASlice, const TplxCube& ACube) {
  const TplxSliceFields& fields = *ASlice.SliceFields();
  for (std::int32_t i = 0; i < fields.Count(); ++i) {
    const auto* field = dynamic_cast<const TplxCommonSliceCubeField*>(fields.Items(i));
    ASSERT_NE(field, nullptr);
    const TplxCommonField* top = field->CubeField();
    while (top->MasterField() != nullptr) top = top->MasterField();
    ASSERT_GE(top->Index(), 0);
    ASSERT_LT(top->Index(), ACube.Fields()->Count());
    EXPECT_EQ(plxField(*ACube.Fields(), top->Index()), top) << field->FieldName();
  }
}

}  // namespace plx_slice_test
