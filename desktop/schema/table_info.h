#pragma once
// Tables of the fact database as the query designer and the SQL generator
// see them: the columns of a table with their type names and data types, the
// primary-key columns and the foreign keys, identifier-safe names and an
// input-control kind per column. TTableInfos reads them over a connection of
// its own made from the connection settings.
//
// Catalog queries bind the names they look for; the one-row probes quote
// the table and column names for their kind. Which columns are
// auto-increment (ftAutoInc) or time stamps (ftTimeStamp, not described at
// all) follows the type table of the connection's driver.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/driver_connection.h"
#include "platform/rtl/string_list.h"
#include "repository/database_info.h"

enum TControlType { ctUnknown, ctTextBox, ctComboBox, ctDateTimePicker, ctCheckBox, ctNumeric };
enum TWinFormType { wfTransaction, wfDefinition };

// One column.
class TFieldInfo {
 public:
  std::string FieldName;
  std::string FieldType;   // lower-case type name (GetFieldTypeName)
  std::string CSharpType;  // value-type name (GetCSharpType)
  std::string CSharpName;  // identifier-safe column name
  plat::db::FieldType DataType = plat::db::FieldType::ftUnknown;
  bool IsPrimaryKey = false;
  bool IsIdentity = false;
  bool AllowNull = false;
  std::int32_t Length = 0;
  std::int32_t Precision = 0;
  TControlType ControlType = ctUnknown;
  bool Validate = false;
  bool IsReference = false;
  std::string Reserved;

  void CopyFrom(const TFieldInfo& FieldInfo) { *this = FieldInfo; }
  // CSharpType is "int" or "decimal".
  bool IsNumeric() const;
  // Names of the input control of the column, by its control kind.
  std::string WebControlPrefix() const;
  std::string WebControlName() const;
  std::string WebControlNameWithProp() const;
  std::string WinControlPrefix() const;
  std::string WinControlName() const;
};

// An owning list of columns.
class TFieldInfos {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError outside the list.
  TFieldInfo* operator[](int i) const;
  int Add(std::unique_ptr<TFieldInfo> Item);
  // Position of the first column of exactly that name, or -1.
  int IndexOfField(const std::string& FieldName) const;
  std::unique_ptr<plat::StringList> ToStringList() const;

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<std::unique_ptr<TFieldInfo>> FItems;
};

// One foreign-key column of a table, or a relation the query designer draws.
class TImportedKey {
 public:
  std::string TableName;   // referencing table
  std::string ColumnName;  // referencing column
  std::string ForiegnSchema;
  std::string ForiegnTableName;
  std::string ForiegnColumnName;
  // Columns of the referenced table that a query shows in place of the key.
  plat::StringList SelectFields;
  std::int32_t Index = 0;  // written by TImportedKeys::Add

  std::string TableAndColumn() const { return TableName + ColumnName; }

 private:
  std::string FForeignFirstTextField;
};

// An owning list of keys. Name comparisons are exact.
class TImportedKeys {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // nullptr for a negative position; EListError past the end.
  TImportedKey* operator[](int i) const;
  // Writes the key's Index, appends it and returns its position.
  int Add(std::unique_ptr<TImportedKey> Itm);
  void Delete(int i);
  // Keys whose ColumnName is FieldName and that refer to another table (a
  // key of a table to itself does not count).
  bool ContainsColumn(const std::string& FieldName) const { return GetIndex(FieldName) >= 0; }
  int GetIndex(const std::string& FieldName) const;
  TImportedKey* GetByField(const TFieldInfo& Field) const;
  // The first key whose referenced column is FieldName.
  TImportedKey* GetByName(const std::string& FieldName) const;
  bool ContainsTable(const std::string& TableName) const;

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<std::unique_ptr<TImportedKey>> FItems;
};

// A key of another table that references a table; nothing fills these.
struct TExportedKeyInfo {
  std::string ColumnName;
  std::string ForeignSchemName;
  std::string ForeignColumnName;
  std::string ForeignTableName;
};
using TExportedKeyInfos = std::vector<std::unique_ptr<TExportedKeyInfo>>;

// One table. AllFields holds every column read; PrimaryKeys, Fields and
// Identities hold copies, distinct objects.
class TTableInfo {
 public:
  TTableInfo();

  TExportedKeyInfos& ExportedKeys() { return *_ExportedKeys; }
  bool GenerateWebForm() const { return _GenerateWebForm; }
  void SetGenerateWebForm(bool Value);
  bool GenerateWinForm() const { return _GenerateWinForm; }
  void SetGenerateWinForm(bool Value);
  TFieldInfos& AllFields() { return *_AllFields; }
  const TFieldInfos& AllFields() const { return *_AllFields; }
  TFieldInfos& PrimaryKeys() { return *_PrimaryKeys; }
  const TFieldInfos& PrimaryKeys() const { return *_PrimaryKeys; }
  TFieldInfos& Fields() { return *_Fields; }
  const TFieldInfos& Fields() const { return *_Fields; }
  TFieldInfos& Identities() { return *_Identities; }
  const TFieldInfos& Identities() const { return *_Identities; }
  const std::string& TableName() const { return _Tablename; }
  void SetTableName(std::string Value) { _Tablename = std::move(Value); }
  const std::string& Schema() const { return _Schema; }
  void SetSchema(std::string Value) { _Schema = std::move(Value); }
  TImportedKeys& ImportedKeys() { return *_References; }
  const TImportedKeys& ImportedKeys() const { return *_References; }
  bool HasPrimaryKeys() const { return _HasPrimaryKey; }
  void SetHasPrimaryKeys(bool Value) { _HasPrimaryKey = Value; }
  TWinFormType FormType() const { return _WinFormType; }
  const std::string& TableCSharpName() const { return _TableCSharpName; }
  void SetTableCSharpName(std::string Value) { _TableCSharpName = std::move(Value); }

