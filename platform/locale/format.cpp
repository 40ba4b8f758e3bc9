/*
 * Expands a printf-like pattern against a list of variants. Both public overloads build a
 * short-lived Formatter whose Run copies literal text and hands each percent sign to Conversion.
 * That reads the index, flag, width and precision, has Convert produce the text, then pads it. One
 * cursor over the pattern and one over the arguments are shared by all these steps, so the order
 * in which parts are read decides which argument each part gets.
 */
#include "platform/locale/format.h"

#include <cstdint>
#include <string>

#include "platform/locale/number_text.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/error.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8.h"

namespace plat {
namespace {

constexpr int kMaxWidth = 4096;

std::string Quoted(std::string_view pattern) {
  return "'" + Excerpt(pattern) + "'";
}

[[noreturn]] void Invalid(std::string_view pattern) {
  throw EConvertError("Format " + Quoted(pattern) + " invalid or incompatible with argument");
}

[[noreturn]] void NoArgument(std::string_view pattern) {
  throw EConvertError("No argument for format " + Quoted(pattern));
}

bool IsFloatKind(VarType t) {
  switch (t) {
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::FMTBcd:
      return true;
    default:
      return false;
  }
}

// Unsigned view of an integer argument: the 32-bit kinds wrap at 32 bits.
std::uint64_t Unsigned(const Variant& v) {
  const std::int64_t i = v.AsInt64();
  if (v.Type() == VarType::Int64) return static_cast<std::uint64_t>(i);
  // A 32-bit -1 becomes 4294967295 (FFFFFFFF), while an Int64 -1 becomes sixteen F digits.
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(i));
}

std::string Hex(std::uint64_t u) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), digits[u & 0xF]);
    u >>= 4;
  } while (u != 0);
  return s;
}

// Works on bare digits, so a sign must be put on afterwards: -5 with precision 3 is padded to 005
// and then shown as -005.
void PadDigits(std::string& digits, int precision) {
  if (precision > 0 && static_cast<int>(digits.size()) < precision)
    digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
}

class Formatter {
 public:
  // Keeps views and a reference, so the pattern, arguments and settings must outlive the object.
  // Run moves the output away, so a Formatter serves for one Run.
  Formatter(std::string_view pattern, std::span<const Variant> args, const FormatSettings& fs)
      : p_(pattern), args_(args), fs_(fs) {}

  std::string Run() {
    while (i_ < p_.size()) {
      const std::size_t next = p_.find('%', i_);
      if (next == std::string_view::npos) {
        out_.append(p_.substr(i_));
        break;
      }
      out_.append(p_.substr(i_, next - i_));
      i_ = next + 1;
      Conversion();
    }
    return std::move(out_);
  }

 private:
  bool Digit() const { return i_ < p_.size() && p_[i_] >= '0' && p_[i_] <= '9'; }

  // A number from the pattern, or '*' for one from the arguments; -1 when absent.
  int Count() {
    if (i_ < p_.size() && p_[i_] == '*') {
      ++i_;
      const Variant& a = Next();
      if (!IsIntegerKind(a.Type())) Invalid(p_);
      const std::int64_t v = a.AsInt64();
      if (v < 0 || v > kMaxWidth) Invalid(p_);
      return static_cast<int>(v);
    }
    if (!Digit()) return -1;
    int v = 0;
    while (Digit()) {
      v = v * 10 + (p_[i_++] - '0');
      // Testing after each digit keeps v at 4096 or less before the next multiplication, so the
      // int cannot overflow.
      if (v > kMaxWidth) Invalid(p_);
    }
    return v;
  }

  // Takes the argument at the cursor and steps past it. An index prefix may have put the cursor
  // beyond the end, so the bound is tested here.
  const Variant& Next() {
    if (arg_ >= args_.size()) NoArgument(p_);
    return args_[arg_++];
  }

