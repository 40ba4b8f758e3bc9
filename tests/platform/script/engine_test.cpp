// The engine as a host uses it: registered classes and functions, a parent
// engine, calls by handle with var parameters, the sandbox and the last error.

#include "platform/script/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat::script {
namespace {

// A small host model: a bank with named accounts.
struct Account {
  std::string Name;
  double Balance = 0;
  std::vector<double> History;
};

// Accounts are held through unique_ptr, so an Account keeps its address when the vector grows. The
// engine's object table and BankBinding's handle list store those raw addresses, and storing
// accounts by value would leave them dangling after a push_back.
struct Bank {
  std::vector<std::unique_ptr<Account>> Accounts;
  // A linear search with an exact, case-sensitive match on the current name, so a renamed account
  // is found under its new name at once. An unknown name gives nullptr, which Handle turns into
  // the script's nil.
  Account* Find(const std::string& name) {
    for (auto& a : Accounts) {
      if (a->Name == name) return a.get();
    }
    return nullptr;
  }
};

// Registers the classes and a global "Bank" on an engine, under marker 1 as
// a binding module would.
class BankBinding {
 public:
  // Registers TAccount first because the members of TBank name it as their type, then publishes
  // bank_ as an object and a variable. Two callbacks capture this, and the object table holds the
  // address of bank_, so the binding must stay in place for as long as scripts run on the engine.
  explicit BankBinding(Engine& e) : e_(e) {
    // What is registered under marker 1 survives Engine::Clear, while additions under marker 0 are
    // dropped. The tests that clear the engine rely on this.
    e.SetRegistrationMarker(1);
    ClassDef& account = e.AddClass("TAccount", "TPersistent");
    account.AddProperty(
        "Name", "String",
        [](const Instance& self, auto) { return Value(self.As<Account>()->Name); },
        [](const Instance& self, auto, const Value& v) { self.As<Account>()->Name = v.Text(); });
    // With no setter given, the property is read-only, and a script that assigns to it gets the
    // error checked in StaticChecksOfHostMembers.
    account.AddProperty("Balance", "Double", [](const Instance& self, auto) {
      return Value(self.As<Account>()->Balance);
    });
    // An index outside the history gives an empty Value instead of an error, which a script can
    // test with VarIsEmpty.
    account.AddIndexedProperty("History", "Variant", {"Integer"},
                               [](const Instance& self, std::span<const Value> index) {
                                 const auto& h = self.As<Account>()->History;
                                 const std::int64_t i = index[0].RawInt();
                                 // The size is cast to the signed type so that a negative index is
                                 // compared as negative. It is ruled out before the cast to size_t
                                 // below, which would turn it into a huge number.
                                 if (i < 0 || i >= static_cast<std::int64_t>(h.size()))
                                   return Value();
                                 return Value(h[static_cast<std::size_t>(i)]);
                               });
    account.AddMethod("procedure Deposit(Amount: Double)", [](const Instance& self, auto args) {
      Account* a = self.As<Account>();
      // The check comes before both changes, so a refused deposit leaves balance and history as
      // they were. The engine turns the std::runtime_error into a script error with a position.
      if (args[0].RawDouble() <= 0) throw std::runtime_error("Deposits must be positive");
      a->Balance += args[0].RawDouble();
      a->History.push_back(args[0].RawDouble());
      return Value();
    });
    // A var parameter is returned by assigning to its slot in args. On a hit, args[1] receives the
    // zero-based position; on a miss it is left alone and only the False result tells the script.
    // With the history 10, 2.5, a search for 2.5 sets Index to 1.
    account.AddMethod("function FindAmount(const Amount: Double; var Index: Integer): Boolean",
                      [](const Instance& self, std::span<Value> args) {
                        const auto& h = self.As<Account>()->History;
                        for (std::size_t i = 0; i < h.size(); ++i) {
                          if (h[i] == args[0].RawDouble()) {
                            args[1] = Value(static_cast<std::int64_t>(i));
                            return Value(true);
                          }
                        }
                        return Value(false);
                      });
    ClassDef& bank = e.AddClass("TBank");
    // The final true makes this the default property, so a script may write Bank['ann'] for
    // Bank.Accounts['ann'].
    bank.AddIndexedProperty(
        "Accounts", "TAccount", {"String"},
        [this](const Instance& self, std::span<const Value> index) {
          return Handle(self.As<Bank>()->Find(index[0].Text()));
        },
        {}, true);
    bank.AddProperty("Count", "Integer", [](const Instance& self, auto) {
      return Value(static_cast<std::int64_t>(self.As<Bank>()->Accounts.size()));
    });
    // Names are not checked for duplicates: opening one twice adds a second account, and Find goes
    // on returning the first.
    bank.AddMethod("function Open(const Name: String): TAccount",
                   [this](const Instance& self, std::span<Value> args) {
                     auto& list = self.As<Bank>()->Accounts;
                     list.push_back(std::make_unique<Account>());
                     list.back()->Name = args[0].Text();
                     return Handle(list.back().get());
                   });
    // The class must already be registered here, since the result of FindClass is dereferenced
    // without a test. The object table gets the address of a member, not ownership of it.
    bankHandle_ = e.Objects().Add(*e.FindClass("TBank"), &bank_);
    e.AddVariable("Bank", "TBank", Value::Object(bankHandle_));
    // Back to marker 0, so that whatever a test adds afterwards counts as its own and goes away
    // with Clear.
    e.SetRegistrationMarker(0);
  }

