/*
 * Passes a table's changes on to the controls and actions attached to a data source, and lets
 * those controls start an edit of the current row. A source holds one subscription on its table
 * and a list of links, and each link points back at its source; neither owns the other, so both
 * destructors undo the tie. A change enters at TDataSource::Changed and becomes a virtual callback
 * on the links still attached. The data-set actions are links too, and these callbacks decide
 * whether they are enabled.
 */
#include "platform/widgets/data_source.h"

#include <algorithm>

#include "platform/widgets/form.h"

namespace plat::widgets {

using plat::db::Table;
using plat::db::TableChange;
using plat::db::TableState;

// ---- TDataLink

TDataLink::~TDataLink() {
  // The derived part is already gone here, so the DataSetChanged this calls is TDataLink's own and
  // no control is asked to display.
  SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* Source) {
  if (Source == FSource) return;
  if (FSource != nullptr) FSource->Detach(this);
  FSource = Source;
  if (FSource != nullptr) FSource->Attach(this);
  DataSetChanged();
}

Table* TDataLink::DataSet() const {
  return FSource != nullptr ? FSource->DataSet() : nullptr;
}

Table* TDataLink::ActiveDataSet() const {
  Table* t = DataSet();
  return t != nullptr && t->Active() ? t : nullptr;
}

plat::db::Field* TDataLink::FindField(const std::string& Name) const {
  Table* t = ActiveDataSet();
  return t != nullptr && !Name.empty() ? t->FindField(Name) : nullptr;
}

bool TDataLink::BeginEdit() const {
  Table* t = ActiveDataSet();
  if (t == nullptr) return false;
  // Without a current row the table stays in browse state and the result is false. The state is
  // read again for the result, not assumed from the call to Edit.
  if (!t->InEditMode() && FSource->AutoEdit && t->RecNo() > 0) t->Edit();
  return t->InEditMode();
}

// ---- TDataSource

TDataSource::TDataSource(const QString& Name, QObject* Owner) : QObject(Owner) {
  setObjectName(Name);
}

TDataSource::~TDataSource() {
  Unbind();
  // Cleared directly, without a callback: a link that outlives the source must not call Detach on
  // it from its own destructor.
  for (TDataLink* link : FLinks) link->FSource = nullptr;
}

void TDataSource::Unbind() {
  if (FDataSet == nullptr) return;
  FDataSet->Unsubscribe(FSubscription);
  FDataSet->RemoveFreeNotification(this);
  FDataSet = nullptr;
}

void TDataSource::SetDataSet(Table* DataSet) {
  if (DataSet == FDataSet) return;
  Unbind();
  FDataSet = DataSet;
  if (FDataSet != nullptr) {
    FSubscription = FDataSet->Subscribe(
        [this](TableChange change, const plat::db::Field* field) { Changed(change, field); });
    FDataSet->AddFreeNotification(this, [this](plat::db::DataSet&) {
      // Cleared before the links are told, so they find no table instead of reading one that is
      // going away.
      FDataSet = nullptr;
      for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->DataSetChanged();
    });
  }
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->DataSetChanged();
}

void TDataSource::Attach(TDataLink* Link) {
  FLinks.push_back(Link);
}

void TDataSource::Detach(TDataLink* Link) {
  std::erase(FLinks, Link);
}

void TDataSource::Changed(TableChange Change, const plat::db::Field* Field) {
  // A link may detach while told; the ones still attached are told.
  const std::vector<TDataLink*> links = FLinks;
  // A link attached during the round is not in the copy; its SetDataSource has already refreshed
  // it. With A and B attached, if A detaches B while told, B is skipped.
  for (TDataLink* link : links) {
    if (std::find(FLinks.begin(), FLinks.end(), link) == FLinks.end()) continue;
    switch (Change) {
      case TableChange::Active:
      case TableChange::Rows:
        link->DataSetChanged();
        break;
      case TableChange::State:
        link->StateChanged();
        break;
      case TableChange::Record:
        link->RecordChanged();
        break;
      case TableChange::Field:
        if (Field != nullptr) link->FieldChanged(*Field);
        break;
      case TableChange::UpdateRecord:
        // An exception here leaves the loop, so the links after this one are not asked, and it
        // travels on to the table that is about to post.
        link->UpdateRecord();
        break;
    }
  }
}

// ---- Data-set actions

TDataSetAction::TDataSetAction(const QString& Name, const QString& Caption, TDataSetActionKind Kind,
                               QObject* Owner)
    : QAction(Caption, Owner), FKind(Kind) {
  setObjectName(Name);
  QObject::connect(this, &QAction::triggered, this, Guard(this, [this] { Execute(); }));
  UpdateEnabled();
}

void TDataSetAction::UpdateEnabled() {
  const Table* t = ActiveDataSet();
  bool enabled = false;
  if (t != nullptr) {
    const bool editing = t->InEditMode();
    // A row being edited counts as current even if RecNo() is 0; one being inserted does not. An
    // open table in browse state with RecNo() 0 enables only Insert.
    const bool row = t->RecNo() > 0 || t->State() == TableState::Edit;
    switch (FKind) {
      case TDataSetActionKind::Insert:
        enabled = !editing;
        break;
      case TDataSetActionKind::Edit:
        enabled = !editing && row;
        break;
      case TDataSetActionKind::Delete:
        enabled = row;
        break;
      case TDataSetActionKind::Post:
      case TDataSetActionKind::Cancel:
        enabled = editing;
        break;
    }
  }
  setEnabled(enabled);
}

void TDataSetAction::Execute() {
  if (FOnExecute) {
    FOnExecute();
    return;
  }
  Table* t = ActiveDataSet();
  if (t == nullptr) return;
  switch (FKind) {
    case TDataSetActionKind::Insert:
      t->Insert();
      break;
    case TDataSetActionKind::Edit:
      t->Edit();
      break;
    case TDataSetActionKind::Delete:
      t->Delete();
      break;
    case TDataSetActionKind::Post:
      t->Post();
      break;
    case TDataSetActionKind::Cancel:
      t->Cancel();
      break;
  }
}

void TDataSetActions::SetDataSource(TDataSource* Source) {
  for (TDataSetAction* a : {Insert, Edit, Delete, Post, Cancel}) {
    if (a != nullptr) a->TDataLink::SetDataSource(Source);
  }
}

}  // namespace plat::widgets

namespace plat::widgets {

TDataSetActions AddDataSetActions(TActionList& List) {
  const auto add = [&List](const char* name, const char* caption, TDataSetActionKind kind) {
    // The list becomes the action's owner. With no source bound yet, the action starts disabled
    // and stays so until it is tied to an open table.
    auto* action =
        new TDataSetAction(QString::fromLatin1(name), QString::fromLatin1(caption), kind, &List);
    List.Add(action);
    return action;
  };
  TDataSetActions a;
  a.Insert = add("DatasetInsert1", "&Insert", TDataSetActionKind::Insert);
  a.Edit = add("DatasetEdit1", "&Edit", TDataSetActionKind::Edit);
  a.Delete = add("DatasetDelete1", "&Delete", TDataSetActionKind::Delete);
  a.Post = add("DatasetPost1", "P&ost", TDataSetActionKind::Post);
  a.Cancel = add("DatasetCancel1", "&Cancel", TDataSetActionKind::Cancel);
  return a;
}

}  // namespace plat::widgets
