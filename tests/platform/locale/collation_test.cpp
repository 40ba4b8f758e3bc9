/*
 * Pins down how texts are compared, folded and searched, first with tables of exact results and
 * then with properties checked over generated texts. The central rule is that two texts compare
 * equal only when they are identical, or, ignoring case, when their folded forms are; any other
 * pair gets a definite order. The generated list feeds the checks of equality, of total order and
 * of use from several threads. The last test holds precomputed sort keys to the same results as
 * the direct comparison, so a change to one must be matched in the other.
 */
#include "platform/locale/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// One comparison and its exact result: -1, 0 or 1, not merely a sign.
struct OrderCase {
  const char* a;
  const char* b;
  bool ignoreCase;
  int expected;
};

TEST(Collation, OrderTable) {
  // Some literals are split, as in "\x9F" followed by "e", because a hex escape takes in every hex
  // digit after it and would swallow the "e". Ignoring case makes "b" and "B" equal, but does not
  // drop accents, blanks or hyphens.
  const OrderCase cases[] = {
      {"a", "b", false, -1},
      {"b", "a", false, 1},
      {"b", "B", false, -1},  // lower case first, but never equal
      {"b", "B", true, 0},
      {"B", "a", true, 1},
      {"B", "a", false, 1},  // letters before case
      {"co-op", "coop", false, -1},
      {"co-op", "coop", true, -1},
      {"coop", "co-op", true, 1},
      {"\xC3\xA9", "\xC3\x89", true, 0},       // é / É
      {"\xC3\xA9", "\xC3\x89", false, -1},     // é / É
      {"\xC3\xA9", "e", true, 1},              // accents still count
      {"\xC3\xA9t\xC3\xA9", "ete", false, 1},  // é / e
      {"\xC3\xA9", "f", false, -1},            // é sorts with e, not after z
      {"", "", false, 0},
      {"", "a", true, -1},
      {"a b", "ab", false, -1},           // blanks count too
      {"\xCE\xA3", "\xCF\x83", true, 0},  // Σ / σ
      {"\xCF\x82", "\xCF\x83", true, 0},  // final sigma folds to σ
      {"Stra\xC3\x9F"
       "e",
       "STRASSE", true, 1},    // simple folding keeps ß apart
      {"10", "9", false, -1},  // no numeric collation
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::CompareText(c.a, c.b, c.ignoreCase), c.expected)
        << c.a << " / " << c.b << " ignoreCase=" << c.ignoreCase;
    // Swapping the sides must give the exact negative, so each row also tests the opposite order
    // and a tie must stay a tie.
    EXPECT_EQ(plat::CompareText(c.b, c.a, c.ignoreCase), -c.expected) << c.b << " / " << c.a;
  }
}

// Both texts show the same é, one as a single code point and one as a letter with a combining
// accent. No normalisation may make them tie, with or without case.
TEST(Collation, CanonicallyEquivalentButDifferentCodePointsAreNotEqual) {
  const std::string precomposed = "\xC3\xA9";  // U+00E9
  const std::string decomposed = "e\xCC\x81";  // e + U+0301
  EXPECT_NE(plat::CompareText(precomposed, decomposed, false), 0);
  EXPECT_NE(plat::CompareText(precomposed, decomposed, true), 0);
}

// The bytes FF and FE never occur in well-formed UTF-8. They must still tell two texts apart and
// come through folding unchanged.
TEST(Collation, IllFormedBytesAreOrderedAndKept) {
  const std::string a = "a\xFF";
  const std::string b = "a\xFE";
  EXPECT_NE(plat::CompareText(a, b, false), 0);
  EXPECT_EQ(plat::CompareText(a, b, false), -plat::CompareText(b, a, false));
  EXPECT_EQ(plat::FoldCase("A\xFF"), "a\xFF");
  // The explicit length keeps the zero byte inside the text. A comparison that stopped there would
  // see "x" twice and return 0.
  EXPECT_EQ(plat::CompareText(std::string("x\0y", 3), std::string("x\0z", 3), false), -1);
}

