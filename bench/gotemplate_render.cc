// Renders a template file with the tool's data record to standard output,
// or writes the benchmark's template: the C++ side of
// gotemplate_vs_go.sh.
//   gotemplate_render --make BYTES   print the action-heavy template
//   gotemplate_render FILE           parse FILE as "T" and execute it
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "base/output.h"
#include "bench/gotemplate_corpus.h"
#include "gotemplate/template.h"

namespace {

// Collects writes into 64 KiB pieces, as Go's bufio.Writer does on the
// other side of the comparison.
class BufferedStdout : public base::Output {
 public:
  ~BufferedStdout() override { Flush(); }
  void Write(std::string_view b) override {
    if (buf_.size() + b.size() > kSize) Flush();
    if (b.size() >= kSize) {
      WriteAll(b);
    } else {
      buf_.append(b);
    }
  }
  void Flush() {
    WriteAll(buf_);
    buf_.clear();
  }

 private:
  static constexpr size_t kSize = 64 * 1024;
  static void WriteAll(std::string_view b) {
    while (!b.empty()) {
      ssize_t n = ::write(1, b.data(), b.size());
      if (n <= 0) return;
      b.remove_prefix(static_cast<size_t>(n));
    }
  }
  std::string buf_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--make") {
    std::cout << bench::MakeActionHeavyTemplate(std::strtoul(argv[2], nullptr, 10));
    return 0;
  }
  if (argc != 2) {
    std::cerr << "usage: gotemplate_render FILE | --make BYTES\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::string text(static_cast<size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  auto t = gotemplate::Template::ParseOwned("T", std::move(text));
  if (!t.ok()) {
    std::cerr << t.status().message() << "\n";
    return 1;
  }
  BufferedStdout out;
  base::Status s = t->Execute(bench::MakePlaceholders(), out);
  out.Flush();
  if (!s.ok()) {
    std::cerr << s.message() << "\n";
    return 1;
  }
  return 0;
}
