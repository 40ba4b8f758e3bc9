#pragma once
// Conditions on the rows of a table, evaluated in memory on the values as
// read: typed predicates over columns, never expression text, so a value a
// user typed is only ever compared, never parsed as part of a condition.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/data_set.h"

namespace plat::db {

// The values of one row of a data set, by column name (ignoring ASCII letter
// case, as fields are found).
class RowValues {
 public:
  RowValues(const DataSet& owner, const std::vector<Cell>& cells) : owner_(owner), cells_(cells) {}

  // Raise EDatabaseError for a column the data set does not have.
  FieldType Type(std::string_view column) const;
  bool IsNull(std::string_view column) const;
  Variant Value(std::string_view column) const;
  std::string Text(std::string_view column) const;

 private:
  const Cell& CellOf(std::string_view column, FieldType& type) const;

  const DataSet& owner_;
  const std::vector<Cell>& cells_;
};

using RowPredicate = std::function<bool(const RowValues&)>;

// The column's value equals `value`, compared as Locate compares: converted
// to the column's kind first (a value that does not convert equals nothing);
// with `ignoreCase` texts compare by their Unicode case folding. Null equals
// only Null.
RowPredicate FieldEquals(std::string column, Variant value, bool ignoreCase = false);
// The column's text begins with `prefix` (Unicode case folding with
// `ignoreCase`); Null begins with nothing, and every text begins with "".
RowPredicate FieldBeginsWith(std::string column, std::string prefix, bool ignoreCase = true);
// Every one of the conditions holds (none: every row).
RowPredicate AllOf(std::vector<RowPredicate> predicates);

// Whether a value of a field of `type` matches `value` as FieldEquals
// compares (Locate uses the same test).
bool ValueMatches(FieldType type, const Variant& stored, const Variant& value, bool ignoreCase);

}  // namespace plat::db
