#pragma once
// The about window: a borderless 351 x 201 picture with the program's
// architecture and version, closed by its flat "X" button.

#include <string>

#include "platform/widgets/form.h"

class QLabel;
class QPushButton;

class TAboutForm : public plat::widgets::TForm {
  Q_OBJECT

 public:
  TAboutForm();

  static std::string GetVersion() { return "Version 64bit"; }

  QLabel* lblArchitecture = nullptr;
  QPushButton* btnClose = nullptr;

 protected:
  void FormShow() override;
  void paintEvent(QPaintEvent* Event) override;
};