  // One handle per account, made on first use.
  Value Handle(Account* a) {
    // A missing account becomes nil rather than a handle to nothing, so the script can compare the
    // result with nil.
    if (!a) return Value::Nil();
    // Reusing the known handle means that one account is registered once, however often a script
    // asks for it.
    for (const auto& [acc, h] : handles_) {
      if (acc == a) return Value::Object(h);
    }
    const ObjectHandle h = e_.Objects().Add(*e_.FindClass("TAccount"), a);
    // Entries stay for the life of the binding. If the host removes a handle from the engine's
    // table, this list still returns that same handle for the account.
    handles_.emplace_back(a, h);
    return Value::Object(h);
  }

  Bank bank_;
  ObjectHandle bankHandle_ = 0;

 private:
  Engine& e_;
  std::vector<std::pair<Account*, ObjectHandle>> handles_;
};

// Looks F up anew on each call, so it follows every SetScript and Compile. A handle that was not
// found makes Call return an empty Value instead of throwing, so tests check Compile first.
Value CallF(Engine& e) {
  return e.Call(e.FindProcedure("F"), {});
}

TEST(ScriptEngine, HostPropertiesMethodsAndDefaultIndex) {
  Engine e;
  BankBinding b(e);
  e.SetScript(
      "function F: String;\n"
      "var a: TAccount; i: Integer;\n"
      "begin\n"
      "  a := Bank.Open('ann');\n"
      "  a.Deposit(10); a.Deposit(2.5);\n"
      "  Bank['ann'].Name := 'Ann';\n"
      "  with Bank['Ann'] do\n"
      "    if FindAmount(2.5, i) then Result := Name + ' ' + FloatToStr(Balance) + ' ' + "
      "IntToStr(i);\n"
      "  Result := Result + ' ' + IntToStr(Bank.Count) + ' ' + FloatToStr(a.History[0]);\n"
      "  if Bank['nobody'] = nil then Result := Result + ' none';\n"
      "  if VarIsEmpty(a.History[7]) then Result := Result + ' empty';\n"
      "end;");
  ASSERT_TRUE(e.Compile()) << e.ErrorMessage();
  // The deposits 10 and 2.5 give the balance 12.5 and put 2.5 at position 1. Then come one
  // account, the first history entry 10, nil for 'nobody' and an empty value for index 7.
  EXPECT_EQ(CallF(e).ToString(), "Ann 12.5 1 1 10 none empty");
  EXPECT_EQ(b.bank_.Accounts.size(), 1u);
  EXPECT_EQ(b.bank_.Accounts[0]->Balance, 12.5);
}

// A case may fail in Compile or only when F runs; the loop takes either path and expects the same
// message from ErrorMessage.
TEST(ScriptEngine, StaticChecksOfHostMembers) {
  Engine e;
  BankBinding b(e);
  const struct {
    const char* Script;
    const char* Message;
  } cases[] = {
      {"function F: Integer; begin Result := Bank.Missing; end;",
       "Line 1, column 43: Class 'TBank' has no member 'Missing'"},
      {"function F: Integer; begin Bank.Open; end;",
       "Line 1, column 33: Not enough actual parameters for 'Open'"},
      {"function F: Integer; begin Bank['x'].Balance := 1; end;",
       "Line 1, column 38: Property 'Balance' is read-only"},
      {"function F: Integer; var p: Pointer; begin p := 1; Result := TAccount(p).Balance; end;",
       "Line 1, column 62: Only objects can be cast to a class"},
  };
  for (const auto& c : cases) {
    // Drops the previous case's script but keeps the binding, which was registered under marker 1.
    e.Clear();
    e.SetScript(c.Script);
    if (!e.Compile()) {
      EXPECT_EQ(e.ErrorMessage(), c.Message) << c.Script;
      continue;
    }
    EXPECT_THROW(CallF(e), ScriptError) << c.Script;
    EXPECT_EQ(e.ErrorMessage(), c.Message) << c.Script;
  }
}

// The first failing deposit is caught inside the script and the second one is not, so a host
// exception is seen both as a script exception and as a ScriptError in the host.
TEST(ScriptEngine, HostErrorsAreScriptErrorsAndLeaveTheDataAlone) {
  Engine e;
  BankBinding b(e);
  e.SetScript(
      "function F: String;\n"
      "var a: TAccount;\n"
      "begin\n"
      "  a := Bank.Open('x');\n"
      "  try a.Deposit(-1); except on E: Exception do Result := E.Message; end;\n"
      "  a.Deposit(0);\n"
      "end;");
  ASSERT_TRUE(e.Compile());
  try {
    CallF(e);
    FAIL() << "no error";
  } catch (const ScriptError& err) {
    EXPECT_EQ(err.Message(), "Line 6, column 3: Deposits must be positive");
  }
  EXPECT_EQ(e.ErrorLine(), 6);
  // Neither deposit got past its check, so the balance is still zero.
  EXPECT_EQ(b.bank_.Accounts[0]->Balance, 0);
  // The engine stays usable: the next call runs from a clean stack.
  e.SetScript("function F: Integer; begin Result := Bank.Count; end;");
  ASSERT_TRUE(e.Compile());
  // The account opened by the failed script is host data and is still there, so Count is 1. The
  // successful compile and call leave no old error message behind.
  EXPECT_EQ(CallF(e).RawInt(), 1);
  EXPECT_EQ(e.ErrorMessage(), "");
}

TEST(ScriptEngine, ObjectsAreReachedOnlyThroughLiveHandles) {
  Engine e;
  BankBinding b(e);
  e.SetScript(
      "var Keep: TAccount;\n"
      "procedure Open; begin Keep := Bank.Open('k'); end;\n"
      "function F: Double; begin Result := Keep.Balance; end;");
  ASSERT_TRUE(e.Compile());
  e.Call(e.FindProcedure("Open"), {});
  // Keep is a script global and holds its value between calls, so F sees the account that Open
  // stored.
  EXPECT_EQ(CallF(e).RawDouble(), 0);
  // The host frees the object: the script's handle now leads nowhere.
  const ObjectHandle h = e.GetVariable("Keep").RawHandle();
  // Only the entry in the engine's table goes; the Account itself is still owned by bank_. The
  // script keeps the old handle, and the lookup behind it fails.
  e.Objects().Remove(h);
  EXPECT_THROW(CallF(e), ScriptError);
  EXPECT_EQ(e.ErrorMessage(), "Line 3, column 42: The object no longer exists");
  // A number is never taken for an object.
  EXPECT_THROW(e.AddVariable("Other", "TAccount", Value(static_cast<std::int64_t>(h))),
               plat::Error);
  EXPECT_THROW(e.AddVariable("Other", "TAccount", Value(std::int64_t{12345})), plat::Error);
  // Here the handle is live, but its object is a TBank, which does not fit a variable declared as
  // TAccount.
  EXPECT_THROW(e.AddVariable("Other", "TAccount", Value::Object(b.bankHandle_)), plat::Error);
}

TEST(ScriptEngine, HostFunctionsWithVarParameters) {
  Engine e;
  e.AddFunction("procedure Split(const S: String; var Left, Right: String)",
                [](std::span<Value> args) {
                  const std::string s = args[0].Text();
                  // For 'key=value' the sign is at 3, so the left part is the first three
                  // characters and the right part starts at 4. Without a sign, substr(0, npos)
                  // gives the whole text as the left part and the right part is empty.
                  const auto at = s.find('=');
                  args[1] = Value(s.substr(0, at));
                  args[2] = Value(at == std::string::npos ? "" : s.substr(at + 1));
                  return Value();
                });
  e.AddConstant("Separator", Value("|"));
  e.SetScript(
      "function F: String; var l, r: String; begin Split('key=value', l, r); "
      "Result := r + Separator + l; end;");
  ASSERT_TRUE(e.Compile()) << e.ErrorMessage();
  EXPECT_EQ(CallF(e).ToString(), "value|key");
}

TEST(ScriptEngine, CallsByHandleWriteVarParametersBack) {
  Engine e;
  e.SetScript(
      "procedure CalcMeasure1(var Result: Variant);\nbegin\n  Result := Result * 2;\nend;\n\n"
      "procedure CalcDetail(var Result: Variant; const Final: Boolean);\nbegin\n"
      "  if Final then Result := 'final ' + VarToStr(Result) else Result := Result + 1;\nend;\n\n"
      "begin\n\nend.");
  ASSERT_TRUE(e.Compile()) << e.ErrorMessage();
  // The lookup ignores case: the script declares CalcMeasure1.
  const ProcHandle calc = e.FindProcedure("calcmeasure1");
  ASSERT_TRUE(calc);
  std::vector<Value> args{Value(21)};
  // A procedure has no result, so the returned Value is empty; the doubled number comes back
  // through args, which the caller owns.
  EXPECT_TRUE(e.Call(calc, args).IsEmpty());
  EXPECT_EQ(args[0].RawInt(), 42);

  // The same two slots serve both calls. The first adds 1 to 1.5 and leaves 2.5 in vargs[0], and
  // the second starts from that 2.5 and replaces it with a text.
  std::vector<plat::Variant> vargs{plat::Variant(1.5), plat::Variant(false)};
  const ProcHandle detail = e.FindProcedure("CalcDetail");
  e.CallVariants(detail, vargs);
  EXPECT_EQ(vargs[0], plat::Variant(2.5));
  vargs[1] = plat::Variant(true);
  e.CallVariants(detail, vargs);
  EXPECT_EQ(vargs[0].AsString(), "final 2.5");

  EXPECT_FALSE(e.FindProcedure("Missing"));
  // Calling a handle that was not found does nothing and gives an empty Value, so a host can call
  // an optional procedure without testing for it.
  EXPECT_TRUE(e.Call(e.FindProcedure("Missing"), args).IsEmpty());
  std::vector<Value> none;
  // The argument count is checked at the call. The position in the message is that of the
  // procedure's name in its declaration, because no script statement made the call.
  EXPECT_THROW(e.Call(calc, none), ScriptError);
  EXPECT_EQ(e.ErrorMessage(), "Line 1, column 11: 'CalcMeasure1' takes 1 argument(s), 0 given");
}

TEST(ScriptEngine, ParentEngineOffersItsFunctionsAndVariables) {
  Engine common;
  common.SetScript(
      "var Rate: Double = 0.2;\nfunction Tax(x: Double): Double; begin Result := x * Rate; "
      "end;\nbegin end.");
  ASSERT_TRUE(common.Compile()) << common.ErrorMessage();
  Engine slice;
  // The parent is set and compiled before the slice, whose script uses Tax and Rate without
  // declaring them.
  slice.SetParent(&common);
  slice.SetScript("procedure Calc(var Result: Variant); begin Result := Tax(Result) + Rate; end;");
  ASSERT_TRUE(slice.Compile()) << slice.ErrorMessage();
  // Only the slice's own procedures are found by name.
  EXPECT_FALSE(slice.FindProcedure("Tax"));
  const ProcHandle calc = slice.FindProcedure("Calc");
  std::vector<Value> args{Value(100)};
  slice.Call(calc, args);
  // 100 * 0.2 from the parent's Tax, plus the parent's Rate of 0.2, gives 20.2.
  EXPECT_DOUBLE_EQ(args[0].RawDouble(), 20.2);

  // A changed common script makes the slice's code stale until it is compiled again.
  common.SetScript("function Tax(x: Double): Double; begin Result := x; end;");
  ASSERT_TRUE(common.Compile());
  EXPECT_FALSE(slice.Compiled());
  EXPECT_THROW(slice.Call(calc, args), ScriptError);
  // The slice's own text is unchanged, but the new common script no longer declares Rate, so
  // compiling again fails at that name.
  EXPECT_FALSE(slice.Compile());
  EXPECT_EQ(slice.ErrorMessage(), "Line 1, column 68: Unknown identifier 'Rate'");
  slice.SetScript("procedure Calc(var Result: Variant); begin Result := Tax(Result) + 1; end;");
  ASSERT_TRUE(slice.Compile());
  args[0] = Value(5);
  slice.Call(slice.FindProcedure("Calc"), args);
  // The recompiled slice uses the new Tax, which returns its argument: 5 + 1 is 6.
  EXPECT_EQ(args[0].ToDouble(), 6);
}

TEST(ScriptEngine, ParentGoneLeavesChildUncompiled) {
  Engine slice;
  {
    Engine common;
    common.SetScript("function One: Integer; begin Result := 1; end;");
    ASSERT_TRUE(common.Compile());
    slice.SetParent(&common);
    slice.SetScript("function F: Integer; begin Result := One; end;");
    ASSERT_TRUE(slice.Compile());
  }
  // The parent was destroyed at the end of the inner block while the child still pointed to it.
  // The child must have dropped both the pointer and the code compiled against it, so F is no
  // longer found either.
  EXPECT_EQ(slice.Parent(), nullptr);
  EXPECT_FALSE(slice.Compiled());
  EXPECT_FALSE(slice.FindProcedure("F"));
}

TEST(ScriptEngine, ClearKeepsRegistrationsOfAMarker) {
  Engine e;
  BankBinding b(e);
  // The binding has set the marker back to 0, so Temp is not among the registrations that Clear
  // keeps.
  e.AddVariable("Temp", "Integer", Value(3));
  e.SetScript("function F: Integer; begin Result := Temp + Bank.Count; end;");
  ASSERT_TRUE(e.Compile());
  EXPECT_EQ(CallF(e).RawInt(), 3);
  e.Clear();
  EXPECT_FALSE(e.Compiled());
  EXPECT_EQ(e.Script(), "");
  e.SetScript("function F: Integer; begin Result := Temp; end;");
  EXPECT_FALSE(e.Compile());
  EXPECT_EQ(e.ErrorMessage(), "Line 1, column 38: Unknown identifier 'Temp'");
  e.SetScript("function F: Integer; begin Result := Bank.Count; end;");
  EXPECT_TRUE(e.Compile()) << e.ErrorMessage();
}

TEST(ScriptEngine, OtherLanguagesAreNamedButNotCompiled) {
  Engine e;
  EXPECT_EQ(e.Syntax(), "PascalScript");
  for (const char* lang : {"C++Script", "BasicScript", "JScript"}) {
    e.SetSyntax(lang);
    e.SetScript("{\n}");
    EXPECT_FALSE(e.Compile());
    // The whole message is compared, and it carries no line or column: the language is refused as
    // such, not some place in the script.
    EXPECT_EQ(e.ErrorMessage(), std::string("The script language '") + lang +
                                    "' is not supported; scripts must be written in PascalScript");
  }
  // An empty name selects the default language again.
  e.SetSyntax("");
  EXPECT_EQ(e.Syntax(), "PascalScript");
  e.SetScript("begin\n\nend.");
  EXPECT_TRUE(e.Compile());
  EXPECT_EQ(e.ErrorMessage(), "");
}

TEST(ScriptEngine, MainBlockAndVariables) {
  Engine e;
  e.AddVariable("Input", "Integer", Value(4));
  e.SetScript("var Output: String;\nbegin\n  Output := IntToStr(Input * Input);\nend.");
  ASSERT_TRUE(e.Compile());
  e.Execute();
  EXPECT_EQ(e.GetVariable("output").ToString(), "16");
  // The text is converted to the variable's declared type, Integer, so the next run computes 5 *
  // 5. A text that is no number throws EConvertError from SetVariable itself, before any script
  // runs.
  e.SetVariable("Input", Value("5"));
  e.Execute();
  EXPECT_EQ(e.GetVariable("Output").ToString(), "25");
  EXPECT_THROW(e.SetVariable("Input", Value("five")), plat::EConvertError);
}

// The endless loop sits inside try..except on purpose: ScriptAbort has to pass through the
// script's handler, or F would return -1 and the script could outlive its limit.
TEST(ScriptEngine, StepBudgetEndsARunawayLoop) {
  Engine e;
  Limits l;
  l.StepBudget = 10'000;
  e.SetLimits(l);
  e.SetScript(
      "function F: Integer;\nbegin\n  try\n    while True do Inc(Result);\n  except\n    Result := "
      "-1;\n"
      "  end;\nend;\n"
      "function G: Integer; var i: Integer; begin for i := 1 to 9000 do Result := Result + 1; "
      "end;");
  ASSERT_TRUE(e.Compile());
  try {
    CallF(e);
    FAIL() << "no error";
  } catch (const ScriptAbort& err) {
    EXPECT_EQ(err.Message(),
              "Line 4, column 19: The script ran longer than its step budget of 10000 steps "
              "(endless loop?)");
  }
  // The budget is per call.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(e.Call(e.FindProcedure("G"), {}).RawInt(), 9000);
}

// The script sets no limits of its own, so the default depth of 200 applies. Deep(n) nests n + 1
// calls, which makes the depth a call needs easy to work out.
TEST(ScriptEngine, DepthLimitEndsRunawayRecursion) {
  Engine e;
  e.SetScript(
      "function Down(n: Integer): Integer;\nbegin\n  Result := Down(n + 1);\nend;\n"
      "function F: Integer; begin Result := Down(0); end;\n"
      "function Deep(n: Integer): Integer; begin if n = 0 then Result := 0 else Result := Deep(n - "
      "1) + 1; end;\n"
      "function G: Integer; begin Result := Deep(150); end;");
  ASSERT_TRUE(e.Compile());
  EXPECT_THROW(CallF(e), ScriptAbort);
  EXPECT_EQ(e.ErrorMessage(),
            "Line 3, column 3: Calls nested deeper than 200 levels (endless recursion?)");
  // The failed call left no depth behind: the full limit is there again.
  e.SetScript(e.Script() + "\nfunction H: Integer; begin Result := Deep(198); end;");
  ASSERT_TRUE(e.Compile());
  // H itself is one level and Deep(198) down to Deep(0) another 199, which makes exactly 200. A
  // single level left over from the failed call would make this one fail.
  EXPECT_EQ(e.Call(e.FindProcedure("H"), {}).RawInt(), 198);
  EXPECT_THROW(CallF(e), ScriptAbort);
  EXPECT_EQ(e.Call(e.FindProcedure("H"), {}).RawInt(), 198);
}

TEST(ScriptEngine, SizeLimitEndsARunawayText) {
  Engine e;
  Limits l;
  // The text doubles on each pass from one byte, so about twenty passes reach this limit of
  // 1048576 bytes.
  l.MaxTextBytes = 1 << 20;
  e.SetLimits(l);
  e.SetScript("function F: Integer; var s: String; begin s := 'x'; while True do s := s + s; end;");
  ASSERT_TRUE(e.Compile());
  EXPECT_THROW(CallF(e), ScriptAbort);
  EXPECT_EQ(e.ErrorMessage(), "Line 1, column 67: A text grew beyond 1048576 bytes");
}

// The parentheses balance and the expression is valid; only its depth of 300 is refused, as an
// ordinary compile error. The test searches for part of the message so that it does not depend on
// the column where the parser gives up.
TEST(ScriptEngine, NestingBeyondTheParserLimitIsACompileError) {
  Engine e;
  std::string deep = "function F: Integer; begin Result := ";
  for (int i = 0; i < 300; ++i) deep += "(";
  deep += "1";
  for (int i = 0; i < 300; ++i) deep += ")";
  deep += "; end;";
  e.SetScript(deep);
  EXPECT_FALSE(e.Compile());
  EXPECT_NE(e.ErrorMessage().find("The script is nested too deeply"), std::string::npos);
}

TEST(ScriptEngine, EnumerationsAndClassesOfTheHost) {
  Engine e;
  e.AddEnum("TplxRegionOfField", {"rf_Page", "rf_CapXAx", "rf_CapYAx", "rf_CapFacts", "rf_None"});
  e.SetScript(
      "function F: Integer; var r: TplxRegionOfField; begin r := rf_CapFacts; "
      "Result := r * 10 + Ord(RF_NONE); end;");
  ASSERT_TRUE(e.Compile()) << e.ErrorMessage();
  // Members are numbered from 0 in the order given, so rf_CapFacts is 3 and rf_None is 4: 3 * 10 +
  // 4. The script's RF_NONE also shows that names ignore case.
  EXPECT_EQ(CallF(e).RawInt(), 34);
  EXPECT_THROW(e.AddClass("TThing", "TMissing"), plat::Error);
  // A class registered without a parent descends from TPersistent, while an unknown parent name is
  // an error.
  EXPECT_EQ(e.AddClass("TThing").Parent(), e.FindClass("TPersistent"));
}

// A module registers classes whose callbacks use it; the engine keeps it.
struct CounterModule : Module {
  int Reads = 0;
  explicit CounterModule(Engine& e) {
    // Registration already happens in the constructor, so building a module for an engine is
    // enough to make NextRead known there; AddModule then only has to keep it alive.
    e.SetRegistrationMarker(1);
    e.AddFunction("function NextRead: Integer",
                  [this](std::span<Value>) { return Value(++Reads); });
    e.SetRegistrationMarker(0);
  }
};

TEST(ScriptEngine, ModulesLiveWithTheirEngineAndListedOnesReachEveryHost) {
  Engine e;
  EXPECT_EQ(e.FindModule<CounterModule>(), nullptr);
  e.AddModule(std::make_unique<CounterModule>(e));
  e.SetScript("function F: Integer; begin Result := NextRead + NextRead; end;");
  ASSERT_TRUE(e.Compile()) << e.ErrorMessage();
  // The counter is raised before it is returned, so the two reads give 1 and 2, and Reads ends at
  // 2.
  EXPECT_EQ(CallF(e).RawInt(), 3);
  EXPECT_EQ(e.FindModule<CounterModule>()->Reads, 2);
  EXPECT_THROW(e.AddModule(nullptr), plat::Error);

  AddModuleClass("counter", [](Engine& host) { return std::make_unique<CounterModule>(host); });
  // Listing the same name again must not create a second entry, as the count below checks.
  AddModuleClass("counter", [](Engine& host) { return std::make_unique<CounterModule>(host); });
  const auto names = ModuleClassNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "counter"), 1);
  Engine other;
  AddListedModules(other);
  ASSERT_NE(other.FindModule<CounterModule>(), nullptr);
  other.SetScript("function F: Integer; begin Result := NextRead; end;");
  ASSERT_TRUE(other.Compile()) << other.ErrorMessage();
  // The other engine got its own module from the factory, so its counter starts at 1 although the
  // first engine's stands at 2.
  EXPECT_EQ(CallF(other).RawInt(), 1);
  // The list belongs to no engine and outlasts this test, so the entry is taken out again;
  // otherwise later calls of AddListedModules in the same process would add the counter too.
  RemoveModuleClass("counter");
  const auto after = ModuleClassNames();
  EXPECT_EQ(std::count(after.begin(), after.end(), "counter"), 0);
}

}  // namespace
}  // namespace plat::script
