// Writes one small legacy binary layout per version into a folder, as a
// starting corpus: make_legacy_layout_seeds corpus/ && fuzz_slice_layout_legacy corpus/

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/engine/slice/slice/legacy_layout_writer.h"

// Fills one layout record per version, from cplOldLayoutFirstVersion to cplOldLayoutLastVersion
// inclusive, and writes the bytes TOldLayoutWriter makes of it to a file named after the version,
// such as v9.layout. The folder must already exist, as opening the file does not create it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_legacy_layout_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (std::uint16_t V = cplOldLayoutFirstVersion; V <= cplOldLayoutLastVersion; ++V) {
    TplxOldLayout L;
    L.Version = V;
    L.PageFields = {{"Product", "Goods"}};
    L.XFields = {{"Region", "Area", true, 1, false, taCenter}, {"#MEASURES", ""}};
    TplxOldLayoutMeasure sum;
    sum.Name = "Amount";
    sum.Caption = "Sales";
    sum.AgrFunc = af_Sum;
    sum.Ranges = {{0, 10, 255, 65280}};
    sum.Filter = "begin Result := True; end.";
    TplxOldLayoutMeasure formula;
    // The flag is set from version 9 on; below that the record still has the formula text but is
    // not marked as calculated.
    formula.Calculated = V >= 9;
    formula.Caption = "Margin";
    formula.Formula = "begin Result := 1; end.";
    L.Measures = {sum, formula};
    L.Filters = {{{1}, {"North"}}, {}};
    std::ofstream(folder + "/v" + std::to_string(V) + ".layout", std::ios::binary)
        << plx_slice_test::TOldLayoutWriter::Bytes(L);
  }
  return 0;
}
