/*
 * Moves through a result one row at a time and gives out the current row's values through Field
 * objects. Open, First and Next store the row pointer that the derived class's Fetch returns; a
 * null pointer means closed or at the end. A field holds only its column index and asks its owner
 * for each value, trying the driver's direct forms before the cell, which is decoded on demand.
 * Writes are converted in Field and end in WriteCell, which refuses unless a derived class
 * overrides it. Field objects survive a reopening with the same columns, and a version number
 * tells when they were replaced.
 */
#include "platform/db/data_set.h"

#include <cstring>

#include "platform/db/field_buffer.h"
#include "platform/rtl/ascii.h"

namespace plat::db {

bool SameName(std::string_view a, std::string_view b) {
  return SameTextAscii(a, b);
}

// Reads the cell as it stands, without decoding it; Field passes cells obtained through Current,
// which decodes first.
Variant CellValue(const Cell& c, FieldType type) {
  if (c.Null) return Variant::Null();
  if (IsBinaryType(type)) return BytesToVariant(c.Bytes);
  return c.Value;
}

std::string CellText(const Cell& c, FieldType type) {
  if (c.Null) return {};
  // Bytes are copied unchanged, not written as hex: 0x41 0x42 gives "AB".
  if (IsBinaryType(type)) return std::string(c.Bytes.begin(), c.Bytes.end());
  return VarToStr(c.Value);
}

// ---- Field

Field::Field(DataSet& owner, int index, const FieldDef& def)
    : owner_(owner),
      index_(index),
      name_(def.Name),
      label_(def.DisplayLabel),
      type_(def.DataType),
      size_(def.Size),
      visible_(def.Visible),
      class_(def.Class) {
  // The definition's class wins, then the type's default, then the root class, so class_ is never
  // null and the accessors can use it unchecked.
  if (class_ == nullptr) class_ = DefaultFieldClass(type_);
  if (class_ == nullptr) class_ = &RootFieldClass();
}

std::size_t Field::DataSize() const {
  return FieldDataSize(type_, size_);
}

bool Field::InheritsDefaultClass() const {
  const FieldClass* def = DefaultFieldClass(type_);
  return def != nullptr && class_->InheritsFrom(*def);
}

const Cell& Field::Current() const {
  return owner_.CurrentCell(index_);
}

bool Field::IsNull() const {
  // Null is right even in an undecoded cell, so this test does not cost a decode.
  return owner_.CurrentCell(index_, false).Null;
}

RawView Field::View() const {
  // This lookup also raises when the data set is closed or has no row, before the driver is asked
  // for a view.
  if (owner_.CurrentCell(index_, false).Null) return {RawView::Null};
  if (IsBinaryType(type_)) return {};
  return owner_.ViewRaw(index_);
}

bool Field::GetText(std::string_view& out) const {
  out = {};
  const RawView v = View();
  if (v.Kind == RawView::Null) return false;
  if (v.Kind == RawView::Text) {
    out = std::string_view(reinterpret_cast<const char*>(v.Data), v.Size);
    return true;
  }
  if (!IsBinaryType(type_) && owner_.ReadText(index_, out)) return true;
  // AsString returns a temporary; text_ keeps it alive for the view given out.
  text_ = AsString();
  out = text_;
  return true;
}

Variant Field::Value() const {
  return CellValue(Current(), type_);
}

std::string Field::AsString() const {
  return CellText(Current(), type_);
}

void Field::SetValue(const Variant& value) {
  // The value is built in a local cell that starts as Null, so empty input writes Null and a
  // failed conversion leaves the row unchanged.
  Cell cell;
  if (!value.IsEmptyOrNull()) {
    try {
      if (IsBinaryType(type_)) {
        cell.Bytes = VariantToBytes(value);
      } else {
        cell.Value = CoerceValue(type_, value);
      }
      cell.Null = false;
    } catch (const EConvertError& e) {
      throw EDatabaseError("Field '" + name_ + "': " + e.Message());
    }
  }
  owner_.WriteCell(index_, std::move(cell));
}

void Field::SetAsString(std::string_view text) {
  // An empty text clears a number or date field, while text and binary fields pass it on as a
  // value.
  if (text.empty() && !IsTextType(type_) && !IsBinaryType(type_)) {
    Clear();
    return;
  }
  SetValue(Variant(std::string(text)));
}

void Field::SetBlobBytes(const std::vector<std::uint8_t>& bytes) {
  if (!IsBinaryType(type_)) {
    SetAsString(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return;
  }
  Cell cell;
  // An empty byte list is stored as an empty value, not as Null.
  cell.Null = false;
  cell.Bytes = bytes;
  owner_.WriteCell(index_, std::move(cell));
}

void Field::Clear() {
  owner_.WriteCell(index_, Cell{});
}

// Null and an empty value both give an empty list; IsNull tells them apart.
std::vector<std::uint8_t> Field::BlobBytes() const {
  const Cell& c = Current();
  if (c.Null) return {};
  if (IsBinaryType(type_)) return c.Bytes;
  const std::string s = VarToStr(c.Value);
  return {s.begin(), s.end()};
}

bool Field::GetData(std::vector<std::byte>& out) const {
  out.clear();
  const RawView v = View();
  if (v.Kind == RawView::Null) return false;
  if (v.Kind == RawView::Bytes) {
    out.assign(v.Data, v.Data + v.Size);
    return true;
  }
  // A Text view also comes this way, as its bytes are not taken for the raw form.
  if (!IsBinaryType(type_) && owner_.ReadRaw(index_, out)) return true;
  const Cell& c = Current();
  try {
    if (IsBinaryType(type_)) {
      if (type_ == FieldType::ftVarBytes) {
        if (c.Bytes.size() > 0xFFFF) throw EConvertError("Value too long for ftVarBytes");
        const auto n = static_cast<std::uint16_t>(c.Bytes.size());
        // The length goes first, low byte first: 300 bytes (0x012C) give 0x2C, 0x01 and then the
        // data, 302 bytes in all.
        out.push_back(static_cast<std::byte>(n & 0xFF));
        out.push_back(static_cast<std::byte>(n >> 8));
      }
      const auto* p = reinterpret_cast<const std::byte*>(c.Bytes.data());
      out.insert(out.end(), p, p + c.Bytes.size());
    } else {
      AppendRaw(type_, c.Value, out);
    }
  } catch (const Error& e) {
    // Part of the value may already be appended; clearing keeps a caller from seeing half of it.
    out.clear();
    throw EDatabaseError("Field '" + name_ + "': " + e.Message());
  }
  return true;
}

// Builds the whole raw value to measure it, so calling this and then the sized GetData does that
// work twice.
std::size_t Field::RawSize() const {
  std::vector<std::byte> raw;
  GetData(raw);
  return raw.size();
}

bool Field::GetData(void* buffer, std::size_t capacity) const {
  std::vector<std::byte> raw;
  if (!GetData(raw)) return false;
  if (raw.size() > capacity) {
    throw EDatabaseError("Field '" + name_ + "': the value needs " + std::to_string(raw.size()) +
                         " bytes, the buffer holds " + std::to_string(capacity));
  }
  // An empty value (a zero-length blob) has no bytes to copy from.
  if (!raw.empty()) std::memcpy(buffer, raw.data(), raw.size());
  return true;
}

// ---- DataSet

DataSet::~DataSet() {
  // The list is moved out first, so a callback that calls RemoveFreeNotification does not change
  // the list being walked. The derived part of the object is already destroyed at this point.
  auto notifies = std::move(freeNotifies_);
  for (auto& [key, onFree] : notifies) onFree(*this);
}

void DataSet::AddFreeNotification(const void* key, std::function<void(DataSet&)> onFree) {
  // Removing first makes a second registration under a key replace the earlier one.
  RemoveFreeNotification(key);
  freeNotifies_.emplace_back(key, std::move(onFree));
}

void DataSet::RemoveFreeNotification(const void* key) {
  std::erase_if(freeNotifies_, [key](const auto& n) { return n.first == key; });
}

void DataSet::SetFields(const std::vector<FieldDef>& defs) {
  // Reopening with the same columns keeps the field objects, so callers that
  // hold on to a field stay bound to it.
  bool same = defs.size() == fields_.size();
  for (std::size_t i = 0; same && i < defs.size(); ++i) {
    const Field& f = *fields_[i];
    // Only name, type and size are compared; kept fields also keep their label, visibility and
    // class, whatever the new definitions say.
    same = f.FieldName() == defs[i].Name && f.DataType() == defs[i].DataType &&
           f.Size() == defs[i].Size;
  }
  if (same) return;
  ++fieldsVersion_;
  fields_.clear();
  fields_.reserve(defs.size());
  for (std::size_t i = 0; i < defs.size(); ++i) {
    // A field's position is its cell index, so the cells from Fetch must follow the order of the
    // definitions.
    fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(i), defs[i]));
  }
}

