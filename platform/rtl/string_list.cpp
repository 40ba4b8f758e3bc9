/*
 * Holds lines in a vector, either in the order given or, while sorted_ is set, ordered without
 * regard to ASCII case. Sorted lists refuse Put and Insert, since a caller's choice of place could
 * break the order that IndexOf's binary search needs. Edits finish the vector before they call
 * Changed, so the on_change_ callback sees the new lines.
 */
#include "platform/rtl/string_list.h"

#include <algorithm>

#include "platform/rtl/ascii.h"
#include "platform/rtl/error.h"

namespace plat {

StringList& StringList::operator=(const StringList& other) {
  if (this != &other) {
    // on_change_ is not copied: the target keeps its own callback, which is told of the new lines.
    lines_ = other.lines_;
    sorted_ = other.sorted_;
    Changed();
  }
  return *this;
}

void StringList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit) {
    RaiseListIndexError(index);
  }
}

void StringList::Changed() {
  if (on_change_) on_change_();
}

int StringList::SortedPlace(const std::string& s) const {
  // Finds the place after all equal lines, so duplicates keep the order they were added in: "A"
  // added to "a", "b" goes to index 1.
  const auto it = std::upper_bound(
      lines_.begin(), lines_.end(), s,
      [](const std::string& a, const std::string& b) { return CompareTextAscii(a, b) < 0; });
  return static_cast<int>(it - lines_.begin());
}

const std::string& StringList::Get(int index) const {
  CheckIndex(index, Count());
  return lines_[static_cast<std::size_t>(index)];
}

void StringList::Put(int index, const std::string& s) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  CheckIndex(index, Count());
  lines_[static_cast<std::size_t>(index)] = s;
  Changed();
}

int StringList::Add(const std::string& s) {
  const int at = sorted_ ? SortedPlace(s) : Count();
  lines_.insert(lines_.begin() + at, s);
  Changed();
  return at;
}

void StringList::Insert(int index, const std::string& s) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  // One more than Count() is allowed, because an index equal to Count() appends.
  CheckIndex(index, Count() + 1);
  lines_.insert(lines_.begin() + index, s);
  Changed();
}

void StringList::Delete(int index) {
  CheckIndex(index, Count());
  lines_.erase(lines_.begin() + index);
  Changed();
}

void StringList::Clear() {
  if (lines_.empty()) return;
  lines_.clear();
  Changed();
}

int StringList::IndexOf(const std::string& s) const {
  if (sorted_) {
    // Must order as SortedPlace does. lower_bound gives the first of equal lines, or the place
    // where a missing one would go, hence the comparison after it.
    const auto it = std::lower_bound(
        lines_.begin(), lines_.end(), s,
        [](const std::string& a, const std::string& b) { return CompareTextAscii(a, b) < 0; });
    if (it != lines_.end() && SameTextAscii(*it, s)) return static_cast<int>(it - lines_.begin());
    return -1;
  }
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (SameTextAscii(lines_[i], s)) return static_cast<int>(i);
  }
  return -1;
}

std::string StringList::Text() const {
  std::size_t size = 0;
  for (const auto& l : lines_) size += l.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& l : lines_) {
    text += l;
    text += "\r\n";
  }
  return text;
}

void StringList::SetText(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  const std::size_t n = text.size();
  // A break at the very end adds no empty line: "a\r\n" is one line, while "a\r\n\r\nb" is "a", ""
  // and "b".
  while (start < n) {
    std::size_t end = start;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    lines.emplace_back(text, start, end - start);
    // "\r\n" counts as one break; a '\r' or '\n' alone is one too.
    if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  if (sorted_) {
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
      return CompareTextAscii(a, b) < 0;
    });
  }
  lines_ = std::move(lines);
  Changed();
}

void StringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  sorted_ = sorted;
  // Leaving sorted mode keeps the present order and does not call Changed, as no line moves.
  if (!sorted) return;
  std::stable_sort(lines_.begin(), lines_.end(), [](const std::string& a, const std::string& b) {
    return CompareTextAscii(a, b) < 0;
  });
  Changed();
}

int StringList::IndexOfName(const std::string& name) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto eq = lines_[i].find('=');
    // Comparing lengths first avoids a copy for most mismatches and demands the whole name: "Por"
    // does not match "Port=1".
    if (eq != std::string::npos && eq == name.size() &&
        CompareTextAscii(lines_[i].substr(0, eq), name) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string StringList::Value(const std::string& name) const {
  const int i = IndexOfName(name);
  if (i < 0) return std::string();
  const std::string& line = lines_[static_cast<std::size_t>(i)];
  // Blanks after '=' stay in the value. An absent name and an empty value both give an empty
  // string; IndexOfName tells them apart.
  return line.substr(line.find('=') + 1);
}

}  // namespace plat
