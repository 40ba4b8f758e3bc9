#pragma once
// The data-set interface: a cursor over rows whose columns are fields. A data
// set is opened, walked from First to Eof with Next, and closed; while it is
// open and not at the end, its fields give the current row's values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/field_class.h"
#include "platform/db/field_type.h"
#include "platform/rtl/error.h"
#include "platform/rtl/variant.h"

namespace plat::db {

// Errors of data sets, connections and drivers; the text is the database's own.
class EDatabaseError : public Error {
 public:
  using Error::Error;
};

// Declaration of one column.
struct FieldDef {
  FieldDef() = default;
  FieldDef(std::string name, FieldType type, int size = 0, std::string label = {},
           bool visible = true, const FieldClass* cls = nullptr)
      : Name(std::move(name)),
        DataType(type),
        Size(size),
        DisplayLabel(std::move(label)),
        Visible(visible),
        Class(cls) {}

  std::string Name;
  FieldType DataType = FieldType::ftUnknown;
  // Characters for texts, bytes for ftBytes and ftVarBytes, decimal places for
  // ftBCD and ftFMTBcd, 0 for the rest.
  int Size = 0;
  std::string DisplayLabel;  // empty: the name
  bool Visible = true;
  const FieldClass* Class = nullptr;  // nullptr: the type's default class
};

// One stored value of the current row. Binary values live in Bytes, all
// others in Value (already of the field's kind).
// Drivers that read a value only when asked leave Decoded false (with Null
// already right) and fill the cell in DataSet::DecodeCell on first use.
struct Cell {
  bool Null = true;
  bool Decoded = true;
  Variant Value;
  std::vector<std::uint8_t> Bytes;
};

// The current row's value of a column as the driver holds it, read without
// a copy: fixed-width raw bytes (the buffer form of field_buffer.h) or UTF-8
// text (no terminator). It lasts until the row moves or the data set closes.
struct RawView {
  enum TKind : std::uint8_t {
    None,  // the driver holds no such form: read the field the usual way
    Null,
    Bytes,
    Text,
  };
  TKind Kind = None;
  const std::byte* Data = nullptr;
  std::size_t Size = 0;
};

class DataSet;

// A cell's value as Field::Value and Field::AsString give it for a field of
// `type` (Null and "" when the cell is null).
Variant CellValue(const Cell& cell, FieldType type);
std::string CellText(const Cell& cell, FieldType type);

class Field {
 public:
  Field(DataSet& owner, int index, const FieldDef& def);
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;

  DataSet& Owner() const { return owner_; }
  int Index() const { return index_; }
  const std::string& FieldName() const { return name_; }
  const std::string& DisplayLabel() const { return label_.empty() ? name_ : label_; }
  void SetDisplayLabel(std::string label) { label_ = std::move(label); }
  FieldType DataType() const { return type_; }
  int Size() const { return size_; }
  // Declared size of the raw form (see field_buffer.h); a text value may need
  // more, RawSize tells the current value's real need.
  std::size_t DataSize() const;
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

  // The field's class and its place among the built-in classes.
  const FieldClass& Class() const { return *class_; }
  std::string_view ClassName() const { return class_->Name; }
  bool IsBlobClass() const { return class_->InheritsFrom(BlobFieldClass()); }
  bool IsDefaultClass() const { return class_ == DefaultFieldClass(type_); }
  // True when the class is the type's default class or derives from it.
  bool InheritsDefaultClass() const;

  // The current row's value. Raise EDatabaseError when the data set is closed
  // or has no current row.
  bool IsNull() const;
  Variant Value() const;         // Null when null; the kind is listed in field_buffer.h
  std::string AsString() const;  // "" when null
  std::vector<std::uint8_t> BlobBytes() const;  // binary bytes, or a text's UTF-8 bytes

  // Raw reads into the type's buffer form (field_buffer.h). Both return false
  // and leave nothing for Null. The sized read raises EDatabaseError when the
  // value needs more than `capacity` bytes; it never cuts a value short.
  std::size_t RawSize() const;  // 0 when null
  bool GetData(void* buffer, std::size_t capacity) const;
  bool GetData(std::vector<std::byte>& out) const;
  // The value without a copy where the driver holds it ready (see RawView):
  // one call for the null check and the value, for readers of every row.
  RawView View() const;
  // The value as UTF-8 text (AsString), without a copy where the driver holds
  // it as such. The view lasts until the row moves, the data set closes or
  // this field's next GetText. False and an empty view for Null.
  bool GetText(std::string_view& out) const;

  // Writes of the current row's value, for data sets that can be edited
  // (Table) while they are in edit or insert state; others raise
  // EDatabaseError. The value is converted to the field's kind (binary
  // fields take an array of Byte values or a text's bytes); a value that
  // does not fit raises EDatabaseError and changes nothing. Empty and Null
  // make the value Null, as does an empty text for a field that is no text.
  void SetValue(const Variant& value);
  void SetAsString(std::string_view text);
  void SetBlobBytes(const std::vector<std::uint8_t>& bytes);
  void Clear();

