/*
 * Reads a whole database table into rows_ and steps through it by way of visible_, the indexes of
 * the rows that pass the filter, with pos_ as the place in that list. Load fills both lists,
 * MoveTo and Fetch pick the current row, and the fields read a stored row while browsing but
 * buffer_ while editing or inserting. WriteCell collects changes in the buffer, WriteRow turns
 * them into an INSERT or UPDATE, and Post then loads everything again and looks the posted row up
 * by its key values. Load frees the old rows, so a Row pointer or position taken earlier is stale
 * after it, and equally after CheckBrowseMode, which may post.
 */
#include "platform/db/table.h"

#include <algorithm>

#include "platform/db/field_buffer.h"
#include "platform/locale/collation.h"

namespace plat::db {

namespace {

// Two Nulls count as equal here, unlike in SQL. Binary cells are compared by Bytes because Load
// fills Bytes and leaves Value alone for those types.
bool SameCell(const Cell& a, const Cell& b, FieldType type) {
  if (a.Null || b.Null) return a.Null == b.Null;
  if (IsBinaryType(type)) return a.Bytes == b.Bytes;
  return Variant::Compare(a.Value, b.Value) == 0;
}

// Types that cannot stand in for a key: their values are large, or compare
// unreliably in SQL.
bool KeyableType(FieldType type) {
  using enum FieldType;
  if (IsBinaryType(type)) return false;
  switch (type) {
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
    case ftOraClob:
    case ftFloat:
    case ftSingle:
    case ftExtended:
      return false;
    default:
      return true;
  }
}

}  // namespace

Table::Table() {
  SetMoveHooks(true);
}

Table::Table(Connection* connection, std::string tableName)
    : connection_(connection), tableName_(std::move(tableName)) {
  SetMoveHooks(true);
}

Table::~Table() {
  // With the observers gone first, closing cannot call into controls while the table is being
  // destroyed.
  observers_.clear();
  try {
    Close();
  } catch (...) {
    // Nothing to report to from a destructor.
  }
}

void Table::SetConnection(Connection* connection) {
  Close();
  connection_ = connection;
}

void Table::SetTableName(std::string name) {
  Close();
  tableName_ = std::move(name);
}

void Table::SetIndexFieldName(std::string column) {
  if (column == indexField_) return;
  indexField_ = std::move(column);
  if (Active()) Refresh();
}

void Table::SetKeyFields(std::vector<std::string> columns) {
  keyFields_ = std::move(columns);
}

std::string Table::Quoted(std::string_view name) const {
  return connection_->QuoteName(name);
}

void Table::CheckActive() const {
  if (!Active()) throw EDatabaseError("Table " + Name() + " is not open");
}

void Table::CheckEditing() const {
  if (!InEditMode()) throw EDatabaseError("Table " + Name() + " is not in edit or insert mode");
}

// ---- Observers

int Table::Subscribe(TableObserver observer) {
  const int id = nextObserver_++;
  observers_.push_back({id, std::move(observer)});
  return id;
}

void Table::Unsubscribe(int id) {
  std::erase_if(observers_, [id](const TObserver& o) { return o.Id == id; });
}

void Table::Notify(TableChange change, const Field* field) {
  // An observer may unsubscribe (a control going away) while told.
  const std::vector<TObserver> observers = observers_;
  // The loop runs over the copy, so the live list may change under it, and each id is looked up
  // again before its call. If observer 1 unsubscribes observer 2, 2 is skipped; one subscribed
  // during the round is first told of the next change.
  for (const TObserver& o : observers) {
    if (std::any_of(observers_.begin(), observers_.end(),
                    [&](const TObserver& live) { return live.Id == o.Id; }))
      o.Fn(change, field);
  }
}

void Table::SetState(TableState state) {
  if (state_ == state) return;
  state_ = state;
  Notify(TableChange::State);
}

void Table::RowsChanged(int pos) {
  // The move comes first, so an observer told of Rows already finds a valid current row.
  MoveTo(pos, false);
  Notify(TableChange::Rows);
  Scrolled();
}

void Table::Scrolled() {
  Notify(TableChange::Record);
  if (AfterScroll) AfterScroll(*this);
}

// ---- Reading

void Table::DoOpen() {
  if (connection_ == nullptr) throw EDatabaseError("Table " + Name() + " has no connection");
  if (tableName_.empty()) throw EDatabaseError("Table " + Name() + " has no table name");
  // Load may throw, so the state is set after it: a failed open leaves state_ Inactive.
  Load();
  pos_ = 0;
  state_ = TableState::Browse;
  // The state is set without a notice, since no row is current yet; AfterMove tells Active once
  // the first row has been reached.
  opening_ = true;
}

void Table::DoClose() {
  // Closing a table that was not open tells nobody. The notice goes out last, when the members
  // already describe a closed table.
  const bool was = state_ != TableState::Inactive;
  rows_.clear();
  visible_.clear();
  buffer_.clear();
  written_.clear();
  modified_ = false;
  pos_ = 0;
  state_ = TableState::Inactive;
  opening_ = false;
  if (was) Notify(TableChange::Active);
}

// Leaves pos_ as it was and no row current, so the caller must position the table afterwards,
// through MoveTo, RowsChanged or the first Fetch. Cells are stored in field order, which lets a
// field's index serve as the cell's index everywhere else.
void Table::Load() {
  std::string sql = "SELECT * FROM " + Quoted(tableName_);
  if (!indexField_.empty()) sql += " ORDER BY " + Quoted(indexField_);
  Query q(connection_, std::move(sql));
  q.Open();
  std::vector<FieldDef> defs;
  defs.reserve(static_cast<std::size_t>(q.FieldCount()));
  for (int i = 0; i < q.FieldCount(); ++i) {
    const Field& f = q.FieldAt(i);
    defs.emplace_back(f.FieldName(), f.DataType(), f.Size());
  }
  std::vector<std::unique_ptr<Row>> rows;
  for (; !q.Eof(); q.Next()) {
    auto row = std::make_unique<Row>();
    row->Cells.resize(defs.size());
    for (int i = 0; i < q.FieldCount(); ++i) {
      const Field& f = q.FieldAt(i);
      Cell& c = row->Cells[static_cast<std::size_t>(i)];
      c.Null = f.IsNull();
      if (c.Null) continue;
      if (IsBinaryType(f.DataType())) {
        c.Bytes = f.BlobBytes();
        continue;
      }
      try {
        c.Value = f.Value();
      } catch (const EDatabaseError&) {
        c.Null = true;  // a value the column's type cannot hold
      }
    }
    rows.push_back(std::move(row));
  }
  // Nothing changes until every row is read.
  SetFields(defs);
  SetCurrentRow(nullptr);  // the old rows go; the caller moves to a new one
  rows_ = std::move(rows);
  // The old indexes point into the rows just replaced and could run past the end of the new ones.
  // They must be gone before the filter runs, as it may throw.
  visible_.clear();
  ApplyFilter();
}

void Table::ApplyFilter() {
  // Built aside and moved in at the end, so a predicate that throws leaves visible_ untouched;
  // SetFilter relies on this. With four rows of which the second and fourth pass, the result is
  // {1, 3}.
  std::vector<int> visible;
  visible.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (!filter_ || filter_(RowValues(*this, rows_[i]->Cells)))
      visible.push_back(static_cast<int>(i));
  }
  visible_ = std::move(visible);
}

