// Unpacking a 64 MiB executable-like file from each form of asset.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "archive/test_fixtures.h"
#include "base/input_stream.h"
#include "selfupdate/uncompress.h"

namespace {

constexpr size_t kSize = 64 << 20;

// Pages of machine-code-like noise, of text and of zeros, so that the file
// compresses about as well as an executable does (to some 40%).
const std::string& Executable() {
  // Built on first use and then shared, so the four forms unpack the same bytes.
  static const std::string exe = [] {
    std::string s;
    s.reserve(kSize);
    // The fixed seed makes the xorshift sequence, and so the file, the same in each run. It must
    // not be zero, because xorshift would then yield nothing but zeros.
    uint64_t x = 88172645463325252u;
    auto next = [&x] {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      return x;
    };
    const std::string words[] = {"runtime.", "main.", "github.com/", "(*T).",
                                 "error", "\x48\x89\xe5", "\x00\x00\x00\x00"};
    while (s.size() < kSize) {
      // One draw settles the style of a whole page: 0 to 2 give noise, 3 to 6 words and 7 zeros.
      uint64_t kind = next() % 8;
      for (size_t i = 0; i < 4096 && s.size() < kSize; ++i) {
        if (kind < 3) {
          s.push_back(static_cast<char>(next() & 0x3F));  // dense code
        } else if (kind < 7) {
          const std::string& w = words[next() % 7];
          s += w;
          i += w.size();
        } else {
          s.push_back('\0');
        }
      }
    }
    // The last word may run past kSize. Cutting the string back makes its size exact, as the byte
    // count in BM_Uncompress expects.
    s.resize(kSize);
    return s;
  }();
  return exe;
}

using archive::testing::Gzip;
using archive::testing::GzipOptions;

std::string Asset(int form) {
  const std::string& exe = Executable();
  // The form numbers also index kUrls in BM_Uncompress, so both must keep the same order: 0 zip, 1
  // tar.gz, 2 gz and 3 the plain file.
  switch (form) {
    case 0: {
      archive::testing::ZipEntrySpec e;
      e.name = "tplforge";
      e.data = exe;
      return archive::testing::Zip({e});
    }
    case 1: {
      archive::testing::TarEntry e;
      e.name = "tplforge";
      e.data = exe;
      return Gzip(archive::testing::Tar({e}));
    }
    case 2: {
      GzipOptions o;
      o.name = "tplforge";
      return Gzip(exe, o);
    }
    default:
      return exe;
  }
}

void BM_Uncompress(benchmark::State& state) {
  static const char* const kUrls[] = {"a.zip", "a.tar.gz", "a.gz", "a"};
  int form = static_cast<int>(state.range(0));
  const std::string asset = Asset(form);
  std::unique_ptr<char[]> buf(new char[64 * 1024]);
  for (auto _ : state) {
    // Reading uses a stream up, so each pass needs a new one over the same asset.
    base::StringInputStream src(asset);
    auto s = selfupdate::uncompress(src, kUrls[form], "tplforge");
    if (!s.ok()) {
      state.SkipWithError(s.status().message().c_str());
      return;
    }
    size_t total = 0;
    // Takes the output in pieces of at most 64 KiB until a read gives zero bytes, so that all of
    // the unpacking falls within the timed pass.
    for (;;) {
      auto n = (*s)->Read(buf.get(), 64 * 1024);
      if (!n.ok() || *n == 0) break;
      total += *n;
    }
    benchmark::DoNotOptimize(total);
  }
  // The rate counts unpacked bytes, which makes the forms comparable although their assets differ
  // in size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
  state.SetLabel(kUrls[form]);
}
BENCHMARK(BM_Uncompress)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
