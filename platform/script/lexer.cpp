/*
 * Turns script source into a list of tokens in one forward pass. Tokenize runs a Lexer, whose loop
 * skips blanks and comments, notes the position, then reads one token by its first character until
 * the text ends. All the readers share the byte index i_ and leave it just past what they
 * consumed. The first error throws a ScriptError, so no partial list is returned. TokName works
 * the other way, from a kind to text for messages.
 */
#include "platform/script/lexer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/rtl/text.h"
#include "platform/script/error.h"

namespace plat::script {

namespace {

struct Keyword {
  const char* Name;
  Tok Kind;
};

// Names must be in lower case, since Read compares them with the lowered identifier. TokName
// searches the same table by kind.
constexpr Keyword kKeywords[] = {
    {"and", Tok::And},
    {"array", Tok::Array},
    {"as", Tok::As},
    {"begin", Tok::Begin},
    {"case", Tok::Case},
    {"class", Tok::Class},
    {"const", Tok::Const},
    {"div", Tok::Div},
    {"do", Tok::Do},
    {"downto", Tok::Downto},
    {"else", Tok::Else},
    {"end", Tok::End_},
    {"except", Tok::Except},
    {"finally", Tok::Finally},
    {"for", Tok::For},
    {"function", Tok::Function},
    {"goto", Tok::Goto},
    {"if", Tok::If},
    {"in", Tok::In},
    {"is", Tok::Is},
    {"label", Tok::Label},
    {"mod", Tok::Mod},
    {"nil", Tok::Nil},
    {"not", Tok::Not},
    {"of", Tok::Of},
    {"or", Tok::Or},
    {"procedure", Tok::Procedure},
    {"program", Tok::Program},
    {"raise", Tok::Raise},
    {"record", Tok::Record},
    {"repeat", Tok::Repeat},
    {"shl", Tok::Shl},
    {"shr", Tok::Shr},
    {"then", Tok::Then},
    {"to", Tok::To},
    {"try", Tok::Try},
    {"type", Tok::Type},
    {"unit", Tok::Unit},
    {"until", Tok::Until},
    {"uses", Tok::Uses},
    {"var", Tok::Var},
    {"while", Tok::While},
    {"with", Tok::With},
    {"xor", Tok::Xor},
};

bool IsIdentStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHex(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Good for one Run: the index and the line and column state only move forward.
class Lexer {
 public:
  explicit Lexer(std::string_view src) : s_(src) {}

  std::vector<Token> Run() {
    std::vector<Token> out;
    // A UTF-8 byte-order mark in front of the text is no part of it.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") {
      i_ = 3;
      // Both move past the mark, so the first character of the text is still column 1.
      lineStart_ = colPos_ = 3;
    }
    for (;;) {
      SkipBlanks();
      Token t;
      t.Line = line_;
      t.Col = Col();
      if (i_ >= s_.size()) {
        // The token still has its default kind Tok::End, and its position is where the text ends.
        out.push_back(std::move(t));
        return out;
      }
      Read(t);
      out.push_back(std::move(t));
    }
  }

 private:
  // Columns count characters (UTF-8 continuation bytes do not count); kept
  // incrementally, since tokens come in order.
  int Col() {
    // A new line has begun since the last call, so counting restarts at its first byte. Otherwise
    // only the bytes since then are counted: in 'é' x the x is at byte offset 5 but column 5, not
    // 6, as é takes two bytes.
    if (colPos_ < lineStart_) {
      colPos_ = lineStart_;
      colVal_ = 1;
    }
    for (; colPos_ < i_ && colPos_ < s_.size(); ++colPos_) {
      if ((static_cast<unsigned char>(s_[colPos_]) & 0xC0) != 0x80) ++colVal_;
    }
    return colVal_;
  }

  [[noreturn]] void Fail(const std::string& text, int line, int col) {
    throw ScriptError(text, line, col);
  }

  // Gives NUL past the end, which is no digit, quote or operator, so look-ahead needs no bounds
  // check of its own.
  char At(std::size_t k) const { return k < s_.size() ? s_[k] : '\0'; }

  // Call it once i_ is past the '\n', as the next line starts at i_.
  void NewLine() {
    ++line_;
    lineStart_ = i_;
  }

  void SkipBlanks() {
    while (i_ < s_.size()) {
      const char c = s_[i_];
      // Only '\n' ends a line; '\r' is a blank, so CR LF counts once.
      if (c == '\n') {
        ++i_;
        NewLine();
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++i_;
      } else if (c == '/' && At(i_ + 1) == '/') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (c == '{') {
        SkipComment("}", 1);
      } else if (c == '(' && At(i_ + 1) == '*') {
        SkipComment("*)", 2);
      } else {
        return;
      }
    }
  }

  void SkipComment(std::string_view close, std::size_t openLen) {
    // Kept for the error message, which points at the opening of the comment and not at the end of
    // the text.
    const int line = line_, col = Col();
    // Stepping over the whole opening first keeps "(*)" from closing itself with its own star.
    // Comments do not nest: the first closing mark ends them.
    i_ += openLen;
    for (;;) {
      if (i_ >= s_.size()) Fail("Unterminated comment", line, col);
      if (s_.compare(i_, close.size(), close) == 0) {
        i_ += close.size();
        return;
      }
      if (s_[i_++] == '\n') NewLine();
    }
  }

  // Needs i_ on a character that is no blank and starts no comment, as SkipBlanks leaves it.
  void Read(Token& t) {
    const char c = s_[i_];
    if (IsIdentStart(c)) {
      const std::size_t start = i_;
      while (i_ < s_.size() && (IsIdentStart(s_[i_]) || IsDigit(s_[i_]))) ++i_;
      t.Text.assign(s_.substr(start, i_ - start));
      t.Kind = Tok::Ident;
      // Only the lookup uses the lowered copy; t.Text keeps the spelling of the source, for
      // keywords too.
      const std::string lower = plat::AsciiLower(t.Text);
      for (const auto& k : kKeywords) {
        if (lower == k.Name) {
          t.Kind = k.Kind;
          break;
        }
      }
      return;
    }
    if (IsDigit(c)) return ReadNumber(t);
    if (c == '$') return ReadHex(t);
    if (c == '\'' || c == '#') return ReadText(t);
    // From here c is consumed and n is only looked at; a two-character operator takes n with a
    // second step.
    ++i_;
    const char n = At(i_);
    switch (c) {
      case '+':
        t.Kind = Tok::Plus;
        return;
      case '-':
        t.Kind = Tok::Minus;
        return;
      case '*':
        t.Kind = Tok::Star;
        return;
      case '/':
        t.Kind = Tok::Slash;
        return;
      case '=':
        t.Kind = Tok::Eq;
        return;
      case '<':
        if (n == '>') {
          ++i_;
          t.Kind = Tok::Ne;
        } else if (n == '=') {
          ++i_;
          t.Kind = Tok::Le;
        } else {
          t.Kind = Tok::Lt;
        }
        return;
      case '>':
        if (n == '=') {
          ++i_;
          t.Kind = Tok::Ge;
        } else {
          t.Kind = Tok::Gt;
        }
        return;
      case ':':
        if (n == '=') {
          ++i_;
          t.Kind = Tok::Assign;
        } else {
          t.Kind = Tok::Colon;
        }
        return;
      case '(':
        t.Kind = Tok::LParen;
        return;
      case ')':
        t.Kind = Tok::RParen;
        return;
      case '[':
        t.Kind = Tok::LBracket;
        return;
      case ']':
        t.Kind = Tok::RBracket;
        return;
      case ',':
        t.Kind = Tok::Comma;
        return;
      case ';':
        t.Kind = Tok::Semi;
        return;
      case '.':
        if (n == '.') {
          ++i_;
          t.Kind = Tok::DotDot;
        } else {
          t.Kind = Tok::Dot;
        }
        return;
      case '^':
        t.Kind = Tok::Caret;
        return;
      case '@':
        t.Kind = Tok::At;
        return;
      default:
        break;
    }
    std::string shown;
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) {
      shown = std::string("'") + c + "'";
    } else {
      // Bytes outside printable ASCII are shown by number: an é outside a text is reported by its
      // first UTF-8 byte, #195.
      shown = "#" + std::to_string(static_cast<unsigned char>(c));
    }
    Fail("Illegal character " + shown, t.Line, t.Col);
  }

