// The application object of one run.
#ifndef TPLFORGE_APP_H_
#define TPLFORGE_APP_H_

#include "base/output.h"

namespace tplforge {

extern const char* const currentVersion;

struct App {
  base::Output* stdout;  // result lines of the run
  base::Output* stderr;  // usage text, command-line and self-update errors

  // Runs the tool once and returns its exit status, 0 or 1; a fatal stop
  // unwinds past it to the entry point. Any other exception of a generation
  // run (memory exhausted, say) becomes a fatal stop with its message, and
  // one of the self-update a one-line error on stderr with status 1.
  int Run();

  // The -selfupdate command; returns 0 or 1.
  int selfUpdate();
};

}  // namespace tplforge

#endif  // TPLFORGE_APP_H_
