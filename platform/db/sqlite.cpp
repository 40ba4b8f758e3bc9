#include "platform/db/sqlite.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/db/field_buffer.h"
#include "platform/db/sqlite_open.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/call_limits.h"

namespace plat::db {

namespace {

using enum FieldType;

// Julian day number of the date-time number 0 (1899-12-30 00:00).
constexpr double kJulianDelta = 2415018.5;

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// A statement that a stopping call interrupted (or whose busy wait it gave
// up) ends the call as cancelled, not as a database error.
[[noreturn]] void Fail(sqlite3* db) {
  CheckCancelled();
  throw EDatabaseError(sqlite3_errmsg(db));
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// Runs of blanks become one blank, so "DOUBLE  PRECISION" matches.
std::string SquashBlanks(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The first number in the parentheses of "VARCHAR(40)"; 0 when none or absurd.
int FirstArgument(std::string_view args) {
  args = Trim(args);
  int n = 0;
  std::size_t i = 0;
  for (; i < args.size() && args[i] >= '0' && args[i] <= '9'; ++i) {
    if (n > 100'000'000) return 0;
    n = n * 10 + (args[i] - '0');
  }
  return i == 0 ? 0 : n;
}

void Bind(sqlite3* db, sqlite3_stmt* stmt, int index, const Variant& v, std::string_view name) {
  int rc = SQLITE_OK;
  switch (v.Type()) {
    case VarType::Empty:
    case VarType::Null:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case VarType::Boolean:
      rc = sqlite3_bind_int(stmt, index, v.AsBoolean() ? 1 : 0);
      break;
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::Int64:
      rc = sqlite3_bind_int64(stmt, index, v.AsInt64());
      break;
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::FMTBcd:
      rc = sqlite3_bind_double(stmt, index, v.AsDouble());
      break;
    case VarType::Date:
    case VarType::SQLTimeStamp: {
      const std::string text = DateTimeToIsoText(CoerceValue(ftDateTime, v).AsDate());
      rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
      break;
    }
    case VarType::String:
    case VarType::UString:
    case VarType::OleStr: {
      const std::string text = v.AsString();
      rc =
          sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      break;
    }
    case VarType::Array: {
      std::vector<std::uint8_t> bytes;
      try {
        bytes = VariantToBytes(v);
      } catch (const Error&) {
        throw EDatabaseError("Parameter " + std::string(name) +
                             ": only arrays of bytes can be bound");
      }
      rc = sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
      break;
    }
    default:
      throw EDatabaseError("Parameter " + std::string(name) +
                           ": value of this kind cannot be bound");
  }
  if (rc != SQLITE_OK) Fail(db);
}

void BindAll(sqlite3* db, sqlite3_stmt* stmt, const Params& params) {
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= count; ++i) {
    const char* raw = sqlite3_bind_parameter_name(stmt, i);
    if (raw == nullptr || raw[0] == '?') {
      throw EDatabaseError("Parameters must be named (:name)");
    }
    const std::string_view name(raw);
    const Params::Param* param = params.FindParam(name.substr(1));
    if (param == nullptr) throw EDatabaseError("No value for parameter " + std::string(name));
    if (param->Blob) {
      const std::string& bytes = *param->Blob;
      if (sqlite3_bind_blob64(stmt, i, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        Fail(db);
    } else {
      Bind(db, stmt, i, param->Value, name);
    }
  }
}

// Prepares the first statement of `sql`; `rest` receives what follows it.
// Returns no statement when the text holds only blanks and comments.
Stmt Prepare(sqlite3* db, std::string_view sql, std::string_view& rest) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sql.size() > static_cast<std::size_t>(INT32_MAX)) throw EDatabaseError("SQL text too long");
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK) {
    Fail(db);
  }
  rest = tail ? sql.substr(static_cast<std::size_t>(tail - sql.data())) : std::string_view{};
  return Stmt(stmt);
}

FieldDef TypeFromValue(sqlite3_stmt* stmt, int i, FieldDef def) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      def.DataType = ftLargeint;
      break;
    case SQLITE_FLOAT:
      def.DataType = ftFloat;
      break;
    case SQLITE_BLOB:
      def.DataType = ftBlob;
      break;
    default:
      def.DataType = ftWideString;
      def.Size = kSqliteTextSize;
      break;
  }
  return def;
}