  void ReadNumber(Token& t) {
    const std::size_t start = i_;
    while (IsDigit(At(i_))) ++i_;
    bool isFloat = false;
    // The point needs a digit after it, so "1..5" reads as 1, '..' and 5 rather than as a float
    // "1.".
    if (At(i_) == '.' && IsDigit(At(i_ + 1))) {
      isFloat = true;
      ++i_;
      while (IsDigit(At(i_))) ++i_;
    }
    // Without digits after it the 'e' is not part of the number: "2e" gives 2 and then the
    // identifier e.
    if ((At(i_) == 'e' || At(i_) == 'E') &&
        (IsDigit(At(i_ + 1)) ||
         ((At(i_ + 1) == '+' || At(i_ + 1) == '-') && IsDigit(At(i_ + 2))))) {
      isFloat = true;
      // Passes the 'e' and the sign or first digit; the loop takes the rest.
      i_ += 2;
      while (IsDigit(At(i_))) ++i_;
    }
    const std::string_view text = s_.substr(start, i_ - start);
    t.Text.assign(text);
    if (!isFloat) {
      t.Kind = Tok::Int;
      // The text is all digits, so this fails only on overflow: 9223372036854775808 becomes a
      // float.
      const auto r = std::from_chars(text.data(), text.data() + text.size(), t.Int);
      if (r.ec == std::errc()) return;
      // Too large for Int64: a float, as in the language.
    }
    t.Kind = Tok::Float;
    // strtod needs a terminating NUL, which a view into the source does not have.
    const std::string copy(text);
    t.Float = std::strtod(copy.c_str(), nullptr);
    // A value too large, such as 1e999, comes back as infinity.
    if (!std::isfinite(t.Float)) Fail("Number out of range: " + copy, t.Line, t.Col);
  }

