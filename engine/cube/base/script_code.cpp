/*
 * Finds and edits event handlers in a script by matching keywords line by line, with no state
 * beyond the string store. plxAddCodeRes fills that store and has to run first, because
 * GetLangParam and GetEventParams read their words from it. Adding a handler goes through
 * plxLocateMainProc, which also resets a blank script to the language's empty program; removing
 * one pairs plxLocateEventHandler with plxLocateEndEventHandler. Finding compares header lines
 * with the same text that adding writes, so both sides must keep one spelling.
 */
#include "engine/cube/base/script_code.h"

#include "engine/cube/base/resources.h"
#include "engine/cube/base/text_services.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/error.h"
#include "platform/rtl/utf8.h"

namespace {

// Keyword tests ignore letter case of the (ASCII) keywords only, so positions
// in the upper-cased text are positions in the original.
std::string Upper(std::string_view s) {
  return plat::AsciiUpper(s);
}

bool SameText(std::string_view a, std::string_view b) {
  return plat::SameTextAscii(a, b);
}

// An empty word begins and is contained in nothing.
bool BeginsWith(std::string_view line, std::string_view word) {
  return !word.empty() && Upper(line).starts_with(Upper(word));
}

bool Contains(std::string_view line, std::string_view word) {
  return !word.empty() && Upper(line).find(Upper(word)) != std::string::npos;
}

// At most n characters (code points) of a UTF-8 text.
std::string_view FirstChars(std::string_view s, std::size_t n) {
  return s.substr(0, plat::utf8::PrefixBytes(s, n));
}

void InsertLines(TplxScriptCode& code, int at, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) code.Insert(at++, line);
}

[[noreturn]] void CantFindProc() {
  throw plat::Error(plxResources().Get("dsCantFindProc"));
}

// For "PascalScript", "TplxGetValue" and the name Foo this gives "procedure Foo(var Result:
// Variant);", where the closing semicolon is part of the stored parameter text.
std::string Header(std::string_view lang, std::string_view eventType, std::string_view name) {
  return GetLangParam(lang, "proc") + " " + std::string(name) + GetEventParams(eventType, lang);
}

}  // namespace

// In a language entry "end" has to stand before "lastend", since GetLangParam looks only at the
// first place where its pattern occurs.
void plxAddCodeRes(TplxResources& Resources) {
  Resources.Add("PascalScript", R"(proc="procedure" begin="begin" end="end;" lastend="end.")");
  Resources.Add("C++Script", R"(proc="void" begin="{" end="}" lastend="}")");
  Resources.Add("BasicScript", R"(proc="sub" begin="" end="end sub" lastend="")");
  Resources.Add("JScript", R"(proc="function" begin="{" end="}" lastend="")");
  Resources.Add("TplxGetValue",
                "PascalScript=(var Result: Variant);\r\n"
                "C++Script=(Variant &Result)\r\n"
                "BasicScript=(Result)\r\n"
                "JScript=(Result)\r\n");
  Resources.Add("TplxGetValue2",
                "PascalScript=(var Result: Variant; const Final: Boolean);\r\n"
                "C++Script=(Variant &Result, bool Final)\r\n"
                "BasicScript=(Result, Final)\r\n"
                "JScript=(Result, Final)\r\n");
}

void plxAddCodeRes() {
  plxAddCodeRes(plxResources());
}

std::string GetLangParam(std::string_view Lang, std::string_view Param) {
  const std::string text = plxResources().Get(Lang);
  const std::string pattern = Upper(Param) + "=\"";
  const std::size_t pos = Upper(text).find(pattern);
  // The blank test rejects a match inside a longer word, such as "end" within "lastend". An empty
  // result can mean a missing word or an empty one, like "begin" of BasicScript.
  if (pos == std::string::npos || (pos > 0 && text[pos - 1] != ' ')) return {};
  const std::size_t start = pos + pattern.size();
  const std::size_t end = text.find('"', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string GetEventParams(std::string_view EventType, std::string_view Lang) {
  for (const std::string& line : plxSplitLines(plxResources().Get(EventType))) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), Lang))
      return line.substr(eq + 1);
  }
  return {};
}

void plxEmptyCode(TplxScriptCode& Code, std::string_view Lang) {
  Code.Clear();
  const std::string lastEnd = GetLangParam(Lang, "lastend");
  // BasicScript and JScript have an empty "lastend", so their empty program has no lines at all.
  if (lastEnd.empty()) return;
  Code.Add(GetLangParam(Lang, "begin"));
  Code.Add("");
  Code.Add(lastEnd);
}

int plxLocateMainProc(TplxScriptCode& Code, std::string_view Lang) {
  if (Code.Empty() || (Code.Count() == 1 && Code[0].empty())) plxEmptyCode(Code, Lang);
  const std::string lastEnd = GetLangParam(Lang, "lastend");
  if (lastEnd.empty()) return Code.Count() - 1;
  int last = Code.Count() - 1;
  while (last >= 0 && !Contains(Code[last], lastEnd)) --last;
  if (last < 0) return -1;
  const std::string beginWord = GetLangParam(Lang, "begin");
  const std::string endWord = GetLangParam(Lang, "end");
  int depth = 1;
  for (int i = last - 1; i >= 0; --i) {
    const std::string& line = Code[i];
    if (Contains(line, endWord)) ++depth;
    if (Contains(line, beginWord)) --depth;
    if (depth == 0) return i;
  }
  return -1;
}

