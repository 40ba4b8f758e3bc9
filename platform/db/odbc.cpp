/*
 * Runs SQL through an ODBC driver manager and turns the driver's rows into typed cells. SQL is
 * split into positional statements, ParamBinds binds the placeholder values, and RunSql executes
 * the text as UTF-16; ExecSQL adds up row counts, while OpenCursor hands the same steps to an
 * OdbcCursor as a function it can run again. The cursor describes its columns once, then reads
 * each fetched row completely with SQLGetData. Work on a connection starts at Handle, which opens
 * it on demand and has the cursor registry free it for a new statement. Catalog lists go through
 * the same cursor, with an ODBC catalog function in place of SQL text.
 */
#include "platform/db/odbc.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/db/field_buffer.h"
#include "platform/db/sql_text.h"
#include "platform/rtl/text.h"

namespace plat::db {

// Holds the raw connection handle and has no destructor, so whoever drops one must free the handle
// first, as Open does after a failed login and Close does at the end.
struct OdbcDbc {
  SQLHDBC Handle = SQL_NULL_HDBC;
};

namespace {

using enum FieldType;

// The process's ODBC environment, made once.
SQLHENV Environment() {
  // Initialization of a local static is thread-safe and happens once; if the lambda throws, the
  // variable stays uninitialized and the next call tries again.
  static SQLHENV env = [] {
    SQLHENV e = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e)))
      throw EDatabaseError("The ODBC driver manager cannot be started");
    // The ODBC version has to be declared before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return e;
  }();
  return env;
}

// The diagnostic records of a handle, one per line.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string out;
  // Diagnostic records are numbered from 1, and the loop ends at the first number the driver has
  // no record for. A message longer than the buffer arrives cut short with SQL_SUCCESS_WITH_INFO,
  // which still counts as success, so it is kept.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length);
    if (!SQL_SUCCEEDED(rc)) break;
    if (!out.empty()) out += "\n";
    out += reinterpret_cast<const char*>(text);
  }
  return out.empty() ? "The ODBC driver reported an error without a message" : out;
}

// Raises the handle's diagnostics as EDatabaseError. SQL_SUCCESS_WITH_INFO passes, which ReadLong
// relies on for values that come in parts. SQL_NO_DATA passes too, because an UPDATE or DELETE
// that touches no row may return it; callers that care about it test for it themselves.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) throw EDatabaseError(Diagnostics(type, handle));
}

std::u16string Wide(std::string_view utf8) {
  return Utf8ToUtf16(utf8);
}

// Owns one statement handle and frees it on scope exit, so an exception between allocation and
// execution leaks nothing. Copying is disabled because two owners would free the same handle
// twice.
struct StmtHandle {
  SQLHSTMT Handle = SQL_NULL_HSTMT;
  explicit StmtHandle(SQLHDBC dbc) {
    // On failure there is no statement to ask, so the diagnostics are read from the connection.
    Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &Handle), SQL_HANDLE_DBC, dbc);
  }
  ~StmtHandle() {
    if (Handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, Handle);
  }
  StmtHandle(const StmtHandle&) = delete;
  StmtHandle& operator=(const StmtHandle&) = delete;
  // Gives the handle up to the caller, who must then free it; the destructor finds a null handle
  // and does nothing.
  SQLHSTMT Release() {
    SQLHSTMT h = Handle;
    Handle = SQL_NULL_HSTMT;
    return h;
  }
};