  void ReadHex(Token& t) {
    ++i_;
    const std::size_t start = i_;
    while (IsHex(At(i_))) ++i_;
    const std::string_view digits = s_.substr(start, i_ - start);
    std::uint64_t v = 0;
    // Sixteen digits fill 64 bits; leading zeros count towards the limit.
    if (digits.empty() || digits.size() > 16 ||
        std::from_chars(digits.data(), digits.data() + digits.size(), v, 16).ec != std::errc())
      Fail("Invalid hexadecimal number", t.Line, t.Col);
    t.Kind = Tok::Int;
    // The bits are kept as they are, so $FFFFFFFFFFFFFFFF is -1.
    t.Int = static_cast<std::int64_t>(v);
    t.Text = "$" + std::string(digits);
  }

  // Quoted parts and character codes that touch form one token: 'a'#13'b' is a text of three
  // characters. A blank between them ends it.
  void ReadText(Token& t) {
    t.Kind = Tok::Text;
    for (;;) {
      const char c = At(i_);
      if (c == '\'') {
        ++i_;
        for (;;) {
          // A text cannot span lines, so this reader never has to call NewLine.
          if (i_ >= s_.size() || s_[i_] == '\n' || s_[i_] == '\r')
            Fail("Unterminated string", t.Line, t.Col);
          if (s_[i_] == '\'') {
            // Two quotes stand for one and the text goes on: '''' gives a single quote, '' an
            // empty text.
            if (At(i_ + 1) == '\'') {
              t.Text += '\'';
              i_ += 2;
              continue;
            }
            ++i_;
            break;
          }
          t.Text += s_[i_++];
        }
      } else if (c == '#') {
        ++i_;
        std::uint32_t code = 0;
        const std::size_t start = i_;
        std::from_chars_result r{};
        if (At(i_) == '$') {
          ++i_;
          const std::size_t ds = i_;
          while (IsHex(At(i_))) ++i_;
          r = std::from_chars(s_.data() + ds, s_.data() + i_, code, 16);
          if (i_ == ds) r.ec = std::errc::invalid_argument;
        } else {
          while (IsDigit(At(i_))) ++i_;
          r = std::from_chars(s_.data() + start, s_.data() + i_, code);
          if (i_ == start) r.ec = std::errc::invalid_argument;
        }
        // Surrogates are refused even in pairs; a character above $FFFF is written as one code,
        // such as #$1F600.
        if (r.ec != std::errc() || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
          Fail("Invalid character code", t.Line, t.Col);
        plat::AppendUtf8(t.Text, static_cast<char32_t>(code));
      } else {
        return;
      }
    }
  }

  // Not owned: the source must outlive the Lexer. Tokens hold copies of their text.
  std::string_view s_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::size_t lineStart_ = 0;
  // colVal_ is the column of the byte at colPos_; Col moves the two together.
  std::size_t colPos_ = 0;
  int colVal_ = 1;
};

}  // namespace

std::vector<Token> Tokenize(std::string_view source) {
  return Lexer(source).Run();
}

std::string TokName(Tok t) {
  switch (t) {
    case Tok::End:
      return "end of script";
    case Tok::Ident:
      return "identifier";
    case Tok::Int:
    case Tok::Float:
      return "number";
    case Tok::Text:
      return "string";
    case Tok::Plus:
      return "'+'";
    case Tok::Minus:
      return "'-'";
    case Tok::Star:
      return "'*'";
    case Tok::Slash:
      return "'/'";
    case Tok::Eq:
      return "'='";
    case Tok::Ne:
      return "'<>'";
    case Tok::Lt:
      return "'<'";
    case Tok::Le:
      return "'<='";
    case Tok::Gt:
      return "'>'";
    case Tok::Ge:
      return "'>='";
    case Tok::Assign:
      return "':='";
    case Tok::LParen:
      return "'('";
    case Tok::RParen:
      return "')'";
    case Tok::LBracket:
      return "'['";
    case Tok::RBracket:
      return "']'";
    case Tok::Comma:
      return "','";
    case Tok::Semi:
      return "';'";
    case Tok::Colon:
      return "':'";
    case Tok::Dot:
      return "'.'";
    case Tok::DotDot:
      return "'..'";
    case Tok::Caret:
      return "'^'";
    case Tok::At:
      return "'@'";
    default:
      break;
  }
  // Tok::End_, the keyword, is found here as 'end', while Tok::End is the end of the script.
  for (const auto& k : kKeywords) {
    if (k.Kind == t) return std::string("'") + k.Name + "'";
  }
  return "token";
}

}  // namespace plat::script
