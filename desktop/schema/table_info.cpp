/*
 * Reads the structure of database tables over one open connection and turns it into field
 * descriptions, control names and DDL text. LoadFromTables reads the named tables through
 * GetTableInfo, then LoadReferences appends the tables their foreign keys lead to. The schema_sql
 * functions supply the query texts for each database kind. Column types come from the results of
 * one-row probe queries; GetFieldTypeName names them, and GetCSharpType and GetControlType work
 * from that name. SortByHierarchy can then put referenced tables ahead of those that refer to
 * them.
 */
#include "desktop/schema/table_info.h"

#include <algorithm>
#include <functional>

#include "platform/db/connection.h"
#include "platform/locale/date_format.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/error.h"

using plat::db::FieldType;

namespace {

[[noreturn]] void RangeError(int i) {
  throw plat::EListError("List index out of bounds (" + std::to_string(i) + ")");
}

// The comparison is exact, letter case included: "INT" does not match "int".
bool OneOf(const std::string& s, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (s == n) return true;
  }
  return false;
}

}  // namespace

// --- names of columns and controls -------------------------------------

std::string GetFieldTypeName(FieldType DataType) {
  using enum FieldType;
  // The names are SQL Server's whatever database the column came from. Several driver types share
  // a name: ftAutoInc becomes "int", so that a column is an identity has to be kept apart, in
  // IsIdentity. Types without a case of their own end as "varchar".
  switch (DataType) {
    case ftString:
      return "varchar";
    case ftSmallint:
      return "smallint";
    case ftInteger:
    case ftAutoInc:
      return "int";
    case ftWord:
    case ftShortint:
    case ftByte:
      return "tinyint";
    case ftFloat:
      return "float";
    case ftSingle:
      return "real";
    case ftBCD:
    case ftCurrency:
      return "money";
    case ftFMTBcd:
      return "decimal";
    case ftBoolean:
      return "bit";
    case ftDate:
      return "date";
    case ftTime:
      return "time";
    case ftDateTime:
      return "datetime";
    case ftVariant:
      return "sql_variant";
    case ftWideMemo:
      return "ntext";
    case ftBytes:
      return "binary";
    case ftVarBytes:
      return "varbinary";
    case ftBlob:
      return "image";
    case ftMemo:
      return "text";
    case ftWideString:
      return "nvarchar";
    case ftLargeint:
    case ftLongWord:
      return "bigint";
    case ftGuid:
      return "uniqueidentifier";
    default:
      return "varchar";
  }
}

// Takes the lower-case names GetFieldTypeName returns. A name in none of the groups, such as
// "uniqueidentifier", becomes string.
std::string GetCSharpType(const std::string& FieldType) {
  if (OneOf(FieldType, {"varchar", "nvarchar", "text", "char", "nchar", "ntext", "varchar2"}))
    return "string";
  if (OneOf(FieldType, {"tinyint", "int", "bigint", "smallint", "integer"})) return "int";
  if (OneOf(FieldType, {"real", "float", "decimal", "money", "smallmoney"})) return "decimal";
  if (FieldType == "bit") return "bool";
  if (FieldType == "datetime") return "DateTime";
  if (FieldType == "image") return "byte[]";
  return "string";
}

// Never returns ctComboBox: GetTableInfo chooses that itself for foreign key columns and asks here
// for the others.
TControlType GetControlType(const std::string& FieldType) {
  if (OneOf(FieldType, {"tinyint", "int", "bigint", "smallint", "real", "float", "decimal", "money",
                        "smallmoney"}))
    return ctNumeric;
  if (FieldType == "bit") return ctCheckBox;
  if (FieldType == "datetime") return ctDateTimePicker;
  return ctTextBox;
}

// Judges by CSharpType, so it is false until that has been filled.
bool TFieldInfo::IsNumeric() const {
  return CSharpType == "int" || CSharpType == "decimal";
}

// Numeric and date controls both fall to "txt" here; WinControlPrefix makes the exception for
// dates. With CSharpName OrderDate the web name is txtOrderDate and the desktop name dtpOrderDate.
std::string TFieldInfo::WebControlPrefix() const {
  switch (ControlType) {
    case ctUnknown:
      return "";
    case ctComboBox:
      return "cmb";
    case ctCheckBox:
      return "chk";
    default:
      return "txt";
  }
}

// The prefix of an unknown control is empty, so the word "Unknown" stands in for it: City becomes
// UnknownCity.
std::string TFieldInfo::WebControlName() const {
  return (ControlType == ctUnknown ? std::string("Unknown") : WebControlPrefix()) + CSharpName;
}

