/*
 * Checks the row store, in which a record is an array of pointers to dictionary nodes, one cell
 * per base field. The tests cover growth and trimming, adding and deleting fields across chunks,
 * finding positions of attributes through their masters, and the stream form of the rows.
 * FakeField stands for a field and owns the nodes that cells point at, so it has to outlive the
 * cells' use.
 */
#include "engine/cube/source/source_holder.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "platform/rtl/error.h"

namespace {

// A field whose dictionary is a list of nodes and whose map from master
// positions is a table.
class FakeField : public TplxRowStoreField {
 public:
  // A base field: its chain is empty, so Level() is 0, and each node carries its own position,
  // which is what a cell is resolved to.
  FakeField(std::int32_t AIndex, std::int32_t ACount) : FIndex(AIndex), FNodes(ACount) {
    for (std::int32_t i = 0; i < ACount; ++i) FNodes[i].Index = i;
  }
  // An attribute: the chain runs from the base field down to the direct master. For attrOfAttr it
  // is {base1, attr}, so Level() is 2 and entry 0 is the field that has a cell in the row.
  FakeField(const FakeField* AMaster, std::vector<std::int32_t> AMap) : FMap(std::move(AMap)) {
    if (AMaster->FChain.empty())
      FChain.push_back(AMaster);
    else
      FChain = AMaster->FChain, FChain.push_back(AMaster);
  }
  std::int32_t Level() const override { return static_cast<std::int32_t>(FChain.size()); }
  std::int32_t Index() const override { return FIndex; }
  const TplxRowStoreField* MasterFieldsMap(std::int32_t k) const override { return FChain[k]; }
  // The map is indexed by a position in the direct master's dictionary and is not range-checked,
  // so it needs an entry for every position that master can yield.
  std::int32_t IndexFromMasterIndex(std::int32_t p) const override { return FMap[p]; }
  std::string GetCaptionValueAtIndex(std::int32_t i) const override {
    return "v" + std::to_string(i);
  }
  plat::Variant GetValueAsVariantAtIndex(std::int32_t i) const override { return i * 10; }
  bool Saved() const override { return FSaved; }
  std::int32_t UVCount() const override { return static_cast<std::int32_t>(FNodes.size()); }
  TplxCommonUV* UValue(std::int32_t i) const override { return &FNodes[i]; }
  std::int32_t AppendedUVCount() const override {
    return static_cast<std::int32_t>(FAppended.size());
  }
  TplxCommonUV* AppendedUValue(std::int32_t i) const override { return FAppended[i]; }

