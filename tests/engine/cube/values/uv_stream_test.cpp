// The dictionary block: round trip, appending, the legacy form, and damaged
// blocks, which must raise the engine error and never crash.

#include <gtest/gtest.h>

#include <vector>

#include "engine/cube/values/stream_utils.h"
#include "tests/engine/cube/uv_test_support.h"

using namespace uv_test;

namespace {

// A dictionary of texts with Null, custom captions and groups with the OTHER
// group shown.
Dict RichDictionary() {
  // After loading, the positions are Null 0, apple 1, fig 2 and pear 3. Captions and group members
  // are given by position, so they can only be set once EndLoad has sorted the values.
  Dict d(pldt_String, false, true);
  d->SetLoading(true);
  Add(*d, Text("pear"));
  Add(*d, TplxRawValue());
  Add(*d, Text("apple"));
  Add(*d, Text("fig"));
  EndLoad(*d);  // Null, apple, fig, pear
  d->SetCaption(2, "Fig tree");
  d->SetWithGroup(true);
  TplxUVGroupHook* g = d->GroupManager();
  const std::int32_t sweet = g->CreateGroup("sweet");
  // Apple and pear join the group, while fig is left out of it; the tests below rely on fig having
  // no group of its own.
  g->AddUVInGroup(1, sweet);
  g->AddUVInGroup(3, sweet);
  g->SetOtherCaption("rest");
  g->CreateOtherGroup();
  return d;
}

std::vector<std::uint8_t> Save(TplxBaseUniqueValues& uv) {
  plat::MemoryStream s;
  uv.SaveToStream(s);
  return s.Bytes();
}

// A stream that cannot tell its size, as a decompressing one.
class UnsizedStream : public plat::Stream {
 public:
  explicit UnsizedStream(std::vector<std::uint8_t> bytes) : inner_(std::move(bytes)) {}
  std::size_t Read(void* b, std::size_t n) override { return inner_.Read(b, n); }
  std::size_t Write(const void* b, std::size_t n) override { return inner_.Write(b, n); }
  // Only the question for the current position is answered, that is offset 0 from Current; other
  // seeks raise the stream error.
  std::int64_t Seek(std::int64_t o, plat::SeekOrigin origin) override {
    if (o != 0 || origin != plat::SeekOrigin::Current) throw plat::EStreamError("no seeking");
    return inner_.Position();
  }
  // With no size to ask for, a reader cannot compare a count with the bytes left and has to notice
  // the end while reading.
  std::int64_t Size() override { throw plat::EStreamError("size unknown"); }

 private:
  plat::MemoryStream inner_;
};

// Writes an integer block by hand.
struct Block {
  // Left public so that a test can write what the helpers do not cover, such as the 16-bit caption
  // length of the legacy form.
  plat::MemoryStream s;
  Block& I32(std::int32_t v) {
    s.WriteValue(v);
    return *this;
  }
  Block& U8(std::uint8_t v) {
    s.WriteValue(v);
    return *this;
  }
  Block& Str(const std::string& t) {
    WriteplString(s, t);
    return *this;
  }
  // Returns the bytes by value, so they outlive the temporary Block of a chained expression.
  std::vector<std::uint8_t> Bytes() const { return s.Bytes(); }
};

}  // namespace

TEST(UVStream, RoundTripKeepsValuesCaptionsAndGroups) {
  Dict d = RichDictionary();
  const auto bytes = Save(*d);

  Dict e(pldt_String);
  plat::MemoryStream in(bytes);
  e->LoadFromStream(in);
  // The reader must consume exactly its own block, since a stream may carry further data behind
  // it.
  EXPECT_EQ(in.Remaining(), 0);
  ASSERT_EQ(e->Count(), 4);
  EXPECT_TRUE(e->IsNull(0));
  for (std::int32_t i = 1; i < 4; ++i) {
    EXPECT_EQ(TextOf(e->UValue(i)), TextOf(d->UValue(i)));
    // Index has to match the position again after reading.
    EXPECT_EQ(e->UValue(i)->Index, i);
  }
  EXPECT_EQ(e->GetCaption(2), "Fig tree");
  // Only fig has a custom caption, so apple falls back to its text.
  EXPECT_EQ(e->GetCaption(1), "apple");
  TplxUVGroupHook* g = e->GroupManager();
  EXPECT_FALSE(g->ExistsOther());  // the OTHER group is no longer shown
  EXPECT_EQ(g->OtherCaption(), "rest");
  ASSERT_EQ(g->GroupCount(), 1);
  EXPECT_EQ(g->Caption(0), "sweet");
  EXPECT_EQ(e->GroupIndexOfUV(1), 0);
  EXPECT_EQ(e->GroupIndexOfUV(3), 0);
  // Fig has no group of its own, and with the OTHER group not shown its index is -1.
  EXPECT_EQ(e->GroupIndexOfUV(2), -1);
  // Lookups work on what was read.
  EXPECT_EQ(e->GetUVIndex(plat::Variant(std::string("PEAR"))), 3);
  // Written again, the block is the same but for the hidden OTHER group.
  Dict f(pldt_String);
  plat::MemoryStream again(Save(*e));
  f->LoadFromStream(again);
  // The comparison is with what e writes and not with the first bytes, because those were written
  // while the OTHER group was shown.
  EXPECT_EQ(Save(*f), Save(*e));
}

