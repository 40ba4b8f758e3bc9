#pragma once
// A cube over an in-memory fact table, and a listener that records alerts.

#include <functional>
#include <string>
#include <vector>

#include "engine/cube/cube.h"
#include "engine/cube/source/data_source.h"
#include "platform/db/memory_data_set.h"

namespace plx_cube_test {

using plat::db::FieldType;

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
    if (!alert) return false;
    TAlert a;
    a.Set = alert->ChangesInCube();
    a.Type = alert->CubeChangeType();
    a.FieldIndex = alert->FieldIndex();
    if (auto* s = dynamic_cast<TplxCubeSplitsChangeAlert*>(alert)) {
      a.Splits = true;
      a.Master = s->MasterField();
      a.SplitIndex = s->SplitFieldIndex();
    }
    alerts.push_back(a);
    if (onAlert) onAlert(a);
    return true;
  }
  std::vector<TAlert> alerts;
  std::function<void(const TAlert&)> onAlert;
};

inline TplxReferenceDataField* RefField(TplxSourceField* AField) {
  return static_cast<TplxReferenceDataField*>(AField->DataField());
}

inline TplxSourceField* AddReference(TplxDataSource& ASource, const std::string& AColumn) {
  TplxSourceField* f = ASource.Fields()->Add();
  f->SetSourceFieldType(plxsft_Reference);
  RefField(f)->SetDataFieldName(AColumn);
  return f;
}

// A cube over a data set that stays the caller's; ASetup adjusts the data
// source before the cube opens.
struct TDataSetCube {
  explicit TDataSetCube(plat::db::DataSet& AFacts,
                        const std::function<void(TplxDataSource&)>& ASetup = {}) {
    db->SetDataSet(&AFacts);
    source->SetDataSet(db.get());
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
  auto* p = static_cast<TplxReferenceAttributeSFProperties*>(a->SourceFieldProperties());
  p->SetDataSet(ADataSet);
  p->IdField()->SetDataFieldName(AKey);
  RefField(a)->SetDataFieldName(AColumn);
  return a;
}

// A cube over a table of sales: an order date, a region and an amount.
struct TSalesCube {
  explicit TSalesCube(int ARows = 3) {
    const char* regions[] = {"North", "South", "East"};
    for (int i = 0; i < ARows; ++i)
      facts.AppendRow({plat::Variant(45000.0 + i % 2), plat::Variant(regions[i % 3]),
                       plat::Variant(10.0 * (i + 1))});
    db->SetDataSet(&facts);
    source->SetDataSet(db.get());
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    cube->ListnersManager()->AddListner(recorder.get());
  }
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

// A slice that writes one number as its layout and records what it reads.
class TLayoutSlice : public TplxAbstractSlice {
 public:
  using TplxAbstractSlice::TplxAbstractSlice;
  void InternalSetSelected(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t) override {}
  void SaveToStream(plat::Stream& AStream, TplxItemsForStoreWithSlice AItems) override {
    items = AItems;
    AStream.Write(&layout, sizeof layout);
  }
  void LoadFromStream(plat::Stream& AStream) override {
    std::int32_t v = 0;
    AStream.Read(&v, sizeof v);
    loaded.push_back(v);
  }
  bool CubeIsEqual(const TComponent*) const override { return false; }
  void UpdateDisplayLabel(TplxCubeField*, const std::string&) override {}
  void ResetDisplayLabelOfFields() override {}
  void ClearFilterManager() override {}

  std::int32_t layout = 7;
  TplxItemsForStoreWithSlice items;
  std::vector<std::int32_t> loaded;
};

}  // namespace plx_cube_test
