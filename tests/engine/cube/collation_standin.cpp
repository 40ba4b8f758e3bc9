// Stand-in for the system collation while the locale library has none: a weak
// definition that the real one replaces at link time. Orders by ASCII-folded
// bytes, which is all these tests need.
#include <string_view>

#include "platform/locale/collation.h"

namespace plat {

__attribute__((weak)) int CompareText(std::string_view a, std::string_view b, bool ignoreCase) {
  auto fold = [ignoreCase](char c) {
    return ignoreCase && c >= 'A' && c <= 'Z' ? char(c + 32) : c;
  };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(fold(a[i]));
    const auto y = static_cast<unsigned char>(fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace plat
