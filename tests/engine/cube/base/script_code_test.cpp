/*
 * Checks the editing of script text held as a list of lines: event handlers are listed, located,
 * added, replaced and removed. The script language supplies the words for the header, begin and
 * end lines, the event type supplies the parameter text, and both together form the header line by
 * which a handler is recognised. New handlers go in front of the main block that plxLocateMainProc
 * finds, so changes are refused when it finds none. Positions are line indexes from 0, with -1 for
 * not found.
 */
#include "engine/cube/base/script_code.h"

#include <gtest/gtest.h>

#include "platform/rtl/error.h"

namespace {

using Lines = std::vector<std::string>;

plat::StringList Code(const Lines& lines) {
  plat::StringList code;
  for (const std::string& l : lines) code.Add(l);
  return code;
}

Lines LinesOf(const plat::StringList& code) {
  return code.Lines();
}

const char* const kPas = "PascalScript";
// This is the Pascal word for "proc", the handler name and the TplxGetValue parameter text put
// together; kHeader2 does the same for TplxGetValue2.
const char* const kHeader1 = "procedure CalcMeasure1(var Result: Variant);";
const char* const kHeader2 = "procedure CalcMeasure2(var Result: Variant; const Final: Boolean);";

// Language and parameter names match in any letter case but must be whole: "nd", a piece of "end",
// finds nothing. An unknown name gives "", and so does a word the language leaves empty, such as
// "begin" in BasicScript, so a caller can't tell the two apart.
TEST(ScriptCode, LanguageTemplatesAndParameterTexts) {
  struct Case {
    const char* lang;
    const char* param;
    const char* value;
  } const words[] = {
      {"PascalScript", "proc", "procedure"}, {"PascalScript", "begin", "begin"},
      {"PascalScript", "end", "end;"},       {"pascalscript", "LASTEND", "end."},
      {"C++Script", "proc", "void"},         {"C++Script", "lastend", "}"},
      {"BasicScript", "begin", ""},          {"BasicScript", "end", "end sub"},
      {"JScript", "proc", "function"},       {"JScript", "lastend", ""},
      {"NoSuchLanguage", "proc", ""},        {"PascalScript", "nd", ""},
  };
  for (const Case& c : words)
    EXPECT_EQ(GetLangParam(c.lang, c.param), c.value) << c.lang << c.param;

  // The Pascal texts include the closing ";" because they complete a header line. An unknown event
  // or language gives "".
  struct Params {
    const char* event;
    const char* lang;
    const char* text;
  } const params[] = {
      {"TplxGetValue", "PascalScript", "(var Result: Variant);"},
      {"TplxGetValue", "C++Script", "(Variant &Result)"},
      {"TplxGetValue", "basicscript", "(Result)"},
      {"TplxGetValue", "JScript", "(Result)"},
      {"TplxGetValue2", "PascalScript", "(var Result: Variant; const Final: Boolean);"},
      {"TplxGetValue2", "C++Script", "(Variant &Result, bool Final)"},
      {"TplxGetValue2", "BasicScript", "(Result, Final)"},
      {"TplxGetValue2", "JScript", "(Result, Final)"},
      {"TplxNoSuchEvent", "PascalScript", ""},
      {"TplxGetValue", "NoSuchLanguage", ""},
  };
  for (const Params& p : params)
    EXPECT_EQ(GetEventParams(p.event, p.lang), p.text) << p.event << p.lang;
}

// The old content is thrown away. Pascal and C++ get a main block of three lines, while
// BasicScript and JScript end up with no lines, the state NoMainBlockRefusesChanges starts from.
TEST(ScriptCode, EmptyProgramPerLanguage) {
  struct Case {
    const char* lang;
    Lines lines;
  } const cases[] = {
      {"PascalScript", {"begin", "", "end."}},
      {"C++Script", {"{", "", "}"}},
      {"BasicScript", {}},
      {"JScript", {}},
  };
  for (const Case& c : cases) {
    plat::StringList code = Code({"old line"});
    plxEmptyCode(code, c.lang);
    EXPECT_EQ(LinesOf(code), c.lines) << c.lang;
  }
}

TEST(ScriptCode, AddToTheEmptyPascalProgram) {
  plat::StringList code;
  plxEmptyCode(code, kPas);
  EXPECT_EQ(plxLocateMainProc(code, kPas), 0);
  EXPECT_EQ(plxAddEvent(code, kPas, "TplxGetValue", "CalcMeasure1"), 3);
  EXPECT_EQ(LinesOf(code), (Lines{kHeader1, "begin", "", "end;", "", "begin", "", "end."}));

  // A script with no lines, or one empty line, starts as the empty program.
  for (const Lines& start : {Lines{}, Lines{""}}) {
    plat::StringList c = Code(start);
    EXPECT_EQ(plxAddEvent(c, kPas, "TplxGetValue", "CalcMeasure1"), 3);
    EXPECT_EQ(c.Count(), 8);
  }
}

TEST(ScriptCode, AddToTheEmptyCppProgram) {
  plat::StringList code;
  EXPECT_EQ(plxAddEvent(code, "C++Script", "TplxGetValue", "Calc"), 3);
  EXPECT_EQ(LinesOf(code), (Lines{"void Calc(Variant &Result)", "{", "", "}", "", "{", "", "}"}));
  EXPECT_EQ(plxLocateEndEventHandler(code, "C++Script", "Calc", "TplxGetValue"), 3);
}

class TwoHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    plxEmptyCode(code, kPas);
    ASSERT_EQ(plxAddEvent(code, kPas, "TplxGetValue", "CalcMeasure1"), 3);
    ASSERT_EQ(plxAddEventWCode(code, kPas, "TplxGetValue2", "CalcMeasure2", "var x: Integer;",
                               "if x = 0 then\r\nbegin\r\n  Result := 1;\r\nend;"),
              12);
  }
  plat::StringList code;
};

