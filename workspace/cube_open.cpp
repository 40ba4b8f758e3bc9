/*
 * Builds the path fact rows take into a cube: the connection feeds a query, the query a data set,
 * the data set a data source, and the cube reads that source. The constructor wires the part from
 * data set to cube once; Connect and Disconnect exchange only the query and connection beneath it.
 * Connect must therefore come before a cube is opened from a query, while a cache file fills the
 * cube without either. The free functions work on the cube afterwards: they put a slice on it,
 * restore its layout and filters, and turn the layout back into bytes.
 */
#include "workspace/cube_open.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/cube/source/data_source.h"
#include "engine/cube/source/engine_data_sets.h"
#include "engine/slice/slice/slice.h"
#include "platform/rtl/call_limits.h"
#include "platform/rtl/paths.h"
#include "platform/rtl/stream.h"
#include "repository/cube_info.h"
#include "repository/database_info.h"
#include "workspace/report_formats.h"

TCubeChain::TCubeChain(TplxOwned<TplxCube> Cube)
    : FDataSet(plxCreate<TplxDBDataSet>(nullptr)),
      FDataSource(plxCreate<TplxDataSource>(nullptr)),
      FCube(std::move(Cube)) {
  FDataSource->SetDefaultDateSplitPaths(ReportDateParts());
  FDataSource->SetDefaultTimeSplitPaths(ReportTimeParts());
  FDataSource->SetDataSet(FDataSet.get());
  FCube->SetDataSource(FDataSource.get());
  FCube->SetCubeSource(plcs_DataSource);
}

// Defined here because the header only forward-declares the engine types that the members own.
TCubeChain::~TCubeChain() = default;

void TCubeChain::Connect(const TDatabaseInfo& Server) {
  Disconnect();
  FConnection = Server.GetFDConnection();
  FQuery = std::make_unique<plat::db::Query>(FConnection.get());
  FDataSet->SetDataSet(FQuery.get());
}

void TCubeChain::Disconnect() {
  // The data set holds a raw pointer to the query, and the query one to the connection. So the
  // query is detached before it is freed, and the connection goes last; another order would leave
  // a dangling pointer.
  if (FQuery) FQuery->Close();
  FDataSet->SetDataSet(nullptr);
  FQuery.reset();
  FConnection.reset();
}

bool TCubeChain::OpenFromQuery(const TFactQuery& Query) {
  if (FCube->Active()) FCube->Close();
  if (!FQuery) throw plat::Error("The cube has no connection to its fact data");
  FQuery->Close();
  Query.AssignTo(*FQuery);
  return OpenFromQuery();
}

bool TCubeChain::OpenFromQuery() {
  if (FCube->Active()) FCube->Close();
  // The source settings are put back on every open, so the cube reads the fact rows even when it
  // was last filled from a cache file.
  FCube->SetCubeFile("");
  FCube->SetCubeSource(plcs_DataSource);
  FCube->SetDataSource(FDataSource.get());
  FCube->Open();
  return FCube->Active();
}

bool TCubeChain::LoadCacheFile(const std::string& CubeID, const std::string& File) {
  if (!plat::FileExists(File)) return false;
  LoadCubeCacheFile(*FCube, CubeID, File);
  return true;
}

void LoadCubeCacheFile(TplxCube& Cube, const std::string& CubeID, const std::string& File) {
  if (Cube.LoadFromFile(File)) return;
  // The cause is copied before the cube is closed, so the message does not depend on what Close
  // does to it.
  const std::string why = Cube.CubeFileError();
  if (Cube.Active()) Cube.Close();
  throw ECubeCacheError("The cache file of cube " + CubeID + " cannot be read: " + why);
}

TplxOwned<TplxSlice> NewCubeSlice(TplxCube& Cube, TplxFilterManager* Filters) {
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  slice->SetFieldsOrder(plfloByFieldDisplayLabel);
  slice->SetCube(&Cube);
  if (Filters != nullptr) slice->SetFilterManager(Filters);
  return slice;
}

std::string ECubeLayoutError::Part() const {
  return FFilterFile.empty() ? "stored layout" : "filter file " + FFilterFile;
}

namespace {

// The filter file File, which exists, read into Filters. One that the
// manager takes nothing from is refused as a damaged document, unless it
// holds fewer than two bytes: those hold no filters a save could lose.
void ReadFilterFile(TplxFilterManager& Filters, const std::string& File) {
  // The cause used when the manager returns false without throwing; a caught exception replaces it
  // with its own text. A 40-byte file that yields nothing falls out of the try block with this
  // text and is refused.
  std::string why = TplxInvalidXMLException().what();
  try {
    if (Filters.LoadFromFile(File)) return;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(File, error);
    // A size that cannot be read does not pass as a tiny file: control goes on to the throw.
    if (!error && size < 2) return;
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the file, so it must not reach the std::exception
    // handler below, which would report the file as damaged.
    throw;
  } catch (const plat::ECancelled&) {
    throw;
  } catch (const std::exception& e) {
    why = e.what();
  }
  throw ECubeLayoutError(why, File);
}

}  // namespace

bool RestoreCubeLayout(TplxSlice& Slice, const std::vector<std::uint8_t>& Stored,
                       TplxFilterManager* Filters, const std::string& FilterFile) {
  if (Stored.empty()) return false;
  plat::MemoryStream layout(Stored);
  layout.SetPosition(0);
  bool read = false;
  try {
    read = Slice.LoadFromStream(layout);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const plat::ECancelled&) {
    throw;
  } catch (const std::exception& e) {
    throw ECubeLayoutError(e.what());
  }
  // Two bytes or more that the reader takes nothing from: a document whose
  // root is no slice.
  if (!read && Stored.size() >= 2) throw ECubeLayoutError(TplxInvalidXMLException().what());
  if (Filters != nullptr && !FilterFile.empty() && plat::FileExists(FilterFile))
    ReadFilterFile(*Filters, FilterFile);
  return true;
}

std::vector<std::uint8_t> StoredSliceLayout(TplxSlice& Slice) {
  if (Slice.Cube() == nullptr || !Slice.Cube()->Active()) throw plat::Error("The cube is not open");
  plat::MemoryStream layout;
  Slice.SaveToStream(layout, {});
  return CubeObjectBytes(std::move(layout.Bytes()));
}