// Bound parameter values, alive until the statement has run.
class ParamBinds {
 public:
  // The parameters must stay alive until the statement has run.
  void Bind(SQLHSTMT stmt, const std::vector<const Params::Param*>& values) {
    // SQLBindParameter stores addresses and the driver reads them at execution, so each array gets
    // its full size before the first bind. Growing one inside the loop could move values that are
    // already bound. A second Bind on the same object refills the arrays and binds every parameter
    // anew.
    const std::size_t n = values.size();
    ints_.assign(n, 0);
    doubles_.assign(n, 0);
    stamps_.assign(n, SQL_TIMESTAMP_STRUCT{});
    texts_.assign(n, {});
    wide_.assign(n, {});
    bits_.assign(n, 0);
    lengths_.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      // A blob is kept apart from the Variant value and takes precedence over it.
      if (values[i]->Blob) {
        SetBlob(stmt, i, *values[i]->Blob);
      } else {
        Set(stmt, i, values[i]->Value);
      }
    }
  }

 private:
  // Bound from the caller's bytes: a large blob is not copied.
  void SetBlob(SQLHSTMT stmt, std::size_t i, const std::string& bytes) {
    SQLLEN& length = lengths_[i];
    length = static_cast<SQLLEN>(bytes.size());
    // Above 8000 bytes the parameter is declared as a long type: 8000 bytes go as SQL_VARBINARY,
    // 8001 as SQL_LONGVARBINARY. The declared size is at least 1 even for an empty blob, while the
    // length stays 0, which keeps an empty blob distinct from Null.
    Check(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_BINARY,
                           bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY,
                           std::max<SQLULEN>(bytes.size(), 1), 0, const_cast<char*>(bytes.data()),
                           0, &length),
          SQL_HANDLE_STMT, stmt);
  }

  // Copies the value into slot i of the array for its type and binds that slot. ODBC numbers
  // parameters from 1, hence i + 1. The length entry matters for texts, bytes and Null; for
  // fixed-size C types the driver ignores it unless it is SQL_NULL_DATA.
  void Set(SQLHSTMT stmt, std::size_t i, const Variant& v) {
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLSMALLINT ctype = SQL_C_CHAR;
    SQLSMALLINT sqltype = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    SQLPOINTER data = nullptr;
    SQLLEN& length = lengths_[i];
    switch (v.Type()) {
      case VarType::Empty:
      case VarType::Null:
        // Null is carried by the length alone, so the data pointer stays null and the VARCHAR(1)
        // defaults serve as its type.
        length = SQL_NULL_DATA;
        break;
      case VarType::Boolean:
        bits_[i] = v.AsBoolean() ? 1 : 0;
        ctype = SQL_C_BIT;
        sqltype = SQL_BIT;
        data = &bits_[i];
        break;
      case VarType::SmallInt:
      case VarType::Integer:
      case VarType::ShortInt:
      case VarType::Byte:
      case VarType::Word:
      case VarType::LongWord:
      case VarType::Int64:
        // All integer kinds are widened to 64 bits and share one binding; 19 is the number of
        // decimal digits in the largest signed 64-bit value.
        ints_[i] = v.AsInt64();
        ctype = SQL_C_SBIGINT;
        sqltype = SQL_BIGINT;
        size = 19;
        data = &ints_[i];
        break;
      case VarType::Single:
      case VarType::Double:
        doubles_[i] = v.AsDouble();
        ctype = SQL_C_DOUBLE;
        sqltype = SQL_DOUBLE;
        size = 15;
        data = &doubles_[i];
        break;
      case VarType::Currency:
      case VarType::FMTBcd: {
        // Exact decimals travel as text so that no digit is lost in a double. The scale is the
        // count of characters after the point: the text 12.50 has size 5 and its point at index 2,
        // giving 5 - 2 - 1 = 2 digits. The declared precision is the whole text length, 5 here,
        // which also counts the point and a sign.
        texts_[i] = BcdToStr(v.AsBcd());
        const auto point = texts_[i].find('.');
        digits =
            point == std::string::npos ? 0 : static_cast<SQLSMALLINT>(texts_[i].size() - point - 1);
        sqltype = SQL_DECIMAL;
        size = std::max<SQLULEN>(static_cast<SQLULEN>(texts_[i].size()), 1);
        length = static_cast<SQLLEN>(texts_[i].size());
        data = texts_[i].data();
        break;
      }
      case VarType::Date:
      case VarType::SQLTimeStamp: {
        const SQLTimeStamp ts = CoerceValue(ftTimeStamp, v).AsSQLTimeStamp();
        SQL_TIMESTAMP_STRUCT& t = stamps_[i];
        t.year = static_cast<SQLSMALLINT>(ts.Year);
        t.month = ts.Month;
        t.day = ts.Day;
        t.hour = ts.Hour;
        t.minute = ts.Minute;
        t.second = ts.Second;
        // Milliseconds become the nanoseconds ODBC expects: 250 turns into 250000000.
        t.fraction = ts.Fractions * 1000000U;
        ctype = SQL_C_TYPE_TIMESTAMP;
        sqltype = SQL_TYPE_TIMESTAMP;
        // 23 is the length of yyyy-mm-dd hh:mm:ss.fff, and the 3 digits declare the milliseconds.
        size = 23;
        digits = 3;
        data = &t;
        break;
      }
      case VarType::String:
      case VarType::UString:
      case VarType::OleStr: {
        wide_[i] = Wide(v.AsString());
        // Size and length use different units: the size counts UTF-16 units and the length counts
        // bytes, so a text of 5 units has size 5 and length 10. A text above 4000 units is
        // declared as the long type.
        const std::size_t chars = wide_[i].size();
        ctype = SQL_C_WCHAR;
        sqltype = chars > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        size = std::max<SQLULEN>(chars, 1);
        length = static_cast<SQLLEN>(chars * sizeof(char16_t));
        data = wide_[i].data();
        break;
      }
      case VarType::Array: {
        std::vector<std::uint8_t> bytes;
        try {
          // A conversion failure is reported again with the parameter's number, counted from 1,
          // since the original error cannot know which parameter it came from.
          bytes = VariantToBytes(v);
        } catch (const Error&) {
          throw EDatabaseError("Parameter " + std::to_string(i + 1) +
                               ": only arrays of bytes can be bound");
        }
        // The bytes are copied into texts_ because the local vector is gone before the statement
        // runs.
        texts_[i].assign(bytes.begin(), bytes.end());
        ctype = SQL_C_BINARY;
        sqltype = bytes.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
        size = std::max<SQLULEN>(bytes.size(), 1);
        length = static_cast<SQLLEN>(bytes.size());
        data = texts_[i].data();
        break;
      }
      default:
        throw EDatabaseError("Parameter " + std::to_string(i + 1) +
                             ": value of this kind cannot be bound");
    }
    Check(SQLBindParameter(stmt, number, SQL_PARAM_INPUT, ctype, sqltype, size, digits, data, 0,
                           &length),
          SQL_HANDLE_STMT, stmt);
  }

  std::vector<SQLBIGINT> ints_;
  std::vector<double> doubles_;
  std::vector<SQL_TIMESTAMP_STRUCT> stamps_;
  std::vector<std::string> texts_;
  std::vector<std::u16string> wide_;
  std::vector<unsigned char> bits_;
  std::vector<SQLLEN> lengths_;
};

// How a column is read with SQLGetData.
enum class Read : std::uint8_t { Int, Bit, Double, Decimal, Date, Time, Stamp, Text, Bytes };

