/*
 * Ties the grid control to its slice. SetSlice registers FLink both as a listener and for the
 * slice's removal; an alert about the slice then runs SliceChanged and Rebuild, which builds the
 * picture and lays it out. When a rebuild fails inside an alert, the picture is dropped and
 * FRebuildPending leaves the retry to the next paint.
 */
#include "views/widgets/pivot_grid_view.h"

#include <exception>
#include <memory>

#include "engine/cube/base/component.h"
#include "engine/slice/rules/theme_style.h"
#include "engine/slice/slice/slice.h"

namespace views::widgets {

// Hears the slice's alerts and learns of its end.
class TPivotGridView::TSliceLink : public TComponent {
 public:
  explicit TSliceLink(TPivotGridView& AView) : TComponent(nullptr), FView(AView) {}
  bool ExecuteAction(TplxAction* AAction) override {
    if (AAction != nullptr && AAction->ChangeAlert() != nullptr &&
        AAction->ChangeAlert()->AlertType() == at_Slice)
      FView.SliceChanged();
    return false;
  }

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove && AComponent == FView.FSlice) {
      // The slice is going away, so the pointer and the picture built over it are dropped before
      // the layout runs again.
      FView.FSlice = nullptr;
      FView.FGrid.reset();
      FView.LayOut();
    }
  }

 private:
  TPivotGridView& FView;
};

TPivotGridView::TPivotGridView(QWidget* Parent)
    : QAbstractScrollArea(Parent),
      FLink(std::make_unique<TSliceLink>(*this)),
      FStyles(std::make_unique<TplxCustomThemeStyles>()) {
  using namespace plat::gfx;
  struct TLook {
    Color Fill, Text;
    bool Bold;
  };
  // One entry per TPivotZone in the enum's order, because ZoneStyle uses the zone as the index
  // into FStyles.
  const TLook looks[pzCount] = {
      {RGB(236, 236, 236), RGB(96, 96, 96), false},  // field area
      {RGB(214, 224, 240), RGB(0, 0, 0), false},     // field button
      {RGB(240, 240, 240), RGB(0, 0, 0), false},     // header
      {RGB(232, 232, 216), RGB(0, 0, 0), true},      // total header
      {RGB(255, 255, 255), RGB(0, 0, 0), false},     // data
      {RGB(250, 250, 236), RGB(0, 0, 0), false},     // total
      {RGB(240, 240, 222), RGB(0, 0, 0), true},      // grand total
  };
  for (const TLook& look : looks) {
    TplxCustomThemeStyle* style = FStyles->Add();
    style->Update(look.Fill, clNone, look.Text, tgdNone, false);
    if (look.Bold) style->Font().SetStyle(fsBold);
    style->Font().SetSize(0);
  }
  // Hooked up after the styles are filled, so the setup above asks for no repaints.
  FStyles->OnChange = [this](TplxCustomThemeStyles*, TplxCustomThemeStyle*) {
    viewport()->update();
  };
  setFocusPolicy(Qt::StrongFocus);
  // The cursor shows where a column border can be dragged.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  LayOut();
}

TPivotGridView::~TPivotGridView() {
  // Takes the link off the slice while FLink still exists; otherwise the slice would keep a
  // pointer to a destroyed listener.
  SetSlice(nullptr);
}

void TPivotGridView::SetSlice(TplxSlice* Slice) {
  if (Slice == FSlice) return;
  if (FSlice != nullptr) {
    FSlice->ListnersManager()->RemoveListner(FLink.get());
    FSlice->RemoveFreeNotification(FLink.get());
  }
  FSlice = Slice;
  // Dropped even when a new slice follows: Rebuild would otherwise call Build on a picture bound
  // to the old slice.
  FGrid.reset();
  if (FSlice != nullptr) {
    FSlice->FreeNotification(FLink.get());
    FSlice->ListnersManager()->AddListner(FLink.get());
  }
  Rebuild();
}

void TPivotGridView::SliceChanged() {
  // Called inside the slice's change: a failure to read it must not undo
  // the change; the next change or paint tries again.
  try {
    Rebuild();
  } catch (const std::exception&) {
    FGrid.reset();
    FRebuildPending = true;
    viewport()->update();
  }
}

void TPivotGridView::Rebuild() {
  // Cleared before the work, so a rebuild that throws during a paint is not tried again at every
  // later paint.
  FRebuildPending = false;
  if (FSlice == nullptr) {
    FGrid.reset();
  } else if (FGrid == nullptr) {
    FGrid = std::make_unique<views::grid::PivotGrid>(*FSlice);
  } else {
    FGrid->Build();
  }
  LayOut();
}

TplxCustomThemeStyle& TPivotGridView::ZoneStyle(TPivotZone Zone) const {
  return *FStyles->Items(Zone);
}

}  // namespace views::widgets
