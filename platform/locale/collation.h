#pragma once
// The single text collation of the whole system. One fixed locale, set once,
// never the process's LANG: files written by one program are binary-searched
// by another, so both must order texts alike.
//
// Safe from any number of threads: the collator is opened once and each
// thread compares with its own clone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// "String sort" order (punctuation counts) of two UTF-8 texts: -1, 0 or 1.
// Ignoring case, two texts compare equal exactly when their case-folded forms
// are identical; with case, exactly when their code points are identical.
int CompareText(std::string_view a, std::string_view b, bool ignoreCase);

// Many texts ordered against each other: each text's collation key is made
// once, so that a comparison is a byte comparison of two keys instead of a
// collation run. Compare(i, j, text i, text j) gives exactly
// CompareText(text i, text j, ignoreCase). Texts ICU cannot key as they are
// (ill-formed UTF-8, very long) keep no key and are compared by CompareText.
class TextSortKeys {
 public:
  explicit TextSortKeys(bool ignoreCase, std::size_t expected = 0);
  // Adds the next text; its number is the count of texts added before.
  void Add(std::string_view text);
  int Compare(std::size_t i, std::size_t j, std::string_view a, std::string_view b) const;

  std::size_t Count() const { return entries_.size(); }
  bool IgnoreCase() const { return ignoreCase_; }
  // The key of text i: bytes that order as the texts do, up to and with their
  // only zero byte (KeyLength counts it). Null when the text has no key.
  const unsigned char* Key(std::size_t i) const { return entries_[i].Key; }
  std::uint32_t KeyLength(std::size_t i) const { return entries_[i].Length; }
  // Memory held for the keys and their list.
  std::size_t MemoryBytes() const;

 private:
  struct Entry {
    const unsigned char* Key = nullptr;  // zero-terminated; null: no key
    std::uint32_t Length = 0;
  };
  // Keys are written into blocks that never move, so no block is copied
  // while it grows.
  unsigned char* Room(std::size_t bytes);
  bool ignoreCase_;
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::size_t blockUsed_ = 0;
  std::size_t blockSize_ = 0;
  std::size_t blockBytes_ = 0;  // all blocks together
  std::u16string units_;
  std::string fold_;
};

// The case folding that CompareText uses when it ignores case: texts that
// compare equal ignoring case have the same folded form (use it to hash).
// Simple Unicode folding, one code point to one; ill-formed bytes are kept.
std::string FoldCase(std::string_view utf8);

// Upper-casing of a UTF-8 text (all scripts, not ASCII only; full mappings,
// so "straße" becomes "STRASSE").
std::string UpperCase(std::string_view utf8);
std::string LowerCase(std::string_view utf8);

// Case-insensitive substring tests over folded forms. An empty needle is
// contained in no text, starts every text and ends none.
bool ContainsText(std::string_view text, std::string_view sub);
bool StartsText(std::string_view text, std::string_view prefix);
bool EndsText(std::string_view text, std::string_view suffix);

}  // namespace plat