// Adds the property that holds the control's value, for example cmbCity.SelectedValue or
// chkActive.Checked. An unknown control gets its bare name, as no property can be chosen for it.
std::string TFieldInfo::WebControlNameWithProp() const {
  switch (ControlType) {
    case ctUnknown:
      return WebControlName();
    case ctComboBox:
      return WebControlName() + ".SelectedValue";
    case ctCheckBox:
      return WebControlName() + ".Checked";
    default:
      return WebControlName() + ".Text";
  }
}

std::string TFieldInfo::WinControlPrefix() const {
  return ControlType == ctDateTimePicker ? "dtp" : WebControlPrefix();
}

// Unlike WebControlName, an unknown control gets no "Unknown" in front: the result is CSharpName
// alone.
std::string TFieldInfo::WinControlName() const {
  return WinControlPrefix() + CSharpName;
}

// --- lists ------------------------------------------------------------------

TFieldInfo* TFieldInfos::operator[](int i) const {
  if (i < 0 || i >= Count()) RangeError(i);
  return FItems[static_cast<std::size_t>(i)].get();
}

// The list takes ownership. The returned position can be passed to operator[].
int TFieldInfos::Add(std::unique_ptr<TFieldInfo> Item) {
  FItems.push_back(std::move(Item));
  return Count() - 1;
}

// Exact match, first hit; callers test for -1 when the name is absent.
int TFieldInfos::IndexOfField(const std::string& FieldName) const {
  for (int i = 0; i < Count(); ++i) {
    if (FItems[static_cast<std::size_t>(i)]->FieldName == FieldName) return i;
  }
  return -1;
}

std::unique_ptr<plat::StringList> TFieldInfos::ToStringList() const {
  auto list = std::make_unique<plat::StringList>();
  for (const auto& f : FItems) list->Add(f->FieldName);
  return list;
}

TImportedKey* TImportedKeys::operator[](int i) const {
  // A negative index gives null instead of an error, unlike TFieldInfos, so the -1 of GetIndex can
  // be passed straight in. An index past the end still throws.
  if (i < 0) return nullptr;
  if (i >= Count()) RangeError(i);
  return FItems[static_cast<std::size_t>(i)].get();
}

int TImportedKeys::Add(std::unique_ptr<TImportedKey> Itm) {
  // Set before the push, while Count() is still the position the key is about to take.
  Itm->Index = Count();
  FItems.push_back(std::move(Itm));
  return Count() - 1;
}

void TImportedKeys::Delete(int i) {
  if (i < 0 || i >= Count()) RangeError(i);
  FItems.erase(FItems.begin() + i);
}

// Finds the key by the referring column and passes over keys that point back to their own table.
// For Employee.ManagerID referring to Employee the result is -1, as if the column had no key.
int TImportedKeys::GetIndex(const std::string& FieldName) const {
  for (int i = 0; i < Count(); ++i) {
    const TImportedKey& k = *FItems[static_cast<std::size_t>(i)];
    if (k.ColumnName == FieldName && k.TableName != k.ForiegnTableName) return i;
  }
  return -1;
}

// Goes through GetIndex, so a column that refers to its own table gives null here too.
TImportedKey* TImportedKeys::GetByField(const TFieldInfo& Field) const {
  const int i = GetIndex(Field.FieldName);
  return i < 0 ? nullptr : FItems[static_cast<std::size_t>(i)].get();
}

// Compares the column of the referenced table, where GetIndex compares the referring one. Of
// several keys with the same referenced column name the first is returned.
TImportedKey* TImportedKeys::GetByName(const std::string& FieldName) const {
  for (const auto& k : FItems) {
    if (k->ForiegnColumnName == FieldName) return k.get();
  }
  return nullptr;
}

bool TImportedKeys::ContainsTable(const std::string& TableName) const {
  return std::any_of(FItems.begin(), FItems.end(),
                     [&](const auto& k) { return k->ForiegnTableName == TableName; });
}

// --- one table --------------------------------------------------------------

TTableInfo::TTableInfo()
    : _ExportedKeys(std::make_unique<TExportedKeyInfos>()),
      _AllFields(std::make_unique<TFieldInfos>()),
      _PrimaryKeys(std::make_unique<TFieldInfos>()),
      _Fields(std::make_unique<TFieldInfos>()),
      _Identities(std::make_unique<TFieldInfos>()),
      _References(std::make_unique<TImportedKeys>()) {}

void TTableInfo::SetGenerateWebForm(bool Value) {
  if (_GenerateWebForm != Value) _GenerateWebForm = Value;
}

void TTableInfo::SetGenerateWinForm(bool Value) {
  if (_GenerateWinForm != Value) _GenerateWinForm = Value;
}

// The pointer belongs to _AllFields; null means that the table has no field of that exact name.
TFieldInfo* TTableInfo::FieldByName(const std::string& FieldName) const {
  const int i = _AllFields->IndexOfField(FieldName);
  return i < 0 ? nullptr : (*_AllFields)[i];
}

