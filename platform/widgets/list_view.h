#pragma once
// A list view in report style: items in rows with a caption and sub-items
// in the columns after it, whole rows selected one at a time, nothing
// edited in place. With automatic drag mode, dragging a selected item runs
// a drag whose control is the list view itself (see drag.h).

#include <QStringList>
#include <QTreeWidget>

namespace plat::widgets {

class TListView : public QTreeWidget {
  Q_OBJECT

 public:
  // The column captions.
  TListView(QWidget* Parent, const QStringList& Columns);

  void SetAutomaticDrag(bool Automatic);
  // The selected item, or nullptr.
  QTreeWidgetItem* Selected() const;
  // A new last item: caption, then sub-items.
  QTreeWidgetItem* AddItem(const QStringList& Texts);

 protected:
  void startDrag(Qt::DropActions SupportedActions) override;
};

}  // namespace plat::widgets