// The way to read one column, chosen by Describe and kept at the same index as its FieldDef in
// fields_.
struct ColumnRead {
  Read How = Read::Text;
};

// A forward-only result on its own statement handle. It runs its statement in the constructor and
// can run it again through Restart, keeping the column descriptions from the first run.
class OdbcCursor : public StreamingCursor {
 public:
  using Run = std::function<SQLRETURN(SQLHSTMT)>;

  OdbcCursor(CursorRegistry& registry, SQLHDBC dbc, Run run)
      : StreamingCursor(registry), registry_(registry), stmt_(dbc), run_(std::move(run)) {
    // The statement runs before the columns are described, since the result's shape is taken from
    // the executed statement. If anything in the constructor throws, this class's destructor does
    // not run and stmt_ frees the handle itself.
    Execute();
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(stmt_.Handle, &count), SQL_HANDLE_STMT, stmt_.Handle);
    // A statement without a result set, such as an UPDATE, has already been executed when this
    // error is raised.
    if (count <= 0) throw EDatabaseError("The query's statement returns no rows");
    for (SQLSMALLINT i = 1; i <= count; ++i) Describe(i);
  }

  ~OdbcCursor() override {
    if (stmt_.Handle != SQL_NULL_HSTMT) {
      // The free is handed to the registry instead of being done here. The function captures the
      // bare handle by value, so it stays valid after the cursor is gone.
      SQLHSTMT h = stmt_.Release();
      registry_.Defer([h] { SQLFreeHandle(SQL_HANDLE_STMT, h); });
    }
  }

 protected:
  void Restart() override {
    // The open result must be closed first: ODBC refuses to execute a statement whose cursor is
    // still open. Closing keeps the handle, which Execute then reuses.
    SQLFreeStmt(stmt_.Handle, SQL_CLOSE);
    Execute();
  }

  // Fetches one row and reads all its columns at once; the caller's row must hold at least as many
  // cells as there are fields. Returns false at the end of the result.
  bool NextRow(std::vector<Cell>& row) override {
    // The handle is null once Abandon has freed it.
    if (stmt_.Handle == SQL_NULL_HSTMT) throw EDatabaseError("The query's connection is closed");
    const SQLRETURN rc = SQLFetch(stmt_.Handle);
    if (rc == SQL_NO_DATA) return false;
    Check(rc, SQL_HANDLE_STMT, stmt_.Handle);
    // Columns are read in order, which every driver allows.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      try {
        ReadColumn(static_cast<SQLUSMALLINT>(i + 1), fields_[i], reads_[i], row[i]);
      } catch (const EDatabaseError&) {
        // Database errors pass through unchanged; the handler below is for conversion errors,
        // which gain the name of the field they came from.
        throw;
      } catch (const Error& e) {
        throw EDatabaseError("Field '" + fields_[i].Name + "': " + e.Message());
      }
      // Nothing is left to read later from the driver, which is why DecodeLive is empty.
      row[i].Decoded = true;
    }
    return true;
  }

  void DecodeLive(int, Cell&) override {}

  void Release() override {
    // Ends the result but keeps the statement handle, so Restart can execute it again. Abandon, in
    // contrast, frees the handle for good.
    if (stmt_.Handle != SQL_NULL_HSTMT) SQLFreeStmt(stmt_.Handle, SQL_CLOSE);
  }

  void Abandon() override {
    if (stmt_.Handle != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, stmt_.Release());
  }

 private:
  void Execute() {
    const SQLRETURN rc = run_(stmt_.Handle);
    Check(rc, SQL_HANDLE_STMT, stmt_.Handle);
  }

  // Maps column i, counted from 1, to a field type and a way of reading it, and appends one entry
  // each to fields_ and reads_. The two lists must grow together, because NextRow walks them with
  // one index.
  void Describe(SQLSMALLINT i) {
    SQLCHAR name[512] = {};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    Check(SQLDescribeCol(stmt_.Handle, static_cast<SQLUSMALLINT>(i), name, sizeof name, &nameLength,
                         &type, &size, &digits, &nullable),
          SQL_HANDLE_STMT, stmt_.Handle);
    // The result of the attribute call is not checked: a driver that cannot answer leaves
    // SQL_FALSE, and the column counts as signed.
    SQLLEN isUnsigned = SQL_FALSE;
    SQLColAttribute(stmt_.Handle, static_cast<SQLUSMALLINT>(i), SQL_DESC_UNSIGNED, nullptr, 0,
                    nullptr, &isUnsigned);
    FieldDef def;
    def.Name = reinterpret_cast<const char*>(name);
    ColumnRead r;
    // Drivers may report size 0 for a column without a fixed limit. That, or a size above 65535,
    // becomes 4095; a VARCHAR(200) keeps 200.
    const int chars = size == 0 || size > 65535 ? 4095 : static_cast<int>(size);
    switch (type) {
      case SQL_TINYINT:
        def.DataType = isUnsigned == SQL_TRUE ? ftByte : ftShortint;
        r.How = Read::Int;
        break;
      case SQL_SMALLINT:
        def.DataType = isUnsigned == SQL_TRUE ? ftWord : ftSmallint;
        r.How = Read::Int;
        break;
      case SQL_INTEGER: {
        SQLLEN autoIncrement = SQL_FALSE;
        SQLColAttribute(stmt_.Handle, static_cast<SQLUSMALLINT>(i), SQL_DESC_AUTO_UNIQUE_VALUE,
                        nullptr, 0, nullptr, &autoIncrement);
        // Unsigned is tested first, so an unsigned auto-increment column is ftLongWord and not
        // ftAutoInc.
        def.DataType = isUnsigned == SQL_TRUE      ? ftLongWord
                       : autoIncrement == SQL_TRUE ? ftAutoInc
                                                   : ftInteger;
        r.How = Read::Int;
        break;
      }
      case SQL_BIGINT:
        def.DataType = ftLargeint;
        // An unsigned 64-bit value may not fit the signed integer that Read::Int fetches, so it is
        // fetched as decimal text and then converted.
        r.How = isUnsigned == SQL_TRUE ? Read::Decimal : Read::Int;
        break;
      case SQL_BIT:
        def.DataType = ftBoolean;
        r.How = Read::Bit;
        break;
      case SQL_REAL:
        def.DataType = ftSingle;
        r.How = Read::Double;
        break;
      case SQL_FLOAT:
      case SQL_DOUBLE:
        def.DataType = ftFloat;
        r.How = Read::Double;
        break;
      case SQL_DECIMAL:
      case SQL_NUMERIC:
        def.DataType = ftFMTBcd;
        // For DECIMAL and NUMERIC the field's Size is the scale, not the precision.
        def.Size = digits;
        r.How = Read::Decimal;
        break;
      case SQL_TYPE_DATE:
      case SQL_DATE:
        def.DataType = ftDate;
        r.How = Read::Date;
        break;
      case SQL_TYPE_TIME:
      case SQL_TIME:
      case -154:  // SQL Server's TIME(n)
        def.DataType = ftTime;
        r.How = Read::Time;
        break;
      case SQL_TYPE_TIMESTAMP:
      case SQL_TIMESTAMP:
        def.DataType = ftDateTime;
        r.How = Read::Stamp;
        break;
      case SQL_GUID:
        def.DataType = ftGuid;
        def.Size = 38;
        r.How = Read::Text;
        break;
      // Character columns travel as UTF-16 whatever the server's code page,
      // and may hold any text (a collation of another script, a database in
      // UTF-8): they are wide, so that no text is folded into the single-byte
      // code page and distinct texts stay distinct.
      case SQL_CHAR:
      case SQL_VARCHAR:
      case SQL_WCHAR:
      case SQL_WVARCHAR:
        def.DataType = ftWideString;
        def.Size = chars;
        break;
      case SQL_LONGVARCHAR:
        def.DataType = ftMemo;
        break;
      case SQL_WLONGVARCHAR:
        def.DataType = ftWideMemo;
        break;
      case SQL_BINARY:
        def.DataType = ftBytes;
        def.Size = chars;
        r.How = Read::Bytes;
        break;
      case SQL_VARBINARY:
        def.DataType = ftVarBytes;
        def.Size = chars;
        r.How = Read::Bytes;
        break;
      case SQL_LONGVARBINARY:
        def.DataType = ftBlob;
        r.How = Read::Bytes;
        break;
      default:
        // Types without a case of their own are read as wide text, relying on the driver's
        // conversion to characters.
        def.DataType = ftWideString;
        def.Size = chars;
        break;
    }
    fields_.push_back(std::move(def));
    reads_.push_back(r);
  }

  // Reads a column whose value may come in parts (texts and bytes).
  bool ReadLong(SQLUSMALLINT column, SQLSMALLINT ctype, std::string& out) {
    out.clear();
    char buffer[8192];
    // The driver ends each text part with a terminator, which takes 2 bytes of the buffer for
    // UTF-16, 1 for narrow text and none for binary.
    const std::size_t terminator = ctype == SQL_C_WCHAR ? 2 : ctype == SQL_C_CHAR ? 1 : 0;
    // Each SQLGetData call continues where the last one stopped, and its length is what remained
    // before that call. A value of 20000 bytes read as binary reports 20000, 11808 and 3616, and
    // the parts taken are 8192, 8192 and 3616 bytes. The first two calls return
    // SQL_SUCCESS_WITH_INFO, the last SQL_SUCCESS.
    while (true) {
      SQLLEN length = 0;
      const SQLRETURN rc = SQLGetData(stmt_.Handle, column, ctype, buffer, sizeof buffer, &length);
      if (rc == SQL_NO_DATA) break;
      Check(rc, SQL_HANDLE_STMT, stmt_.Handle);
      // False means Null. An empty value has length 0 and returns true with an empty `out`.
      if (length == SQL_NULL_DATA) return false;
      // Assume a full buffer, then cut to the reported length when it is known and fits; with
      // SQL_NO_TOTAL the driver does not know the remaining length.
      std::size_t got = sizeof buffer - terminator;
      if (length != SQL_NO_TOTAL && static_cast<std::size_t>(length) <= got) {
        got = static_cast<std::size_t>(length);
      }
      if (ctype == SQL_C_WCHAR) got -= got % 2;
      out.append(buffer, got);
      if (rc == SQL_SUCCESS) break;
    }
    return true;
  }

  // Reads a value of fixed size in one call, straight into `value`; T must be the C type that
  // `ctype` names. Returns false for Null, leaving `value` without meaning.
  template <typename T>
  bool Fixed(SQLUSMALLINT column, SQLSMALLINT ctype, T& value) {
    SQLLEN length = 0;
    Check(SQLGetData(stmt_.Handle, column, ctype, &value, sizeof value, &length), SQL_HANDLE_STMT,
          stmt_.Handle);
    return length != SQL_NULL_DATA;
  }

  // Fetches one column into its cell. The cell starts as Null and each read that meets Null
  // returns early, so the last line, which clears the flag, is reached by real values alone.
  void ReadColumn(SQLUSMALLINT column, const FieldDef& def, ColumnRead r, Cell& cell) {
    cell.Bytes.clear();
    cell.Value = Variant::Null();
    cell.Null = true;
    switch (r.How) {
      case Read::Int: {
        SQLBIGINT v = 0;
        if (!Fixed(column, SQL_C_SBIGINT, v)) return;
        // The driver delivers a 64-bit integer whatever the column's width; CoerceValue then gives
        // it the field's own type.
        cell.Value = CoerceValue(def.DataType, Variant(static_cast<std::int64_t>(v)));
        break;
      }
      case Read::Bit: {
        unsigned char v = 0;
        if (!Fixed(column, SQL_C_BIT, v)) return;
        cell.Value = Variant(v != 0);
        break;
      }
      case Read::Double: {
        double v = 0;
        if (!Fixed(column, SQL_C_DOUBLE, v)) return;
        cell.Value = CoerceValue(def.DataType, Variant(v));
        break;
      }
      case Read::Decimal: {
        std::string text;
        if (!ReadLong(column, SQL_C_CHAR, text)) return;
        cell.Value = CoerceValue(def.DataType, Variant(StrToBcd(text)));
        break;
      }
      case Read::Date: {
        SQL_DATE_STRUCT d{};
        if (!Fixed(column, SQL_C_TYPE_DATE, d)) return;
        cell.Value = Variant::Date(EncodeDate(d.year, d.month, d.day));
        break;
      }
      case Read::Time: {
        SQL_TIME_STRUCT t{};
        if (!Fixed(column, SQL_C_TYPE_TIME, t)) return;
        // SQL_TIME_STRUCT has no fraction, so the milliseconds are 0.
        cell.Value = Variant::Date(EncodeTime(t.hour, t.minute, t.second, 0));
        break;
      }
      case Read::Stamp: {
        SQL_TIMESTAMP_STRUCT t{};
        if (!Fixed(column, SQL_C_TYPE_TIMESTAMP, t)) return;
        const double day = EncodeDate(t.year, t.month, t.day);
        // The fraction is in nanoseconds: 250000000 / 1000000 gives 250 milliseconds.
        const double time =
            EncodeTime(t.hour, t.minute, t.second, static_cast<int>(t.fraction / 1000000U));
        // In this date format the time of day is the size of the fraction, whatever the sign of
        // the day. Six in the morning is 0.25, so day 2 gives 2.25 and day -2 gives -2.25; adding
        // for a negative day would give -1.75, which belongs to another date.
        cell.Value = Variant::Date(day >= 0 ? day + time : day - time);
        break;
      }
      case Read::Text: {
        std::string raw;
        if (!ReadLong(column, SQL_C_WCHAR, raw)) return;
        // Converted after all parts are joined, so a surrogate pair split between two buffers is
        // whole again. The memcpy avoids reading char16_t through a char buffer that may not be
        // aligned for it.
        std::u16string w(raw.size() / 2, u'\0');
        std::memcpy(w.data(), raw.data(), w.size() * 2);
        std::string text = Utf16ToUtf8(w);
        cell.Value = IsWideTextType(def.DataType) ? Variant::OleStr(std::move(text))
                                                  : Variant::AnsiString(std::move(text));
        break;
      }
      case Read::Bytes: {
        std::string raw;
        if (!ReadLong(column, SQL_C_BINARY, raw)) return;
        cell.Bytes.assign(raw.begin(), raw.end());
        // Binary content lives in Bytes and Value stays empty; the Null flag, not Value, tells
        // whether the column had a value.
        cell.Value = Variant();
        break;
      }
    }
    cell.Null = false;
  }

  // Must outlive the cursor, whose destructor still uses it.
  CursorRegistry& registry_;
  StmtHandle stmt_;
  // Binds and executes on the given statement. It is called once by the constructor and again at
  // each Restart, so whatever it captures has to stay valid for the cursor's whole life.
  Run run_;
  std::vector<ColumnRead> reads_;
};

