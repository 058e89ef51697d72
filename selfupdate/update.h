// Replacing an executable with that of the latest usable release of a
// GitHub repository.
#ifndef TPLFORGE_SELFUPDATE_UPDATE_H_
#define TPLFORGE_SELFUPDATE_UPDATE_H_

#include <string>
#include <string_view>

#include "base/status.h"
#include "selfupdate/release.h"
#include "semver/semver.h"

namespace selfupdate {

// Makes the running executable that of the latest usable release of the
// GitHub repository `slug` ("owner/name"), as UpdateCommand does for the
// running executable's own file. Fails before anything on the disk changes
// when that file cannot be found.
base::StatusOr<Release> UpdateSelf(const semver::Version& current,
                                   std::string_view slug);

// Detects the latest usable release of `slug`. Returns a Release holding
// only `current` when there is none; the detected Release, untouched disk,
// when its version equals `current` by precedence (build identifiers not
// compared); otherwise puts its executable in place of the file at
// `cmdPath` with UpdateTo and returns the detected Release. Every failure
// of detection, download, unpacking or the swap comes back unchanged.
base::StatusOr<Release> UpdateCommand(const std::string& cmdPath,
                                      const semver::Version& current,
                                      std::string_view slug);

// Downloads `assetURL` (one GET through the plain client: no token, ever;
// a redirect from https to plain http is refused), takes the executable
// out of it and swaps it in place of the file at `cmdPath`. When `digest`
// names SHA-256 ("sha256:" and 64 hexadecimal digits, the algorithm and the
// digits in either case), the download must have that SHA-256, checked
// before anything on the disk changes; a digest that names SHA-256 in
// another form fails with "Release file at URL has a malformed published
// digest: "DIGEST"" (quoted) before the download. An empty digest, or one
// without "ALGORITHM:" or of another algorithm, checks nothing. Fails with "Failed
// to download a release file from URL: CAUSE" when the request fails,
// "Failed to download a release file from URL" when the final status is
// not 200, the unpacking's and the swap's own messages otherwise.
base::Status UpdateTo(const std::string& assetURL, const std::string& cmdPath,
                      std::string_view digest = "");

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_UPDATE_H_