TEST_F(TwoHandlers, Lines) {
  EXPECT_EQ(LinesOf(code), (Lines{kHeader1, "begin", "", "end;", "",  //
                                  kHeader2, "var x: Integer;", "begin", "if x = 0 then", "begin",
                                  "  Result := 1;", "end;", "end;", "",  //
                                  "begin", "", "end."}));
  // The begin lines at 1, 7 and 9 belong to handlers; the main block is the one closed by "end.".
  EXPECT_EQ(plxLocateMainProc(code, kPas), 14);
}

TEST_F(TwoHandlers, ListsAndLocatesByEventType) {
  // The list starts with an entry that must vanish, since the call replaces its content and
  // doesn't append.
  Lines names{"stale"};
  plxGetEventHandlersList(code, kPas, "TplxGetValue", names);
  EXPECT_EQ(names, Lines{"CalcMeasure1"});
  plxGetEventHandlersList(code, kPas, "TplxGetValue2", names);
  EXPECT_EQ(names, Lines{"CalcMeasure2"});

  struct Case {
    const char* name;
    const char* event;
    int first, last;
  } const cases[] = {
      {"CalcMeasure1", "TplxGetValue", 0, 3},
      {"calcmeasure2", "TplxGetValue2", 5, 12},   // the outer end, not the nested one
      {"CalcMeasure1", "TplxGetValue2", -1, -1},  // parameters must match the event type
      {"CalcMeasure", "TplxGetValue", -1, -1},
  };
  // In CalcMeasure2 the "end;" at 11 closes the nested "begin" at 9, so the handler ends at 12.
  // "CalcMeasure" is just the front part of both names and matches neither.
  for (const Case& c : cases) {
    EXPECT_EQ(plxLocateEventHandler(code, kPas, c.name, c.event), c.first) << c.name;
    EXPECT_EQ(plxLocateEndEventHandler(code, kPas, c.name, c.event), c.last) << c.name;
  }
}

TEST_F(TwoHandlers, RemoveTakesTheHandlerAndTheBlankLinesAfterIt) {
  plxRemoveEvent(code, kPas, "TplxGetValue2", "CalcMeasure2");
  EXPECT_EQ(LinesOf(code), (Lines{kHeader1, "begin", "", "end;", "", "begin", "", "end."}));
  plxRemoveEvent(code, kPas, "TplxGetValue2", "CalcMeasure2");  // absent: nothing happens
  EXPECT_EQ(code.Count(), 8);
  plxRemoveEvent(code, kPas, "TplxGetValue", "CalcMeasure1");
  EXPECT_EQ(LinesOf(code), (Lines{"begin", "", "end."}));
}