// Binds, then executes without a separate prepare. `binds` and the blobs behind `values` must live
// through the call, as the driver reads them during execution. The text length is given in UTF-16
// units, not bytes.
SQLRETURN RunSql(SQLHSTMT stmt, const PositionalSql& sql, ParamBinds& binds,
                 const std::vector<const Params::Param*>& values) {
  binds.Bind(stmt, values);
  const std::u16string text = Wide(sql.Text);
  return SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str())),
                        static_cast<SQLINTEGER>(text.size()));
}

SqlDialect DialectOf(OdbcKind kind) {
  return kind == OdbcKind::MsSql ? SqlDialect::MsSql : SqlDialect::Standard;
}

}  // namespace

// Makes a value fit for a connection text. One that is empty, begins or ends with a space, or
// holds a character with meaning there goes between braces, with each closing brace doubled: a;b}c
// becomes {a;b}}c}. Anything else is returned as it is.
std::string OdbcValue(std::string_view value) {
  bool plain = !value.empty() && value.front() != ' ' && value.back() != ' ';
  for (const char c : value) plain = plain && c != ';' && c != '{' && c != '}' && c != '=';
  if (plain) return std::string(value);
  std::string out = "{";
  for (const char c : value) {
    out.push_back(c);
    if (c == '}') out.push_back('}');
  }
  out.push_back('}');
  return out;
}

