/*
 * Converts the values of an added row to their fields' types and delivers the stored rows in order
 * from a position that a rewind sets back to zero.
 */
#include "platform/db/memory_data_set.h"

#include "platform/db/field_buffer.h"

namespace plat::db {

MemoryDataSet::MemoryDataSet(const std::vector<FieldDef>& fields) {
  SetFields(fields);
}

void MemoryDataSet::AppendRow(const std::vector<Variant>& values) {
  if (static_cast<int>(values.size()) != FieldCount()) {
    throw EDatabaseError("Row has " + std::to_string(values.size()) + " values for " +
                         std::to_string(FieldCount()) + " fields");
  }
  // Built apart and stored last, so a refused value leaves the existing rows unchanged.
  std::vector<Cell> row(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Field& f = FieldAt(static_cast<int>(i));
    Cell& c = row[i];
    try {
      if (values[i].IsEmptyOrNull()) continue;
      c.Null = false;
      if (IsBinaryType(f.DataType())) {
        c.Bytes = VariantToBytes(values[i]);
      } else {
        c.Value = CoerceValue(f.DataType(), values[i]);
      }
    } catch (const Error& e) {
      throw EDatabaseError("Field '" + f.FieldName() + "': " + e.Message());
    }
  }
  rows_.push_back(std::move(row));
}

const std::vector<Cell>* MemoryDataSet::Fetch(bool rewind) {
  if (rewind) next_ = 0;
  // The position stays at the end, so a row appended afterwards is delivered by the next call.
  if (next_ >= rows_.size()) return nullptr;
  return &rows_[next_++];
}

}  // namespace plat::db