TEST_F(TwoHandlers, ReplaceRewritesOrAdds) {
  // The handler leaves its place and comes back in front of the main block.
  EXPECT_EQ(plxReplaceEvent(code, kPas, "TplxGetValue", "CalcMeasure1", "", "Result := 2;"), 12);
  EXPECT_EQ(plxLocateEventHandler(code, kPas, "CalcMeasure1", "TplxGetValue"), 9);
  EXPECT_EQ(code[11], "Result := 2;");
  EXPECT_EQ(code.Count(), 17);
  EXPECT_EQ(code[0], kHeader2);
  // A handler that does not exist is added.
  EXPECT_EQ(plxReplaceEvent(code, kPas, "TplxGetValue", "CalcMeasure3", "", ""), 16);
  // With both texts empty the added handler has just a header, begin and end, at 14 to 16, without
  // the empty body line that plxAddEvent puts in. The names come back in script order.
  Lines names;
  plxGetEventHandlersList(code, kPas, "TplxGetValue", names);
  EXPECT_EQ(names, (Lines{"CalcMeasure1", "CalcMeasure3"}));
}

TEST(ScriptCode, IndentedHeadersAndOtherParametersAreNotHandlers) {
  plat::StringList code =
      Code({"  procedure Calc(var Result: Variant);", "begin", "end;",
            "procedure Calc(x: Integer);", "begin", "end;", "procedure Calc(var Result: Variant);",
            "begin", "end;", "", "begin", "", "end."});
  Lines names;
  plxGetEventHandlersList(code, kPas, "TplxGetValue", names);
  EXPECT_EQ(names, Lines{"Calc"});
  EXPECT_EQ(plxLocateEventHandler(code, kPas, "Calc", "TplxGetValue"), 6);
  EXPECT_EQ(plxLocateEndEventHandler(code, kPas, "Calc", "TplxGetValue"), 8);
}

// Without a main block there is no place to insert, and removal refuses too instead of treating
// the handler as absent.
TEST(ScriptCode, NoMainBlockRefusesChanges) {
  for (const char* lang : {"BasicScript", "JScript"}) {
    plat::StringList code;
    plxEmptyCode(code, lang);
    EXPECT_EQ(plxLocateMainProc(code, lang), -1);
    try {
      plxAddEvent(code, lang, "TplxGetValue", "Calc");
      ADD_FAILURE() << lang;
    } catch (const plat::Error& e) {
      // The message is the built-in text stored under dsCantFindProc.
      EXPECT_EQ(e.Message(), "Could not locate the main proc");
    }
    EXPECT_THROW(plxRemoveEvent(code, lang, "TplxGetValue", "Calc"), plat::Error);
  }
  // A "begin" alone doesn't make a main block; the closing "end." has to be there as well.
  plat::StringList broken = Code({"begin", "x;"});  // no "end."
  EXPECT_EQ(plxLocateMainProc(broken, kPas), -1);
  EXPECT_THROW(plxAddEventWCode(broken, kPas, "TplxGetValue", "Calc", "", "x;"), plat::Error);
}

TEST(ScriptCode, BasicHandlersGoInFrontOfTheLastLine) {
  plat::StringList code = Code({"x = 1"});
  EXPECT_EQ(plxAddEvent(code, "BasicScript", "TplxGetValue", "Calc"), 3);
  EXPECT_EQ(LinesOf(code), (Lines{"sub Calc(Result)", "", "", "end sub", "", "x = 1"}));
  EXPECT_EQ(plxLocateEndEventHandler(code, "BasicScript", "Calc", "TplxGetValue"), 3);
}

// The main block is whole here, but the handler's own "begin" is never closed by "end;". Removal
// raises, because without an end line it can't tell where the handler stops and the main block
// starts.
TEST(ScriptCode, RemoveWithoutEndLineRaises) {
  plat::StringList code =
      Code({"procedure Calc(var Result: Variant);", "begin", "x;", "begin", "", "end."});
  EXPECT_EQ(plxLocateEndEventHandler(code, kPas, "Calc", "TplxGetValue"), -1);
  EXPECT_THROW(plxRemoveEvent(code, kPas, "TplxGetValue", "Calc"), plat::Error);
}

}  // namespace
