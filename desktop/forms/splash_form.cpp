/*
 * Paints and times the splash window: the constructor fixes its size and builds the label and
 * timer, FormShow starts the countdown when one is wanted, and tmr1Timer ends the showing.
 */
#include "desktop/forms/splash_form.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include "platform/widgets/controls.h"

TSplashForm::TSplashForm() : TForm(QStringLiteral("SplashForm")) {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(350, 200);
  lblArchitecture = new QLabel(this);
  lblArchitecture->setObjectName(QStringLiteral("lblArchitecture"));
  lblArchitecture->setGeometry(16, 168, 318, 20);
  lblArchitecture->setStyleSheet(QStringLiteral("color: white"));
  tmr1 = new QTimer(this);
  tmr1->setObjectName(QStringLiteral("tmr1"));
  // The timer repeats, so tmr1Timer has to stop it before closing, or it would go on firing.
  tmr1->setSingleShot(false);
  QObject::connect(tmr1, &QTimer::timeout, this,
                   plat::widgets::Guard(tmr1, [this] { tmr1Timer(); }));
}

void TSplashForm::FormShow() {
  // Both AutoClose and AutoCloseInterval are read here, so they must be set before the window is
  // shown.
  if (AutoClose) {
    tmr1->setInterval(AutoCloseInterval);
    tmr1->start();
  }
  lblArchitecture->setText(ProcessorArchitecture());
  plat::widgets::CentreOnScreen(this);
}

void TSplashForm::tmr1Timer() {
  tmr1->stop();
  Close();
}

void TSplashForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QLinearGradient g(0, 0, 0, height());
  g.setColorAt(0, QColor(32, 64, 128));
  g.setColorAt(1, QColor(8, 16, 48));
  p.fillRect(rect(), g);
  p.setPen(Qt::white);
  QFont f = font();
  f.setPointSize(22);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 50, width(), 60), Qt::AlignCenter, QStringLiteral("Pellandrix2"));
}
