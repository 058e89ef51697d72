// Parses the input as a template and executes it with the tool's data
// record. Parsing must never crash or overflow the stack; execution is
// skipped for inputs whose run time or output could grow without bound
// (large ranges, self-doubling recursion), which Go would not bound
// either.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/output.h"
#include "gotemplate/template.h"
#include "gotemplate/test_values.h"
#include "gotemplate/value.h"

namespace {

class NullOutput : public base::Output {
 public:
  void Write(std::string_view) override {}
};

size_t Count(std::string_view s, std::string_view word) {
  size_t n = 0;
  for (size_t at = s.find(word); at != std::string_view::npos;
       at = s.find(word, at + 1)) {
    ++n;
  }
  return n;
}

bool SafeToExecute(std::string_view s) {
  size_t digits = 0;
  for (char c : s) {
    digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
    if (digits > 3) return false;
  }
  if (Count(s, "range") > 2) return false;
  bool calls = Count(s, "template") + Count(s, "block") > 0;
  return !calls || Count(s, "print") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using gotemplate::Value;
  static const Value record = gotemplate::testing::P();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto t = gotemplate::Template::Parse("T", text);
  if (!t.ok() || !SafeToExecute(text)) return 0;
  NullOutput out;
  (void)t->Execute(record, out);
  return 0;
}
