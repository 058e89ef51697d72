// The release that the executable matches after a self-update.
#ifndef TPLFORGE_SELFUPDATE_RELEASE_H_
#define TPLFORGE_SELFUPDATE_RELEASE_H_

#include <string>

#include "semver/semver.h"

namespace selfupdate {

struct Release {
  semver::Version Version;
  std::string AssetURL;      // download address of the chosen asset
  std::string AssetDigest;   // the asset's "sha256:..." digest, or empty
  std::string URL;           // the release's web page
  std::string ReleaseNotes;  // the release's description
};

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_RELEASE_H_
