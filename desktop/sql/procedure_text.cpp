// Stored-procedure texts of the SQL generator.

#include <string>
#include <vector>

#include "desktop/sql/sql_generator.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/error.h"

using plat::db::FieldType;

namespace {

// Puts each entry on a line of its own ended by CR LF, with a comma after every entry but the
// last: "a" and "b" give "a,", CR LF, "b", CR LF. Joins pass false, because JOIN clauses follow
// one another without separators. An empty list gives an empty string.
std::string Block(const std::vector<std::string>& entries, bool commas = true) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += entries[i];
    if (commas && i + 1 < entries.size()) out += ",";
    out += "\r\n";
  }
  return out;
}

bool Blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The differences in syntax between the databases. TokensOf fills it by position, so the order of
// the fields must match its brace lists. Direction goes between a parameter's name and its type.
struct ProcedureTokens {
  TDatabaseType Kind;
  std::string As, ParamPrefix, ParamLead, Direction, End;

  std::string Q(const std::string& name) const {
    return plat::db::QuoteNameFor(schema_sql::DriverOf(Kind), name);
  }
  std::string Qualified(const std::string& schema, const std::string& name) const {
    return schema.empty() ? Q(name) : Q(schema) + "." + Q(name);
  }
  // Builds on the identifier-safe name because the result is not quoted: a column id becomes @id,
  // Pid or _id. Declarations, value lists and conditions all use this, so they agree on the name.
  std::string Param(const TFieldInfo& f) const { return ParamPrefix + f.CSharpName; }
};

// SQLite leaves the switch and reaches the throw, so an unsupported kind fails before any text is
// built.
ProcedureTokens TokensOf(TDatabaseType Kind) {
  switch (Kind) {
    case dtMsSql:
      return {Kind, " AS ", "@", "", "", "END"};
    case dtOracle:
      return {Kind, " AS ", "P", "", " IN ", "END;"};
    case dtMySql:
      return {Kind, " ", "_", " ", "", "END;"};
    case dtSQLite:
      break;
  }
  throw plat::Error("Stored procedures are not supported on SQLite");
}

// Works in two steps: the switch picks a type from the data type, then the checks on the type name
// after it override that choice. An xml column therefore ends as "text" whatever the switch chose.
// Oracle returns early with the bare type name, since its procedure parameters accept no length.
std::string ParameterType(TDatabaseType Kind, const TFieldInfo& f) {
  using enum FieldType;
  if (Kind == dtOracle) return f.FieldType;
  std::string type;
  switch (f.DataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
      type = "int";
      break;
    case ftBoolean:
      type = Kind == dtMsSql ? "bit" : "boolean";
      break;
    case ftFloat:
    case ftSingle:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
      // Length is written as the total digits and Precision as the decimals: 18 and 2 give
      // decimal(18,2). The names real and float stay without a size.
      type = f.FieldType == "real" || f.FieldType == "float"
                 ? f.FieldType
                 : "decimal(" + std::to_string(f.Length) + "," + std::to_string(f.Precision) + ")";
      break;
    case ftDate:
    case ftDateTime:
      type = "datetime";
      break;
    case ftBlob:
      type = "binary";
      break;
    case ftMemo:
    case ftWideMemo:
      type = "text";
      break;
    case ftGuid:
      type = Kind == dtMsSql ? "uniqueidentifier" : "";
      break;
    case ftAutoInc:
    case ftShortint:
    case ftByte:
    case ftLongWord:
      // Integer types take no length.
      type = f.FieldType;
      break;
    default:
      // A length of zero leaves the bare name; varchar with length 50 gives varchar(50).
      type = f.FieldType + (f.Length > 0 ? "(" + std::to_string(f.Length) + ")" : "");
      break;
  }
  if (f.FieldType == "uniqueidentifier") return "uniqueidentifier";
  if (f.FieldType == "ntext" || f.FieldType == "xml") return "text";
  if (f.FieldType == "nvarchar") return "nvarchar(" + std::to_string(f.Length) + ")";
  return type;
}

}  // namespace

