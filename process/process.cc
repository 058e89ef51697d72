// The only file that starts programs (posix_spawn) and waits for them.
#include "process/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "base/fd.h"
#include "base/path.h"
#include "base/sys_error.h"

extern char** environ;

namespace process {
namespace {

using base::Fd;

// Moves `fd` above the standard descriptors, so that the child's dup2 onto
// 0, 1 and 2 can never overwrite a descriptor it still has to copy (this
// happens when our own standard streams are closed).
bool AboveStandard(Fd& fd) {
  if (fd.get() > STDERR_FILENO) return true;
  int moved = fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return false;
  fd.Reset(moved);
  return true;
}

bool MakePipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.Reset(fds[0]);
  write_end.Reset(fds[1]);
  return AboveStandard(read_end) && AboveStandard(write_end);
}

// Signal names as users of Go-built tools know them from "signal: NAME".
std::string SignalName(int sig) {
  static const char* const kNames[] = {
      nullptr,
      "hangup",
      "interrupt",
      "quit",
      "illegal instruction",
      "trace/breakpoint trap",
      "aborted",
      "bus error",
      "floating point exception",
      "killed",
      "user defined signal 1",
      "segmentation fault",
      "user defined signal 2",
      "broken pipe",
      "alarm clock",
      "terminated",
      "stack fault",
      "child exited",
      "continued",
      "stopped (signal)",
      "stopped",
      "stopped (tty input)",
      "stopped (tty output)",
      "urgent I/O condition",
      "CPU time limit exceeded",
      "file size limit exceeded",
      "virtual timer expired",
      "profiling timer expired",
      "window changed",
      "I/O possible",
      "power failure",
      "bad system call",
  };
  constexpr int kCount = sizeof kNames / sizeof kNames[0];
  if (sig > 0 && sig < kCount) return kNames[sig];
  return "signal " + std::to_string(sig);
}

base::Status WaitStatusText(int status) {
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    if (code == 0) return base::Status();
    return base::Status::Error("exit status " + std::to_string(code));
  }
  if (WIFSIGNALED(status)) {
    std::string text = "signal: " + SignalName(WTERMSIG(status));
    if (WCOREDUMP(status)) text += " (core dumped)";
    return base::Status::Error(std::move(text));
  }
  return base::Status::Error("unknown wait status " + std::to_string(status));
}

base::Status SpawnError(const std::string& path, int err) {
  return base::Status::Error("fork/exec " + path + ": " + base::ErrnoText(err));
}

// Waits for `pid` to end; retries when a signal interrupts the wait.
base::Status Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return base::Status::Error("wait: " + base::ErrnoText(errno));
    }
  }
  return WaitStatusText(status);
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Makes `in`, `out` and `err` the child's standard streams, closes every
  // other descriptor, clears the signal mask and gives SIGPIPE and SIGXFSZ
  // their default action. Returns 0 or an errno.
  int Prepare(int in, int out, int err) {
    int rc;
    if ((rc = posix_spawn_file_actions_adddup2(&actions_, in, STDIN_FILENO)) ||
        (rc =
             posix_spawn_file_actions_adddup2(&actions_, out, STDOUT_FILENO)) ||
        (rc =
             posix_spawn_file_actions_adddup2(&actions_, err, STDERR_FILENO))) {
      return rc;
    }
    // Descriptors that other code opened without close-on-exec must not
    // reach the child either.
    if ((rc = posix_spawn_file_actions_addclosefrom_np(&actions_,
                                                       STDERR_FILENO + 1))) {
      return rc;
    }
    sigset_t none;
    sigemptyset(&none);
    // The tool ignores SIGPIPE and SIGXFSZ for itself; an ignored signal
    // would stay ignored across exec, and git expects the default.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    if ((rc = posix_spawnattr_setsigmask(&attr_, &none)) ||
        (rc = posix_spawnattr_setsigdefault(&attr_, &defaults)) ||
        (rc = posix_spawnattr_setflags(
             &attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF))) {
      return rc;
    }
    return 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Reads the child's standard output into `out` until it is closed. Returns
