#include "workspace/cube_list.h"

#include <climits>
#include <map>
#include <new>
#include <optional>

#include "platform/locale/collation.h"
#include "platform/rtl/error.h"
#include "platform/rtl/text.h"

namespace {

// A table that cannot be read is an error that names it: an empty list
// would read as "no such cube".
template <class Read>
void ReadTable(const std::string& AName, Read&& ABody) {
  try {
    ABody();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    throw plat::Error("The repository table " + AName + " cannot be read: " + e.what());
  }
}

// The value of a key column as a number; false for a null or a value that
// is no number, which names no row.
bool KeyOf(const plat::db::Field& AField, std::int64_t& AKey) {
  if (AField.IsNull()) return false;
  try {
    AKey = AField.Value().AsInt64();
    return true;
  } catch (const plat::Error&) {
    return false;
  }
}

// A 32-bit number column of a cube row: its value, none for a null, and
// false (with nothing in AValue) for a value that is no such number (a
// text, a blob, a number past 32 bits).
bool Int32Of(const plat::db::Field& AField, std::optional<std::int32_t>& AValue) {
  AValue.reset();
  if (AField.IsNull()) return true;
  std::int64_t v = 0;
  if (!KeyOf(AField, v) || v < INT32_MIN || v > INT32_MAX) return false;
  AValue = static_cast<std::int32_t>(v);
  return true;
}

// A column's value as a log line shows it: the start of its text, or what
// kind of value it is.
std::string Shown(const plat::db::Field& AField) {
  if (AField.IsBlobClass()) return "a blob";
  try {
    return "\"" + plat::Excerpt(plat::WellFormedUtf8(AField.AsString()), 40) + "\"";
  } catch (const plat::Error&) {
    return "a value of another kind";
  }
}

}  // namespace

std::string NameKey(std::string_view Name) {
  return plat::FoldCase(Name);
}

std::vector<TCubeInfoRow> ReadCubeInfos(plat::db::Connection& Db, const std::string& CubeTable,
                                        const std::string& SourceTable,
                                        const std::function<void(const std::string&)>& Warn) {
  const auto q = [&](const char* AName) { return Db.QuoteName(AName); };
  // The first row of each key, as a key column that repeats is read.
  std::map<std::int64_t, std::string> sources;
  ReadTable(SourceTable, [&] {
    plat::db::Query t(&Db, "SELECT " + q("FactSourceID") + ", " + q("SqlQuery") + " FROM " +
                               Db.QuoteName(SourceTable) + " ORDER BY " + q("FactSourceID"));
    for (t.Open(); !t.Eof(); t.Next()) {
      std::int64_t key = 0;
      if (KeyOf(t.FieldAt(0), key)) sources.emplace(key, t.FieldAt(1).AsString());
    }
  });
  // One bad value leaves its row as it would be without it; every other
  // cube is listed all the same.
  const auto warn = [&](const std::string& ARow, const char* AColumn, const plat::db::Field& AField,
                        const char* AOutcome) {
    if (Warn) {
      Warn("The cube " + ARow + " of the table " + CubeTable + " has " + Shown(AField) +
           " in its column " + AColumn + ", which is no number: " + AOutcome);
    }
  };
  std::vector<TCubeInfoRow> rows;
  ReadTable(CubeTable, [&] {
    plat::db::Query t(
        &Db, "SELECT " + q("AutoID") + ", " + q("CubeID") + ", " + q("CubeDescription") + ", " +
                 q("FactSourceID") + ", " + q("FilterExpression") + ", " + q("CubeObject") + ", " +
                 q("CubeIcon") + " FROM " + Db.QuoteName(CubeTable) + " ORDER BY " + q("AutoID"));
    for (t.Open(); !t.Eof(); t.Next()) {
      TCubeInfoRow row;
      // A name holding bytes that are no UTF-8 is shown with U+FFFD for
      // them: a client cannot be sent the bytes themselves.
      row.CubeID = plat::WellFormedUtf8(t.FieldAt(1).AsString());
      std::int64_t autoID = 0;
      if (!KeyOf(t.FieldAt(0), autoID)) {
        if (!t.FieldAt(0).IsNull()) warn(row.CubeID, "AutoID", t.FieldAt(0), "it is left out");
        continue;
      }
      const std::string named = row.CubeID + " (AutoID " + std::to_string(autoID) + ")";
      std::optional<std::int32_t> sourceID;
      if (!Int32Of(t.FieldAt(3), sourceID)) {
        warn(named, "FactSourceID", t.FieldAt(3), "it has no data source and is left out");
        continue;
      }
      const auto source = sourceID ? sources.find(*sourceID) : sources.end();
      if (source == sources.end()) continue;
      row.AutoID = autoID;
      row.Description = plat::WellFormedUtf8(t.FieldAt(2).AsString());
      row.FactSourceID = *sourceID;
      row.SqlQuery = source->second;
      row.FilterExpression = plat::WellFormedUtf8(t.FieldAt(4).AsString());
      if (!t.FieldAt(5).IsNull()) row.CubeObject = t.FieldAt(5).BlobBytes();
      std::optional<std::int32_t> icon;
      if (!Int32Of(t.FieldAt(6), icon))
        warn(named, "CubeIcon", t.FieldAt(6), "it is shown with the first icon");
      row.CubeIconIndex = icon.value_or(0);
      rows.push_back(std::move(row));
    }
  });
  return rows;
}

