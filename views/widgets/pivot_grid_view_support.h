#pragma once
// What the parts of the pivot grid control share (pivot_grid_view.cpp and
// its pivot_grid_view_*.cpp by section): the sizes of the fold button, the
// column border's grip and a field button's drop-down, the Qt font of an
// engine font, and which header nodes fold.

#include <QFont>
#include <QString>

#include "engine/cube/base/types.h"
#include "platform/gfx/font.h"
#include "views/grid/pivot_grid.h"

namespace views::widgets::detail {

using views::grid::HeaderBlock;
using views::grid::HeaderCell;

constexpr int kFoldBox = 9;
// How near a column border the mouse grips it.
constexpr int kBorderGrip = 3;
// The drop-down part at the right of a field button.
constexpr int kDropDown = 14;

// An engine font over the grid's own: its face, size and style where it has them.
inline QFont ToQFont(const plat::gfx::Font& AFont, const QFont& ABase) {
  QFont f = ABase;
  if (!AFont.Name().empty()) f.setFamily(QString::fromStdString(AFont.Name()));
  if (AFont.Size() > 0) f.setPointSize(AFont.Size());
  f.setBold((AFont.Style() & plat::gfx::fsBold) != 0);
  f.setItalic((AFont.Style() & plat::gfx::fsItalic) != 0);
  f.setUnderline((AFont.Style() & plat::gfx::fsUnderline) != 0);
  f.setStrikeOut((AFont.Style() & plat::gfx::fsStrikeOut) != 0);
  return f;
}

// A header node that folds or unfolds (its button before the text).
inline bool Foldable(const HeaderCell& ACell) {
  if (ACell.IsTotal() || ACell.IsMeasureCaption() || ACell.NodeLevel < 0) return false;
  return ACell.Properties.Contains(pca_Expanded) || ACell.Properties.Contains(pca_Collapsed);
}

}  // namespace views::widgets::detail