// false when the output limit was passed. A read error that will not go
// away counts as the end of the stream.
bool Drain(Fd& out_fd, std::string& out) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(out_fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;
    if (out.size() + static_cast<size_t>(n) > kMaxOutputBytes) {
      out.append(buf, kMaxOutputBytes - out.size());
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

RunResult Run(const std::string& path, const std::vector<std::string>& argv) {
  RunResult result;
  std::vector<std::string> args = argv.empty() ? std::vector{path} : argv;
  // A NUL byte cannot cross execve; refuse rather than cut the text.
  if (path.find('\0') != std::string::npos) {
    result.status = SpawnError(path, EINVAL);
    return result;
  }
  for (const std::string& a : args) {
    if (a.find('\0') != std::string::npos) {
      result.status = SpawnError(path, EINVAL);
      return result;
    }
  }

  // The null device is the child's standard input, and its standard error
  // too: what git says there is dropped, and the device never fills up as
  // a pipe would, so there is one stream to read and none to wait for.
  Fd null_fd(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null_fd.get() < 0 || !AboveStandard(null_fd)) {
    result.status = base::PathError("open", "/dev/null", errno);
    return result;
  }
  Fd out_r, out_w;
  if (!MakePipe(out_r, out_w)) {
    result.status = base::Status::Error("pipe: " + base::ErrnoText(errno));
    return result;
  }

  SpawnSetup setup;
  if (int rc = setup.Prepare(null_fd.get(), out_w.get(), null_fd.get())) {
    result.status = SpawnError(path, rc);
    return result;
  }
  std::vector<char*> cargv;
  cargv.reserve(args.size() + 1);
  for (std::string& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  pid_t pid;
  // posix_spawn, not posix_spawnp: the path is never searched, and glibc
  // reports a failed exec through the return value.
  int rc = posix_spawn(&pid, path.c_str(), setup.actions(), setup.attr(),
                       cargv.data(), environ);
  if (rc != 0) {
    result.status = SpawnError(path, rc);
    return result;
  }
  // Our copy of the write end must go, or the read never sees the end.
  out_w.Reset();
  null_fd.Reset();

  bool within_limit = Drain(out_r, result.out);
  if (!within_limit) kill(pid, SIGKILL);
  out_r.Reset();
  base::Status waited = Wait(pid);
  if (!within_limit) {
    result.status =
        base::Status::Error(path + ": output longer than " +
                            std::to_string(kMaxOutputBytes) + " bytes");
  } else {
    result.status = std::move(waited);
  }
  return result;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::optional<std::string> SearchPath(std::string_view name,
                                      std::string_view search_path) {
  if (search_path.empty()) return std::nullopt;
  size_t start = 0;
  while (true) {
    size_t colon = search_path.find(':', start);
    std::string_view entry = search_path.substr(
        start, colon == std::string_view::npos ? std::string_view::npos
                                               : colon - start);
    std::string candidate = base::JoinPath(entry.empty() ? "." : entry, name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    start = colon + 1;
  }
}

base::StatusOr<std::string> LookPath(std::string_view name) {
  std::string quoted = "exec: \"" + std::string(name) + "\": ";
  if (name.find('/') != std::string_view::npos) {
    std::string path(name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      return base::Status::Error(quoted +
                                 base::PathErrorText("stat", path, errno));
    }
    if (S_ISDIR(st.st_mode) || (st.st_mode & 0111) == 0) {
      return base::Status::Error(quoted + base::ErrnoText(EACCES));
    }
    return path;
  }
  const char* env = getenv("PATH");
  std::optional<std::string> found = SearchPath(name, env ? env : "");
  if (!found) {
    return base::Status::Error(quoted + "executable file not found in $PATH");
  }
  if ((*found)[0] != '/') {
    return base::Status::Error(
        quoted + "cannot run executable found relative to current directory");
  }
  return *found;
}

}  // namespace process
