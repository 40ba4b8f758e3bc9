#pragma once
// Enumerations that documents store by the value's name. PLX_ENUM declares an
// unscoped enumeration together with its name table, so the names can never
// drift from the values. Small set types over such enumerations live here too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/rtl/ascii.h"

template <typename E>
struct plxEnumNames;  // specialised by PLX_ENUM: static constexpr std::array Names

template <typename E>
concept plxNamedEnum = std::is_enum_v<E> && requires {
  plxEnumNames<E>::Names.size();
};

namespace plx_enum_detail {

constexpr bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr std::size_t CountNames(std::string_view list) {
  std::size_t n = 1;
  for (char c : list)
    if (c == ',') ++n;
  return n;
}

template <std::size_t N>
constexpr std::array<std::string_view, N> SplitNames(std::string_view list) {
  std::array<std::string_view, N> out{};
  std::size_t k = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= list.size(); ++i) {
    if (i == list.size() || list[i] == ',') {
      std::size_t b = start, e = i;
      while (b < e && IsSpace(list[b])) ++b;
      while (e > b && IsSpace(list[e - 1])) --e;
      out[k++] = list.substr(b, e - b);
      start = i + 1;
    }
  }
  return out;
}

constexpr bool NoExplicitValues(std::string_view list) {
  for (char c : list)
    if (c == '=') return false;
  return true;
}

}  // namespace plx_enum_detail

// Names compared with ASCII letters folded (element, field and enum names).
constexpr bool plSameTextAscii(std::string_view a, std::string_view b) {
  return plat::SameTextAscii(a, b);
}

// Declares `enum Name : Base { values... }` and its name table. Values are
// numbered from 0 without gaps (the names are also their stored ordinals).
#define PLX_ENUM(Name, Base, ...)                                                             \
  enum Name : Base { __VA_ARGS__ };                                                           \
  template <>                                                                                 \
  struct plxEnumNames<Name> {                                                                 \
    static_assert(plx_enum_detail::NoExplicitValues(#__VA_ARGS__),                            \
                  "named enumerations are numbered from 0 without gaps");                     \
    static constexpr auto Names =                                                             \
        plx_enum_detail::SplitNames<plx_enum_detail::CountNames(#__VA_ARGS__)>(#__VA_ARGS__); \
  }

// Number of values of a named enumeration.
template <plxNamedEnum E>
constexpr int EnumCount() {
  return static_cast<int>(plxEnumNames<E>::Names.size());
}

// The value's name; empty for a number outside the enumeration.
template <plxNamedEnum E>
constexpr std::string_view EnumToName(E value) {
  const auto i = static_cast<long long>(value);
  if (i < 0 || i >= EnumCount<E>()) return {};
  return plxEnumNames<E>::Names[static_cast<std::size_t>(i)];
}

// The value of a name, ignoring ASCII letter case; nothing when no value has it.
template <plxNamedEnum E>
constexpr std::optional<E> NameToEnum(std::string_view name) {
  for (int i = 0; i < EnumCount<E>(); ++i)
    if (plSameTextAscii(plxEnumNames<E>::Names[static_cast<std::size_t>(i)], name))
      return static_cast<E>(i);
  return std::nullopt;
}

template <plxNamedEnum E>
constexpr E NameToEnum(std::string_view name, E fallback) {
  const auto v = NameToEnum<E>(name);
  return v ? *v : fallback;
}

// A set of values of an enumeration with at most 64 values.
template <typename E>
class plxSet {
  static_assert(std::is_enum_v<E>);

 public:
  constexpr plxSet() = default;
  constexpr plxSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  static constexpr plxSet FromBits(std::uint64_t bits) {
    plxSet s;
    s.bits_ = bits;
    return s;
  }

  constexpr bool Contains(E v) const { return (bits_ & Bit(v)) != 0; }
  constexpr void Include(E v) { bits_ |= Bit(v); }
  constexpr void Exclude(E v) { bits_ &= ~Bit(v); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint64_t Bits() const { return bits_; }
  constexpr int Count() const { return __builtin_popcountll(bits_); }

  constexpr plxSet operator|(plxSet o) const { return FromBits(bits_ | o.bits_); }
  constexpr plxSet operator&(plxSet o) const { return FromBits(bits_ & o.bits_); }
  constexpr plxSet operator-(plxSet o) const { return FromBits(bits_ & ~o.bits_); }
  constexpr plxSet& operator|=(plxSet o) {
    bits_ |= o.bits_;
    return *this;
  }
  constexpr plxSet& operator&=(plxSet o) {
    bits_ &= o.bits_;
    return *this;
  }
  constexpr plxSet& operator-=(plxSet o) {
    bits_ &= ~o.bits_;
    return *this;
  }
  constexpr bool operator==(const plxSet&) const = default;
  // Every member of o is a member of this set.
  constexpr bool Includes(plxSet o) const { return (o.bits_ & ~bits_) == 0; }
  // At least one value in common.
  constexpr bool Meets(plxSet o) const { return (o.bits_ & bits_) != 0; }

 private:
  static constexpr std::uint64_t Bit(E v) {
    const auto i = static_cast<unsigned>(v);
    return i < 64 ? (std::uint64_t{1} << i) : 0;
  }
  std::uint64_t bits_ = 0;
};
