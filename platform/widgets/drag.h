#pragma once
// Drag and drop inside the program. A drag carries a drag object that names
// the control it started from (a list view, a run-time panel) and may show
// images of its own beside the cursor; the window system's drag loop (QDrag)
// moves it. Places of drops answer, for every move, whether they accept the
// drag at that point; the place a drop lands on takes it once the loop has
// ended and the images are hidden, so its handler may show a modal window.
//
// A drop place never lets a drag pass through to its parent: a control that
// refuses refuses for the controls below it too.

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;

namespace plat::widgets {

// Images of a drag: one of them is shown at the cursor (its top-left corner
// at the cursor's hot spot), above every window and transparent to the
// mouse, from BeginDrag to EndDrag.
class TDragImageList {
 public:
  TDragImageList();
  ~TDragImageList();
  TDragImageList(const TDragImageList&) = delete;
  TDragImageList& operator=(const TDragImageList&) = delete;

  int Add(const QPixmap& Image);
  int Count() const { return static_cast<int>(FImages.size()); }
  const QPixmap& Image(int Index) const { return FImages.at(static_cast<std::size_t>(Index)); }
  // The image shown while dragging (0 until set).
  void SetDragImage(int Index);
  int DragImage() const { return FCurrent; }

  void BeginDrag(const QPoint& ScreenPos);
  void DragMove(const QPoint& ScreenPos);
  void EndDrag();
  bool Dragging() const;

 private:
  friend bool ExecDrag(class TDragObject& Object);
  // Hides the image at once (the drag is over).
  void Close();

  std::vector<QPixmap> FImages;
  int FCurrent = 0;
  bool FDragging = false;
  std::unique_ptr<QLabel> FWindow;
};

// What a drag carries: the control it started from.
class TDragObject {
 public:
  explicit TDragObject(QWidget* Control) : FControl(Control) {}
  virtual ~TDragObject() = default;
  TDragObject(const TDragObject&) = delete;
  TDragObject& operator=(const TDragObject&) = delete;

  QWidget* Control() const { return FControl.data(); }
  // The images shown beside the cursor; nullptr for none. Asked once, when
  // the drag starts.
  virtual TDragImageList* GetDragImages() { return nullptr; }
  // Every move of the drag over a place (and when it leaves one): whether
  // the place under the cursor accepts a drop, and the cursor's position on
  // the screen. The cursor itself is the window system's.
  virtual void DragMove(bool Accepted, const QPoint& ScreenPos) {
    (void)Accepted;
    (void)ScreenPos;
  }

 private:
  QPointer<QWidget> FControl;
};

// Runs the drag of `Object` and returns once it has ended and the drop (if
// any) was taken: true when a place accepted the drop. An exception of a
// place's handlers reaches the caller after the loop.
bool ExecDrag(TDragObject& Object);
// The drag that runs, or nullptr.
TDragObject* CurrentDrag();

// `Pos` in the coordinates of the place.
using TDragOverEvent = std::function<bool(TDragObject& Source, const QPoint& Pos)>;
using TDragDropEvent = std::function<void(TDragObject& Source, const QPoint& Pos)>;
// Makes `Target` a place of drops. Without OnDragOver it refuses every drag.
// Setting it again replaces the handlers.
void SetDropTarget(QWidget* Target, TDragOverEvent OnDragOver = {}, TDragDropEvent OnDragDrop = {});

}  // namespace plat::widgets

namespace plat::widgets::detail {
// The mime type of the program's own drags.
extern const char* const kDragMimeType;
}  // namespace plat::widgets::detail
