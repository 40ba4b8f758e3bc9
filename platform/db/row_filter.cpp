/*
 * Turns conditions on columns into closures that are run against one row at a time. A closure
 * finds its column by name through RowValues, which takes type and position from the data set and
 * the value from the cell at that position; ValueMatches then decides equality by type. The
 * closures own their names and values, while RowValues only refers to its data set and cells, so
 * both must outlive it.
 */
#include "platform/db/row_filter.h"

#include "platform/db/field_buffer.h"
#include "platform/locale/collation.h"

namespace plat::db {

const Cell& RowValues::CellOf(std::string_view column, FieldType& type) const {
  const Field& f = owner_.FieldByName(column);
  type = f.DataType();
  const auto index = static_cast<std::size_t>(f.Index());
  // A negative index becomes a huge number in the cast, so this one test covers both ends.
  if (index >= cells_.size()) RaiseListIndexError(f.Index());
  return cells_[index];
}

FieldType RowValues::Type(std::string_view column) const {
  return owner_.FieldByName(column).DataType();
}

bool RowValues::IsNull(std::string_view column) const {
  FieldType type{};
  return CellOf(column, type).Null;
}

Variant RowValues::Value(std::string_view column) const {
  FieldType type{};
  const Cell& c = CellOf(column, type);
  return CellValue(c, type);
}

std::string RowValues::Text(std::string_view column) const {
  FieldType type{};
  const Cell& c = CellOf(column, type);
  return CellText(c, type);
}

bool ValueMatches(FieldType type, const Variant& stored, const Variant& value, bool ignoreCase) {
  // Settles nulls first, so the conversions below see a real value on both sides.
  if (stored.IsNull() || value.IsEmptyOrNull()) return stored.IsNull() && value.IsEmptyOrNull();
  if (IsTextType(type)) {
    const std::string a = VarToStr(stored);
    const std::string b = VarToStr(value);
    return ignoreCase ? FoldCase(a) == FoldCase(b) : a == b;
  }
  if (IsBinaryType(type)) return VariantToBytes(stored) == VariantToBytes(value);
  try {
    return Variant::Compare(stored, CoerceValue(type, value)) == 0;
  } catch (const EConvertError&) {
    return false;  // a text that is no number is no key of a number column
  }
}

RowPredicate FieldEquals(std::string column, Variant value, bool ignoreCase) {
  // The column is looked up when the predicate runs, so an unknown name raises then and not here.
  return [column = std::move(column), value = std::move(value), ignoreCase](const RowValues& row) {
    return ValueMatches(row.Type(column), row.Value(column), value, ignoreCase);
  };
}

RowPredicate FieldBeginsWith(std::string column, std::string prefix, bool ignoreCase) {
  return
      [column = std::move(column), prefix = std::move(prefix), ignoreCase](const RowValues& row) {
        // Tested before the prefix, or an empty prefix would let null rows through.
        if (row.IsNull(column)) return false;
        if (prefix.empty()) return true;
        const std::string text = row.Text(column);
        return ignoreCase ? StartsText(text, prefix) : text.starts_with(prefix);
      };
}

RowPredicate AllOf(std::vector<RowPredicate> predicates) {
  return [predicates = std::move(predicates)](const RowValues& row) {
    for (const RowPredicate& p : predicates) {
      if (!p(row)) return false;
    }
    return true;
  };
}

}  // namespace plat::db
