/*
 * Runs SQL on a MySQL server through the client library, either to completion or as a cursor that
 * streams its rows. Commands obtain the connection from Handle, which opens it when needed and
 * clears pending cursor work first. A cursor prepares one statement, binds its parameters,
 * executes it and describes its columns once; each fetch then refills the same column buffers,
 * from which single values are read. Parameters and columns are bound by address, so their storage
 * must stay in place while the statement uses it. The catalog lists are plain queries read through
 * the same cursor path.
 */
#include "platform/db/mysql.h"

#include <mysql.h>

#include <cstring>
#include <limits>

#include "platform/db/field_buffer.h"
#include "platform/db/sql_text.h"

namespace plat::db {

namespace {

using enum FieldType;

// A string or blob column whose charsetnr equals this number holds bytes rather than text, and
// Describe gives it a binary field type.
constexpr unsigned kBinaryCharset = 63;
// Texts longer than this are fetched on their own, into a buffer of their size.
constexpr unsigned long kInlineLimit = 8192;
constexpr unsigned long kLongInline = 256;  // first buffer of TEXT and BLOB columns

[[noreturn]] void Fail(MYSQL* db) {
  throw EDatabaseError(mysql_error(db));
}

[[noreturn]] void FailStmt(MYSQL_STMT* stmt) {
  throw EDatabaseError(mysql_stmt_error(stmt));
}

struct StmtCloser {
  void operator()(MYSQL_STMT* s) const { mysql_stmt_close(s); }
};
using StmtPtr = std::unique_ptr<MYSQL_STMT, StmtCloser>;

// Storage of bound parameter values, alive until the statement has run.
class ParamBinds {
 public:
  // All arrays get their full size before the first address is taken. Each MYSQL_BIND points into
  // the element with its own index, so growing an array later would leave the library reading
  // freed memory. The values must come in placeholder order.
  void Bind(const std::vector<const Params::Param*>& values) {
    binds_.assign(values.size(), MYSQL_BIND{});
    texts_.assign(values.size(), {});
    ints_.assign(values.size(), 0);
    doubles_.assign(values.size(), 0);
    times_.assign(values.size(), MYSQL_TIME{});
    blobs_.assign(values.size(), nullptr);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (const auto& blob = values[i]->Blob) {
        // Sent from the shared bytes: a large blob is not copied.
        blobs_[i] = blob;
        binds_[i].buffer_type = MYSQL_TYPE_BLOB;
        // The cast only suits the struct's pointer type: the library reads parameter buffers and
        // does not write them. The share kept in blobs_ holds the bytes alive.
        binds_[i].buffer = const_cast<char*>(blob->data());
        binds_[i].buffer_length = blob->size();
      } else {
        Set(i, values[i]->Value);
      }
    }
  }
  MYSQL_BIND* Data() { return binds_.empty() ? nullptr : binds_.data(); }

 private:
  void Text(std::size_t i, enum_field_types type, std::string text) {
    texts_[i] = std::move(text);
    binds_[i].buffer_type = type;
    binds_[i].buffer = texts_[i].data();
    binds_[i].buffer_length = texts_[i].size();
  }

  // Stores the value in the array for its kind and points the bind there. Booleans and integers
  // break out of the switch to share the 64-bit bind at the end, while the other kinds fill in
  // their own bind and return. A kind added here must follow the same split, or its bind is
  // overwritten as an integer.
  void Set(std::size_t i, const Variant& v) {
    MYSQL_BIND& b = binds_[i];
    switch (v.Type()) {
      case VarType::Empty:
      case VarType::Null:
        b.buffer_type = MYSQL_TYPE_NULL;
        return;
      case VarType::Boolean:
        ints_[i] = v.AsBoolean() ? 1 : 0;
        break;
      case VarType::SmallInt:
      case VarType::Integer:
      case VarType::ShortInt:
      case VarType::Byte:
      case VarType::Word:
      case VarType::LongWord:
      case VarType::Int64:
        ints_[i] = v.AsInt64();
        break;
      case VarType::Single:
      case VarType::Double:
        doubles_[i] = v.AsDouble();
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &doubles_[i];
        return;
      case VarType::Currency:
      case VarType::FMTBcd:
        // Decimal text keeps every digit.
        return Text(i, MYSQL_TYPE_NEWDECIMAL, BcdToStr(v.AsBcd()));
      case VarType::Date:
      case VarType::SQLTimeStamp: {
        // Both kinds pass through a time stamp, which gives the calendar parts separately. Its
        // Fractions are milliseconds and second_part is microseconds, so 250 becomes 250000.
        const SQLTimeStamp ts = CoerceValue(ftTimeStamp, v).AsSQLTimeStamp();
        MYSQL_TIME& t = times_[i];
        t.year = static_cast<unsigned>(ts.Year);
        t.month = ts.Month;
        t.day = ts.Day;
        t.hour = ts.Hour;
        t.minute = ts.Minute;
        t.second = ts.Second;
        t.second_part = ts.Fractions * 1000UL;
        t.time_type = MYSQL_TIMESTAMP_DATETIME;
        b.buffer_type = MYSQL_TYPE_DATETIME;
        b.buffer = &t;
        return;
      }
      case VarType::String:
      case VarType::UString:
      case VarType::OleStr:
        return Text(i, MYSQL_TYPE_STRING, v.AsString());
      case VarType::Array: {
        std::vector<std::uint8_t> bytes;
        // The conversion's own error would not tell which parameter failed, so it is replaced by
        // one with the position, counted from 1.
        try {
          bytes = VariantToBytes(v);
        } catch (const Error&) {
          throw EDatabaseError("Parameter " + std::to_string(i + 1) +
                               ": only arrays of bytes can be bound");
        }
        return Text(i, MYSQL_TYPE_BLOB, std::string(bytes.begin(), bytes.end()));
      }
      default:
        throw EDatabaseError("Parameter " + std::to_string(i + 1) +
                             ": value of this kind cannot be bound");
    }
    b.buffer_type = MYSQL_TYPE_LONGLONG;
    b.buffer = &ints_[i];
  }

