#pragma once
// A table of a connection opened by its name: every row read into memory in
// the order of one column (or the database's own order), walked and
// searched there, and edited one row at a time.
//
// States: Inactive (closed) → Browse (open; the current row is one of the
// rows the filter lets through, or none at the end or in an empty table) →
// Edit (the current row's values copied into a buffer that the fields
// write) or Insert (a new, empty buffer) → Post (written to the database,
// the rows read again, the posted row current) or Cancel (buffer dropped),
// back to Browse. Moving to another row, filtering, refreshing or closing
// while a row is edited first posts it when a field was written, else
// cancels it; a post that fails leaves the table in its edit state with the
// buffer as it was, and the database as it was.
//
// SQL: the table's and the columns' names are quoted for the connection's
// kind and every value written is a bound parameter. A row is found for
// UPDATE and DELETE by its key columns (SetKeyFields; by default the
// auto-increment columns, else every column that is no blob) with the
// values it was read with; a row that is no longer there is an error.
//
// Filters are typed predicates (row_filter.h), applied in memory.
//
// A stored value that its column's type cannot hold (a text in a number
// column, as SQLite lets a file have) reads as Null: one bad value keeps no
// row out of the table, and it is written over only when that column of
// its row is set and posted.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/row_filter.h"

namespace plat::db {

enum class TableState { Inactive, Browse, Edit, Insert };

// What changed, for the controls that show a table (TableObserver).
enum class TableChange {
  Active,        // opened or closed
  State,         // the state changed (edit, insert, browse)
  Rows,          // the rows were read again or filtered (Record follows)
  Record,        // another row (or none) is current
  Field,         // a value of the current row was written (the field is given)
  UpdateRecord,  // a post begins: controls write what they hold but have not written
};

using TableObserver = std::function<void(TableChange change, const Field* field)>;

struct LocateOptions {
  bool CaseInsensitive = false;
  bool PartialKey = false;  // the column's text begins with the value
};

class Table : public DataSet {
 public:
  Table();
  explicit Table(Connection* connection, std::string tableName = {});
  ~Table() override;

  Connection* GetConnection() const { return connection_; }
  // Changing the connection or the table closes the table.
  void SetConnection(Connection* connection);
  const std::string& TableName() const { return tableName_; }
  void SetTableName(std::string name);
  // The column the rows are ordered by; empty: the database's order.
  const std::string& IndexFieldName() const { return indexField_; }
  void SetIndexFieldName(std::string column);
  // The columns that identify a row; empty: the defaults above.
  void SetKeyFields(std::vector<std::string> columns);

  TableState State() const { return state_; }
  bool InEditMode() const { return state_ == TableState::Edit || state_ == TableState::Insert; }
  // A field of the row being edited was written.
  bool Modified() const { return modified_; }

  // Rows the filter lets through, and the current one's number among them
  // (from 1; 0 when there is none, also while a new row is inserted).
  int RecordCount() const { return static_cast<int>(visible_.size()); }
  int RecNo() const;
  // Moves to row `recNo` (from 1); out of range raises EDatabaseError.
  void SetRecNo(int recNo);
  bool IsEmpty() const { return visible_.empty(); }
  // At the first row, or in an empty table.
  bool Bof() const;
  void Prior();
  void Last();

  // Moves to the first row (after the current filter) whose column matches
  // the value; false, without moving, when none does.
  bool Locate(std::string_view column, const Variant& value, LocateOptions options = {});
  bool Locate(const RowPredicate& predicate);
  // The value of `resultColumn` in the first row whose `keyColumn` matches
  // the value (as Locate compares, letter case counting unless asked),
  // without moving; Null when none.
  Variant Lookup(std::string_view keyColumn, const Variant& value, std::string_view resultColumn,
                 LocateOptions options = {}) const;

  // Values of any row the filter lets through (from 0, in order), without
  // moving; for grids and lookup lists.
  Variant ValueAt(int row, int field) const;
  std::string TextAt(int row, int field) const;