// Whether result column i is a table's INTEGER PRIMARY KEY AUTOINCREMENT.
bool IsAutoIncrement(sqlite3* db, sqlite3_stmt* stmt, int i) {
  const char* table = sqlite3_column_table_name(stmt, i);
  const char* column = sqlite3_column_origin_name(stmt, i);
  if (table == nullptr || column == nullptr) return false;
  int autoinc = 0;
  if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(stmt, i), table, column,
                                    nullptr, nullptr, nullptr, nullptr, &autoinc) != SQLITE_OK) {
    return false;
  }
  return autoinc != 0;
}

}  // namespace

// The prepared statements of a connection's queries, kept for its next query
// of the same text: preparing parses the SQL and looks the names up in the
// schema, the larger part of a short query's cost. A statement that another
// connection's schema change outdates is prepared again by SQLite at its
// first step. Only statements no cursor uses are here, reset and unbound.
struct SqliteConnection::StatementCache {
  static constexpr std::size_t kMaxIdle = 32;
  std::vector<std::pair<std::string, sqlite3_stmt*>> idle;  // the most recently used last

  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() {
    for (auto& entry : idle) sqlite3_finalize(entry.second);
  }
  sqlite3_stmt* Take(std::string_view sql) {
    for (std::size_t i = idle.size(); i-- > 0;) {
      if (idle[i].first == sql) {
        sqlite3_stmt* s = idle[i].second;
        idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(i));
        return s;
      }
    }
    return nullptr;
  }
  void Give(std::string sql, sqlite3_stmt* s) {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    for (const auto& entry : idle) {
      if (entry.first == sql) {  // one of each text is enough
        sqlite3_finalize(s);
        return;
      }
    }
    if (idle.size() == kMaxIdle) {
      sqlite3_finalize(idle.front().second);
      idle.erase(idle.begin());
    }
    idle.emplace_back(std::move(sql), s);
  }
};

namespace {

class SqliteCursor final : public Cursor {
 public:
  // With `cache`, the statement goes back to it (when it still exists) as
  // the cursor closes.
  SqliteCursor(sqlite3* db, Stmt stmt, std::weak_ptr<SqliteConnection::StatementCache> cache = {},
               std::string sql = {})
      : db_(db), stmt_(std::move(stmt)), cache_(std::move(cache)), sql_(std::move(sql)) {
    const int count = sqlite3_column_count(stmt_.get());
    std::vector<int> open;  // columns whose values decide their type
    for (int i = 0; i < count; ++i) {
      FieldDef def;
      const char* name = sqlite3_column_name(stmt_.get(), i);
      def.Name = name ? name : "";
      const char* decl = sqlite3_column_decltype(stmt_.get(), i);
      if (!decl || !SqliteDeclaredType(decl, def.DataType, def.Size)) {
        def.DataType = ftWideString;
        def.Size = kSqliteTextSize;
        open.push_back(i);
      } else if (def.DataType == ftInteger && IsAutoIncrement(db_, stmt_.get(), i)) {
        def.DataType = ftAutoInc;
      }
      fields_.push_back(std::move(def));
    }
    UniqueNames();
    if (!open.empty()) {
      // Look ahead for the first non-null value of each open column; the walk
      // then starts again from the first row.
      while (!open.empty()) {
        const int rc = sqlite3_step(stmt_.get());
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) Fail(db_);
        std::erase_if(open, [&](int i) {
          if (sqlite3_column_type(stmt_.get(), i) == SQLITE_NULL) return false;
          fields_[static_cast<std::size_t>(i)] =
              TypeFromValue(stmt_.get(), i, fields_[static_cast<std::size_t>(i)]);
          return true;
        });
      }
      sqlite3_reset(stmt_.get());
    }
    row_.resize(fields_.size());
    raw_.resize(fields_.size());
    for (std::size_t i = 0; i < fields_.size(); ++i)
      raw_[i].Kind = QuickKindOf(fields_[i].DataType);
  }

