#pragma once
// SQL statements and stored procedures for one table of the fact database:
// SELECT (all rows, or one row by key) with an INNER JOIN per relation key,
// INSERT, UPDATE and DELETE, in the dialect of the connection's kind.
//
// The texts are built from a TTableInfo alone (SqlText, ProcedureText);
// TSqlGenerator adds its own connection, on which it lists, drops and
// installs procedures. Every table, column and procedure name in a text is
// quoted for its kind, so names with blanks, keywords and quote characters
// keep their meaning.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "desktop/schema/table_info.h"
#include "platform/rtl/string_list.h"
#include "repository/database_info.h"

enum TQueryType { qtSelect, qtSelectItem, qtInsert, qtUpdate, qtDelete };

// A set of statement kinds: the kind of ordinal n is bit n.
class TQueryTypes {
 public:
  TQueryTypes() = default;
  TQueryTypes(std::initializer_list<TQueryType> Types) {
    for (const TQueryType t : Types) Include(t);
  }
  void Include(TQueryType t) { FBits = static_cast<std::uint8_t>(FBits | (1u << t)); }
  bool Contains(TQueryType t) const { return (FBits & (1u << t)) != 0; }
  std::uint8_t Bits() const { return FBits; }

 private:
  std::uint8_t FBits = 0;
};

// Name endings of the procedure of each statement kind; Prefix and
// TablenameAfter are carried, not read.
struct TProcedureNames {
  std::string PnSelect;
  std::string PnSelectItem;
  std::string PnInsert;
  std::string PnUpdate;
  std::string PnDelete;
  std::string Prefix;
  bool TablenameAfter = false;
};

// The text of one statement as a list whose items are lines or whole blocks
// of lines (a block's lines each end with CR LF). Every line starts with
// `Ident` tabs. Raises "No primary keys found!" for a table without key
// columns when the kind needs a key.
std::unique_ptr<plat::StringList> SqlText(TDatabaseType Kind, int Ident,
                                          const TTableInfo& tableInfo, TQueryType QueryType);

// The name of the procedure of a table and a statement kind.
std::string ProcedureName(const TProcedureNames& Names, const std::string& Prefix,
                          const std::string& TableName, TQueryType QueryType);

// The text of one stored procedure, `SqlSpKeyword` written before
// "PROCEDURE " ("CREATE ", "ALTER "). Raises "No primary keys found!" as
// SqlText does, and an error for SQLite, which has no stored procedures.
std::unique_ptr<plat::StringList> ProcedureText(TDatabaseType Kind, const TProcedureNames& Names,
                                                const std::string& Prefix,
                                                const TTableInfo& TableInfo, TQueryType QueryType,
                                                const std::string& SqlSpKeyword);

class TSqlGenerator {
 public:
  // Connects on construction: a connection failure reaches the caller and no
  // generator results. Reads the procedures that exist in the database.
  TSqlGenerator(const TDatabaseInfo& DbInfo, const TProcedureNames& ProcedureNames);
  // Log lines of the generation runs go to LogList (the caller's).
  TSqlGenerator(const TDatabaseInfo& DbInfo, const TProcedureNames& ProcedureNames,
                plat::StringList* LogList);
  ~TSqlGenerator();
  TSqlGenerator(const TSqlGenerator&) = delete;
  TSqlGenerator& operator=(const TSqlGenerator&) = delete;

  // One statement as a new list the caller owns (see SqlText).
  std::unique_ptr<plat::StringList> GetSql(int Ident, const TTableInfo& tableInfo,
                                           TQueryType QueryType);
  // Drops the table's procedures that existed at construction and installs
  // those of the kinds asked for; a kind that fails is logged and the next
  // one follows.
  void Generate(const TTableInfo& TableInfo, TQueryTypes QueryTypes, const std::string& Prefix);
  void Generate(const TTableInfos& Tables, TQueryTypes QueryTypes, const std::string& Prefix);
  // The text of one procedure with CREATE, installing nothing.
  std::string GenerateTextOnly(const TTableInfo& TableInfo, TQueryType QueryType,
                               const std::string& Prefix);
  std::unique_ptr<plat::StringList> GetCreateSql(const TTableInfo& TableInfo, TQueryType QueryType,
                                                 const std::string& SqlSpKeyword);
  // The procedures of the database whose names contain Tablename, without
  // the ";1" group suffix.
  void GetProcedures(const std::string& Tablename, plat::StringList& Items);

  // Shows a message to the user (a message box in the desktop program).
  std::function<void(const std::string&)> OnShowMessage;
  // Lets the window system process pending messages between tables.
  TApplicationHandle OnProcessMessages;

  const plat::StringList& ExistingProcedures() const { return *_lstExistingProcedures; }

 private:
  void Log(const std::string& Line);
  void ReadExistingProcedures();
  void DropExisting(const std::string& TableName);
  void GenerateTable(const TTableInfo& TableInfo, TQueryTypes QueryTypes);

  std::unique_ptr<plat::db::DriverConnection> adoConnection;
  TProcedureNames _procNames;
  plat::StringList* _LogList = nullptr;
  std::string _schema;
  std::unique_ptr<plat::StringList> _lstExistingProcedures;
  std::string _spPrefix;
  TDatabaseType _DbType;
  const TDatabaseInfo* _DbInfo;
};
