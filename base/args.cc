#include "base/args.h"

namespace base {
namespace {

std::vector<std::string>& Args() {
  static std::vector<std::string> args;
  return args;
}

// glibc calls the functions of .init_array with the process's argc, argv
// and envp before main.
void CaptureArgs(int argc, char** argv, char**) {
  std::vector<std::string>& args = Args();
  args.assign(argv, argv + argc);
}

__attribute__((section(".init_array"), used)) void (*const kCaptureArgs)(
    int, char**, char**) = &CaptureArgs;

}  // namespace

const std::vector<std::string>& ProcessArgs() { return Args(); }

}  // namespace base
