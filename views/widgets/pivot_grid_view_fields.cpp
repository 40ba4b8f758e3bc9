// The pivot grid control's field buttons: the areas they stand in, moving a
// field between the areas, its sort, its member list and the field editor.

#include <algorithm>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "views/widgets/pivot_field_popup.h"
#include "views/widgets/pivot_fields_editor.h"
#include "views/widgets/pivot_grid_view.h"
#include "views/widgets/pivot_grid_view_support.h"

namespace views::widgets {

using namespace detail;

const TPivotGridView::TFieldButton* TPivotGridView::FindFieldButton(const QString& Caption) const {
  for (const TFieldButton& b : FButtons)
    if (b.Caption == Caption) return &b;
  return nullptr;
}

QRect TPivotGridView::AreaRect(TArea Area) const {
  const int band = BandHeight();
  const int w = viewport()->width();
  switch (Area) {
    case TArea::Filter:
      return QRect(0, 0, w, band);
    case TArea::Columns:
      return QRect(DataLeft(), band, std::max(0, w - DataLeft()), band + CornerHeight());
    case TArea::Rows:
      return QRect(0, 2 * band, DataLeft(), std::max(0, viewport()->height() - 2 * band));
    case TArea::None:
      break;
  }
  return {};
}

TPivotGridView::TArea TPivotGridView::AreaAt(const QPoint& Pos, int& Position) const {
  TArea area = TArea::None;
  for (TArea a : {TArea::Filter, TArea::Columns, TArea::Rows})
    if (AreaRect(a).contains(Pos)) {
      area = a;
      break;
    }
  // The band left of the column area belongs to the columns too.
  if (area == TArea::None && Pos.y() >= BandHeight() && Pos.y() < 2 * BandHeight())
    area = TArea::Columns;
  Position = 0;
  for (const TFieldButton& b : FButtons) {
    if (b.Area != area) continue;
    const bool before = area == TArea::Rows || area == TArea::Columns || area == TArea::Filter
                            ? Pos.x() < b.Rect.center().x()
                            : false;
    if (before) break;
    Position = b.Position + 1;
  }
  return area;
}

bool TPivotGridView::MoveField(const TFieldButton& Button, TArea Target, int Position) {
  if (FSlice == nullptr || Target == TArea::None) return false;
  const auto count = [&](TArea AArea) {
    int n = 0;
    for (const TFieldButton& b : FButtons) n += b.Area == AArea ? 1 : 0;
    return n;
  };
  if (Position < 0) Position = count(Target);
  // Within one area the place counts the field where it stands; dropping it
  // on either side of itself is no move.
  if (Target == Button.Area && (Position == Button.Position || Position == Button.Position + 1))
    return false;
  const auto pos = static_cast<std::int16_t>(Position);
  TplxFieldsContainer* target = FSlice->PageContainer();
  if (Target != TArea::Filter)
    target = Target == TArea::Columns ? FSlice->XAxisContainer() : FSlice->YAxisContainer();
  // The container places the field (or the measures) among what it holds,
  // the measures counting as one place.
  if (Button.Field == nullptr)
    target->InsertMeasuresFieldInPosition(pos);
  else
    target->InsertFieldInPosition(Button.Field, pos, "", "");
  Changed();
  return true;
}

bool TPivotGridView::ToggleSort(const TFieldButton& Button) {
  if (FSlice == nullptr || Button.Field == nullptr) return false;
  TplxAxisContainer* axis = Button.Area == TArea::Columns ? FSlice->XAxisContainer()
                            : Button.Area == TArea::Rows  ? FSlice->YAxisContainer()
                                                          : nullptr;
  if (axis == nullptr) return false;
  const std::int32_t index = axis->Fields()->FindSliceField(Button.Field);
  if (index < 0) return false;
  TplxAxisField* field = axis->Fields()->Items(index);
  field->SetSortDirection(field->SortDirection() == plsd_Asc ? plsd_Desc : plsd_Asc);
  Changed();
  return true;
}

QRect TPivotGridView::DropDownRect(const TFieldButton& Button) const {
  if (Button.Field == nullptr) return {};
  return QRect(Button.Rect.right() - kDropDown + 1, Button.Rect.top(), kDropDown,
               Button.Rect.height());
}

bool TPivotGridView::ShowFieldPopup(const TFieldButton& Button) {
  if (FSlice == nullptr || Button.Field == nullptr) return false;
  // The buttons are laid out anew when the filter changes the slice.
  const TFieldButton button = Button;
  TPivotFieldPopup popup(*button.Field, this);
  const bool changed = popup.Run(viewport()->mapToGlobal(button.Rect.bottomLeft()));
  if (changed) Changed();
  return changed;
}

void TPivotGridView::ShowFieldsEditor() {
  if (FSlice == nullptr) return;
  TPivotFieldsEditor editor(*FSlice, this);
  editor.setWindowFlag(Qt::Dialog);
  editor.ShowModal();
  Changed();
}

void TPivotGridView::Changed() {
  if (FRebuildPending) Rebuild();
  if (OnLayoutChanged) OnLayoutChanged();
}

}  // namespace views::widgets
