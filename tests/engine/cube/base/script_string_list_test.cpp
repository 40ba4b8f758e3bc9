/*
 * Checks a list of script lines that stamps its edits with a rising tick, so that code holding the
 * tick of its last compile can see later changes.
 */
#include "engine/cube/base/script_string_list.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptStringList, EveryEditGetsANewerTick) {
  TplxScriptStringList s;
  EXPECT_FALSE(s.IsChanged());
  EXPECT_EQ(s.ChangedTick(), 0u);
  s.Add("begin");
  const std::uint64_t compiled = s.ChangedTick();
  EXPECT_TRUE(s.IsChanged());
  s.SetIsChanged(false);
  // Within the same millisecond as the compile: still a change.
  s.Add("end.");
  EXPECT_GT(s.ChangedTick(), compiled);
  EXPECT_TRUE(s.IsChanged());
  const std::uint64_t before = s.ChangedTick();
  s.SetText("x");
  EXPECT_GT(s.ChangedTick(), before);
}

// A copy starts with its source's tick, but later edits of b move b's tick alone.
TEST(ScriptStringList, CopiesKeepTheirOwnHook) {
  TplxScriptStringList a;
  a.Add("one");
  TplxScriptStringList b(a);
  EXPECT_EQ(b.ChangedTick(), a.ChangedTick());
  const std::uint64_t ta = a.ChangedTick();
  b.Add("two");
  EXPECT_EQ(a.ChangedTick(), ta);
  EXPECT_GT(b.ChangedTick(), ta);
  a = b;  // assignment is a change of a
  EXPECT_GT(a.ChangedTick(), b.ChangedTick());
  EXPECT_EQ(a.Count(), 2);
}

}  // namespace
