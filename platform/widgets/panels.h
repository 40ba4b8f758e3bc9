#pragma once
// Controls that windows make while they run: panels with a colour, a tag and
// mouse handlers of their own, a paint box that something else paints, and
// the mouse capture and screen cursor that a move or resize with the mouse
// holds while it runs.

#include <QColor>
#include <QFrame>
#include <QWidget>
#include <functional>
#include <string>

class QMouseEvent;
class QPainter;

namespace plat::widgets {

using TMouseEvent = std::function<void(QMouseEvent* Event)>;

// A panel: its own background colour (no parent background), an optional
// raised bevel, a tag, and mouse handlers bound at run time. A mouse event
// with no handler goes on to the parent.
class TPanel : public QFrame {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* Parent, bool Bevel = true);

  void SetColor(const QColor& Color);
  QColor Color() const;
  int Tag = 0;
  // Text that names what the panel shows (a table, a column).
  std::string Hint;

  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseMove;
  TMouseEvent OnMouseUp;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
};

// A control without a picture of its own: OnPaint draws it each time it is
// painted; a left click (press and release inside) runs OnClick.
class TPaintBox : public QWidget {
  Q_OBJECT

 public:
  explicit TPaintBox(QWidget* Parent);

  std::function<void(QPainter& Canvas)> OnPaint;
  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  bool FPressed = false;
};

// Every mouse event goes to `Control` until the capture is released.
void SetCapture(QWidget* Control);
void ReleaseCapture(QWidget* Control);

// The cursor of the whole screen, over every control, until restored.
void SetScreenCursor(Qt::CursorShape Shape);
void RestoreScreenCursor();

}  // namespace plat::widgets
