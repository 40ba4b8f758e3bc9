#pragma once
// The link between a table (plat::db::Table) and the controls that show and
// edit it: a data source names the table; data links (the data-aware
// controls, the grid, the data-set actions) attach to the data source and
// are told of every change of the table: opened or closed, its state, its
// rows read again, another current row, a value written, a post beginning.
// Binding a data source to another table tells every link at once.
//
// The data-set actions Insert, Edit, Delete, Post and Cancel enable
// themselves from the table's state (Post and Cancel only while a row is
// edited or inserted, Edit and Delete only on a current row) and run the
// table's operation unless a handler replaces it.

#include <QAction>
#include <QObject>
#include <functional>
#include <vector>

#include "platform/db/table.h"

namespace plat::widgets {

class TDataSource;
class TActionList;

// What attaches to a data source. The callbacks run while the table
// changes; UpdateRecord may raise to stop a post (a value that does not
// fit), the others must not.
class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  void SetDataSource(TDataSource* Source);
  TDataSource* DataSource() const { return FSource; }
  // The source's table; nullptr when none is bound.
  plat::db::Table* DataSet() const;
  // The table when it is open.
  plat::db::Table* ActiveDataSet() const;
  // The open table's field of that name; nullptr when closed or missing.
  plat::db::Field* FindField(const std::string& Name) const;
  // For a control the user changes: puts a table in browse state into edit
  // state when the source allows it (AutoEdit). False when the table is not
  // in edit or insert state afterwards.
  bool BeginEdit() const;

  // Everything may have changed (bound, opened, closed, rows read again):
  // by default RecordChanged.
  virtual void DataSetChanged() { RecordChanged(); }
  virtual void StateChanged() {}
  virtual void RecordChanged() {}
  virtual void FieldChanged(const plat::db::Field& Field) { (void)Field; }
  virtual void UpdateRecord() {}

 private:
  friend class TDataSource;
  TDataSource* FSource = nullptr;
};

class TDataSource : public QObject {
  Q_OBJECT

 public:
  TDataSource(const QString& Name, QObject* Owner);
  ~TDataSource() override;

  plat::db::Table* DataSet() const { return FDataSet; }
  void SetDataSet(plat::db::Table* DataSet);
  // Changing a bound control of a table in browse state edits its row.
  bool AutoEdit = true;

 private:
  friend class TDataLink;
  void Attach(TDataLink* Link);
  void Detach(TDataLink* Link);
  void Changed(plat::db::TableChange Change, const plat::db::Field* Field);
  void Unbind();

  plat::db::Table* FDataSet = nullptr;
  int FSubscription = 0;
  std::vector<TDataLink*> FLinks;
};

enum class TDataSetActionKind { Insert, Edit, Delete, Post, Cancel };

class TDataSetAction : public QAction, public TDataLink {
  Q_OBJECT

 public:
  TDataSetAction(const QString& Name, const QString& Caption, TDataSetActionKind Kind,
                 QObject* Owner);

  TDataSetActionKind Kind() const { return FKind; }
  // Runs instead of the table's own operation (nullptr: the operation).
  void SetOnExecute(std::function<void()> Handler) { FOnExecute = std::move(Handler); }
  // Enabled by the table's state as above.
  void UpdateEnabled();

  void DataSetChanged() override { UpdateEnabled(); }
  void StateChanged() override { UpdateEnabled(); }
  void RecordChanged() override { UpdateEnabled(); }

 private:
  void Execute();

  TDataSetActionKind FKind;
  std::function<void()> FOnExecute;
};

// The five data-set actions of a form.
struct TDataSetActions {
  TDataSetAction* Insert = nullptr;
  TDataSetAction* Edit = nullptr;
  TDataSetAction* Delete = nullptr;
  TDataSetAction* Post = nullptr;
  TDataSetAction* Cancel = nullptr;
  // Binds all five to the source.
  void SetDataSource(TDataSource* Source);
};

// Adds the five to the list with their usual names and captions:
// DatasetInsert1 "&Insert", DatasetEdit1 "&Edit", DatasetDelete1
// "&Delete", DatasetPost1 "P&ost", DatasetCancel1 "&Cancel".
TDataSetActions AddDataSetActions(TActionList& List);

}  // namespace plat::widgets