// Joined by commas without spaces, as in "OrderID,LineNo"; empty for a table without a primary
// key.
std::string TTableInfo::PrimaryKeysAsDelText() const {
  std::string out;
  for (const auto& f : *_PrimaryKeys) {
    if (!out.empty()) out += ",";
    out += f->FieldName;
  }
  return out;
}

namespace {

// The DDL texts quote for SQL Server only, as the texts of that kind are
// written; other kinds get the names as they stand.
struct DdlQuote {
  bool Brackets;
  std::string operator()(const std::string& name) const {
    return Brackets ? "[" + name + "]" : name;
  }
};

// The last line is ended with a line break as well, unlike in Lines further down.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace

// Builds the text in three parts: the column lines, a named primary key constraint if there are
// key fields, and after the closing bracket the foreign keys.
std::string TTableInfo::GetCreateSQL(TDatabaseType DbType) const {
  const DdlQuote q{DbType == dtMsSql};
  std::vector<std::string> lines;
  lines.push_back("CREATE TABLE " + _Tablename + " (");
  const int count = _AllFields->Count();
  for (int i = 0; i < count; ++i) {
    const TFieldInfo& f = *(*_AllFields)[i];
    std::string line = q(f.FieldName) + " " + f.FieldType + " ";
    if (f.Length > 0 && !OneOf(f.FieldType, {"uniqueidentifier", "image", "int", "bit", "ntext",
                                             "text", "datetime"}))
      line += "(" + std::to_string(f.Length) + ")";
    // Identity is tested first because GetTableInfo sets AllowNull for the columns it reads. An
    // identity column Id of type int gives "[Id] int  IDENTITY(1,1) NOT NULL" for SQL Server.
    line += f.IsIdentity ? " IDENTITY(1,1) NOT NULL" : f.AllowNull ? "NULL" : " NOT NULL";
    if (i + 1 < count) line += ",";
    lines.push_back(std::move(line));
  }
  if (_PrimaryKeys->Count() > 0) {
    lines.push_back("CONSTRAINT " + q(_Tablename + "_PK") + " PRIMARY KEY CLUSTERED ");
    lines.push_back("(");
    for (int i = 0; i < _PrimaryKeys->Count(); ++i) {
      lines.push_back(q((*_PrimaryKeys)[i]->FieldName) +
                      (i + 1 < _PrimaryKeys->Count() ? "," : ""));
    }
    lines.push_back(")");
  }
  lines.push_back(")");
  // Foreign keys are written as ALTER TABLE statements of their own, one for each entry of
  // _References, and not inside the column list.
  if (_References->Count() > 0) {
    lines.push_back("");
    for (const auto& k : *_References) {
      lines.push_back("ALTER TABLE " + q(_Tablename) + " WITH CHECK ADD CONSTRAINT " +
                      q(k->TableAndColumn()) + " FOREIGN KEY (" + q(k->ColumnName) + ")" +
                      " REFERENCES " + q(k->ForiegnTableName) + " (" + q(k->ForiegnColumnName) +
                      ")");
    }
  }
  return JoinLines(lines);
}

// Works in one direction: it lists the columns of this table that the other lacks, by exact name.
// With Id, Name, City here and Id, Name, Zip there, both counts are 3, so no count line appears
// and the only statement adds City. Zip is not mentioned, and differences of type are not looked
// for.
std::string TTableInfo::Compare(const TTableInfo& otherTable, TDatabaseType DbType) const {
  const DdlQuote q{DbType == dtMsSql};
  std::vector<std::string> lines;
  lines.push_back("--Compare Source [" + _Tablename + "]  with Destination [" +
                  otherTable._Tablename + "]");
  if (_AllFields->Count() != otherTable._AllFields->Count())
    lines.push_back("--FieldCount is different");
  for (const auto& f : *_AllFields) {
    if (otherTable._AllFields->IndexOfField(f->FieldName) < 0) {
      lines.push_back("ALTER TABLE " + q(otherTable._Tablename) + " ADD " + q(f->FieldName) + " " +
                      f->FieldType);
    }
  }
  return JoinLines(lines);
}

// --- the texts the reader sends ---------------------------------------------

namespace schema_sql {

// These are the driver names QuoteNameFor is given. Oracle leaves the switch and takes the final
// return.
std::string DriverOf(TDatabaseType Kind) {
  switch (Kind) {
    case dtMsSql:
      return "mssql";
    case dtMySql:
      return "mysql";
    case dtSQLite:
      return "sqlite";
    case dtOracle:
      break;
  }
  return "ora";
}

namespace {

// Quotes by the rules of the database that will run the text, while DdlQuote above knows SQL
// Server's brackets only.
std::string Q(TDatabaseType Kind, const std::string& name) {
  return plat::db::QuoteNameFor(DriverOf(Kind), name);
}

// Line breaks go between the lines, so words at the end of one and the start of the next stay
// apart and none trails the text.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) {
    if (!out.empty()) out += "\n";
    out += l;
  }
  return out;
}

}  // namespace

