// What update.cc offers its tests besides update.h: the update with a
// detector of the test's own, which serves the API locally.
#ifndef TPLFORGE_SELFUPDATE_UPDATE_TESTING_H_
#define TPLFORGE_SELFUPDATE_UPDATE_TESTING_H_

#include <string>
#include <string_view>

#include "base/status.h"
#include "selfupdate/detect.h"
#include "selfupdate/release.h"
#include "semver/semver.h"

namespace selfupdate {

// UpdateCommand of update.h with `detector` in place of NewDetector().
base::StatusOr<Release> UpdateCommand(const std::string& cmdPath,
                                      const semver::Version& current,
                                      std::string_view slug,
                                      const ReleaseDetector& detector);

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_UPDATE_TESTING_H_