TEST(UVStream, AppendMergesValuesAndExistingGroups) {
  Dict d = RichDictionary();
  const auto bytes = Save(*d);

  Dict e(pldt_String);
  e->SetLoading(true);
  Add(*e, Text("kiwi"));
  Add(*e, Text("fig"));
  // Kiwi stands at position 1 here and moves to 3 once the block has brought in Null and apple.
  EndLoad(*e);  // fig, kiwi
  e->SetWithGroup(true);
  const std::int32_t sweet = e->GroupManager()->CreateGroup("sweet");
  e->GroupManager()->AddUVInGroup(1, sweet);  // kiwi

  plat::MemoryStream in(bytes);
  e->AppendFromStream(in);
  ASSERT_EQ(e->Count(), 5);  // Null, apple, fig, kiwi, pear
  EXPECT_TRUE(e->IsNull(0));
  // TempList goes from a position in the block to the entry in the merged dictionary. The block
  // had four values, and its position 3 leads to pear, which now stands at 4.
  EXPECT_EQ(e->TempCount(), 4);
  EXPECT_EQ(TextOf(e->TempList()[3]), "pear");
  EXPECT_EQ(e->TempList()[0], e->NullValue());
  EXPECT_EQ(e->GroupManager()->GroupCount(), 1);  // "sweet" was found, not made again
  // Apple and pear come from the block and kiwi was a member before, so all three share the one
  // group.
  for (std::int32_t i : {1, 3, 4}) EXPECT_EQ(e->GroupIndexOfUV(i), sweet) << i;
  EXPECT_EQ(e->GroupIndexOfUV(2), -1);
  EXPECT_EQ(e->GetCaption(2), "Fig tree");  // position translated through the block
}

TEST(UVStream, EveryTruncationRaisesTheEngineError) {
  Dict d = RichDictionary();
  const auto bytes = Save(*d);
  // Each shorter prefix is tried, from no bytes to one byte missing, so no field at the end of the
  // block may be treated as optional.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const std::vector<std::uint8_t> cut(bytes.begin(),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(n));
    {
      Dict e(pldt_String);
      plat::MemoryStream in(cut);
      EXPECT_EQ(ErrorCodeOf([&] { e->LoadFromStream(in); }), explError) << n;
    }
    {
      // A new dictionary for each attempt keeps the result independent of what a failed read left
      // behind.
      Dict e(pldt_String);
      UnsizedStream in(cut);
      EXPECT_EQ(ErrorCodeOf([&] { e->LoadFromStream(in); }), explError) << n;
    }
    {
      Dict e(pldt_String);
      // Appending starts from a dictionary that already holds fig, so the merge path meets the cut
      // data as well.
      e->SetLoading(true);
      Add(*e, Text("fig"));
      EndLoad(*e);
      plat::MemoryStream in(cut);
      EXPECT_EQ(ErrorCodeOf([&] { e->AppendFromStream(in); }), explError) << n;
    }
  }
}