void plxGetEventHandlersList(const TplxScriptCode& Code, std::string_view Lang,
                             std::string_view EventType, std::vector<std::string>& List) {
  List.clear();
  const std::string proc = GetLangParam(Lang, "proc");
  const std::string params = GetEventParams(EventType, Lang);
  for (const std::string& line : Code) {
    // Headers must start in the first column, and an unknown language gives an empty word that
    // matches no line.
    if (!BeginsWith(line, proc)) continue;
    const std::string_view rest = std::string_view(line).substr(proc.size());
    const std::size_t paren = rest.find('(');
    std::string_view name, paramText;
    if (paren == std::string_view::npos) {
      paramText = rest;
    } else {
      name = rest.substr(0, paren);
      paramText = rest.substr(paren);
    }
    // The whole parameter text has to match apart from outer blanks and ASCII case, so
    // "TplxGetValue" handlers are not listed for "TplxGetValue2".
    if (SameText(plxTrim(FirstChars(paramText, 255)), params)) List.emplace_back(plxTrim(name));
  }
}

int plxLocateEventHandler(const TplxScriptCode& Code, std::string_view Lang, std::string_view Name,
                          std::string_view EventType) {
  const std::string prefix = GetLangParam(Lang, "proc") + " " + std::string(Name) + "(";
  const std::string params = GetEventParams(EventType, Lang);
  for (int i = 0; i < Code.Count(); ++i) {
    if (!BeginsWith(Code[i], prefix)) continue;
    // Starting one character early keeps the "(" that ends the prefix, because the stored
    // parameter text begins with it.
    if (SameText(plxTrim(std::string_view(Code[i]).substr(prefix.size() - 1)), params)) return i;
  }
  return -1;
}

int plxLocateEndEventHandler(const TplxScriptCode& Code, std::string_view Lang,
                             std::string_view Name, std::string_view EventType) {
  const int first = plxLocateEventHandler(Code, Lang, Name, EventType);
  if (first < 0) return -1;
  const std::string nextProc = GetLangParam(Lang, "proc") + " ";
  const std::string endWord = GetLangParam(Lang, "end");
  // In C++Script a handler and the main block both close with "}", which is why the last line is
  // left out of the search.
  const int count = Code.Count();
  // The handler ends before the next one, or before the main block's last line.
  int from = count - 2;
  for (int i = first + 1; i < count; ++i) {
    if (BeginsWith(Code[i], nextProc)) {
      from = i - 1;
      break;
    }
  }
  // Searching upward takes the last end word that starts a line, so nested ends higher up are
  // passed over.
  for (int i = from; i > first; --i)
    if (BeginsWith(Code[i], endWord)) return i;
  return -1;
}

int plxAddEvent(TplxScriptCode& Code, std::string_view Lang, std::string_view EventType,
                std::string_view Name) {
  const int p = plxLocateMainProc(Code, Lang);
  if (p < 0) CantFindProc();
  const std::vector<std::string> lines = {Header(Lang, EventType, Name),
                                          GetLangParam(Lang, "begin"), "",
                                          GetLangParam(Lang, "end"), ""};
  InsertLines(Code, p, lines);
  // The header goes to index p, the begin word to p + 1 and the empty line to p + 2, which is p +
  // 3 counted from 1.
  return p + 3;
}

int plxAddEventWCode(TplxScriptCode& Code, std::string_view Lang, std::string_view EventType,
                     std::string_view Name, std::string_view Declarations, std::string_view Body) {
  const int p = plxLocateMainProc(Code, Lang);
  if (p < 0) CantFindProc();
  const std::vector<std::string> decl = plxSplitLines(Declarations);
  const std::vector<std::string> body = plxSplitLines(Body);
  std::vector<std::string> lines;
  lines.reserve(decl.size() + body.size() + 4);
  lines.push_back(Header(Lang, EventType, Name));
  lines.insert(lines.end(), decl.begin(), decl.end());
  lines.push_back(GetLangParam(Lang, "begin"));
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back(GetLangParam(Lang, "end"));
  lines.emplace_back();
  InsertLines(Code, p, lines);
  // With p = 0, one declaration line and two body lines, the body ends at index 4, so 5 is
  // returned. An empty Body gives the number of the begin line.
  return p + static_cast<int>(decl.size() + body.size()) + 2;
}

int plxReplaceEvent(TplxScriptCode& Code, std::string_view Lang, std::string_view EventType,
                    std::string_view Name, std::string_view Declarations, std::string_view Body) {
  // Removal comes first because it shifts the lines; plxAddEventWCode then locates the main block
  // afresh, so the handler can change its place.
  plxRemoveEvent(Code, Lang, EventType, Name);
  return plxAddEventWCode(Code, Lang, EventType, Name, Declarations, Body);
}

void plxRemoveEvent(TplxScriptCode& Code, std::string_view Lang, std::string_view EventType,
                    std::string_view Name) {
  if (plxLocateMainProc(Code, Lang) < 0) CantFindProc();
  const int first = plxLocateEventHandler(Code, Lang, Name, EventType);
  if (first < 0) return;
  const int last = plxLocateEndEventHandler(Code, Lang, Name, EventType);
  // The end is checked before anything is deleted, so a handler without one stays whole.
  if (last < 0) CantFindProc();
  // Deleting from the bottom keeps the indexes still to be deleted valid.
  for (int i = last; i >= first; --i) Code.Delete(i);
  while (first < Code.Count() && plxTrim(Code[first]).empty()) Code.Delete(first);
}