// Upper-casing may lengthen a text, as ß becomes SS. Folding leaves ß alone, which is why "Straße"
// and "STRASSE" differ in the order table even when case is ignored; one mapping cannot replace
// the other.
TEST(Collation, CaseMapping) {
  EXPECT_EQ(plat::UpperCase("stra\xC3\x9F"
                            "e \xC3\xA9t\xC3\xA9"),
            "STRASSE \xC3\x89T\xC3\x89");
  EXPECT_EQ(plat::LowerCase("\xC3\x89T\xC3\x89 ABC"), "\xC3\xA9t\xC3\xA9 abc");
  EXPECT_EQ(plat::UpperCase(""), "");
  // The trailing C3 starts a two-byte character that never comes. It is kept, and the letters
  // around the bad bytes are still mapped.
  EXPECT_EQ(plat::UpperCase("a\xFF"
                            "b\xC3"),
            "A\xFF"
            "B\xC3");  // ill-formed bytes kept
  // Not the Turkish rules, whatever the process's locale says.
  EXPECT_EQ(plat::UpperCase("i"), "I");
  EXPECT_EQ(plat::FoldCase("\xC3\x89"
                           "COLE"),
            "\xC3\xA9"
            "cole");
}

// These conditions take no case flag and ignore case throughout, for accented letters too: "é n"
// is found in "CafÉ Noir". A hyphen still counts, so "co-op" is not found in "coop", and a needle
// longer than the text is simply not there.
TEST(Collation, TextConditions) {
  EXPECT_TRUE(plat::StartsText("Sales North", "sales"));
  EXPECT_TRUE(plat::EndsText("Sales North", "NORTH"));
  EXPECT_FALSE(plat::StartsText("Sales North", "Sales North Region"));
  EXPECT_FALSE(plat::EndsText("North", "Sales North"));
  EXPECT_TRUE(plat::ContainsText("Caf\xC3\x89 Noir", "\xC3\xA9 n"));
  EXPECT_FALSE(plat::ContainsText("coop", "co-op"));
  // Empty needle: contained in nothing, starts everything, ends nothing.
  EXPECT_FALSE(plat::ContainsText("abc", ""));
  EXPECT_TRUE(plat::StartsText("abc", ""));
  EXPECT_TRUE(plat::StartsText("", ""));
  EXPECT_FALSE(plat::EndsText("abc", ""));
}

// Texts built from an alphabet rich in case pairs, accents, punctuation and
// look-alikes, so that collation ties are frequent.
std::vector<std::string> GeneratedTexts() {
  const std::vector<std::string> alphabet = {"a",
                                             "A",
                                             "b",
                                             "B",
                                             "-",
                                             " ",
                                             "'",
                                             "\xC3\xA9",
                                             "\xC3\x89",
                                             "e\xCC\x81",
                                             "E\xCC\x81",
                                             "\xC3\x9F",
                                             "ss",
                                             "SS",
                                             "\xE1\xBA\x9E" /* ẞ */,
                                             "\xCF\x83",
                                             "\xCF\x82",
                                             "\xCE\xA3",
                                             "\xEF\xAC\x81" /* ﬁ */,
                                             "fi",
                                             "\xE2\x84\xAA" /* Kelvin */,
                                             "k",
                                             "K",
                                             "\xC4\xB0" /* İ */,
                                             "\xC4\xB1" /* ı */,
                                             "i",
                                             "I",
                                             "\x01",
                                             "\xEF\xBF\xBD",
                                             "\xFF"};
  // The fixed seed gives the same texts on each call and each run, so a failure can be repeated
  // and separate tests see the same list.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  // Counts pieces, not bytes: one piece may be an accented letter of three bytes. About one text
  // in five gets no piece and is empty.
  std::uniform_int_distribution<int> len(0, 4);
  std::vector<std::string> out;
  for (int n = 0; n < 400; ++n) {
    std::string s;
    // The length is drawn once, when the loop starts, and counted down from there.
    for (int k = len(rng); k > 0; --k) s += alphabet[pick(rng)];
    out.push_back(s);
  }
  return out;
}

// Checks both directions over all 160,000 ordered pairs: no tie between texts that differ, and no
// difference between texts that match. Sorting or searching code can then take a result of 0 as
// identity.
TEST(Collation, EqualExactlyWhenFoldedFormsAreIdentical) {
  const auto texts = GeneratedTexts();
  for (const auto& a : texts) {
    for (const auto& b : texts) {
      const int ci = plat::CompareText(a, b, true);
      const int cs = plat::CompareText(a, b, false);
      // Ignoring case, a tie has to mean the same folded bytes. This links CompareText to
      // FoldCase, so a change to either alone shows up here.
      ASSERT_EQ(ci == 0, plat::FoldCase(a) == plat::FoldCase(b)) << a << " / " << b;
      ASSERT_EQ(cs == 0, a == b) << a << " / " << b;
      ASSERT_EQ(ci, -plat::CompareText(b, a, true)) << a << " / " << b;
    }
  }
}

