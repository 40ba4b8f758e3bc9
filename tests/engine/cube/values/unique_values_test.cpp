// Dictionary entries, order and positions against a std::set oracle, lookups,
// inserts and deletes after loading, captions, groups and the error codes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "engine/cube/values/uv_sort.h"
#include "platform/locale/collation.h"
#include "tests/engine/cube/groups_test_support.h"
#include "tests/engine/cube/uv_test_support.h"

using namespace uv_test;

namespace {

// Checks the dictionary against the oracle's order, Null first, and that
// every position holds its own Index.
template <typename Oracle, typename ValueOf>
void ExpectSameAs(const TplxBaseUniqueValues& uv, const Oracle& oracle, bool hasNull,
                  ValueOf valueOf) {
  ASSERT_EQ(uv.Count(), static_cast<std::int32_t>(oracle.size()) + (hasNull ? 1 : 0));
  EXPECT_EQ(uv.HasNull(), hasNull);
  std::int32_t i = 0;
  if (hasNull) {
    EXPECT_TRUE(uv.IsNull(0));
    EXPECT_EQ(uv.UValue(0), uv.NullValue());
    EXPECT_EQ(uv.UValue(0)->Index, 0);
    ++i;
  }
  for (const auto& v : oracle) {
    EXPECT_EQ(valueOf(uv.UValue(i)), v) << "position " << i;
    EXPECT_EQ(uv.UValue(i)->Index, i);
    EXPECT_FALSE(uv.IsNull(i));
    ++i;
  }
}

struct TextLess {
  bool ignoreCase;
  bool operator()(const std::string& a, const std::string& b) const {
    return plat::CompareText(a, b, ignoreCase) < 0;
  }
};

}  // namespace

TEST(UniqueValues, RandomIntegersWithNullsMatchSetBeforeAndAfterLoading) {
  std::mt19937 rng(7);
  for (int round = 0; round < 4; ++round) {
    Dict d(pldt_Integer);
    d->SetLoading(true);
    std::set<std::int32_t> oracle;
    bool hasNull = false;
    std::vector<std::pair<std::optional<std::int32_t>, TplxCommonUV*>> rows;
    // Wide and narrow spreads: few values collide in buckets, or many repeat.
    const std::int32_t spread = round % 2 ? 200 : 2000000000;
    for (int k = 0; k < 20000; ++k) {
      if (rng() % 17 == 0) {
        TplxCommonUV* node = nullptr;
        EXPECT_EQ(d->AddNewValue(TplxRawValue(), node), !hasNull);
        hasNull = true;
        rows.push_back({std::nullopt, node});
        continue;
      }
      const auto v = static_cast<std::int32_t>(rng() % spread) - spread / 2;
      TplxCommonUV* node = nullptr;
      EXPECT_EQ(d->AddNewValue(Int(v), node), oracle.insert(v).second);
      rows.push_back({v, node});
    }
    EndLoad(*d);
    ExpectSameAs(*d, oracle, hasNull, IntOf);
    // Every row still points at its value's node.
    for (const auto& [v, node] : rows) {
      if (!v)
        EXPECT_EQ(node, d->NullValue());
      else
        EXPECT_EQ(IntOf(node), *v);
    }

    // Appended values go in at their sorted place, and everything moves up.
    bool added = false;
    for (int k = 0; k < 300; ++k) {
      const auto v = static_cast<std::int32_t>(rng() % spread) - spread / 2;
      TplxCommonUV* node = nullptr;
      const bool isNew = oracle.insert(v).second;
      EXPECT_EQ(d->AddNewValue(Int(v), node), isNew);
      EXPECT_EQ(IntOf(node), v);
      added |= isNew;
    }
    TplxCommonUV* node = nullptr;
    EXPECT_EQ(d->AddNewValue(TplxRawValue(), node), !hasNull);
    added |= !hasNull;
    EXPECT_EQ(node->Index, 0);
    ExpectSameAs(*d, oracle, true, IntOf);
    EXPECT_EQ(d->AddedUValues(), added);
  }
}

