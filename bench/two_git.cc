// Runs "git ls-remote --get-url origin" and then "git rev-parse --show-cdup"
// back to back, as a generation run does, with nothing else: the yardstick
// for the cost of a generation run.
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

int Run(char** argv) {
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main() {
  char git[] = "git", ls[] = "ls-remote", url[] = "--get-url", origin[] = "origin";
  char rev[] = "rev-parse", cdup[] = "--show-cdup";
  char* first[] = {git, ls, url, origin, nullptr};
  char* second[] = {git, rev, cdup, nullptr};
  return Run(first) | Run(second);
}
