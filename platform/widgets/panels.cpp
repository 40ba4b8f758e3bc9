/*
 * Forwards mouse and paint events of run-time controls to handlers that can be set and replaced at
 * any moment, and wraps Qt's mouse grab and override cursor. The cursor functions share one
 * process-wide flag, so they work as a pair wherever they are called from.
 */
#include "platform/widgets/panels.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace plat::widgets {

TPanel::TPanel(QWidget* Parent, bool Bevel) : QFrame(Parent) {
  if (Bevel) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
  } else {
    setFrameStyle(QFrame::NoFrame);
  }
  setAutoFillBackground(true);
}

void TPanel::SetColor(const QColor& Color) {
  QPalette p = palette();
  p.setColor(QPalette::Window, Color);
  setPalette(p);
  setAutoFillBackground(true);
  update();
}

QColor TPanel::Color() const {
  return palette().color(QPalette::Window);
}

void TPanel::mousePressEvent(QMouseEvent* Event) {
  // The base class ignores the event, which is what lets Qt pass it on to the parent; accepting it
  // below stops that.
  if (!OnMouseDown) return QFrame::mousePressEvent(Event);
  OnMouseDown(Event);
  Event->accept();
}

void TPanel::mouseMoveEvent(QMouseEvent* Event) {
  if (!OnMouseMove) return QFrame::mouseMoveEvent(Event);
  OnMouseMove(Event);
  Event->accept();
}

void TPanel::mouseReleaseEvent(QMouseEvent* Event) {
  if (!OnMouseUp) return QFrame::mouseReleaseEvent(Event);
  OnMouseUp(Event);
  Event->accept();
}

TPaintBox::TPaintBox(QWidget* Parent) : QWidget(Parent) {}

void TPaintBox::paintEvent(QPaintEvent* Event) {
  (void)Event;
  if (!OnPaint) return;
  QPainter canvas(this);
  OnPaint(canvas);
}

void TPaintBox::mousePressEvent(QMouseEvent* Event) {
  // A press of another button clears the flag, so left down, right down, left up is no click.
  FPressed = Event->button() == Qt::LeftButton;
  Event->accept();
}

void TPaintBox::mouseReleaseEvent(QMouseEvent* Event) {
  const bool click =
      FPressed && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint());
  // Cleared before OnClick runs, since that handler may open a loop in which further mouse events
  // arrive here.
  FPressed = false;
  Event->accept();
  if (click && OnClick) OnClick();
}

void SetCapture(QWidget* Control) {
  Control->grabMouse();
}

void ReleaseCapture(QWidget* Control) {
  // Leaves a grab held by another widget alone, so a late or repeated release does no harm to it.
  if (QWidget::mouseGrabber() == Control) Control->releaseMouse();
}

namespace {
bool& ScreenCursorSet() {
  static bool set = false;
  return set;
}
}  // namespace

// Qt stacks override cursors. Changing the top entry instead of pushing another keeps one entry
// here, so two sets followed by one restore bring the normal cursor back.
void SetScreenCursor(Qt::CursorShape Shape) {
  if (ScreenCursorSet()) {
    QApplication::changeOverrideCursor(QCursor(Shape));
  } else {
    QApplication::setOverrideCursor(QCursor(Shape));
    ScreenCursorSet() = true;
  }
}

void RestoreScreenCursor() {
  if (!ScreenCursorSet()) return;
  QApplication::restoreOverrideCursor();
  ScreenCursorSet() = false;
}

}  // namespace plat::widgets
