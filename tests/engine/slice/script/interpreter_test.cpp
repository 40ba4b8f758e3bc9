// The slice's formula interpreter over the real script engine: compiling
// once, recompiling when either script changes, function handles, errors.

#include "engine/slice/script/interpreter.h"

#include <gtest/gtest.h>

#include "engine/cube/cube.h"
#include "platform/script/error.h"
#include "tests/engine/slice/script/script_test_support.h"
#include "tests/engine/slice/slice_test_support.h"

namespace {

using namespace plx_slice_test;

// CallFunction takes its parameters as a vector, and every function called here has one. The tests
// build a new vector before a call whose input matters, so no result depends on what an earlier
// call left behind.
std::vector<Variant> Args(Variant AFirst) {
  return {AFirst};
}

TEST(FormulaInterpreter, SliceWithoutACubeCompilesAgainstTheStandardFunctions) {
  // No owner and no cube, so there is no common script and only the slice's own engine takes part.
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  IplInterpreter& in = *slice->Interpreter();
  // A new interpreter holds the empty program of its language.
  EXPECT_EQ(in.GetScript()->Lines(), (std::vector<std::string>{"begin", "", "end."}));
  // Holding the empty program is not the same as having compiled it; the flag turns true only
  // after the evaluation below.
  EXPECT_FALSE(in.Compiled());
  // UpperCase gives 'AB' and Length('xyz') is 3, so the concatenation is 'AB3'.
  EXPECT_EQ(EvalOnSlice(*slice, "Result := UpperCase('ab') + IntToStr(Length('xyz'))"),
            Variant("AB3"));
  EXPECT_TRUE(in.Compiled());
  EXPECT_EQ(in.GetErrorMsg(), "");
  // No common engine: the slice engine has no parent.
  EXPECT_EQ(in.GetObject()->Parent(), nullptr);
}

TEST(FormulaInterpreter, LanguageAndNilHandles) {
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  IplInterpreter& in = *slice->Interpreter();
  // The setter accepts a language the engine does not have; the failure shows up only in Compile.
  in.SetScriptLanguage("JScript");
  EXPECT_EQ(in.GetScriptLanguage(), "JScript");
  EXPECT_FALSE(in.Compile());
  // A copy is kept so that the call with a nil function can be shown to leave this text as it was.
  const std::string message = in.GetErrorMsg();
  EXPECT_NE(message.find("not supported"), std::string::npos) << message;
  in.SetScriptLanguage("");
  EXPECT_EQ(in.GetScriptLanguage(), "PascalScript");
  // A nil function runs nothing and leaves the last message alone.
  std::vector<Variant> params = Args(Variant(5));
  EXPECT_TRUE(in.CallFunction(nullptr, params).IsEmpty());
  EXPECT_EQ(in.GetErrorMsg(), message);
  EXPECT_EQ(params[0], Variant(5));
  ASSERT_TRUE(in.Compile());
  // An unknown name gives a null handle rather than an error, and a null handle is what
  // CallFunction accepted above.
  EXPECT_EQ(in.GetFunctionPointer("NoSuchFunction"), nullptr);
}

TEST(FormulaInterpreter, CompileErrorsAndRunTimeErrors) {
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  IplInterpreter& in = *slice->Interpreter();
  EXPECT_EQ(EvalOnSlice(*slice, "Result := Missing + 1"),
            Variant("compile: Line 4, column 13: Unknown identifier 'Missing'"));
  EXPECT_FALSE(in.Compiled());
  SetSliceScript(*slice, "procedure F(var Result: Variant); begin Result := 1 div Result; end;");
  ASSERT_TRUE(in.Compile());
  // With 0 the script divides by zero: the error reaches the caller as an exception and its text
  // also stays in GetErrorMsg.
  std::vector<Variant> params = Args(Variant(0));
  EXPECT_THROW(in.CallFunction(in.GetFunctionPointer("F"), params), plat::script::ScriptError);
  EXPECT_NE(in.GetErrorMsg().find("Division by zero"), std::string::npos) << in.GetErrorMsg();
  params = Args(Variant(2));
  // The integer division 1 div 2 is 0. The name is given as 'f' for the procedure F, so lookup
  // ignores case, and the successful call clears the message of the failed one.
  EXPECT_EQ(in.CallFunction(in.GetFunctionPointer("f"), params), Variant(std::int64_t{0}));
  EXPECT_EQ(in.GetErrorMsg(), "");
}

TEST(FormulaInterpreter, CompilesOnceAndAgainOnlyWhenAScriptChanges) {
  TSliceOnDemo t;
  IplInterpreter& in = *t.slice->Interpreter();
  TplxCube& cube = *t.demo.cube;
  // The cube's common script is edited in place.
  plat::StringList& common = *cube.GetCommonScript();
  // Twice exists only in the common script, so F in the slice script can compile only if the slice
  // engine looks in its parent.
  common.SetText("function Twice(x: Variant): Variant; begin Result := x * 2; end;\nbegin\nend.");
  SetSliceScript(*t.slice, "procedure F(var Result: Variant); begin Result := Twice(Result); end;");
  ASSERT_TRUE(in.Compile()) << in.GetErrorMsg();
  // With a cube bound the slice engine has the common engine as its parent, unlike the slice
  // without a cube, whose engine has none.
  EXPECT_EQ(in.GetObject()->Parent(), static_cast<TplxScriptInterpreter&>(in).CommonInterpreter());
  const TplxScriptFunction* f = in.GetFunctionPointer("F");
  ASSERT_NE(f, nullptr);
  std::vector<Variant> params = Args(Variant(21));
  EXPECT_EQ(in.CallFunction(f, params), Variant(std::int64_t{42}));

  // Nothing changed: no compilation, the handle stays valid and is the same.
  ASSERT_TRUE(in.Compile());
  params = Args(Variant(1));
  EXPECT_EQ(in.CallFunction(f, params), Variant(std::int64_t{2}));
  EXPECT_EQ(in.GetFunctionPointer("f"), f);

  // The common script changes: both engines compile again, the old handle is stale.
  common.SetText("function Twice(x: Variant): Variant; begin Result := x * 3; end;\nbegin\nend.");
  ASSERT_TRUE(in.Compile()) << in.GetErrorMsg();
  params = Args(Variant(1));
  EXPECT_THROW(in.CallFunction(f, params), plat::script::ScriptError);
  // The lookup returns the same address as before the recompilation, so comparing pointers cannot
  // tell a stale handle from a valid one. It is the lookup that makes the handle callable again,
  // which is why a caller must repeat it after each recompilation.
  EXPECT_EQ(in.GetFunctionPointer("F"), f);
  params = Args(Variant(1));
  // The new factor is in force: 1 * 3 gives 3 where the earlier call gave 2.
  EXPECT_EQ(in.CallFunction(f, params), Variant(std::int64_t{3}));

  // An edit of the slice script in place recompiles too.
  in.GetScript()->Insert(0, "procedure G(var Result: Variant); begin Result := 'g'; end;");
  // ScriptChanged reports the edit before anything is compiled, and the Compile that follows
  // resets it.
  EXPECT_TRUE(static_cast<TplxScriptInterpreter&>(in).ScriptChanged());
  ASSERT_TRUE(in.Compile());
  EXPECT_FALSE(static_cast<TplxScriptInterpreter&>(in).ScriptChanged());
  params = Args(Variant());
  EXPECT_EQ(in.CallFunction(in.GetFunctionPointer("G"), params), Variant("g"));

  // A common script that fails leaves the slice uncompiled, and the next
  // Compile tries again.
  common.SetText("function Twice(x: Variant): Variant; begin Result := x *; end;\nbegin\nend.");
  // The missing operand after '*' is in the common script only; the slice script is still correct.
  EXPECT_FALSE(in.Compile());
  EXPECT_FALSE(in.Compiled());
  common.SetText("function Twice(x: Variant): Variant; begin Result := x; end;\nbegin\nend.");
  // Only the common script was repaired. The slice script is the one that compiled before, so
  // success here means the failure was not remembered.
  EXPECT_TRUE(in.Compile()) << in.GetErrorMsg();
}

TEST(FormulaInterpreter, ClearEmptiesTheScript) {
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  IplInterpreter& in = *slice->Interpreter();
  // A successful evaluation comes first so that Clear has a compiled program to drop.
  ASSERT_EQ(EvalOnSlice(*slice, "Result := 1"), Variant(std::int64_t{1}));
  in.Clear();
  EXPECT_FALSE(in.Compiled());
  // Clear leaves no lines at all, whereas a new interpreter holds three. The empty text still
  // compiles, but F is gone.
  EXPECT_EQ(in.GetScript()->Count(), 0);
  EXPECT_TRUE(in.Compile());
  EXPECT_EQ(in.GetFunctionPointer("F"), nullptr);
}

TEST(FormulaInterpreter, EnumFunctionsListsParameterlessVariantFunctions) {
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  auto& in = static_cast<TplxScriptInterpreter&>(*slice->Interpreter());
  SetSliceScript(*slice,
                 "function A: Variant; begin Result := 1; end;\n"
                 "function B(x: Variant): Variant; begin Result := x; end;\n"
                 "function C: Integer; begin Result := 1; end;\n"
                 "procedure D(var Result: Variant); begin end;\n"
                 "function E: Variant; begin Result := 2; end;");
  plat::StringList names;
  // No Compile is called beforehand. A and E qualify; B has a parameter, C returns Integer and D
  // is a procedure.
  in.EnumFunctions(names);
  EXPECT_EQ(names.Lines(), (std::vector<std::string>{"A", "E"}));
  SetSliceScript(*slice, "function A: Variant; begin Result := ; end;");
  plat::StringList none;
  // A script that does not compile gives an empty list instead of an exception.
  in.EnumFunctions(none);
  EXPECT_TRUE(none.Empty());
}

TEST(FormulaInterpreter, HandlerOfInterpreterCreatedRegistersForGood) {
  TplxOwned<TplxSlice> slice = plxCreate<TplxSlice>(nullptr);
  IplInterpreter& in = *slice->Interpreter();
  int calls = 0;
  // The handler runs before DoInterpreterCreated returns. The registration marker is 1 while it
  // runs and 0 afterwards, and the constant it adds in between outlasts later compilations.
  in.DoInterpreterCreated(slice.get(), [&](TComponent* ASender, IplInterpreter* AInterpreter) {
    ++calls;
    EXPECT_EQ(ASender, slice.get());
    EXPECT_EQ(AInterpreter->GetObject()->RegistrationMarker(), 1);
    AInterpreter->GetObject()->AddConstant("AppVersion", plat::script::Value("7"));
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(in.GetObject()->RegistrationMarker(), 0);
  // Compiling clears the engine but keeps what the handler registered.
  EXPECT_EQ(EvalOnSlice(*slice, "Result := AppVersion"), Variant("7"));
  // The second body differs from the first, so the script is compiled again and AppVersion has to
  // survive that as well.
  EXPECT_EQ(EvalOnSlice(*slice, "Result := AppVersion + '!'"), Variant("7!"));
}

}  // namespace