std::string MsSqlConnectionText(const MsSqlSettings& s) {
  std::string server = s.Server;
  std::string port = s.Port > 0 ? std::to_string(s.Port) : std::string();
  // A port written after a comma in the server name wins over the Port setting: with Server
  // db1,1444 and Port 1433 the result has SERVER=db1;PORT=1444.
  if (const auto comma = server.find(','); comma != std::string::npos) {
    port = server.substr(comma + 1);
    server.erase(comma);
  }
  std::string text = "DRIVER={FreeTDS};SERVER=" + OdbcValue(server);
  if (!port.empty()) text += ";PORT=" + OdbcValue(port);
  if (!s.Database.empty()) text += ";DATABASE=" + OdbcValue(s.Database);
  text += ";UID=" + OdbcValue(s.User) + ";PWD=" + OdbcValue(s.Password);
  // With ClientCharset the narrow-character ODBC calls, such as SQLDescribeCol and the catalog
  // functions, exchange UTF-8 with FreeTDS.
  text += ";TDS_Version=7.4;ClientCharset=UTF-8";
  return text;
}

// Returns the first registered driver whose name contains "Oracle" in any letter case, spelled as
// registered, or an empty string when there is none.
std::string FindOracleOdbcDriver() {
  SQLHENV env = Environment();
  SQLCHAR name[256];
  SQLCHAR attributes[1024];
  SQLSMALLINT nameLength = 0;
  SQLSMALLINT attributesLength = 0;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  // SQLDrivers keeps its position in the environment between calls, so two threads listing at once
  // would each skip entries the other had taken.
  static std::mutex guard;  // the driver list is read through the one environment
  std::lock_guard lock(guard);
  while (SQL_SUCCEEDED(SQLDrivers(env, direction, name, sizeof name, &nameLength, attributes,
                                  sizeof attributes, &attributesLength))) {
    direction = SQL_FETCH_NEXT;
    std::string found(reinterpret_cast<const char*>(name));
    std::string upper = found;
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (upper.find("ORACLE") != std::string::npos) return found;
  }
  return {};
}

