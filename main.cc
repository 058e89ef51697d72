#include <signal.h>
#include <unistd.h>

#include "app.h"
#include "fatal.h"

int main() {
  // A closed reader of standard output or error must not end the run half
  // way: a failed write to either stream is ignored and the run goes on.
  // Children get the default action back (process::Run).
  signal(SIGPIPE, SIG_IGN);
  base::FdOutput out(STDOUT_FILENO);
  base::FdOutput err(STDERR_FILENO);
  tplforge::App app{&out, &err};
  try {
    return app.Run();
  } catch (const tplforge::FatalStopError& stop) {
    err.Write(tplforge::FormatFatalStop(stop));
    return 2;
  }
}
