#pragma once
// Opening a cube as both programs do it: the chain from the fact data to the
// cube (a connection to the fact server, a query on it, the engine's data
// set over the query and the data source the cube reads), the cube's cache
// file, a slice over the cube, and the layout stored in the cube's row
// restored into the slice with the slice's filter file.
//
// A stored layout is always handed to the slice's reader, which reads
// nothing from fewer than two bytes: such a marker, which stands for a layout
// to be made again, counts as a restored layout that holds no fields, and
// the filter file still applies.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/cube/base/component.h"
#include "platform/db/connection.h"
#include "platform/db/driver_connection.h"
#include "platform/rtl/error.h"
#include "repository/fact_query.h"

class TDatabaseInfo;
class TplxCube;
class TplxDataSource;
class TplxDBDataSet;
class TplxFilterManager;
class TplxSlice;

// A cache file that is there but does not read (torn, of another version).
class ECubeCacheError : public plat::Error {
 public:
  using Error::Error;
};

// A stored part of a slice that its reader refuses: the stored layout (a
// damaged document, an unknown head, a root of another name), or, after the
// layout was read, the filter file (a damaged document, one of more values
// than a filter document may hold, a file that cannot be opened). The
// message is the reader's cause ("Invalid file format" for a document). The
// stored bytes must then stay as they are: they are no empty layout or
// filters that a save may replace.
class ECubeLayoutError : public plat::Error {
 public:
  using Error::Error;
  ECubeLayoutError(const std::string& Cause, std::string FilterFile)
      : Error(Cause), FFilterFile(std::move(FilterFile)) {}
  // The filter file's name when the layout was read and the filter file was
  // refused; empty when the layout was refused.
  const std::string& FilterFile() const { return FFilterFile; }
  // What was refused, as a message names it: "stored layout", or "filter
  // file " and its name.
  std::string Part() const;

 private:
  std::string FFilterFile;
};

// The cube and what fills it from its fact query. Each part goes before
// what it uses: the cube first, the connection last.
class TCubeChain {
 public:
  // Cube: the cube to fill, made as the program wants it (its display
  // formats, a progress hook); the chain owns it and binds it to the data
  // source.
  explicit TCubeChain(TplxOwned<TplxCube> Cube);
  ~TCubeChain();
  TCubeChain(const TCubeChain&) = delete;
  TCubeChain& operator=(const TCubeChain&) = delete;

  TplxCube& Cube() const { return *FCube; }
  // A new connection to the fact server of Server, the earlier one freed,
  // and a query on it that the data set reads. The connection is made when
  // the query first runs.
  void Connect(const TDatabaseInfo& Server);
  // The query and its connection freed; the data set reads none.
  void Disconnect();
  // None before Connect.
  plat::db::Query* FactQuery() const { return FQuery.get(); }
  plat::db::DriverConnection* Connection() const { return FConnection.get(); }

  // The cube closed, then filled anew from every row of Query (on the
  // connection of Connect). Whether the cube is active afterwards.
  bool OpenFromQuery(const TFactQuery& Query);
  // The same with the query's text and parameters as they stand.
  bool OpenFromQuery();
  // The cube filled from its cache file: false, with nothing done, when the
  // file does not exist; a file that does not read raises ECubeCacheError
  // ("The cache file of cube <CubeID> cannot be read: <why>") and leaves the
  // cube closed.
  bool LoadCacheFile(const std::string& CubeID, const std::string& File);

 private:
  std::unique_ptr<plat::db::DriverConnection> FConnection;
  std::unique_ptr<plat::db::Query> FQuery;
  TplxOwned<TplxDBDataSet> FDataSet;
  TplxOwned<TplxDataSource> FDataSource;
  TplxOwned<TplxCube> FCube;
};

// Cube filled from the cache file File, which exists; a file that does not
// read raises ECubeCacheError as LoadCacheFile does, with the cube closed.
void LoadCubeCacheFile(TplxCube& Cube, const std::string& CubeID, const std::string& File);

// A slice over Cube as both programs show one: fields ordered by their
// display labels, with Filters as its filter manager when given.
TplxOwned<TplxSlice> NewCubeSlice(TplxCube& Cube, TplxFilterManager* Filters = nullptr);

// The stored layout Stored (a CubeObject's bytes) read into Slice; then,
// when Filters is given and FilterFile exists, the filter manager read from
// that file. False, with nothing read, when no layout is stored; true
// otherwise, a marker of fewer than two bytes too. A layout the reader
// refuses raises ECubeLayoutError with the slice as it was and no filter
// file read; a filter file the filter manager refuses raises it naming the
// file, with the layout read and the filters as they were. A filter file of
// fewer than two bytes holds no filters and is passed over.
bool RestoreCubeLayout(TplxSlice& Slice, const std::vector<std::uint8_t>& Stored,
                       TplxFilterManager* Filters = nullptr, const std::string& FilterFile = {});

// The slice's layout in the form a cube's row stores it (CubeObjectBytes):
// without the optional parts. Raises for a cube that is not open, whose
// empty layout must not replace a saved one.
std::vector<std::uint8_t> StoredSliceLayout(TplxSlice& Slice);