std::string OracleConnectionText(const std::string& database, const std::string& user,
                                 const std::string& password) {
  const std::string driver = FindOracleOdbcDriver();
  if (driver.empty()) {
    throw EDatabaseError(
        "Oracle driver not installed: no ODBC driver whose name contains \"Oracle\" is registered "
        "on this machine (odbcinst -q -d lists the registered drivers)");
  }
  return "DRIVER={" + driver + "};DBQ=" + OdbcValue(database) + ";UID=" + OdbcValue(user) +
         ";PWD=" + OdbcValue(password);
}

OdbcConnection::OdbcConnection(OdbcKind kind, std::string connectionText)
    : kind_(kind), text_(std::move(connectionText)) {}

OdbcConnection::~OdbcConnection() {
  Close();
}

void OdbcConnection::Open() {
  // Opening an open connection does nothing, which lets Handle call this before each use.
  if (dbc_) return;
  auto dbc = std::make_unique<OdbcDbc>();
  SQLHENV env = Environment();
  Check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc->Handle), SQL_HANDLE_ENV, env);
  // Must be set before connecting to have an effect; the value is in seconds.
  SQLSetConnectAttr(dbc->Handle, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(15), 0);
  // SQL_DRIVER_NOPROMPT makes an incomplete connection text fail instead of bringing up a dialog.
  const SQLRETURN rc = SQLDriverConnect(
      dbc->Handle, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text_.c_str())),
      static_cast<SQLSMALLINT>(text_.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    // The message is read before the free, since the records vanish with the handle.
    const std::string message = Diagnostics(SQL_HANDLE_DBC, dbc->Handle);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc->Handle);
    throw EDatabaseError(message);
  }
  // Stored after a successful login, so a failed Open leaves the object closed and can be tried
  // again.
  dbc_ = std::move(dbc);
}

void OdbcConnection::Close() {
  if (!dbc_) return;
  // Cursors go first: their statement handles belong to this connection, and SQLDisconnect frees
  // the ones that remain, so a cursor must not touch its handle afterwards.
  cursors_.CloseAll();
  // A transaction left open is rolled back: a driver refuses to disconnect
  // while one is.
  SQLEndTran(SQL_HANDLE_DBC, dbc_->Handle, SQL_ROLLBACK);
  SQLDisconnect(dbc_->Handle);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_->Handle);
  dbc_.reset();
}

// The entry point for work on the connection: opens it if needed and has the registry free it from
// a streaming result before a new statement starts. The reference is valid until Close.
OdbcDbc& OdbcConnection::Handle() {
  Open();
  cursors_.FreeConnection();
  return *dbc_;
}

std::int64_t OdbcConnection::ExecSQL(std::string_view sql, const Params& params) {
  SQLHDBC dbc = Handle().Handle;
  std::int64_t changed = 0;
  // Each statement gets its own handle and binds. When one fails, the error ends the loop; the
  // statements before it have already run, and undoing them takes a surrounding transaction.
  for (const PositionalSql& statement : SplitStatements(sql, DialectOf(kind_))) {
    StmtHandle stmt(dbc);
    ParamBinds binds;
    const SQLRETURN rc =
        RunSql(stmt.Handle, statement, binds, PlaceholderValues(statement, params));
    Check(rc, SQL_HANDLE_STMT, stmt.Handle);
    SQLLEN rows = 0;
    // Drivers report -1 when they have no count, so nothing but positive counts is added:
    // statements reporting 3, -1 and 2 give 5.
    if (rc != SQL_NO_DATA && SQL_SUCCEEDED(SQLRowCount(stmt.Handle, &rows)) && rows > 0)
      changed += rows;
  }
  return changed;
}

