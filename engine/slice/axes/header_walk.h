#pragma once
// What the header walk of an axis hands to a renderer: one record per header
// cell, already laid out in abstract units (header rows and positions along
// the axis), with its caption, alignment and the properties that tell the
// renderer which style and buttons to draw. Every renderer of a slice builds
// its header from this one walk (TplxAxisContainer::TraverseAxis).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/cube/base/types.h"
#include "engine/slice/base/slice_types.h"

class TplxAxisContainer;

// A rectangle in header units: Level and SizeLevel count header rows (the
// measures level included), Cell and SizeCell positions from the walk's
// start cell. For the column axis rows are rows; for the row axis columns.
struct TplxCellRect {
  std::int16_t Level = 0;
  std::int16_t SizeLevel = 0;
  std::int32_t Cell = 0;
  std::int32_t SizeCell = 0;
  bool operator==(const TplxCellRect&) const = default;
};

struct TplxSliceDrawHeader {
  TplxPropertiesOfCellAxis CellProperties;
  // The axis cell (pre-order number) of the node whose value, total or
  // measure the cell shows.
  std::int32_t Cell = 0;
  // The tree level the cell stands at; one more than NodeLevel for a total.
  std::int16_t Level = 0;
  // -1 when the cell belongs to no measure.
  std::int16_t MeasureIndex = -1;
  // -1 for values and plain totals; k for additional total function k.
  std::int16_t TotalIndex = -1;
  std::int16_t NodeLevel = -1;
  std::int32_t NodeIndex = 0;
  TplxCellRect TreeRect;
  std::string Text;
  TAlignment Alignment = taLeftJustify;
  // The source node's key; -2 for totals, grand totals and measure captions.
  std::int32_t ValueIndex = -2;
};

struct TplxPos {
  std::int32_t Pos = 0;
  std::int32_t RealPos = 0;
};

// Kept for renderers that lay out coordinates; the walk leaves it empty.
struct TplxSliceDrawHeaderResult {
  std::int32_t ARight = 0;
  std::int32_t ABottom = 0;
  std::vector<TplxPos> AArrayLeftCoords;
  std::vector<TplxPos> AArrayLeftCoordsForY;
};

// Receives one header cell; returning true asks the walk to stop (the open
// parent cells of the stopping cell still follow).
using TplxSliceAxisDrawCellProc =
    std::function<bool(TplxAxisContainer* Sender, const TplxSliceDrawHeader& ARec)>;