TEST(Collation, SortingIsATotalOrder) {
  for (const bool ignoreCase : {false, true}) {
    // A fresh list for each mode, since the sort reorders it in place.
    auto texts = GeneratedTexts();
    // std::sort needs a strict weak ordering; with an inconsistent comparison its behaviour is
    // undefined.
    std::sort(texts.begin(), texts.end(), [&](const std::string& a, const std::string& b) {
      return plat::CompareText(a, b, ignoreCase) < 0;
    });
    // Every pair of the sorted list agrees with its positions (transitivity).
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (std::size_t j = i + 1; j < texts.size(); ++j)
        ASSERT_LE(plat::CompareText(texts[i], texts[j], ignoreCase), 0)
            << texts[i] << " / " << texts[j];
  }
}

TEST(Collation, ThreadsCompareAlike) {
  const auto texts = GeneratedTexts();
  // Worked out on one thread before the others start, then only read. Entry i - 1 belongs to the
  // pair of texts i - 1 and i.
  std::vector<int> expected;
  for (std::size_t i = 1; i < texts.size(); ++i)
    expected.push_back(plat::CompareText(texts[i - 1], texts[i], true));
  std::vector<std::thread> threads;
  // Each thread counts in its own slot, so no lock is needed, and the totals are read after the
  // joins.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (std::size_t i = 1; i < texts.size(); ++i)
          if (plat::CompareText(texts[i - 1], texts[i], true) != expected[i - 1]) ++mismatches[t];
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace

// Keys made once must order every pair as CompareText does, ties included.
TEST(Collation, SortKeysOrderAsCompareText) {
  std::vector<std::string> texts = {"",
                                    " ",
                                    "a",
                                    "A",
                                    "ab",
                                    "aB",
                                    "Ab",
                                    "AB",
                                    "a b",
                                    "a-b",
                                    "ab-",
                                    "co-op",
                                    "coop",
                                    "Co-Op",
                                    "\xC3\xA9",
                                    "e",
                                    "E",
                                    "\xC3\x89",
                                    "e\xCC\x81",
                                    "stra\xC3\x9F"
                                    "e",
                                    "STRASSE",
                                    "strasse",
                                    "\xCE\xA3",
                                    "\xCF\x83",
                                    "\xCF\x82",
                                    "a\0b",
                                    "ab\0",
                                    "1",
                                    "10",
                                    "9",
                                    "!",
                                    "?",
                                    "~",
                                    "\xFF",
                                    "a\xFF",
                                    "a\xC3",
                                    "\xED\xA0\x80",
                                    "\xF0\x9F\x98\x80",
                                    "\xE2\x82\xAC",
                                    "z",
                                    "Z",
                                    "\xE6\x97\xA5\xE6\x9C\xAC",
                                    "\xEF\xBF\xBD",
                                    "a\xEF\xBF\xBD"};
  // The list is built from C strings, which end at the first zero byte, so these two entries came
  // out as "a" and "ab". They are set again with explicit lengths. The indexes are positions in
  // the list above: an entry added before them shifts both.
  texts[25] = std::string("a\0b", 3);
  texts[26] = std::string("ab\0", 3);
  std::mt19937 rng(7);
  // The lone bytes can join up: C3 followed by 80 is a well-formed À, while either by itself is
  // ill-formed.
  const char* pieces[] = {"a",    "A",    "b",        "B",        " ",        "-",
                          ".",    "'",    "\xC3\xA4", "\xC3\x84", "\xC3\x9F", "\xE1\xBA\x9E",
                          "\xFF", "\x80", "\xC3",     "0",        "\xCE\xA3"};
  for (int i = 0; i < 300; ++i) {
    std::string t;
    // Zero to five pieces, so empty texts turn up here too.
    const int n = static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) t += pieces[rng() % std::size(pieces)];
    texts.push_back(t);
  }
  for (const bool ignoreCase : {false, true}) {
    // The keys are made for one case mode, so each mode gets its own set.
    plat::TextSortKeys keys(ignoreCase);
    // Keys are later addressed by the order of adding, so that order must match the indexes of
    // `texts`.
    for (const std::string& t : texts) keys.Add(t);
    // Covers both orders of each pair and each text against itself.
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (std::size_t j = 0; j < texts.size(); ++j)
        ASSERT_EQ(keys.Compare(i, j, texts[i], texts[j]),
                  plat::CompareText(texts[i], texts[j], ignoreCase))
            << ignoreCase << " [" << texts[i] << "] [" << texts[j] << "]";
  }
}