  std::vector<MYSQL_BIND> binds_;
  std::vector<std::string> texts_;
  std::vector<std::shared_ptr<const std::string>> blobs_;
  std::vector<long long> ints_;
  std::vector<double> doubles_;
  std::vector<MYSQL_TIME> times_;
};

// The statement has its owner before it is prepared, so a failed prepare closes it as the
// exception leaves. FailStmt reads the message before that happens.
StmtPtr Prepare(MYSQL* db, const std::string& sql) {
  StmtPtr stmt(mysql_stmt_init(db));
  if (!stmt) Fail(db);
  if (mysql_stmt_prepare(stmt.get(), sql.data(), sql.size()) != 0) FailStmt(stmt.get());
  return stmt;
}

// MySQL can hold dates with zero parts, such as 0000-00-00 or 2024-05-00, that no calendar day
// matches. NextRow reports them as Null.
bool ZeroDate(const MYSQL_TIME& t) {
  return t.year == 0 || t.month == 0 || t.day == 0;
}

// How a column is bound and what it is read as.
enum class Read : std::uint8_t {
  Int,
  UInt,
  Float,
  Double,
  Decimal,
  Date,
  Time,
  DateTime,
  Bits,
  Text,
  Bytes
};

// State of one result column. At each fetch the library writes Buffer, Length, IsNull and
// Truncated through addresses it got when the result was bound, so from then on neither the vector
// of columns nor a Buffer may be reallocated. Big and Fetched belong to Whole.
struct Column {
  Read How = Read::Text;
  bool Long = false;  // TEXT or BLOB: the first buffer is small
  std::vector<char> Buffer;
  std::string Big;  // the whole value when it did not fit the buffer
  unsigned long Length = 0;
  my_bool IsNull = 0;
  my_bool Truncated = 0;
  bool Fetched = false;  // Big holds this row's value
};

// Streams the rows of one prepared statement. The columns, their binds and the field definitions
// share one index. The values read are those of the row fetched last, and a view into a column
// buffer is overwritten by the next fetch.
class MysqlCursor : public StreamingCursor {
 public:
  MysqlCursor(CursorRegistry& registry, MYSQL* db, const PositionalSql& sql, const Params& params)
      : StreamingCursor(registry), registry_(registry) {
    stmt_ = Prepare(db, sql.Text);
    // The library reads as many binds as the server counted placeholders. Without this check, a
    // different count found by the SQL splitter would make it read past the array.
    if (mysql_stmt_param_count(stmt_.get()) != sql.Names.size()) {
      throw EDatabaseError("The query's parameters do not match its placeholders");
    }
    params_.Bind(PlaceholderValues(sql, params));
    if (mysql_stmt_bind_param(stmt_.get(), params_.Data()) != 0) FailStmt(stmt_.get());
    Execute();
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_.get());
    if (meta == nullptr) throw EDatabaseError("The query's statement returns no rows");
    const unsigned count = mysql_num_fields(meta);
    MYSQL_FIELD* f = mysql_fetch_fields(meta);
    columns_.resize(count);
    binds_.assign(count, MYSQL_BIND{});
    // Settles the buffer sizes and appends the field definitions in column order; the loop below
    // can then take addresses that no longer change.
    for (unsigned i = 0; i < count; ++i) Describe(i, f[i]);
    mysql_free_result(meta);
    for (unsigned i = 0; i < count; ++i) {
      Column& c = columns_[i];
      MYSQL_BIND& b = binds_[i];
      b.buffer = c.Buffer.data();
      b.buffer_length = c.Buffer.size();
      b.length = &c.Length;
      b.is_null = &c.IsNull;
      b.error = &c.Truncated;
    }
    if (mysql_stmt_bind_result(stmt_.get(), binds_.data()) != 0) FailStmt(stmt_.get());
  }