void DataSet::Open() {
  if (active_) return;
  try {
    DoOpen();
    active_ = true;
    row_ = Fetch(true);
  } catch (...) {
    active_ = false;
    row_ = nullptr;
    try {
      // Also runs when DoOpen itself raised, so DoClose has to cope with a half-opened source.
      DoClose();
    } catch (...) {
      // The open error is the one to report.
    }
    throw;
  }
  // Outside the try: an exception from AfterMove leaves the data set open on its row.
  if (moveHooks_) AfterMove();
}

void DataSet::Close() {
  if (!active_) return;
  // State is reset before DoClose, so the data set counts as closed even if that raises, and
  // fields no longer reach the released cells.
  active_ = false;
  row_ = nullptr;
  DoClose();
}

void DataSet::First() {
  if (!active_) throw EDatabaseError("Data set " + name_ + " is not open");
  if (moveHooks_) BeforeMove();
  // Fetch ends the life of the old cells, so the pointer is dropped first; if Fetch raises, the
  // data set is at Eof rather than on a stale row.
  row_ = nullptr;
  row_ = Fetch(true);
  if (moveHooks_) AfterMove();
}

void DataSet::Next() {
  if (!active_) throw EDatabaseError("Data set " + name_ + " is not open");
  // At the end this does nothing, and the move hooks do not run.
  if (row_ == nullptr) return;
  if (moveHooks_) BeforeMove();
  row_ = nullptr;
  row_ = Fetch(false);
  if (moveHooks_) AfterMove();
}

