#pragma once
// The pivot grid the report benchmarks print: a cube read by a query, a
// slice on it with one field on the rows and one on the columns and the sum
// of Amount, and the grid with the report's provider over it.

#include <memory>
#include <string>

#include "bench/demo_slice.h"
#include "engine/slice/measures/measures_container.h"
#include "views/grid/pivot_grid.h"
#include "views/grid/slice_grid_provider.h"

namespace plx_bench {

struct TQueryGrid {
  // ARowCaption captions the row field (its own caption when empty).
  TQueryGrid(plat::db::Connection& AConnection, const std::string& ASql, const std::string& ARows,
             const std::string& AColumns, const std::string& ARowCaption = "") {
    plat::db::Query query(&AConnection, ASql);
    auto db = plxCreate<TplxDBDataSet>(nullptr);
    auto source = plxCreate<TplxDataSource>(nullptr);
    db->SetDataSet(&query);
    source->SetDataSet(db.get());
    cube = OpenCube(*source);
    slice->SetCube(cube.get());
    slice->BeginUpdate();
    slice->YAxisContainer()->InsertField(DemoField(*slice, ARows), 0, "", ARowCaption, true);
    slice->XAxisContainer()->InsertField(DemoField(*slice, AColumns), 0, "", "", true);
    slice->MeasuresContainer()->AddMeasure(DemoField(*slice, "Amount"), "Sum of Amount", "",
                                           af_Sum);
    slice->MeasuresContainer()->SetContainer(slice->XAxisContainer());
    slice->EndUpdate();
    grid = std::make_unique<views::grid::PivotGrid>(*slice);
    provider = std::make_unique<views::grid::SliceGridProvider>(*grid);
  }
  TplxOwned<TplxCube> cube;
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  std::unique_ptr<views::grid::PivotGrid> grid;
  std::unique_ptr<views::grid::SliceGridProvider> provider;
};

}  // namespace plx_bench