  // Closing a statement talks to the server, which must not happen while another result is being
  // read on the same connection. The handle is therefore passed to the registry, to be closed
  // later. After Abandon there is nothing left to pass on.
  ~MysqlCursor() override {
    if (stmt_) {
      MYSQL_STMT* s = stmt_.release();
      registry_.Defer([s] { mysql_stmt_close(s); });
    }
  }

 protected:
  // Runs the same prepared statement again. The bound parameter values are still there because
  // params_ lives as long as the cursor.
  void Restart() override { Execute(); }

  bool NextRow(std::vector<Cell>& row) override {
    const int rc = mysql_stmt_fetch(stmt_.get());
    if (rc == MYSQL_NO_DATA) return false;
    // MYSQL_DATA_TRUNCATED is let through as a normal row: it is expected when a text outgrows its
    // buffer, and Whole fetches the full value when it is wanted.
    if (rc == 1) FailStmt(stmt_.get());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      Column& c = columns_[i];
      c.Fetched = false;
      Cell& cell = row[i];
      bool null = c.IsNull != 0;
      if (!null && (c.How == Read::Date || c.How == Read::DateTime)) null = ZeroDate(Time(c));
      cell.Null = null;
      // A Null needs no decoding and is completed here. Other cells are marked as not decoded,
      // which leaves the conversion to DecodeLive.
      cell.Decoded = null;
      if (null) {
        cell.Value = Variant::Null();
        cell.Bytes.clear();
      }
    }
    return true;
  }

  // Converts one column of the current row into the cell, choosing the route by how the column was
  // bound. Conversion errors are raised again with the field's name in front, as the inner message
  // knows only the value.
  void DecodeLive(int index, Cell& cell) override {
    const std::size_t i = static_cast<std::size_t>(index);
    const FieldDef& def = fields_[i];
    Column& c = columns_[i];
    cell.Bytes.clear();
    try {
      switch (c.How) {
        case Read::Bytes: {
          const std::string_view v = Whole(index);
          cell.Bytes.assign(v.begin(), v.end());
          cell.Value = Variant();
          return;
        }
        case Read::Text:
          cell.Value = IsWideTextType(def.DataType)
                           ? Variant::OleStr(std::string(Whole(index)))
                           : Variant::AnsiString(std::string(Whole(index)));
          return;
        case Read::Decimal:
          cell.Value = Variant(StrToBcd(Whole(index)));
          return;
        case Read::Date:
        case Read::Time:
        case Read::DateTime:
          // Both branches start from DateValue, which keeps whole milliseconds: a time ending in
          // .123456 seconds is read as .123.
          cell.Value = def.DataType == ftTimeStamp
                           ? CoerceValue(ftTimeStamp, Variant::Date(DateValue(c)))
                           : Variant::Date(DateValue(c));
          return;
        default:
          break;
      }
      std::vector<std::byte> raw;
      // Serves as a range check only, and the bytes are dropped. Of the kinds that get this far,
      // an unsigned or bit value above the signed 64-bit maximum is what makes it fail.
      if (!RawLive(index, raw)) {
        throw EConvertError("Value " + std::to_string(UnsignedValue(c)) + " is out of range for " +
                            std::string(FieldTypeName(def.DataType)));
      }
      cell.Value = CoerceValue(def.DataType, Number(c));
    } catch (const Error& e) {
      throw EDatabaseError("Field '" + def.Name + "': " + e.Message());
    }
  }

  // Appends the value in the raw layout of its field type. False means there is no such form: the
  // number is too large, the time lies outside a day, the date is not valid, or the column is
  // text, decimal or bytes and has to be read another way.
  bool RawLive(int index, std::vector<std::byte>& out) override {
    const std::size_t i = static_cast<std::size_t>(index);
    Column& c = columns_[i];
    const FieldType t = fields_[i].DataType;
    const char* p = c.Buffer.data();
    switch (c.How) {
      case Read::Int:
      case Read::UInt:
      case Read::Bits: {
        if (t == ftBoolean) {
          // A raw boolean takes two bytes, with -1 for true and 0 for false.
          const std::int16_t v = Number(c).AsInt64() != 0 ? -1 : 0;
          return Append(out, &v, 2);
        }
        if (c.How != Read::Int && t == ftLargeint) {
          const std::uint64_t u = UnsignedValue(c);
          // The field type is signed, so the upper half of the unsigned range has no raw form.
          // 18446744073709551615 would otherwise turn into -1.
          if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
          const auto v = static_cast<std::int64_t>(u);
          return Append(out, &v, 8);
        }
        // The buffer already holds the number in the field's own width, so its bytes are copied as
        // they are. This relies on RawFixedSize agreeing with the width Describe chose for the
        // type.
        return Append(out, p, RawFixedSize(t));
      }
      case Read::Float:
        return Append(out, p, 4);
      case Read::Double:
        return Append(out, p, 8);
      case Read::Date: {
        const MYSQL_TIME& m = Time(c);
        double d = 0;
        if (!TryEncodeDate(static_cast<int>(m.year), static_cast<int>(m.month),
                           static_cast<int>(m.day), d))
          return false;
        const std::int32_t day = DateTimeToDayNumber(d);
        return Append(out, &day, 4);
      }
      case Read::Time: {
        const MYSQL_TIME& m = Time(c);
        if (m.neg || m.day != 0 || m.hour > 23) return false;
        // Milliseconds since midnight: 01:02:03.5 gives 3723 seconds, times 1000, plus 500000 /
        // 1000, which is 3723500.
        const std::int32_t ms = static_cast<std::int32_t>(
            ((m.hour * 60 + m.minute) * 60 + m.second) * 1000 + m.second_part / 1000);
        return Append(out, &ms, 4);
      }
      case Read::DateTime: {
        double d = 0;
        try {
          d = DateValue(c);
        } catch (const Error&) {
          return false;
        }
        if (t == ftTimeStamp) {
          AppendRaw(ftTimeStamp, CoerceValue(ftTimeStamp, Variant::Date(d)), out);
          return true;
        }
        const TimeStamp ts = DateTimeToTimeStamp(d);
        // Day number and time of day become one count of milliseconds. The day is made a double
        // before the multiplication, as the product for present dates is far beyond 32 bits.
        const double v = static_cast<double>(ts.Date) * kMSecsPerDay + ts.Time;
        return Append(out, &v, 8);
      }
      default:
        return false;
    }
  }

  bool TextLive(int index, std::string_view& out) override {
    if (columns_[static_cast<std::size_t>(index)].How != Read::Text) return false;
    out = Whole(index);
    return true;
  }

  // Drops the rows not yet read but keeps the statement prepared, so Restart can execute it again.
  void Release() override {
    if (stmt_) mysql_stmt_free_result(stmt_.get());
  }

  // Leaves the cursor without a statement: a later Restart raises an error, and the destructor has
  // nothing to defer.
  void Abandon() override {
    // The connection is about to close; closing the statement first is what
    // the client library expects.
    stmt_.reset();
  }

 private:
  static bool Append(std::vector<std::byte>& out, const void* p, std::size_t n) {
    const auto* b = static_cast<const std::byte*>(p);
    out.insert(out.end(), b, b + n);
    return true;
  }

  void Execute() {
    if (!stmt_) throw EDatabaseError("The query's connection is closed");
    if (mysql_stmt_execute(stmt_.get()) != 0) FailStmt(stmt_.get());
  }

  // Valid only for date and time columns, whose buffer Describe sized to hold a MYSQL_TIME.
  static const MYSQL_TIME& Time(const Column& c) {
    return *reinterpret_cast<const MYSQL_TIME*>(c.Buffer.data());
  }

  double DateValue(const Column& c) const {
    const MYSQL_TIME& m = Time(c);
    if (c.How == Read::Time) {
      // A MySQL TIME is a span that may be negative or exceed a day. A value such as 30:00:00 has
      // no time of day and is refused rather than wrapped to 06:00.
      if (m.neg || m.day != 0 || m.hour > 23) {
        throw EConvertError("Time " + std::string(m.neg ? "-" : "") + std::to_string(m.hour) +
                            " hours is outside a day");
      }
      return EncodeTime(static_cast<int>(m.hour), static_cast<int>(m.minute),
                        static_cast<int>(m.second), static_cast<int>(m.second_part / 1000));
    }
    double d =
        EncodeDate(static_cast<int>(m.year), static_cast<int>(m.month), static_cast<int>(m.day));
    if (c.How == Read::DateTime) {
      const double t =
          EncodeTime(static_cast<int>(m.hour), static_cast<int>(m.minute),
                     static_cast<int>(m.second), static_cast<int>(m.second_part / 1000));
      // In this date encoding the fraction counts away from zero on both sides. Day -1 at 06:00 is
      // therefore -1.25, where plain addition would give -0.75, a different day.
      d = d >= 0 ? d + t : d - t;
    }
    return d;
  }

  static std::uint64_t UnsignedValue(const Column& c) {
    if (c.How == Read::Bits) {
      std::uint64_t v = 0;
      // Bits arrive with the most significant byte first and only as many bytes as Length says:
      // the bytes 1 and 2 give 1 * 256 + 2 = 258.
      for (unsigned long k = 0; k < c.Length && k < 8; ++k)
        v = (v << 8) | static_cast<unsigned char>(c.Buffer[k]);
      return v;
    }
    std::uint64_t v = 0;
    // A narrower number fills the low bytes of the zeroed result, as little-endian storage has it.
    std::memcpy(&v, c.Buffer.data(), std::min<std::size_t>(8, c.Buffer.size()));
    return v;
  }

  Variant Number(const Column& c) const {
    if (c.How == Read::Bits) return Variant(static_cast<std::int64_t>(UnsignedValue(c)));
    const char* p = c.Buffer.data();
    std::int64_t v = 0;
    const std::size_t width = c.Buffer.size();
    // Unsigned columns are widened with zeros and signed ones with their sign, so a one-byte
    // column holding 0xFF yields 255 here and -1 below.
    if (c.How == Read::UInt) {
      std::uint64_t u = 0;
      std::memcpy(&u, p, width);
      v = static_cast<std::int64_t>(u);
    } else {
      switch (width) {
        case 1:
          v = static_cast<std::int8_t>(p[0]);
          break;
        case 2: {
          std::int16_t x;
          std::memcpy(&x, p, 2);
          v = x;
          break;
        }
        case 4: {
          std::int32_t x;
          std::memcpy(&x, p, 4);
          v = x;
          break;
        }
        default:
          std::memcpy(&v, p, 8);
          break;
      }
    }
    return Variant(v);
  }

  // The whole value of a text or byte column of the current row.
  std::string_view Whole(int index) {
    Column& c = columns_[static_cast<std::size_t>(index)];
    // Length is the value's full length even when the fetch cut it short, so comparing it with the
    // buffer tells whether all of it arrived. The view returned points into the column's own
    // storage.
    if (c.Length <= c.Buffer.size()) return {c.Buffer.data(), c.Length};
    // A 20000-byte text in a 256-byte buffer is fetched again from offset 0 into Big, once per
    // row: Fetched spares a second request until NextRow clears it.
    if (!c.Fetched) {
      c.Big.resize(c.Length);
      MYSQL_BIND b{};
      b.buffer_type = binds_[static_cast<std::size_t>(index)].buffer_type;
      b.buffer = c.Big.data();
      b.buffer_length = c.Big.size();
      unsigned long length = 0;
      b.length = &length;
      if (mysql_stmt_fetch_column(stmt_.get(), &b, static_cast<unsigned>(index), 0) != 0)
        FailStmt(stmt_.get());
      c.Big.resize(std::min<unsigned long>(length, c.Big.size()));
      c.Fetched = true;
    }
    return c.Big;
  }

  // Chooses for one column the type it is bound as, the size of its buffer, the way it is read and
  // the field type shown to callers. The buffer's address is not set here. Exactly one definition
  // is appended per call, which keeps the field indexes in step with the columns.
  void Describe(unsigned i, const MYSQL_FIELD& f) {
    FieldDef def;
    def.Name = f.name ? std::string(f.name, f.name_length) : std::string();
    Column& c = columns_[i];
    MYSQL_BIND& b = binds_[i];
    const bool isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
    const bool binary = f.charsetnr == kBinaryCharset;
    // Binds an integer at its stored width and takes the field type from its sign: a one-byte
    // column becomes ftShortint when signed and ftByte when unsigned.
    const auto integer = [&](enum_field_types type, std::size_t width, FieldType sign,
                             FieldType unsign) {
      b.buffer_type = type;
      b.is_unsigned = isUnsigned;
      c.How = isUnsigned ? Read::UInt : Read::Int;
      c.Buffer.assign(width, 0);
      def.DataType = isUnsigned ? unsign : sign;
    };
    // Sizes a text buffer between 1 byte and the inline limit. A declared length of 1020 gets 1020
    // bytes and one of 60000 gets 8192, with longer values left to Whole.
    const auto text = [&](unsigned long bytes, bool isLong) {
      b.buffer_type = MYSQL_TYPE_STRING;
      c.Long = isLong;
      c.Buffer.assign(
          isLong ? kLongInline : std::max<unsigned long>(1, std::min(bytes, kInlineLimit)), 0);
    };
    switch (f.type) {
      case MYSQL_TYPE_TINY:
        integer(MYSQL_TYPE_TINY, 1, ftShortint, ftByte);
        break;
      case MYSQL_TYPE_SHORT:
        integer(MYSQL_TYPE_SHORT, 2, ftSmallint, ftWord);
        break;
      case MYSQL_TYPE_YEAR:
        integer(MYSQL_TYPE_SHORT, 2, ftSmallint, ftSmallint);
        break;
      case MYSQL_TYPE_INT24:
        // An unsigned 24-bit number reaches at most 16777215, which a signed 32-bit field holds,
        // so both signs share one type.
        integer(MYSQL_TYPE_LONG, 4, ftInteger, ftInteger);
        break;
      case MYSQL_TYPE_LONG:
        integer(MYSQL_TYPE_LONG, 4, ftInteger, ftLongWord);
        // Only signed columns become ftAutoInc; an unsigned one stays ftLongWord and keeps its
        // upper half.
        if (!isUnsigned && (f.flags & AUTO_INCREMENT_FLAG) != 0) def.DataType = ftAutoInc;
        break;
      case MYSQL_TYPE_LONGLONG:
        integer(MYSQL_TYPE_LONGLONG, 8, ftLargeint, ftLargeint);
        break;
      case MYSQL_TYPE_BIT:
        b.buffer_type = MYSQL_TYPE_BIT;
        c.How = Read::Bits;
        c.Buffer.assign(8, 0);
        // For a bit column the length is a number of bits, so a single bit is read as a boolean
        // and wider ones as a number.
        def.DataType = f.length == 1 ? ftBoolean : ftLargeint;
        break;
      case MYSQL_TYPE_FLOAT:
        b.buffer_type = MYSQL_TYPE_FLOAT;
        c.How = Read::Float;
        c.Buffer.assign(4, 0);
        def.DataType = ftSingle;
        break;
      case MYSQL_TYPE_DOUBLE:
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        c.How = Read::Double;
        c.Buffer.assign(8, 0);
        def.DataType = ftFloat;
        break;
      case MYSQL_TYPE_DECIMAL:
      case MYSQL_TYPE_NEWDECIMAL:
        text(f.length + 2, false);
        c.How = Read::Decimal;
        def.DataType = ftFMTBcd;
        def.Size = static_cast<int>(f.decimals);
        break;
      case MYSQL_TYPE_DATE:
      case MYSQL_TYPE_NEWDATE:
      case MYSQL_TYPE_TIME:
      case MYSQL_TYPE_DATETIME:
      case MYSQL_TYPE_TIMESTAMP:
        b.buffer_type = f.type == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : f.type;
        c.Buffer.assign(sizeof(MYSQL_TIME), 0);
        if (f.type == MYSQL_TYPE_DATE || f.type == MYSQL_TYPE_NEWDATE) {
          c.How = Read::Date;
          def.DataType = ftDate;
        } else if (f.type == MYSQL_TYPE_TIME) {
          c.How = Read::Time;
          def.DataType = ftTime;
        } else {
          c.How = Read::DateTime;
          def.DataType = f.type == MYSQL_TYPE_TIMESTAMP ? ftTimeStamp : ftDateTime;
        }
        break;
      case MYSQL_TYPE_TINY_BLOB:
      case MYSQL_TYPE_BLOB:
      case MYSQL_TYPE_MEDIUM_BLOB:
      case MYSQL_TYPE_LONG_BLOB:
      case MYSQL_TYPE_GEOMETRY:
      case MYSQL_TYPE_JSON:
        text(0, true);
        b.buffer_type = MYSQL_TYPE_BLOB;
        c.How = binary ? Read::Bytes : Read::Text;
        def.DataType = binary ? ftBlob : ftWideMemo;
        break;
      default: {
        // CHAR, VARCHAR, ENUM, SET, and anything else as text.
        text(f.length, false);
        // A column of type NULL, as a bare SELECT NULL yields, is kept out of the binary branch
        // and treated as text.
        if (binary && f.type != MYSQL_TYPE_NULL) {
          c.How = Read::Bytes;
          def.DataType = f.type == MYSQL_TYPE_STRING ? ftBytes : ftVarBytes;
          def.Size = static_cast<int>(std::min<unsigned long>(f.length, 0xFFFF));
        } else {
          c.How = Read::Text;
          def.DataType = ftWideString;
          // The declared length is in bytes, while the field's size is in characters. With four
          // bytes per character, 1020 bytes make 255. Where no usable count results, the size
          // falls back to 4095.
          const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(f.charsetnr);
          const unsigned per = cs && cs->char_maxlen > 0 ? cs->char_maxlen : 1;
          const unsigned long chars = f.length / per;
          def.Size = f.type == MYSQL_TYPE_NULL || chars == 0 || chars > 65535
                         ? 4095
                         : static_cast<int>(chars);
        }
        break;
      }
    }
    fields_.push_back(std::move(def));
  }

  CursorRegistry& registry_;
  StmtPtr stmt_;
  ParamBinds params_;
  std::vector<Column> columns_;
  std::vector<MYSQL_BIND> binds_;
};

}  // namespace

