/*
 * Shows a small frameless window with a message and a marquee bar while work runs on the same
 * thread, optionally with a Cancel button. RunCancelable opens a TProgressScope, installs call
 * limits and runs the work; the limits' step callback pumps events, so a click can set FCancelled,
 * which the callback turns into a stop request. Scopes may nest: an inner one puts back the outer
 * message, and the outermost hides the window.
 */
#include "desktop/app/progress_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/rtl/call_limits.h"
#include "platform/widgets/controls.h"

TProgressForm::TProgressForm(QWidget* Parent) : TForm(QStringLiteral("ProgressForm"), Parent) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(285, 80);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  pnlBevel = new QFrame(this);
  pnlBevel->setObjectName(QStringLiteral("pnlBevel"));
  pnlBevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlBevel->setLineWidth(2);
  pnlBevel->setGeometry(0, 0, 285, 80);
  auto* layout = new QVBoxLayout(pnlBevel);
  layout->setContentsMargins(12, 8, 12, 8);

  lblMessage = new QLabel(pnlBevel);
  lblMessage->setObjectName(QStringLiteral("lblMessage"));
  QFont f(QStringLiteral("Tahoma"));
  f.setPixelSize(13);
  lblMessage->setFont(f);
  lblMessage->setAlignment(Qt::AlignCenter);
  layout->addWidget(lblMessage);

  auto* row = new QHBoxLayout();
  pb1 = new QProgressBar(pnlBevel);
  pb1->setObjectName(QStringLiteral("pb1"));
  pb1->setRange(0, 0);  // marquee
  pb1->setTextVisible(false);
  pb1->setFixedHeight(16);
  row->addWidget(pb1, 1);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlBevel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setVisible(false);
  row->addWidget(btnCancel);
  layout->addLayout(row);
  // The click just sets a flag; the work learns of it at its next step.
  QObject::connect(btnCancel, &QPushButton::clicked, this,
                   plat::widgets::Guard(btnCancel, [this] { FCancelled = true; }));
}

void TProgressForm::Show(const QString& Msg) {
  lblMessage->setText(Msg);
  if (!isVisible()) {
    plat::widgets::CentreOnScreen(this);
    TForm::Show();
  }
  raise();
  // Lets the window paint before the caller starts work that blocks the event loop.
  QApplication::processEvents();
}

void TProgressForm::SetMessage(const QString& Msg) {
  lblMessage->setText(Msg);
  lblMessage->repaint();
  QApplication::processEvents();
}

QString TProgressForm::Message() const {
  return lblMessage->text();
}

void TProgressForm::SetCancelable(bool Cancelable) {
  // Clears a press left over from an earlier run, which would otherwise stop the new one at its
  // first step.
  if (Cancelable) FCancelled = false;
  btnCancel->setVisible(Cancelable);
}

bool TProgressForm::RunCancelable(const QString& Msg, const std::function<void()>& Work) {
  // Modality takes effect when the window is shown; a window shown already
  // (a nested showing) keeps its own and gets its Cancel button back as it
  // was.
  struct TRestore {
    TProgressForm& Form;
    bool Modal;
    bool Cancelable;
    // Runs after the TProgressScope inside the try block has ended, so on the outermost showing
    // the window is already hidden when its modality is reset.
    ~TRestore() {
      if (Modal)
        Form.setWindowModality(Qt::NonModal);
      else
        Form.btnCancel->setVisible(Cancelable);
    }
  } restore{*this, !isVisible(), !btnCancel->isHidden()};
  // Must come before TProgressScope shows the window, as Qt applies a modality change at the next
  // show.
  if (restore.Modal) setWindowModality(Qt::ApplicationModal);
  std::atomic<bool> stop{false};
  try {
    // The button is up before the window paints: a press at once counts.
    SetCancelable(true);
    TProgressScope scope(*this, Msg);
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    plat::CallLimits limits;
    limits.Stop = &stop;
    limits.OnStep = [this, &stop, &sinceEvents] {
      // Pumping events at each step would slow the work, so it waits for the interval; the cancel
      // flag below is still checked at each step.
      if (sinceEvents.elapsed() >= StepIntervalMs) {
        QApplication::processEvents();
        sinceEvents.restart();
      }
      if (FCancelled) stop = true;
    };
    // Declared last so that it is destroyed first, while the timer and stop flag its callback
    // refers to still exist.
    const plat::CallScope call(std::move(limits));
    Work();
  } catch (const plat::ECancelled&) {
    // With stop unset, the cancellation did not come from this form's button, so it passes on to
    // the caller.
    if (!stop) throw;
    return false;
  }
  // Work may have taken the stop as a failure of its own (a report's
  // preparation does).
  return !stop;
}

// The visibility and message are saved in the initialisers, before Show replaces both.
TProgressScope::TProgressScope(TProgressForm& Form, const QString& Msg)
    : FForm(Form), FWasVisible(Form.isVisible()), FOldMessage(Form.Message()) {
  FForm.Show(Msg);
}

TProgressScope::~TProgressScope() {
  if (FWasVisible) {
    FForm.SetMessage(FOldMessage);
  } else {
    // Takes the button away so that a later plain Show appears without it.
    FForm.SetCancelable(false);
    FForm.hide();
  }
}