  const std::vector<FieldDef>& Fields() const override { return fields_; }

  const std::vector<Cell>* Fetch(bool rewind) override {
    if (rewind) sqlite3_reset(stmt_.get());
    const int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_DONE) return nullptr;
    if (rc != SQLITE_ROW) Fail(db_);
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      // Values read quickly here are known to fit, so their cells can wait
      // until someone asks; the others are read (and checked) now.
      if (Quick(static_cast<int>(i))) {
        row_[i].Null = false;
        row_[i].Decoded = false;
        continue;
      }
      try {
        Read(static_cast<int>(i), row_[i]);
        row_[i].Decoded = true;
      } catch (const EDatabaseError&) {
        // A value its column's type cannot hold (a text in an integer
        // column): the error is raised when the value is asked for, so a
        // reader can pass over it and still read the row's other values.
        row_[i].Null = false;
        row_[i].Decoded = false;
      }
    }
    return &row_;
  }

  void DecodeCell(int index) override {
    Cell& cell = row_[static_cast<std::size_t>(index)];
    if (cell.Decoded) return;
    Read(index, cell);
    cell.Decoded = true;
  }

  void ViewRaws(std::span<const int> indexes, std::span<RawView> out) override {
    for (std::size_t i = 0; i < indexes.size(); ++i) out[i] = SqliteCursor::ViewRaw(indexes[i]);
  }

  RawView ViewRaw(int index) override {
    const QuickValue& q = raw_[static_cast<std::size_t>(index)];
    if (!q.Ready) return {};
    if (q.Kind != QuickKind::Text) return {RawView::Bytes, q.Bytes, q.Size};
    static constexpr char cEmpty[] = "";
    const auto* p = sqlite3_value_text(q.Value);
    const int n = sqlite3_value_bytes(q.Value);
    return {RawView::Text,
            reinterpret_cast<const std::byte*>(p ? static_cast<const void*>(p) : cEmpty),
            static_cast<std::size_t>(n)};
  }

 private:
  // Column types whose common values are read without a Variant.
  enum class QuickKind : std::uint8_t { None, Int8, Int16, Int32, Int64, Float, Date, Text };
  struct QuickValue {
    QuickKind Kind = QuickKind::None;
    bool Ready = false;  // the current row's value is held below (or, for texts, by SQLite)
    sqlite3_value* Value = nullptr;  // the current row's, while Ready
    std::uint8_t Size = 0;
    std::byte Bytes[8];
  };

  static QuickKind QuickKindOf(FieldType t) {
    switch (t) {
      case ftShortint:
        return QuickKind::Int8;
      case ftSmallint:
        return QuickKind::Int16;
      case ftInteger:
      case ftAutoInc:
        return QuickKind::Int32;
      case ftLargeint:
        return QuickKind::Int64;
      case ftFloat:
      case ftExtended:
        return QuickKind::Float;
      case ftDate:
        return QuickKind::Date;
      default:
        return IsTextType(t) ? QuickKind::Text : QuickKind::None;
    }
  }

  template <typename T>
  static bool Put(QuickValue& q, std::int64_t v) {
    if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
    const T x = static_cast<T>(v);
    std::memcpy(q.Bytes, &x, sizeof(T));
    q.Size = sizeof(T);
    return true;
  }

  // Reads the column's value into its quick form when it has one that is
  // sure to equal what the cell would give; false leaves it to Read.
  bool Quick(int i) {
    QuickValue& q = raw_[static_cast<std::size_t>(i)];
    q.Ready = false;
    if (q.Kind == QuickKind::None) return false;
    // The value object is read directly: a column call per value costs as
    // much again (it checks the statement and the connection every time).
    // The connection is used by one thread at a time, so that is safe.
    sqlite3_value* v = sqlite3_column_value(stmt_.get(), i);
    q.Value = v;
    const int kind = sqlite3_value_type(v);
    switch (q.Kind) {
      case QuickKind::Int8:
        q.Ready = kind == SQLITE_INTEGER && Put<std::int8_t>(q, sqlite3_value_int64(v));
        break;
      case QuickKind::Int16:
        q.Ready = kind == SQLITE_INTEGER && Put<std::int16_t>(q, sqlite3_value_int64(v));
        break;
      case QuickKind::Int32:
        q.Ready = kind == SQLITE_INTEGER && Put<std::int32_t>(q, sqlite3_value_int64(v));
        break;
      case QuickKind::Int64:
        q.Ready = kind == SQLITE_INTEGER && Put<std::int64_t>(q, sqlite3_value_int64(v));
        break;
      case QuickKind::Float:
        if (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER) {
          const double d = kind == SQLITE_FLOAT ? sqlite3_value_double(v)
                                                : static_cast<double>(sqlite3_value_int64(v));
          std::memcpy(q.Bytes, &d, sizeof d);
          q.Size = sizeof d;
          q.Ready = true;
        }
        break;
      case QuickKind::Date:
        if (kind == SQLITE_TEXT) {
          const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
          const int n = sqlite3_value_bytes(v);
          std::int32_t day = 0;
          if (p != nullptr &&
              FastIsoDayNumber(std::string_view(p, static_cast<std::size_t>(n)), day)) {
            std::memcpy(q.Bytes, &day, sizeof day);
            q.Size = sizeof day;
            q.Ready = true;
          }
        }
        break;
      case QuickKind::Text:
        // Text into a text column is taken as it stands; it has no raw bytes
        // here (the wide raw form is UTF-16), only its text.
        q.Size = 0;
        q.Ready = kind == SQLITE_TEXT;
        break;
      case QuickKind::None:
        break;
    }
    return q.Ready;
  }

  // Columns of one name ("id" of two tables) get "_1", "_2" ... so every
  // column can be found by its name.
  void UniqueNames() {
    for (std::size_t i = 1; i < fields_.size(); ++i) {
      const auto taken = [&](const std::string& n) {
        for (std::size_t k = 0; k < fields_.size(); ++k) {
          if (k != i && SameName(fields_[k].Name, n)) return true;
        }
        return false;
      };
      bool clash = false;
      for (std::size_t k = 0; k < i; ++k)
        clash = clash || SameName(fields_[k].Name, fields_[i].Name);
      if (!clash) continue;
      const std::string base = fields_[i].Name;
      for (int n = 1;; ++n) {
        std::string candidate = base + "_" + std::to_string(n);
        if (!taken(candidate)) {
          fields_[i].Name = std::move(candidate);
          break;
        }
      }
    }
  }

  void Read(int i, Cell& cell) {
    const FieldDef& def = fields_[static_cast<std::size_t>(i)];
    sqlite3_stmt* s = stmt_.get();
    const int kind = sqlite3_column_type(s, i);
    cell.Bytes.clear();
    cell.Value = Variant();
    cell.Null = kind == SQLITE_NULL;
    if (cell.Null) return;
    if (IsBinaryType(def.DataType)) {
      const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, i));
      const int n = sqlite3_column_bytes(s, i);
      if (p != nullptr) cell.Bytes.assign(p, p + n);
      return;
    }
    Variant natural;
    switch (kind) {
      case SQLITE_INTEGER:
        natural =
            IsDateTimeType(def.DataType)
                ? Variant::Date(static_cast<double>(sqlite3_column_int64(s, i)) - kJulianDelta)
                : Variant(static_cast<std::int64_t>(sqlite3_column_int64(s, i)));
        break;
      case SQLITE_FLOAT:
        natural = IsDateTimeType(def.DataType)
                      ? Variant::Date(sqlite3_column_double(s, i) - kJulianDelta)
                      : Variant(sqlite3_column_double(s, i));
        break;
      default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        const int n = sqlite3_column_bytes(s, i);
        std::string text(p ? p : "", static_cast<std::size_t>(n));
        // Text into a text column needs no conversion: one copy, not three.
        if (IsWideTextType(def.DataType)) {
          cell.Value = Variant::OleStr(std::move(text));
          return;
        }
        natural = Variant(std::move(text));
        break;
      }
    }
    try {
      cell.Value = CoerceValue(def.DataType, natural);
    } catch (const Error& e) {
      throw EDatabaseError("Field '" + def.Name + "': " + e.Message());
    }
  }

  sqlite3* db_;
  Stmt stmt_;
  std::weak_ptr<SqliteConnection::StatementCache> cache_;
  std::string sql_;
  std::vector<FieldDef> fields_;
  std::vector<Cell> row_;
  std::vector<QuickValue> raw_;

 public:
  ~SqliteCursor() override {
    if (const auto cache = cache_.lock()) cache->Give(std::move(sql_), stmt_.release());
  }
};

}  // namespace