// Goes from pos_ through visible_ to rows_: with visible_ {1, 3}, pos_ 1 gives rows_[3] and pos_ 2
// gives none. During an edit this is still the row as it was read, not the buffer, and Cancel and
// WriteRow depend on that.
const Table::Row* Table::CurrentRow() const {
  if (pos_ < 0 || pos_ >= static_cast<int>(visible_.size())) return nullptr;
  return rows_[static_cast<std::size_t>(visible_[static_cast<std::size_t>(pos_)])].get();
}

const std::vector<Cell>* Table::Fetch(bool rewind) {
  if (rewind) {
    pos_ = 0;
  } else if (pos_ < static_cast<int>(visible_.size())) {
    // Stops at visible_.size(), so fetching again at the end keeps returning null and Prior can
    // still step back to the last row.
    ++pos_;
  }
  const Row* row = CurrentRow();
  return row != nullptr ? &row->Cells : nullptr;
}

void Table::BeforeMove() {
  CheckBrowseMode();
}

void Table::AfterMove() {
  if (opening_) {
    opening_ = false;
    Notify(TableChange::Active);
  }
  Scrolled();
}

void Table::MoveTo(int pos, bool scrollEvents) {
  const int count = static_cast<int>(visible_.size());
  // With three rows, -1 becomes 0 and 7 becomes 3, which is the place after the last row where
  // none is current.
  pos_ = pos < 0 ? 0 : (pos > count ? count : pos);
  const Row* row = CurrentRow();
  SetCurrentRow(row != nullptr ? &row->Cells : nullptr);
  if (scrollEvents) Scrolled();
}