// Sends the text whole, neither split into statements nor searched for parameters.
void OdbcConnection::ExecDirect(std::string_view sql) {
  SQLHDBC dbc = Handle().Handle;
  StmtHandle stmt(dbc);
  const std::u16string text = Wide(sql);
  Check(
      SQLExecDirectW(stmt.Handle, reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str())),
                     static_cast<SQLINTEGER>(text.size())),
      SQL_HANDLE_STMT, stmt.Handle);
}

std::optional<std::int64_t> OdbcConnection::LastInsertId() {
  if (kind_ != OdbcKind::MsSql || !Connected()) return std::nullopt;
  // @@IDENTITY is the last identity value made in this session, in whatever table or scope; it is
  // Null when there has been none, which gives nullopt.
  Query q(this, "SELECT @@IDENTITY");
  q.Open();
  if (q.Eof() || q.FieldAt(0).IsNull()) return std::nullopt;
  return q.FieldAt(0).Value().AsInt64();
}

bool OdbcConnection::Usable() {
  // An open cursor counts as being in use, and the test comes before the driver is asked anything.
  if (dbc_ == nullptr || cursors_.Any()) return false;
  SQLUINTEGER dead = SQL_CD_FALSE;
  // A driver that does not support this attribute fails the call, and the connection is then not
  // taken for dead.
  if (SQL_SUCCEEDED(SQLGetConnectAttr(dbc_->Handle, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
      dead == SQL_CD_TRUE)
    return false;
  // StartTransaction turns autocommit off and EndTransaction turns it on again, so its state tells
  // whether a transaction is open. If it cannot be read, the connection is reported as not usable.
  SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
  return SQL_SUCCEEDED(
             SQLGetConnectAttr(dbc_->Handle, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr)) &&
         autocommit == SQL_AUTOCOMMIT_ON;
}

// ODBC has no call to begin a transaction: with autocommit off, the next statement starts one, and
// it lasts until SQLEndTran.
void OdbcConnection::StartTransaction() {
  SQLHDBC dbc = Handle().Handle;
  Check(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_OFF)),
                          SQL_IS_UINTEGER),
        SQL_HANDLE_DBC, dbc);
}

void OdbcConnection::Commit() {
  EndTransaction(true);
}

void OdbcConnection::Rollback() {
  EndTransaction(false);
}

void OdbcConnection::EndTransaction(bool commit) {
  SQLHDBC dbc = Handle().Handle;
  // The result is kept and checked last. Raising here would leave autocommit off, and Usable would
  // then go on refusing the connection.
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
  // Back to one transaction per statement, whether the end succeeded or not.
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)),
                    SQL_IS_UINTEGER);
  Check(rc, SQL_HANDLE_DBC, dbc);
}

std::unique_ptr<Cursor> OdbcConnection::OpenCursor(std::string_view sql, const Params& params) {
  SQLHDBC dbc = Handle().Handle;
  std::vector<PositionalSql> statements = SplitStatements(sql, DialectOf(kind_));
  // Unlike ExecSQL, a cursor needs exactly one statement, because it has one result to read.
  if (statements.empty()) throw EDatabaseError("The query has no SQL statement");
  if (statements.size() > 1) throw EDatabaseError("The query holds more than one SQL statement");
  // Shared so that the copyable std::function can hold them, and so that the buffers keep their
  // addresses when the function is copied or moved.
  auto binds = std::make_shared<ParamBinds>();
  auto statement = std::make_shared<PositionalSql>(std::move(statements.front()));
  // The statement may run again later: its parameters go with it (a blob's
  // bytes are shared, not copied).
  auto values = std::make_shared<std::vector<Params::Param>>();
  for (const Params::Param* v : PlaceholderValues(*statement, params)) values->push_back(*v);
  return std::make_unique<OdbcCursor>(cursors_, dbc, [binds, statement, values](SQLHSTMT stmt) {
    // Rebuilt at each run from the cursor's own copies of the parameters, so the caller's Params
    // may be gone by then.
    std::vector<const Params::Param*> pointers;
    for (const Params::Param& v : *values) pointers.push_back(&v);
    return RunSql(stmt, *statement, *binds, pointers);
  });
}

namespace {

// A catalog-function argument that the driver reads as a pattern, with its
// pattern characters escaped so it matches only itself.
std::string PatternOf(std::string_view name, const std::string& escape) {
  std::string out;
  for (const char c : name) {
    // With a backslash as the escape, my_table becomes my\_table, and a backslash in the name is
    // doubled. If the driver names no escape, the name goes out unchanged.
    if (!escape.empty() && (c == '%' || c == '_' || escape.find(c) == 0)) out += escape;
    out.push_back(c);
  }
  return out;
}

}  // namespace

// Fills in the current schema when the caller names none, so that lists do not mix in objects of
// other schemas. A generic driver offers no common way to ask for it, so its scope stays as given.
CatalogScope OdbcConnection::OwnScope(const CatalogScope& scope) {
  if (!scope.Schema.empty() || kind_ == OdbcKind::Generic) return scope;
  CatalogScope own = scope;
  Query q(this, kind_ == OdbcKind::MsSql ? "SELECT SCHEMA_NAME()" : "SELECT USER FROM DUAL");
  q.Open();
  if (!q.Eof()) own.Schema = q.FieldAt(0).AsString();
  return own;
}

