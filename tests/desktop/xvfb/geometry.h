#pragma once
// What the Xvfb window programs write for xdotool: screen rectangles of
// controls and JSON texts, and the geometry file written whole (a temporary
// file renamed into place, so the driving script never reads half of it).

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

inline void WriteGeometryFile(const std::string& Folder, const std::string& Text) {
  const std::string path = Folder + "geometry.json";
  std::ofstream(path + ".tmp") << Text;
  plat::RenameFile(path + ".tmp", path);
}

}  // namespace plxtest