// Asks for one row at most, as GetTableInfo wants the columns and not the data; an empty table
// still yields its columns. For MySQL and SQLite the schema is left out and the connection's own
// database applies.
std::string TableProbe(TDatabaseType Kind, const std::string& Schema, const std::string& Table) {
  switch (Kind) {
    case dtMsSql:
      return "select TOP 1 * FROM " + Q(Kind, Schema) + "." + Q(Kind, Table);
    case dtOracle:
      return "SELECT *  FROM " + Q(Kind, Schema) + "." + Q(Kind, Table) + " WHERE ROWNUM=1";
    case dtMySql:
    case dtSQLite:
      break;
  }
  return "SELECT *  FROM " + Q(Kind, Table) + " LIMIT 1";
}

// Cast is honoured for SQL Server alone; the other kinds ignore it.
std::string ColumnProbe(TDatabaseType Kind, const std::string& Schema, const std::string& Table,
                        const std::string& Column, const std::string& Cast) {
  const std::string column = Q(Kind, Column);
  switch (Kind) {
    case dtMsSql: {
      const std::string from = " FROM " + Q(Kind, Schema) + "." + Q(Kind, Table);
      if (Cast.empty()) return "SELECT TOP 1 " + column + from;
      // The alias gives the result its column name back, since SQL Server leaves a CAST expression
      // unnamed. Quoting aside, Notes with the cast "text" becomes CAST(Notes AS text) AS Notes.
      return "SELECT TOP 1 CAST(" + column + " AS " + Cast + ") AS " + column + from;
    }
    case dtOracle:
      return "SELECT " + column + " FROM " + Q(Kind, Schema) + "." + Q(Kind, Table) +
             " WHERE ROWNUM = 1";
    case dtMySql:
    case dtSQLite:
      break;
  }
  return "SELECT " + column + " FROM " + Q(Kind, Table) + " LIMIT 1";
}

std::string ReferencedTableProbe(TDatabaseType Kind, const std::string& Schema,
                                 const std::string& Table) {
  switch (Kind) {
    case dtMsSql:
      return "Select top 1 * from " + Q(Kind, Schema) + "." + Q(Kind, Table);
    case dtOracle:
      return "SELECT * FROM " + Q(Kind, Schema) + "." + Q(Kind, Table) + " WHERE ROWNUM=1";
    case dtMySql:
      // Unlike in TableProbe the schema is written for MySQL too, because a foreign key may lead
      // to a table in another database.
      return "SELECT * FROM " + Q(Kind, Schema) + "." + Q(Kind, Table) + " LIMIT 1";
    case dtSQLite:
      break;
  }
  return "SELECT * FROM " + Q(Kind, Table) + " LIMIT 1";
}