  // Reads the rows again, keeping the current row when it is still there.
  void Refresh();
  // Lets only the rows through that the predicate accepts; the current row
  // stays when it passes, else the first row is current.
  void SetFilter(RowPredicate predicate);
  void ClearFilter() { SetFilter({}); }
  bool Filtered() const { return static_cast<bool>(filter_); }

  void Edit();
  // A new row to fill; Append is the same (the row's place follows from
  // the order once it is posted).
  void Insert();
  void Append() { Insert(); }
  void Post();
  void Cancel();
  // Deletes the current row (a row being inserted is cancelled instead);
  // the row after it becomes current.
  void Delete();
  // Posts a row being edited when a field was written, else cancels it.
  void CheckBrowseMode();
  // Controls write into the row being edited what they hold but have not
  // written yet (a post does this itself); nothing outside edit states.
  void UpdateRecord();

  // Events: BeforePost may raise to refuse the post (nothing is written and
  // the state stays); AfterScroll runs whenever another row (or none) became
  // current: after opening, moving, locating, filtering, refreshing, posting,
  // cancelling and deleting.
  std::function<void(Table&)> BeforePost;
  std::function<void(Table&)> AfterPost;
  std::function<void(Table&)> BeforeDelete;
  std::function<void(Table&)> AfterScroll;

  // Observers of every change; removing an unknown id does nothing.
  int Subscribe(TableObserver observer);
  void Unsubscribe(int id);

 protected:
  void DoOpen() override;
  void DoClose() override;
  const std::vector<Cell>* Fetch(bool rewind) override;
  void BeforeMove() override;
  void AfterMove() override;
  void WriteCell(int index, Cell cell) override;

 private:
  struct Row {
    std::vector<Cell> Cells;
  };

  // Reads every row and applies the filter; on an error the rows stay as
  // they were (or, when only the filter failed, none is visible).
  void Load();
  void ApplyFilter();
  // Makes visible_[pos] current (any pos past the end: none) and tells.
  void MoveTo(int pos, bool scrollEvents = true);
  void SetState(TableState state);
  void Notify(TableChange change, const Field* field = nullptr);
  // After the rows were read again or filtered: makes visible_[pos] current,
  // then tells Rows, Record and AfterScroll.
  void RowsChanged(int pos);
  void Scrolled();
  const Row* CurrentRow() const;
  int FindVisible(const RowPredicate& predicate) const;
  int FindVisibleRow(const Row* row) const;
  // The first visible row whose cells at `indexes` equal those of `cells`.
  int FindByCells(const std::vector<Cell>& cells, const std::vector<int>& indexes) const;
  // The key columns; `allColumns` tells that no key is known and every
  // column but the blobs stands in for one.
  std::vector<int> KeyIndexes(bool& allColumns) const;
  std::string WhereKey(const std::vector<Cell>& cells, Params& params) const;
  std::int64_t CountRows(const std::string& where, const Params& params) const;
  // Writes the buffer (INSERT or UPDATE); fills a new auto-increment key
  // into the buffer. Returns the indexes that find the posted row again.
  std::vector<int> WriteRow();
  std::string Quoted(std::string_view name) const;
  void CheckActive() const;
  void CheckEditing() const;

  Connection* connection_ = nullptr;
  std::string tableName_;
  std::string indexField_;
  std::vector<std::string> keyFields_;
  TableState state_ = TableState::Inactive;
  std::vector<std::unique_ptr<Row>> rows_;
  std::vector<int> visible_;  // indexes into rows_ that the filter lets through
  int pos_ = 0;               // the current row in visible_; visible_.size(): none
  RowPredicate filter_;
  std::vector<Cell> buffer_;   // the row being edited or inserted
  std::vector<bool> written_;  // the fields of the buffer written since Edit/Insert
  bool modified_ = false;
  bool posting_ = false;
  bool opening_ = false;  // DoOpen ran; the first AfterMove tells the observers
  struct TObserver {
    int Id;
    TableObserver Fn;
  };
  std::vector<TObserver> observers_;
  int nextObserver_ = 1;
};

}  // namespace plat::db
