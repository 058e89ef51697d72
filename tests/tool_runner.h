// Runs the built tplforge binary for end-to-end tests.
#ifndef TPLFORGE_TESTS_TOOL_RUNNER_H_
#define TPLFORGE_TESTS_TOOL_RUNNER_H_

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_tool {

struct ToolResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status, or -1 when killed by a signal
};

struct ToolOptions {
  std::string cwd;  // empty: the test's own working directory
  // Variables to set (a value) or to remove (nullopt) in the child's
  // environment, on top of the test's own.
  std::map<std::string, std::optional<std::string>> env;
  // Standard output is a pipe whose reading end is already closed, so
  // every write to it fails (out stays empty).
  bool stdout_reader_closed = false;
};

// Runs `binary` with `args` (the program name not included).
ToolResult RunProgram(const std::string& binary,
                      const std::vector<std::string>& args,
                      const ToolOptions& options = {});

// Runs build/tplforge.
ToolResult RunTool(const std::vector<std::string>& args,
                   const ToolOptions& options = {});

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Small file helpers for fixtures.
void WriteFile(const std::string& path, const std::string& content,
               int mode = 0644);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// Looks at `path` over and over on a thread of its own, from construction
// until Stop, and counts the looks that found it missing or of another
// size than `size`: a file replaced whole is never seen otherwise.
class SizeWatcher {
 public:
  SizeWatcher(std::string path, long long size);
  ~SizeWatcher();  // stops, if Stop was not called
  SizeWatcher(const SizeWatcher&) = delete;
  SizeWatcher& operator=(const SizeWatcher&) = delete;
  // Ends the watch and returns the count of bad looks.
  int Stop();

 private:
  std::atomic<bool> done_{false};
  std::atomic<int> bad_{0};
  std::thread thread_;
};

}  // namespace testing_tool

#endif  // TPLFORGE_TESTS_TOOL_RUNNER_H_
