/*
 * Takes a five-value dictionary through grouping operations and compares the whole resulting
 * state, then covers captions, change notices, error texts and the stream block. Groups refer to
 * values by sorted position, so inserting or deleting a value has to shift the stored members. A
 * value in no user group belongs to OTHER. While OTHER is hidden, its members are reported as
 * ungrouped; once shown, it is the last group and nothing counts as ungrouped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cube/values/stream_utils.h"
#include "platform/rtl/stream.h"
#include "tests/engine/cube/groups_test_support.h"

using namespace groups_test;

namespace {

// Values 10, 20, 30, 40, 50 at positions 0 .. 4.
Dict Five() {
  return Dict(pldt_Integer, Ints({30, 10, 50, 20, 40}));
}

struct Expected {
  std::string caption;
  std::vector<std::int32_t> members;
};

// One sequence of operations on a fresh dictionary, with the complete state expected after it.
struct Scenario {
  const char* name;
  std::function<void(TplxUVSGroupManager&, TplxBaseUniqueValues&)> ops;
  std::int32_t groupCount;
  // -1 while OTHER is hidden; otherwise the last index, one less than groupCount.
  std::int32_t otherGroupIndex;
  // Drops to 0 when OTHER is shown, because its values then count as members of a group.
  std::int32_t countInNonGroups;
  std::vector<Expected> groups;  // in group order, the shown OTHER group included
  std::vector<std::int32_t> nonGroups;
  // Counts members of user groups only, also when OTHER is shown.
  std::int32_t countInAllGroups;
};

// An empty position list still creates the group, which some scenarios use to start from an empty
// one.
void Add(TplxUVSGroupManager& m, const std::string& caption,
         std::initializer_list<std::int32_t> positions) {
  const std::int32_t g = m.TplxCommonGroupManager::CreateGroup(caption)->Index;
  for (auto p : positions) m.AddUVInGroup(p, g);
}

TplxRawValue Int(std::int32_t v) {
  return TplxRawValue::Of(v);
}

}  // namespace

TEST(Groups, Scenarios) {
  const std::vector<Scenario> scenarios = {
      {"new manager", [](auto&, auto&) {}, 0, -1, 5, {}, {0, 1, 2, 3, 4}, 0},
      {"two groups",
       [](auto& m, auto&) {
         // Added as 3, 1 but expected as 1, 3: members are kept in position order, not in order of
         // arrival.
         Add(m, "A", {3, 1});
         Add(m, "B", {0});
       },
       2,
       -1,
       2,
       {{"A", {1, 3}}, {"B", {0}}},
       {2, 4},
       3},
      {"a caption already shown gives that group",
       [](auto& m, auto&) {
         Add(m, "A", {1});
         EXPECT_EQ(m.TplxCommonGroupManager::CreateGroup("A")->Index, 0);
       },
       1,
       -1,
       4,
       {{"A", {1}}},
       {0, 2, 3, 4},
       1},
      {"group created while OTHER is shown",
       [](auto& m, auto&) {
         Add(m, "A", {1});
         m.CreateOtherGroup();
         // B takes index 1 and pushes OTHER from 1 to 2, so an index of OTHER kept from before the
         // call would now point at B.
         Add(m, "B", {4});
       },
       3,
       2,
       0,
       {{"A", {1}}, {"B", {4}}, {"Other", {0, 2, 3}}},
       {},
       2},
      {"deleted group's members return to OTHER in order",
       [](auto& m, auto&) {
         Add(m, "A", {1, 3});
         Add(m, "B", {0, 4});
         // B moves from index 1 to 0. The freed positions 1 and 3 are merged around 2, which was
         // already ungrouped, giving 1, 2, 3.
         m.DeleteByIndex(0);
       },
       1,
       -1,
       3,
       {{"B", {0, 4}}},
       {1, 2, 3},
       2},
      {"deleted group's members return to a shown OTHER",
       [](auto& m, auto&) {
         // OTHER starts at index 0 with all five values, is pushed to 2 by A and B, and ends at 1
         // once A is gone.
         m.CreateOtherGroup();
         Add(m, "A", {1, 3});
         Add(m, "B", {2});
         m.DeleteByIndex(0);
       },
       2,
       1,
       0,
       {{"B", {2}}, {"Other", {0, 1, 3, 4}}},
       {},
       1},
      {"deleting the shown OTHER group hides it",
       [](auto& m, auto&) {
         Add(m, "A", {1});
         m.CreateOtherGroup();
         m.SetOtherCaption("Rest");
         // Deleting OTHER touches no user group; its members 0, 2, 3 and 4 just become ungrouped
         // again.
         m.DeleteByIndex(m.TplxCommonGroupManager::OtherGroupIndex());
       },
       1,
       -1,
       4,
       {{"A", {1}}},
       {0, 2, 3, 4},
       1},
      {"moving between user groups",
       [](auto& m, auto&) {
         Add(m, "A", {1});
         Add(m, "B", {2});
         // A value is in one group at most, so adding position 1 to B also takes it out of A,
         // which stays as an empty group.
         m.AddUVInGroup(1, 1);
       },
       2,
       -1,
       3,
       {{"A", {}}, {"B", {1, 2}}},
       {0, 3, 4},
       2},
      {"removing from a group",
       [](auto& m, auto&) {
         Add(m, "A", {1, 3});
         m.RemoveUVFromGroup(1);
         m.RemoveUVFromGroup(2);  // already in OTHER
       },
       1,
       -1,
       4,
       {{"A", {3}}},
       {0, 1, 2, 4},
       1},
      {"by value; an absent value adds nothing",
       [](auto& m, auto&) {
         Add(m, "A", {});
         // The value 40 is found at position 3. The 41 below has no position, and the call passes
         // without an error.
         m.AddUVValueInGroup(plat::Variant(std::int32_t(40)), 0);
         m.AddUVValueInGroup(plat::Variant(std::int32_t(41)), 0);
       },
       1,
       -1,
       4,
       {{"A", {3}}},
       {0, 1, 2, 4},
       1},
      {"a value inserted later is in OTHER",
       [](auto& m, auto& uv) {
         Add(m, "A", {1, 3});
         // With 25 placed at position 2, the value 40 moves from 3 to 4 and A becomes {1, 4}. The
         // new value joins no group.
         uv.Insert(Int(25), 2);
       },
       1,
       -1,
       4,
       {{"A", {1, 4}}},
       {0, 2, 3, 5},
       2},
      {"a deleted value leaves its group",
       [](auto& m, auto& uv) {
         Add(m, "A", {1, 3});
         // Removes 20 from the dictionary and from A; 40 moves down from 3 to 2, so A ends as {2}.
         uv.Delete(1);
       },
       1,
       -1,
       3,
       {{"A", {2}}},
       {0, 1, 3},
       1},
  };
  for (const auto& s : scenarios) {
    SCOPED_TRACE(s.name);
    // Built anew for each scenario, so no groups carry over from the one before.
    Dict d = Five();
    auto& m = d.Groups();
    s.ops(m, *d.uv);
    EXPECT_EQ(m.GroupCount(), s.groupCount);
    EXPECT_EQ(m.OtherGroupIndex(), s.otherGroupIndex);
    EXPECT_EQ(m.CountInNonGroups(), s.countInNonGroups);
    EXPECT_EQ(m.CountInAllGroups(), s.countInAllGroups);
    EXPECT_EQ(NonGroupMembers(m), s.nonGroups);
    // Stops here on a mismatch, since the loop below uses the group number as an index into the
    // expected list.
    ASSERT_EQ(static_cast<std::size_t>(m.GroupCount()), s.groups.size());
    for (std::int32_t g = 0; g < m.GroupCount(); ++g) {
      EXPECT_EQ(m.Caption(g), s.groups[static_cast<std::size_t>(g)].caption);
      EXPECT_EQ(Members(m, g), s.groups[static_cast<std::size_t>(g)].members);
      // The index stored in a group must follow its place, because callers pass it back as the
      // group number.
      EXPECT_EQ(m.Group(g)->Index, g);
      // Membership answered by position agrees with the member lists.
      for (auto p : Members(m, g)) {
        EXPECT_EQ(m.GroupIndexOfUV(p), g);
        // The dictionary answers the same question as the manager, and both must stay in step.
        // Members of a shown OTHER group count as grouped here.
        EXPECT_EQ(d->GroupIndexOfUV(p), g);
        EXPECT_TRUE(d->UVInGroup(p));
      }
    }
    // The list is empty while OTHER is shown, so -1 is checked only for values that are really
    // ungrouped.
    for (auto p : s.nonGroups) {
      EXPECT_EQ(d->GroupIndexOfUV(p), -1);
      EXPECT_FALSE(d->UVInGroup(p));
    }
  }
}

TEST(Groups, CaptionsOfGroupsAndMembers) {
  Dict d = Five();
  auto& m = d.Groups();
  Add(m, "A", {0, 4});
  // The second member of {0, 4} is position 4, which holds 50; the first ungrouped position is 1,
  // which holds 20.
  EXPECT_EQ(m.CaptionInGroup(0, 1), "50");
  EXPECT_EQ(m.CaptionInNonGroups(0), "20");
  m.SetCaption(0, "Ends");
  EXPECT_EQ(m.GroupIndex("Ends"), 0);
  EXPECT_EQ(m.GroupIndex("A"), -1);
  m.CreateOtherGroup();
  // Index 1 is OTHER here, since A is the one user group. Setting the caption by index changes
  // what OtherCaption returns and makes the group findable by the new name.
  m.SetCaption(1, "Middle");  // the OTHER group's caption
  EXPECT_EQ(m.OtherCaption(), "Middle");
  EXPECT_EQ(m.GroupIndex("Middle"), 1);
  // While OTHER is shown there are no ungrouped values.
  EXPECT_EQ(m.CaptionInNonGroups(0), "");
  EXPECT_EQ(m.UVIndexInNonGroups(0), -1);
  TplxGroupValue unnamed;
  // A group value without a caption shows a fixed text instead of an empty one.
  EXPECT_EQ(m.CaptionByGV(&unnamed), "No Caption");
}

TEST(Groups, ChangeBrackets) {
  Dict d = Five();
  auto& m = d.Groups();
  auto& f = *d.field;
  Add(m, "A", {1});
  const auto stops = f.Stops.size();
  // Starts and Stops must agree, as a change opened but not closed would leave the field in the
  // middle of an update.
  EXPECT_EQ(f.Starts, static_cast<int>(stops));
  EXPECT_EQ(f.Stops.back(), std::make_pair(grc_Groups, -2));
  m.AddUVInGroup(1, 0);  // already there: nothing, no change
  m.RemoveUVFromGroup(2);
  m.TplxCommonGroupManager::CreateGroup("A");
  // None of the three calls altered anything, the last because "A" already exists, so no further
  // notice was sent.
  EXPECT_EQ(f.Stops.size(), stops);
  m.SetCaption(0, "B");
  // A new caption is reported under its own kind, apart from changes to the groups themselves.
  EXPECT_EQ(f.Stops.back(), std::make_pair(grc_Caption, -1));
  EXPECT_EQ(f.Starts, static_cast<int>(f.Stops.size()));
}

TEST(Groups, ErrorTexts) {
  Dict d = Five();
  auto& m = d.Groups();
  Add(m, "A", {1});
  m.CreateOtherGroup();
  // Values reach OTHER by leaving their group with RemoveUVFromGroup; adding them there directly
  // raises an error. The texts in this test are compared word for word, so rewording a message
  // breaks it.
  const auto err = ErrorOf([&] { m.AddUVInGroup(1, m.TplxCommonGroupManager::OtherGroupIndex()); });
  EXPECT_EQ(err.first, explAddInOtherGroup);
  EXPECT_EQ(err.second, "You can not add a value in the OTHER group");
  EXPECT_EQ(m.GroupIndexOfUV(1), 0);  // nothing changed
  EXPECT_EQ(m.CountInAllGroups(), 1);

  Dict text(pldt_String, {plat::Variant("x")});
  EXPECT_EQ(ErrorOf([&] { text.Split().SetUseDateSplit(true); }),
            std::make_pair(int(explTypeCanNotSplit),
                           std::string("Type String can not be splitted as Date")));
  Dict day(pldt_Date, {});
  EXPECT_EQ(ErrorOf([&] { day.Split().SetUseTimeSplit(true); }),
            std::make_pair(int(explTypeCanNotSplit),
                           std::string("Type Date can not be splitted as Time")));
  // Being able to split by date does not imply a paths manager: this type passes the check, yet
  // asking for the manager raises an error, while DatePathsCount simply answers 0.
  EXPECT_TRUE(day.Split().CanUseDateSplit());
  EXPECT_EQ(ErrorOf([&] { day.Split().DatePathsManager(); }),
            std::make_pair(int(explDateSplitNotSupported),
                           std::string("Date splitting is not supported")));
  EXPECT_EQ(ErrorOf([&] { day.Split().TimePathsManager(); }),
            std::make_pair(int(explTimeSplitNotSupported),
                           std::string("Time splitting is not supported")));
  EXPECT_EQ(day.Split().DatePathsCount(), 0);
}

TEST(Groups, StreamBlockRoundTripDoesNotShowOther) {
  Dict d = Five();
  auto& m = d.Groups();
  Add(m, "A", {1, 3});
  Add(m, "B", {4});
  m.CreateOtherGroup();
  m.SetOtherCaption("Rest");
  plat::MemoryStream s;
  d->SaveToStream(s);
  s.SetPosition(0);
  // Starts without values, because the stream carries the dictionary's values as well as its
  // groups.
  Dict e(pldt_Integer, {});
  e->LoadFromStream(s);
  auto& n = *static_cast<TplxUVSGroupManager*>(e->GroupManager());
  EXPECT_EQ(n.GroupCount(), 2);
  // The caption of OTHER survives the round trip, but not the fact that it was shown. Its former
  // members 0 and 2 therefore come back as ungrouped.
  EXPECT_EQ(n.OtherGroupIndex(), -1);
  EXPECT_EQ(n.OtherCaption(), "Rest");
  EXPECT_EQ(Members(n, 0), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(Members(n, 1), (std::vector<std::int32_t>{4}));
  EXPECT_EQ(NonGroupMembers(n), (std::vector<std::int32_t>{0, 2}));
}

TEST(Groups, StreamBlockGroupIndexesGoThroughTheGroupsMade) {
  // Three groups, two of one caption: they become one, and index 2 of the
  // block is the second group made, not a third.
  plat::MemoryStream s;
  s.WriteValue<std::int32_t>(3);
  s.WriteValue<std::int32_t>(-1);
  for (const char* c : {"A", "A", "B"}) WriteplString(s, c);
  s.WriteValue<std::int32_t>(2);
  // Two pairs of value position and group index. Position 0 names index 1, the second "A", and
  // lands in group 0; position 1 names index 2, "B", and lands in group 1. Used directly as a
  // group number, that 2 would point past the two groups made.
  for (std::int32_t v : {0, 1, 1, 2}) s.WriteValue<std::int32_t>(v);
  s.SetPosition(0);
  Dict d = Five();
  auto& m = d.Groups();
  m.LoadFromStream(s);
  EXPECT_EQ(m.GroupCount(), 2);
  EXPECT_EQ(Members(m, 0), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(Members(m, 1), (std::vector<std::int32_t>{1}));

  // A group index beyond the block's groups is a read error.
  plat::MemoryStream bad;
  bad.WriteValue<std::int32_t>(1);
  bad.WriteValue<std::int32_t>(-1);
  WriteplString(bad, "A");
  bad.WriteValue<std::int32_t>(1);
  bad.WriteValue<std::int32_t>(0);
  // Completes the pair that puts position 0 in group 1, while the block's one group has index 0.
  bad.WriteValue<std::int32_t>(1);
  bad.SetPosition(0);
  Dict e = Five();
  EXPECT_NE(ErrorOf([&] { e.Groups().LoadFromStream(bad); }).first, -1);
}

TEST(Groups, SettingCapacityWithClearingStartsEveryValueInOther) {
  Dict d = Five();
  auto& m = d.Groups();
  Add(m, "A", {1, 3});
  // Passing true empties the groups but keeps them: "A" remains with no members, and all five
  // positions are ungrouped.
  m.SetCapacity(true);
  EXPECT_EQ(m.GroupCount(), 1);
  EXPECT_EQ(m.CountInGroup(0), 0);
  EXPECT_EQ(m.CountInNonGroups(), 5);
  EXPECT_EQ(NonGroupMembers(m), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
}