void DataSet::WriteCell(int, Cell) {
  throw EDatabaseError("Data set " + name_ + " cannot be modified");
}

Field& DataSet::FieldAt(int index) const {
  if (index < 0 || index >= FieldCount()) {
    RaiseListIndexError(index);
  }
  return *fields_[static_cast<std::size_t>(index)];
}

// A linear search in which the first of several equal names wins; loops over many rows do better
// to keep the field.
Field* DataSet::FindField(std::string_view name) const {
  for (const auto& f : fields_) {
    if (SameName(f->FieldName(), name)) return f.get();
  }
  return nullptr;
}

Field& DataSet::FieldByName(std::string_view name) const {
  Field* f = FindField(name);
  if (f == nullptr) {
    throw EDatabaseError("Field '" + std::string(name) + "' not found in data set " + name_);
  }
  return *f;
}

std::vector<std::string> DataSet::GetFieldNames() const {
  std::vector<std::string> names;
  names.reserve(fields_.size());
  for (const auto& f : fields_) names.push_back(f->FieldName());
  return names;
}

// A driver that leaves cells undecoded must override this, or CurrentCell returns them unfilled.
void DataSet::DecodeCell(int) const {}

bool DataSet::ReadRaw(int, std::vector<std::byte>&) const {
  return false;
}

RawView DataSet::ViewRaw(int) const {
  return {};
}

void DataSet::ViewRaws(std::span<const int> indexes, std::span<RawView> out) const {
  for (std::size_t i = 0; i < indexes.size(); ++i) out[i] = ViewRaw(indexes[i]);
}

bool DataSet::ViewRow(std::span<const int> indexes, std::span<const Field* const> fields,
                      std::span<RawView> out) const {
  if (!active_ || row_ == nullptr || fields.size() != indexes.size() || out.size() < indexes.size())
    return false;
  // Every column is checked before any is read, so a false result leaves `out` untouched.
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const int index = indexes[i];
    // The pointer is compared before it is used: a field of an earlier
    // opening is gone.
    if (index < 0 || static_cast<std::size_t>(index) >= fields_.size() ||
        fields_[static_cast<std::size_t>(index)].get() != fields[i] ||
        IsBinaryType(fields[i]->DataType()))
      return false;
  }
  return ViewCheckedRow(indexes, out);
}

// Uses the indexes without a range check, so they must have passed ViewRow at the current
// FieldsVersion. The row is tested again because it may have moved since.
bool DataSet::ViewCheckedRow(std::span<const int> indexes, std::span<RawView> out) const {
  if (!active_ || row_ == nullptr || out.size() < indexes.size()) return false;
  ViewRaws(indexes, out);
  // A driver has no view of a Null (or marks it so itself): only the values
  // it has no view of are looked up.
  for (std::size_t i = 0; i < indexes.size(); ++i)
    if (out[i].Kind == RawView::None && (*row_)[static_cast<std::size_t>(indexes[i])].Null)
      out[i] = {RawView::Null};
  return true;
}

bool DataSet::ReadText(int, std::string_view&) const {
  return false;
}

const Cell& DataSet::CurrentCell(int index, bool ADecode) const {
  if (!active_) throw EDatabaseError("Data set " + name_ + " is not open");
  if (row_ == nullptr) throw EDatabaseError("Data set " + name_ + " has no current record");
  if (index < 0 || static_cast<std::size_t>(index) >= row_->size()) {
    RaiseListIndexError(index);
  }
  const Cell& c = (*row_)[static_cast<std::size_t>(index)];
  // DecodeCell fills the row's own cell, to which `c` refers, so the result shows through it.
  // Without decoding, the caller may rely on Null alone.
  if (ADecode && !c.Decoded) DecodeCell(index);
  return c;
}

}  // namespace plat::db
