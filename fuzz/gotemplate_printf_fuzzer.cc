// Feeds printf formats with arguments of every kind to Sprintf. The input
// is: one byte of argument count, for each argument a kind byte and eight
// payload bytes, then the format.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "gotemplate/format.h"
#include "gotemplate/funcs.h"

namespace {

// A field may legitimately be ten million bytes wide, as in Go; keeping the
// format short keeps the output within the fuzzer's memory limit.
constexpr size_t kMaxFormat = 64;

gotemplate::Value MakeArg(uint8_t kind, const uint8_t* p) {
  int64_t i;
  double d;
  std::memcpy(&i, p, 8);
  std::memcpy(&d, p, 8);
  using gotemplate::Value;
  switch (kind % 10) {
    case 0: return Value::Int(i);
    case 1: return Value::Int(i % 2000);
    case 2: return Value::Byte(static_cast<uint8_t>(i));
    case 3: return Value::Rune(static_cast<int32_t>(i));
    case 4: return Value::Float(d);
    case 5: return Value::Complex(d, static_cast<double>(i % 100));
    case 6: return Value::Bool(i & 1);
    case 7: return Value::String(std::string_view(
                reinterpret_cast<const char*>(p), 8));
    case 8: return Value::Nil();
    default: {
      static const auto type = std::make_shared<gotemplate::StructType>(
          "main.T", std::vector<gotemplate::StructField>{
                        {"A", {gotemplate::Kind::kFloat64, nullptr}},
                        {"B", {gotemplate::Kind::kString, nullptr}}});
      return Value::Struct(type, {Value::Float(d), Value::String("x")});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t n = data[0] % 6;
  ++data;
  --size;
  std::vector<gotemplate::Value> args;
  for (; n > 0 && size >= 9; --n, data += 9, size -= 9) {
    args.push_back(MakeArg(data[0], data + 1));
  }
  std::string_view format(reinterpret_cast<const char*>(data),
                          size < kMaxFormat ? size : kMaxFormat);
  std::string out = gotemplate::Sprintf(format, args);
  // The escapers and comparisons see the same values.
  args.insert(args.begin(), gotemplate::Value::String(out.substr(0, 256)));
  for (auto f : {gotemplate::Builtin::kHtml, gotemplate::Builtin::kJs,
                 gotemplate::Builtin::kUrlquery, gotemplate::Builtin::kEq,
                 gotemplate::Builtin::kIndex, gotemplate::Builtin::kSlice}) {
    (void)gotemplate::CallBuiltin(f, args);
  }
  return 0;
}
