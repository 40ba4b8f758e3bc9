/*
 * Tests conditions on variant values: a single range that compares a value as number, date, text
 * or null, and a list that joins ranges with and/or. A range keeps settings for all kinds at once,
 * and the compare object decides which of them Match and AsString use. Change events are counted
 * to check when they fire and how BeginUpdate and EndUpdate hold them back. Ranges also pass
 * through an XML item and back. For lists, MatchAll has to agree with Match on each value.
 */
#include "engine/cube/base/ranges.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/cube/base/xml.h"

using plat::Variant;

namespace {

struct ValueCase {
  TplxRangeValueCondition condition;
  double low, high;
  Variant value;
  bool match;
};

TEST(TplxRange, ValueConditions) {
  const Variant null = Variant::Null(), empty;
  // Both bounds belong to rvcBetween and not to rvcBeyond, so 10 is between 0 and 10, and 0 is not
  // beyond them. A text fails even rvcNotEqual, so that condition is not simply the opposite of
  // rvcEqual. Currency holds ten-thousandths, which makes 15000 equal to 1.5.
  const ValueCase cases[] = {
      {rvcBetween, 0, 10, Variant(std::int32_t(5)), true},
      {rvcBetween, 0, 10, Variant(10.0), true},
      {rvcBetween, 0, 10, Variant(10.5), false},
      {rvcBetween, 0, 10, Variant(-1.5), false},
      {rvcBetween, 0, 10, null, true},  // Null and Empty count as 0
      {rvcBetween, 0, 10, empty, true},
      {rvcBetween, 1, 10, null, false},
      {rvcBetween, 0, 10, Variant("5"), false},  // texts never match a value condition
      {rvcBetween, 0, 10, Variant::AnsiString("5"), false},
      {rvcBetween, 0, 10, Variant::OleStr("5"), false},
      {rvcBeyond, 0, 10, Variant(-1.5), true},
      {rvcBeyond, 0, 10, Variant(10.5), true},
      {rvcBeyond, 0, 10, Variant(0.0), false},
      {rvcBeyond, 0, 10, null, false},
      {rvcEqual, 5, -100, Variant(std::int32_t(5)), true},  // HighRange is not used
      {rvcEqual, 5, -100, Variant(5.0), true},
      {rvcEqual, 5, 0, Variant(5.5), false},
      {rvcEqual, 0, 0, empty, true},
      {rvcNotEqual, 5, 0, Variant(std::int64_t(4)), true},
      {rvcNotEqual, 5, 0, Variant(std::int16_t(5)), false},
      {rvcNotEqual, 5, 0, null, true},
      {rvcNotEqual, 5, 0, Variant("4"), false},
      {rvcGreater, 0, 0, Variant(0.5), true},
      {rvcGreater, 0, 0, null, false},
      {rvcLess, 0, 0, Variant(-0.5f), true},
      {rvcLess, 0, 0, empty, false},
      {rvcGreaterOrEqual, 0, 0, null, true},
      {rvcGreaterOrEqual, 0, 0, Variant(-1.0), false},
      {rvcLessOrEqual, 0, 0, empty, true},
      {rvcLessOrEqual, 0, 0, Variant(std::uint8_t(1)), false},
      {rvcEqual, 1.5, 0, Variant(plat::Currency{15000}), true},
      {rvcEqual, 45000, 0, Variant::Date(45000), true},  // a date is a number too
  };
  for (const ValueCase& c : cases) {
    TplxRange r;
    r.SetValueCondition(c.condition);
    r.SetLowRange(c.low);
    r.SetHighRange(c.high);
    EXPECT_EQ(r.Match(c.value), c.match)
        << "condition " << int(c.condition) << " value " << plat::VarToStr(c.value);
  }
}

TEST(TplxRange, NewRangeMatchesEveryNumberAndNoText) {
  TplxRange r;
  EXPECT_EQ(r.CompareObject(), rcoValue);
  EXPECT_EQ(r.ValueCondition(), rvcBetween);
  EXPECT_EQ(r.LowRange(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(r.HighRange(), std::numeric_limits<double>::infinity());
  for (const Variant& v : {Variant(-1e300), Variant(1e300), Variant(std::int32_t(0)),
                           Variant::Null(), Variant(), Variant(true)})
    EXPECT_TRUE(r.Match(v)) << plat::VarToStr(v);
  // A text is refused even when it reads as a number.
  EXPECT_FALSE(r.Match(Variant("12")));
  EXPECT_FALSE(r.Match(Variant("")));
}

TEST(TplxRange, DatesOnlyWhenHeldAsDateTime) {
  TplxRange r;
  r.SetCompareObject(rcoDate);
  r.SetLowRange(44000);
  r.SetHighRange(46000);
  EXPECT_TRUE(r.Match(Variant::Date(45000.5)));
  EXPECT_FALSE(r.Match(Variant::Date(43000)));
  // The number lies within the bounds and is still refused for its type. The reverse is allowed:
  // comparing by value takes a date as a number.
  EXPECT_FALSE(r.Match(Variant(45000.5)));
  EXPECT_FALSE(r.Match(Variant("45000")));
  EXPECT_FALSE(r.Match(Variant::Null()));
}

TEST(TplxRange, TextConditionsIgnoreLetterCase) {
  // A value is turned into text first, so 12345 contains 234, and Null becomes an empty text. That
  // is why Null starts with an empty text and does not contain a. The text S n is found across two
  // words: the s that ends Sales, the space and the N.
  struct Case {
    TplxRangeTextCondition condition;
    const char* text;
    Variant value;
    bool match;
  } const cases[] = {
      {rtcStartsWith, "sales", Variant("Sales North"), true},
      {rtcEndsWith, "NORTH", Variant("Sales North"), true},
      {rtcStartsWith, "Sales North Region", Variant("Sales North"), false},
      {rtcContains, "S n", Variant("Sales North"), true},
      {rtcContains, "south", Variant("Sales North"), false},
      {rtcNotContains, "south", Variant("Sales North"), true},
      {rtcNotContains, "north", Variant("Sales North"), false},
      // An empty text is in nothing, starts every text and ends none.
      {rtcContains, "", Variant("abc"), false},
      {rtcNotContains, "", Variant("abc"), true},
      {rtcStartsWith, "", Variant("abc"), true},
      {rtcEndsWith, "", Variant("abc"), false},
      {rtcStartsWith, "", Variant::Null(), true},
      {rtcContains, "a", Variant::Null(), false},
      {rtcNotContains, "a", Variant::Null(), true},
      {rtcContains, "234", Variant(std::int32_t(12345)), true},  // the text of a number
      {rtcEndsWith, "D", Variant::AnsiString("abcd"), true},
      {rtcContains, "\xC3\xA4R", Variant("\xC3\x84rger"), true},  // letter case beyond ASCII
  };
  for (const Case& c : cases) {
    TplxRange r;
    r.SetCompareObject(rcoText);
    r.SetTextCondition(c.condition);
    r.SetText(c.text);
    EXPECT_EQ(r.Match(c.value), c.match)
        << int(c.condition) << " '" << c.text << "' " << plat::VarToStr(c.value);
  }
}

TEST(TplxRange, NullTestsAndUnknownCompareObjects) {
  TplxRange isNull, notNull, unknown;
  isNull.SetCompareObject(rcoNull);
  notNull.SetCompareObject(rcoNotNull);
  // With a compare object outside the named ones the range matches nothing, not even Null.
  unknown.SetCompareObject(static_cast<TplxRangeCompareObject>(200));
  struct Case {
    Variant value;
    bool null;
  } const cases[] = {
      {Variant::Null(), true}, {Variant(), true}, {Variant(0.0), false}, {Variant(""), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(isNull.Match(c.value), c.null);
    EXPECT_EQ(notNull.Match(c.value), !c.null);
    EXPECT_FALSE(unknown.Match(c.value));
  }
  TplxRange badCondition;
  badCondition.SetValueCondition(static_cast<TplxRangeValueCondition>(200));
  // 1.0 lies within the infinite default bounds, so the unknown condition alone causes the
  // refusal.
  EXPECT_FALSE(badCondition.Match(Variant(1.0)));
  EXPECT_EQ(badCondition.AsString(), "");
}

TEST(TplxRange, AsStringFromTheStringStore) {
  TplxRange r;
  r.SetLowRange(1.5);
  r.SetHighRange(10);
  EXPECT_EQ(r.AsString(), "Cell value between 1.50 and 10.00");
  // The description names just the low bound, since rvcNotEqual compares with one number.
  r.SetValueCondition(rvcNotEqual);
  EXPECT_EQ(r.AsString(), "Cell value <> 1.50");
  r.SetCompareObject(rcoText);
  // The percent sign and the s must come out unchanged, so the text may not be read as a format.
  r.SetText("50%s");
  EXPECT_EQ(r.AsString(), "Cell text contains '50%s'");
  r.SetTextCondition(rtcEndsWith);
  EXPECT_EQ(r.AsString(), "Cell text ends with '50%s'");
  r.SetCompareObject(rcoNull);
  EXPECT_EQ(r.AsString(), "Cell value is null");
  r.SetCompareObject(rcoNotNull);
  EXPECT_EQ(r.AsString(), "Cell value is not null");
  r.SetCompareObject(rcoDate);
  EXPECT_EQ(r.AsString(), "");
}

TEST(TplxRange, ChangesFireOnlyWhenSomethingDiffers) {
  TplxRange r;
  int fired = 0;
  r.OnChange = [&](TplxRange* sender) {
    EXPECT_EQ(sender, &r);
    ++fired;
  };
  r.SetCompareObject(rcoValue);
  r.SetText("");
  EXPECT_EQ(fired, 0);
  r.SetLowRange(1);
  r.SetText("x");
  EXPECT_EQ(fired, 2);
  // The two calls nest, so the change to the high bound stays silent until the second EndUpdate.
  r.BeginUpdate();
  r.BeginUpdate();
  r.SetHighRange(3);
  r.EndUpdate();
  EXPECT_EQ(fired, 2);
  r.EndUpdate();  // the last close fires
  EXPECT_EQ(fired, 3);
  r.BeginUpdate();
  r.EndUpdate();  // even when nothing changed
  EXPECT_EQ(fired, 4);
  r.EndUpdate();  // unmatched: ignored, and later changes still fire
  // The count goes from 4 to 5 through this change alone, which shows that the extra EndUpdate
  // neither fired nor left the range locked.
  r.SetLowRange(2);
  EXPECT_EQ(fired, 5);
}

TEST(TplxRange, XmlForm) {
  TplxXMLItem item;
  TplxRange r;
  r.SaveToXML(&item);
  // All settings are written in a fixed order, including those the compare object does not use,
  // and enums go by name. Infinite bounds become INF and -INF.
  EXPECT_EQ(item.Text(),
            "CompareObject=\"rcoValue\" LowRange=\"-INF\" HighRange=\"INF\" "
            "ValueCondition=\"rvcBetween\" TextCondition=\"rtcContains\" Text=\"\"");
  TplxRange back;
  // Moves the bound off its default, so the infinity seen after loading must come from the item.
  back.SetLowRange(0);
  back.LoadFromXML(&item);
  EXPECT_TRUE(back.Match(Variant(-1e300)));  // the default bounds come back infinite

  r.SetCompareObject(rcoText);
  r.SetLowRange(0.25);
  r.SetHighRange(1e20);
  r.SetValueCondition(rvcLessOrEqual);
  r.SetTextCondition(rtcEndsWith);
  r.SetText("a \"b\" & <c>");
  TplxXMLItem item2;
  r.SaveToXML(&item2);
  EXPECT_EQ(item2.Prop("LowRange"), "0.25");
  EXPECT_EQ(item2.Prop("HighRange"), "1E20");
  int fired = 0;
  back.OnChange = [&](TplxRange*) { ++fired; };
  back.LoadFromXML(&item2);
  // Loading sends one event per changed property and does not combine them, unlike Assign on a
  // list.
  EXPECT_EQ(fired, 6);  // every property differed
  EXPECT_EQ(back.CompareObject(), rcoText);
  EXPECT_EQ(back.LowRange(), 0.25);
  EXPECT_EQ(back.HighRange(), 1e20);
  EXPECT_EQ(back.ValueCondition(), rvcLessOrEqual);
  EXPECT_EQ(back.TextCondition(), rtcEndsWith);
  EXPECT_EQ(back.Text(), "a \"b\" & <c>");
}

TEST(TplxRange, XmlWithUnknownOrMissingNames) {
  TplxXMLItem item;
  item.SetProp("CompareObject", "rcoSomething");
  // Names are matched without regard to letter case, so this one still loads as rvcEqual.
  item.SetProp("ValueCondition", "RVCEQUAL");
  TplxRange r;
  r.LoadFromXML(&item);
  // Missing bounds load as 0, not as the infinities of a new range.
  EXPECT_EQ(r.LowRange(), 0);
  EXPECT_EQ(r.HighRange(), 0);
  EXPECT_EQ(r.ValueCondition(), rvcEqual);
  // 0.0 equals the loaded low bound, so the compare object alone causes the refusal.
  EXPECT_FALSE(r.Match(Variant(0.0)));  // an unknown compare object matches nothing
  EXPECT_EQ(r.AsString(), "");
  item.SetProp("CompareObject", "rcoText");
  r.LoadFromXML(&item);  // no text condition: matches nothing
  EXPECT_FALSE(r.Match(Variant("")));
  EXPECT_FALSE(r.Match(Variant("x")));
}

// ---------------------------------------------------------------- TplxRanges

TplxRange* AddNull(TplxRanges& list, bool wantNull) {
  TplxRange* r = list.Add();
  r->SetCompareObject(wantNull ? rcoNull : rcoNotNull);
  return r;
}

TEST(TplxRanges, OperatorsApplyStrictlyLeftToRight) {
  const Variant one(1.0);
  // true or false and false: (true or false) and false.
  TplxRanges list;
  AddNull(list, false);  // true for 1
  AddNull(list, true);   // false for 1
  AddNull(list, true);
  // Operator i joins the result so far with range i + 1, so the operator of the last range joins
  // nothing. Usual precedence would read this as true or (false and false), which is true; from
  // left to right it is false.
  list.SetOperator(0, rboOr);
  list.SetOperator(1, rboAnd);
  EXPECT_FALSE(list.Match(one));
  list.SetOperator(1, rboOr);
  EXPECT_TRUE(list.Match(one));

  struct Case {
    std::vector<bool> items;  // each item's match for the value
    std::vector<TplxRangeBinaryOperator> ops;
    bool match;
  } const cases[] = {
      {{}, {}, true},
      {{false}, {rboAnd}, false},
      {{false, false, true}, {rboOr, rboOr, rboOr}, true},
      {{false, false, false}, {rboOr, rboOr, rboOr}, false},
      {{true, true, false}, {rboAnd, rboAnd, rboAnd}, false},
      {{false, true, true}, {rboAnd, rboOr, rboAnd}, true},  // (f and t) or t
      {{true, false, true}, {rboOr, rboAnd, rboAnd}, true},  // (t or f) and t
  };
  for (const Case& c : cases) {
    TplxRanges l;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      AddNull(l, !c.items[i]);
      l.SetOperator(static_cast<int>(i), c.ops[i]);
    }
    EXPECT_EQ(l.Match(one), c.match) << c.items.size();
  }
  // A list without ranges restricts nothing, so a text passes too.
  EXPECT_TRUE(TplxRanges().Match(Variant("text")));
}

// MatchAll against Match of each value, on random lists of every kind of
// range (both joins, and all "or" joins, the binary-search path) over
// values of every kind, with ties, zeros of both signs, infinities and NaN.
TEST(TplxRanges, MatchAllIsMatchOfEachValue) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double numbers[] = {-inf, -7.5, -1, -0.0, 0.0, 1, 1, 2.5, 3, 7.5, 1e300, inf, nan};
  const char* const texts[] = {"", "Apple", "apple pie", "PIE", "Straße", "strasse", "x"};
  std::vector<Variant> values = {Variant(), Variant::Null(), Variant::Date(45000.5)};
  for (const double d : numbers) values.emplace_back(d);
  for (int i = -3; i < 10; ++i) values.emplace_back(std::int32_t(i));
  for (const char* t : texts) values.emplace_back(t);
  std::uint32_t seed = 12345;
  // A fixed seed makes each run draw the same lists. The low 8 bits are dropped because they
  // repeat with short periods in a generator of this form.
  const auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 400; ++round) {
    TplxRanges ranges;
    const int count = 1 + static_cast<int>(next(12));
    // Even rounds join with or alone; odd rounds draw the operator for each range.
    const bool allOr = round % 2 == 0;
    for (int i = 0; i < count; ++i) {
      TplxRange* r = ranges.Add();
      r->SetCompareObject(next(4) == 0 ? static_cast<TplxRangeCompareObject>(next(6)) : rcoValue);
      r->SetValueCondition(static_cast<TplxRangeValueCondition>(next(9)));  // 8: none
      r->SetTextCondition(static_cast<TplxRangeTextCondition>(next(4)));
      // The bounds are drawn separately, so low may exceed high and either may be NaN. The
      // arguments 13 and 7 are the lengths of the arrays and must change with them.
      r->SetLowRange(numbers[next(13)]);
      r->SetHighRange(numbers[next(13)]);
      r->SetText(texts[next(7)]);
      ranges.SetOperator(i, allOr || next(2) == 0 ? rboOr : rboAnd);
    }
    const std::vector<bool> all = ranges.MatchAll(values);
    ASSERT_EQ(all.size(), values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
      ASSERT_EQ(all[k], ranges.Match(values[k]))
          << "round " << round << ", value " << k << ", " << ranges.AsString();
    }
  }
  EXPECT_EQ(TplxRanges().MatchAll(values), std::vector<bool>(values.size(), true));
}

TEST(TplxRanges, AddUsesTheDefaultsAndAssignResetsOperators) {
  TplxRanges source;
  // Applies to ranges added later; each can still be changed on its own, as b is below.
  source.SetDefaultCompareObject(rcoText);
  TplxRange* a = source.Add();
  EXPECT_EQ(a->CompareObject(), rcoText);
  EXPECT_EQ(a->Collection(), &source);
  a->SetText("abc");
  TplxRange* b = source.Add();
  b->SetCompareObject(rcoValue);
  b->SetValueCondition(rvcGreater);
  b->SetLowRange(7);
  source.SetOperator(0, rboOr);
  source.SetOperator(1, rboOr);

  TplxRanges copy;
  int fired = 0;
  copy.OnChange = [&](TplxRanges*) { ++fired; };
  // Gives the copy a range that Assign has to replace. The counter is reset afterwards because
  // this Add fires as well.
  copy.Add();
  fired = 0;
  copy.Assign(source);
  EXPECT_EQ(fired, 1);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.Items(0)->Text(), "abc");
  EXPECT_EQ(copy.Items(0)->CompareObject(), rcoText);
  EXPECT_EQ(copy.Items(1)->ValueCondition(), rvcGreater);
  EXPECT_EQ(copy.Items(1)->LowRange(), 7);
  // The source has or in both places, so the and found here is the default, not a copy.
  EXPECT_EQ(copy.Operator(0), rboAnd);
  EXPECT_EQ(copy.Operator(1), rboAnd);
  EXPECT_EQ(copy.Items(1)->Collection(), &copy);