TEST(UniqueValues, RandomTextsMatchSetWithAndWithoutCase) {
  std::mt19937 rng(11);
  // ASCII and non-ASCII case pairs, letters that fold to ASCII (Kelvin sign,
  // long s), an ill-formed byte, and pieces long enough to cross 8-byte words.
  const std::vector<std::string> pieces = {
      "a",         "A",        "b",        "B",        "c",    "C",        "-",
      "'",         " ",        "k",        "K",        "s",    "S",        "\xE2\x84\xAA",
      "\xC5\xBF",  "\xC3\xA9", "\xC3\x89", "\xC3\x9F", "\xFF", "Customer", "CUSTOMER",
      "customer 0"};
  for (TplxDataType type : {pldt_String, pldt_WideString}) {
    for (bool caseSensitive : {false, true}) {
      Dict d(type, caseSensitive);
      d->SetLoading(true);
      // The set keeps the first of equal texts, as the dictionary must.
      std::set<std::string, TextLess> oracle(TextLess{!caseSensitive});
      bool hasNull = false;
      for (int k = 0; k < 6000; ++k) {
        if (rng() % 31 == 0) {
          Add(*d, TplxRawValue());
          hasNull = true;
          continue;
        }
        std::string s;
        const int n = static_cast<int>(rng() % 5);  // the empty text too
        for (int i = 0; i < n; ++i) s += pieces[rng() % pieces.size()];
        TplxCommonUV* node = nullptr;
        EXPECT_EQ(d->AddNewValue(Text(s), node), oracle.insert(s).second) << s;
        EXPECT_EQ(plat::CompareText(TextOf(node), s, !caseSensitive), 0) << s;
      }
      EndLoad(*d);
      ExpectSameAs(*d, oracle, hasNull, TextOf);
      if (!caseSensitive) {
        EXPECT_EQ(d->GetUVIndex(plat::Variant(std::string("AB"))),
                  d->GetUVIndex(plat::Variant(std::string("ab"))));
      }
    }
  }
}

// The text keys made while loading serve the sort at its end and go with
// it. The order is the one the same sort gives without them, also with a
// Null among the values and when the case rule changed before the sort
// (texts that differ in case alone then compare equal).
TEST(UniqueValues, SortAtTheEndOfLoadingWithKeysMadeWhileLoading) {
  std::mt19937 rng(17);
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, i % 3 ? "Customer %06d" : "CUSTOMER-%05d", i * 37 % 1000);
    texts.push_back(text);
  }
  std::shuffle(texts.begin(), texts.end(), rng);
  for (const bool changeCase : {false, true}) {
    Dict d(pldt_WideString, true);
    std::set<std::string, TextLess> oracle(TextLess{false});
    d->SetLoading(true);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i == 1500) Add(*d, TplxRawValue());
      std::string t = texts[i];
      if (i % 2) std::transform(t.begin(), t.end(), t.begin(), [](char c) { return c | 0x20; });
      oracle.insert(TextOf(Add(*d, Text(t))));
    }
    EXPECT_GT(d->SortPreparationBytes(), texts.size() * 20) << changeCase;
    d.field->FCaseSensitive = !changeCase;
    std::vector<TplxCommonUV*> expected;
    for (std::int32_t i = 0; i < d->Count(); ++i) expected.push_back(d->UValue(i));
    SortUniqueList(0, d->Count() - 1, expected.data(), *d->DataTypeProcessor(), d->NullValue(),
                   nullptr, 0, -1);
    d->Sort(true);
    EXPECT_EQ(d->SortPreparationBytes(), 0u);
    for (std::int32_t i = 0; i < d->Count(); ++i)
      ASSERT_EQ(d->UValue(i), expected[static_cast<std::size_t>(i)]) << changeCase << " " << i;
    d->SetIndex();
    d->SetLoading(false);
    if (!changeCase) ExpectSameAs(*d, oracle, true, TextOf);
  }
}

