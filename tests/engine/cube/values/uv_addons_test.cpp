// How the dictionary drives its parts and attributes: the order of the calls
// for filling them, the order source and the caption source.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/cube/base/xml.h"
#include "tests/engine/cube/uv_test_support.h"

using namespace uv_test;

namespace {

// One attribute "rank" from the field's own data set whose entries order the
// values; everything the dictionary asks for is written down.
class RecordingSplit : public TplxNoSplitManager {
 public:
  // Each entry is a method name followed by the values the dictionary passed, so the tests compare
  // both the order of the calls and their flags.
  std::vector<std::string> calls;
  std::vector<TplxCommonUV*> map;  // per value position: the attribute entry
  std::vector<TplxCommonUV> entries;
  bool useDates = false;
  std::int32_t attributes = 1;

  bool UseDateSplit() const override { return useDates; }
  std::int32_t AttributesCount() const override { return attributes; }
  // The name "rank" gives attribute 0 and other names give -1, which the second test expects back
  // from OrderSourceAttributeIndex.
  std::int32_t FindAttribute(std::string_view n) const override { return n == "rank" ? 0 : -1; }
  TplxAttributeType AttributeType(std::int32_t) const override { return plxsft_Reference; }
  bool AttributeFromMasterSource(std::int32_t) const override { return false; }
  const void* AttributeDataSet(std::int32_t) const override { return this; }
  // The caption is built from the Index of the entry mapped at position p, so p must lie inside
  // the map, and changing an entry's Index changes the caption too.
  std::string AttributeCaption(std::int32_t a, std::int32_t p) const override {
    return "rank " + std::to_string(a) + ":" +
           std::to_string(map[static_cast<std::size_t>(p)]->Index);
  }
  // An empty map is reported as no maps at all, so the first test can run without filling it. The
  // pointer handed out points into the vector and goes stale once Reorder replaces that vector.
  std::vector<TplxCommonUV**> AttributeMaps(bool) override {
    if (map.empty()) return {};
    return {map.data()};
  }
  // The map follows the values, as every per-value list does.
  void Reorder(const std::vector<std::int32_t>& AOldPositions) override {
    // AOldPositions[i] is the former position of what now stands at i: with {2, 0, 1} a map of a,
    // b, c becomes c, a, b. The loop is bounded by both sizes, so an empty map stays empty.
    std::vector<TplxCommonUV*> moved(map.size(), nullptr);
    for (std::size_t i = 0; i < AOldPositions.size() && i < moved.size(); ++i)
      moved[i] = map[static_cast<std::size_t>(AOldPositions[i])];
    map = std::move(moved);
  }
  void AddUValueMainReference(TplxCommonUV*, std::int32_t p) override {
    calls.push_back("AddMain " + std::to_string(p));
  }
  void StartLoad(bool c, bool o) override { calls.push_back(Args("StartLoad", c, o)); }
  void StopLoad(bool c, bool o) override { calls.push_back(Args("StopLoad", c, o)); }
  void AddUValue(TplxCommonUV*, std::int32_t p, bool c, bool o) override {
    calls.push_back(Args("AddUValue " + std::to_string(p), c, o));
  }
  void Sort(bool f, bool c, bool o) override {
    calls.push_back(Args(f ? "Sort first" : "Sort", c, o));
  }
  void SetIndex(bool c, bool o) override { calls.push_back(Args("SetIndex", c, o)); }
  // Calls with n false leave no trace, so the expected lists below say nothing about them.
  void SetCapacity(bool n, bool o) override {
    if (n) calls.push_back(Args("SetCapacity", n, o));
  }
  // The single flag is passed twice to keep the two-digit form, so the entry ends in 00 or 11.
  void CreatePathUVsArray(bool o) override { calls.push_back(Args("CreatePathUVsArray", o, o)); }
  void SetCaptionAndGroupCapacity(bool c) override {
    calls.push_back(Args("SetCaptionAndGroupCapacity", c, c));
  }
  void LoadAttributes(bool o) override { calls.push_back(Args("LoadAttributes", o, o)); }
  void LoadReferenceSource(const void*, const std::vector<std::int32_t>& a) override {
    calls.push_back("LoadReferenceSource " + std::to_string(a.size()));
  }
  void AppendReferenceSource(const void*, const std::vector<std::int32_t>&) override {
    calls.push_back("AppendReferenceSource");
  }