  // The descriptions follow each other with no separator and without the operators.
  EXPECT_EQ(source.AsString(), "Cell text contains 'abc'Cell value > 7.00");
}

TEST(TplxRanges, ListChangeNotification) {
  TplxRanges list;
  int fired = 0;
  list.OnChange = [&](TplxRanges* sender) {
    EXPECT_EQ(sender, &list);
    ++fired;
  };
  TplxRange* r = list.Add();
  EXPECT_EQ(fired, 1);
  r->SetLowRange(3);  // a range change does not notify the list
  EXPECT_EQ(fired, 1);
  list.SetOperator(0, rboAnd);  // unchanged
  EXPECT_EQ(fired, 1);
  list.SetOperator(0, rboOr);
  EXPECT_EQ(fired, 2);
  list.BeginUpdate();
  list.Add();
  list.Add();
  list.Delete(0);
  // Three changes are held back and become a single event at EndUpdate.
  EXPECT_EQ(fired, 2);
  list.EndUpdate();
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(list.Count(), 2);
  // One range, two added and one deleted leave two, so 2 is the first invalid index.
  EXPECT_THROW(list.Items(2), plat::EListError);
  EXPECT_THROW(list.Delete(-1), plat::EListError);
  EXPECT_THROW(list.SetOperator(5, rboOr), plat::EListError);
}

}  // namespace
