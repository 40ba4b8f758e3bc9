/*
 * Sets up a tree widget as a flat table of top-level items and replaces its built-in drag with the
 * widgets' own drag object.
 */
#include "platform/widgets/list_view.h"

#include <QHeaderView>

#include "platform/widgets/drag.h"

namespace plat::widgets {

TListView::TListView(QWidget* Parent, const QStringList& Columns) : QTreeWidget(Parent) {
  setHeaderLabels(Columns);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(false);
}

// The base view calls startDrag only while dragging is enabled; DragOnly keeps the list from
// taking drops itself.
void TListView::SetAutomaticDrag(bool Automatic) {
  setDragEnabled(Automatic);
  setDragDropMode(Automatic ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
}

QTreeWidgetItem* TListView::Selected() const {
  const QList<QTreeWidgetItem*> items = selectedItems();
  return items.isEmpty() ? nullptr : items.front();
}

// The tree owns the item, so the returned pointer is valid only until the item is removed or the
// list is cleared.
QTreeWidgetItem* TListView::AddItem(const QStringList& Texts) {
  auto* item = new QTreeWidgetItem(Texts);
  addTopLevelItem(item);
  return item;
}

// Bypasses Qt's item drag and its drop actions; the drag object lives just for this call.
void TListView::startDrag(Qt::DropActions SupportedActions) {
  (void)SupportedActions;
  TDragObject drag(this);
  ExecDrag(drag);
}

}  // namespace plat::widgets
