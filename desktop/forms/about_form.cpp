/*
 * Shows a small frameless dialog whose background is painted by hand beneath two child widgets
 * placed at fixed coordinates. The constructor fills the label once, FormShow centres the window,
 * and paintEvent draws for the same 351 x 201 area, so a new size means moving the children and
 * the band as well.
 */
#include "desktop/forms/about_form.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "desktop/app/desktop.h"
#include "platform/widgets/controls.h"

using namespace plat::widgets;

TAboutForm::TAboutForm() : TForm(QStringLiteral("AboutForm")) {
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("About"));
  setFixedSize(351, 201);
  btnClose = new QPushButton(QStringLiteral("X"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setFlat(true);
  btnClose->setGeometry(321, 4, 26, 22);
  lblArchitecture = new QLabel(this);
  lblArchitecture->setObjectName(QStringLiteral("lblArchitecture"));
  lblArchitecture->setGeometry(16, 160, 319, 24);
  lblArchitecture->setText(QString::fromStdString(GetVersion() + " " + GetVersionText()));
  QObject::connect(btnClose, &QPushButton::clicked, this, Guard(btnClose, [this] { Close(); }));
}

void TAboutForm::FormShow() {
  CentreOnScreen(this);
}

void TAboutForm::paintEvent(QPaintEvent* Event) {
  TForm::paintEvent(Event);
  // The product picture: the program's name on a blue band.
  QPainter p(this);
  p.fillRect(rect(), QColor(0xF4, 0xF6, 0xFA));
  p.fillRect(QRect(0, 40, width(), 80), QColor(0x1F, 0x4E, 0x8C));
  p.setPen(Qt::white);
  QFont f = font();
  f.setPointSize(20);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 40, width(), 80), Qt::AlignCenter, QStringLiteral("Pellandrix 2"));
  p.setPen(QColor(0x80, 0x80, 0x80));
  // A one-pixel pen puts the right and bottom edges at x + width and y + height, so the rectangle
  // is cut to 350 x 200; uncut, both lines would fall outside the window.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}