 private:
  // Writes the two flags as digits behind the name: StartLoad with true and false becomes
  // "StartLoad 10".
  static std::string Args(const std::string& name, bool a, bool b) {
    return name + " " + (a ? "1" : "0") + (b ? "1" : "0");
  }
};

class RecordingField : public TplxUVStandaloneField {
 public:
  RecordingField() : TplxUVStandaloneField(pldt_Integer) {}
  RecordingSplit* split = nullptr;
  // The caller gets ownership, and the raw pointer stays behind for the test. It is valid only
  // while that split manager lives, and a further call makes it point to the newer one.
  std::unique_ptr<TplxUVSplitHook> NewSplitManager(TplxBaseUniqueValues&) override {
    auto s = std::make_unique<RecordingSplit>();
    split = s.get();
    return s;
  }
};

}  // namespace

TEST(UVAddons, LoadingDrivesTheAttributesInOrder) {
  RecordingField field;
  TplxBaseUniqueValues uv(&field, false);
  // The pointer can be read here because constructing the dictionary has already called
  // NewSplitManager; before that it is null.
  RecordingSplit& s = *field.split;
  uv.SetLoading(true);
  // The second 20 is already known, so only positions 0 and 1 are reported.
  for (int v : {20, 10, 20}) Add(uv, Int(v));
  EXPECT_EQ(s.calls, (std::vector<std::string>{"AddMain 0", "AddMain 1"}));
  // Cleared before Sort, so whatever Sort, SetIndex and SetLoading record would also appear in the
  // next list.
  s.calls.clear();
  uv.Sort(true);
  uv.SetIndex();
  uv.SetLoading(false);
  uv.LoadAttributes(false);
  // Two passes over the two values can be read here: the first flag is 0 up to the plain "Sort 00"
  // and 1 from the second StartLoad on. The reference source is read once, inside the first pass
  // and before its first AddUValue, and LoadAttributes falls between the passes.
  EXPECT_EQ(s.calls, (std::vector<std::string>{"SetCapacity 10",
                                               "StartLoad 00",
                                               "LoadReferenceSource 1",
                                               "AddUValue 0 00",
                                               "AddUValue 1 00",
                                               "CreatePathUVsArray 00",
                                               "Sort first 00",
                                               "SetIndex 00",
                                               "StopLoad 00",
                                               "SetCaptionAndGroupCapacity 00",
                                               "LoadAttributes 00",
                                               "Sort 00",
                                               "StartLoad 10",
                                               "AddUValue 0 10",
                                               "AddUValue 1 10",
                                               "Sort first 10",
                                               "SetIndex 10",
                                               "StopLoad 10",
                                               "SetCaptionAndGroupCapacity 11",
                                               "Sort 10"}));

  s.calls.clear();
  uv.AppendAttributes(false);
  EXPECT_TRUE(s.calls.empty());  // nothing was added since loading
  Add(uv, Int(15));
  uv.AppendAttributes(false);
  // The calls are not cleared after Add, so this also shows that a value added outside loading
  // records no AddMain.
  EXPECT_EQ(s.calls, (std::vector<std::string>{"AppendReferenceSource", "Sort 00"}));

  s.calls.clear();
  uv.LoadAddons();
  // One pass is enough here, now over three values since 15 was added. CreatePathUVsArray comes
  // after SetIndex, whereas the load above has it before the first sort.
  EXPECT_EQ(s.calls,
            (std::vector<std::string>{"SetCapacity 10", "StartLoad 00", "AddUValue 0 00",
                                      "AddUValue 1 00", "AddUValue 2 00", "Sort first 00",
                                      "SetIndex 00", "CreatePathUVsArray 00", "StopLoad 00"}));
}

