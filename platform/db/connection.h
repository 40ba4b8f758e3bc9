#pragma once
// Connections to databases and queries over them. A driver implements
// Connection (and the Cursor it opens); Query is the data set that callers
// read rows through, whatever the driver.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/data_set.h"
#include "platform/rtl/variant.h"

namespace plat::db {

// Values for the ":name" placeholders of an SQL text. Names compare ignoring
// ASCII letter case and may be given with or without the colon.
class Params {
 public:
  struct Param {
    std::string Name;
    Variant Value;
    // A blob bound as its bytes (SetBlob), Value then Empty: a large one
    // never becomes a Variant per byte. Shared, so copies copy no bytes.
    std::shared_ptr<const std::string> Blob = nullptr;
  };

  Params() = default;
  Params(std::initializer_list<Param> params);

  // Sets a value, replacing the one of the same name.
  void Set(std::string_view name, Variant value);
  // Sets a blob of these bytes, replacing the value of the same name.
  void SetBlob(std::string_view name, std::string bytes);
  // The value of a name; null when none is set or it is a blob.
  const Variant* Find(std::string_view name) const;
  const Param* FindParam(std::string_view name) const;
  const std::vector<Param>& Items() const { return items_; }
  bool Empty() const { return items_.empty(); }
  void Clear() { items_.clear(); }

 private:
  std::vector<Param> items_;
};

// Where a catalog list looks. An empty Catalog or Schema stands for the
// connection's current one (for Oracle and SQL Server: the login's own
// schema). MySQL knows one level: its database is Schema, else Catalog.
// SQLite lists its main database whatever the scope.
struct CatalogScope {
  std::string Catalog;
  std::string Schema;
};

// An open statement of a driver: its columns, fixed when it opens, and its rows.
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual const std::vector<FieldDef>& Fields() const = 0;
  // Moves to the first row (rewind) or the next one; nullptr at the end.
  virtual const std::vector<Cell>* Fetch(bool rewind) = 0;
  // As DataSet::DecodeCell, ReadRaw, ViewRaw, ViewRaws and ReadText, for the
  // current row.
  virtual void DecodeCell(int) {}
  virtual bool ReadRaw(int, std::vector<std::byte>&) { return false; }
  virtual RawView ViewRaw(int) { return {}; }
  virtual void ViewRaws(std::span<const int> indexes, std::span<RawView> out) {
    for (std::size_t i = 0; i < indexes.size(); ++i) out[i] = ViewRaw(indexes[i]);
  }
  virtual bool ReadText(int, std::string_view&) { return false; }
};

class Connection {
 public:
  virtual ~Connection() = default;

  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Connected() const = 0;
  // Whether an open connection may be handed to a new user as it stands:
  // still reaching its database and holding no transaction. A cheap check
  // (a look at the handle, the file or one round trip), made before a kept
  // connection is used again; false when it is closed.
  virtual bool Usable() { return Connected(); }

  // Runs SQL that returns no rows (every statement of the text, in order,
  // each with the parameters it names) and returns the rows changed by them.
  virtual std::int64_t ExecSQL(std::string_view sql, const Params& params = {}) = 0;
  // Runs the text exactly as written as one statement that returns no rows:
  // no ":name" parameters, not cut at ';' (a procedure body holds statements
  // of its own).
  virtual void ExecDirect(std::string_view sql) = 0;
  // Catalog lists. Names given here reach the server as bound values (or
  // catalog-function arguments), never as SQL text.
  // The database's own tables, views and synonyms in the scope, sorted by name.
  virtual std::vector<std::string> GetTableNames(const CatalogScope& scope = {}) = 0;
  // Columns of a table or view in their order; EDatabaseError when it does not exist.
  virtual std::vector<std::string> GetFieldNames(std::string_view table,
                                                 const CatalogScope& scope = {}) = 0;
  // The database's own stored procedures in the scope, as the server names
  // them (SQL Server adds the group number, "name;1"), sorted; none where
  // the kind has no procedures.
  virtual std::vector<std::string> GetStoredProcNames(const CatalogScope& scope = {}) {
    (void)scope;
    return {};
  }
  // Names of the server's catalogs (databases) and schemas; empty where the
  // kind has none.
  virtual std::vector<std::string> GetCatalogNames() { return {}; }
  virtual std::vector<std::string> GetSchemaNames() { return {}; }
  // Quotes a name for use as an identifier in this database's SQL.
  virtual std::string QuoteName(std::string_view name) const = 0;
  // A transaction: the statements run between StartTransaction and Commit
  // take effect together, or not at all after Rollback (or when the
  // connection closes before Commit). Not nested.
  virtual void StartTransaction() { ExecDirect("BEGIN"); }
  // The key the connection's last INSERT gave an auto-increment column;
  // none where the kind cannot tell or nothing was inserted.
  virtual std::optional<std::int64_t> LastInsertId() { return std::nullopt; }
  virtual void Commit() { ExecDirect("COMMIT"); }
  virtual void Rollback() { ExecDirect("ROLLBACK"); }

  // Opens a statement that returns rows (used by Query). The connection must
  // stay alive while the cursor is.
  virtual std::unique_ptr<Cursor> OpenCursor(std::string_view sql, const Params& params) = 0;
};

// A data set over the rows of one SQL statement, its values bound from Params.
class Query : public DataSet {
 public:
  Query() = default;
  explicit Query(Connection* connection, std::string sql = {})
      : connection_(connection), sql_(std::move(sql)) {}
  ~Query() override;

  Connection* GetConnection() const { return connection_; }
  void SetConnection(Connection* connection);
  const std::string& SQL() const { return sql_; }
  void SetSQL(std::string sql);
  Params& GetParams() { return params_; }
  const Params& GetParams() const { return params_; }

 protected:
  void DoOpen() override;
  void DoClose() override;
  const std::vector<Cell>* Fetch(bool rewind) override;
  void DecodeCell(int index) const override;
  bool ReadRaw(int index, std::vector<std::byte>& out) const override;
  RawView ViewRaw(int index) const override;
  void ViewRaws(std::span<const int> indexes, std::span<RawView> out) const override;
  bool ReadText(int index, std::string_view& out) const override;

 private:
  Connection* connection_ = nullptr;
  std::string sql_;
  Params params_;
  std::unique_ptr<Cursor> cursor_;
};

}  // namespace plat::db
