#include "service/container/cube_opener.h"

#include <new>

#include "platform/rtl/call_limits.h"
#include "platform/rtl/memory_budget.h"
#include "platform/rtl/stream.h"
#include "repository/cache_files.h"
#include "repository/global.h"
#include "workspace/report_formats.h"

namespace {

// A cube as the service fills it: the display formats of the reports, and
// each row loaded a step at which a call told to stop ends.
TplxOwned<TplxCube> NewServiceCube() {
  TplxOwned<TplxCube> cube = NewReportCube();
  cube->OnProgress = [](TplxCube*, TplxProgressType, std::int32_t) { plat::CheckCancelled(); };
  return cube;
}

// An open whose every failure is the open's: the operation answers nothing.
// A refusal is not: the server's memory spent, or its stop, reach the call
// as they are.
template <class TOpen>
auto AsOpenError(TOpen&& AOpen) -> decltype(AOpen()) {
  try {
    return AOpen();
  } catch (const plat::EServerBusy&) {
    throw;
  } catch (const plat::ECancelled&) {
    throw;
  } catch (const std::exception& e) {
    // An allocation failure too: the call's memory budget raises one.
    throw ECubeOpenError(e.what());
  }
}

}  // namespace

// ---------------------------------------------------------------- the opened cube

TOpenedCube::TOpenedCube(std::string CubeID)
    : FCubeID(std::move(CubeID)),
      FOwn(std::make_unique<TCubeChain>(NewServiceCube())),
      FSlice(NewCubeSlice(FOwn->Cube())) {}

TOpenedCube::TOpenedCube(std::string CubeID, std::unique_ptr<TCubeLease> Lease)
    : FCubeID(std::move(CubeID)), FLease(std::move(Lease)) {}

TOpenedCube::~TOpenedCube() {
  // What the trim policy counts: a cube that this call alone held.
  if (FOwn && FOwn->Cube().Active()) NoteMemoryFreed(EstimateCubeBytes(FOwn->Cube()));
}

TplxCube& TOpenedCube::Cube() const {
  return FLease ? FLease->Cube() : FOwn->Cube();
}

TplxSlice& TOpenedCube::Slice() const {
  return FLease ? FLease->Slice() : *FSlice;
}

TplxSlice& TOpenedCube::NewSlice() {
  FSlice = NewCubeSlice(FOwn->Cube());
  return *FSlice;
}

// ---------------------------------------------------------------- the opener

TCubePoolLimits TCubeOpener::PoolLimits() const {
  TCubePoolLimits limits;
  limits.CopiesPerCube = Settings().CubePoolCopiesPerCube;
  limits.MaxBytes = Settings().CubePoolMaxBytes;
  limits.IdleSeconds = Settings().CubePoolIdleSeconds;
  return limits;
}

std::string TCubeOpener::OutputSliceKey(const TCubeInfo& Info, const TOutputRequest* Output) const {
  if (Output == nullptr || !Settings().CubePoolSlices) return {};
  // The layout bytes and every filter, each part with its length, so that no
  // two different calls give the same bytes.
  plat::MemoryStream key;
  const auto put = [&](const void* AData, std::size_t ASize) {
    const std::uint64_t size = ASize;
    key.Write(&size, sizeof size);
    key.Write(AData, ASize);
  };
  const std::vector<std::uint8_t>& layout = Info.CubeObject().Bytes();
  put(layout.data(), layout.size());
  if (Output->Filters != nullptr) {
    for (const TCubeFilter& f : *Output->Filters) {
      const std::int32_t kinds[] = {static_cast<std::int32_t>(f.FilterCondition),
                                    static_cast<std::int32_t>(f.FilterType)};
      const double values[] = {f.LowValue, f.HighValue};
      put(f.FieldName.data(), f.FieldName.size());
      put(kinds, sizeof kinds);
      put(f.TextValue.data(), f.TextValue.size());
      put(values, sizeof values);
    }
  }
  return Sha256Of(key.Bytes());
}

std::unique_ptr<TCubeLease> TCubeOpener::LendCube(const TCubeInfo& Info,
                                                  const TOutputRequest* Output) {
  if (!Settings().CubePool) return nullptr;
  const std::string& cubeID = Info.CubeID;
  const std::string file = GetCubeCacheFilename(Settings().CubeCachePath, cubeID);
  TCubeFileIdentity identity;
  if (!StatCubeFile(file, identity)) {
    TCubePool::Process().Forget(cubeID, file);
    return nullptr;
  }
  std::unique_ptr<TCubeLease> lease;
  try {
    lease = std::make_unique<TCubeLease>(cubeID, file, identity, OutputSliceKey(Info, Output),
                                         PoolLimits(), [&](const std::string& path) {
                                           TplxOwned<TplxCube> cube = NewServiceCube();
                                           LoadCubeCacheFile(*cube, cubeID, path);
                                           return cube;
                                         });
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const plat::ECancelled&) {
    throw;
  } catch (const std::exception&) {
    // The file gone since it was looked at, or one that does not read: the
    // open loads it as written and says why in its own words.
    return nullptr;
  }
  TrimWorkingSet(Settings());
  return lease;
}

