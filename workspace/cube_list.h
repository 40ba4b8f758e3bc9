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
// Name its CubeID), by FindNamedRow's rule.
TNamedRow FindCubeRow(plat::db::Connection& Db, const std::string& CubeTable,
                      const std::string& CubeName);