// A backtick inside the name is doubled, so it cannot end the quoted name early.
std::string MysqlQuoteName(std::string_view name) {
  std::string out = "`";
  for (const char c : name) {
    if (c == '`') out.push_back('`');
    out.push_back(c);
  }
  out.push_back('`');
  return out;
}

MysqlConnection::MysqlConnection(MysqlSettings settings) : settings_(std::move(settings)) {}

MysqlConnection::~MysqlConnection() {
  Close();
}

// Does nothing when already open. The handle is stored only after the connection succeeds, so a
// failed attempt leaves the object closed and able to try again.
void MysqlConnection::Open() {
  if (db_ != nullptr) return;
  MYSQL* db = mysql_init(nullptr);
  if (db == nullptr) throw EDatabaseError("Out of memory for a MySQL connection");
  mysql_options(db, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_options(db, MYSQL_OPT_CONNECT_TIMEOUT, &settings_.ConnectTimeout);
  // Never send a client file to the server (LOAD DATA LOCAL INFILE): the
  // library reads this option as an unsigned int.
  const unsigned int off = 0;
  mysql_options(db, MYSQL_OPT_LOCAL_INFILE, &off);
  // An empty setting is passed as a null pointer, which the library takes as not given.
  const auto arg = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  if (mysql_real_connect(db, arg(settings_.Host), settings_.User.c_str(),
                         settings_.Password.c_str(), arg(settings_.Database), settings_.Port,
                         arg(settings_.UnixSocket), 0) == nullptr) {
    // The error text lives inside the handle, so it is copied before the handle is closed.
    const std::string message = mysql_error(db);
    mysql_close(db);
    throw EDatabaseError(message);
  }
  db_ = db;
}

// Cursors go first because their statements belong to this handle. Calling it on a closed
// connection does nothing.
void MysqlConnection::Close() {
  if (db_ == nullptr) return;
  cursors_.CloseAll();
  mysql_close(db_);
  db_ = nullptr;
}

// Tells whether the connection could be put to new use: it is open, has no cursors, answers a ping
// and is not inside a transaction. The ping comes before the status query, which reads flags the
// client keeps from the server's last answer.
bool MysqlConnection::Usable() {
  if (db_ == nullptr || cursors_.Any()) return false;
  // The statements of closed cursors are freed first: the wire is then idle.
  cursors_.FreeConnection();
  if (mysql_ping(db_) != 0) return false;
  unsigned int status = 0;
  if (mariadb_get_infov(db_, MARIADB_CONNECTION_SERVER_STATUS, &status) != 0) return false;
  return (status & SERVER_STATUS_IN_TRANS) == 0;
}

// Gives commands a connection ready for them, opening it if necessary. Cursor work that still
// occupies it is cleared first, since the protocol carries one result at a time.
MYSQL* MysqlConnection::Handle() {
  Open();
  cursors_.FreeConnection();
  return db_;
}

// Runs the statements in turn and adds up their affected rows; rows returned by a query are
// discarded and not counted. An error stops the run, and the statements before it have already
// been executed.
std::int64_t MysqlConnection::ExecSQL(std::string_view sql, const Params& params) {
  MYSQL* db = Handle();
  std::int64_t changed = 0;
  for (const PositionalSql& statement : SplitStatements(sql, SqlDialect::MySql)) {
    if (statement.Names.empty()) {
      if (mysql_real_query(db, statement.Text.data(), statement.Text.size()) != 0) Fail(db);
      if (MYSQL_RES* res = mysql_store_result(db)) {
        mysql_free_result(res);
      } else if (mysql_field_count(db) != 0) {
        Fail(db);
      } else {
        changed += static_cast<std::int64_t>(mysql_affected_rows(db));
      }
      continue;
    }
    StmtPtr stmt = Prepare(db, statement.Text);
    ParamBinds binds;
    binds.Bind(PlaceholderValues(statement, params));
    if (mysql_stmt_bind_param(stmt.get(), binds.Data()) != 0) FailStmt(stmt.get());
    if (mysql_stmt_execute(stmt.get()) != 0) FailStmt(stmt.get());
    const auto rows = mysql_stmt_affected_rows(stmt.get());
    // The library reports -1, as an unsigned number, when there is no count; adding it would lower
    // the total by one.
    if (rows != static_cast<my_ulonglong>(-1)) changed += static_cast<std::int64_t>(rows);
    mysql_stmt_free_result(stmt.get());
  }
  return changed;
}

void MysqlConnection::ExecDirect(std::string_view sql) {
  MYSQL* db = Handle();
  if (mysql_real_query(db, sql.data(), sql.size()) != 0) Fail(db);
  // A CALL answers with its procedure's results and a status of its own:
  // each is read, so the connection is ready for the next command.
  int next = 0;
  do {
    if (MYSQL_RES* res = mysql_store_result(db)) {
      mysql_free_result(res);
    } else if (mysql_field_count(db) != 0) {
      Fail(db);
    }
  } while ((next = mysql_next_result(db)) == 0);
  if (next > 0) Fail(db);
}

// A closed connection is not opened for this, as a new session has no inserted id to report. The
// server's answer of 0 means none was generated and also gives no value.
std::optional<std::int64_t> MysqlConnection::LastInsertId() {
  if (db_ == nullptr) return std::nullopt;
  // The server keeps it per connection, for plain and prepared statements alike.
  Query q(this, "SELECT LAST_INSERT_ID()");
  q.Open();
  if (q.Eof() || q.FieldAt(0).IsNull()) return std::nullopt;
  const std::int64_t id = q.FieldAt(0).Value().AsInt64();
  if (id == 0) return std::nullopt;
  return id;
}

// A cursor reads exactly one statement, so empty text and several statements are refused before
// anything is sent to prepare.
std::unique_ptr<Cursor> MysqlConnection::OpenCursor(std::string_view sql, const Params& params) {
  MYSQL* db = Handle();
  std::vector<PositionalSql> statements = SplitStatements(sql, SqlDialect::MySql);
  if (statements.empty()) throw EDatabaseError("The query has no SQL statement");
  if (statements.size() > 1) throw EDatabaseError("The query holds more than one SQL statement");
  return std::make_unique<MysqlCursor>(cursors_, db, statements.front(), params);
}

// Collects the first field of each row as text; the catalog lists are built on it.
std::vector<std::string> MysqlConnection::Column(const std::string& sql, const Params& params) {
  Query q(this, sql);
  q.GetParams() = params;
  std::vector<std::string> out;
  for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.FieldAt(0).AsString());
  return out;
}

