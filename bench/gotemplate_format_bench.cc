// Printing values and printf, the hot path of rendering actions.
#include <benchmark/benchmark.h>

#include <string>

#include "gotemplate/format.h"
#include "gotemplate/funcs.h"

namespace gotemplate {
namespace {

void BM_AppendValueInt(benchmark::State& state) {
  // One string serves all passes: clear() normally keeps the capacity, so later passes measure
  // formatting rather than allocation.
  std::string out;
  const Value v = Value::Int(123456);
  for (auto _ : state) {
    out.clear();
    AppendValue(&out, v);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_AppendValueInt);

void BM_AppendValueFloat(benchmark::State& state) {
  std::string out;
  const Value v = Value::Float(1234.5678);
  for (auto _ : state) {
    out.clear();
    AppendValue(&out, v);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_AppendValueFloat);

void BM_Sprintf(benchmark::State& state) {
  std::string out;
  const Value args[] = {Value::String("octo-org"), Value::String("hello"),
                        Value::Int(42), Value::Float(3.14159)};
  for (auto _ : state) {
    out.clear();
    // Covers a plain string, left-aligned padding, zero padding and rounding: "hello" is filled up
    // to ten columns, 42 becomes 00042 and 3.14159 becomes 3.14.
    AppendSprintf(&out, "%s/%-10s #%05d %.2f\n", args);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Sprintf);

void BM_CallPrintf(benchmark::State& state) {
  // The format is itself the first argument, as in a template's printf action, so the time
  // includes the builtin call around the formatting.
  const Value args[] = {Value::String("%s/%s %d"), Value::String("octo-org"),
                        Value::String("hello-world"), Value::Int(7)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(CallBuiltin(Builtin::kPrintf, args));
  }
}
BENCHMARK(BM_CallPrintf);

void BM_CallEq(benchmark::State& state) {
  // In Go templates eq compares the first argument with the later ones in turn. The match comes
  // last, so "x" has to be compared and rejected first.
  const Value args[] = {Value::String("octo-org"), Value::String("x"),
                        Value::String("octo-org")};
  for (auto _ : state) {
    benchmark::DoNotOptimize(CallBuiltin(Builtin::kEq, args));
  }
}
BENCHMARK(BM_CallEq);

}  // namespace
}  // namespace gotemplate

BENCHMARK_MAIN();
