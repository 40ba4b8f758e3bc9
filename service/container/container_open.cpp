// Opening a cube in the container: with all its fact rows (from its cache
// file when caching is on, else through its fact query and date filter), on
// one fact row, or under a condition; then its saved layout. And writing the
// layout back to the cube's row.
//
// The fact connection is made only when a query runs: a cube that comes from
// its cache file never connects to the fact database.

#include <filesystem>
#include <new>
#include <system_error>

#include "engine/cube/cube.h"
#include "engine/slice/slice/slice.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/error.h"
#include "platform/rtl/stream.h"
#include "repository/cache_files.h"
#include "repository/cube_info.h"
#include "repository/fact_query.h"
#include "repository/global.h"
#include "service/container/cube_container.h"
#include "workspace/cube_open.h"
#include "workspace/report_formats.h"

namespace {

// An open that never raises: its error becomes an error line and false.
template <class TOpen>
bool Guarded(const TCubeContainer& AContainer, TOpen&& AOpen) {
  try {
    return AOpen();
  } catch (const std::exception& e) {
    // An allocation failure too: the call's memory budget raises one.
    AContainer.WriteLog(e.what(), kdError);
    return false;
  }
}

std::string ScriptText(const plat::StringList* AScript) {
  return AScript ? AScript->Text() : std::string();
}

// The scripts a new slice and a new cube start with.
struct TDefaultScripts {
  std::string Slice, Cube;
};
const TDefaultScripts& DefaultScripts() {
  static const TDefaultScripts scripts = [] {
    TplxOwned<TplxCube> cube = plxCreate<TplxCube>(nullptr);
    TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
    return TDefaultScripts{ScriptText(slice->GetScript()), ScriptText(cube->GetCommonScript())};
  }();
  return scripts;
}

}  // namespace

TplxOwned<TplxCube> TCubeContainer::NewServiceCube() {
  TplxOwned<TplxCube> cube = NewReportCube();
  // Each row loaded is a step at which a call told to stop ends.
  cube->OnProgress = [](TplxCube*, TplxProgressType, std::int32_t) { plat::CheckCancelled(); };
  return cube;
}

const TDatabaseInfo& TCubeContainer::FactServer() const {
  if (DbInfo() == nullptr) throw plat::Error("The server connection settings cannot be read");
  return *DbInfo();
}

bool TCubeContainer::PrepareOpen(const std::string& CubeName) {
  FCubeInfo = CubeList.FindByID(CubeName);
  ReleaseCube();
  // A cube that is not listed is an empty one, which the lists answer
  // nothing from.
  if (FCubeInfo == nullptr) NewOwnCube();
  return FCubeInfo != nullptr;
}

void TCubeContainer::NewOwnCube() {
  // A new cube, slice and data source for every open: the cube's fields
  // follow the columns of the query or file that fills it, nothing of an
  // earlier open stays.
  FOwnCube = std::make_unique<TCubeChain>(NewServiceCube());
  plCube = &FOwnCube->Cube();
  plSlice = NewCubeSlice(*plCube);
}

void TCubeContainer::ReleaseCube() {
  // The slice goes before the cube it listens to, or back with it.
  if (plSlice && FLentCube.Pooled()) {
    plSlice->SetOnChanged(nullptr);
    if (FSliceReady && FSliceAlerts == FSliceMark)
      FLentCube.KeepSlice(std::move(plSlice), FSliceKey);
  }
  plSlice.reset();
  FSliceReady = false;
  FSliceKey.clear();
  // What the trim policy counts: a cube that this call alone held.
  if (FOwnCube && FOwnCube->Cube().Active()) NoteMemoryFreed(EstimateCubeBytes(FOwnCube->Cube()));
  if (FLentCube && !FLentCube.Pooled()) NoteMemoryFreed(EstimateCubeBytes(*FLentCube.Cube()));
  plCube = nullptr;
  FLentCube.Release();
  FOwnCube.reset();
}

TCubePoolLimits TCubeContainer::PoolLimits() const {
  TCubePoolLimits limits;
  limits.CopiesPerCube = Settings().CubePoolCopiesPerCube;
  limits.MaxBytes = Settings().CubePoolMaxBytes;
  limits.IdleSeconds = Settings().CubePoolIdleSeconds;
  return limits;
}

