// A release and one of its files as the GitHub service lists them, with
// the keys that the self-update reads and no others.
#ifndef TPLFORGE_SELFUPDATE_RELEASE_RECORD_H_
#define TPLFORGE_SELFUPDATE_RELEASE_RECORD_H_

#include <string>
#include <vector>

namespace selfupdate {

// One object of a release's "assets". A missing or null key reads as empty
// text; a null in place of the whole object reads as a record with all
// keys missing.
struct AssetRecord {
  std::string Name;                // "name"
  std::string BrowserDownloadURL;  // "browser_download_url"
  std::string Digest;              // "digest", e.g. "sha256:..."
};

// One object of the release list, read by the same rules as AssetRecord
// (missing or null booleans read as false, a missing or null list as
// empty). Texts are kept exactly as sent.
struct ReleaseRecord {
  std::string TagName;  // "tag_name"
  bool Draft = false;       // "draft"
  bool Prerelease = false;  // "prerelease"
  std::string HTMLURL;  // "html_url"
  std::string Body;     // "body"
  std::vector<AssetRecord> Assets;  // "assets", in the service's order
};

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_RELEASE_RECORD_H_
