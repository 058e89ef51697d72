/* The least work a generation run does safely, with nothing else: its two
 * git commands ("git ls-remote --get-url origin", "git rev-parse
 * --show-cdup", as bench/two_git.cc runs them), then for each of the three
 * community files the template read and its text put in place of
 * .github/NAME the safe way: a hidden file created beside it, written,
 * flushed when it replaces an existing file, and renamed over it. The text
 * is the template's own, not rendered. Usage: safe_replace TEMPLATE_DIR,
 * run at the top of the working tree. */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static int run(char** argv) {
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], NULL, NULL, argv, environ) != 0) return 1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

/* Reads the template `name` (or `fallback`) of `dir` into buf; -1 when
 * neither exists. */
static ssize_t read_template(const char* dir, const char* name,
                             const char* fallback, char* buf, size_t size) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0 && fallback) {
    snprintf(path, sizeof path, "%s/%s", dir, fallback);
    fd = open(path, O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return -1;
  ssize_t n = read(fd, buf, size);
  close(fd);
  return n;
}

static int replace(const char* name, const char* text, size_t len) {
  char dst[256], tmp[256];
  snprintf(dst, sizeof dst, ".github/%s", name);
  snprintf(tmp, sizeof tmp, ".github/.%s.%d", name, (int)getpid());
  struct stat st;
  int existing = lstat(dst, &st) == 0;
  int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                existing ? 0600 : 0666);
  if (fd < 0) return 1;
  int bad = write(fd, text, len) != (ssize_t)len;
  if (existing) bad |= fchmod(fd, st.st_mode & 07777) != 0 || fsync(fd) != 0;
  bad |= close(fd) != 0;
  if (bad || rename(tmp, dst) != 0) {
    unlink(tmp);
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char git[] = "git", ls[] = "ls-remote", url[] = "--get-url",
       origin[] = "origin";
  char rev[] = "rev-parse", cdup[] = "--show-cdup";
  char* first[] = {git, ls, url, origin, NULL};
  char* second[] = {git, rev, cdup, NULL};
  int rc = run(first) | run(second);
  if (mkdir(".github", 0777) != 0 && errno != EEXIST) return 1;
  static const char* const files[3][2] = {
      {"ISSUE_TEMPLATE.md", "ISSUE_AND_PULL_REQUEST_TEMPLATE.md"},
      {"PULL_REQUEST_TEMPLATE.md", "ISSUE_AND_PULL_REQUEST_TEMPLATE.md"},
      {"CONTRIBUTING.md", NULL},
  };
  static char buf[1 << 16];
  for (int i = 0; i < 3; ++i) {
    ssize_t n = read_template(argv[1], files[i][0], files[i][1], buf,
                              sizeof buf);
    if (n >= 0) rc |= replace(files[i][0], buf, (size_t)n);
  }
  return rc;
}
