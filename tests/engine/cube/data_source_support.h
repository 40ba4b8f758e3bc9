#pragma once
// Shared pieces of the data-source tests: a fact table in memory wrapped as
// an engine data set, and a data source over it.

#include <string>
#include <vector>

#include "engine/cube/source/data_source.h"
#include "platform/db/memory_data_set.h"

namespace plx_ds_test {

using plat::db::FieldType;

inline TplxReferenceDataField* RefField(TplxSourceField* AField) {
  return static_cast<TplxReferenceDataField*>(AField->DataField());
}

// Adds a reference field reading column AColumn.
inline TplxSourceField* AddReference(TplxSourceFields& AList, const std::string& AColumn) {
  TplxSourceField* f = AList.Add();
  f->SetSourceFieldType(plxsft_Reference);
  RefField(f)->SetDataFieldName(AColumn);
  return f;
}

// A reference attribute of AMaster reading AColumn of ADataSet.
inline TplxSourceField* AddReferenceAttribute(TplxSourceField* AMaster, TplxDataSet* ADataSet,
                                              const std::string& AColumn) {
  TplxSourceField* a = AMaster->SplitProperty()->Attributes()->Add();
  a->SetSourceFieldType(plxsft_Reference);
  static_cast<TplxReferenceAttributeSFProperties*>(a->SourceFieldProperties())
      ->SetDataSet(ADataSet);
  RefField(a)->SetDataFieldName(AColumn);
  return a;
}

struct FactsFixture {
  FactsFixture() {
    facts.AppendRow({1, "North", 10.5});
    facts.AppendRow({2, "South", 20.0});
    db->SetName("Facts");
    db->SetDataSet(&facts);
    source->SetDataSet(db.get());
  }

  plat::db::MemoryDataSet facts{{{"ID", FieldType::ftInteger},
                                 {"Region", FieldType::ftString, 20, "Sales region"},
                                 {"Amount", FieldType::ftFloat}}};
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
};

}  // namespace plx_ds_test
