// A command-line flag parser with the rules of Go's flag package, for
// boolean flags: one or two dashes, an optional "=value", the parse stops at
// the first argument that is no flag or after "--", and the messages and the
// flag listing read as Go's do.
#ifndef TPLFORGE_GOFLAG_FLAG_SET_H_
#define TPLFORGE_GOFLAG_FLAG_SET_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/output.h"
#include "base/status.h"

namespace goflag {

// The text of the error returned for -h or -help when no such flag is
// defined. It is never printed.
extern const char* const kHelpRequested;

// Reads a boolean written as one of "1 t T TRUE true True 0 f F FALSE false
// False". Otherwise fails with
// "goflag.ParseBool: parsing \"VALUE\": invalid syntax".
base::StatusOr<bool> ParseBool(std::string_view value);

class FlagSet {
 public:
  // On a bad argument Parse prints its message, calls the usage function and
  // returns the error; it never ends the process. `name` shows only in the
  // default usage function.
  explicit FlagSet(std::string name);

  // Where messages and the listing go. REQUIRES: `out` outlives the set.
  void SetOutput(base::Output* out) { output_ = out; }

  // Defines a boolean flag and returns where its value lives, which stays
  // valid for the life of the set.
  const bool* Bool(std::string name, bool value, std::string usage);

  // Replaces the usage function, called after a message and for -h.
  void SetUsage(std::function<void()> usage) { usage_ = std::move(usage); }

  // Parses `args` (the program name not included). Flags given again take
  // their latest value. The arguments after the parse's stop are Args().
  base::Status Parse(const std::vector<std::string>& args);
  const std::vector<std::string>& Args() const { return rest_; }

  // The listing of the flags in byte order of their names, each as
  // "  -NAME\n    \tUSAGE\n" (one line with a tab for a one-letter name).
  void PrintDefaults() const;

 private:
  struct Flag {
    std::string name;
    std::string usage;
    bool default_value;
    std::unique_ptr<bool> value;
  };

  // Parses the argument at args[*i]; sets *done when the parse ends.
  base::Status ParseOne(const std::vector<std::string>& args, size_t* i,
                        bool* done);
  base::Status Fail(std::string message);
  void CallUsage();

  std::string name_;
  base::Output* output_ = nullptr;
  std::vector<Flag> flags_;  // in the order of definition
  std::function<void()> usage_;
  std::vector<std::string> rest_;
};

}  // namespace goflag

#endif  // TPLFORGE_GOFLAG_FLAG_SET_H_
