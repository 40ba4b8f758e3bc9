// The cost of formula measures in a calculation, on the demo cube
// (bench/demo_data.h): rows year > quarter, columns region > product, the
// sum of the amount, and a formula "Measures['Amount'].Value * 2" computed in
// every cell (totals included). Measured: the matrix with the formula
// against the same matrix without it, in the same run ("x_without" is the
// processor time over that of the matrix without the formula); "per_cell_us"
// is the extra processor time per formula cell.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench/demo_data.h"
#include "bench/demo_slice.h"
#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"
#include "platform/rtl/string_list.h"

namespace {

struct TDemo {
  TDemo() {
    slice->SetCube(cube.get());
    plat::StringList script;
    script.SetText(
        "procedure Twice(var Result: Variant);\nbegin\n"
        "  Result := Measures['Amount'].Value * 2;\nend;\n\nbegin\n\nend.");
    slice->SetScript(script);
    slice->BeginUpdate();
    slice->YAxisContainer()->InsertField(Field("#Year_OrderDate"), 0, "", "", true);
    slice->YAxisContainer()->InsertField(Field("#Quarter_OrderDate"), 1, "", "", true);
    slice->XAxisContainer()->InsertField(Field("Region"), 0, "", "", true);
    slice->XAxisContainer()->InsertField(Field("Product"), 1, "", "", true);
    slice->MeasuresContainer()->AddMeasure(Field("Amount"), "Amount", "", af_Sum);
    slice->MeasuresContainer()->AddMeasure(nullptr, "Twice", "", af_Formula);
    slice->MeasuresContainer()->GetMeasure(1)->SetScriptFunction("Twice");
    slice->EndUpdate();
    slice->OnScriptError = [](TplxCalcScriptType, const std::string& AMessage) {
      throw std::runtime_error("script failed: " + AMessage);
    };
  }
  TplxCommonSliceCubeField* Field(const std::string& AName) const {
    return plx_bench::DemoField(*slice, AName);
  }

  TplxOwned<TplxCube> cube = plx_bench::OpenDemoCube({odt_Year, odt_Quarter});
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
};

TDemo& Demo() {
  static TDemo demo;
  return demo;
}

double gWithoutSeconds = 0;

// 0: without the formula (its function name is cleared), 1: with it.
void BM_Matrix(benchmark::State& AState) {
  TDemo& demo = Demo();
  TplxMeasuresContainer& measures = *demo.slice->MeasuresContainer();
  const bool formula = AState.range(0) == 1;
  TplxMeasureField& twice = *measures.GetMeasure(1);
  twice.SetScriptFunction(formula ? "Twice" : "");
  double total = 0;
  for (auto _ : AState) {
    const double start = plx_bench::CpuNow();
    measures.CreateMatrix();
    total += plx_bench::CpuNow() - start;
  }
  const double seconds = total / static_cast<double>(AState.iterations());
  std::int64_t cells = 0;
  for (std::int16_t b = -1; b < measures.SaveCountBaseLevels(); ++b)
    for (std::int16_t s = -1; s < measures.SaveCountSecondLevels(); ++s)
      for (const auto& row :
           twice.FMeasureCells[static_cast<std::size_t>(b + 1)][static_cast<std::size_t>(s + 1)])
        for (PplxMeasureValue cell : row) cells += cell != nullptr;
  if (!formula) {
    gWithoutSeconds = seconds;
  } else {
    if (gWithoutSeconds <= 0) throw std::runtime_error("the matrix without formula did not run");
    AState.counters["x_without"] = seconds / gWithoutSeconds;
    AState.counters["per_cell_us"] =
        cells > 0 ? (seconds - gWithoutSeconds) * 1e6 / static_cast<double>(cells) : 0;
  }
  AState.SetLabel(formula ? "with formula" : "without formula");
  AState.counters["cells"] = static_cast<double>(cells);
}

}  // namespace

BENCHMARK(BM_Matrix)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);