  // The first column of AllFields of exactly that name, or nullptr.
  TFieldInfo* FieldByName(const std::string& FieldName) const;
  // The primary-key column names joined by ",".
  std::string PrimaryKeysAsDelText() const;
  // The CREATE TABLE text of the table for a kind of database, every line
  // ended by CR LF.
  std::string GetCreateSQL(TDatabaseType DbType) const;
  // ALTER TABLE lines that add to otherTable the columns it lacks.
  std::string Compare(const TTableInfo& otherTable, TDatabaseType DbType) const;

 private:
  friend class TTableInfos;

  std::unique_ptr<TExportedKeyInfos> _ExportedKeys;
  bool _GenerateWebForm = true;
  bool _GenerateWinForm = true;
  std::unique_ptr<TFieldInfos> _AllFields;
  std::unique_ptr<TFieldInfos> _PrimaryKeys;
  std::unique_ptr<TFieldInfos> _Fields;
  std::unique_ptr<TFieldInfos> _Identities;
  std::string _Tablename;
  std::string _Schema;
  std::unique_ptr<TImportedKeys> _References;
  bool _HasPrimaryKey = false;
  TWinFormType _WinFormType = wfTransaction;
  std::string _TableCSharpName;
};

// A list box that log lines go to; the desktop's windows implement it.
class TLogListBox {
 public:
  virtual ~TLogListBox() = default;
  virtual void AddLine(const std::string& Line) = 0;
  virtual void SelectLast() = 0;
};

// Lets the window system process pending messages.
using TApplicationHandle = std::function<void()>;

// An owning list of tables over a connection of its own.
class TTableInfos {
 public:
  // Makes and opens the connection from the settings; a connection error
  // reaches the caller. The settings and the log targets stay the caller's.
  explicit TTableInfos(const TDatabaseInfo& DbInfo);
  TTableInfos(TApplicationHandle ApplicationHandle, const TDatabaseInfo& DbInfo,
              plat::StringList* LogList);
  TTableInfos(TApplicationHandle ApplicationHandle, const TDatabaseInfo& DbInfo,
              TLogListBox* LogList);
  ~TTableInfos();
  TTableInfos(const TTableInfos&) = delete;
  TTableInfos& operator=(const TTableInfos&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError outside the list.
  TTableInfo* operator[](int i) const;
  int Add(std::unique_ptr<TTableInfo> Table);
  TTableInfo* TableByName(const std::string& TableName) const;
  int IndexOf(const std::string& TableName) const;

  // Reads one table; the caller owns it (it is not added to the list).
  // Errors of the connection, the probes and the catalog queries reach the
  // caller.
  std::unique_ptr<TTableInfo> GetTableInfo(const std::string& Schema, const std::string& TableName);
  // Reads the tables and, depth first, every table they refer to that the
  // list does not hold yet. An error leaves the tables read so far.
  void LoadFromTables(const std::string& Schema, const plat::StringList& Tables);
  // The CREATE TABLE text of the table at that position (EListError outside).
  std::string GetCreateSQL(int TableIndex) const;
  // Puts every table after the tables it refers to (by its foreign keys and
  // relations), keeping the list order otherwise.
  void SortByHierarchy();

  // Identifier-safe names: ASCII letters, digits and underscores kept, "_sf"
  // appended to a reserved word; a column named like its table gets "Field".
  std::string GetIdentifierName(const std::string& Name) const;
  std::string GetFieldIdentifierName(const std::string& TableName,
                                     const std::string& FieldName) const;

  plat::db::DriverConnection& Connection() { return *adoCon; }
  plat::StringList& ReservedKeywords() { return *FReservedKeywords; }

 private:
  void Log(const std::string& Text);
  TDatabaseType Kind() const { return _DbInfo->GetDbType(); }
  std::string Quote(const std::string& Name) const;
  void LoadImportedKeys(const std::string& Schema, const std::string& TableName,
                        TImportedKeys& Keys);
  void LoadPrimaryKeys(const std::string& Schema, const std::string& TableName,
                       std::vector<std::string>& Names);
  void LoadReferences(TTableInfo& Table);

  std::vector<std::unique_ptr<TTableInfo>> FItems;
  std::unique_ptr<plat::db::DriverConnection> adoCon;
  plat::StringList* LogStrings = nullptr;
  TApplicationHandle _Application;
  std::unique_ptr<plat::StringList> FReservedKeywords;
  TLogListBox* _LogListBox = nullptr;
  const TDatabaseInfo* _DbInfo;
};

// Type, value-type and control names of a column.
std::string GetFieldTypeName(plat::db::FieldType DataType);
std::string GetCSharpType(const std::string& FieldType);
TControlType GetControlType(const std::string& FieldType);

// The texts the reader sends for a kind of database. Names are bound as the
// parameters :SCHEMA, :TABLENAME and :DATABASE; the probes quote theirs.
namespace schema_sql {
std::string TableProbe(TDatabaseType Kind, const std::string& Schema, const std::string& Table);
// SQL Server casts nvarchar to varchar(max) and ntext to text (`Cast` empty:
// none).
std::string ColumnProbe(TDatabaseType Kind, const std::string& Schema, const std::string& Table,
                        const std::string& Column, const std::string& Cast);
std::string ReferencedTableProbe(TDatabaseType Kind, const std::string& Schema,
                                 const std::string& Table);
// Empty for SQLite, whose foreign keys are not read.
std::string ImportedKeys(TDatabaseType Kind);
std::string PrimaryKeys(TDatabaseType Kind);
// The driver name whose quoting a kind uses.
std::string DriverOf(TDatabaseType Kind);
}  // namespace schema_sql
