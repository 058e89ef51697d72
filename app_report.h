// How the run reports the outcome of a self-update. Used by app.cc and its
// tests only.
#ifndef TPLFORGE_APP_REPORT_H_
#define TPLFORGE_APP_REPORT_H_

#include "base/output.h"
#include "base/status.h"
#include "selfupdate/release.h"
#include "semver/semver.h"

namespace tplforge {

// Prints the outcome of a self-update from `current` and returns the exit
// status: the error on `err` and 1, or one of the two result reports on
// `out` and 0.
int ReportSelfUpdate(base::Output& out, base::Output& err,
                     const semver::Version& current,
                     const base::StatusOr<selfupdate::Release>& release);

}  // namespace tplforge

#endif  // TPLFORGE_APP_REPORT_H_
