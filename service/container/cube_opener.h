#pragma once
// Opening a cube of the container's list for its call: TCubeOpener opens it,
// with all its fact rows (lent by the cube pool, or from its cache file, or
// through its fact query with its date filter), on one fact row, or under a
// condition, each time with its stored layout in its slice; TOpenedCube is
// the cube it opened, which the outputs and edits work on.
//
// The fact connection is made only when a query runs: a cube that comes from
// its cache file never connects to the fact database.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cube/cube.h"
#include "engine/slice/slice/slice.h"
#include "platform/db/connection.h"
#include "platform/db/driver_connection.h"
#include "platform/rtl/error.h"
#include "repository/cube_info.h"
#include "repository/fact_query.h"
#include "service/container/cube_container.h"
#include "service/container/cube_lease.h"
#include "service/intf/pellandrix_services_intf.h"
#include "workspace/cube_open.h"

// An open that failed, with the message of what failed: the operation that
// asked for it answers nothing, whatever its error form, and writes the
// message as an error line (the operation layer's one error boundary).
class ECubeOpenError : public plat::Error {
 public:
  using Error::Error;
};

// A cube opened for one call and the slice over it that the call works on.
// It names its record by the CubeID, and the outputs and edits find the
// record in the container's list when they need it. The cube is the call's
// own, filled through its fact chain, or lent by the cube pool (the lease,
// which keeps or frees the slice); freeing this frees the one or ends the
// other.
class TOpenedCube {
 public:
  TOpenedCube(TOpenedCube&&) noexcept = default;
  TOpenedCube& operator=(TOpenedCube&&) = delete;
  ~TOpenedCube();

  const std::string& CubeID() const { return FCubeID; }
  TplxCube& Cube() const;
  TplxSlice& Slice() const;
  // A new slice over the cube in place of the last one (an edit made again
  // on a newer stored layout). Only for a cube of the call's own.
  TplxSlice& NewSlice();
  // The fact connection of a cube filled through its query; none when it
  // came from its cache file.
  plat::db::DriverConnection* FactConnection() const { return FOwn ? FOwn->Connection() : nullptr; }

  // Whether the slice came computed from the pool, its layout and the
  // output's filters applied (never for a cube of the call's own).
  bool Computed() const { return FLease && FLease->Computed(); }
  // An output begins on the slice, and it made its answer: a lent cube's
  // slice may then go back with it (TCubeLease).
  void BeginOutput() {
    if (FLease) FLease->BeginOutput();
  }
  void OutputDone() {
    if (FLease) FLease->OutputDone();
  }

 private:
  friend class TCubeOpener;
  // A new, empty cube of the call's own, with its fact chain, and a slice
  // over it: made for every open, so the cube's fields follow the columns of
  // the query or file that fills it and nothing of an earlier open stays.
  explicit TOpenedCube(std::string CubeID);
  // The cube the lease holds.
  TOpenedCube(std::string CubeID, std::unique_ptr<TCubeLease> Lease);
  TCubeChain& Chain() const { return *FOwn; }

  std::string FCubeID;
  // The cube of the call's own and its slice, in the order they are made
  // (the slice goes first); or the lease.
  std::unique_ptr<TCubeChain> FOwn;
  TplxOwned<TplxSlice> FSlice;
  std::unique_ptr<TCubeLease> FLease;
};

class TCubeOpener {
 public:
  explicit TCubeOpener(TCubeContainer& Container) : FContainer(Container) {}

  // What an output asks of its open: its computed slice may come from the
  // pool with the cube, and go back with it, under the stored layout and the
  // output's filters (none for a plain output).
  struct TOutputRequest {
    const TCubeFilterArray* Filters = nullptr;
  };

  // The cube with all its fact rows, then its stored layout: lent by the
  // pool or from its cache file when caching is on and the file exists (the
  // fact database is then not reached), else through its fact query with
  // its date filter. Raises ECubeOpenError on any failure, a cube outside
  // the list too, except a refusal of the call (plat::EServerBusy: the
  // server's memory is spent; plat::ECancelled: it stops), raised as it is.
  TOpenedCube OpenCube(const std::string& CubeName);
  // The same for an output: the slice may come computed (Computed()).
  TOpenedCube OpenCube(const std::string& CubeName, const TOutputRequest& Output);
  // The cube on one fact row (its fields and stored layout); fact SQL that
  // limits its rows itself runs as written. An empty cube and slice for a
  // cube outside the list. Raises what fails.
  TOpenedCube OpenCubeMinimal(const std::string& CubeName);
  // The cube on the rows of "SELECT * from (<fact SQL>) as T WHERE
  // <Condition>", its values bound from Params; no date filter. None for a
  // cube outside the list; raises ECubeOpenError on any failure but a
  // refusal, as OpenCube.
  std::optional<TOpenedCube> OpenCubeWithFilter(const std::string& CubeName,
                                                const std::string& Condition,
                                                const plat::db::Params& Params);
  // The stored layout of the cube's record into its slice; false when the
  // cube is not active, not listed or no layout is stored.
  bool LoadSliceFromLocalDb(TOpenedCube& Cube) const;

 private:
  const TGlobal& Settings() const { return FContainer.Settings(); }
  TOpenedCube Open(const std::string& CubeName, const TOutputRequest* Output);
  // The cube of the record's cache file lent by the pool, with a slice;
  // none when the pool is off, the file is missing or the pool could not
  // load it (the open then loads it itself, whose error says why).
  std::unique_ptr<TCubeLease> LendCube(const TCubeInfo& Info, const TOutputRequest* Output);
  // The key a computed slice of Output is kept under: the stored layout and
  // the output's filters; empty when no slice is to be kept.
  std::string OutputSliceKey(const TCubeInfo& Info, const TOutputRequest* Output) const;
  TCubePoolLimits PoolLimits() const;
  // The cube of the cache file of CubeID when it exists, else through the
  // query that Query makes (asked for only then).
  void LoadCubeFromCache(TOpenedCube& Cube, const std::string& CubeID,
                         const std::function<TFactQuery()>& Query);
  // Connects to the fact database and fills the cube from the query's rows.
  void OpenCubeFromQuery(TOpenedCube& Cube, const TFactQuery& Query);

  TCubeContainer& FContainer;
};