// Whatever the kind, the result columns bear the names LoadImportedKeys reads: FKTABLE_NAME,
// FKCOLUMN_NAME, PKTABLE_SCHEM, PKTABLE_NAME and PKCOLUMN_NAME. A key over two columns gives two
// rows. The parameters differ by kind, so a new one in a text must also be set there.
std::string ImportedKeys(TDatabaseType Kind) {
  switch (Kind) {
    case dtOracle:
      // The user_ views show the constraints of the connected user's own schema, so no schema
      // parameter is needed. Equal POSITION values pair each referring column with its
      // counterpart.
      return Lines(
          {"SELECT ucc1.Table_Name FKTABLE_NAME,", "ucc1.column_name FKCOLUMN_NAME,",
           "ucc2.Owner PKTABLE_SCHEM,", "ucc2.Table_Name PKTABLE_NAME,",
           "ucc2.column_name PKCOLUMN_NAME", "FROM user_constraints uc,", "user_cons_columns ucc1,",
           "user_cons_columns ucc2", "WHERE uc.constraint_name = ucc1.constraint_name AND",
           "uc.r_constraint_name = ucc2.constraint_name AND", "ucc1.POSITION = ucc2.POSITION AND",
           "uc.constraint_type = 'R' AND", "ucc1.Table_Name=:TABLENAME",
           "ORDER BY ucc1.TABLE_NAME,", "uc.constraint_name"});
    case dtMySql:
      // Constraint names are unique per database only: the join keeps to
      // the constraint's own database and table.
      return Lines(
          {"SELECT", "kcu.TABLE_NAME AS FKTABLE_NAME,", "kcu.COLUMN_NAME AS FKCOLUMN_NAME,",
           "kcu.REFERENCED_TABLE_SCHEMA AS PKTABLE_SCHEM,",
           "kcu.REFERENCED_TABLE_NAME AS PKTABLE_NAME,",
           "kcu.REFERENCED_COLUMN_NAME AS PKCOLUMN_NAME", "FROM",
           "information_schema.TABLE_CONSTRAINTS tc",
           "INNER JOIN information_schema.KEY_COLUMN_USAGE kcu",
           "ON   tc.CONSTRAINT_NAME = kcu.CONSTRAINT_NAME",
           "AND  tc.CONSTRAINT_SCHEMA = kcu.CONSTRAINT_SCHEMA",
           "AND  tc.TABLE_NAME = kcu.TABLE_NAME", "WHERE", "tc.CONSTRAINT_SCHEMA = :DATABASE",
           "AND kcu.TABLE_NAME = :TABLENAME", "AND tc.CONSTRAINT_TYPE = 'FOREIGN KEY'",
           "ORDER BY kcu.CONSTRAINT_NAME, kcu.ORDINAL_POSITION"});
    case dtMsSql:
      // The equal ORDINAL_POSITION pairs the columns of a composite key; without it a key over two
      // columns would give four rows instead of two.
      return "SELECT      KCU1.TABLE_SCHEMA AS 'FKSCHEMA',      KCU1.TABLE_NAME AS "
             "'FKTABLE_NAME',      KCU1.COLUMN_NAME AS 'FKCOLUMN_NAME',      KCU2.TABLE_SCHEMA AS "
             "'PKTABLE_SCHEM',      KCU2.TABLE_NAME AS 'PKTABLE_NAME',      KCU2.COLUMN_NAME AS "
             "'PKCOLUMN_NAME'      FROM INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS RC      JOIN "
             "INFORMATION_SCHEMA.KEY_COLUMN_USAGE KCU1 ON KCU1.CONSTRAINT_CATALOG      = "
             "RC.CONSTRAINT_CATALOG AND KCU1.CONSTRAINT_SCHEMA =      RC.CONSTRAINT_SCHEMA AND "
             "KCU1.CONSTRAINT_NAME = RC.CONSTRAINT_NAME      JOIN "
             "INFORMATION_SCHEMA.KEY_COLUMN_USAGE KCU2 ON KCU2.CONSTRAINT_CATALOG      = "
             "RC.UNIQUE_CONSTRAINT_CATALOG AND KCU2.CONSTRAINT_SCHEMA =      "
             "RC.UNIQUE_CONSTRAINT_SCHEMA AND KCU2.CONSTRAINT_NAME =      "
             "RC.UNIQUE_CONSTRAINT_NAME "
             "     WHERE KCU1.ORDINAL_POSITION = KCU2.ORDINAL_POSITION      AND kcu1.TABLE_SCHEMA "
             "= :SCHEMA AND kcu1.TABLE_NAME=:TABLENAME";
    case dtSQLite:
      break;
  }
  return "";
}

// Gives one row per key column, in key order. The result column is called name for SQLite and
// column_name for the others, which LoadPrimaryKeys allows for.
std::string PrimaryKeys(TDatabaseType Kind) {
  switch (Kind) {
    case dtMsSql:
      // The constraint is named with its schema, so keys of tables outside
      // the login's default schema are found too.
      return "SELECT column_name  FROM INFORMATION_SCHEMA.KEY_COLUMN_USAGE  WHERE "
             "OBJECTPROPERTY(OBJECT_ID(QUOTENAME(CONSTRAINT_SCHEMA) + '.' + "
             "QUOTENAME(constraint_name)), 'IsPrimaryKey') = 1   AND table_name = :TABLENAME AND "
             "TABLE_SCHEMA = :SCHEMA ORDER BY ORDINAL_POSITION";
    case dtMySql:
      // MySQL calls every primary key PRIMARY, so the join needs schema and table besides the
      // constraint name, or the keys of different tables would mix.
      return "SELECT k.column_name  FROM information_schema.table_constraints t  JOIN "
             "information_schema.key_column_usage k USING(constraint_name,table_schema,table_name) "
             "WHERE t.constraint_type='PRIMARY KEY'   AND t.table_schema=:SCHEMA AND "
             "t.table_name=:TABLENAME ORDER BY k.ORDINAL_POSITION";
    case dtSQLite:
      // Every column of the key, in key order (pk counts them from 1).
      return "SELECT name FROM pragma_table_info(:TABLENAME) WHERE pk > 0 ORDER BY pk";
    case dtOracle:
      break;
  }
  // The owner is part of the join because Oracle's constraint names are unique within one owner
  // only.
  return Lines({"SELECT cols.table_name, cols.column_name, cols.position, cons.status, cons.owner",
                "FROM all_constraints cons, all_cons_columns cols",
                "WHERE cols.table_name = :TABLENAME", "AND cols.owner = :SCHEMA",
                "AND cons.constraint_type = 'P'", "AND cons.constraint_name = cols.constraint_name",
                "AND cons.owner = cols.owner", "ORDER BY cols.table_name, cols.position"});
}

}  // namespace schema_sql