int Table::RecNo() const {
  // Insert leaves pos_ on the row that was current before, so the state has to be asked as well.
  if (state_ == TableState::Insert || CurrentRow() == nullptr) return 0;
  return pos_ + 1;
}

void Table::SetRecNo(int recNo) {
  CheckActive();
  // Checked before CheckBrowseMode, so a number out of range raises without posting the row being
  // edited. That post may change the row count, in which case MoveTo limits the position.
  if (recNo < 1 || recNo > RecordCount())
    throw EDatabaseError("Table " + Name() + " has no record " + std::to_string(recNo));
  CheckBrowseMode();
  MoveTo(recNo - 1);
}

bool Table::Bof() const {
  return visible_.empty() || (pos_ == 0 && state_ != TableState::Insert);
}

void Table::Prior() {
  CheckActive();
  CheckBrowseMode();
  // From the end of three rows pos_ is 3, so this moves to 2, the last row. On the first row
  // nothing moves and no scroll is told, though a pending edit has been posted or cancelled by
  // then.
  if (visible_.empty() || pos_ == 0) return;
  MoveTo(pos_ - 1);
}

void Table::Last() {
  CheckActive();
  CheckBrowseMode();
  MoveTo(visible_.empty() ? 0 : static_cast<int>(visible_.size()) - 1);
}

// Returns a place in visible_, ready for MoveTo or ValueAt, not an index into rows_.
int Table::FindVisible(const RowPredicate& predicate) const {
  for (std::size_t i = 0; i < visible_.size(); ++i) {
    const Row& row = *rows_[static_cast<std::size_t>(visible_[i])];
    if (predicate(RowValues(*this, row.Cells))) return static_cast<int>(i);
  }
  return -1;
}

// Compares addresses, so it works only while the same rows are loaded, as when just the filter
// changes. After a Load, FindByCells has to compare values instead.
int Table::FindVisibleRow(const Row* row) const {
  for (std::size_t i = 0; i < visible_.size(); ++i) {
    if (rows_[static_cast<std::size_t>(visible_[i])].get() == row) return static_cast<int>(i);
  }
  return -1;
}

int Table::FindByCells(const std::vector<Cell>& cells, const std::vector<int>& indexes) const {
  // Without columns to compare, the first row would pass as a match.
  if (indexes.empty()) return -1;
  for (std::size_t i = 0; i < visible_.size(); ++i) {
    const Row& row = *rows_[static_cast<std::size_t>(visible_[i])];
    bool same = true;
    for (const int k : indexes) {
      const auto u = static_cast<std::size_t>(k);
      if (!SameCell(row.Cells[u], cells[u], FieldAt(k).DataType())) {
        same = false;
        break;
      }
    }
    if (same) return static_cast<int>(i);
  }
  return -1;
}

