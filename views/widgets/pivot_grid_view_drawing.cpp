// The pivot grid control's drawing: the field bands, the corner, the headers,
// the data cells in their zone styles under the highlight rules of their
// measure, the field buttons and a field being dragged; only what is in view.

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>
#include <exception>
#include <vector>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measure_field.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/highlights.h"
#include "engine/slice/rules/theme_style.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/gfx/bitmap.h"
#include "platform/widgets/picture.h"
#include "views/widgets/pivot_grid_view.h"
#include "views/widgets/pivot_grid_view_support.h"

namespace views::widgets {

using namespace detail;

namespace {

// Grid lines: $808080.
const QColor kLineColor(128, 128, 128);

// The drop-down of a field that filters some of its values.
const QColor kFilteredColor(0, 0, 200);

// clNone and clDefault name no colour of their own, so the caller's fallback stands in; other
// values go through ColorToRGB before they are split into channels.
QColor ToQColor(plat::gfx::Color AColor, const QColor& AFallback) {
  if (AColor == plat::gfx::clNone || AColor == plat::gfx::clDefault) return AFallback;
  const plat::gfx::Color c = plat::gfx::ColorToRGB(AColor);
  return QColor(plat::gfx::GetRValue(c), plat::gfx::GetGValue(c), plat::gfx::GetBValue(c));
}

// Vertically the text is centred in every case; an alignment other than right or centre counts as
// left.
Qt::Alignment ToQAlign(TAlignment AAlign) {
  switch (AAlign) {
    case taRightJustify:
      return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// A text cut with an ellipsis where it is wider than the room.
QString Fitted(const QString& AText, const QFont& AFont, int AWidth) {
  const QFontMetrics metrics(AFont);
  if (metrics.horizontalAdvance(AText) <= AWidth) return AText;
  // Callers pass a cell's width less its margins, which can fall below zero: a cell 4 pixels wide
  // less 3 on both sides gives -2, taken here as 0.
  return metrics.elidedText(AText, Qt::ElideRight, std::max(0, AWidth));
}

}  // namespace

void TPivotGridView::paintEvent(QPaintEvent* Event) {
  // Makes up for a rebuild that failed inside a slice change. It runs before the painter is
  // opened, and a second failure leaves no grid, so the paint shows just the bands, the corner and
  // the buttons until the slice changes again.
  if (FRebuildPending && FSlice != nullptr) {
    try {
      Rebuild();
    } catch (const std::exception&) {
      FGrid.reset();
    }
  }
  QPainter p(viewport());
  Render(p, Event->rect());
}

int TPivotGridView::Render(QPainter& P, const QRect& Clip) {
  const QRect all = viewport()->rect();
  // A null rectangle asks for the whole viewport; any other is cut to it, so the visible ranges
  // worked out from it stay within the window.
  const QRect clip = Clip.isNull() ? all : Clip.intersected(all);
  P.save();
  P.setClipRect(clip);
  P.fillRect(clip, palette().color(QPalette::Base));
  // Two bands of this height stand above the grid, filter over columns. With a band of 24 the
  // lines fall on rows 23 and 47, and the grid starts at 48.
  const int band = BandHeight();
  const QColor areaFill = ToQColor(ZoneStyle(pzFieldArea).FillColor(), QColor(236, 236, 236));
  const QColor areaText = ToQColor(ZoneStyle(pzFieldArea).TextColor(), Qt::darkGray);
  // The field areas.
  P.fillRect(QRect(0, 0, all.width(), 2 * band), areaFill);
  P.setPen(kLineColor);
  P.drawLine(0, band - 1, all.width(), band - 1);
  P.drawLine(0, 2 * band - 1, all.width(), 2 * band - 1);
  P.setPen(areaText);
  // An area without a button shows a hint in place of its fields.
  const auto hasButtons = [this](TArea AArea) {
    return std::any_of(FButtons.begin(), FButtons.end(),
                       [AArea](const TFieldButton& b) { return b.Area == AArea; });
  };
  if (!hasButtons(TArea::Filter))
    P.drawText(QRect(6, 0, all.width() - 12, band), Qt::AlignLeft | Qt::AlignVCenter,
               tr("Drop Filter Fields Here"));
  if (!hasButtons(TArea::Columns))
    P.drawText(QRect(DataLeft() + 6, band, all.width() - DataLeft() - 12, band),
               Qt::AlignLeft | Qt::AlignVCenter, tr("Drop Column Fields Here"));
  // The corner.
  const int gridTop = 2 * band;
  const QRect corner(0, gridTop, DataLeft(), CornerHeight());
  P.fillRect(corner, ToQColor(ZoneStyle(pzHeader).FillColor(), QColor(240, 240, 240)));
  P.setPen(kLineColor);
  // With a one-pixel pen drawRect reaches one pixel beyond the rectangle's right and bottom, so
  // the rectangle is made smaller by one to keep the frame inside the fill. The other frames here
  // do the same.
  P.drawRect(corner.adjusted(0, 0, -1, -1));
  if (FGrid != nullptr) {
    P.setPen(ToQColor(ZoneStyle(pzHeader).TextColor(), Qt::black));
    const std::int32_t hc = FGrid->HeaderCols();
    // Stops before the last header row, which is left to the row fields' buttons or their hint:
    // with 3 header rows, captions are drawn for rows 0 and 1. Without header columns there is no
    // column hc - 1 to ask for.
    for (std::int32_t r = 0; r + 1 < FGrid->HeaderRows() && hc > 0; ++r) {
      const QString text = QString::fromStdString(FGrid->CornerCaption(r, hc - 1));
      const QRect cell(0, gridTop + FHeaderRowOffsets[static_cast<std::size_t>(r)], DataLeft() - 4,
                       FHeaderRowOffsets[static_cast<std::size_t>(r) + 1] -
                           FHeaderRowOffsets[static_cast<std::size_t>(r)]);
      P.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, text);
    }
  }
  if (!hasButtons(TArea::Rows)) {
    P.setPen(areaText);
    // Measured up from DataTop, so the hint sits at the bottom of the corner however many header
    // rows there are.
    const QRect lastRow(corner.left() + 4, DataTop() - BandHeight(), corner.width() - 8,
                        BandHeight());
    P.drawText(
        lastRow, Qt::AlignLeft | Qt::AlignVCenter,
        fontMetrics().elidedText(tr("Drop Row Fields Here"), Qt::ElideRight, lastRow.width()));
  }
  int cells = 0;
  // DrawHeaders and DrawData use FGrid without a test, so this check has to stay in front of them;
  // without a grid the count remains 0.
  if (FGrid != nullptr) {
    DrawHeaders(P, true, clip);
    DrawHeaders(P, false, clip);
    cells = DrawData(P, clip);
  }
  // Drawn after the headers and the corner, which would otherwise paint over the row fields'
  // buttons; the dragged field comes last, to lie on top of everything.
  DrawButtons(P);
  if (FDragging) DrawDrag(P);
  P.restore();
  FPaintedCells = cells;
  return cells;
}

// Serves both header blocks. Positions run along the scrolled direction (FColOffsets or
// FRowOffsets), levels across it, where nothing scrolls. Needs FGrid and the offsets of the
// current layout.
void TPivotGridView::DrawHeaders(QPainter& P, bool Columns, const QRect& Clip) {
  const HeaderBlock& block = Columns ? FGrid->ColumnHeader() : FGrid->RowHeader();
  const std::vector<std::int64_t>& offsets = Columns ? FColOffsets : FRowOffsets;
  const int gridTop = 2 * BandHeight();
  const QRect area =
      Columns ? QRect(DataLeft(), gridTop, viewport()->width() - DataLeft(), CornerHeight())
              : QRect(0, DataTop(), DataLeft(), viewport()->height() - DataTop());
  const QRect visible = area.intersected(Clip);
  if (visible.isEmpty() || block.Positions() == 0) return;
  const std::int64_t scroll =
      Columns ? horizontalScrollBar()->value() : verticalScrollBar()->value();
  // Turns viewport pixels into pixels of the scrolled axis: with DataLeft 120, a visible left of
  // 150 and a scroll of 300, the range starts at 330. The end is exclusive.
  const std::int64_t from =
      Columns ? visible.left() - DataLeft() + scroll : visible.top() - DataTop() + scroll;
  const std::int64_t to = from + (Columns ? visible.width() : visible.height());
  int first = 0, last = 0;
  VisibleRange(offsets, from, to, first, last);
  P.save();
  P.setClipRect(visible);
  const QColor fill = ToQColor(ZoneStyle(pzHeader).FillColor(), QColor(240, 240, 240));
  const QColor totalFill = ToQColor(ZoneStyle(pzTotalHeader).FillColor(), QColor(232, 232, 216));
  const QFont font = ToQFont(ZoneStyle(pzHeader).Font(), this->font());
  const QFont totalFont = ToQFont(ZoneStyle(pzTotalHeader).Font(), this->font());
  const QColor text = ToQColor(ZoneStyle(pzHeader).TextColor(), Qt::black);
  const std::vector<int>& levelOffsets = Columns ? FHeaderRowOffsets : FHeaderColOffsets;
  for (std::int32_t l = 0; l < block.Levels(); ++l) {
    for (std::int32_t p = first; p < last;) {
      const HeaderCell* cell = block.CellAt(l, p);
      if (cell == nullptr) {
        ++p;
        continue;
      }
      // Jumps past the whole span before the level test, so that the skip below also moves on. A
      // cell at position 2 with span 5, met first at position 4, is drawn once from its true
      // start, and the loop goes on at 7.
      p = cell->Position + cell->PositionSpan;
      if (cell->Level != l) continue;  // drawn at its first level
      const auto p0 = static_cast<std::size_t>(cell->Position);
      const auto p1 = static_cast<std::size_t>(cell->Position + cell->PositionSpan);
      const auto l0 = static_cast<std::size_t>(cell->Level);
      // A level span that runs past the block ends at the last offset instead of reading beyond
      // it.
      const auto l1 = std::min(static_cast<std::size_t>(cell->Level + cell->LevelSpan),
                               levelOffsets.size() - 1);
      QRect r;
      if (Columns) {
        // Worked out in 64 bits and then cut to one pixel outside the window, since a span in a
        // large slice can lie further off than an int holds. The extra pixel keeps the border of a
        // cut side out of view. QRect takes inclusive corners, hence the -1 on the end.
        const std::int64_t x0 = DataLeft() + offsets[p0] - scroll;
        const std::int64_t x1 = DataLeft() + offsets[p1] - scroll;
        r = QRect(
            QPoint(static_cast<int>(std::max<std::int64_t>(x0, -1)), gridTop + levelOffsets[l0]),
            QPoint(static_cast<int>(std::min<std::int64_t>(x1, viewport()->width() + 1)) - 1,
                   gridTop + levelOffsets[l1] - 1));
      } else {
        // The same cut as for the columns, with the vertical scroll and the viewport's height.
        const std::int64_t y0 = DataTop() + offsets[p0] - scroll;
        const std::int64_t y1 = DataTop() + offsets[p1] - scroll;
        r = QRect(
            QPoint(levelOffsets[l0], static_cast<int>(std::max<std::int64_t>(y0, -1))),
            QPoint(levelOffsets[l1] - 1,
                   static_cast<int>(std::min<std::int64_t>(y1, viewport()->height() + 1)) - 1));
      }
      const bool total = cell->IsTotal();
      P.fillRect(r, total ? totalFill : fill);
      P.setPen(kLineColor);
      P.drawRect(r.adjusted(0, 0, -1, -1));
      // The text stays in the part of the span in view.
      QRect textRect = r.intersected(visible).adjusted(3, 0, -3, 0);
      const QRect fold = FoldButtonRect(*cell, Columns);
      if (!fold.isEmpty()) {
        P.fillRect(fold, Qt::white);
        P.drawRect(fold.adjusted(0, 0, -1, -1));
        const QPoint c = fold.center();
        P.setPen(Qt::black);
        // The bar alone is a minus, on an unfolded node; a folded one gets the upright too and
        // shows a plus.
        P.drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
        if (cell->Properties.Contains(pca_Collapsed))
          P.drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
        // Moves the text clear of the fold button; the width it is fitted to shrinks with it.
        textRect.setLeft(fold.right() + 4);
      }
      const QFont& cellFont = total ? totalFont : font;
      P.setFont(cellFont);
      P.setPen(text);
      P.drawText(textRect, ToQAlign(cell->Alignment) | Qt::TextSingleLine,
                 Fitted(QString::fromStdString(cell->Text), cellFont, textRect.width()));
    }
  }
  P.restore();
}

// Draws the cells that overlap the clip and returns how many, counting those whose text is empty
// or suppressed by a rule.
int TPivotGridView::DrawData(QPainter& P, const QRect& Clip) {
  const QRect area(DataLeft(), DataTop(), viewport()->width() - DataLeft(),
                   viewport()->height() - DataTop());
  const QRect visible = area.intersected(Clip);
  if (visible.isEmpty() || !FGrid->HasData()) return 0;
  const std::int64_t sx = horizontalScrollBar()->value();
  const std::int64_t sy = verticalScrollBar()->value();
  int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  // QRect's right and bottom are inclusive while VisibleRange wants an exclusive end, hence the +
  // 1: an area from 0 that is 100 wide has right 99 and ends at 100.
  VisibleRange(FColOffsets, visible.left() - DataLeft() + sx, visible.right() + 1 - DataLeft() + sx,
               c0, c1);
  VisibleRange(FRowOffsets, visible.top() - DataTop() + sy, visible.bottom() + 1 - DataTop() + sy,
               r0, r1);
  P.save();
  P.setClipRect(visible);
  struct TZoneLook {
    QColor Fill, Text;
    QFont Font;
  };
  // Colours and fonts are converted once per paint, not per cell. Index 0 is data, 1 total and 2
  // grand total, the numbers that zone takes below.
  TZoneLook looks[3];
  const TPivotZone zones[3] = {pzData, pzTotal, pzGrandTotal};
  for (int i = 0; i < 3; ++i) {
    const TplxCustomThemeStyle& s = ZoneStyle(zones[i]);
    looks[i] = {ToQColor(s.FillColor(), Qt::white), ToQColor(s.TextColor(), Qt::black),
                ToQFont(s.Font(), font())};
  }
  // FSlice needs no test here, because Rebuild and the slice link drop FGrid whenever the slice
  // goes, and Render draws no data without FGrid.
  const TplxMeasuresContainer& measures = *FSlice->MeasuresContainer();
  int painted = 0;
  for (int r = r0; r < r1; ++r) {
    for (int c = c0; c < c1; ++c) {
      const QRect rect = DataCellRect(c, r);
      const TplxMeasureCell cell = FGrid->DataCell(c, r);
      // The grand total is asked first, so a cell marked as both takes the grand total's look.
      const int zone = cell.IsGrandTotal ? 2 : cell.IsTotal ? 1 : 0;
      QColor fillColor = looks[zone].Fill;
      QColor textColor = looks[zone].Text;
      const QFont* font = &looks[zone].Font;
      // Declared outside the branch that fills it, because font may point to it until the text is
      // drawn.
      QFont ruledFont;
      QRect textRect = rect.adjusted(3, 0, -3, 0);
      bool drawText = true;
      // A cell whose measure index is outside the container has no rules and keeps the plain zone
      // look.
      TplxCustomHighlights* rules =
          cell.MeasureIndex >= 0 && cell.MeasureIndex < measures.GetCount()
              ? measures.GetMeasure(cell.MeasureIndex)->Highlights()
              : nullptr;
      if (rules != nullptr && rules->Count() > 0) {
        // The zone's style with the rules' styles laid over it.
        TplxCustomThemeStyle style;
        // The rules work on a fresh copy for this cell; laid on the zone's own style, they would
        // carry over to the cells after it.
        style.Assign(ZoneStyle(zones[zone]));
        // Lays the rules' styles into the copy and hands back the rules that draw. Where the
        // result names no colour, the zone's colour stays.
        std::vector<TplxGraphicHighlight*> drawing = plxApplyHighlights(*rules, cell, style);
        fillColor = ToQColor(style.FillColor(), fillColor);
        textColor = ToQColor(style.TextColor(), textColor);
        ruledFont = ToQFont(style.Font(), *font);
        font = &ruledFont;
        P.fillRect(rect, fillColor);
        const bool gradient = style.GradientDirection() != tgdNone;
        // The picture is one pixel smaller than the cell both ways, leaving the right and bottom
        // edges to the grid lines: a cell of 80 by 20 gets a picture of 79 by 19. Cells of 2
        // pixels or less are left with the fill.
        if ((gradient || !drawing.empty()) && rect.width() > 2 && rect.height() > 2) {
          plat::gfx::Bitmap picture(
              rect.width() - 1, rect.height() - 1,
              plat::gfx::RGB(fillColor.red(), fillColor.green(), fillColor.blue()));
          plat::gfx::Rect inner{0, 0, picture.Width(), picture.Height()};
          // The gradient goes in first, so that bars and icons lie over it.
          if (gradient) style.DrawBackground(picture.GetCanvas(), inner);
          bool drawImage = true;
          // The grid has no zoom: rules draw at 100 percent.
          plxDrawHighlights(drawing, picture.GetCanvas(), 100, inner, cell, drawImage, drawText);
          P.drawImage(rect.topLeft(), plat::widgets::ToImage(picture));
          // Read after the rules have drawn, so that room they take off the left of inner moves
          // the text: a Left of 16 starts it 19 pixels into the cell, and a Left of 0 at the usual
          // 3.
          textRect.setLeft(rect.left() + inner.Left + 3);
        }
      } else {
        P.fillRect(rect, fillColor);
      }
      P.setPen(kLineColor);
      // A cell draws its right and bottom lines alone; the left and top ones come from its
      // neighbours or the headers, so no line is doubled.
      P.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
      P.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
      if (drawText && !cell.StrValue.empty()) {
        P.setFont(*font);
        P.setPen(textColor);
        P.drawText(textRect, ToQAlign(cell.Alignment) | Qt::TextSingleLine,
                   Fitted(QString::fromStdString(cell.StrValue), *font, textRect.width()));
      }
      ++painted;
    }
  }
  P.restore();
  return painted;
}

void TPivotGridView::DrawButtons(QPainter& P) {
  const TplxCustomThemeStyle& s = ZoneStyle(pzFieldButton);
  const QColor fill = ToQColor(s.FillColor(), QColor(214, 224, 240));
  const QColor text = ToQColor(s.TextColor(), Qt::black);
  P.setFont(ToQFont(s.Font(), font()));
  for (std::size_t i = 0; i < FButtons.size(); ++i) {
    const TFieldButton& b = FButtons[i];
    // FPressedButton is an index into FButtons, so it holds only as long as the buttons are not
    // laid out anew.
    const bool dragged = FDragging && static_cast<int>(i) == FPressedButton;
    P.fillRect(b.Rect, dragged ? fill.lighter(115) : fill);
    P.setPen(kLineColor);
    P.drawRect(b.Rect.adjusted(0, 0, -1, -1));
    P.setPen(dragged ? Qt::gray : text);
    const QRect dropDown = DropDownRect(b);
    const int right = dropDown.isEmpty() ? b.Rect.right() : dropDown.left() - 1;
    // The 14 pixels kept free at the right hold the sort triangle, which is centred 8 pixels
    // before right and reaches 3 to either side, from right - 11 to right - 5.
    const QRect captionRect(QPoint(b.Rect.left() + 6, b.Rect.top()),
                            QPoint(right - 14, b.Rect.bottom()));
    P.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter,
               Fitted(b.Caption, P.font(), captionRect.width()));
    if (!dropDown.isEmpty()) {
      // The drop-down of the member list; blue while the field filters.
      P.setPen(kLineColor);
      P.drawLine(dropDown.left(), dropDown.top() + 3, dropDown.left(), dropDown.bottom() - 3);
      // Field can be read here because the measures button, the one without a field, has an empty
      // drop-down.
      const bool filtered = b.Field->GetUVFilteredValuesCount() > 0;
      const QPoint c = dropDown.center();
      QPainterPath chevron;
      chevron.moveTo(c.x() - 3, c.y() - 1);
      chevron.lineTo(c.x() + 4, c.y() - 1);
      chevron.lineTo(c.x() + 0.5, c.y() + 3);
      chevron.closeSubpath();
      P.fillPath(chevron, filtered ? kFilteredColor : text);
    }
    // The sort direction of an axis field.
    if (b.Field != nullptr && b.Area != TArea::Filter) {
      // Filter fields stand on no axis and the measures have no field, so neither gets a sort
      // mark.
      TplxAxisContainer* axis =
          b.Area == TArea::Columns ? FSlice->XAxisContainer() : FSlice->YAxisContainer();
      const std::int32_t index = axis->Fields()->FindSliceField(b.Field);
      // A field not found on the axis gets no triangle, and Items is not asked for a negative
      // index.
      if (index >= 0) {
        const bool desc = axis->Fields()->Items(index)->SortDirection() == plsd_Desc;
        const int cx = right - 8, cy = b.Rect.center().y();
        QPainterPath tri;
        // Descending points down, ascending up.
        if (desc) {
          tri.moveTo(cx - 3, cy - 2);
          tri.lineTo(cx + 3, cy - 2);
          tri.lineTo(cx, cy + 2);
        } else {
          tri.moveTo(cx - 3, cy + 2);
          tri.lineTo(cx + 3, cy + 2);
          tri.lineTo(cx, cy - 2);
        }
        P.fillPath(tri, text);
      }
    }
  }
}

void TPivotGridView::DrawDrag(QPainter& P) {
  // Without a pressed button there is nothing to drag, and -1 must not become an index into
  // FButtons.
  if (FPressedButton < 0) return;
  const TFieldButton& b = FButtons[static_cast<std::size_t>(FPressedButton)];
  int position = 0;
  const TArea area = AreaAt(FDragPos, position);
  if (area != TArea::None) {
    // Where the field would land.
    int x = AreaRect(area).left() + 2;
    int y = AreaRect(area).top();
    int h = BandHeight();
    if (area == TArea::Rows) {
      // The row fields stand in the corner's last row.
      h = std::min(h, std::max(1, CornerHeight()));
      y = DataTop() - h;
    } else if (area == TArea::Columns) {
      y = BandHeight();
    }
    // The last match wins, which relies on an area's buttons coming in rising Position. With
    // buttons 0 and 1, position 1 first puts the mark behind button 0 and then just before button
    // 1; position 2 leaves it behind button 1. The mark also takes its height from the buttons.
    for (const TFieldButton& other : FButtons) {
      if (other.Area != area) continue;
      y = other.Rect.top();
      h = other.Rect.height();
      if (other.Position < position) x = other.Rect.right() + 2;
      if (other.Position == position) x = other.Rect.left() - 3;
    }
    P.fillRect(QRect(x, y, 2, h), QColor(0, 0, 160));
  }
  QRect ghost = b.Rect;
  // The ghost is a copy of the button's rectangle centred on the mouse; the button itself stays in
  // its place, drawn lighter by DrawButtons.
  ghost.moveCenter(FDragPos);
  P.setOpacity(0.7);
  P.fillRect(ghost, QColor(180, 200, 230));
  P.setPen(kLineColor);
  P.drawRect(ghost.adjusted(0, 0, -1, -1));
  P.setPen(Qt::black);
  P.drawText(ghost.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, b.Caption);
  // The opacity belongs to the shared painter, so it is put back for whatever is drawn next.
  P.setOpacity(1);
}

}  // namespace views::widgets