std::string TCubeContainer::OutputSliceKey(const TOutputOpen* Output) const {
  if (Output == nullptr || !Settings().CubePoolSlices || FCubeInfo == nullptr) return {};
  // The layout bytes and every filter, each part with its length, so that no
  // two different calls give the same bytes.
  plat::MemoryStream key;
  const auto put = [&](const void* AData, std::size_t ASize) {
    const std::uint64_t size = ASize;
    key.Write(&size, sizeof size);
    key.Write(AData, ASize);
  };
  const std::vector<std::uint8_t>& layout = FCubeInfo->CubeObject().Bytes();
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

void TCubeContainer::MarkSliceReady() {
  if (!plSlice || !FLentCube.Pooled() || FSliceKey.empty()) return;
  // Formulas may read the clock or random numbers: a slice with a script of
  // its own, or over a cube with one, is computed anew by every call.
  if (ScriptText(plSlice->GetScript()) != DefaultScripts().Slice ||
      ScriptText(plCube->GetCommonScript()) != DefaultScripts().Cube)
    return;
  FSliceReady = FSliceAlerts == FSliceMark;
}

bool TCubeContainer::OpenPooledCube(TOutputOpen* Output) {
  if (!Settings().CubePool) return false;
  const std::string& cubeID = FCubeInfo->CubeID;
  const std::string file = GetCubeCacheFilename(Settings().CubeCachePath, cubeID);
  TCubePool& pool = TCubePool::Process();
  TCubeFileIdentity identity;
  if (!StatCubeFile(file, identity)) {
    pool.Forget(cubeID, file);
    return false;
  }
  const std::string sliceKey = OutputSliceKey(Output);
  TCubeHandle handle;
  try {
    handle =
        pool.Borrow(cubeID, file, identity, sliceKey, PoolLimits(), [&](const std::string& path) {
          TplxOwned<TplxCube> cube = NewServiceCube();
          LoadCubeCacheFile(*cube, cubeID, path);
          return cube;
        });
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // The load as written says why, in its own words.
    return false;
  }
  FLentCube = std::move(handle);
  plCube = FLentCube.Cube();
  if (!sliceKey.empty()) plSlice = FLentCube.TakeSlice();
  const bool computed = plSlice != nullptr;
  if (Output != nullptr) Output->Computed = computed;
  if (!computed) plSlice = NewCubeSlice(*plCube);
  FSliceKey = sliceKey;
  FSliceAlerts = 0;
  FSliceMark = 0;
  plSlice->SetOnChanged([this](TplxComponent*, TplxChangeAlert*) { ++FSliceAlerts; });
  TrimWorkingSet(Settings());
  return true;
}

void TCubeContainer::OpenCubeFromQuery(const TFactQuery& AQuery) {
  // Fact rows always come from the server database of the connection
  // settings, whatever the data mode.
  FOwnCube->Connect(FactServer());
  if (!FOwnCube->OpenFromQuery(AQuery)) throw plat::Error("The cube's fact query gave no fields");
}

bool TCubeContainer::OpenCube(const std::string& CubeName) {
  return OpenCube(CubeName, nullptr);
}

bool TCubeContainer::OpenCube(const std::string& CubeName, TOutputOpen* Output) {
  const bool opened = Guarded(*this, [&] {
    if (!PrepareOpen(CubeName)) throw plat::Error("Cube [" + CubeName + "] doesn't exist");
    // Made only on the way that runs it: the rows of a cache file never
    // need it, so a date filter that does not read does not keep them from
    // being reported.
    const auto query = [this] {
      const std::string& sql = FCubeInfo->SqlQuery;
      if (FCubeInfo->FilterExpression.empty()) return TFactQuery{sql, {}};
      return DateFilteredQuery(sql, FactServer().DbType,
                               ParseFilterExpression(FCubeInfo->FilterExpression));
    };
    if (Settings().UseCaching && OpenPooledCube(Output)) {
      if (Output == nullptr || !Output->Computed) LoadSliceFromLocalDb();
      return true;
    }
    NewOwnCube();
    if (Settings().UseCaching) {
      LoadCubeFromCache(FCubeInfo->CubeID, query);
    } else {
      OpenCubeFromQuery(query());
    }
    LoadSliceFromLocalDb();
    return true;
  });
  // An open that failed before its cube was made leaves an empty one, as a
  // cube that is not listed has.
  if (plCube == nullptr) NewOwnCube();
  return opened;
}

void TCubeContainer::OpenCubeMinimal(const std::string& CubeName) {
  if (!PrepareOpen(CubeName)) return;
  NewOwnCube();
  const std::string& sql = FCubeInfo->SqlQuery;
  // SQL that limits its rows itself runs as it is written.
  const TFactQuery query{HasRowLimit(sql) ? sql : OneRowQuery(sql, FactServer().GetDbType()), {}};
  OpenCubeFromQuery(query);
  LoadSliceFromLocalDb();
}

bool TCubeContainer::OpenCubeWithFilter(const std::string& CubeName, const std::string& Condition,
                                        const plat::db::Params& Params) {
  return Guarded(*this, [&] {
    if (!PrepareOpen(CubeName)) return false;
    NewOwnCube();
    OpenCubeFromQuery(
        FilteredFactQuery(FCubeInfo->SqlQuery, FactServer().GetDbType(), Condition, Params));
    LoadSliceFromLocalDb();
    return true;
  });
}

void TCubeContainer::LoadCubeFromCache(const std::string& CubeID,
                                       const std::function<TFactQuery()>& Query) {
  // The cache folder is absolute (a relative setting counts from the
  // program folder): the process's current folder is never changed.
  // The file's rows are the rows the desktop kept; the date clause of the
  // query is not applied again.
  if (!FOwnCube->LoadCacheFile(CubeID, GetCubeCacheFilename(Settings().CubeCachePath, CubeID)))
    OpenCubeFromQuery(Query());
  TrimWorkingSet(Settings());
}

bool TCubeContainer::LoadSliceFromLocalDb() {
  if (plCube == nullptr || !plCube->Active() || FCubeInfo == nullptr) return false;
  return RestoreCubeLayout(*plSlice, FCubeInfo->CubeObject().Bytes());
}

TLayoutTable TCubeContainer::LayoutTable() const {
  return CubeLayoutTable(ConfigDatabase(), CubeInfosTableName(), FSettings, DbInfo());
}

TRepositoryTables TCubeContainer::Repository() const {
  return RepositoryTables(ConfigDatabase(), FSettings, DbInfo());
}

void TCubeContainer::LayoutSaved(std::vector<std::uint8_t> Bytes) {
  FCubeInfo->CubeObject() = plat::MemoryStream(std::move(Bytes));
  CloseTables();
  std::error_code ignored;
  std::filesystem::create_directories(Settings().CubeCachePath, ignored);
}

void TCubeContainer::SaveChanges() {
  if (FCubeInfo == nullptr) return;
  const std::string cubeID = FCubeInfo->CubeID;
  try {
    const TLayoutTable table = LayoutTable();
    if (!ReadCubeLayout(table, cubeID).Found) return;
    std::vector<std::uint8_t> bytes = StoredSliceLayout(*plSlice);
    switch (SaveCubeLayout(table, cubeID, FCubeInfo->CubeObject().Bytes(), bytes)) {
      case TLayoutSaveResult::Saved:
        LayoutSaved(std::move(bytes));
        break;
      case TLayoutSaveResult::Changed:
        throw plat::Error(
            "another program changed the layout since it was read; the change was not saved");
      case TLayoutSaveResult::NoSuchRow:
        break;
    }
  } catch (const std::exception& e) {
    throw plat::Error("Error saving cube " + cubeID + " : " + e.what());
  }
}

void TCubeContainer::EditLayout(const std::string& CubeName, const std::function<void()>& Change) {
  CheckLayoutEdit(CubeName);
  OpenCubeMinimal(CubeName);
  if (FCubeInfo == nullptr) return;
  const std::string cubeID = FCubeInfo->CubeID;
  if (!plCube->Active())
    throw plat::Error("Error saving cube " + cubeID + " : The cube is not open");
  // The slice holds the layout read with the cube list; the edit is made on
  // the one stored when its turn comes, and again on a newer one when
  // another program saved one meanwhile.
  const std::vector<std::uint8_t> opened = FCubeInfo->CubeObject().Bytes();
  bool untouched = true;
  std::vector<std::uint8_t> saved;
  TLayoutSaveResult result;
  try {
    result = EditCubeLayout(LayoutTable(), cubeID, [&](const std::vector<std::uint8_t>& Stored) {
      if (!untouched || Stored != opened) {
        plSlice = NewCubeSlice(*plCube);
        RestoreCubeLayout(*plSlice, Stored);
      }
      untouched = false;
      Change();
      try {
        saved = StoredSliceLayout(*plSlice);
      } catch (const std::exception& e) {
        throw ELayoutSaveError(e.what());
      }
      return saved;
    });
  } catch (const ELayoutSaveError& e) {
    throw plat::Error("Error saving cube " + cubeID + " : " + e.what());
  }
  if (result == TLayoutSaveResult::Saved) LayoutSaved(std::move(saved));
}
