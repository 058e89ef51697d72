// Replacing the running executable with that of the latest release.
#ifndef TPLFORGE_SELFUPDATE_UPDATE_H_
#define TPLFORGE_SELFUPDATE_UPDATE_H_

#include <string_view>

#include "base/status.h"
#include "selfupdate/release.h"
#include "semver/semver.h"

namespace selfupdate {

// Makes the running executable that of the latest usable release of the
// GitHub repository `slug` ("owner/name"). Returns the release that the
// executable now matches: the new one after a replacement, the detected one
// when its version equals `current`, or a Release holding only `current`
// when there is no usable release.
base::StatusOr<Release> UpdateSelf(const semver::Version& current,
                                   std::string_view slug);

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_UPDATE_H_
