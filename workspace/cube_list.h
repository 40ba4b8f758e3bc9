#pragma once
// The cube table as both programs read it: the list of cubes with their
// data sources, and the row of one cube found by its name. One rule for
// both, so that a name the service answers for is the row the desktop
// changes, and both list the same cubes with the same layouts.
//
// Names of cubes and data sources compare ignoring letter case through
// their Unicode case foldings (NameKey); where several rows bear a name in
// different letters, the one spelt exactly as asked is the one meant.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "repository/cube_info.h"

// The form under which two names are the same name, letter case ignored.
std::string NameKey(std::string_view Name);

// One cube as a program lists it: a row of the cube table joined with its
// data source.
struct TCubeInfoRow {
  std::int64_t AutoID = 0;
  std::string CubeID;
  std::string Description;
  std::int32_t FactSourceID = 0;
  std::string SqlQuery;
  std::string FilterExpression;
  std::vector<std::uint8_t> CubeObject;  // the stored bytes as they are
  std::int32_t CubeIconIndex = 0;        // 0 when the column is null
};

// Every row of the cube table CubeTable in the order of its AutoID whose
// FactSourceID names a row of the data source table SourceTable, joined
// with the first such row in the order of FactSourceID (a table without a
// key may repeat one). A cube without its data source, or with none, is
// left out. A table that cannot be read raises plat::Error naming it.
//
// One row's bad value never takes the list down: a FactSourceID (or
// AutoID) that is no 32-bit number (a text, a blob, 2^40) leaves its cube
// out as one without a data source, a CubeIcon that is none shows the
// first icon, and each is told to Warn, naming the row. Bytes of a CubeID,
// CubeDescription or FilterExpression that are no UTF-8 read as U+FFFD.
std::vector<TCubeInfoRow> ReadCubeInfos(plat::db::Connection& Db, const std::string& CubeTable,
                                        const std::string& SourceTable,
                                        const std::function<void(const std::string&)>& Warn = {});

// A program's record of the row.
std::unique_ptr<TCubeInfo> NewCubeInfo(const TCubeInfoRow& Row);

// The row of a name in a table of names: its key and the name as stored.
struct TNamedRow {
  bool Found = false;
  std::int64_t Key = 0;
  std::string Name;
};

// The row of Table whose NameColumn is spelt as Name, else the first in the
// order of KeyColumn whose name equals it with letter case ignored; a row
// whose key is ExceptKey is passed over (0: none is), as is one whose key is
// no number. Names compare, and Name is given, as the lists show them:
// bytes that are no UTF-8 as U+FFFD.
TNamedRow FindNamedRow(plat::db::Connection& Db, const std::string& Table, const char* KeyColumn,
                       const char* NameColumn, const std::string& Name, std::int64_t ExceptKey = 0);

// The cube row of the name in the cube table CubeTable (Key is its AutoID,
// Name its CubeID), by FindNamedRow's rule. For a name a client types; a
// program's own writers act on the row they listed (TListedCube).
TNamedRow FindCubeRow(plat::db::Connection& Db, const std::string& CubeTable,
                      const std::string& CubeName);

// A cube row as a program listed it: its AutoID and its name then (as the
// list shows it). A writer acts on this row, and only while it still bears
// this name, so that a row deleted, renamed or replaced by another of a
// similar name meanwhile is never written.
struct TListedCube {
  std::int64_t AutoID = 0;
  std::string CubeID;
};
TListedCube ListedCube(const TCubeInfo& Cube);
TListedCube ListedCube(const TNamedRow& Row);

// "The cube <name> is no longer in the repository": what a writer says when
// the row it listed is gone or bears another name.
std::string CubeGoneMessage(const std::string& CubeID);

// The NameColumn of the row of Table whose KeyColumn is Key, as stored, when
// the row is there and its name is ListedName as the lists show it; none
// when it is gone or was renamed.
std::optional<std::string> ListedRowName(plat::db::Connection& Db, const std::string& Table,
                                         const char* KeyColumn, const char* NameColumn,
                                         std::int64_t Key, const std::string& ListedName);
// The CubeID of the row Cube.AutoID as stored, when the row is there and
// bears the listed name; none when it is gone or was renamed. A writer binds
// it in its statement's condition with the AutoID, so that the statement
// itself checks the name.
std::optional<std::string> ListedCubeName(plat::db::Connection& Db, const std::string& CubeTable,
                                          const TListedCube& Cube);
// " WHERE AutoID = :AutoID AND CubeID = :StoredCubeID", the two values set
// in Params, for the row of Cube whose name is stored as StoredName
// (ListedCubeName). A stored name that is no UTF-8 cannot be sent to every
// server as it is: the AutoID alone, its name checked by ListedCubeName.
std::string ListedCubeWhere(plat::db::Connection& Db, const TListedCube& Cube,
                            const std::string& StoredName, plat::db::Params& Params);
