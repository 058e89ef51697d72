#include "selfupdate/detect.h"

#include <cstdlib>

namespace selfupdate {

#if !defined(__linux__)
#error "tplforge builds for Linux only"
#endif
const char* const kBuildOS = "linux";

#if defined(__x86_64__)
const char* const kBuildArch = "amd64";
#elif defined(__aarch64__)
const char* const kBuildArch = "arm64";
#elif defined(__i386__)
const char* const kBuildArch = "386";
#elif defined(__arm__)
const char* const kBuildArch = "arm";
#elif defined(__riscv) && __riscv_xlen == 64
// The width test keeps 32-bit RISC-V out of this branch, so such a build stops at the #error
// below.
const char* const kBuildArch = "riscv64";
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
const char* const kBuildArch = "ppc64le";
#elif defined(__s390x__)
const char* const kBuildArch = "s390x";
#else
#error "unknown architecture: add its Go name"
#endif

namespace {

// Compares with ASCII directly, so the locale has no say and the bytes of a multi-byte UTF-8 digit
// do not count.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

size_t VersionPattern::Find(std::string_view text) const {
  // A match needs digits "." digits "." digits. All starts inside one run
  // of digits reach the same end of that run, so a failed start lets the
  // scan jump past the run: each character is looked at a bounded number
  // of times.
  size_t i = 0;
  while (i < text.size()) {
    if (!IsDigit(text[i])) {
      ++i;
      continue;
    }
    size_t p = i;
    size_t first_run_end = 0;
    bool ok = true;
    for (int part = 0; part < 3 && ok; ++part) {
      size_t run = p;
      while (p < text.size() && IsDigit(text[p])) ++p;
      if (p == run) ok = false;
      if (part == 0) first_run_end = p;
      if (ok && part < 2) {
        if (p < text.size() && text[p] == '.') {
          ++p;
        } else {
          ok = false;
        }
      }
    }
    if (ok) return i;
    // text[i] was a digit, so first_run_end lies past i and the scan advances. In "1..2.3.4" the
    // start at 0 fails on the empty second part, the scan resumes at 1, skips both dots and
    // matches at 3.
    i = first_run_end;
  }
  return std::string_view::npos;
}

std::vector<std::string> assetSuffixes(std::string_view os,
                                       std::string_view arch) {
  std::vector<std::string> out;
  for (char sep : {'_', '-'}) {
    for (const char* ext : {".zip", ".tar.gz", ".gzip", ".gz", ""}) {
      out.push_back(std::string(os) + sep + std::string(arch) + ext);
    }
  }
  return out;
}

SuitableRelease findSuitableReleaseAndAsset(
    const std::vector<ReleaseRecord>& rels) {
  return findSuitableReleaseAndAsset(rels, kBuildOS, kBuildArch);
}

SuitableRelease findSuitableReleaseAndAsset(
    const std::vector<ReleaseRecord>& rels, std::string_view os,
    std::string_view arch) {
  const std::vector<std::string> suffixes = assetSuffixes(os, arch);
  for (const ReleaseRecord& rel : rels) {
    if (rel.Draft || rel.Prerelease || !reVersion.Contains(rel.TagName)) {
      continue;
    }
    for (const AssetRecord& asset : rel.Assets) {
      for (const std::string& suffix : suffixes) {
        if (asset.Name.ends_with(suffix)) return {&rel, &asset, true};
      }
    }
  }
  return {};
}

base::StatusOr<semver::Version> versionFromTag(std::string_view tag) {
  size_t at = reVersion.Find(tag);
  if (at != std::string_view::npos) tag.remove_prefix(at);
  return semver::Parse(tag);
}

base::StatusOr<std::optional<Release>> ReleaseDetector::DetectLatest(
    std::string_view slug) const {
  size_t slash = slug.find('/');
  if (slash == std::string_view::npos || slash == 0 ||
      slash + 1 == slug.size() ||
      slug.find('/', slash + 1) != std::string_view::npos) {
    return base::Status::Error(
        "Invalid slug format. It should be 'owner/name': " +
        std::string(slug));
  }
  int status = 0;
  auto rels = api_.ListReleases(slug.substr(0, slash), slug.substr(slash + 1),
                                &status);
  if (!rels.ok()) {
    // Only an answer of the service can say "not found"; a transport
    // failure is always an error.
    if (status == 404) return std::optional<Release>();
    return rels.status();
  }
  SuitableRelease chosen = findSuitableReleaseAndAsset(*rels);
  if (!chosen.found) return std::optional<Release>();
  auto version = versionFromTag(chosen.release->TagName);
  // A tag that passed selection can still fail here; the error is returned and no older release is
  // tried.
  if (!version.ok()) return version.status();
  Release r;
  r.Version = std::move(*version);
  r.AssetURL = chosen.asset->BrowserDownloadURL;
  r.AssetDigest = chosen.asset->Digest;
  r.URL = chosen.release->HTMLURL;
  r.ReleaseNotes = chosen.release->Body;
  return std::optional<Release>(std::move(r));
}

ReleaseDetector NewDetector(std::string api_root, Clock now) {
  const char* token = std::getenv("GITHUB_TOKEN");
  http::Client client = token != nullptr && *token != '\0'
                            ? NewTokenClient(token, api_root)
                            : http::NewClient();
  // api_root is moved only now, because building the token client above still needs it.
  return ReleaseDetector(
      GitHubClient(std::move(client), std::move(api_root), std::move(now)));
}

ReleaseDetector NewDetector() {
  return NewDetector(std::string(kAPIRoot), std::chrono::system_clock::now);
}

base::StatusOr<std::optional<Release>> DetectLatest(std::string_view slug) {
  return NewDetector().DetectLatest(slug);
}

}  // namespace selfupdate