// The sort at the end of loading works in the memory of the load-time hash;
// the order is the one of the sort on its own, and the hash is given up.
TEST(UniqueValues, SortAtTheEndOfLoadingInTheHashMemory) {
  std::mt19937 rng(23);
  for (const bool withNull : {false, true}) {
    Dict d(pldt_Double);
    d->SetLoading(true);
    std::set<double> oracle;
    for (int i = 0; i < 30000; ++i) {
      const double v = static_cast<double>(rng() % 40000) / 4 - 2500;
      if (withNull && i == 700) Add(*d, TplxRawValue());
      Add(*d, TplxRawValue::Of(v));
      oracle.insert(v);
    }
    std::vector<TplxCommonUV*> expected;
    for (std::int32_t i = 0; i < d->Count(); ++i) expected.push_back(d->UValue(i));
    SortUniqueList(0, d->Count() - 1, expected.data(), *d->DataTypeProcessor(), d->NullValue(),
                   nullptr, 0, -1);
    ASSERT_TRUE(d->UVHash()->Active());
    d->Sort(true);
    EXPECT_FALSE(d->UVHash()->Active());
    for (std::int32_t i = 0; i < d->Count(); ++i)
      ASSERT_EQ(d->UValue(i), expected[static_cast<std::size_t>(i)]) << withNull << " " << i;
    d->SetIndex();
    d->SetLoading(false);
    ExpectSameAs(*d, oracle, withNull,
                 [](const TplxCommonUV* n) { return static_cast<const TplxDoubleUV*>(n)->Value; });
  }
}

TEST(UniqueValues, TimeStampsAndFloatsMatchSet) {
  Dict d(pldt_TimeStamp);
  d->SetLoading(true);
  std::mt19937 rng(3);
  std::set<std::uint64_t> oracle;
  auto key = [](const plat::SQLTimeStamp& t) {
    return (std::uint64_t(t.Hour) << 40) | (std::uint64_t(t.Minute) << 32) |
           (std::uint64_t(t.Second) << 16) | t.Fractions;
  };
  for (int k = 0; k < 20000; ++k) {
    const auto t = Stamp(2020, 5, 1, static_cast<int>(rng() % 3), static_cast<int>(rng() % 60),
                         static_cast<int>(rng() % 60), rng() % 5);
    TplxCommonUV* node = nullptr;
    EXPECT_EQ(d->AddNewValue(TplxRawValue::Of(t), node), oracle.insert(key(t)).second);
  }
  EndLoad(*d);
  ExpectSameAs(*d, oracle, false, [&](const TplxCommonUV* n) {
    return key(static_cast<const TplxTimeStampUV*>(n)->Value);
  });

  // 0.0 and -0.0 are one value (the first kept); so is every NaN.
  Dict f(pldt_Double);
  f->SetLoading(true);
  TplxCommonUV* zero = Add(*f, TplxRawValue::Of(0.0));
  EXPECT_EQ(Add(*f, TplxRawValue::Of(-0.0)), zero);
  TplxCommonUV* one = Add(*f, TplxRawValue::Of(1.5));
  EXPECT_EQ(Add(*f, TplxRawValue::Of(1.5)), one);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Add(*f, TplxRawValue::Of(nan)), Add(*f, TplxRawValue::Of(-nan)));
  EXPECT_EQ(f->Count(), 3);
}

TEST(UVHash, CrowdedProcessorBucketsStayExact) {
  // Every time stamp of one day shares one of the processor's 251 buckets:
  // the bucket must keep finding values once it has outgrown its array.
  Dict d(pldt_TimeStamp);
  TplxDataTypeProcessor* p = d->DataTypeProcessor();
  for (bool exact : {false, true}) {
    TplxUVHash hash(p, exact);
    EXPECT_EQ(hash.Exact(), exact);
    hash.CreateHash();
    std::vector<TplxUValuePtr> nodes;
    std::set<std::uint32_t> oracle;
    std::mt19937 rng(9);
    for (int k = 0; k < 20000; ++k) {
      const std::uint32_t ms = rng() % 30000;
      const auto t = Stamp(2020, 5, 1, 0, 0, static_cast<int>(ms / 1000), ms % 1000);
      TplxRawValue raw = TplxRawValue::Of(t);
      TplxUVHash::TInsertPoint point;
      TplxCommonUV* found = hash.Find(raw, point);
      ASSERT_EQ(found == nullptr, oracle.insert(ms).second);
      if (found) {
        EXPECT_EQ(static_cast<const TplxTimeStampUV*>(found)->Value.Fractions, ms % 1000);
        continue;
      }
      nodes.push_back(plNewHeapUValue(*p, std::move(raw)));
      hash.Add(point, nodes.back().get());
    }
    if (!exact) {
      EXPECT_GT(hash.BucketCount((2020 * 372 + 5 * 31 + 1) % 251), TplxUVHash::cTreeThreshold);
    }
    hash.ClearHash();
    EXPECT_FALSE(hash.Active());
  }
}

