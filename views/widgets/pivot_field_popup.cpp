/*
 * Shows a field's values as a checklist in a popup and turns the check marks into the field's
 * filter. Fill takes the marks from the filter when the form is made, and searching or checking
 * then changes the list alone. Run places and shows the popup, and on OK Apply sends the marks
 * that differ from the filter as one update. The field is held by reference, so it must outlive
 * the popup.
 */
#include "views/widgets/pivot_field_popup.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/slice/slice/slice_field.h"

using namespace plat::widgets;

namespace views::widgets {

namespace {

// The value index a list entry stands for.
constexpr int kIndexRole = Qt::UserRole;

}  // namespace

TPivotFieldPopup::TPivotFieldPopup(TplxSliceField& AField, QWidget* Parent)
    : TForm(QStringLiteral("plxFieldPopup"), Parent), FField(AField) {
  setWindowFlags(Qt::Popup);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  auto* box = new QFrame(this);
  box->setFrameShape(QFrame::Box);
  frame->addWidget(box);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(6, 6, 6, 6);
  lblField = new QLabel(QString::fromStdString(FField.Caption()), box);
  lblField->setObjectName(QStringLiteral("lblField"));
  QFont bold = lblField->font();
  bold.setBold(true);
  lblField->setFont(bold);
  layout->addWidget(lblField);
  edtSearch = new QLineEdit(box);
  edtSearch->setObjectName(QStringLiteral("edtSearch"));
  edtSearch->setPlaceholderText(QStringLiteral("Search"));
  edtSearch->setClearButtonEnabled(true);
  layout->addWidget(edtSearch);
  auto* select = new QHBoxLayout;
  btnSelectAll = new QPushButton(QStringLiteral("Select all"), box);
  btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
  btnSelectNone = new QPushButton(QStringLiteral("Select none"), box);
  btnSelectNone->setObjectName(QStringLiteral("btnSelectNone"));
  select->addWidget(btnSelectAll);
  select->addWidget(btnSelectNone);
  select->addStretch();
  layout->addLayout(select);
  lstValues = new QListWidget(box);
  lstValues->setObjectName(QStringLiteral("lstValues"));
  lstValues->setUniformItemSizes(true);
  layout->addWidget(lstValues, 1);
  const TOkCancel buttons = AddOkCancelButtons(*layout, box);
  btnOK = buttons.OK;
  btnCancel = buttons.Cancel;
  QObject::connect(btnSelectAll, &QPushButton::clicked, this,
                   Guard(btnSelectAll, [this] { CheckAll(true); }));
  QObject::connect(btnSelectNone, &QPushButton::clicked, this,
                   Guard(btnSelectNone, [this] { CheckAll(false); }));
  QObject::connect(lstValues, &QListWidget::itemChanged, this,
                   Guard(lstValues, [this] { UpdateOK(); }));
  QObject::connect(edtSearch, &QLineEdit::textChanged, this,
                   Guard(edtSearch, [this] { Search(); }));
  // Comes after the controls are made, since Fill ends in UpdateOK, which needs the OK button.
  Fill();
  edtSearch->setFocus();
}

// Rows follow the field's order, while the filter is addressed by value index, so each entry
// carries its index for Apply. If the first value in order has index 7, row 0 stores 7.
// Unavailable values are greyed but can still be checked.
void TPivotFieldPopup::Fill() {
  lstValues->clear();
  const QColor unavailable(160, 160, 160);
  const std::int32_t n = FField.GetUVCount();
  for (std::int32_t order = 0; order < n; ++order) {
    const std::int32_t index = FField.GetUVIndexByOrder(order);
    auto* item = new QListWidgetItem(QString::fromStdString(FField.GetUVCaption(index)), lstValues);
    // Without the selectable flag, a click can turn an entry's check but does not highlight the
    // entry.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setData(kIndexRole, index);
    item->setCheckState(FField.GetUVFilterOf(index) ? Qt::Checked : Qt::Unchecked);
    if (!FField.GetUVAvailable(index)) item->setForeground(unavailable);
  }
  UpdateOK();
}

// Entries are only hidden, never removed, so they keep their check marks and Apply still counts
// them. An empty search shows all of them again.
void TPivotFieldPopup::Search() {
  const QString text = edtSearch->text();
  lstValues->setUpdatesEnabled(false);
  for (int i = 0; i < lstValues->count(); ++i) {
    QListWidgetItem* item = lstValues->item(i);
    item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
  }
  lstValues->setUpdatesEnabled(true);
}

void TPivotFieldPopup::CheckAll(bool AChecked) {
  // Without the blocker each changed entry would call UpdateOK, which scans the list again. One
  // call at the end is enough.
  const QSignalBlocker quiet(lstValues);
  for (int i = 0; i < lstValues->count(); ++i) {
    QListWidgetItem* item = lstValues->item(i);
    // Hidden entries are skipped: after a search, "Select none" clears just the matches and the
    // rest stay checked.
    if (!item->isHidden()) item->setCheckState(AChecked ? Qt::Checked : Qt::Unchecked);
  }
  UpdateOK();
}

// Refuses a filter that lets nothing through. Checked entries hidden by the search count too, so
// OK can be enabled with no check mark in sight.
void TPivotFieldPopup::UpdateOK() {
  bool any = false;
  for (int i = 0; i < lstValues->count() && !any; ++i)
    any = lstValues->item(i)->checkState() == Qt::Checked;
  btnOK->setEnabled(any);
}

bool TPivotFieldPopup::eventFilter(QObject* Watched, QEvent* Event) {
  // A click on an entry's text turns its check too, as in a menu. (The
  // form sees every event of the program; its controls' from their making.)
  if (lstValues != nullptr && Watched == lstValues->viewport() &&
      Event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(Event);
    // The position is relative to the viewport, which is what itemAt and visualItemRect expect.
    const QPoint at = mouse->position().toPoint();
    QListWidgetItem* item = lstValues->itemAt(at);
    // The check box itself turns the check on its own.
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
    // With an indicator 13 wide and a margin of 2, box is 21: in a row starting at 0, a click at
    // 30 is turned here and one at 10 is left to the list. Handling both would turn the check
    // twice and change nothing.
    if (item != nullptr && mouse->button() == Qt::LeftButton &&
        at.x() > lstValues->visualItemRect(item).left() + box)
      item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }
  // The event is passed on even after a check was turned.
  return TForm::eventFilter(Watched, Event);
}

bool TPivotFieldPopup::Run(const QPoint& AGlobalPos) {
  // Two values still get the height of 3 rows, and fifty get 14 and scroll.
  const int rows = std::clamp(lstValues->count(), 3, 14);
  // An empty list has no row to measure and gives -1, so the font's height serves as the least.
  const int rowHeight = std::max(lstValues->sizeHintForRow(0), fontMetrics().height() + 2);
  resize(std::max(220, lstValues->sizeHintForColumn(0) + 60),
         rows * rowHeight + 120 + edtSearch->sizeHint().height());
  // Under the button, kept on the screen.
  QRect place(AGlobalPos, size());
  if (const QScreen* screen = QGuiApplication::screenAt(AGlobalPos)) {
    const QRect room = screen->availableGeometry();
    if (place.right() > room.right()) place.moveRight(room.right());
    if (place.bottom() > room.bottom()) place.moveBottom(room.bottom());
    // The left and top edges are corrected last, so a popup larger than the screen keeps its top
    // left corner in view.
    place.moveLeft(std::max(place.left(), room.left()));
    place.moveTop(std::max(place.top(), room.top()));
  }
  move(place.topLeft());
  if (ShowModal() != mrOk) return false;
  return Apply();
}

// Returns true only when the filter was changed. The differences are gathered first, so an OK
// without changes starts no update on the field.
bool TPivotFieldPopup::Apply() {
  std::vector<std::pair<std::int32_t, bool>> changes;
  for (int i = 0; i < lstValues->count(); ++i) {
    const QListWidgetItem* item = lstValues->item(i);
    const std::int32_t index = item->data(kIndexRole).toInt();
    const bool pass = item->checkState() == Qt::Checked;
    if (pass != FField.GetUVFilterOf(index)) changes.emplace_back(index, pass);
  }
  if (changes.empty()) return false;
  // A field that lets one value through takes a set of values from here on.
  if (FField.GetUVFilterType() == uvft_Single) FField.SetUVFilterType(uvft_Set);
  // The changes go in as one update. If one of them throws, the update is rolled back and the
  // error goes on to the caller.
  FField.BeginUpdateFieldFilter();
  try {
    for (const auto& [index, pass] : changes) FField.SetUVFilterOf(index, pass);
  } catch (...) {
    FField.RollBackFieldFilter();
    throw;
  }
  FField.EndUpdateFieldFilter();
  return true;
}

}  // namespace views::widgets