  std::int32_t FIndex = 0;
  bool FSaved = true;
  // Mutable because the const UValue hands out writable nodes. Cells keep these addresses, so the
  // vector must not be resized once rows are filled.
  mutable std::vector<TplxCommonUV> FNodes;
  std::vector<TplxCommonUV*> FAppended;
  std::vector<const FakeField*> FChain;
  std::vector<std::int32_t> FMap;
};

TEST(SourceHolder, GrowthAndTrim) {
  TplxSourceHolder h(nullptr, 2);
  EXPECT_EQ(h.Capacity(), 0);
  TplxCommonUV** rec = h.AddRecord();
  EXPECT_EQ(rec[0], nullptr);
  EXPECT_EQ(rec[1], nullptr);
  EXPECT_EQ(h.Capacity(), 10000);
  // 1 + 9999 rows fill the first step exactly; the store grows only when the next row finds no
  // room.
  h.AddRecords(9999);
  EXPECT_EQ(h.RecordsCount(), 10000);
  EXPECT_EQ(h.Capacity(), 10000);
  h.AddRecord();  // full: one more step
  EXPECT_EQ(h.Capacity(), 20000);
  h.Recapacity();
  EXPECT_EQ(h.Capacity(), 10001);
  EXPECT_EQ(h.AllocatedBytes(), 10001u * 2 * sizeof(void*));
  // A trimmed store takes any number of rows at once.
  h.AddRecords(25000);
  // A request larger than one step gets exactly what it needs: 10001 + 25000 = 35001. The 3 rows
  // after that fit into a single step of 10000.
  EXPECT_EQ(h.Capacity(), 35001);
  EXPECT_EQ(h.RecordsCount(), 35001);
  h.AddRecords(3);
  EXPECT_EQ(h.Capacity(), 35001 + 10000);
  for (std::int32_t r = 0; r < h.RecordsCount(); ++r) {
    ASSERT_EQ(h.GetSourceRec(r)[0], nullptr) << r;
    ASSERT_EQ(h.GetSourceRec(r)[1], nullptr) << r;
  }
  h.AddRecords(0);
  h.AddRecords(-4);
  EXPECT_EQ(h.RecordsCount(), 35004);
}

TEST(SourceHolder, RowCountBeyond32BitsIsRefused) {
  // Rows without cells cost nothing, so only the count itself can overflow.
  TplxSourceHolder h(nullptr, 0);
  h.AddRecords(1766207292);
  // The sum, 3532414584, exceeds INT32_MAX and would turn negative in 32 bits. The request is
  // refused as a whole, leaving the count unchanged.
  EXPECT_THROW(h.AddRecords(1766207292), plat::EListError);
  EXPECT_EQ(h.RecordsCount(), 1766207292);
  h.AddRecords(INT32_MAX - 1766207292);
  EXPECT_EQ(h.RecordsCount(), INT32_MAX);
  // Capacity stops at INT32_MAX here instead of being rounded up by a step, which would overflow.
  EXPECT_EQ(h.Capacity(), INT32_MAX);
  EXPECT_THROW(h.AddRecord(), plat::EListError);
  EXPECT_EQ(h.RecordsCount(), INT32_MAX);
}

// Cells tagged by (row, field) through distinct node addresses.
struct Grid {
  std::vector<TplxCommonUV> nodes;
  // The vector gets its full size once, so the node addresses used as tags stay put.
  explicit Grid(std::size_t n) : nodes(n) {}
  TplxCommonUV* at(std::size_t i) { return &nodes[i]; }
};

TEST(SourceHolder, FieldsInsertedAndDeleted) {
  // Five rows beyond one chunk, so reshaping has to handle a full chunk and a partly filled one.
  const std::int32_t rows = TplxSourceHolder::cplRowsPerChunk + 5;  // two chunks
  TplxSourceHolder h(nullptr, 3);
  Grid g(static_cast<std::size_t>(rows) * 3);
  for (std::int32_t r = 0; r < rows; ++r) {
    TplxCommonUV** rec = h.AddRecord();
    for (int i = 0; i < 3; ++i) rec[i] = g.at(static_cast<std::size_t>(r) * 3 + i);
  }
  h.Recapacity();  // the last chunk trimmed: reshaping must keep it right

  auto cell = [&](std::int32_t r, int i) { return g.at(static_cast<std::size_t>(r) * 3 + i); };

  h.AddField(1);  // cells behind move up
  ASSERT_EQ(h.BaseFieldsCount(), 4);
  h.AddField(99);  // past the end: appended
  ASSERT_EQ(h.BaseFieldsCount(), 5);
  h.AddFields(0);
  ASSERT_EQ(h.BaseFieldsCount(), 5);
  for (std::int32_t r = 0; r < rows; ++r) {
    TplxCommonUV** rec = h.GetSourceRec(r);
    ASSERT_EQ(rec[0], cell(r, 0));
    ASSERT_EQ(rec[1], nullptr);
    ASSERT_EQ(rec[2], cell(r, 1));
    ASSERT_EQ(rec[3], cell(r, 2));
    ASSERT_EQ(rec[4], nullptr);
  }
  h.DeleteField(0);  // cells behind move down
  // After the first deletion four fields remain, numbered 0 to 3, so 4 is just past the end. The
  // two added next bring the count to 6.
  h.DeleteField(4);  // at the count: nothing
  h.AddFields(2);
  ASSERT_EQ(h.BaseFieldsCount(), 6);
  for (std::int32_t r = 0; r < rows; ++r) {
    TplxCommonUV** rec = h.GetSourceRec(r);
    ASSERT_EQ(rec[0], nullptr);
    ASSERT_EQ(rec[1], cell(r, 1));
    ASSERT_EQ(rec[2], cell(r, 2));
    ASSERT_EQ(rec[3], nullptr);
    ASSERT_EQ(rec[4], nullptr);
    ASSERT_EQ(rec[5], nullptr);
  }
  // New rows after reshaping get the new width.
  TplxCommonUV** rec = h.AddRecord();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rec[i], nullptr);
  EXPECT_EQ(h.GetSourceRec(rows - 1)[1], cell(rows - 1, 1));
}

