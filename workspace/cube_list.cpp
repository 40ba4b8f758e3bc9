#include "workspace/cube_list.h"

#include <map>
#include <new>

#include "platform/locale/collation.h"
#include "platform/rtl/error.h"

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

}  // namespace

std::string NameKey(std::string_view Name) {
  return plat::FoldCase(Name);
}

std::vector<TCubeInfoRow> ReadCubeInfos(plat::db::Connection& Db, const std::string& CubeTable,
                                        const std::string& SourceTable) {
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
  std::vector<TCubeInfoRow> rows;
  ReadTable(CubeTable, [&] {
    plat::db::Query t(
        &Db, "SELECT " + q("AutoID") + ", " + q("CubeID") + ", " + q("CubeDescription") + ", " +
                 q("FactSourceID") + ", " + q("FilterExpression") + ", " + q("CubeObject") + ", " +
                 q("CubeIcon") + " FROM " + Db.QuoteName(CubeTable) + " ORDER BY " + q("AutoID"));
    for (t.Open(); !t.Eof(); t.Next()) {
      std::int64_t key = 0;
      if (!KeyOf(t.FieldAt(3), key)) continue;
      const auto source = sources.find(key);
      if (source == sources.end()) continue;
      TCubeInfoRow row;
      row.AutoID = t.FieldAt(0).IsNull() ? 0 : t.FieldAt(0).Value().AsInt64();
      row.CubeID = t.FieldAt(1).AsString();
      row.Description = t.FieldAt(2).AsString();
      row.FactSourceID = static_cast<std::int32_t>(source->first);
      row.SqlQuery = source->second;
      row.FilterExpression = t.FieldAt(4).AsString();
      if (!t.FieldAt(5).IsNull()) row.CubeObject = t.FieldAt(5).BlobBytes();
      row.CubeIconIndex =
          t.FieldAt(6).IsNull() ? 0 : static_cast<std::int32_t>(t.FieldAt(6).Value().AsInt64());
      rows.push_back(std::move(row));
    }
  });
  return rows;
}

std::unique_ptr<TCubeInfo> NewCubeInfo(const TCubeInfoRow& Row) {
  auto info = std::make_unique<TCubeInfo>();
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
    const std::int64_t key = q.FieldAt(0).Value().AsInt64();
    if (ExceptKey != 0 && key == ExceptKey) continue;
    std::string text = q.FieldAt(1).AsString();
    if (text == Name) return TNamedRow{true, key, std::move(text)};
    if (!folded.Found && NameKey(text) == wanted) folded = TNamedRow{true, key, std::move(text)};
  }
  return folded;
}

TNamedRow FindCubeRow(plat::db::Connection& Db, const std::string& CubeTable,
                      const std::string& CubeName) {
  return FindNamedRow(Db, CubeTable, "AutoID", "CubeID", CubeName);
}
