// Feeds arbitrary bytes to a slice on the demo cube as a layout document
// (fields, axes, measures with their highlights and styles, totals, sorting,
// the script, groups, filters and charts), which rebuilds the slice; any
// outcome but a crash, a leak or a huge allocation is fine, a failed load
// keeps the layout, and a loaded one can be written again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/cube/base/xml.h"
#include "engine/cube/filters/filter_manager.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using plx_slice_test::TSliceOnDemo;

struct TFuzzSlice : TSliceOnDemo {
  TFuzzSlice() { demo.cube->SaveGroupsToStream(groups); }
  // The cube's groups as they were first: a document may change them.
  plat::MemoryStream groups;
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
  // Anything else is a legacy binary layout, which another target reads.
  if (size < 2 || data[0] != '<' || data[1] != '?') return 0;
  static TFuzzSlice* t = new TFuzzSlice();
  TplxSlice& slice = *t->slice;
  slice.Clear();
  t->groups.SetPosition(0);
  t->demo.cube->LoadGroupsFromStream(t->groups);
  if (TplxFilterManager* filters = slice.FilterManager()) filters->ResetAllFilters();
  const std::string before = Layout(slice);
  plat::MemoryStream m;
  m.WriteBuffer(data, size);
  m.SetPosition(0);
  bool loaded = false;
  try {
    loaded = slice.LoadFromStream(m);
  } catch (const std::exception&) {
  }
  if (!loaded && Layout(slice) != before) std::abort();
  if (loaded) {
    plat::MemoryStream out;
    slice.SaveToStream(out, {plxiss_Groups, plxiss_Filters, plxiss_Charts});
  }
  return 0;
}