TEST(SourceHolder, PositionsThroughMasterChain) {
  FakeField base0(0, 4), base1(1, 3);
  // Attribute of base1, then an attribute of that attribute.
  FakeField attr(&base1, {2, 0, 1});
  FakeField attrOfAttr(&attr, {5, 6, 7});
  TplxSourceHolder h(nullptr, 2);
  const std::int32_t b1[] = {2, 0, 1, 1};
  for (std::int32_t r = 0; r < 4; ++r) {
    TplxCommonUV** rec = h.AddRecord();
    rec[0] = base0.UValue(3 - r);
    rec[1] = base1.UValue(b1[r]);
  }
  for (std::int32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(h.GetUniqueValueIndex(r, base0), 3 - r);
    EXPECT_EQ(h.GetUniqueValueIndex(r, base1), b1[r]);
    EXPECT_EQ(h.GetUniqueValueIndex(r, attr), attr.FMap[b1[r]]);
    EXPECT_EQ(h.GetUniqueValueIndex(r, attrOfAttr), attrOfAttr.FMap[attr.FMap[b1[r]]]);
  }
  // Row 0 holds node 2 of base1; attr maps 2 to 1, and attrOfAttr maps 1 to 6, hence "v6".
  EXPECT_EQ(h.GetUniqueValueCaption(0, attrOfAttr), "v6");
  plat::Variant v;
  // One call gives both position and value: row 1 holds node 0 of base1, attr maps it to 2, and
  // the value is 2 * 10 = 20.
  EXPECT_EQ(h.GetUniqueValueIndexAndAsVariant(1, attr, v), 2);
  EXPECT_EQ(v.AsInteger(), 20);
  EXPECT_EQ(h.GetUniqueValueAsVariant(3, base0).AsInteger(), 0);
}

TEST(SourceHolder, RowSection) {
  FakeField f0(0, 3), f1(1, 2);
  TplxSourceHolder h(nullptr, 2);
  for (std::int32_t r = 0; r < 3; ++r) {
    TplxCommonUV** rec = h.AddRecord();
    rec[0] = f0.UValue(r);
    rec[1] = f1.UValue(r % 2);
  }
  plat::MemoryStream all;
  h.SaveToStream(all);
  // A 32-bit row count, low byte first, then the positions row by row: (0, 0), (1, 1), (2, 0).
  const std::vector<std::uint8_t> golden = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                            0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(all.Bytes(), golden);
  plat::MemoryStream some;
  // The predicate names the rows to leave out: it is true for rows 0 and 2, and only row 1 is
  // written. The count in front is that of the written rows, 1.
  h.SaveToStream(some, [](std::int32_t r) { return r != 1; });
  EXPECT_EQ(some.Bytes(), (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));

  // Reading back: a field that is not saved keeps its cells empty.
  f1.FSaved = false;
  TplxSourceHolder back(nullptr, 2);
  all.SetPosition(0);
  back.LoadFromStream(all, {&f0, &f1});
  ASSERT_EQ(back.RecordsCount(), 3);
  for (std::int32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(back.GetSourceRec(r)[0], f0.UValue(r));
    EXPECT_EQ(back.GetSourceRec(r)[1], nullptr);
  }

  // Appending maps stored positions through the appended block's nodes.
  f1.FSaved = true;
  // Entry i is the node that stored position i now stands for. Row 3 stores 0 for f0 and gets node
  // 2; row 4 stores 1 for f1 and gets node 0.
  f0.FAppended = {f0.UValue(2), f0.UValue(0), f0.UValue(1)};
  f1.FAppended = {f1.UValue(1), f1.UValue(0)};
  all.SetPosition(0);
  back.AppendFromStream(all, {&f0, &f1});
  ASSERT_EQ(back.RecordsCount(), 6);
  EXPECT_EQ(back.GetSourceRec(3)[0], f0.UValue(2));
  EXPECT_EQ(back.GetSourceRec(4)[1], f1.UValue(0));
}

TEST(SourceHolder, DamagedRowSection) {
  FakeField f0(0, 2);
  struct Case {
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {{2, 0, 0, 0, 1, 0, 0, 0}},              // fewer rows than counted
      {{1, 0, 0, 0, 2, 0, 0, 0}},              // position beyond the dictionary
      {{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},  // negative position
      {{0xFF, 0xFF, 0xFF, 0x7F}},              // huge count
      {{0xFF, 0xFF, 0xFF, 0xFF}},              // negative count
  };
  for (const Case& c : cases) {
    TplxSourceHolder h(nullptr, 1);
    plat::MemoryStream s(c.bytes);
    // Each kind of damage must surface as a stream error, including the counts that could not be
    // allocated or are below zero.
    EXPECT_THROW(h.LoadFromStream(s, {&f0}), plat::EStreamError);
  }
}

}  // namespace