TEST(UniqueValues, EmptyAndNullOnlyDictionaries) {
  Dict d(pldt_Integer);
  EXPECT_FALSE(d->Sort(true));  // nothing to sort, not even an error
  EXPECT_FALSE(d->Sort(false));
  TplxRawValue v = Int(5);
  TplxCommonUV* node = nullptr;
  std::int32_t position = -1;
  EXPECT_FALSE(d->FindUValue(v, node, position, true));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(d->GetUVIndex(plat::Variant()), -1);

  d->SetLoading(true);
  TplxCommonUV* first = Add(*d, TplxRawValue());
  TplxCommonUV* second = nullptr;
  EXPECT_FALSE(d->AddNewValue(TplxRawValue(), second));
  EXPECT_EQ(first, second);
  EndLoad(*d);
  EXPECT_EQ(d->Count(), 1);
  EXPECT_TRUE(d->IsNull(0));
  d.field->FNullStr = "(nothing)";
  EXPECT_EQ(d->GetCaption(0), "(nothing)");
  EXPECT_EQ(d->GetUVIndex(plat::Variant::Null()), 0);
  EXPECT_EQ(d->GetUVIndex(plat::Variant()), 0);
}

TEST(UniqueValues, LookupsByVariant) {
  Dict d(pldt_Integer);
  d->SetLoading(true);
  for (int v : {30, 10, 20}) Add(*d, Int(v));
  EndLoad(*d);
  EXPECT_EQ(d->GetUVIndex(plat::Variant(std::int32_t(20))), 1);
  EXPECT_EQ(d->GetUVIndex(plat::Variant(std::int32_t(25))), -1);
  // No Null entry: Null is absent too.
  EXPECT_EQ(d->GetUVIndex(plat::Variant::Null()), -1);
  // A text that is no integer is not taken for Null, even where Null exists.
  Add(*d, TplxRawValue());
  EXPECT_EQ(d->GetUVIndex(plat::Variant(std::string("abc"))), -1);
  EXPECT_EQ(d->GetUVIndex(plat::Variant(std::int32_t(30))), 3);
  EXPECT_EQ(d->ValueAsVariantByIndex(1).AsInteger(), 10);
  EXPECT_TRUE(d->ValueAsVariantByIndex(0).IsNull());

  TplxRawValue v = Int(15);
  TplxCommonUV* node = nullptr;
  std::int32_t position = -1;
  EXPECT_FALSE(d->FindUValue(v, node, position, true));
  EXPECT_EQ(position, 2);  // after Null and 10
  EXPECT_TRUE(v);          // not found: the caller keeps the value
}

// Through the managers a cube gives its fields.
TEST(UniqueValues, DeleteClosesTheGapAndDropsNull) {
  groups_test::Dict d(pldt_Integer,
                      {plat::Variant::Null(), plat::Variant(1), plat::Variant(2), plat::Variant(3)},
                      "F", true);
  d->SetCaption(3, "three");
  d->Delete(1);  // the value 1: every position is current at once
  ASSERT_EQ(d->Count(), 3);
  for (std::int32_t i = 0; i < 3; ++i) EXPECT_EQ(d->UValue(i)->Index, i);
  EXPECT_EQ(IntOf(d->UValue(1)), 2);
  EXPECT_EQ(d->GetCaption(2), "three");  // the caption moved with its value
  d->Delete(0);
  EXPECT_EQ(d->UValue(0)->Index, 0);
  EXPECT_FALSE(d->HasNull());
  EXPECT_EQ(d->NullValue(), nullptr);
  EXPECT_EQ(d->GetUVIndex(plat::Variant::Null()), -1);
  // Freed slots are reused for new nodes.
  TplxCommonUV* n = Add(*d.uv, Int(9));
  EXPECT_EQ(n->Index, 2);
}

