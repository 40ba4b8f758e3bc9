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
  TFuzzSlice() {
    // The tests' probe keeps every change alert: here that is memory that
    // grows with each input.
    probe.reset();
    demo.cube->SaveGroupsToStream(groups);
    slice->Clear();
    ResetCube();
  }
  // The cube's groups and filters as they were first: a document may change
  // them.
  void ResetCube() {
    groups.SetPosition(0);
    demo.cube->LoadGroupsFromStream(groups);
    if (TplxFilterManager* filters = slice->FilterManager()) filters->ResetAllFilters();
  }
  plat::MemoryStream groups;
  // The layout the next input starts from.
  std::string before;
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
  if (t->before.empty()) t->before = Layout(slice);
  plat::MemoryStream m;
  m.WriteBuffer(data, size);
  m.SetPosition(0);
  bool loaded = false;
  try {
    loaded = slice.LoadFromStream(m);
  } catch (const std::exception&) {
  }
  if (!loaded && Layout(slice) != t->before) std::abort();
  if (loaded) {
    plat::MemoryStream out;
    slice.SaveToStream(out, {plxiss_Groups, plxiss_Filters, plxiss_Charts});
    // What this input built goes before the next one: an input that ends with
    // more allocated than it began makes libFuzzer run it again and scan the
    // whole heap for leaks, which cost nearly all of the time. A refused one
    // left the layout as it was, checked above.
    slice.Clear();
    t->before.clear();
  }
  t->ResetCube();
  return 0;
}