// The blocks follow this layout: value count, Null flag, a cell per value other than Null, caption
// flag, group flag. A set caption flag is followed by a count and pairs of position and text. A
// set group flag is followed by the group count, the OTHER index or -1, the names, the member
// count and pairs of position and group.
TEST(UVStream, DamagedBlocksRaiseTheEngineError) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"negative count", Block().I32(-1).U8(0).Bytes()},
      {"count beyond the bytes", Block().I32(0x7FFFFFFF).U8(0).I32(1).U8(0).U8(0).Bytes()},
      {"null flag 2", Block().I32(1).U8(2).I32(1).U8(0).U8(0).Bytes()},
      {"null in an empty block", Block().I32(0).U8(1).U8(0).U8(0).Bytes()},
      {"caption position out of range",
       Block().I32(1).U8(0).I32(7).U8(1).I32(1).I32(1).Str("x").U8(0).Bytes()},
      {"caption count above the values",
       Block().I32(1).U8(0).I32(7).U8(1).I32(2).I32(0).Str("x").I32(0).Str("y").U8(0).Bytes()},
      {"OTHER index out of range",
       Block().I32(1).U8(0).I32(7).U8(0).U8(1).I32(1).I32(3).Str("g").I32(0).Bytes()},
      {"member position out of range", Block()
                                           .I32(1)
                                           .U8(0)
                                           .I32(7)
                                           .U8(0)
                                           .U8(1)
                                           .I32(1)
                                           .I32(-1)
                                           .Str("g")
                                           .I32(1)
                                           .I32(1)
                                           .I32(0)
                                           .Bytes()},
      {"member group out of range", Block()
                                        .I32(1)
                                        .U8(0)
                                        .I32(7)
                                        .U8(0)
                                        .U8(1)
                                        .I32(1)
                                        .I32(-1)
                                        .Str("g")
                                        .I32(1)
                                        .I32(0)
                                        .I32(4)
                                        .Bytes()},
      {"group count beyond the bytes",
       Block().I32(1).U8(0).I32(7).U8(0).U8(1).I32(1000000).I32(-1).Bytes()},
  };
  // Several cases lie just past a limit: with one value only position 0 exists, so 1 is refused,
  // and so are two captions for it. Each block is read twice, because a count too large for the
  // data must be caught both with and without a known stream size.
  for (const auto& c : cases) {
    Dict e(pldt_Integer);
    plat::MemoryStream in(c.bytes);
    EXPECT_EQ(ErrorCodeOf([&] { e->LoadFromStream(in); }), explError) << c.what;
    Dict f(pldt_Integer);
    UnsizedStream un(c.bytes);
    EXPECT_EQ(ErrorCodeOf([&] { f->LoadFromStream(un); }), explError) << c.what;
  }
  // A well-formed block of the same shape reads.
  Dict ok(pldt_Integer);
  // Read in order: one value, no Null, the value 7, one caption "x" at position 0, one group "g"
  // with no OTHER index, and one member, position 0 in group 0.
  plat::MemoryStream in(Block()
                            .I32(1)
                            .U8(0)
                            .I32(7)
                            .U8(1)
                            .I32(1)
                            .I32(0)
                            .Str("x")
                            .U8(1)
                            .I32(1)
                            .I32(-1)
                            .Str("g")
                            .I32(1)
                            .I32(0)
                            .I32(0)
                            .Bytes());
  ok->LoadFromStream(in);
  EXPECT_EQ(ok->GetCaption(0), "x");
  EXPECT_EQ(ok->GroupIndexOfUV(0), 0);
  // A member named in the OTHER group stays where it is: the block reads.
  Dict other(pldt_Integer);
  // Two names are stored and OTHER index 1 makes "o" the OTHER group; the only member, position 0,
  // names that group.
  plat::MemoryStream otherIn(Block()
                                 .I32(1)
                                 .U8(0)
                                 .I32(7)
                                 .U8(0)
                                 .U8(1)
                                 .I32(2)
                                 .I32(1)
                                 .Str("g")
                                 .Str("o")
                                 .I32(1)
                                 .I32(0)
                                 .I32(1)
                                 .Bytes());
  other->LoadFromStream(otherIn);
  // The member pair is consumed even though it assigns nothing.
  EXPECT_EQ(otherIn.Remaining(), 0);
  EXPECT_EQ(other->GroupIndexOfUV(0), -1);
  // Only "g" counts as a group after reading, while "o" survives as the caption of the OTHER
  // group.
  EXPECT_EQ(other->GroupManager()->GroupCount(), 1);
  EXPECT_EQ(other->GroupManager()->OtherCaption(), "o");
}

