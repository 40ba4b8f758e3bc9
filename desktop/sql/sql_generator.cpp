/*
 * Keeps one open connection per generator and uses it to replace a table's stored procedures: old
 * ones are dropped by name, then each requested kind is created from text built elsewhere. The
 * constructor opens the connection and takes a snapshot of the existing procedures, which the drop
 * step later consults. The public entry points store the schema and name prefix in members before
 * the private helpers run, so those members carry over from one call to the next. Failures of
 * single statements end up in the optional log instead of stopping a run.
 */
#include "desktop/sql/sql_generator.h"

#include "platform/db/connection.h"
#include "platform/rtl/ascii.h"

namespace {

constexpr const char* kNotSupported = "Stored procedures are not supported on SQLite";

// Searches again from the start after each erase until no ";1" is left, so "Orders_Sel;1" becomes
// "Orders_Sel".
std::string WithoutGroupSuffix(std::string name) {
  for (std::size_t at; (at = name.find(";1")) != std::string::npos;) name.erase(at, 2);
  return name;
}

}  // namespace

TSqlGenerator::TSqlGenerator(const TDatabaseInfo& DbInfo, const TProcedureNames& ProcedureNames)
    : _procNames(ProcedureNames),
      _lstExistingProcedures(std::make_unique<plat::StringList>()),
      _DbType(DbInfo.GetDbType()),
      _DbInfo(&DbInfo) {
  // Oracle folds unquoted names to upper case, while quoted names match exactly. The generated
  // names are quoted, so their parts are upper-cased here once.
  if (_DbType == dtOracle) {
    for (std::string* s : {&_procNames.PnSelect, &_procNames.PnSelectItem, &_procNames.PnInsert,
                           &_procNames.PnUpdate, &_procNames.PnDelete, &_procNames.Prefix})
      *s = plat::AsciiUpper(*s);
  }
  // The connection must be open before ReadExistingProcedures, which queries through it at once.
  adoConnection = DbInfo.GetFDConnection();
  adoConnection->Open();
  ReadExistingProcedures();
}

TSqlGenerator::TSqlGenerator(const TDatabaseInfo& DbInfo, const TProcedureNames& ProcedureNames,
                             plat::StringList* LogList)
    : TSqlGenerator(DbInfo, ProcedureNames) {
  // Set after the delegated constructor has finished, so the list receives nothing from
  // construction. It is not owned and must outlive the logging calls.
  _LogList = LogList;
}

TSqlGenerator::~TSqlGenerator() = default;

void TSqlGenerator::Log(const std::string& Line) {
  if (_LogList != nullptr) _LogList->Add(Line);
}

// DropExisting looks up name + ";1", so the Oracle and MySQL branches append that suffix to the
// plain names their queries return. SQLite leaves the list empty.
void TSqlGenerator::ReadExistingProcedures() {
  _lstExistingProcedures->Clear();
  std::vector<std::string> names;
  switch (_DbType) {
    case dtMsSql:
      names = adoConnection->GetStoredProcNames({"", _schema});
      break;
    case dtOracle: {
      plat::db::Query q(adoConnection.get(),
                        "SELECT OBJECT_NAME FROM SYS.ALL_OBJECTS WHERE UPPER(OBJECT_TYPE) = "
                        "'PROCEDURE' AND OWNER = :OWNER ORDER BY OBJECT_NAME");
      // Oracle's dictionary holds unquoted user names in upper case, and the comparison with OWNER
      // is case-sensitive.
      q.GetParams().Set("OWNER", plat::AsciiUpper(_DbInfo->UserID));
      for (q.Open(); !q.Eof(); q.Next()) names.push_back(q.FieldAt(0).AsString() + ";1");
      break;
    }
    case dtMySql: {
      plat::db::Query q(adoConnection.get(),
                        "SELECT SPECIFIC_NAME FROM INFORMATION_SCHEMA.ROUTINES WHERE "
                        "ROUTINE_SCHEMA = :DATABASE");
      q.GetParams().Set("DATABASE", _DbInfo->Database);
      for (q.Open(); !q.Eof(); q.Next()) names.push_back(q.FieldAt(0).AsString() + ";1");
      break;
    }
    case dtSQLite:
      break;
  }
  for (const std::string& n : names) _lstExistingProcedures->Add(n);
}

std::unique_ptr<plat::StringList> TSqlGenerator::GetSql(int Ident, const TTableInfo& tableInfo,
                                                        TQueryType QueryType) {
  // SqlText reads the schema from tableInfo itself; the stored copy matters to a later
  // GetProcedures call, which filters by it.
  _schema = tableInfo.Schema();
  return SqlText(_DbType, Ident, tableInfo, QueryType);
}

// Uses the prefix left by the last Generate or GenerateTextOnly call, or an empty one if neither
// has run.
std::unique_ptr<plat::StringList> TSqlGenerator::GetCreateSql(const TTableInfo& TableInfo,
                                                              TQueryType QueryType,
                                                              const std::string& SqlSpKeyword) {
  _schema = TableInfo.Schema();
  if (_DbType == dtOracle) _spPrefix = plat::AsciiUpper(_spPrefix);
  return ProcedureText(_DbType, _procNames, _spPrefix, TableInfo, QueryType, SqlSpKeyword);
}