// --- the list and the reading -----------------------------------------------

TTableInfos::TTableInfos(const TDatabaseInfo& DbInfo)
    : FReservedKeywords(std::make_unique<plat::StringList>()), _DbInfo(&DbInfo) {
  // The connection is opened at once, so a failure to connect leaves the constructor as an
  // exception. DbInfo is kept by address and must outlive this object.
  adoCon = DbInfo.GetFDConnection();
  adoCon->Open();
}

TTableInfos::TTableInfos(TApplicationHandle ApplicationHandle, const TDatabaseInfo& DbInfo,
                         plat::StringList* LogList)
    : TTableInfos(DbInfo) {
  // The list is kept by pointer and written to by later Log calls, so the caller must keep it
  // alive.
  LogStrings = LogList;
  _Application = std::move(ApplicationHandle);
}

TTableInfos::TTableInfos(TApplicationHandle ApplicationHandle, const TDatabaseInfo& DbInfo,
                         TLogListBox* LogList)
    : TTableInfos(DbInfo) {
  _LogListBox = LogList;
  _Application = std::move(ApplicationHandle);
}

TTableInfos::~TTableInfos() = default;

TTableInfo* TTableInfos::operator[](int i) const {
  if (i < 0 || i >= Count()) RangeError(i);
  return FItems[static_cast<std::size_t>(i)].get();
}

int TTableInfos::Add(std::unique_ptr<TTableInfo> Table) {
  FItems.push_back(std::move(Table));
  return Count() - 1;
}

// The pointer stays good when more tables are added, since the list holds each table through its
// own unique_ptr; a position does not survive SortByHierarchy.
TTableInfo* TTableInfos::TableByName(const std::string& TableName) const {
  const int i = IndexOf(TableName);
  return i < 0 ? nullptr : FItems[static_cast<std::size_t>(i)].get();
}

// Tables are told apart by exact name alone; the schema takes no part.
int TTableInfos::IndexOf(const std::string& TableName) const {
  for (int i = 0; i < Count(); ++i) {
    if (FItems[static_cast<std::size_t>(i)]->TableName() == TableName) return i;
  }
  return -1;
}

// Drops every byte that is not an ASCII letter, digit or underscore, so "Order Details" becomes
// OrderDetails. The reserved words are looked up after that, on the shortened name; a hit gets
// "_sf" added.
std::string TTableInfos::GetIdentifierName(const std::string& Name) const {
  std::string out;
  for (const char c : Name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      out.push_back(c);
  }
  if (FReservedKeywords->IndexOf(out) >= 0) out += "_sf";
  return out;
}

std::string TTableInfos::GetFieldIdentifierName(const std::string& TableName,
                                                const std::string& FieldName) const {
  std::string out;
  for (const char c : FieldName) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      out.push_back(c);
  }
  // A C# member cannot bear the name of its class, so column City of table City becomes CityField.
  // The reserved word test comes after this and sees the changed name.
  if (out == TableName) out += "Field";
  if (FReservedKeywords->IndexOf(out) >= 0) out += "_sf";
  return out;
}

void TTableInfos::Log(const std::string& Text) {
  // Without a target nothing is formatted; the one-argument constructor sets none, so such an
  // object logs nothing.
  if (LogStrings == nullptr && _LogListBox == nullptr) return;
  const std::string line = plat::FormatDateTime("", plat::Now()) + std::string(10, ' ') + Text;
  if (LogStrings != nullptr) LogStrings->Add(line);
  if (_LogListBox != nullptr) {
    _LogListBox->AddLine(line);
    _LogListBox->SelectLast();
    // The callback runs for list box logging only; an object made with a string list never calls
    // it from here.
    if (_Application) _Application();
  }
}

