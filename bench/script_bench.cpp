// The script interpreter against Lua 5.4 on the same two programs, in the
// same run: a loop of integer and float arithmetic with a function call per
// iteration, and a recursive Fibonacci. The figure to watch is the ratio of
// each pair of times.

#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/script/engine.h"

namespace {

using plat::script::Engine;
using plat::script::Value;

// Both engines get this count, so the ratio holds for any value. Here k stays below 1000 and i * 7
// peaks at 700,000, so the integer sums stay far inside 32 bits.
constexpr int kLoopCount = 100'000;
// Fib(25) is 75,025 and takes 242,785 calls, so this pair times call overhead almost alone.
constexpr int kFibArg = 25;

// Must compute the same as kLua, or the ratio compares different work: change both together. First
// passes of Loop: i = 1 gives k = 7 and x = 2.33; i = 2 gives k = 21 and x = 8.17.
const char* kPascal = R"(
function Step(i: Integer; x: Double): Double;
begin
  Result := x * 0.5 + i / 3.0;
end;

function Loop(n: Integer): Double;
var i, k: Integer; x: Double;
begin
  x := 0;
  k := 0;
  for i := 1 to n do
  begin
    k := (k + i * 7) mod 1000;
    x := Step(k, x);
  end;
  Result := x + k;
end;

function Fib(n: Integer): Integer;
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;

begin
end.
)";

// Only loop and fibonacci are global, because lua_getglobal has to find them. The inner calls
// reach step and fib as locals, without a global lookup per call.
const char* kLua = R"(
local function step(i, x)
  return x * 0.5 + i / 3.0
end

function loop(n)
  local x, k = 0.0, 0
  for i = 1, n do
    k = (k + i * 7) % 1000
    x = step(k, x)
  end
  return x + k
end

local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

function fibonacci(n)
  return fib(n)
end
)";

// Compiled once, on the first call; later calls reuse the engine, so at most one iteration
// includes compilation.
Engine& Script() {
  static Engine* e = [] {
    auto* engine = new Engine;
    engine->SetScript(kPascal);
    if (!engine->Compile()) throw std::runtime_error(engine->ErrorMessage());
    return engine;
  }();
  return *e;
}

lua_State* Lua() {
  static lua_State* L = [] {
    lua_State* s = luaL_newstate();
    luaL_openlibs(s);
    if (luaL_dostring(s, kLua) != LUA_OK) throw std::runtime_error(lua_tostring(s, -1));
    return s;
  }();
  return L;
}

double CallScript(const char* name, int arg) {
  Engine& e = Script();
  std::vector<Value> args{Value(arg)};
  return e.Call(e.FindProcedure(name), args).ToDouble();
}

// The name is looked up per call, as in CallScript. The pop rebalances the stack, which would
// otherwise grow by one value per iteration.
double CallLua(const char* name, int arg) {
  lua_State* L = Lua();
  lua_getglobal(L, name);
  lua_pushinteger(L, arg);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) throw std::runtime_error(lua_tostring(L, -1));
  const double r = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return r;
}

void BM_LoopScript(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CallScript("Loop", kLoopCount));
}
void BM_LoopLua(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CallLua("loop", kLoopCount));
}
void BM_FibScript(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CallScript("Fib", kFibArg));
}
void BM_FibLua(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CallLua("fibonacci", kFibArg));
}

BENCHMARK(BM_LoopScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopLua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FibScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FibLua)->Unit(benchmark::kMillisecond);

}  // namespace
