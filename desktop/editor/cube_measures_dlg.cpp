/*
 * Builds the dialog in code, a list above a right-aligned button, and leaves filling the list and
 * acting on the result to its caller.
 */
#include "desktop/editor/cube_measures_dlg.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace plat::widgets;

TCubeMeasuresDlg::TCubeMeasuresDlg(QWidget* Parent)
    : TForm(QStringLiteral("CubeMeasuresDlg"), Parent) {
  setWindowFlags(Qt::Tool);
  setWindowTitle(QStringLiteral("~"));
  auto* layout = new QVBoxLayout(this);
  lstMeasures = new QListWidget(this);
  lstMeasures->setObjectName(QStringLiteral("lstMeasures"));
  layout->addWidget(lstMeasures);
  btnDel = new QPushButton(QStringLiteral("-"), this);
  btnDel->setObjectName(QStringLiteral("btnDel"));
  layout->addWidget(btnDel, 0, Qt::AlignRight);
  // The button only ends the modal run; no measure is removed here.
  SetButtonModalResult(btnDel, mrAbort);
  resize(220, 260);
  SetCloseOnEscape(true);
}
