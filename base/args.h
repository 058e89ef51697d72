// The process's command-line arguments, as the system passed them.
#ifndef TPLFORGE_BASE_ARGS_H_
#define TPLFORGE_BASE_ARGS_H_

#include <string>
#include <vector>

namespace base {

// The arguments, the program name first. Captured before main runs, so
// that code which parses them needs nothing passed down from main.
const std::vector<std::string>& ProcessArgs();

}  // namespace base

#endif  // TPLFORGE_BASE_ARGS_H_