void TTableInfos::LoadImportedKeys(const std::string& Schema, const std::string& TableName,
                                   TImportedKeys& Keys) {
  const TDatabaseType kind = Kind();
  // There is no key query for SQLite, so its tables get no references: no column becomes a combo
  // box through a key, and LoadReferences has nothing to follow.
  if (kind == dtSQLite) return;
  plat::db::Query q(adoCon.get(), schema_sql::ImportedKeys(kind));
  q.GetParams().Set("TABLENAME", TableName);
  // Each kind is given just the parameters its text in schema_sql::ImportedKeys names.
  if (kind == dtMsSql) q.GetParams().Set("SCHEMA", Schema);
  if (kind == dtMySql) q.GetParams().Set("DATABASE", _DbInfo->Database);
  for (q.Open(); !q.Eof(); q.Next()) {
    auto key = std::make_unique<TImportedKey>();
    key->TableName = q.FieldByName("FKTABLE_NAME").AsString();
    key->ColumnName = q.FieldByName("FKCOLUMN_NAME").AsString();
    key->ForiegnSchema = q.FieldByName("PKTABLE_SCHEM").AsString();
    key->ForiegnTableName = q.FieldByName("PKTABLE_NAME").AsString();
    key->ForiegnColumnName = q.FieldByName("PKCOLUMN_NAME").AsString();
    plat::db::Query probe(adoCon.get(), schema_sql::ReferencedTableProbe(kind, key->ForiegnSchema,
                                                                         key->ForiegnTableName));
    probe.Open();
    // Chooses the column that stands for a referenced row: the first string column, else the key
    // column itself. For CustomerID int, Name nvarchar, City nvarchar the choice is Name.
    std::string select = key->ForiegnColumnName;
    for (int i = 0; i < probe.FieldCount(); ++i) {
      const FieldType t = probe.FieldAt(i).DataType();
      if (t == FieldType::ftString || t == FieldType::ftWideString) {
        select = probe.FieldAt(i).FieldName();
        break;
      }
    }
    key->SelectFields.Add(select);
    Keys.Add(std::move(key));
  }
}

void TTableInfos::LoadPrimaryKeys(const std::string& Schema, const std::string& TableName,
                                  std::vector<std::string>& Names) {
  const TDatabaseType kind = Kind();
  plat::db::Query q(adoCon.get(), schema_sql::PrimaryKeys(kind));
  q.GetParams().Set("TABLENAME", TableName);
  // The SQLite text has no SCHEMA parameter.
  if (kind != dtSQLite) q.GetParams().Set("SCHEMA", Schema);
  for (q.Open(); !q.Eof(); q.Next()) {
    // Looked up by name because the position varies: Oracle's text returns the table name first
    // and the column name second. The first column is the fallback when the name is not found.
    plat::db::Field* f = q.FindField(kind == dtSQLite ? "name" : "COLUMN_NAME");
    Names.push_back(f != nullptr ? f->AsString() : q.FieldAt(0).AsString());
  }
}

// Reads one table without adding it to the list; that is left to the caller. Foreign and primary
// keys are read first because the column loop needs both to sort and mark the fields. Each column
// is then described from two probes, one of the whole table and one of the column alone.
std::unique_ptr<TTableInfo> TTableInfos::GetTableInfo(const std::string& Schema,
                                                      const std::string& TableName) {
  const TDatabaseType kind = Kind();
  auto keys = std::make_unique<TImportedKeys>();
  LoadImportedKeys(Schema, TableName, *keys);
  const std::string schema = kind == dtSQLite ? std::string() : Schema;
  std::vector<std::string> primary;
  LoadPrimaryKeys(schema, TableName, primary);

  auto table = std::make_unique<TTableInfo>();
  table->_Tablename = TableName;
  table->_TableCSharpName = GetIdentifierName(TableName);
  table->_Schema = schema;
  table->_References = std::move(keys);

  plat::db::Query probe(adoCon.get(), schema_sql::TableProbe(kind, schema, TableName));
  probe.Open();
  for (int i = 0; i < probe.FieldCount(); ++i) {
    const plat::db::Field& column = probe.FieldAt(i);
    // Columns of this type are left out of all the field lists, so FieldByName and the DDL texts
    // do not know them.
    if (column.DataType() == FieldType::ftTimeStamp) continue;
    auto f = std::make_unique<TFieldInfo>();
    f->FieldName = column.FieldName();
    f->FieldType = GetFieldTypeName(column.DataType());
    f->Length = static_cast<std::int32_t>(column.DataSize());
    f->Precision = 2;
    std::string cast;
    if (kind == dtMsSql && f->FieldType == "nvarchar") {
      // An nvarchar length is declared in characters, while DataSize measures storage;
      // GetCreateSQL writes Length in the brackets after the type.
      f->Length = column.Size();
      cast = "varchar(max)";
    } else if (kind == dtMsSql && f->FieldType == "ntext") {
      cast = "text";
    }
    plat::db::Query one(adoCon.get(),
                        schema_sql::ColumnProbe(kind, schema, TableName, f->FieldName, cast));
    one.Open();
    // Taken from the second probe, after the cast, while FieldType keeps the name from the first.
    // An nvarchar column of SQL Server is thus still called "nvarchar", but its DataType is the
    // one reported for varchar(max).
    f->DataType = one.FieldAt(0).DataType();
    f->AllowNull = true;
    f->CSharpType = GetCSharpType(f->FieldType);
    f->CSharpName = GetFieldIdentifierName(TableName, f->FieldName);
    const bool isKey = std::find(primary.begin(), primary.end(), f->FieldName) != primary.end();
    f->Validate = isKey;
    // A foreign key outranks the type: an int column that refers to another table gets a combo
    // box, not a numeric control.
    if (table->_References->ContainsColumn(f->FieldName)) {
      f->ControlType = ctComboBox;
      f->IsReference = true;
    } else {
      f->ControlType = GetControlType(f->FieldType);
    }
    f->IsPrimaryKey = isKey;
    // Each list owns its own copy, so a later change to a field in one is not seen in the others.
    auto copy = std::make_unique<TFieldInfo>(*f);
    (isKey ? table->_PrimaryKeys : table->_Fields)->Add(std::move(copy));
    // Identity shows in the driver's type only, since FieldType says "int" for these columns as
    // for plain integers.
    if (f->DataType == FieldType::ftAutoInc) {
      f->IsIdentity = true;
      table->_Identities->Add(std::make_unique<TFieldInfo>(*f));
    }
    table->_AllFields->Add(std::move(f));
    table->_HasPrimaryKey = table->_PrimaryKeys->Count() > 0;
  }
  return table;
}

