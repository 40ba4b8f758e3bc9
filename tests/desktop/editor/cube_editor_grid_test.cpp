// The pivot grid of the cube editor as a user lays out, measures and filters
// a cube with it: the real frame (offscreen) over a cube processed from a
// SQLite fact table, the Measures menu, the measure editor, the member list
// of a field button, saving and reopening; the values are checked against
// the fact table.

#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <map>

#include "engine/cube/base/formats.h"
#include "engine/slice/slice/slice_fields.h"
#include "tests/desktop/editor/cube_editor_fixture.h"
#include "views/grid/pivot_grid.h"

namespace plxtest {
namespace {

using plat::widgets::testing::TMessageCapture;
using plat::widgets::testing::UnexpectedModals;
using views::grid::HeaderCell;
using views::widgets::TPivotGridView;

class CubeEditorGridTest : public CubeEditorTest {
 protected:
  // Opened and processed from the fact table, nothing laid out yet.
  void OpenProcessed() {
    UseSqliteFacts();
    SetFactSql("SELECT * FROM Sales");
    StartEditor();
    Open();
    Editor->Action("actProcessCube")->trigger();
    ASSERT_TRUE(Editor->CubeIsActive());
  }
  TplxSlice& Slice() const { return *Editor->Slice(); }
  TPivotGridView& View() const { return *Editor->Grid(); }
  const views::grid::PivotGrid& Grid() const { return *View().Grid(); }
  void Place(TplxFieldsContainer* AContainer, const char* AField) {
    TplxSliceBracket bracket(&Slice());
    AContainer->InsertField(Slice().SliceFieldByName(AField), AContainer->Fields()->Count(), "", "",
                            true);
    bracket.Close({});
  }
  void AddSumOfAmount() {
    TplxSliceBracket bracket(&Slice());
    Slice().MeasuresContainer()->AddMeasure(Slice().SliceFieldByName("Amount"), "Amount", "Amount",
                                            af_Sum);
    Slice().MeasuresContainer()->SetContainer(Slice().XAxisContainer());
    bracket.Close({});
  }
  // The texts of the data column of the grand total, by row caption.
  std::map<std::string, std::string> Column() const {
    std::map<std::string, std::string> out;
    const views::grid::PivotGrid& g = Grid();
    if (!g.HasData()) return out;
    std::int32_t col = g.ColCount() - 1;
    for (const HeaderCell& c : g.ColumnHeader().Cells())
      if (c.IsGrandTotal()) col = c.Position;
    for (const HeaderCell& c : g.RowHeader().Cells())
      if (c.Level == 0)
        out[c.IsGrandTotal() ? "total" : c.Text] = g.DataCell(col, c.Position).StrValue;
    // Without row fields the one row is the total.
    if (out.empty()) out["total"] = g.DataCell(col, 0).StrValue;
    return out;
  }
  // The fact table's sums by region, as the measure's format shows them.
  std::map<std::string, std::string> Oracle(const char* AAggregate, const char* AFormat,
                                            const std::string& AWhere = "") const {
    std::map<std::string, std::string> out;
    const std::string sql = std::string("SELECT Region, ") + AAggregate + "(Amount) FROM Sales" +
                            AWhere + " GROUP BY Region";
    plat::db::Query q(Facts.get(), sql);
    for (q.Open(); !q.Eof(); q.Next())
      out[q.FieldAt(0).AsString()] =
          QString::asprintf(AFormat, q.FieldAt(1).Value().AsDouble()).toStdString();
    plat::db::Query all(Facts.get(),
                        std::string("SELECT ") + AAggregate + "(Amount) FROM Sales" + AWhere);
    all.Open();
    out["total"] = QString::asprintf(AFormat, all.FieldAt(0).Value().AsDouble()).toStdString();
    return out;
  }
  const TPivotGridView::TFieldButton* Button(const char* ACaption) const {
    return View().FindFieldButton(QString::fromUtf8(ACaption));
  }
  // A click on the right end of a field's button, where its drop-down is.
  void ClickDropDown(const char* ACaption) {
    const TPivotGridView::TFieldButton* b = Button(ACaption);
    ASSERT_NE(b, nullptr) << ACaption;
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {},
                      QPoint(b->Rect.right() - 4, b->Rect.center().y()));
  }
  using TTexts = std::vector<std::string>;
  static TTexts Items(const QComboBox* ABox) {
    TTexts out;
    for (int i = 0; i < ABox->count(); ++i) out.push_back(ABox->itemText(i).toStdString());
    return out;
  }
  static bool Has(const TTexts& ATexts, const char* AText) {
    return std::find(ATexts.begin(), ATexts.end(), AText) != ATexts.end();
  }
  static void Choose(QComboBox* ABox, const char* AText) {
    const int at = ABox->findText(QString::fromUtf8(AText));
    ASSERT_GE(at, 0) << AText;
    ABox->setCurrentIndex(at);
  }
  // The slice's fields in its display order.
  TTexts DisplayOrder() const {
    TTexts out;
    const TplxSliceFields& fields = *Slice().SliceFields();
    for (std::int32_t p = 0; p < fields.Count(); ++p)
      out.push_back(fields.ItemsByOrder(p)->Caption());
    return out;
  }
};

// The road of a new user: Measures > Add on a cube whose measures stand on
// no axis, the field and aggregate chosen in the editor (only those its
// type allows), and the values appear in the field's format.
TEST_F(CubeEditorGridTest, AMeasureAddedFromTheMenuShowsItsValuesInItsFieldsFormat) {
  OpenProcessed();
  TMessageCapture box;
  Place(Slice().YAxisContainer(), "Region");
  ASSERT_FALSE(Slice().MeasuresContainer()->InAxis());
  bool shown = false;
  onModal("plxMeasureEditor", [&](TForm& AForm) {
    shown = true;
    auto* field = control<QComboBox>(&AForm, "cmbField");
    auto* aggregate = control<QComboBox>(&AForm, "cmbAggregate");
    // The fields by caption, as the slice orders them.
    EXPECT_EQ(Items(field), DisplayOrder());
    EXPECT_EQ(field->itemText(0), "Amount");
    // A text field: the kinds that count, pick and compare.
    Choose(field, "Region");
    EXPECT_EQ(Items(aggregate), (TTexts{"Count", "Minimum", "Maximum", "Count unique",
                                        "First value", "List unique", "Last value"}));
    // A number: every kind. The count kept from the text field shows the
    // format of counts, a sum the field's display format.
    Choose(field, "Amount");
    EXPECT_TRUE(Has(Items(aggregate), "Sum"));
    EXPECT_TRUE(Has(Items(aggregate), "Average"));
    EXPECT_EQ(aggregate->currentText(), "Count");
    auto* text = control<QLineEdit>(&AForm, "edtFormat");
    EXPECT_NE(text->text(), "%2.2n");
    Choose(aggregate, "Sum");
    EXPECT_EQ(control<QComboBox>(&AForm, "cmbFormatKind")->currentText(), "Number");
    EXPECT_EQ(text->text(), "%2.2n");
    Choose(aggregate, "Count");
    EXPECT_NE(text->text(), "%2.2n");
    Choose(aggregate, "Sum");
    control<QLineEdit>(&AForm, "edtName")->setText("Amount");
    control<QLineEdit>(&AForm, "edtCaption")->setText("Amount");
    control<QPushButton>(&AForm, "btnOK")->click();
  });
  Editor->Action("actAddMeasure")->trigger();
  ASSERT_TRUE(shown);
  TplxMeasuresContainer& measures = *Slice().MeasuresContainer();
  ASSERT_EQ(measures.Count(), 1);
  // The first measure went to the columns, where its button stands now.
  EXPECT_EQ(measures.Container(), Slice().XAxisContainer());
  ASSERT_NE(Button("Measures"), nullptr);
  EXPECT_EQ(Button("Measures")->Area, TPivotGridView::TArea::Columns);
  const TplxFormat& format = *measures.GetMeasure(0)->GetDisplayFormat();
  EXPECT_EQ(format.TypeFormat().Kind(), fkNumeric);
  EXPECT_EQ(format.TypeFormat().FormatStr(), "%2.2n");
  EXPECT_EQ(Column(), Oracle("SUM", "%.2f"));
  EXPECT_TRUE(box.Texts().empty());
  EXPECT_TRUE(UnexpectedModals().empty());
}

TEST_F(CubeEditorGridTest, AnExistingMeasureIsEditedFromTheMenuAndFromTheGrid) {
  OpenProcessed();
  TMessageCapture box;
  Place(Slice().YAxisContainer(), "Region");
  AddSumOfAmount();
  // Measures > Edit lists the measures by caption; the editor shows the one
  // picked and takes a new aggregate, caption and format.
  auto* menu = control<QMenu>(Editor.get(), "pmEditMeasure");
  menu->popup(QPoint(0, 0));
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Amount");
  bool shown = false;
  onModal("plxMeasureEditor", [&](TForm& AForm) {
    shown = true;
    EXPECT_EQ(control<QComboBox>(&AForm, "cmbField")->currentText(), "Amount");
    auto* aggregate = control<QComboBox>(&AForm, "cmbAggregate");
    EXPECT_EQ(aggregate->currentText(), "Sum");
    Choose(aggregate, "Average");
    control<QLineEdit>(&AForm, "edtCaption")->setText("Mean amount");
    control<QLineEdit>(&AForm, "edtFormat")->setText("%2.1n");
    control<QPushButton>(&AForm, "btnOK")->click();
  });
  menu->actions()[0]->trigger();
  menu->hide();
  ASSERT_TRUE(shown);
  const TplxMeasureField& m = *Slice().MeasuresContainer()->GetMeasure(0);
  EXPECT_EQ(m.AgrFunc(), af_Avg);
  EXPECT_EQ(m.Caption(), "Mean amount");
  EXPECT_EQ(m.GetDisplayFormat()->TypeFormat().FormatStr(), "%2.1n");
  EXPECT_EQ(Column(), Oracle("AVG", "%.1f"));

  // A double click on a value opens the editor on its measure; Cancel
  // keeps the layout.
  plat::MemoryStream before;
  Slice().SaveToStream(before, {});
  shown = false;
  onModal("plxMeasureEditor", [&](TForm& AForm) {
    shown = true;
    EXPECT_EQ(control<QLineEdit>(&AForm, "edtCaption")->text(), "Mean amount");
    EXPECT_EQ(control<QComboBox>(&AForm, "cmbAggregate")->currentText(), "Average");
    control<QLineEdit>(&AForm, "edtCaption")->setText("Dropped");
    control<QPushButton>(&AForm, "btnCancel")->click();
  });
  QTest::mouseDClick(View().viewport(), Qt::LeftButton, {}, View().DataCellRect(0, 0).center());
  ASSERT_TRUE(shown);
  EXPECT_EQ(m.Caption(), "Mean amount");
  EXPECT_TRUE(box.Texts().empty());
  EXPECT_TRUE(UnexpectedModals().empty());
}

TEST_F(CubeEditorGridTest, AFieldIsFilteredThroughItsMemberListAndTheFilterIsSaved) {
  OpenProcessed();
  TMessageCapture box;
  Place(Slice().PageContainer(), "Region");
  AddSumOfAmount();
  ASSERT_EQ(Column(), (std::map<std::string, std::string>{{"total", "210.00"}}));
  // Region of the filter band without North.
  bool shown = false;
  onModal("plxFieldPopup", [&](TForm& AForm) {
    shown = true;
    auto* values = control<QListWidget>(&AForm, "lstValues");
    ASSERT_EQ(values->count(), 3);
    for (int i = 0; i < values->count(); ++i) {
      EXPECT_EQ(values->item(i)->checkState(), Qt::Checked);
      if (values->item(i)->text() == "North") values->item(i)->setCheckState(Qt::Unchecked);
    }
    control<QPushButton>(&AForm, "btnOK")->click();
  });
  ClickDropDown("Region");
  ASSERT_TRUE(shown);
  const std::map<std::string, std::string> withoutNorth = {
      {"total", Oracle("SUM", "%.2f", " WHERE Region <> 'North'")["total"]}};
  EXPECT_EQ(Column(), withoutNorth);
  EXPECT_TRUE(Editor->IsSliceChanged());
  Editor->Action("actSaveCube")->trigger();
  Editor->Close();
  // Reopened (and processed at once): the filter is there again.
  Open();
  EXPECT_EQ(Column(), withoutNorth);
  shown = false;
  onModal("plxFieldPopup", [&](TForm& AForm) {
    shown = true;
    auto* values = control<QListWidget>(&AForm, "lstValues");
    for (int i = 0; i < values->count(); ++i)
      EXPECT_EQ(values->item(i)->checkState() == Qt::Checked, values->item(i)->text() != "North")
          << values->item(i)->text().toStdString();
    control<QPushButton>(&AForm, "btnCancel")->click();
  });
  ClickDropDown("Region");
  EXPECT_TRUE(shown);
  EXPECT_TRUE(box.Texts().empty());
  EXPECT_TRUE(UnexpectedModals().empty());
}

TEST_F(CubeEditorGridTest, FieldsAreListedByCaptionAndFieldTotalsFollowTheirMembers) {
  OpenProcessed();
  TMessageCapture box;
  Place(Slice().YAxisContainer(), "Region");
  Place(Slice().YAxisContainer(), "OrderID");
  AddSumOfAmount();
  // Each region's total row comes after its orders.
  int regions = 0;
  for (const HeaderCell& region : Grid().RowHeader().Cells()) {
    if (region.Level != 0 || region.IsTotal()) continue;
    ++regions;
    std::int32_t total = -1, lastOrder = -1;
    for (const HeaderCell& c : Grid().RowHeader().Cells()) {
      if (c.Position < region.Position || c.Position >= region.Position + region.PositionSpan ||
          c.Level == 0)
        continue;
      if (c.IsTotal())
        total = c.Position;
      else
        lastOrder = std::max(lastOrder, c.Position);
    }
    EXPECT_GT(total, lastOrder) << region.Text;
    EXPECT_EQ(total, region.Position + region.PositionSpan - 1) << region.Text;
  }
  EXPECT_EQ(regions, 3);
  // The field editor lists the fields by caption.
  bool shown = false;
  onModal("plxFieldsEditor", [&](TForm& AForm) {
    shown = true;
    TTexts listed;
    auto* fields = control<QListWidget>(&AForm, "lstFields");
    for (int i = 0; i < fields->count(); ++i)
      listed.push_back(fields->item(i)->text().toStdString());
    TTexts expected = DisplayOrder();
    std::erase(expected, "Region");
    std::erase(expected, "OrderID");
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed.front(), "Amount");
    control<QPushButton>(&AForm, "btnClose")->click();
  });
  Editor->Action("actFieldEditor")->trigger();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(box.Texts().empty());
}

