// Reading a loaded cube the way slices and filters do: the position of every
// row's value in an attribute field (through its master's map), against the
// same read in the master field itself ("x_master_cells"); and listing the
// members of a group one by one, against asking every position for its
// group ("x_positions").

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/cube/cube.h"
#include "engine/cube/fields/groups.h"
#include "engine/cube/source/data_source.h"
#include "platform/db/memory_data_set.h"

namespace {

// Builds one in-memory cube of sales on first use and times three read patterns over it. The
// benchmarks share that cube: two run the same row loop over different fields, and the third adds
// a group to the master field and walks its members. Ratios depend on run order, because the
// master timing is left in a global that the attribute benchmark divides by.
constexpr std::int32_t kRows = 200000;
constexpr std::int32_t kCustomers = 20000;

// Sales of kCustomers customers; each customer has a custom "Tier" attribute.
struct TCube {
  TCube() {
    // 7919 shares no factor with 20,000, so every block of 20,000 rows visits each customer once
    // in scattered order, giving ten rows per customer; row 3 gets 23757 % 20000 = 3757. The
    // product is 32-bit and peaks near 1.58 billion here; going much beyond 271,000 rows would
    // overflow it.
    for (std::int32_t r = 0; r < kRows; ++r)
      facts.AppendRow({plat::Variant(r * 7919 % kCustomers), plat::Variant(1.0 * r)});
    db->SetDataSet(&facts);
    source->SetDataSet(db.get());
    TplxSourceField* customer = source->Fields()->Add();
    customer->SetSourceFieldType(plxsft_Reference);
    static_cast<TplxReferenceDataField*>(customer->DataField())->SetDataFieldName("Customer");
    TplxSourceField* tierSource = customer->SplitProperty()->Attributes()->Add();
    tierSource->DataField()->SetCubeFieldName("Tier");
    tierSource->DataField()->SetCubeFieldType(pldt_Integer);
    // Derives the tier from the customer number, so there are ten tiers, 0 to 9: customer 3757
    // falls in tier 7. It is assigned before Open, which loads the cube.
    cube->OnGetCustomAttributeValue = [](TplxCube*, const std::string&, const std::string&,
                                         const plat::Variant& AValue, plat::Variant& AResult) {
      AResult = plat::Variant(AValue.AsInteger() % 10);
      return true;
    };
    cube->SetDataSource(source.get());
    cube->SetCubeSource(plcs_DataSource);
    cube->Open();
    if (!cube->Active()) throw std::runtime_error("the cube did not open");
    master = plxField(*cube->Fields(), 0);
    tier = master->Attribute("Tier");
    if (!tier) throw std::runtime_error("no attribute");
  }

  // Declaration order matters: members are destroyed in reverse, so the cube goes before the
  // source, data set and facts it was wired to through plain pointers.
  plat::db::MemoryDataSet facts{
      {{"Customer", plat::db::FieldType::ftInteger}, {"Amount", plat::db::FieldType::ftFloat}}};
  TplxOwned<TplxDBDataSet> db = plxCreate<TplxDBDataSet>(nullptr);
  TplxOwned<TplxDataSource> source = plxCreate<TplxDataSource>(nullptr);
  TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
  TplxCommonField* master = nullptr;
  TplxCommonField* tier = nullptr;
};

TCube& Cube() {
  static TCube cube;
  return cube;
}

// Mean seconds of one master pass; stays 0 when that benchmark is filtered out, and the ratio is
// then omitted.
double gMasterSeconds = 0;

// Returns the mean seconds of one pass over all rows, timed by its own clock so the caller can
// form a ratio. Cube() is called ahead of the loop, which keeps loading out of the timing.
double ReadCells(benchmark::State& AState, const TplxCommonField& AField) {
  const TplxSourceHolder& rows = *Cube().cube->SourceHolder();
  double seconds = 0;
  for (auto _ : AState) {
    const auto start = std::chrono::steady_clock::now();
    std::int64_t sum = 0;
    for (std::int32_t r = 0; r < kRows; ++r) sum += rows.GetUniqueValueIndex(r, AField);
    benchmark::DoNotOptimize(sum);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  AState.SetItemsProcessed(AState.iterations() * kRows);
  return seconds / static_cast<double>(AState.iterations());
}

void BM_MasterCells(benchmark::State& AState) {
  gMasterSeconds = ReadCells(AState, *Cube().master);
}

void BM_AttributeCells(benchmark::State& AState) {
  const double seconds = ReadCells(AState, *Cube().tier);
  if (gMasterSeconds > 0) AState.counters["x_master_cells"] = seconds / gMasterSeconds;
}

// Half the customers in one group, listed member by member.
void BM_GroupMembers(benchmark::State& AState) {
  TplxCommonField& master = *Cube().master;
  master.SetCanGroup(true);
  auto* groups =
      dynamic_cast<TplxUVSGroupManager*>(static_cast<TplxCommonUVField&>(master).GroupManager());
  // The cube outlives this call, so a repeated run finds the group already there and must not add
  // it again. Even positions 0 to 19998 give it 10,000 members.
  if (master.GroupCount() == 0) {
    const std::int32_t g = groups->CreateGroup("Even");
    for (std::int32_t i = 0; i < kCustomers; i += 2) groups->AddUVInGroup(i, g);
  }
  double seconds = 0, walk = 0;
  for (auto _ : AState) {
    auto start = std::chrono::steady_clock::now();
    std::int64_t sum = 0;
    const std::int32_t n = master.GroupUVCount(0);
    for (std::int32_t k = 0; k < n; ++k) sum += master.GroupUVIndexByOrder(0, k);
    for (std::int32_t k = 0; k < master.NonGroupUVCount(); ++k)
      sum += master.NonGroupUVIndexByOrder(k);
    benchmark::DoNotOptimize(sum);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Second timing, over the same field: one lookup per position. The quotient below is listing
    // time over this time, so 2 ms against 1 ms reports 2.
    start = std::chrono::steady_clock::now();
    const TplxBaseUniqueValues& uv = *static_cast<TplxCommonUVField&>(master).UniqueValues();
    for (std::int32_t i = 0; i < uv.Count(); ++i) sum += uv.GroupIndexOfUV(i);
    benchmark::DoNotOptimize(sum);
    walk += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  AState.SetItemsProcessed(AState.iterations() * kCustomers);
  if (walk > 0) AState.counters["x_positions"] = seconds / walk;
}

}  // namespace

// Registration order is run order, so the master figure exists before the attribute benchmark
// needs it.
BENCHMARK(BM_MasterCells)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AttributeCells)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupMembers)->Unit(benchmark::kMicrosecond)->Iterations(3);