TEST(UniqueValues, CustomCaptionsAndTheirGetters) {
  Dict d(pldt_Integer, false, true);
  d->SetLoading(true);
  for (int v : {5, 6}) Add(*d, Int(v));
  EndLoad(*d);
  d->SetCaption(0, "5");  // equals the caption shown: not stored
  EXPECT_FALSE(d->CustomCaptionManager()->HasCaption(0));
  d->SetCaption(1, "six");
  EXPECT_EQ(d->GetCaption(1), "six");
  // A value inserted before it has no caption and pushes it up.
  Add(*d, Int(1));
  EXPECT_EQ(d->GetCaption(0), "1");
  EXPECT_EQ(d->GetCaption(2), "six");
  d->SetWithCustomCaption(false);
  EXPECT_EQ(d->GetCaption(2), "6");
}

TEST(UniqueValues, ErrorCodes) {
  Dict d(pldt_Integer);
  d->SetLoading(true);
  Add(*d, Int(1));
  EXPECT_EQ(ErrorCodeOf([&] { d->LoadAddons(); }), explNotSupportedDuringLoading);
  EXPECT_EQ(ErrorCodeOf([&] { d->LoadAttributes(false); }), explNotSupportedDuringLoading);
  EXPECT_EQ(ErrorCodeOf([&] { d->AppendAttributes(false); }), explNotSupportedDuringLoading);
  EXPECT_EQ(ErrorCodeOf([&] { d->FillNonSavedUVs(); }), explNotSupportedDuringLoading);
  EXPECT_EQ(ErrorCodeOf([&] { d->LoadAddons({}, {}, {}); }), explNotSupportedDuringLoading);
  EndLoad(*d);
  EXPECT_EQ(ErrorCodeOf([&] { d->Sort(true); }), explOnlyForLoading);
  EXPECT_EQ(ErrorCodeOf([&] { d->SetCaption(0, "x"); }), explCustomCaptionNotSupported);
  EXPECT_EQ(ErrorCodeOf([&] { d->GroupManager(); }), explGroupNotSupported);
  EXPECT_EQ(ErrorCodeOf([&] { d->LoadAddons(); }), -1);
  d->SetWithGroup(true);
  TplxUVGroupHook* groups = d->GroupManager();
  const std::int32_t g = groups->CreateGroup("g");
  const std::int32_t other = groups->CreateOtherGroup();
  EXPECT_EQ(g, 0);
  // A value outside the user groups is in OTHER already; one in a group
  // cannot be moved there and stays where it was.
  EXPECT_EQ(ErrorCodeOf([&] { groups->AddUVInGroup(0, other); }), -1);
  groups->AddUVInGroup(0, g);
  EXPECT_EQ(ErrorCodeOf([&] { groups->AddUVInGroup(0, other); }), explAddInOtherGroup);
  EXPECT_EQ(d->GroupIndexOfUV(0), g);
}

TEST(UniqueValues, GroupsFollowInsertsAndDeletes) {
  groups_test::Dict d(pldt_Integer, groups_test::Ints({10, 20, 30}));
  EXPECT_FALSE(d->UVInGroup(0));
  EXPECT_EQ(d->GroupIndexOfUV(0), -1);
  d->SetWithGroup(true);
  TplxUVGroupHook* groups = d->GroupManager();
  const std::int32_t g = groups->CreateGroup("low");
  EXPECT_EQ(groups->CreateGroup("low"), g);  // same caption, same group
  groups->AddUVInGroup(0, g);
  Add(*d.uv, Int(5));  // inserted before the member
  EXPECT_TRUE(d->UVInGroup(1));
  EXPECT_EQ(d->GroupIndexOfUV(1), g);
  EXPECT_FALSE(d->UVInGroup(0));
  groups->CreateOtherGroup();
  EXPECT_TRUE(d->UVInGroup(0));  // the shown OTHER group counts
  EXPECT_EQ(d->GroupIndexOfUV(0), 1);
  d->Delete(1);
  EXPECT_EQ(groups->CountInGroup(g), 0);
  EXPECT_EQ(groups->CountInGroup(1), 3);  // OTHER: 5, 20, 30
  EXPECT_EQ(groups->UVIndexInGroup(1, 2), 2);
}