TEST_F(CubeEditorGridTest, AFoldedNodeStaysFoldedAfterSaveAndReopen) {
  OpenProcessed();
  TMessageCapture box;
  Place(Slice().YAxisContainer(), "Region");
  Place(Slice().YAxisContainer(), "OrderID");
  AddSumOfAmount();
  const auto region = [this](const std::string& AText) -> const HeaderCell* {
    for (const HeaderCell& c : Grid().RowHeader().Cells())
      if (c.Level == 0 && c.Text == AText) return &c;
    return nullptr;
  };
  // North folded with its fold button.
  const HeaderCell* north = region("North");
  ASSERT_NE(north, nullptr);
  ASSERT_GT(north->PositionSpan, 1);
  QTest::mouseClick(View().viewport(), Qt::LeftButton, {},
                    View().FoldButtonRect(*north, false).center());
  ASSERT_TRUE(region("North")->Properties.Contains(pca_Collapsed));
  ASSERT_TRUE(region("South")->Properties.Contains(pca_Expanded));
  Editor->Action("actSaveCube")->trigger();
  Editor->Close();
  // A region that sorts first comes into the table: North is found again
  // by its caption.
  Facts->ExecSQL("INSERT INTO Sales VALUES (7, 'Alpha', '2019-06-02 10:00:00', 5, '2019-06-02')");
  Open();
  ASSERT_NE(region("North"), nullptr);
  EXPECT_TRUE(region("North")->Properties.Contains(pca_Collapsed));
  EXPECT_EQ(region("North")->PositionSpan, 1);
  for (const char* other : {"Alpha", "East", "South"}) {
    ASSERT_NE(region(other), nullptr) << other;
    EXPECT_FALSE(region(other)->Properties.Contains(pca_Collapsed)) << other;
  }
  EXPECT_FALSE(Editor->IsSliceChanged());
  EXPECT_TRUE(box.Texts().empty());
}

}  // namespace
}  // namespace plxtest
