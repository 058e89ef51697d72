// Parse and parse+execute of a ~2.8 MB action-heavy template.
#include <benchmark/benchmark.h>

#include "base/output.h"
#include "bench/gotemplate_corpus.h"
#include "gotemplate/template.h"

namespace {

constexpr size_t kTemplateBytes = 2800 * 1000;

// Drops the rendered text and keeps only its length, so that storing the output does not count in
// the timing.
class CountingOutput : public base::Output {
 public:
  void Write(std::string_view b) override { bytes += b.size(); }
  size_t bytes = 0;
};

void BM_Parse(benchmark::State& state) {
  // Built before the loop, so only parsing is timed.
  const std::string text = bench::MakeActionHeavyTemplate(kTemplateBytes);
  for (auto _ : state) {
    auto t = gotemplate::Template::Parse("T", text);
    if (!t.ok()) state.SkipWithError(t.status().message().c_str());
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_ParseExecute(benchmark::State& state) {
  const std::string text = bench::MakeActionHeavyTemplate(kTemplateBytes);
  const gotemplate::Value data = bench::MakePlaceholders();
  for (auto _ : state) {
    // Parsing is repeated in each pass, so the result covers both steps; the difference from
    // BM_Parse is roughly the cost of executing.
    auto t = gotemplate::Template::Parse("T", text);
    if (!t.ok()) state.SkipWithError(t.status().message().c_str());
    CountingOutput out;
    base::Status s = t->Execute(data, out);
    if (!s.ok()) state.SkipWithError(s.message().c_str());
    benchmark::DoNotOptimize(out.bytes);
  }
  // The rate counts template bytes, not the bytes written to out, which keeps it comparable with
  // BM_Parse.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseExecute)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
