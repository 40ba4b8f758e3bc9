#pragma once
// Opening a cube as both programs do it: a slice over the cube, and the
// layout stored in the cube's row restored into the slice with the slice's
// filter file.
//
// A stored layout is always handed to the slice's reader, which reads
// nothing from fewer than two bytes: such a marker, which stands for a layout
// to be made again, counts as a restored layout that holds no fields, and
// the filter file still applies.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cube/base/component.h"

class TplxCube;
class TplxFilterManager;
class TplxSlice;

// A slice over Cube as both programs show one: fields ordered by their
// display labels, with Filters as its filter manager when given.
TplxOwned<TplxSlice> NewCubeSlice(TplxCube& Cube, TplxFilterManager* Filters = nullptr);

// The stored layout Stored (a CubeObject's bytes) read into Slice; then,
// when Filters is given and FilterFile exists, the filter manager read from
// that file. False, with nothing read, when no layout is stored; true
// otherwise, a marker of fewer than two bytes too.
bool RestoreCubeLayout(TplxSlice& Slice, const std::vector<std::uint8_t>& Stored,
                       TplxFilterManager* Filters = nullptr, const std::string& FilterFile = {});

// The slice's layout in the form a cube's row stores it (CubeObjectBytes):
// without the optional parts. Raises for a cube that is not open, whose
// empty layout must not replace a saved one.
std::vector<std::uint8_t> StoredSliceLayout(TplxSlice& Slice);
