#pragma once
// A small dialog of the window layer's tests: an OK button, a panel with a
// label and a check box, two pages and an action list.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "platform/widgets/form.h"
#include "platform/widgets/message_box.h"

namespace plxtest {

using plat::widgets::Guard;
using plat::widgets::mrCancel;
using plat::widgets::mrOk;
using plat::widgets::ShowMessage;
using plat::widgets::TActionList;
using plat::widgets::TForm;

// A dialog with an OK button (result OK), a handler that may refuse (Cancel,
// after a message box), a panel with a label and a check box, and two pages.
class TSampleForm : public TForm {
 public:
  TSampleForm() : TForm("SampleForm") {
    setWindowTitle("Sample");
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QWidget(this);
    panel->setObjectName("pnlMain");
    auto* inner = new QVBoxLayout(panel);
    auto* label = new QLabel("Name", panel);
    label->setObjectName("lblName");
    inner->addWidget(label);
    auto* check = new QCheckBox("Remember", panel);
    check->setObjectName("chkRemember");
    inner->addWidget(check);
    layout->addWidget(panel);
    auto* pages = new QTabWidget(this);
    pages->setObjectName("pgcPages");
    auto* first = new QWidget;
    first->setObjectName("tabFirst");
    auto* box = new QGroupBox("Group", first);
    box->setObjectName("grpBox");
    pages->addTab(first, "First");
    layout->addWidget(pages);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("btnOK");
    layout->addWidget(ok);
    SetButtonModalResult(ok, mrOk);
    QObject::connect(ok, &QPushButton::clicked, this, Guard(ok, [this] {
                       if (Refuse) {
                         ShowMessage("Refused");
                         SetModalResult(mrCancel);
                       }
                       if (Throw) throw std::runtime_error("broken handler");
                     }));
    Actions = new TActionList("alMain", this);
    Actions->AddAction("actGo", "Go");
  }
  bool Refuse = false;
  bool Throw = false;
  int Shown = 0;
  TActionList* Actions;

 protected:
  void FormShow() override { ++Shown; }
};

}  // namespace plxtest