void TTableInfos::LoadReferences(TTableInfo& Table) {
  // Positions, not pointers: reading a table appends to the list.
  for (int k = 0; k < Table.ImportedKeys().Count(); ++k) {
    // This reference and Table itself stay valid while the list grows: adding moves the
    // unique_ptrs, not the tables they own.
    const TImportedKey& key = *Table.ImportedKeys()[k];
    // Tables already listed are skipped, which also ends the recursion when tables refer to each
    // other in a circle.
    if (TableByName(key.ForiegnTableName) != nullptr) continue;
    // The table must be in the list before its own references are followed, or a circle would read
    // it again without end. Orders leading to Customers leading to Countries appends Customers,
    // then Countries.
    const int at = Add(GetTableInfo(key.ForiegnSchema, key.ForiegnTableName));
    LoadReferences(*(*this)[at]);
  }
}

void TTableInfos::LoadFromTables(const std::string& Schema, const plat::StringList& Tables) {
  Log("Extracting table informations...");
  // Tables loaded by an earlier call stay in front, and the second pass below covers this call's
  // tables only.
  const int first = Count();
  for (const std::string& name : Tables) {
    Log("Extracting information [" + name + "]");
    Add(GetTableInfo(Schema, name));
  }
  const int last = first + Tables.Count();
  // Runs after all the named tables are in. If Orders and Customers are both named and Orders
  // refers to Customers, following references at once would add Customers and the first loop would
  // then add it again. Tables appended here lie beyond last and need no visit, as LoadReferences
  // has already followed theirs.
  for (int i = first; i < last; ++i) LoadReferences(*(*this)[i]);
  Log("Done");
}

std::string TTableInfos::GetCreateSQL(int TableIndex) const {
  return (*this)[TableIndex]->GetCreateSQL(Kind());
}

// Walks depth first and notes a table once its references are placed. Orders, Customers,
// Countries, each referring to the next, become Countries, Customers, Orders; unrelated tables
// keep their relative order.
void TTableInfos::SortByHierarchy() {
  const int n = Count();
  std::vector<int> order;
  std::vector<char> state(static_cast<std::size_t>(n), 0);  // 1 being placed, 2 placed
  const std::function<void(int)> place = [&](int i) {
    // A table met again while its own references are placed closes a cycle:
    // it stays where the walk found it.
    if (state[static_cast<std::size_t>(i)] != 0) return;
    state[static_cast<std::size_t>(i)] = 1;
    for (const auto& k : FItems[static_cast<std::size_t>(i)]->ImportedKeys()) {
      const int j = IndexOf(k->ForiegnTableName);
      // References to tables outside the list, and of a table to itself, do not affect the order.
      if (j >= 0 && j != i) place(j);
    }
    state[static_cast<std::size_t>(i)] = 2;
    order.push_back(i);
  };
  for (int i = 0; i < n; ++i) place(i);
  std::vector<std::unique_ptr<TTableInfo>> sorted;
  // The tables are moved only after the whole walk, because place and IndexOf read FItems. Each
  // position is in order exactly once, so no table is lost or moved twice. Positions obtained
  // earlier are stale afterwards, while pointers to the tables remain good.
  for (const int i : order) sorted.push_back(std::move(FItems[static_cast<std::size_t>(i)]));
  FItems = std::move(sorted);
}
