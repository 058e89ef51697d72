#include <unistd.h>

#include "app.h"
#include "fatal.h"

int main() {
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