namespace {

RowPredicate LocatePredicate(const Field& field, const Variant& value, LocateOptions options) {
  const std::string name = field.FieldName();
  if (options.PartialKey) return FieldBeginsWith(name, VarToStr(value), options.CaseInsensitive);
  return FieldEquals(name, value, options.CaseInsensitive);
}

}  // namespace

bool Table::Locate(std::string_view column, const Variant& value, LocateOptions options) {
  CheckActive();
  const Field& field = FieldByName(column);
  return Locate(LocatePredicate(field, value, options));
}

bool Table::Locate(const RowPredicate& predicate) {
  CheckActive();
  // Must come before the search: a post reloads and may reorder the rows, which would make a
  // position found earlier point at another row. A search that finds nothing has therefore still
  // ended the edit.
  CheckBrowseMode();
  const int found = FindVisible(predicate);
  if (found < 0) return false;
  MoveTo(found);
  return true;
}

Variant Table::Lookup(std::string_view keyColumn, const Variant& value,
                      std::string_view resultColumn, LocateOptions options) const {
  CheckActive();
  const Field& key = FieldByName(keyColumn);
  const Field& result = FieldByName(resultColumn);
  // Searches the stored rows and leaves the edit state alone, so values in the buffer that are not
  // yet posted are neither matched nor returned.
  const int found = FindVisible(LocatePredicate(key, value, options));
  if (found < 0) return Variant::Null();
  return ValueAt(found, result.Index());
}

Variant Table::ValueAt(int row, int field) const {
  const Field& f = FieldAt(field);
  if (row < 0 || row >= RecordCount()) RaiseListIndexError(row);
  // Taken from the stored row even when it is the one being edited; the buffer's values show here
  // after the post.
  const Row& r = *rows_[static_cast<std::size_t>(visible_[static_cast<std::size_t>(row)])];
  return CellValue(r.Cells[static_cast<std::size_t>(field)], f.DataType());
}

std::string Table::TextAt(int row, int field) const {
  const Field& f = FieldAt(field);
  if (row < 0 || row >= RecordCount()) RaiseListIndexError(row);
  const Row& r = *rows_[static_cast<std::size_t>(visible_[static_cast<std::size_t>(row)])];
  return CellText(r.Cells[static_cast<std::size_t>(field)], f.DataType());
}

void Table::Refresh() {
  CheckActive();
  CheckBrowseMode();
  bool allColumns = false;
  const std::vector<int> key = KeyIndexes(allColumns);
  const Row* current = CurrentRow();
  // A copy, because Load destroys the row that current points to.
  const std::vector<Cell> cells = current != nullptr ? current->Cells : std::vector<Cell>{};
  const int old = pos_;
  Load();
  const int found = cells.empty() ? -1 : FindByCells(cells, key);
  // When the row is gone the position is kept as far as the rows reach: place 4 with three rows
  // left gives min(4, 2) = 2, and an empty table gives 0, where no row is current.
  RowsChanged(found >= 0 ? found : std::min(old, std::max(RecordCount() - 1, 0)));
}

void Table::SetFilter(RowPredicate predicate) {
  if (!Active()) {
    // A closed table just keeps the predicate; Load applies it on opening.
    filter_ = std::move(predicate);
    return;
  }
  CheckBrowseMode();
  // Taken after CheckBrowseMode, whose post would free the row. ApplyFilter changes visible_
  // alone, so the pointer still holds when FindVisibleRow looks for it.
  const Row* current = CurrentRow();
  RowPredicate previous = std::move(filter_);
  filter_ = std::move(predicate);
  try {
    ApplyFilter();
  } catch (...) {
    // visible_ still matches the previous filter at this point, so putting that back makes the two
    // agree again.
    filter_ = std::move(previous);
    throw;
  }
  const int found = current != nullptr ? FindVisibleRow(current) : -1;
  RowsChanged(found >= 0 ? found : 0);
}

