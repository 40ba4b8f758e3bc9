#pragma once
// The query designer frame and its relation dialog as real widgets on the
// offscreen platform, over a fact database of tests/desktop/fact_schemas.h,
// with the mouse moves a user makes (drags between column rows run through
// the layer's drag with the drop arranged by testing::DropAt).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>

#include "desktop/designer/query_designer.h"
#include "desktop/designer/query_designer_dialog.h"
#include "tests/desktop/fact_schemas.h"
#include "tests/platform/widgets/qt_app.h"

namespace plxtest {

using plat::widgets::TForm;
using plat::widgets::TPanel;
using plat::widgets::testing::control;
using plat::widgets::testing::DropAt;
using plat::widgets::testing::onModal;

struct FreshQt {
  FreshQt() { plxtest::FreshQtApp(); }
};

// A frame shown on its own with its relation dialog.
struct Designer {
  explicit Designer(const TDatabaseInfo& Info) {
    Frame.resize(1100, 700);
    Frame.SetDatabaseInfo(Info);
    Frame.SetRelationDialog(&Dialog);
    Frame.show();
  }

  TPanel* Box(const std::string& Table) const {
    TPanel* box = Frame.TableBox(Table);
    EXPECT_NE(box, nullptr) << Table;
    return box;
  }
  TPanel* Row(const std::string& Table, const std::string& Column) const {
    TPanel* row = TQueryDesigner::ColumnRow(Box(Table), Column);
    EXPECT_NE(row, nullptr) << Table << "." << Column;
    return row;
  }
  int BoxCount() const {
    int n = 0;
    for (QObject* child : Frame.pbArea->children()) n += qobject_cast<TPanel*>(child) != nullptr;
    return n;
  }
  // Selects a box as a user does: a click on its title bar.
  void Select(const std::string& Table) const {
    QWidget* title = TQueryDesigner::TitleBar(Box(Table));
    QTest::mousePress(title, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(Box(Table), Qt::LeftButton, {}, QPoint(4, 4));
  }
  std::string Generate() const {
    QTest::mouseClick(Frame.btnGenerateQuery, Qt::LeftButton);
    return Frame.SqlQuery();
  }
  // Presses the left button on a column row and moves past the drag
  // threshold; the drag ends on `Target` at `At` (its coordinates).
  static void DragRow(QWidget* Source, QWidget* Target, const QPoint& At) {
    DropAt(Target, At);
    const QPoint start = Source->rect().center();
    const QPoint moved = start + QPoint(QApplication::startDragDistance() + 2, 0);
    QTest::mousePress(Source, Qt::LeftButton, {}, start);
    QTest::mouseMove(Source, moved);
    QTest::mouseRelease(Source, Qt::LeftButton, {}, moved);
  }
  static void DragRow(QWidget* Source, QWidget* Target) {
    DragRow(Source, Target, Target->rect().center());
  }

  FreshQt Qt;
  TQueryDesignerDialog Dialog;
  TQueryDesigner Frame{nullptr};
};

// The spec colour of relation lines, $808080, within a pixel of a point
// (lines are two pixels wide).
inline bool GrayNear(const QImage& Image, const QPoint& At) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const QPoint p = At + QPoint(dx, dy);
      if (Image.valid(p) && Image.pixelColor(p) == QColor(0x80, 0x80, 0x80)) return true;
    }
  }
  return false;
}

}  // namespace plxtest
