// Feeds arbitrary bytes to a slice on a small open cube as a legacy binary
// layout (the first two bytes are its version); any outcome but a crash, a
// leak or a huge allocation is fine, and a failed load keeps the layout.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/source/engine_data_sets.h"
#include "engine/cube/source/source_fields.h"
#include "engine/slice/slice/slice.h"
#include "platform/db/memory_data_set.h"
#include "platform/rtl/stream.h"

namespace {

using plat::Variant;
using plat::db::FieldType;

struct TSmallCube {
  TSmallCube() {
    facts.AppendRow({Variant("North"), Variant("Bolt"), Variant(3.5)});
    facts.AppendRow({Variant("South"), Variant("Nut"), Variant(1.0)});
    facts.AppendRow({Variant("South"), Variant("Bolt"), Variant(2.0)});
    db->SetDataSet(&facts);
    source->SetDataSet(db.get());
    for (const char* column : {"Region", "Product", "Amount"}) {
      TplxSourceField* f = source->Fields()->Add();
      f->SetSourceFieldType(plxsft_Reference);
      static_cast<TplxReferenceDataField*>(f->DataField())->SetDataFieldName(column);
    }
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    cube->Open();
    slice->SetCube(cube.get());
    slice->Clear();
  }
  plat::db::MemoryDataSet facts{{{"Region", FieldType::ftString, 20},
                                 {"Product", FieldType::ftString, 20},
                                 {"Amount", FieldType::ftFloat}}};
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
};

// The layout document without its time stamp.
std::string Layout(TplxSlice& ASlice) {
  TplxXMLDocument doc;
  ASlice.SaveToXML(doc, {});
  doc.Root()->DeleteProp("timestamp");
  plat::MemoryStream s;
  doc.SaveToStream(s);
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // "<?" makes it a layout document, which another reader reads.
  if (size >= 2 && data[0] == '<' && data[1] == '?') return 0;
  static TSmallCube* small = new TSmallCube();
  TplxSlice& slice = *small->slice;
  const std::string before = Layout(slice);
  plat::MemoryStream m;
  if (size > 0) m.WriteBuffer(data, size);
  m.SetPosition(0);
  bool loaded = false;
  try {
    loaded = slice.LoadFromStream(m);
  } catch (const std::exception&) {
  }
  if (!loaded && Layout(slice) != before) std::abort();
  // Freed within the input, as the layout target does: no leak scan after it.
  slice.Clear();
  if (TplxFilterManager* filters = slice.FilterManager()) filters->ResetAllFilters();
  return 0;
}
