#pragma once
// The splash window: a borderless 350 x 200 picture on top of the others
// that closes itself after AutoCloseInterval milliseconds when AutoClose is
// set, which ends its modal showing.

#include <QString>

#include "platform/widgets/form.h"

class QLabel;
class QTimer;

class TSplashForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  TSplashForm();

  bool AutoClose = false;
  int AutoCloseInterval = 0;
  QString ProcessorArchitecture() const { return QStringLiteral("Version 64bit"); }

 protected:
  void FormShow() override;
  void paintEvent(QPaintEvent* Event) override;

 private:
  void tmr1Timer();

  QLabel* lblArchitecture = nullptr;
  QTimer* tmr1 = nullptr;
};