bool SqliteDeclaredType(std::string_view declared, FieldType& type, int& size) {
  const std::string upper = AsciiUpper(declared);
  std::string_view text = upper;
  std::string_view args;
  if (const auto open = text.find('('); open != std::string_view::npos) {
    const auto close = text.find(')', open);
    args = text.substr(open + 1,
                       close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    text = text.substr(0, open);
  }
  const std::string name = SquashBlanks(text);
  size = 0;
  struct Entry {
    std::string_view Name;
    FieldType Type;
  };
  static constexpr Entry kNames[] = {
      {"INT", ftInteger},         {"INTEGER", ftInteger},
      {"MEDIUMINT", ftInteger},   {"INT4", ftInteger},
      {"BIGINT", ftLargeint},     {"INT8", ftLargeint},
      {"INT64", ftLargeint},      {"UNSIGNED BIG INT", ftLargeint},
      {"SMALLINT", ftSmallint},   {"INT2", ftSmallint},
      {"TINYINT", ftShortint},    {"BOOLEAN", ftBoolean},
      {"BOOL", ftBoolean},        {"BIT", ftBoolean},
      {"REAL", ftFloat},          {"FLOAT", ftFloat},
      {"DOUBLE", ftFloat},        {"DOUBLE PRECISION", ftFloat},
      {"FLOAT8", ftFloat},        {"NUMERIC", ftFloat},
      {"DECIMAL", ftFloat},       {"NUMBER", ftFloat},
      {"MONEY", ftCurrency},      {"SMALLMONEY", ftCurrency},
      {"CURRENCY", ftCurrency},   {"DATE", ftDate},
      {"TIME", ftTime},           {"DATETIME", ftDateTime},
      {"DATETIME2", ftDateTime},  {"SMALLDATETIME", ftDateTime},
      {"TIMESTAMP", ftTimeStamp}, {"BLOB", ftBlob},
      {"BINARY", ftBlob},         {"VARBINARY", ftBlob},
      {"IMAGE", ftBlob},
  };
  for (const Entry& e : kNames) {
    if (name == e.Name) {
      type = e.Type;
      return true;
    }
  }
  if (Contains(name, "CHAR") || Contains(name, "CLOB") || Contains(name, "TEXT")) {
    type = ftWideString;
    const int n = FirstArgument(args);
    size = n > 0 ? n : kSqliteTextSize;
    return true;
  }
  if (Contains(name, "INT")) {
    type = ftLargeint;
    return true;
  }
  if (Contains(name, "BLOB")) {
    type = ftBlob;
    return true;
  }
  if (Contains(name, "REAL") || Contains(name, "FLOA") || Contains(name, "DOUB")) {
    type = ftFloat;
    return true;
  }
  return false;
}

SqliteConnection::SqliteConnection(std::string database, bool create, SqliteJournal journal)
    : database_(std::move(database)), create_(create), journal_(journal) {}

SqliteConnection::~SqliteConnection() {
  Close();
}

void SqliteConnection::Open() {
  if (db_ != nullptr) return;
  if (!create_ && database_ != ":memory:" && !database_.starts_with("file:")) {
    struct stat st {};
    if (::stat(database_.c_str(), &st) != 0 && errno == ENOENT)
      throw EDatabaseError("The database file " + database_ + " does not exist");
  }
  // A connection is used by one thread at a time (each request and each
  // cube has its own objects), so SQLite's own per-call locking is left out
  // (NOMUTEX): it costs as much as reading the values on a long scan.
  db_ = OpenSqliteHandle(database_, SQLITE_OPEN_READWRITE | (create_ ? SQLITE_OPEN_CREATE : 0),
                         journal_);
  struct stat st {};
  fileKnown_ = database_ != ":memory:" && !database_.starts_with("file:") &&
               ::stat(database_.c_str(), &st) == 0;
  device_ = fileKnown_ ? static_cast<unsigned long long>(st.st_dev) : 0;
  inode_ = fileKnown_ ? static_cast<unsigned long long>(st.st_ino) : 0;
}

bool SqliteConnection::Usable() {
  if (db_ == nullptr || sqlite3_get_autocommit(db_) == 0) return false;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s != nullptr;
       s = sqlite3_next_stmt(db_, s)) {
    if (sqlite3_stmt_busy(s) != 0) return false;
  }
  if (!fileKnown_) return true;
  struct stat st {};
  return ::stat(database_.c_str(), &st) == 0 &&
         static_cast<unsigned long long>(st.st_dev) == device_ &&
         static_cast<unsigned long long>(st.st_ino) == inode_;
}