 private:
  const Cell& Current() const;

  DataSet& owner_;
  int index_;
  std::string name_;
  std::string label_;
  FieldType type_;
  int size_;
  bool visible_;
  const FieldClass* class_;
  mutable std::string text_;  // GetText of a value the driver holds in another form
};

class DataSet {
 public:
  DataSet() = default;
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;
  virtual ~DataSet();

  // The component name that messages name the data set by.
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Opening positions on the first row. Errors of the source (an SQL error)
  // are raised as EDatabaseError with the source's text; the data set then
  // stays closed.
  void Open();
  void Close();
  bool Active() const { return active_; }
  void SetActive(bool active) { active ? Open() : Close(); }
  void First();
  void Next();
  bool Eof() const { return row_ == nullptr; }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // Raises EListError when the index is out of range.
  Field& FieldAt(int index) const;
  // Finds a field by name ignoring ASCII letter case; nullptr when none.
  Field* FindField(std::string_view name) const;
  // As FindField, but raises EDatabaseError when there is none.
  Field& FieldByName(std::string_view name) const;
  std::vector<std::string> GetFieldNames() const;
  // The current row's values of many columns in one call, for readers of
  // every row of a large result: out[i] is FieldAt(indexes[i]).View().
  // False, with nothing read, when the data set has no current row or when
  // fields[i] is no longer column indexes[i] (the data set was opened again).
  bool ViewRow(std::span<const int> indexes, std::span<const Field* const> fields,
               std::span<RawView> out) const;
  // Changes whenever the field objects are made again (an opening with other
  // columns): what ViewRow checked of the fields holds while it stays.
  std::uint64_t FieldsVersion() const { return fieldsVersion_; }
  // ViewRow of columns whose fields ViewRow accepted at this FieldsVersion;
  // false when there is no current row.
  bool ViewCheckedRow(std::span<const int> indexes, std::span<RawView> out) const;

  // Free notification: `onFree` runs when the data set is destroyed, so a
  // holder of a plain pointer can drop it. It must do nothing else with the
  // data set. One registration per key; removing an unknown key does nothing.
  void AddFreeNotification(const void* key, std::function<void(DataSet&)> onFree);
  void RemoveFreeNotification(const void* key);

 protected:
  // Drivers: DoOpen declares the fields (SetFields) unless they are fixed;
  // Fetch moves to the first row (rewind) or the next one and returns its
  // cells, one per field, or nullptr at the end. The cells stay valid until
  // the next Fetch or DoClose.
  virtual void DoOpen() = 0;
  virtual void DoClose() = 0;
  virtual const std::vector<Cell>* Fetch(bool rewind) = 0;
  // Drivers whose Fetch leaves cells undecoded fill cell `index` of the
  // current row here.
  virtual void DecodeCell(int index) const;
  // Straight reads of the current row's non-null value in column `index`,
  // for drivers that hold it in a form that needs no Variant: the raw form
  // appended to `out`, or a view of the UTF-8 text valid until the row moves.
  // False when the driver has no such form; the cell is then read. ViewRaw
  // gives either form without a copy where the driver holds it ready (Bytes
  // or Text; None otherwise).
  virtual bool ReadRaw(int index, std::vector<std::byte>& out) const;
  virtual RawView ViewRaw(int index) const;
  // ViewRaw of each of the columns (all valid, none binary); out[i] for
  // indexes[i]. A Null cell gets None (or Null).
  virtual void ViewRaws(std::span<const int> indexes, std::span<RawView> out) const;
  virtual bool ReadText(int index, std::string_view& out) const;

  void SetFields(const std::vector<FieldDef>& defs);

  // For data sets that move to any row (Table): the row their fields read
  // now (nullptr: none); it must stay valid until the next change.
  void SetCurrentRow(const std::vector<Cell>* row) { row_ = row; }
  // With move hooks on, First and Next call BeforeMove before they move (it
  // may raise, and nothing moves), and they and Open call AfterMove once
  // the row is current.
  // Plain readers of every row leave them off and pay nothing for them.
  void SetMoveHooks(bool on) { moveHooks_ = on; }
  virtual void BeforeMove() {}
  virtual void AfterMove() {}
  // Stores a converted value into cell `index` of the current row (Field's
  // writes); the default refuses, as a read-only data set does.
  virtual void WriteCell(int index, Cell cell);

 private:
  friend class Field;
  // ADecode false: Null is all the caller reads.
  const Cell& CurrentCell(int index, bool ADecode = true) const;

  std::string name_;
  std::vector<std::unique_ptr<Field>> fields_;
  const std::vector<Cell>* row_ = nullptr;  // nullptr: closed or at the end
  std::vector<std::pair<const void*, std::function<void(DataSet&)>>> freeNotifies_;
  bool active_ = false;
  bool moveHooks_ = false;
  std::uint64_t fieldsVersion_ = 0;
};

// ASCII case-insensitive equality, as SQL identifiers compare.
bool SameName(std::string_view a, std::string_view b);

}  // namespace plat::db
