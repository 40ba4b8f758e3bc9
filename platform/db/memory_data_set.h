#pragma once
// A data set over rows held in memory, with declared field types. Values are
// converted to their field's kind when a row is added, so a value that does
// not fit is refused there and then.

#include <deque>
#include <vector>

#include "platform/db/data_set.h"

namespace plat::db {

class MemoryDataSet : public DataSet {
 public:
  explicit MemoryDataSet(const std::vector<FieldDef>& fields);

  // Adds a row (also while open; the walk then reaches it): one value per field, in field order
  // (Null and Empty are Null; binary fields take an array of Byte values or a text's bytes). Raises
  // EDatabaseError when the count differs or a value does not fit its field.
  void AppendRow(const std::vector<Variant>& values);
  // Closes the data set first.
  void ClearRows() {
    Close();
    rows_.clear();
  }
  std::size_t RowCount() const { return rows_.size(); }

 protected:
  void DoOpen() override {}
  void DoClose() override {}
  const std::vector<Cell>* Fetch(bool rewind) override;

 private:
  std::deque<std::vector<Cell>> rows_;  // a deque: adding rows keeps the current one in place
  std::size_t next_ = 0;                // the row the next Fetch delivers
};

}  // namespace plat::db