void TCubeOpener::OpenCubeFromQuery(TOpenedCube& Cube, const TFactQuery& Query) {
  // Fact rows always come from the server database of the connection
  // settings, whatever the data mode.
  Cube.Chain().Connect(FContainer.FactServer());
  if (!Cube.Chain().OpenFromQuery(Query)) throw plat::Error("The cube's fact query gave no fields");
}

TOpenedCube TCubeOpener::OpenCube(const std::string& CubeName) {
  return AsOpenError([&] { return Open(CubeName, nullptr); });
}

TOpenedCube TCubeOpener::OpenCube(const std::string& CubeName, const TOutputRequest& Output) {
  return AsOpenError([&] { return Open(CubeName, &Output); });
}

TOpenedCube TCubeOpener::Open(const std::string& CubeName, const TOutputRequest* Output) {
  const TCubeInfo* info = FContainer.FindCube(CubeName);
  if (info == nullptr) throw plat::Error("Cube [" + CubeName + "] doesn't exist");
  if (Settings().UseCaching) {
    if (std::unique_ptr<TCubeLease> lease = LendCube(*info, Output)) {
      TOpenedCube cube(info->CubeID, std::move(lease));
      // A slice lent computed has its layout already.
      if (!cube.Computed()) LoadSliceFromLocalDb(cube);
      return cube;
    }
  }
  TOpenedCube cube(info->CubeID);
  // Made only on the way that runs it: the rows of a cache file never need
  // it, so a date filter that does not read does not keep them from being
  // reported.
  const auto query = [&] {
    const std::string& sql = info->SqlQuery;
    if (info->FilterExpression.empty()) return TFactQuery{sql, {}};
    return DateFilteredQuery(sql, FContainer.FactServer().DbType,
                             ParseFilterExpression(info->FilterExpression));
  };
  if (Settings().UseCaching)
    LoadCubeFromCache(cube, info->CubeID, query);
  else
    OpenCubeFromQuery(cube, query());
  LoadSliceFromLocalDb(cube);
  return cube;
}

TOpenedCube TCubeOpener::OpenCubeMinimal(const std::string& CubeName) {
  const TCubeInfo* info = FContainer.FindCube(CubeName);
  // A cube that is not listed is an empty one, which the lists answer
  // nothing from.
  TOpenedCube cube(info ? info->CubeID : CubeName);
  if (info == nullptr) return cube;
  const std::string& sql = info->SqlQuery;
  // SQL that limits its rows itself runs as it is written.
  const TFactQuery query{
      HasRowLimit(sql) ? sql : OneRowQuery(sql, FContainer.FactServer().GetDbType()), {}};
  OpenCubeFromQuery(cube, query);
  LoadSliceFromLocalDb(cube);
  return cube;
}

std::optional<TOpenedCube> TCubeOpener::OpenCubeWithFilter(const std::string& CubeName,
                                                           const std::string& Condition,
                                                           const plat::db::Params& Params) {
  const TCubeInfo* info = FContainer.FindCube(CubeName);
  if (info == nullptr) return std::nullopt;
  return AsOpenError([&] {
    TOpenedCube cube(info->CubeID);
    OpenCubeFromQuery(cube, FilteredFactQuery(info->SqlQuery, FContainer.FactServer().GetDbType(),
                                              Condition, Params));
    LoadSliceFromLocalDb(cube);
    return std::optional<TOpenedCube>(std::move(cube));
  });
}

void TCubeOpener::LoadCubeFromCache(TOpenedCube& Cube, const std::string& CubeID,
                                    const std::function<TFactQuery()>& Query) {
  // The cache folder is absolute (a relative setting counts from the
  // program folder): the process's current folder is never changed.
  // The file's rows are the rows the desktop kept; the date clause of the
  // query is not applied again.
  if (!Cube.Chain().LoadCacheFile(CubeID, GetCubeCacheFilename(Settings().CubeCachePath, CubeID)))
    OpenCubeFromQuery(Cube, Query());
  TrimWorkingSet(Settings());
}

bool TCubeOpener::LoadSliceFromLocalDb(TOpenedCube& Cube) const {
  if (!Cube.Cube().Active()) return false;
  const TCubeInfo* info = FContainer.FindCube(Cube.CubeID());
  if (info == nullptr) return false;
  return RestoreCubeLayout(Cube.Slice(), info->CubeObject().Bytes());
}
