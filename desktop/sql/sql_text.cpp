// Statement texts of the SQL generator.

#include <set>
#include <string>
#include <vector>

#include "desktop/sql/sql_generator.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/error.h"

namespace {

// A list whose entries but the last end with ","; as a block, every entry
// is a line ended by CR LF.
class EntryList {
 public:
  void Add(std::string Entry) { FEntries.push_back(std::move(Entry)); }
  std::string Block(bool Commas = true) const {
    std::string out;
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
      out += FEntries[i];
      if (Commas && i + 1 < FEntries.size()) out += ",";
      out += "\r\n";
    }
    return out;
  }
  bool Empty() const { return FEntries.empty(); }

 private:
  std::vector<std::string> FEntries;
};

// The tokens of a kind: see the table of the statement texts.
struct StatementTokens {
  TDatabaseType Kind;
  std::string ParamPrefix;

  std::string Q(const std::string& name) const {
    return plat::db::QuoteNameFor(schema_sql::DriverOf(Kind), name);
  }
  // Schema and table; SQLite tables stand alone (its schema is empty, and
  // the designer's file name is no qualifier SQLite accepts).
  std::string QualifiedTable(const std::string& schema, const std::string& table) const {
    if (Kind == dtSQLite || schema.empty()) return Q(table);
    return Q(schema) + "." + Q(table);
  }
  // Columns name their table, so a join with a column of the same name
  // stays unambiguous on every kind.
  std::string QualifiedColumn(const std::string& table, const std::string& column) const {
    return Q(table) + "." + Q(column);
  }
  std::string Param(const TFieldInfo& f) const { return ParamPrefix + f.CSharpName; }
};

StatementTokens TokensOf(TDatabaseType Kind) {
  return {Kind, Kind == dtOracle ? " @" : "@"};
}

}  // namespace

std::unique_ptr<plat::StringList> SqlText(TDatabaseType Kind, int Ident,
                                          const TTableInfo& tableInfo, TQueryType QueryType) {
  if (tableInfo.PrimaryKeys().Count() == 0 &&
      (QueryType == qtSelectItem || QueryType == qtUpdate || QueryType == qtDelete)) {
    throw plat::Error("No primary keys found!");
  }
  const StatementTokens t = TokensOf(Kind);
  const std::string indent(static_cast<std::size_t>(std::max(Ident, 0)), '\t');
  const std::string entry = indent + "    ";
  const std::string& table = tableInfo.TableName();
  const std::string qualifiedTable = t.QualifiedTable(tableInfo.Schema(), table);
  const TImportedKeys& keys = tableInfo.ImportedKeys();

  // Result column names, letter case ignored as the servers compare them:
  // the table's own first, so a joined column of a name already taken gets
  // an alias of its table's name and its own ("Orders_OrderID", then a
  // number), and the result never holds two columns of one name.
  std::set<std::string> names;
  for (const auto& f : tableInfo.AllFields()) names.insert(plat::AsciiLower(f->FieldName));
  const auto joined = [&](const TImportedKey& Key, int Alias, const std::string& Column) {
    std::string out = t.Q("t" + std::to_string(Alias)) + "." + t.Q(Column);
    if (names.insert(plat::AsciiLower(Column)).second) return out;
    const std::string base = Key.ForiegnTableName + "_" + Column;
    std::string alias = base;
    for (int n = 2; !names.insert(plat::AsciiLower(alias)).second; ++n)
      alias = base + std::to_string(n);
    return out + " AS " + t.Q(alias);
  };

  EntryList columns, insertColumns, insertValues, assignments, fullAssignments;
  for (const auto& f : tableInfo.AllFields()) {
    columns.Add(entry + t.QualifiedColumn(table, f->FieldName));
    if (f->IsReference) {
      const int k = keys.GetIndex(f->FieldName);
      if (k >= 0 && !keys[k]->TableName.empty()) {
        for (const std::string& s : keys[k]->SelectFields)
          columns.Add(entry + joined(*keys[k], k + 1, s));
      }
    }
    if (f->IsIdentity) continue;
    insertColumns.Add(entry + t.Q(f->FieldName));
    insertValues.Add(entry + t.Param(*f));
    const std::string assignment = entry + t.Q(f->FieldName) + "=" + t.Param(*f);
    fullAssignments.Add(assignment);
    if (!f->IsPrimaryKey) assignments.Add(assignment);
  }
  EntryList joins;
  for (int p = 0; p < keys.Count(); ++p) {
    const TImportedKey& k = *keys[p];
    if (k.ForiegnTableName.empty()) continue;
    const std::string alias = "t" + std::to_string(p + 1);
    joins.Add(indent + " INNER JOIN  " + t.QualifiedTable(k.ForiegnSchema, k.ForiegnTableName) +
              " " + alias + " ON " + qualifiedTable + "." + t.Q(k.ColumnName) + " = " + alias +
              "." + t.Q(k.ForiegnColumnName));
  }

  auto out = std::make_unique<plat::StringList>();
  const auto keyCondition = [&](bool plainTable) {
    const TFieldInfos& pk = tableInfo.PrimaryKeys();
    for (int i = 0; i < pk.Count(); ++i) {
      const TFieldInfo& f = *pk[i];
      const std::string column =
          plainTable ? t.Q(table) + "." + t.Q(f.FieldName) : t.QualifiedColumn(table, f.FieldName);
      out->Add(indent + (i == 0 ? "WHERE " : " AND ") + column + "=" + t.Param(f));
    }
  };
  switch (QueryType) {
    case qtSelect:
    case qtSelectItem:
      out->Add(indent + "SELECT ");
      out->Add(columns.Block());
      out->Add(indent + "FROM " + qualifiedTable);
      out->Add(joins.Block(false));
      if (QueryType == qtSelectItem) keyCondition(true);
      break;
    case qtInsert:
      out->Add(indent + "INSERT INTO " + qualifiedTable);
      out->Add(indent + "(");
      out->Add(insertColumns.Block());
      out->Add(indent + ")");
      out->Add(indent + "VALUES ");
      out->Add(indent + "(");
      out->Add(insertValues.Block());
      out->Add(indent + ")");
      break;
    case qtUpdate:
      out->Add(indent + "UPDATE " + qualifiedTable);
      out->Add(indent + "SET ");
      out->Add(assignments.Empty() ? fullAssignments.Block() : assignments.Block());
      keyCondition(false);
      break;
    case qtDelete:
      out->Add(indent + "DELETE FROM " + qualifiedTable);
      keyCondition(false);
      break;
  }
  return out;
}