// ---- Editing

void Table::WriteCell(int index, Cell cell) {
  CheckEditing();
  if (index < 0 || index >= FieldCount()) RaiseListIndexError(index);
  const auto u = static_cast<std::size_t>(index);
  buffer_[u] = std::move(cell);
  // Marked even when the value equals the old one; WriteRow drops such columns from an UPDATE,
  // while an INSERT names them.
  written_[u] = true;
  modified_ = true;
  Notify(TableChange::Field, &FieldAt(index));
}

void Table::Edit() {
  CheckActive();
  // A second Edit must not copy the row again, as that would lose what has been written to the
  // buffer.
  if (InEditMode()) return;
  const Row* row = CurrentRow();
  if (row == nullptr) throw EDatabaseError("Table " + Name() + " has no current record");
  buffer_ = row->Cells;
  written_.assign(buffer_.size(), false);
  modified_ = false;
  // The fields now read the buffer, while the stored row keeps the values that WhereKey needs to
  // find it in the database. This precedes SetState so that observers see the buffer's values.
  SetCurrentRow(&buffer_);
  SetState(TableState::Edit);
}

void Table::Insert() {
  CheckActive();
  CheckBrowseMode();
  // pos_ is not touched, so Cancel returns to the row that was current before.
  buffer_.assign(static_cast<std::size_t>(FieldCount()), Cell{});
  written_.assign(buffer_.size(), false);
  modified_ = false;
  SetCurrentRow(&buffer_);
  SetState(TableState::Insert);
  Scrolled();
}

void Table::Cancel() {
  if (!InEditMode()) return;
  const Row* row = CurrentRow();
  // The fields must leave the buffer before it is cleared, or they would point at cells that no
  // longer exist.
  SetCurrentRow(row != nullptr ? &row->Cells : nullptr);
  buffer_.clear();
  written_.clear();
  modified_ = false;
  SetState(TableState::Browse);
  Scrolled();
}

void Table::UpdateRecord() {
  if (InEditMode()) Notify(TableChange::UpdateRecord);
}

void Table::CheckBrowseMode() {
  if (!InEditMode()) return;
  // Told before modified_ is tested, since a control may only now write what it holds, and that
  // decides between posting and cancelling.
  Notify(TableChange::UpdateRecord);
  if (modified_) {
    Post();
  } else {
    Cancel();
  }
}

// Takes the first of three choices that applies: the columns set by SetKeyFields, the
// auto-increment columns, or all columns of a keyable type. In the last case identical rows cannot
// be told apart, so callers that update or delete must first check that exactly one row matches.
std::vector<int> Table::KeyIndexes(bool& allColumns) const {
  std::vector<int> out;
  allColumns = false;
  if (!keyFields_.empty()) {
    for (const std::string& name : keyFields_) out.push_back(FieldByName(name).Index());
    return out;
  }
  for (int i = 0; i < FieldCount(); ++i) {
    if (FieldAt(i).DataType() == FieldType::ftAutoInc) out.push_back(i);
  }
  if (!out.empty()) return out;
  allColumns = true;
  for (int i = 0; i < FieldCount(); ++i) {
    if (KeyableType(FieldAt(i).DataType())) out.push_back(i);
  }
  return out;
}