std::unique_ptr<TCubeInfo> NewCubeInfo(const TCubeInfoRow& Row) {
  auto info = std::make_unique<TCubeInfo>();
  info->AutoID = Row.AutoID;
  info->CubeID = Row.CubeID;
  info->Description = Row.Description;
  info->FactSourceID = Row.FactSourceID;
  info->SqlQuery = Row.SqlQuery;
  info->FilterExpression = Row.FilterExpression;
  info->CubeObject().Bytes() = Row.CubeObject;
  info->CubeIconIndex = Row.CubeIconIndex;
  return info;
}

TNamedRow FindNamedRow(plat::db::Connection& Db, const std::string& Table, const char* KeyColumn,
                       const char* NameColumn, const std::string& Name, std::int64_t ExceptKey) {
  plat::db::Query q(&Db, "SELECT " + Db.QuoteName(KeyColumn) + ", " + Db.QuoteName(NameColumn) +
                             " FROM " + Db.QuoteName(Table) + " ORDER BY " +
                             Db.QuoteName(KeyColumn));
  const std::string wanted = NameKey(Name);
  TNamedRow folded;
  for (q.Open(); !q.Eof(); q.Next()) {
    if (q.FieldAt(0).IsNull() || q.FieldAt(1).IsNull()) continue;
    std::int64_t key = 0;
    if (!KeyOf(q.FieldAt(0), key)) continue;
    if (ExceptKey != 0 && key == ExceptKey) continue;
    // As the lists show it (ReadCubeInfos).
    std::string text = plat::WellFormedUtf8(q.FieldAt(1).AsString());
    if (text == Name) return TNamedRow{true, key, std::move(text)};
    if (!folded.Found && NameKey(text) == wanted) folded = TNamedRow{true, key, std::move(text)};
  }
  return folded;
}

TNamedRow FindCubeRow(plat::db::Connection& Db, const std::string& CubeTable,
                      const std::string& CubeName) {
  return FindNamedRow(Db, CubeTable, "AutoID", "CubeID", CubeName);
}

TListedCube ListedCube(const TCubeInfo& Cube) {
  return TListedCube{Cube.AutoID, Cube.CubeID};
}

TListedCube ListedCube(const TNamedRow& Row) {
  return TListedCube{Row.Key, Row.Name};
}

std::string CubeGoneMessage(const std::string& CubeID) {
  return "The cube " + CubeID + " is no longer in the repository";
}

std::optional<std::string> ListedRowName(plat::db::Connection& Db, const std::string& Table,
                                         const char* KeyColumn, const char* NameColumn,
                                         std::int64_t Key, const std::string& ListedName) {
  plat::db::Query q(&Db, "SELECT " + Db.QuoteName(NameColumn) + " FROM " + Db.QuoteName(Table) +
                             " WHERE " + Db.QuoteName(KeyColumn) + " = :Key");
  q.GetParams().Set("Key", plat::Variant(Key));
  q.Open();
  if (q.Eof() || q.FieldAt(0).IsNull()) return std::nullopt;
  std::string stored = q.FieldAt(0).AsString();
  // Compared as the list showed it.
  if (plat::WellFormedUtf8(stored) != ListedName) return std::nullopt;
  return stored;
}

std::optional<std::string> ListedCubeName(plat::db::Connection& Db, const std::string& CubeTable,
                                          const TListedCube& Cube) {
  return ListedRowName(Db, CubeTable, "AutoID", "CubeID", Cube.AutoID, Cube.CubeID);
}

std::string ListedCubeWhere(plat::db::Connection& Db, const TListedCube& Cube,
                            const std::string& StoredName, plat::db::Params& Params) {
  Params.Set("AutoID", plat::Variant(Cube.AutoID));
  std::string where = " WHERE " + Db.QuoteName("AutoID") + " = :AutoID";
  if (plat::IsValidUtf8(StoredName)) {
    Params.Set("StoredCubeID", plat::Variant(StoredName));
    where += " AND " + Db.QuoteName("CubeID") + " = :StoredCubeID";
  }
  return where;
}