namespace {

// The database a catalog list looks in, bound as :db: the scope's schema,
// else its catalog, else (empty) the connection's current database.
std::string ScopeDatabase(const CatalogScope& scope) {
  return !scope.Schema.empty() ? scope.Schema : scope.Catalog;
}

// NULLIF turns an empty :db into NULL, and COALESCE then moves on to DATABASE().
constexpr const char* kScopeDatabase = "COALESCE(NULLIF(:db, ''), DATABASE())";

}  // namespace

std::vector<std::string> MysqlConnection::GetTableNames(const CatalogScope& scope) {
  return Column(
      std::string("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = ") +
          kScopeDatabase + " AND TABLE_TYPE IN ('BASE TABLE', 'VIEW') ORDER BY TABLE_NAME",
      {{"db", ScopeDatabase(scope)}});
}

std::vector<std::string> MysqlConnection::GetFieldNames(std::string_view table,
                                                        const CatalogScope& scope) {
  std::vector<std::string> names = Column(
      std::string("SELECT COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = ") +
          kScopeDatabase + " AND TABLE_NAME = :table ORDER BY ORDINAL_POSITION",
      {{"db", ScopeDatabase(scope)}, {"table", std::string(table)}});
  // The query itself succeeds for an unknown table and returns no rows, so an empty list is
  // reported as a missing table.
  if (names.empty()) throw EDatabaseError("Table '" + std::string(table) + "' doesn't exist");
  return names;
}

std::vector<std::string> MysqlConnection::GetStoredProcNames(const CatalogScope& scope) {
  return Column(std::string("SELECT ROUTINE_NAME FROM INFORMATION_SCHEMA.ROUTINES WHERE "
                            "ROUTINE_SCHEMA = ") +
                    kScopeDatabase + " AND ROUTINE_TYPE = 'PROCEDURE' ORDER BY ROUTINE_NAME",
                {{"db", ScopeDatabase(scope)}});
}

std::vector<std::string> MysqlConnection::GetCatalogNames() {
  return Column("SELECT SCHEMA_NAME FROM INFORMATION_SCHEMA.SCHEMATA ORDER BY SCHEMA_NAME", {});
}

std::string MysqlConnection::QuoteName(std::string_view name) const {
  return MysqlQuoteName(name);
}

}  // namespace plat::db