void SqliteConnection::Close() {
  // The kept statements go first; those of open cursors are finalised by them.
  statements_.reset();
  if (db_ == nullptr) return;
  // Statements still open keep the handle alive until they are finalised.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

sqlite3* SqliteConnection::Handle() {
  Open();
  return db_;
}

std::int64_t SqliteConnection::ExecSQL(std::string_view sql, const Params& params) {
  sqlite3* db = Handle();
  std::int64_t changed = 0;
  while (true) {
    std::string_view rest;
    Stmt stmt = Prepare(db, sql, rest);
    if (!stmt) break;
    BindAll(db, stmt.get(), params);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) Fail(db);
    if (sqlite3_stmt_readonly(stmt.get()) == 0) changed += sqlite3_changes64(db);
    sql = rest;
  }
  return changed;
}

void SqliteConnection::ExecDirect(std::string_view sql) {
  sqlite3* db = Handle();
  std::string_view rest;
  Stmt stmt = Prepare(db, sql, rest);
  if (!stmt) throw EDatabaseError("The text holds no SQL statement");
  std::string_view more;
  if (Prepare(db, rest, more)) throw EDatabaseError("The text holds more than one SQL statement");
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) Fail(db);
}

std::vector<std::string> SqliteConnection::GetTableNames(const CatalogScope&) {
  Query q(this,
          "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
          "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  std::vector<std::string> names;
  for (q.Open(); !q.Eof(); q.Next()) names.push_back(q.FieldAt(0).AsString());
  return names;
}

std::vector<std::string> SqliteConnection::GetFieldNames(std::string_view table,
                                                         const CatalogScope&) {
  Query q(this, "SELECT name FROM pragma_table_info(:table) ORDER BY cid");
  q.GetParams().Set("table", std::string(table));
  std::vector<std::string> names;
  for (q.Open(); !q.Eof(); q.Next()) names.push_back(q.FieldAt(0).AsString());
  if (names.empty()) throw EDatabaseError("no such table: " + std::string(table));
  return names;
}

std::string SqliteConnection::QuoteName(std::string_view name) const {
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::optional<std::int64_t> SqliteConnection::LastInsertId() {
  if (db_ == nullptr) return std::nullopt;
  const sqlite3_int64 id = sqlite3_last_insert_rowid(db_);
  if (id == 0) return std::nullopt;
  return static_cast<std::int64_t>(id);
}

std::unique_ptr<Cursor> SqliteConnection::OpenCursor(std::string_view sql, const Params& params) {
  sqlite3* db = Handle();
  if (!statements_) statements_ = std::make_shared<StatementCache>();
  Stmt stmt(statements_->Take(sql));
  if (!stmt) {
    std::string_view rest;
    stmt = Prepare(db, sql, rest);
    if (!stmt) throw EDatabaseError("The query has no SQL statement");
    std::string_view more;
    if (Prepare(db, rest, more))
      throw EDatabaseError("The query holds more than one SQL statement");
    if (sqlite3_column_count(stmt.get()) == 0) {
      throw EDatabaseError("The query's statement returns no rows");
    }
  }
  // A statement whose binding fails is not kept.
  BindAll(db, stmt.get(), params);
  return std::make_unique<SqliteCursor>(db, std::move(stmt), statements_, std::string(sql));
}

}  // namespace plat::db
