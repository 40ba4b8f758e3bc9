#pragma once
// What the Xvfb window programs write for xdotool: screen rectangles of
// controls and JSON texts, and the geometry file written whole (a temporary
// file renamed into place, so the driving script never reads half of it).

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QWidget>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/paths.h"

namespace plxtest {

inline std::string Json(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// [left, top, width, height] on the screen.
inline std::string Rect(const QWidget* w, const QRect& r) {
  const QPoint at = w->mapToGlobal(r.topLeft());
  std::ostringstream s;
  s << "[" << at.x() << ", " << at.y() << ", " << r.width() << ", " << r.height() << "]";
  return s.str();
}

inline std::string Rect(const QWidget* w) {
  return Rect(w, w->rect());
}

// A window the user works in now (a modal window, an open menu or list):
// {"name": objectName, "rect": ..., "controls": {name: rect}, "texts": {name:
// current text of a drop-down}, "items": {text: rect} of its visible lists
// and menu entries}; null without one.
inline std::string WindowControls(const QWidget* AWindow) {
  if (AWindow == nullptr || !AWindow->isVisible()) return "null";
  std::ostringstream s, controls, texts, items;
  const char* sep = "";
  const char* textSep = "";
  const char* itemSep = "";
  for (const QWidget* w : AWindow->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (!w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_"))) {
      controls << sep << Json(w->objectName().toStdString()) << ": " << Rect(w);
      sep = ", ";
      if (const auto* box = qobject_cast<const QComboBox*>(w)) {
        texts << textSep << Json(w->objectName().toStdString()) << ": "
              << Json(box->currentText().toStdString());
        textSep = ", ";
      }
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(w); view && view->model()) {
      for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
        const QModelIndex index = view->model()->index(r, 0, view->rootIndex());
        const QRect at = view->visualRect(index);
        if (at.isEmpty() || !view->viewport()->rect().intersects(at)) continue;
        items << itemSep << Json(index.data().toString().toStdString()) << ": "
              << Rect(view->viewport(), at);
        itemSep = ", ";
      }
    }
  }
  if (const auto* menu = qobject_cast<const QMenu*>(AWindow)) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      items << itemSep << Json(a->text().toStdString()) << ": "
            << Rect(AWindow, menu->actionGeometry(a));
      itemSep = ", ";
    }
  }
  s << "{\"name\": " << Json(AWindow->objectName().toStdString()) << ", \"rect\": " << Rect(AWindow)
    << ", \"controls\": {" << controls.str() << "}, \"texts\": {" << texts.str()
    << "}, \"items\": {" << items.str() << "}}";
  return s.str();
}

inline void WriteGeometryFile(const std::string& Folder, const std::string& Text) {
  const std::string path = Folder + "geometry.json";
  std::ofstream(path + ".tmp") << Text;
  plat::RenameFile(path + ".tmp", path);
}

}  // namespace plxtest