// Returns the name unquoted, without schema; the caller quotes it as a whole. With prefix "sp_",
// table "Orders" and ending "_Insert" it gives sp_Orders_Insert.
std::string ProcedureName(const TProcedureNames& Names, const std::string& Prefix,
                          const std::string& TableName, TQueryType QueryType) {
  const std::string* ending = &Names.PnSelect;
  switch (QueryType) {
    case qtSelect:
      break;
    case qtSelectItem:
      ending = &Names.PnSelectItem;
      break;
    case qtInsert:
      ending = &Names.PnInsert;
      break;
    case qtUpdate:
      ending = &Names.PnUpdate;
      break;
    case qtDelete:
      ending = &Names.PnDelete;
      break;
  }
  return Prefix + TableName + *ending;
}

// Collects the fragments of all query types in one pass over the columns and one over the keys,
// then the switch assembles those its type needs. An entry of the returned list may itself span
// several lines, as the output of Block does.
std::unique_ptr<plat::StringList> ProcedureText(TDatabaseType Kind, const TProcedureNames& Names,
                                                const std::string& Prefix,
                                                const TTableInfo& TableInfo, TQueryType QueryType,
                                                const std::string& SqlSpKeyword) {
  const ProcedureTokens t = TokensOf(Kind);
  // These types find their row by key. With no key columns keyCondition adds nothing, and an
  // update or delete would reach every row.
  if (TableInfo.PrimaryKeys().Count() == 0 && QueryType != qtSelect && QueryType != qtInsert) {
    throw plat::Error("No primary keys found!");
  }
  const bool oracle = Kind == dtOracle;
  const std::string& schema = TableInfo.Schema();
  const std::string& table = TableInfo.TableName();
  const std::string spPrefix = oracle ? plat::AsciiUpper(Prefix) : Prefix;
  const TImportedKeys& keys = TableInfo.ImportedKeys();

  std::vector<std::string> allParams, insertParams, columns, values, insertColumns, assignments,
      fullAssignments, keyParams, joins;
  for (const auto& f : TableInfo.AllFields()) {
    const std::string type = ParameterType(Kind, *f);
    allParams.push_back("  " + t.Param(*f) + t.Direction + " " + type);
    columns.push_back("\t\t" + t.Q(table) + "." + t.Q(f->FieldName));
    if (f->IsReference) {
      const int k = keys.GetIndex(f->FieldName);
      if (k >= 0 && !keys[k]->TableName.empty()) {
        // The alias number is the key's position plus one and must match the one the join loop
        // below gives the same key.
        for (const std::string& s : keys[k]->SelectFields)
          columns.push_back("\t\tt" + std::to_string(k + 1) + "." + t.Q(s));
      }
    }
    // Placed after the select columns and the full parameter list, so an identity column is still
    // read and passed, but is never inserted or assigned.
    if (f->IsIdentity) continue;
    insertParams.push_back(" " + t.ParamLead + t.Param(*f) + t.Direction + " " + type);
    values.push_back("\t\t" + t.Param(*f));
    insertColumns.push_back("    " + t.Q(f->FieldName));
    fullAssignments.push_back("\t\t" + t.Q(f->FieldName) + "=" + t.Param(*f));
    if (!f->IsPrimaryKey) assignments.push_back("\t\t\t" + t.Q(f->FieldName) + "=" + t.Param(*f));
  }
  const TFieldInfos& pk = TableInfo.PrimaryKeys();
  for (const auto& f : pk) {
    keyParams.push_back("\t\t" + t.ParamLead + t.Param(*f) + t.Direction + " " +
                        ParameterType(Kind, *f));
  }
  for (int p = 0; p < keys.Count(); ++p) {
    const TImportedKey& k = *keys[p];
    // Skipped keys still count in the numbering: if only positions 0 and 2 name a referenced
    // table, the aliases are t1 and t3.
    if (k.ForiegnTableName.empty()) continue;
    const std::string alias = "t" + std::to_string(p + 1);
    joins.push_back(" INNER JOIN " + t.Qualified(k.ForiegnSchema, k.ForiegnTableName) + " " +
                    alias + " ON " + t.Qualified(schema, k.TableName) + "." + t.Q(k.ColumnName) +
                    " = " + alias + "." + t.Q(k.ForiegnColumnName));
  }

  // SqlSpKeyword must bring its own trailing space, as in "CREATE ".
  const std::string header = SqlSpKeyword + "PROCEDURE " +
                             t.Qualified(schema, ProcedureName(Names, spPrefix, table, QueryType));
  // Closes the parameter list that a case opens with its "(" entry; qtSelect has no such list and
  // writes its own opening.
  const std::string beginLine = ")" + std::string(" ") + t.As + " " + "BEGIN";
  const std::string tableRef = t.Qualified(schema, table);
  const std::string openCursor = "OPEN RESULT FOR";
  const std::string joinBlock = Block(joins, false);

  auto out = std::make_unique<plat::StringList>();
  // Adds one entry per key column, so a key of two columns gives a WHERE entry and an AND entry.
  const auto keyCondition = [&] {
    for (int i = 0; i < pk.Count(); ++i) {
      out->Add(std::string(i == 0 ? "WHERE " : " AND ") + t.Q(table) + "." + t.Q(pk[i]->FieldName) +
               "=" + t.Param(*pk[i]));
    }
  };
  switch (QueryType) {
    case qtSelect:
      // Oracle hands the rows back through this cursor, which is why OPEN RESULT FOR comes right
      // before the SELECT.
      out->Add(oracle ? header + " ( RESULT OUT SYS_REFCURSOR )" : header);
      if (Kind == dtMySql) {
        // A procedure of no parameters; its body is a block like the others'.
        out->Add(t.As + " ()");
        out->Add("BEGIN");
      } else {
        out->Add(t.As + " BEGIN");
      }
      if (oracle) out->Add(openCursor);
      out->Add("SELECT ");
      out->Add(Block(columns));
      out->Add("FROM " + tableRef);
      if (!Blank(joinBlock)) out->Add(joinBlock);
      break;
    case qtSelectItem:
      out->Add(header);
      out->Add("(");
      // The leading comma relies on the key check above, which ensures at least one parameter
      // precedes it.
      out->Add(Block(keyParams) + (oracle ? ", RESULT OUT SYS_REFCURSOR" : ""));
      out->Add(beginLine);
      if (oracle) out->Add(openCursor);
      out->Add("SELECT ");
      out->Add(Block(columns));
      out->Add("FROM " + tableRef);
      if (!Blank(joinBlock)) out->Add(joinBlock);
      keyCondition();
      break;
    case qtInsert:
      out->Add(header);
      out->Add("(");
      out->Add(Block(insertParams));
      out->Add(beginLine);
      out->Add("INSERT INTO " + tableRef);
      out->Add("(");
      out->Add(Block(insertColumns));
      out->Add(")");
      out->Add("VALUES ");
      out->Add("(");
      out->Add(Block(values));
      out->Add(")");
      break;
    case qtUpdate:
      out->Add(header);
      out->Add("(");
      out->Add(Block(allParams));
      out->Add(beginLine);
      out->Add("UPDATE " + tableRef);
      out->Add("SET ");
      // A table whose non-identity columns all belong to the key has no plain assignments; the key
      // columns are then set to their own parameters so that SET is not empty.
      out->Add(assignments.empty() ? Block(fullAssignments) : Block(assignments));
      keyCondition();
      break;
    case qtDelete:
      out->Add(header);
      out->Add("(");
      out->Add(Block(keyParams));
      out->Add(beginLine);
      out->Add("DELETE FROM " + tableRef);
      keyCondition();
      break;
  }
  // Ends the statement itself, so it must run while the statement's last entry is still the last
  // in the list, before End is added.
  if (Kind != dtMsSql) out->Put(out->Count() - 1, out->Get(out->Count() - 1) + ";");
  out->Add(t.End);
  // SQL*Plus runs a PL/SQL block when it meets a slash alone on a line.
  if (oracle) out->Add("/");
  return out;
}