TEST(UVStream, TypesWithoutStreamFormHoldAtMostTwoEntries) {
  Dict e(pldt_NotImplemented);
  // Cells of this type take no bytes in the block, so the stream length cannot limit the count.
  // Three entries are refused, while Null and one further entry are accepted below.
  plat::MemoryStream in(Block().I32(3).U8(1).U8(0).U8(0).Bytes());
  EXPECT_EQ(ErrorCodeOf([&] { e->LoadFromStream(in); }), explError);
  Dict f(pldt_NotImplemented);
  plat::MemoryStream good(Block().I32(2).U8(1).U8(0).U8(0).Bytes());
  f->LoadFromStream(good);
  EXPECT_EQ(f->Count(), 2);
}

TEST(UVStream, LegacyBlock) {
  // Count, HasNull, then per value its cell (none for Null) and a caption.
  Block b;
  b.I32(3).U8(1);
  // The two zero bytes are the 16-bit caption length, and a length of 0 means no caption follows.
  b.U8(0).U8(0);                            // Null, no caption
  b.I32(4).U8(0).U8(0);                     // 4, no caption
  b.I32(9).s.WriteValue<std::uint16_t>(3);  // 9, caption "n\xE9u" in the single-byte code page
  // The caption is stored as bare bytes of the stated length, without a terminator.
  b.s.WriteBuffer("n\xE9u", 3);
  {
    Dict d(pldt_Integer);
    plat::MemoryStream in(b.Bytes());
    d->LoadFromOldStream(in, 2, 0);
    ASSERT_EQ(d->Count(), 3);
    EXPECT_TRUE(d->IsNull(0));
    EXPECT_EQ(IntOf(d->UValue(1)), 4);
    EXPECT_EQ(IntOf(d->UValue(2)), 9);
    EXPECT_EQ(d->UValue(2)->Index, 2);
    // The caption is converted to UTF-8 on reading: the single byte E9 becomes C3 A9, so three
    // stored bytes turn into four.
    EXPECT_EQ(d->GetCaption(2), "n\xC3\xA9u");
    EXPECT_EQ(d->GetCaption(1), "4");
  }
  {
    // Version 1.1 has no captions.
    Block c;
    // Two cells follow each other directly, with no caption length between them.
    c.I32(2).U8(0).I32(4).I32(9);
    Dict d(pldt_Integer);
    plat::MemoryStream in(c.Bytes());
    d->LoadFromOldStream(in, 1, 1);
    EXPECT_EQ(d->Count(), 2);
    EXPECT_FALSE(d->WithCustomCaption());
    std::vector<std::uint8_t> bytes = c.Bytes();
    // Removing one byte leaves the second cell incomplete, which must raise the engine error
    // rather than give a value.
    bytes.pop_back();
    plat::MemoryStream cut(bytes);
    Dict e(pldt_Integer);
    EXPECT_EQ(ErrorCodeOf([&] { e->LoadFromOldStream(cut, 1, 1); }), explError);
  }
  {
    // A type whose legacy cells hold no bytes: a huge count has nothing to
    // run out of, so it must be refused as damaged rather than filled.
    Block c;
    c.I32(INT32_MAX).U8(0);
    Dict d(pldt_NotImplemented);
    plat::MemoryStream in(c.Bytes());
    EXPECT_EQ(ErrorCodeOf([&] { d->LoadFromOldStream(in, 1, 1); }), explError);
  }
}

TEST(UVStream, ReadingReplacesTheValuesWithTheirGroupsAndCaptions) {
  Dict d = RichDictionary();
  // The block has one value and both the caption flag and the group flag at 0, while the
  // dictionary it is read into has captions and groups.
  plat::MemoryStream in(Block().I32(1).U8(0).Str("kiwi").U8(0).U8(0).Bytes());
  d->LoadFromStream(in);
  ASSERT_EQ(d->Count(), 1);
  EXPECT_FALSE(d->WithGroup());
  EXPECT_EQ(d->GetCaption(0), "kiwi");
  // The caption flag is written as 1 with a count of 0: custom captions stay switched on in the
  // dictionary although the old ones are gone. The group flag is 0, in line with WithGroup above.
  EXPECT_EQ(Save(*d), (Block().I32(1).U8(0).Str("kiwi").U8(1).I32(0).U8(0).Bytes()));
}
