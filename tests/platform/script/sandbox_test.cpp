// The sandbox against scripts written to escape it: time, memory, native
// stack, texts, handles and arithmetic at the edges. The limits are set small
// so that each run ends at once with the limit's error.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/script/engine.h"

namespace plat::script {
namespace {

// Runs scripts under chosen limits and checks whether they end with a result, a script error or an
// abort, and with which message. RunF sets the script, compiles it, calls its function F and folds
// these endings into one Outcome. Limits are set before compiling, because compiling is held to
// them as well. Tests that make several calls, read globals afterwards or register a host function
// work on an Engine of their own.
struct Outcome {
  // While this is false nothing was run, and Error holds the compile message.
  bool Compiled = false;
  bool Ok = false;
  bool Aborted = false;  // ended by the sandbox (not catchable by the script)
  // Meaningful only when Ok is true.
  Value Result;
  std::string Error;
};

// Takes the engine from the caller, who can then read its globals after the run. A script that
// compiles must define F; one meant to fail compiling need not.
Outcome RunF(Engine& e, const std::string& script) {
  e.SetScript(script);
  Outcome o;
  if (!e.Compile()) {
    o.Error = e.ErrorMessage();
    return o;
  }
  o.Compiled = true;
  // A limit's ScriptAbort sets Aborted, while an ordinary ScriptError leaves it false; tests tell
  // the two endings apart by that flag.
  try {
    o.Result = e.Call(e.FindProcedure("F"), {});
    o.Ok = true;
  } catch (const ScriptAbort& err) {
    o.Aborted = true;
    o.Error = err.Message();
  } catch (const ScriptError& err) {
    o.Error = err.Message();
  }
  return o;
}

// The engine is gone when this returns, so the caller reads Result and Error from the Outcome
// alone.
Outcome RunF(const std::string& script, const Limits& limits) {
  Engine e;
  e.SetLimits(limits);
  return RunF(e, script);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// n must not be negative, since the cast would turn it into a huge size to reserve.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ---- Time ---------------------------------------------------------------------

TEST(ScriptSandbox, EveryStatementCountsAgainstTheStepBudget) {
  Limits l;
  // 100 assignments must pass this budget and 20 must stay within it, which bounds the cost of a
  // statement from both sides.
  l.StepBudget = 50;
  // No loop and no call: a long straight procedure still runs out.
  const Outcome o =
      RunF("function F: Integer; begin " + Repeat("Result := Result + 1; ", 100) + "end;", l);
  // Shows that the abort came from running the script and not from compiling it.
  ASSERT_TRUE(o.Compiled) << o.Error;
  EXPECT_TRUE(o.Aborted);
  EXPECT_TRUE(Contains(o.Error, "step budget of 50 steps")) << o.Error;
  // Within the budget the same kind of procedure runs to its end.
  EXPECT_EQ(RunF("function F: Integer; begin " + Repeat("Result := Result + 1; ", 20) + "end;", l)
                .Result.RawInt(),
            20);
}

TEST(ScriptSandbox, LoopsWithoutABodyCountEachTurn) {
  Limits l;
  l.StepBudget = 50;
  // The counters differ in kind: a local, a global counted down and a Variant, then a loop with no
  // counter. The for loops would make 1000 turns against 50 steps; the while loop would not end at
  // all if its turns went uncounted.
  for (const char* script :
       {"function F: Integer; var i: Integer; begin for i := 1 to 1000 do ; end;",
        "var G: Integer; function F: Integer; begin for G := 1000 downto 1 do ; end;",
        "function F: Integer; var v: Variant; begin for v := 1 to 1000 do ; end;",
        "function F: Integer; begin while True do ; end;"}) {
    const Outcome o = RunF(script, l);
    ASSERT_TRUE(o.Compiled) << script << ": " << o.Error;
    EXPECT_TRUE(o.Aborted) << script;
    EXPECT_TRUE(Contains(o.Error, "step budget of 50 steps")) << script << ": " << o.Error;
  }
}

TEST(ScriptSandbox, RaisingCostsAsMuchAsItTakes) {
  Engine e;
  Limits l;
  l.StepBudget = 10'000;
  // With 0 the processor time limit does not end the run, so the result rests on steps and not on
  // the machine's speed.
  l.CpuMillis = 0;
  e.SetLimits(l);
  // n is a global so that it can be read after the abort, and it is incremented before the raise,
  // so it counts the turns begun.
  const Outcome o = RunF(e,
                         "var n: Integer;\n"
                         "function F: Integer; begin\n"
                         "  while True do try Inc(n); raise Exception.Create('again') except end;\n"
                         "end;");
  ASSERT_TRUE(o.Compiled) << o.Error;
  EXPECT_TRUE(o.Aborted);
  EXPECT_TRUE(Contains(o.Error, "step budget")) << o.Error;
  // A raise and its handler cost hundreds of steps, not one loop turn.
  const std::int64_t turns = e.GetVariable("n").RawInt();
  EXPECT_GT(turns, 0);
  // 10,000 steps in fewer than 100 turns means more than 100 steps a turn; at 5 steps a turn n
  // would reach about 2000.
  EXPECT_LT(turns, 100);

  // Recursion that raises from every finally block ends with the budget too.
  const Outcome r = RunF(e,
                         "procedure R; begin try R finally R end; end;\n"
                         "function F: Integer; begin R; end;");
  // An R that fails calls R again from its finally block, so unwinding starts new recursion.
  // Without a charge for that, the work could double with each level.
  ASSERT_TRUE(r.Compiled) << r.Error;
  EXPECT_TRUE(r.Aborted);
  EXPECT_TRUE(Contains(r.Error, "step budget")) << r.Error;
}

TEST(ScriptSandbox, ProcessorTimeLimitEndsACall) {
  Limits l;
  // 2^60 steps are out of reach in 100 ms, which leaves processor time as the limit that ends the
  // run.
  l.StepBudget = std::int64_t{1} << 60;
  l.CpuMillis = 100;
  // The empty except swallows whatever the script can catch, so the loop ends only if the abort
  // passes through it.
  const Outcome o = RunF(
      "function F: Integer; begin while True do try raise Exception.Create('x') except end; end;",
      l);
  ASSERT_TRUE(o.Compiled) << o.Error;
  EXPECT_TRUE(o.Aborted);
  EXPECT_TRUE(Contains(o.Error, "processor time limit of 100 ms")) << o.Error;
}

// ---- Memory -------------------------------------------------------------------

TEST(ScriptSandbox, AllValuesOfAnEngineShareOneMemoryBudget) {
  Engine e;
  Limits l;
  // 8 << 20 is 8,388,608 bytes, the figure the message must name. Eight texts of 1,000,000 bytes
  // are below it and nine are above.
  l.MaxMemoryBytes = 8 << 20;
  e.SetLimits(l);
  // Each text is within the text limit; together they are not.
  e.SetScript(
      "var Kept: array of String;\n"
      "function Keep: Integer; begin SetLength(Kept, Length(Kept) + 1);\n"
      "  Kept[High(Kept)] := StringOfChar('k', 1000000); Result := Length(Kept); end;\n"
      "function Many: Integer; var a: array of String; i: Integer; begin SetLength(a, 100);\n"
      "  for i := 0 to 99 do a[i] := StringOfChar('x', 1000000) + IntToStr(i); end;\n"
      "function Small: Integer; begin Result := Length(StringOfChar('y', 3000000)); end;");
  ASSERT_TRUE(e.Compile()) << e.ErrorMessage();
  try {
    e.Call(e.FindProcedure("Many"), {});
    FAIL() << "no error";
  } catch (const ScriptAbort& err) {
    EXPECT_TRUE(Contains(err.Message(), "more memory than its budget of 8388608 bytes"))
        << err.Message();
  }
  // The failed call's values were given back.
  EXPECT_EQ(e.Call(e.FindProcedure("Small"), {}).RawInt(), 3'000'000);
  // Values kept between calls (in globals) stay counted.
  int kept = 0;
  // kept counts the calls that returned, as the call that throws skips the increment. The bound of
  // 20 stops the loop if the budget does not.
  try {
    for (; kept < 20; ++kept) e.Call(e.FindProcedure("Keep"), {});
  } catch (const ScriptAbort&) {
  }
  // Nine kept texts would need 9,000,000 bytes, so eight is the most that can fit; the lower bound
  // leaves room for temporary copies and other overhead.
  EXPECT_GE(kept, 4);
  EXPECT_LT(kept, 9);
}

TEST(ScriptSandbox, FixedArraysAndConstantsCountWhenCompiling) {
  Limits l;
  l.MaxArrayItems = 1000;
  // 2000 items exceed the limit outright. In the two-dimensional forms each dimension has just 100
  // items, but the product is 10,000. The last range holds 2^64 items, a count that wraps to 0 in
  // 64 bits and would look small.
  for (const char* script : {
           "var a: array[1..2000] of Integer; begin end.",
           "var a: array[1..100] of array[1..100] of Integer; begin end.",
           "var a: array[1..100, 1..100] of Integer; begin end.",
           "var a: array[-9223372036854775807-1..9223372036854775807] of Integer; begin end.",
       }) {
    const Outcome o = RunF(script, l);
    EXPECT_FALSE(o.Compiled) << script;
    EXPECT_TRUE(Contains(o.Error, "Array too large")) << script << ": " << o.Error;
  }
  // Many arrays each within the item limit, but not within the memory budget:
  // their zero values are made while compiling.
  Limits m;
  // At 16 bytes a value, an array of 4000 takes 64,000 bytes: 16 of them come to 1,024,000, still
  // under 1,048,576, and the 17th goes over.
  m.MaxMemoryBytes = 1 << 20;
  std::string script;
  for (int i = 0; i < 40; ++i)
    script += "var a" + std::to_string(i) + ": array[1..4000] of Integer;\n";
  const Outcome o = RunF(script + "begin end.", m);
  EXPECT_FALSE(o.Compiled);
  EXPECT_TRUE(Contains(o.Error, "more memory than its budget")) << o.Error;
}

TEST(ScriptSandbox, FramesCountAndADeepCallGivesThemBack) {
  Engine e;
  Limits l;
  // These 4,194,304 bytes cannot hold a text of 3,000,000 together with 31 frames of 80,000, so
  // Text fits only once the frames are given back.
  l.MaxMemoryBytes = 4 << 20;
  e.SetLimits(l);
  // A frame of 5,000 locals is 80 kB: 100 of them pass the budget, 30 do not.
  std::string locals = "v0";
  for (int i = 1; i < 5000; ++i) locals += ", v" + std::to_string(i);
  // Deep leaves Result unset at n = 0, where it reads 0, and adds 1 per level on the way back, so
  // Deep(30) gives 30 from 31 frames.
  e.SetScript("function Deep(n: Integer): Integer; var " + locals +
              ": Integer; begin v1 := n; if n > 0 then Result := Deep(n - 1) + 1; end;\n"
              "function Text: Integer; begin Result := Length(StringOfChar('t', 3000000)); end;");
  ASSERT_TRUE(e.Compile()) << e.ErrorMessage();
  std::vector<Value> args{Value(100)};
  EXPECT_THROW(e.Call(e.FindProcedure("Deep"), args), ScriptAbort);
  EXPECT_TRUE(Contains(e.ErrorMessage(), "more memory than its budget")) << e.ErrorMessage();
  args[0] = Value(30);
  EXPECT_EQ(e.Call(e.FindProcedure("Deep"), args).RawInt(), 30);
  // The 2.4 MB of frames went back after the call: a 3 MB text fits.
  EXPECT_EQ(e.Call(e.FindProcedure("Text"), {}).RawInt(), 3'000'000);
}

// ---- Texts ----------------------------------------------------------------------

TEST(ScriptSandbox, EveryWayOfGrowingATextHasTheTextLimit) {
  Limits l;
  l.MaxTextBytes = 1 << 20;
  // Doubling 'x' reaches 2^20 bytes, exactly the limit, after 20 turns and passes it on the next.
  // The four-byte character times 2^62 is 2^64, which wraps to 0. The format text has 16,000 bytes
  // and its argument 1,000,000, yet 4000 uses of it make 4,000,000,000.
  const char* scripts[] = {
      // Doubling a variant, and an untyped parameter.
      "function F: Integer; var v: Variant; begin v := 'x'; while True do v := v + v; end;",
      "function D(s): Variant; begin Result := s + s; end;\n"
      "function F: Integer; var v: Variant; begin v := 'ab'; while True do v := D(v); end;",
      // A length whose product with the character's bytes wraps past 2^64.
      "function F: Integer; begin Result := Length(StringOfChar('\xF0\x9F\x98\x80', "
      "4611686018427387904)); end;",
      // A result of 4 GB, refused before it is made.
      "function F: Integer; var s, p: String; i: Integer; begin s := StringOfChar('s', 1000000);\n"
      "  for i := 1 to 4000 do p := p + '%0:s'; Result := Length(Format(p, [s])); end;",
  };
  for (const char* script : scripts) {
    const Outcome o = RunF(script, l);
    ASSERT_TRUE(o.Compiled) << script << ": " << o.Error;
    EXPECT_TRUE(o.Aborted) << script;
    EXPECT_TRUE(Contains(o.Error, "A text grew beyond 1048576 bytes")) << script << ": " << o.Error;
  }
  // Formats well within the limit still format.
  Limits wide;
  wide.MaxTextBytes = 1 << 20;
  // %1:s names its argument by a zero-based index, so it takes 'ab' again after %-4s has padded it
  // to four characters.
  const Outcome ok =
      RunF("function F: String; begin Result := Format('%3d|%-4s|%1:s', [7, 'ab']); end;", wide);
  ASSERT_TRUE(ok.Ok) << ok.Error;
  EXPECT_EQ(ok.Result.Text(), "  7|ab  |ab");
}

// ---- Shapes of source and values ------------------------------------------------

TEST(ScriptSandbox, DeepSourceIsACompileErrorNotACrash) {
  struct Case {
    std::string Script;
    const char* Message;
  };
  // The first three are flat in the source but build an expression that gets one level deeper with
  // each operator or index. The last two nest in the source itself, through types or signs, and
  // get the other message.
  const std::vector<Case> cases = {
      {"function F: Integer; var x: Integer; begin Result := x" + Repeat(" + x", 100000) + "; end;",
       "The expression is nested too deeply"},
      {"function F: Boolean; var b: Boolean; begin Result := b" + Repeat(" and b", 100000) +
           "; end;",
       "The expression is nested too deeply"},
      {"function F: String; var s: String; begin s := 'x'; Result := s" + Repeat("[1]", 100000) +
           "; end;",
       "The expression is nested too deeply"},
      {"var a: " + Repeat("array of ", 20000) + "Integer; begin end.",
       "The script is nested too deeply"},
      {"function F: Integer; begin Result := " + Repeat("-", 20000) + "1; end;",
       "The script is nested too deeply"},
  };
  for (const auto& c : cases) {
    const Outcome o = RunF(c.Script, Limits{});
    // Scripts here can exceed 600,000 characters, so a failure prints just the first 60.
    EXPECT_FALSE(o.Compiled) << c.Script.substr(0, 60);
    EXPECT_TRUE(Contains(o.Error, c.Message)) << c.Script.substr(0, 60) << ": " << o.Error;
  }
  // A long chain within the bound compiles and runs.
  const Outcome o = RunF("function F: Integer; var x: Integer; begin x := 1; Result := x" +
                             Repeat(" + x", 500) + "; end;",
                         Limits{});
  ASSERT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Result.RawInt(), 501);
}

TEST(ScriptSandbox, DeepValuesAreFreedAndRefusedToTheHost) {
  Engine e;
  // Each turn wraps the old Result in a one-item array, so Nest(n) is n arrays around a 0. Freeing
  // that by plain recursion would take native stack for each level.
  e.SetScript(
      "function Nest(n: Integer): Variant; var i: Integer; begin Result := 0;\n"
      "  for i := 1 to n do Result := [Result]; end;\n"
      "function F: Integer; var v: Variant; begin v := Nest(200000); Result := 1; end;");
  ASSERT_TRUE(e.Compile()) << e.ErrorMessage();
  // 200,000 levels are freed when the frame goes.
  EXPECT_EQ(e.Call(e.FindProcedure("F"), {}).RawInt(), 1);
  // The host gets a clear error for an array nested beyond what it takes...
  std::vector<plat::Variant> args{plat::Variant(std::int64_t{100000})};
  // The script itself may build such a value; the refusal comes when the result is handed over as
  // a plat::Variant, and it is a ScriptError.
  EXPECT_THROW(e.CallVariants(e.FindProcedure("Nest"), args), ScriptError);
  EXPECT_TRUE(Contains(e.ErrorMessage(), "nested more than 1000 levels")) << e.ErrorMessage();
  // ...and the array as it is when it is shallow.
  args[0] = plat::Variant(std::int64_t{3});
  const plat::Variant shallow = e.CallVariants(e.FindProcedure("Nest"), args);
  ASSERT_TRUE(shallow.IsArray());
  // Nest(3) is [[[0]]], so the item two levels down is still an array, the one that holds the 0.
  EXPECT_TRUE(shallow.AsArray()[0].AsArray()[0].IsArray());
}

// ---- Compiling ------------------------------------------------------------------

TEST(ScriptSandbox, ConversionErrorsOfConstantsAreCompileErrors) {
  // The first script breaks off inside mismatched bounds, a character and an integer. Byte ends at
  // 255, so 256 is the first value too large for it. Each error has to carry a position.
  for (const char* script :
       {"var m:array[#1..3", "var b: Byte = 300; begin end.", "const c: Byte = 256; begin end.",
        "var a: array['x'..'y'] of Integer; begin end."}) {
    Engine e;
    e.SetScript(script);
    EXPECT_FALSE(e.Compile()) << script;
    EXPECT_TRUE(Contains(e.ErrorMessage(), "Line 1, column "))
        << script << ": " << e.ErrorMessage();
  }
  Engine e;
  e.SetScript("const c: Byte = 256; begin end.");
  ASSERT_FALSE(e.Compile());
  EXPECT_TRUE(Contains(e.ErrorMessage(), "Value out of range for type Byte")) << e.ErrorMessage();
}

TEST(ScriptSandbox, NestingCountsOneLevelPerConstruct) {
  // 49 pairs must fit the default nesting bound, which they could fail to do if one parenthesis
  // took up several levels.
  const Outcome parens = RunF(
      "function F: Integer; begin Result := " + Repeat("(", 49) + "7" + Repeat(")", 49) + "; end;",
      Limits{});
  ASSERT_TRUE(parens.Ok) << parens.Error;
  EXPECT_EQ(parens.Result.RawInt(), 7);
  // An else-if chain is one statement, however long.
  for (const int branches : {199, 5000}) {
    // x is the number of the last branch, so every condition is tested before one holds: with 199
    // branches x is 198 and the result 396. The final else gives -1 if no branch matched.
    std::string chain =
        "function F: Integer; var x: Integer; begin x := " + std::to_string(branches - 1) + "; ";
    for (int i = 0; i < branches; ++i) {
      // No semicolon goes before else, as it would end the if statement.
      if (i > 0) chain += " else ";
      chain += "if x = " + std::to_string(i) + " then Result := " + std::to_string(i * 2);
    }
    chain += " else Result := -1; end;";
    const Outcome o = RunF(chain, Limits{});
    ASSERT_TRUE(o.Ok) << branches << ": " << o.Error;
    EXPECT_EQ(o.Result.RawInt(), (branches - 1) * 2);
  }
}

TEST(ScriptSandbox, AByteOrderMarkInFrontIsSkipped) {
  // The mark is a literal of its own because a hex escape takes in all hex digits that follow, and
  // the f of "function" is one.
  const Outcome o = RunF(
      "\xEF\xBB\xBF"
      "function F: Integer; begin Result := 5; end;",
      Limits{});
  ASSERT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Result.RawInt(), 5);
  // Positions count from after it.
  const Outcome bad = RunF(
      "\xEF\xBB\xBF"
      "function F: Integer; begin Result := Foo; end;",
      Limits{});
  // Foo stands at column 38 of the visible text; counting the mark's three bytes would give 41.
  EXPECT_EQ(bad.Error, "Line 1, column 38: Unknown identifier 'Foo'");
}

// ---- Arithmetic at the edges ----------------------------------------------------

TEST(ScriptSandbox, IndexArithmeticAtTheEdgesOfInt64) {
  struct Case {
    const char* Script;
    const char* Result;  // the result's text, or the start of the error
  };
  // Deleting from 2 with the largest count must not add the two, since the sum overflows. The
  // lowest index minus the lower bound 1 wraps to a large positive number. The last array has
  // three items ending at the largest Int64, where High(a) + 1 would overflow; its result is 4 +
  // 0.
  const Case cases[] = {
      {"function F: String; var s: String; begin s := 'abcdef'; Delete(s, 2, "
       "9223372036854775807); Result := s; end;",
       "a"},
      {"function F: String; var s: String; begin s := 'abcdef'; Delete(s, 3, 2); Result := s; "
       "end;",
       "abef"},
      {"function F: Integer; var a: array[1..3] of Integer; begin Result := "
       "a[-9223372036854775807-1]; end;",
       "Line 1, column 70: Array index out of bounds"},
      {"function F: Integer; var a: array[9223372036854775805..9223372036854775807] of Integer; "
       "begin a[9223372036854775807] := 4; Result := a[9223372036854775807] + (High(a) - "
       "9223372036854775807); end;",
       "4"},
  };
  for (const auto& c : cases) {
    const Outcome o = RunF(c.Script, Limits{});
    const std::string got = o.Ok ? o.Result.ToString() : o.Error;
    // Compares only as many characters as expected, so an error text may go on after the given
    // start.
    EXPECT_EQ(got.substr(0, std::string(c.Result).size()), c.Result) << c.Script << ": " << got;
  }
}

// ---- Handles and engines --------------------------------------------------------

TEST(ScriptSandbox, AProcedureHandleWorksOnlyOnItsOwnEngine) {
  // Held by pointer so that this engine can be destroyed while its handle lives on.
  auto first = std::make_unique<Engine>();
  first->SetScript("function F: Integer; begin Result := 1; end;");
  ASSERT_TRUE(first->Compile());
  Engine second;
  second.SetScript("function F: Integer; begin Result := 2; end;");
  ASSERT_TRUE(second.Compile());
  // Both engines define F, with results 1 and 2, so running the wrong code would show.
  const ProcHandle foreign = first->FindProcedure("F");
  EXPECT_THROW(second.Call(foreign, {}), ScriptError);
  EXPECT_EQ(second.ErrorMessage(), "The procedure belongs to another script engine");
  first.reset();
  // The engine is gone: still an error, never its freed code.
  EXPECT_THROW(second.Call(foreign, {}), ScriptError);
  // The refused calls must leave the second engine usable.
  EXPECT_EQ(second.Call(second.FindProcedure("F"), {}).RawInt(), 2);
}

TEST(ScriptSandboxDeathTest, DestroyingARunningEngineStopsInsteadOfRunningOnInFreedMemory) {
  // The threadsafe style runs the test binary again for the death test instead of going on from a
  // bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_DEATH runs this in a child process. If a script fails to compile, it returns without
  // dying and the expectation fails.
  const auto destroyFromCallback = [](bool parent) {
    auto owner = std::make_unique<Engine>();
    Engine child;
    // A plain pointer, as the callback empties owner while the call is still under way.
    Engine* running = owner.get();
    // With parent set, a child engine runs and its parent is destroyed under it; otherwise the
    // running engine is itself destroyed.
    if (parent) {
      owner->SetScript("procedure Nothing; begin end;");
      if (!owner->Compile()) return;
      child.SetParent(owner.get());
      running = &child;
    }
    // Registered before compiling so that the script can name Drop. It captures owner by reference
    // and destroys the engine during the call, so the return is reached only if the destructor
    // comes back.
    running->AddFunction("procedure Drop", [&owner](std::span<Value>) {
      owner.reset();
      return Value();
    });
    running->SetScript("function F: Integer; begin Drop; Result := 1; end;");
    if (!running->Compile()) return;
    running->Call(running->FindProcedure("F"), {});
  };
  EXPECT_DEATH(destroyFromCallback(false), "A script engine was destroyed while");
  EXPECT_DEATH(destroyFromCallback(true), "A script engine was destroyed while");
}

}  // namespace
}  // namespace plat::script