std::string TSqlGenerator::GenerateTextOnly(const TTableInfo& TableInfo, TQueryType QueryType,
                                            const std::string& Prefix) {
  // The prefix stays in effect for later direct calls of GetCreateSql.
  _spPrefix = plat::AsciiUpper(Prefix);
  return GetCreateSql(TableInfo, QueryType, "CREATE ")->Text();
}

// Tries all five kinds, whatever kinds were requested: a run for qtInsert alone also removes an
// existing select procedure. The snapshot is only read here, not updated after a drop.
void TSqlGenerator::DropExisting(const std::string& TableName) {
  for (const TQueryType kind : {qtSelect, qtSelectItem, qtInsert, qtDelete, qtUpdate}) {
    const std::string name = ProcedureName(_procNames, _spPrefix, TableName, kind);
    if (_lstExistingProcedures->IndexOf(name + ";1") < 0) continue;
    Log(std::string(kind == qtSelect ? "Existing storedProc [" : "Existing storedProc found [") +
        name + "], executing cleanup...");
    try {
      adoConnection->ExecDirect(" drop procedure " +
                                plat::db::QuoteNameFor(schema_sql::DriverOf(_DbType), name));
    } catch (const std::exception&) {
      // A procedure that cannot be dropped fails to be created next.
    }
  }
}

void TSqlGenerator::GenerateTable(const TTableInfo& TableInfo, TQueryTypes QueryTypes) {
  Log("*************Processing [" + TableInfo.TableName() + "]*************");
  DropExisting(TableInfo.TableName());
  // Indexed by the ordinal of TQueryType, so the order must follow the enum: qtUpdate is 3 and
  // picks "Update for [".
  static constexpr const char* kFailures[] = {"Select for [", "SelectItem for [", "Insert for [",
                                              "Update for [", "Delete for ["};
  for (const TQueryType kind : {qtSelect, qtSelectItem, qtInsert, qtUpdate, qtDelete}) {
    if (!QueryTypes.Contains(kind)) continue;
    // Building the text is inside the try as well. For a table without key columns, the "No
    // primary keys found!" error is logged for the kinds that need a key, and the loop goes on
    // with the others.
    try {
      adoConnection->ExecDirect(GetCreateSql(TableInfo, kind, "CREATE ")->Text());
    } catch (const std::exception& e) {
      Log(kFailures[kind] + TableInfo.TableName() + "] : " + e.what());
    }
  }
}

void TSqlGenerator::Generate(const TTableInfo& TableInfo, TQueryTypes QueryTypes,
                             const std::string& Prefix) {
  if (_LogList != nullptr) _LogList->Clear();
  _spPrefix = plat::AsciiUpper(Prefix);
  Log("===============STORED PROCEDURE GENERATION BEGIN===============");
  // Checked again because the connection may have closed since construction. This exit writes no
  // END line to the log.
  if (!adoConnection->Connected()) {
    Log("Not connected to database");
    if (OnShowMessage) OnShowMessage("Not connected to database");
    return;
  }
  if (_DbType == dtSQLite) {
    Log(kNotSupported);
  } else {
    _schema = TableInfo.Schema();
    GenerateTable(TableInfo, QueryTypes);
  }
  Log("===========STORED PROCEDURE GENERATION END===========");
}

void TSqlGenerator::Generate(const TTableInfos& Tables, TQueryTypes QueryTypes,
                             const std::string& Prefix) {
  if (_LogList != nullptr) _LogList->Clear();
  _spPrefix = Prefix;
  Log("===============STORED PROCEDURE GENERATION BEGIN===============");
  if (!adoConnection->Connected()) {
    Log("Not connected to database");
    if (OnShowMessage) OnShowMessage("Not connected to database");
    return;
  }
  if (_DbType == dtSQLite) {
    Log(kNotSupported);
  } else if (Tables.Count() > 0) {
    // Reading element 0 relies on the count check above; an empty list logs only the begin and end
    // lines. GetCreateSql later replaces this schema with each table's own.
    _schema = Tables[0]->Schema();
    for (int i = 0; i < Tables.Count(); ++i) {
      GenerateTable(*Tables[i], QueryTypes);
      if (OnProcessMessages) OnProcessMessages();
    }
  }
  Log("===============STORED PROCEDURE GENERATION END===============");
}

// Asks the server afresh instead of using the snapshot, filtered by the schema of the last call
// that set one. The name match is a case-sensitive substring test, so an empty Tablename matches
// every name. Without a connection, Items keeps its old content.
void TSqlGenerator::GetProcedures(const std::string& Tablename, plat::StringList& Items) {
  if (!adoConnection->Connected()) {
    Log("Not connected to any database");
    return;
  }
  const std::vector<std::string> names = adoConnection->GetStoredProcNames({"", _schema});
  Items.Clear();
  for (const std::string& n : names) {
    if (n.find(Tablename) != std::string::npos) Items.Add(WithoutGroupSuffix(n));
  }
}
