#pragma once
// Tokens of the script language. Identifiers and keywords ignore case;
// comments are //, { } and (* *) (a "{$...}" directive is a comment too);
// texts are '...' with '' for a quote, joined with #nn / #$hh character codes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::script {

enum class Tok : std::uint8_t {
  End,
  Ident,
  Int,
  Float,
  Text,
  Plus,
  Minus,
  Star,
  Slash,
  Eq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Assign,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Semi,
  Colon,
  Dot,
  DotDot,
  Caret,
  At,
  // Keywords
  And,
  Array,
  As,
  Begin,
  Case,
  Class,
  Const,
  Div,
  Do,
  Downto,
  Else,
  End_,
  Except,
  Finally,
  For,
  Function,
  Goto,
  If,
  In,
  Is,
  Label,
  Mod,
  Nil,
  Not,
  Of,
  Or,
  Procedure,
  Program,
  Raise,
  Record,
  Repeat,
  Shl,
  Shr,
  Then,
  To,
  Try,
  Type,
  Unit,
  Until,
  Uses,
  Var,
  While,
  With,
  Xor,
};

struct Token {
  Tok Kind = Tok::End;
  int Line = 1;
  int Col = 1;
  std::string Text;  // identifier as written, or the text of a literal
  std::int64_t Int = 0;
  double Float = 0;
};

// The whole text as tokens, ending with Tok::End. Raises ScriptError at the
// first character that starts no token (and for an unterminated text or
// comment, or a number out of range).
std::vector<Token> Tokenize(std::string_view source);

// Display form of a token kind for messages ("';'", "identifier", "end").
std::string TokName(Tok t);

}  // namespace plat::script
