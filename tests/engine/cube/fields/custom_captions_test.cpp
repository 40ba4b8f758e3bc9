/*
 * Checks custom captions, which are kept by value index beside a dictionary. A caption that was
 * set replaces the text made from the value, and an index without one falls back to that text.
 * Tests set captions through the dictionary and inspect them through its manager, across a stream
 * round trip and across changes that shift the indexes.
 */
#include "engine/cube/fields/custom_captions.h"

#include <gtest/gtest.h>

#include "platform/rtl/stream.h"
#include "tests/engine/cube/groups_test_support.h"

using namespace groups_test;

namespace {

TplxCustomCaptionManager& Captions(const Dict& d) {
  return *static_cast<TplxCustomCaptionManager*>(d->CustomCaptionManager());
}

}  // namespace

TEST(CustomCaptions, SetButEmptyDiffersFromNotSet) {
  Dict d(pldt_Integer, Ints({10, 20, 30}), "F", true);
  d->SetCaption(1, "");
  d->SetCaption(2, "thirty");
  EXPECT_EQ(d->GetCaption(0), "10");
  EXPECT_EQ(d->GetCaption(1), "");
  EXPECT_EQ(d->GetCaption(2), "thirty");
  EXPECT_FALSE(Captions(d).HasCaption(0));
  EXPECT_TRUE(Captions(d).HasCaption(1));
  EXPECT_EQ(Captions(d).CaptionCount(), 2);

  // Both survive the dictionary's stream block, the empty one as set.
  plat::MemoryStream s;
  d->SaveToStream(s);
  s.SetPosition(0);
  Dict e(pldt_Integer, {});
  e->LoadFromStream(s);
  ASSERT_TRUE(e->WithCustomCaption());
  EXPECT_TRUE(Captions(e).HasCaption(1));
  EXPECT_FALSE(Captions(e).HasCaption(0));
  EXPECT_EQ(e->GetCaption(1), "");
  EXPECT_EQ(e->GetCaption(2), "thirty");
}

TEST(CustomCaptions, FollowInsertsAndDeletes) {
  Dict d(pldt_Integer, Ints({10, 20, 30}), "F", true);
  d->SetCaption(0, "ten");
  d->SetCaption(2, "thirty");
  // 15 goes in at index 1 and pushes 30 from 2 to 3, so its caption has to move too.
  d->Insert(TplxRawValue::Of(std::int32_t(15)), 1);
  EXPECT_EQ(d->GetCaption(0), "ten");
  EXPECT_EQ(d->GetCaption(1), "15");  // the new value has none
  EXPECT_FALSE(Captions(d).HasCaption(1));
  EXPECT_EQ(d->GetCaption(3), "thirty");
  d->Delete(0);
  EXPECT_EQ(d->GetCaption(0), "15");
  EXPECT_EQ(d->GetCaption(2), "thirty");
  Captions(d).SetCapacity(true);
  EXPECT_EQ(Captions(d).CaptionCount(), 0);
}
