/*
 * Shows a tool window with a grid of icons and reports which one the user chose. FormCreate copies
 * the main window's icons into the list in their order, so the row SelectedIndex returns can be
 * used directly as an icon number.
 */
#include "desktop/forms/cube_icons_form.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/app/desktop.h"
#include "desktop/app/main_window.h"

using namespace plat::widgets;

TCubeIconsForm::TCubeIconsForm(TDesktop& Desktop)
    : TForm(QStringLiteral("CubeIconsForm")), FDesktop(Desktop) {
  setWindowFlags(Qt::Tool);
  setWindowTitle(QStringLiteral("Cube Icons"));
  auto* layout = new QVBoxLayout(this);
  lvIcons = new QListWidget(this);
  lvIcons->setObjectName(QStringLiteral("lvIcons"));
  lvIcons->setViewMode(QListView::IconMode);
  lvIcons->setIconSize(QSize(48, 48));
  lvIcons->setGridSize(QSize(64, 64));
  lvIcons->setMovement(QListView::Static);
  lvIcons->setResizeMode(QListView::Adjust);
  lvIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvIcons->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(lvIcons, 1);
  const TOkCancel buttons = AddOkCancelButtons(*layout, this, {.CloseOnEscape = false});
  btnOK = buttons.OK;
  btnCancel = buttons.Cancel;
  QObject::connect(lvIcons, &QListWidget::itemDoubleClicked, this,
                   Guard(lvIcons, [this] { SetModalResult(mrOk); }));
  resize(810, 450);
}

// Clearing first lets a second call refill the list without doubling it. With no main window the
// list stays empty.
void TCubeIconsForm::FormCreate() {
  lvIcons->clear();
  const TMainWindow* main = FDesktop.MainWindow();
  if (main == nullptr) return;
  for (const QIcon& icon : main->ilCubes48())
    lvIcons->addItem(new QListWidgetItem(icon, QString()));
}

int TCubeIconsForm::SelectedIndex() const {
  QListWidgetItem* item = lvIcons->currentItem();
  // The current item can be unselected, so being current is not enough to count as a choice.
  return item != nullptr && item->isSelected() ? lvIcons->row(item) : -1;
}
