#pragma once
// A list of text lines with optional sorting and a change hook.
//
// Comparisons (IndexOf, IndexOfName, sorting) ignore case by folding ASCII
// letters only; other bytes of the UTF-8 text compare as they are.

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/ascii.h"

namespace plat {

class StringList {
 public:
  using ChangeHook = std::function<void()>;

  StringList() = default;
  // Copies lines and the sorted flag, not the hook.
  StringList(const StringList& other) : lines_(other.lines_), sorted_(other.sorted_) {}
  StringList& operator=(const StringList& other);

  int Count() const { return static_cast<int>(lines_.size()); }
  bool Empty() const { return lines_.empty(); }
  // Index errors raise EListError "List index out of bounds (%d)".
  const std::string& Get(int index) const;
  const std::string& operator[](int index) const { return Get(index); }
  // Not allowed on a sorted list (EListError).
  void Put(int index, const std::string& s);

  // Appends, or inserts at the sorted place (after equal lines) when sorted;
  // returns the index.
  int Add(const std::string& s);
  // Not allowed on a sorted list (EListError); index may equal Count.
  void Insert(int index, const std::string& s);
  void Delete(int index);
  void Clear();
  // First index of a line equal to s ignoring case, -1 when none.
  int IndexOf(const std::string& s) const;

  // Every line followed by CR LF.
  std::string Text() const;
  // Splits on CR LF, LF or CR; a final line break adds no empty line.
  void SetText(const std::string& text);

  bool Sorted() const { return sorted_; }
  // Switching on sorts the lines (stable, ignoring case).
  void SetSorted(bool sorted);

  // "name=value" lines: index of the first line whose name equals name
  // (ignoring case), -1 when none; the value of that line, empty when none.
  int IndexOfName(const std::string& name) const;
  std::string Value(const std::string& name) const;

  // Called after every change of the lines.
  void SetOnChange(ChangeHook hook) { on_change_ = std::move(hook); }

  const std::vector<std::string>& Lines() const { return lines_; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

 private:
  void CheckIndex(int index, int limit) const;
  void Changed();
  int SortedPlace(const std::string& s) const;

  std::vector<std::string> lines_;
  bool sorted_ = false;
  ChangeHook on_change_;
};

}  // namespace plat
