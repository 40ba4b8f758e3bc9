#include "platform/widgets/drag.h"

#include <QtGui/qguiapplication_platform.h>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <exception>

#include "platform/widgets/window_hooks.h"

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace plat::widgets {

namespace detail {
const char* const kDragMimeType = "application/x-pellandrix-drag";
}

namespace {

const char* const kPlaceProperty = "plxDropPlace";

class TDropPlace;

// The drag that runs: which place answered last and how, and the place that
// took the drop.
struct TDragState {
  TDragObject* Object = nullptr;
  TDragImageList* Images = nullptr;
  QPointer<TDropPlace> Answered;
  bool Accepted = false;
  QPointer<TDropPlace> Dropped;
  QPoint DropPos;
  std::exception_ptr Error;
};

TDragState*& Current() {
  static TDragState* state = nullptr;
  return state;
}

bool OurDrag(const QMimeData* Data) {
  return Current() != nullptr && Data != nullptr && Data->hasFormat(detail::kDragMimeType);
}

// The event filter that makes a widget a place of drops.
class TDropPlace : public QObject {
 public:
  TDropPlace(QWidget* Target, TDragOverEvent OnDragOver, TDragDropEvent OnDragDrop)
      : QObject(Target),
        FTarget(Target),
        FOnDragOver(std::move(OnDragOver)),
        FOnDragDrop(std::move(OnDragDrop)) {}

  void SetHandlers(TDragOverEvent OnDragOver, TDragDropEvent OnDragDrop) {
    FOnDragOver = std::move(OnDragOver);
    FOnDragDrop = std::move(OnDragDrop);
  }

  void TakeDrop(TDragObject& Source, const QPoint& Pos) {
    if (FOnDragDrop) FOnDragDrop(Source, Pos);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched != FTarget) return false;
    switch (Event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(Event);
        if (!OurDrag(e->mimeData())) return false;
        const QPoint pos = e->position().toPoint();
        const bool accepted = Ask(pos);
        TDragState& s = *Current();
        s.Answered = this;
        s.Accepted = accepted;
        const QPoint screen = FTarget->mapToGlobal(pos);
        s.Object->DragMove(accepted, screen);
        if (s.Images != nullptr) s.Images->DragMove(screen);
        // Accepted either way, so the drag goes no further up; a refusal
        // is the ignore action, which the window system shows.
        e->setDropAction(accepted ? Qt::MoveAction : Qt::IgnoreAction);
        e->accept();
        return true;
      }
      case QEvent::DragLeave:
        if (TDragState* s = Current(); s != nullptr && s->Answered == this) {
          s->Accepted = false;
          s->Object->DragMove(false, QCursor::pos());
        }
        return false;
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(Event);
        if (!OurDrag(e->mimeData())) return false;
        TDragState& s = *Current();
        if (s.Answered == this && s.Accepted) {
          s.Dropped = this;
          s.DropPos = e->position().toPoint();
          e->setDropAction(Qt::MoveAction);
        } else {
          e->setDropAction(Qt::IgnoreAction);
        }
        e->accept();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  bool Ask(const QPoint& Pos) {
    TDragState& s = *Current();
    if (!FOnDragOver || s.Error) return false;
    try {
      return FOnDragOver(*s.Object, Pos);
    } catch (...) {
      // Shown once the drag has ended, not inside the window system's loop.
      s.Error = std::current_exception();
      return false;
    }
  }

  QWidget* FTarget;
  TDragOverEvent FOnDragOver;
  TDragDropEvent FOnDragDrop;
};

// On X11 every window of the program says it takes drops (XdndAware), and
// the window system asks the topmost such window under the cursor: the
// image window, under the cursor as it moves, must not be one.
void NotADropPlace(QWidget* Window) {
#if QT_CONFIG(xcb)
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
  if (c == nullptr) return;
  static const char name[] = "XdndAware";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
  if (atom == nullptr) return;
  // The window the window system shows (the widget's own id may be one it
  // made earlier and replaced).
  xcb_delete_property(c, static_cast<xcb_window_t>(Window->windowHandle()->winId()), atom->atom);
  xcb_flush(c);
  std::free(atom);
#else
  (void)Window;
#endif
}

// The window of the drag images.
class TDragImageWindow : public QLabel {
 public:
  TDragImageWindow()
      : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                            Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
};

}  // namespace

TDragImageList::TDragImageList() = default;
TDragImageList::~TDragImageList() = default;

int TDragImageList::Add(const QPixmap& Image) {
  FImages.push_back(Image);
  return Count() - 1;
}

void TDragImageList::SetDragImage(int Index) {
  if (Index >= 0 && Index < Count()) FCurrent = Index;
  if (Dragging()) FWindow->setPixmap(FImages[static_cast<std::size_t>(FCurrent)]);
}

void TDragImageList::BeginDrag(const QPoint& ScreenPos) {
  if (FImages.empty()) return;
  if (!FWindow) FWindow = std::make_unique<TDragImageWindow>();
  FDragging = true;
  const QPixmap& image = FImages[static_cast<std::size_t>(FCurrent)];
  FWindow->setPixmap(image);
  FWindow->resize(image.size());
  FWindow->move(ScreenPos);
  if (!FWindow->isVisible()) {
    FWindow->show();
    NotADropPlace(FWindow.get());
  }
}

void TDragImageList::DragMove(const QPoint& ScreenPos) {
  if (Dragging() && FWindow->pos() != ScreenPos) FWindow->move(ScreenPos);
}

// An image drag ended and begun again at once (another image) keeps its
// window on the screen instead of hiding and showing it again while the
// window system's drag runs.
void TDragImageList::EndDrag() {
  FDragging = false;
  if (FWindow)
    QTimer::singleShot(0, FWindow.get(), [this] {
      if (!FDragging) FWindow->hide();
    });
}

void TDragImageList::Close() {
  FDragging = false;
  if (FWindow) FWindow->hide();
}

bool TDragImageList::Dragging() const {
  return FDragging && FWindow;
}

TDragObject* CurrentDrag() {
  return Current() != nullptr ? Current()->Object : nullptr;
}

bool ExecDrag(TDragObject& Object) {
  if (Current() != nullptr) return false;  // one drag at a time
  TDragState state;
  state.Object = &Object;
  Current() = &state;
  struct TEnd {
    TDragState& State;
    ~TEnd() {
      if (State.Images != nullptr) State.Images->Close();
      Current() = nullptr;
    }
  } end{state};
  state.Images = Object.GetDragImages();
  if (state.Images != nullptr) state.Images->BeginDrag(QCursor::pos());

  TWindowHooks* hooks = WindowHooks();
  if (hooks == nullptr || !hooks->RunDrag(Object)) {
    QObject* owner = Object.Control();
    QPointer<QDrag> drag = new QDrag(owner != nullptr ? owner : qApp);
    auto* data = new QMimeData;
    data->setData(detail::kDragMimeType, {});
    drag->setMimeData(data);
    // The images are the drag object's own; the window system shows none.
    QPixmap none(1, 1);
    none.fill(Qt::transparent);
    drag->setPixmap(none);
    QTimer follow;
    if (state.Images != nullptr) {
      QObject::connect(&follow, &QTimer::timeout,
                       [&state] { state.Images->DragMove(QCursor::pos()); });
      follow.start(15);
    }
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    if (drag) drag->deleteLater();
  }

  if (state.Images != nullptr) state.Images->Close();
  if (state.Error) std::rethrow_exception(state.Error);
  if (!state.Dropped) return false;
  state.Dropped->TakeDrop(Object, state.DropPos);
  return true;
}

void SetDropTarget(QWidget* Target, TDragOverEvent OnDragOver, TDragDropEvent OnDragDrop) {
  auto* place = dynamic_cast<TDropPlace*>(Target->property(kPlaceProperty).value<QObject*>());
  if (place != nullptr) {
    place->SetHandlers(std::move(OnDragOver), std::move(OnDragDrop));
    return;
  }
  place = new TDropPlace(Target, std::move(OnDragOver), std::move(OnDragDrop));
  Target->setProperty(kPlaceProperty, QVariant::fromValue<QObject*>(place));
  Target->installEventFilter(place);
  Target->setAcceptDrops(true);
}

}  // namespace plat::widgets
