// Release detection: which release of a GitHub repository is the latest
// usable one for this build, and where its file lies.
#ifndef TPLFORGE_SELFUPDATE_DETECT_H_
#define TPLFORGE_SELFUPDATE_DETECT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "selfupdate/github_client.h"
#include "selfupdate/release.h"
#include "selfupdate/release_record.h"
#include "semver/semver.h"

namespace selfupdate {

// The version pattern \d+\.\d+\.\d+ (ASCII digits only), never anchored.
class VersionPattern {
 public:
  static constexpr std::string_view kText = "\\d+\\.\\d+\\.\\d+";

  // Start of the leftmost match in `text`, or npos when none. Linear in the
  // length of `text`.
  size_t Find(std::string_view text) const;
  bool Contains(std::string_view text) const {
    return Find(text) != std::string_view::npos;
  }
};

inline constexpr VersionPattern reVersion{};

// The Go names of the operating system and architecture this program is
// built for ("linux", "darwin", ...; "amd64", "arm64", "386", ...).
extern const char* const kBuildOS;
extern const char* const kBuildArch;

// The ten asset-name suffixes for `os` and `arch`: for "_" then "-", each
// of ".zip", ".tar.gz", ".gzip", ".gz" and no extension, in this order.
std::vector<std::string> assetSuffixes(std::string_view os,
                                       std::string_view arch);

// The chosen release and asset, pointing into the list passed in; both
// null and `found` false when nothing qualifies.
struct SuitableRelease {
  const ReleaseRecord* release = nullptr;
  const AssetRecord* asset = nullptr;
  bool found = false;
};

// The first release of `rels` that is no draft, no pre-release, whose tag
// contains a match of reVersion and that has an asset whose name ends
// (case-sensitive) with one of the suffixes for this build; of it, the
// first such asset. `rels` must outlive the result.
SuitableRelease findSuitableReleaseAndAsset(
    const std::vector<ReleaseRecord>& rels);
// The same for the build names `os` and `arch`.
SuitableRelease findSuitableReleaseAndAsset(
    const std::vector<ReleaseRecord>& rels, std::string_view os,
    std::string_view arch);

// The version of a release tag: the tag from its first reVersion match on
// (the whole tag when there is none), read as a semantic version; the
// parser's error when it does not read.
base::StatusOr<semver::Version> versionFromTag(std::string_view tag);

class ReleaseDetector {
 public:
  explicit ReleaseDetector(GitHubClient api) : api_(std::move(api)) {}

  // The latest usable release of the repository `slug` ("owner/name"):
  // the Release when one qualifies; nullopt when none does or the service
  // answers 404 (also after redirects); an error when the slug is not two
  // non-empty parts ("Invalid slug format. It should be 'owner/name': "
  // + slug; nothing is sent), the request fails, the service answers with
  // any other error, or the chosen release's version does not read.
  base::StatusOr<std::optional<Release>> DetectLatest(
      std::string_view slug) const;

 private:
  GitHubClient api_;
};

// A detector on the public API. Reads GITHUB_TOKEN now: when non-empty,
// the API client runs on the token client (NewTokenClient), otherwise on
// the plain client. Sends nothing and cannot fail.
ReleaseDetector NewDetector();
// The same against `api_root` (ending in "/") with the clock `now`; for
// tests, which serve the API locally.
ReleaseDetector NewDetector(std::string api_root, Clock now);

// NewDetector().DetectLatest(slug): GITHUB_TOKEN is read on every call.
base::StatusOr<std::optional<Release>> DetectLatest(std::string_view slug);

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_DETECT_H_
