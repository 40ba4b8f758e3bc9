#pragma once
// TCubeLease: a cube of the cube pool lent to one call, with the slice the
// call works on over it. The lease alone decides what goes back when it
// ends: the cube always (the pool keeps it only as it was lent, cube_pool.h),
// and the slice with it only when it was asked for under a key, the output
// that used it ended with an answer (OutputDone) and the slice sent no alert
// from the output's start (BeginOutput) to the lease's end, and neither the
// slice nor its cube has a script of its own: formulas may read the clock or
// random numbers, so such a slice is computed anew by every call.
//
// A lease is made and owned by the one cube a call opened (TOpenedCube); it
// never moves, since the slice's OnChanged counts into it.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cube/cube.h"
#include "engine/slice/slice/slice.h"
#include "service/container/cube_pool.h"

class TCubeLease {
 public:
  // A copy of the cube of the cache file File (absolute, with the identity
  // the caller has just read) from the process's pool, loaded with Load when
  // no idle copy serves. With a SliceKey (empty: none) the slice computed
  // under that key comes with it when the pool has one; otherwise the lease
  // makes a new slice over the cube. Raises what the pool raises.
  TCubeLease(const std::string& CubeID, const std::string& File, const TCubeFileIdentity& Identity,
             std::string SliceKey, const TCubePoolLimits& Limits, const TCubePool::TLoader& Load);
  ~TCubeLease();
  TCubeLease(const TCubeLease&) = delete;
  TCubeLease& operator=(const TCubeLease&) = delete;

  TplxCube& Cube() const { return *FHandle.Cube(); }
  TplxSlice& Slice() const { return *FSlice; }
  // Whether the slice came computed under the key: its layout and the
  // filters of the key are applied.
  bool Computed() const { return FComputed; }

  // An output begins on the slice: from now on an alert of the slice keeps
  // it from going back.
  void BeginOutput() { FOutputStart = FAlerts; }
  // The output made its answer: the slice may go back with the cube.
  void OutputDone();

 private:
  TCubeHandle FHandle;
  TplxOwned<TplxSlice> FSlice;
  const std::string FSliceKey;
  bool FComputed = false;
  // The slice's alerts (its OnChanged), and their count when the output began.
  std::uint64_t FAlerts = 0;
  std::uint64_t FOutputStart = 0;
  bool FOutputDone = false;
};
