#include <signal.h>
#include <unistd.h>

#include <new>

#include "app.h"
#include "fatal.h"

namespace {

// Prints the fatal stop; when memory is too short to put it together, in
// pieces that need none.
void PrintFatalStop(base::Output& err, const tplforge::FatalStopError& stop) {
  try {
    err.Write(tplforge::FormatFatalStop(stop));
  } catch (const std::bad_alloc&) {
    err.Write("panic: ");
    err.Write(stop.message);
    err.Write("\n\n");
    err.Write(stop.trace);
  }
}

}  // namespace

int main() {
  // A closed reader of standard output or error must not end the run half
  // way: a failed write to either stream is ignored and the run goes on.
  // A file-size limit must not end it either: the write that passes it
  // fails with "file too large" and the run stops as for any failed write.
  // Children get the default actions back (process::Run).
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  base::FdOutput out(STDOUT_FILENO);
  base::FdOutput err(STDERR_FILENO);
  tplforge::App app{&out, &err};
  try {
    return app.Run();
  } catch (const tplforge::FatalStopError& stop) {
    PrintFatalStop(err, stop);
  } catch (const std::bad_alloc&) {
    // Memory ran out while the stop itself was being made.
    err.Write("panic: out of memory\n\n");
  }
  return 2;
}