// Expects the values as read, not the edited ones, so that a row whose key column was changed is
// still found. For a = 5, b Null and c = 'x' it gives a = :k0 AND b IS NULL AND c = :k1, with the
// names quoted. The k names stay apart from WriteRow's v names, as an UPDATE binds both from one
// Params.
std::string Table::WhereKey(const std::vector<Cell>& cells, Params& params) const {
  bool allColumns = false;
  const std::vector<int> key = KeyIndexes(allColumns);
  // An empty condition would make the UPDATE or DELETE apply to the whole table.
  if (key.empty()) throw EDatabaseError("Table " + Name() + " has no column that finds a row");
  std::string where;
  int n = 0;
  for (const int k : key) {
    const Field& f = FieldAt(k);
    const Cell& c = cells[static_cast<std::size_t>(k)];
    where += where.empty() ? " WHERE " : " AND ";
    // In SQL a comparison with = NULL is never true, so a Null needs its own form and binds no
    // parameter.
    if (c.Null) {
      where += Quoted(f.FieldName()) + " IS NULL";
    } else {
      const std::string param = "k" + std::to_string(n++);
      where += Quoted(f.FieldName()) + " = :" + param;
      params.Set(param, CellValue(c, f.DataType()));
    }
  }
  return where;
}

std::int64_t Table::CountRows(const std::string& where, const Params& params) const {
  Query q(connection_, "SELECT COUNT(*) FROM " + Quoted(tableName_) + where);
  q.GetParams() = params;
  q.Open();
  return q.Eof() ? 0 : q.FieldAt(0).Value().AsInt64();
}

std::vector<int> Table::WriteRow() {
  bool allColumns = false;
  std::vector<int> key = KeyIndexes(allColumns);
  Params params;
  const std::string table = Quoted(tableName_);
  if (state_ == TableState::Insert) {
    std::vector<int> columns;
    for (int i = 0; i < FieldCount(); ++i) {
      // Columns nobody wrote are left out of the INSERT, so the database supplies their defaults
      // and auto-increment numbers.
      if (written_[static_cast<std::size_t>(i)]) columns.push_back(i);
    }
    // A row of nothing but Nulls still needs one column named.
    if (columns.empty()) {
      for (int i = 0; i < FieldCount() && columns.empty(); ++i) {
        if (FieldAt(i).DataType() != FieldType::ftAutoInc) columns.push_back(i);
      }
    }
    std::string names;
    std::string values;
    for (std::size_t n = 0; n < columns.size(); ++n) {
      const Field& f = FieldAt(columns[n]);
      const std::string param = "v" + std::to_string(n);
      names += (n == 0 ? "" : ", ") + Quoted(f.FieldName());
      values += (n == 0 ? ":" : ", :") + param;
      params.Set(param, CellValue(buffer_[static_cast<std::size_t>(columns[n])], f.DataType()));
    }
    connection_->ExecSQL("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")",
                         params);
    for (const int k : key) {
      const auto u = static_cast<std::size_t>(k);
      const Field& f = FieldAt(k);
      // A number the user wrote is kept. Otherwise the new one goes into the buffer, because Post
      // searches the reloaded rows for the buffer's key values. It has to be asked for before the
      // connection inserts anything else.
      if (f.DataType() != FieldType::ftAutoInc || written_[u]) continue;
      if (const std::optional<std::int64_t> id = connection_->LastInsertId()) {
        buffer_[u].Null = false;
        buffer_[u].Value = CoerceValue(f.DataType(), Variant(*id));
      }
    }
    // Without a key the row is found again by what was written.
    if (allColumns)
      std::erase_if(key, [&](int k) { return !written_[static_cast<std::size_t>(k)]; });
    // The list may be empty when nothing was written; FindByCells then finds no row and Post falls
    // back to the old position.
    return key;
  }

  const Row* original = CurrentRow();
  if (original == nullptr) throw EDatabaseError("Table " + Name() + " has no current record");
  std::string sets;
  int n = 0;
  for (int i = 0; i < FieldCount(); ++i) {
    const auto u = static_cast<std::size_t>(i);
    const Field& f = FieldAt(i);
    // A column written back to its old value is skipped, so changing a name from A to B and back
    // to A sends no UPDATE.
    if (!written_[u] || SameCell(buffer_[u], original->Cells[u], f.DataType())) continue;
    const std::string param = "v" + std::to_string(n++);
    sets += (sets.empty() ? "" : ", ") + Quoted(f.FieldName()) + " = :" + param;
    params.Set(param, CellValue(buffer_[u], f.DataType()));
  }
  if (sets.empty()) return key;  // nothing to write
  const std::string where = WhereKey(original->Cells, params);
  if (allColumns && CountRows(where, params) != 1)
    throw EDatabaseError("Table " + Name() + ": the row to update is not the only one like it");
  const std::int64_t changed =
      connection_->ExecSQL("UPDATE " + table + " SET " + sets + where, params);
  // A server may count only the rows whose values really changed.
  if (changed == 0 && CountRows(where, params) == 0)
    throw EDatabaseError("Table " + Name() + ": the row to update is no longer there");
  // Post compares these columns with the buffer's new values, so the row is found again even when
  // its key was changed.
  return key;
}