  void Conversion() {
    if (i_ >= p_.size()) Invalid(p_);
    if (p_[i_] == '%') {
      out_.push_back('%');
      ++i_;
      return;
    }
    // "index:" looks like a width until the colon.
    const std::size_t start = i_;
    // For "%12d" the digits are first read as an index; no colon follows, so the cursor goes back
    // and Count reads 12 as the width. An oversized number ends the loop early and is then
    // rejected, here or in Count.
    if (Digit()) {
      int index = 0;
      while (Digit()) {
        index = index * 10 + (p_[i_++] - '0');
        if (index > kMaxWidth) break;
      }
      if (i_ < p_.size() && p_[i_] == ':') {
        if (index > kMaxWidth) Invalid(p_);
        arg_ = static_cast<std::size_t>(index);
        ++i_;
      } else {
        i_ = start;
      }
    }
    bool left = false;
    if (i_ < p_.size() && p_[i_] == '-') {
      left = true;
      ++i_;
    }
    // A '*' width takes its argument before a '*' precision, and both come before the value:
    // "%*.*f" with 8, 2 and 3.14159 gives four blanks and 3.14.
    const int width = Count();
    int precision = -1;
    if (i_ < p_.size() && p_[i_] == '.') {
      ++i_;
      precision = Count();
      // A point with no number after it means precision 0, unlike -1, which leaves the default to
      // Convert.
      if (precision < 0) precision = 0;
    }
    if (i_ >= p_.size()) Invalid(p_);
    const char type = p_[i_++];
    std::string text = Convert(type, precision);
    // Width counts characters, not bytes, so multi-byte text gets the right padding.
    const std::size_t len = utf8::Length(text);
    if (width > 0 && len < static_cast<std::size_t>(width)) {
      const std::string pad(static_cast<std::size_t>(width) - len, ' ');
      text = left ? text + pad : pad + text;
    }
    out_.append(text);
  }

  std::string Convert(char type, int precision) {
    const char t = UpperAscii(type);
    switch (t) {
      case 'D':
      case 'U':
      case 'X':
      case 'P': {
        const Variant& a = Next();
        if (!IsIntegerKind(a.Type())) Invalid(p_);
        if (t == 'P') {
          std::string s = Hex(static_cast<std::uint64_t>(a.AsInt64()));
          PadDigits(s, 16);
          return s;
        }
        if (t == 'D') {
          const std::int64_t v = a.AsInt64();
          // Negating in unsigned arithmetic also works for the smallest Int64, whose magnitude
          // 9223372036854775808 has no signed form.
          const std::uint64_t mag =
              v < 0 ? ~static_cast<std::uint64_t>(v) + 1 : static_cast<std::uint64_t>(v);
          std::string s = std::to_string(mag);
          PadDigits(s, precision);
          return v < 0 ? "-" + s : s;
        }
        std::string s = t == 'U' ? std::to_string(Unsigned(a)) : Hex(Unsigned(a));
        PadDigits(s, precision);
        return s;
      }
      case 'E':
      case 'F':
      case 'G':
      case 'N':
      case 'M': {
        const Variant& a = Next();
        if (!IsFloatKind(a.Type())) Invalid(p_);
        const double v = a.AsDouble();
        switch (t) {
          case 'E':
            return numtext::Exponent(v, precision < 0 ? 15 : precision, fs_);
          case 'G':
            return numtext::General(v, precision < 0 ? 15 : precision, fs_);
          case 'F':
            return numtext::Fixed(v, precision < 0 ? 2 : precision, false, fs_);
          case 'N':
            return numtext::Fixed(v, precision < 0 ? 2 : precision, true, fs_);
          default:
            return numtext::Money(v, precision < 0 ? fs_.CurrencyDecimals : precision, fs_);
        }
      }
      case 'S': {
        const Variant& a = Next();
        if (a.IsArray()) Invalid(p_);
        std::string s = a.IsEmptyOrNull() ? std::string() : a.AsString();
        if (precision >= 0) s.resize(utf8::PrefixBytes(s, static_cast<std::size_t>(precision)));
        return s;
      }
      default:
        Invalid(p_);
    }
  }

  std::string_view p_;
  std::span<const Variant> args_;
  const FormatSettings& fs_;
  std::size_t i_ = 0;
  std::size_t arg_ = 0;
  std::string out_;
};

}  // namespace

std::string Format(std::string_view pattern, std::span<const Variant> args,
                   const FormatSettings& fs) {
  return Formatter(pattern, args, fs).Run();
}

std::string Format(std::string_view pattern, std::initializer_list<Variant> args,
                   const FormatSettings& fs) {
  // The span borrows the list's elements, which outlive the Formatter because it is gone when this
  // returns.
  return Formatter(pattern, std::span<const Variant>(args.begin(), args.size()), fs).Run();
}

}  // namespace plat