TEST(UVAddons, OrderAndCaptionSources) {
  RecordingField field;
  TplxBaseUniqueValues uv(&field, true);
  RecordingSplit& s = *field.split;
  uv.SetLoading(true);
  Add(uv, TplxRawValue());
  for (int v : {1, 2, 3, 4}) Add(uv, Int(v));
  // Attribute entries for Null, 1, 2, 3, 4 (load order); 2 and 4 share rank 0.
  s.entries.resize(5);
  // Value 1 gets rank 2, value 2 rank 0, value 3 rank 1 and value 4 rank 0. Null gets 9, the
  // highest, so a plain sort by rank would put it last.
  const int rank[5] = {9, 2, 0, 1, 0};
  s.map.resize(5);
  for (int i = 0; i < 5; ++i) {
    s.entries[static_cast<std::size_t>(i)].Index = rank[i];
    // The entries got their final size above; growing that vector now would leave these pointers
    // dangling.
    s.map[static_cast<std::size_t>(i)] = &s.entries[static_cast<std::size_t>(i)];
  }
  EndLoad(uv);
  EXPECT_EQ(IntOf(uv.UValue(1)), 1);
  EXPECT_EQ(s.map[1]->Index, 2);  // the map moved along with the values

  uv.SetOrderSourceAttribute("unknown");
  EXPECT_EQ(uv.OrderSourceAttributeIndex(), -1);
  // Without a known order source the sort by attribute reports false instead of ordering anything
  // by rank.
  EXPECT_FALSE(uv.Sort(false));
  uv.SetOrderSourceAttribute("rank");
  EXPECT_EQ(uv.OrderSourceAttributeIndex(), 0);
  EXPECT_TRUE(uv.Sort(false));
  uv.SetIndex();
  EXPECT_TRUE(uv.IsNull(0));  // Null stays first whatever its rank
  std::vector<int> byRank;
  for (std::int32_t i = 1; i < uv.Count(); ++i) byRank.push_back(IntOf(uv.UValue(i)));
  ASSERT_EQ(byRank.size(), 4u);
  // Position 0 is Null and is skipped, so byRank holds ranks 0, 0, 1, 2: the value 3 comes third
  // and the value 1 last.
  EXPECT_EQ(byRank[2], 3);
  EXPECT_EQ(byRank[3], 1);
  // The values 2 and 4 tie on rank 0 and may come out either way round, hence the comparison as a
  // set.
  EXPECT_EQ(std::set<int>(byRank.begin(), byRank.begin() + 2), (std::set<int>{2, 4}));

  // Value lookups go through the value-order copy.
  uv.SortIndexList();
  // The value 1 has the highest rank after Null's, so it stands at position 4, although value
  // order would put it at 1.
  EXPECT_EQ(uv.GetUVIndex(plat::Variant(std::int32_t(1))), 4);
  TplxCommonUV* n = Add(uv, Int(0));
  EXPECT_EQ(n->Index, 5);  // appended behind, found by value
  EXPECT_EQ(uv.GetUVIndex(plat::Variant(std::int32_t(0))), 5);
  // Deleting the last position leaves 0 to 4 as they were, so the caption checks below still meet
  // the same values.
  uv.Delete(5);
  EXPECT_EQ(uv.GetUVIndex(plat::Variant(std::int32_t(0))), -1);

  uv.SetCaptionSourceAttribute("rank");
  // Position 4 holds the value 1, whose entry has Index 2, which gives attribute 0 and index 2 in
  // the text.
  EXPECT_EQ(uv.GetCaption(4), "rank 0:2");
  uv.SetCaption(4, "one");
  EXPECT_EQ(uv.GetCaption(4), "one");  // a custom caption wins
  uv.SetCaptionSourceAttribute("");
  // Position 3 holds the value 3 and never got a custom caption, so its own text shows.
  EXPECT_EQ(uv.GetCaption(3), "3");
}

TEST(UVAddons, FieldElementOfTheGroupsDocumentIsDroppedWhenEmpty) {
  Dict d(pldt_Integer);
  d.field->FCubeFieldName = "Region";
  TplxXMLItem root;
  d->SaveGroupsToXML(&root, false);
  // Without groups there is nothing to store, and no hollow element may stay behind under the
  // root.
  EXPECT_EQ(root.Count(), 0);
  // A "Field" element whose only child is "groups" switches grouping on.
  TplxXMLItem* field = root.Add("Field");
  field->Add("groups");
  // The loader takes the "Field" element itself, not its parent.
  d->LoadGroupsFromXML(field);
  EXPECT_TRUE(d->WithGroup());
}