// Rows of a catalog function, column `column` (from 0) of each. Names are
// arguments of the function, never SQL text.
std::vector<std::string> OdbcConnection::CatalogColumn(CatalogList which, const CatalogScope& scope,
                                                       std::string_view table, int column) {
  SQLHDBC dbc = Handle().Handle;
  std::string escape;
  {
    SQLCHAR text[8] = {};
    SQLSMALLINT length = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_SEARCH_PATTERN_ESCAPE, text, sizeof text, &length)))
      escape = reinterpret_cast<const char*>(text);
  }
  // The catalog is not escaped because these functions take it as a plain name, whereas schema and
  // table are patterns.
  const std::string catalog = scope.Catalog;
  const std::string schema = PatternOf(scope.Schema, escape);
  const std::string name = PatternOf(table, escape);
  // Captures by value, because the cursor keeps the function for a possible Restart.
  OdbcCursor cursor(cursors_, dbc, [=](SQLHSTMT stmt) -> SQLRETURN {
    auto text = [](const std::string& s) {
      return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
    };
    // An empty catalog or schema argument is given as none: the current one.
    auto length = [](const std::string& s) -> SQLSMALLINT { return s.empty() ? 0 : SQL_NTS; };
    auto optional = [&](const std::string& s) { return s.empty() ? nullptr : text(s); };
    static const std::string all = "%";
    static const std::string types = "'TABLE','VIEW','SYNONYM'";
    static const std::string allCatalogs = SQL_ALL_CATALOGS;
    static const std::string allSchemas = SQL_ALL_SCHEMAS;
    static const std::string none;
    switch (which) {
      case CatalogList::Tables:
        return SQLTables(stmt, optional(catalog), length(catalog), optional(schema), length(schema),
                         text(all), SQL_NTS, text(types), SQL_NTS);
      case CatalogList::Columns:
        return SQLColumns(stmt, optional(catalog), length(catalog), optional(schema),
                          length(schema), text(name), SQL_NTS, text(all), SQL_NTS);
      case CatalogList::Catalogs:
        // SQLTables has special forms: the all-catalogs mark with empty schema and table names
        // lists catalogs, and the all-schemas mark in the schema's place lists schemas. The other
        // names must be empty strings here, not null pointers, so `optional` is not used.
        return SQLTables(stmt, text(allCatalogs), SQL_NTS, text(none), SQL_NTS, text(none), SQL_NTS,
                         nullptr, 0);
      case CatalogList::Schemas:
        return SQLTables(stmt, text(none), SQL_NTS, text(allSchemas), SQL_NTS, text(none), SQL_NTS,
                         nullptr, 0);
      case CatalogList::Procedures:
        return SQLProcedures(stmt, optional(catalog), length(catalog), optional(schema),
                             length(schema), text(all), SQL_NTS);
    }
    // Reached when `which` matches no case; Execute turns it into an exception.
    return SQL_ERROR;
  });
  std::vector<std::string> out;
  for (const std::vector<Cell>* row = cursor.Fetch(true); row != nullptr;
       row = cursor.Fetch(false)) {
    const Cell& c = (*row)[static_cast<std::size_t>(column)];
    if (!c.Null) out.push_back(c.Value.AsString());
  }
  return out;
}

std::vector<std::string> OdbcConnection::GetTableNames(const CatalogScope& scope) {
  // OwnScope runs its query to the end before CatalogColumn starts its own statement. Column 2,
  // counted from 0, is TABLE_NAME in the result of SQLTables.
  std::vector<std::string> names = CatalogColumn(CatalogList::Tables, OwnScope(scope), {}, 2);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> OdbcConnection::GetFieldNames(std::string_view table,
                                                       const CatalogScope& scope) {
  // Column 3 is COLUMN_NAME. The names are left unsorted, since SQLColumns returns them in the
  // order of the table's columns.
  std::vector<std::string> names = CatalogColumn(CatalogList::Columns, OwnScope(scope), table, 3);
  // A table has at least one column visible here if it is found, so an empty list is reported as a
  // missing table.
  if (names.empty()) throw EDatabaseError("Table '" + std::string(table) + "' does not exist");
  return names;
}

std::vector<std::string> OdbcConnection::GetStoredProcNames(const CatalogScope& scope) {
  // Column 2 of the SQLProcedures result is PROCEDURE_NAME.
  std::vector<std::string> names = CatalogColumn(CatalogList::Procedures, OwnScope(scope), {}, 2);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> OdbcConnection::GetCatalogNames() {
  return CatalogColumn(CatalogList::Catalogs, {}, {}, 0);
}

std::vector<std::string> OdbcConnection::GetSchemaNames() {
  return CatalogColumn(CatalogList::Schemas, {}, {}, 1);
}

std::string OdbcConnection::QuoteName(std::string_view name) const {
  return OdbcQuoteName(kind_, name);
}

// Encloses the name in brackets for MsSql and in double quotes otherwise, doubling the closing
// character inside it: a]b becomes [a]]b]. An opening bracket needs no doubling.
std::string OdbcQuoteName(OdbcKind kind, std::string_view name) {
  const bool brackets = kind == OdbcKind::MsSql;
  const char close = brackets ? ']' : '"';
  std::string out(1, brackets ? '[' : '"');
  for (const char c : name) {
    if (c == close) out.push_back(close);
    out.push_back(c);
  }
  out.push_back(close);
  return out;
}

}  // namespace plat::db