void Table::Post() {
  CheckActive();
  CheckEditing();
  // An observer or BeforePost handler that calls Post again lands here and returns, so the row is
  // not written twice.
  if (posting_) return;
  // Clears the flag on every way out, exceptions included; otherwise one failed post would make
  // all later ones return at once.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{posting_};
  posting_ = true;
  // Observers and BeforePost may still write fields here, as the state is unchanged and the buffer
  // is read afterwards by WriteRow. A throw up to and including WriteRow leaves the buffer and the
  // state as they are.
  Notify(TableChange::UpdateRecord);
  if (BeforePost) BeforePost(*this);
  const std::vector<int> find = WriteRow();
  // Written: the row is the database's now.
  const std::vector<Cell> posted = std::move(buffer_);
  const int old = pos_;
  buffer_.clear();
  written_.clear();
  modified_ = false;
  // Set without a notice: the fields have no valid row until the reload, so State is told after
  // MoveTo.
  state_ = TableState::Browse;
  try {
    Load();
  } catch (...) {
    // The rows as they were read before (or none); the post itself stands.
    MoveTo(old, false);
    Notify(TableChange::State);
    RowsChanged(old);
    throw;
  }
  // Finds nothing when the filter hides the posted row; the old position is then kept, limited to
  // the last row.
  const int found = FindByCells(posted, find);
  MoveTo(found >= 0 ? found : std::min(old, std::max(RecordCount() - 1, 0)), false);
  Notify(TableChange::State);
  RowsChanged(pos_);
  if (AfterPost) AfterPost(*this);
}

void Table::Delete() {
  CheckActive();
  if (state_ == TableState::Insert) {
    Cancel();
    return;
  }
  const Row* row = CurrentRow();
  if (row == nullptr) throw EDatabaseError("Table " + Name() + " has no current record");
  // Runs while an edit is still open, so a handler that raises leaves the edit as it was. After it
  // the edit is dropped, not posted.
  if (BeforeDelete) BeforeDelete(*this);
  if (state_ == TableState::Edit) Cancel();
  // The handler may have moved or reloaded the table, which would leave the earlier pointer
  // invalid.
  row = CurrentRow();
  if (row == nullptr) throw EDatabaseError("Table " + Name() + " has no current record");
  bool allColumns = false;
  // Called for allColumns alone; WhereKey works out the columns itself.
  KeyIndexes(allColumns);
  Params params;
  const std::string where = WhereKey(row->Cells, params);
  if (allColumns && CountRows(where, params) != 1)
    throw EDatabaseError("Table " + Name() + ": the row to delete is not the only one like it");
  if (connection_->ExecSQL("DELETE FROM " + Quoted(tableName_) + where, params) == 0)
    throw EDatabaseError("Table " + Name() + ": the row to delete is no longer there");
  const int old = pos_;
  Load();
  // The following row slides into the old place: deleting place 0 of three stays at 0, while
  // deleting place 2 gives min(2, 1) = 1, the new last row.
  RowsChanged(std::min(old, std::max(RecordCount() - 1, 0)));
}

}  // namespace plat::db
