/*
 * Replaces an executable on disk with the one from the latest release. UpdateSelf finds the path
 * of the running program and passes it to UpdateCommand, which asks the detector for the latest
 * release and, if its version differs, calls UpdateTo. There the download runs as a chain of
 * streams: response body, HashingStream when a digest is known, the unpacking, and last
 * SwapExecutable, which also gets a callback that compares the digest.
 */
#include "selfupdate/update.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#include <stdlib.h>
#endif

#include <memory>
#include <optional>

#include "base/input_stream.h"
#include "base/path.h"
#include "base/sys_error.h"
#include "crypto/sha256.h"
#include "http/client.h"
#include "selfupdate/executable_swap.h"
#include "selfupdate/uncompress.h"

namespace selfupdate {
namespace {

constexpr std::string_view kDigestPrefix = "sha256:";

// The lower-case hex SHA-256 that `digest` names, or nullopt when it has
// another form (an asset without a published digest installs unchecked).
std::optional<std::string> Sha256Of(std::string_view digest) {
  // The length must be 7 + 64 = 71, so "sha256:ab" gives nullopt, as does a prefix in upper case.
  if (digest.size() != kDigestPrefix.size() + 64 ||
      digest.substr(0, kDigestPrefix.size()) != kDigestPrefix) {
    return std::nullopt;
  }
  std::string hex;
  for (char c : digest.substr(kDigestPrefix.size())) {
    // Upper-case digits are folded, 'B' to 'b', because the digests are later compared as text.
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return std::nullopt;
    }
    hex += c;
  }
  return hex;
}

// Passes a stream through unchanged while it computes the SHA-256 of every
// byte that goes by.
class HashingStream : public base::InputStream {
 public:
  HashingStream(base::InputStream& in, std::unique_ptr<crypto::Sha256> hash)
      : in_(in), hash_(std::move(hash)) {}

  base::StatusOr<size_t> Read(char* buf, size_t n) override {
    base::StatusOr<size_t> got = in_.Read(buf, n);
    // Only the *got bytes that arrived are hashed, not the n asked for; a failed read adds
    // nothing.
    if (got.ok()) hash_->Update(std::string_view(buf, *got));
    return got;
  }

  // Reads what the unpacking left unread, so that the digest covers the
  // whole download, and returns it.
  base::StatusOr<std::string> Finish() {
    char buf[65536];
    for (;;) {
      // This is the class's own Read, so the drained bytes are hashed too. They matter for a
      // .tar.gz, where the wanted entry can end well before the download does.
      base::StatusOr<size_t> got = Read(buf, sizeof buf);
      if (!got.ok()) return got.status();
      if (*got == 0) return hash_->HexDigest();
    }
  }

 private:
  base::InputStream& in_;
  std::unique_ptr<crypto::Sha256> hash_;
};

base::StatusOr<std::string> ExecutablePath() {
#if defined(__APPLE__)
  uint32_t size = 0;
  // With no room given, this call only stores the needed size, which includes the final zero byte.
  _NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0) {
    return base::Status::Error("cannot find the running executable");
  }
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) {
    return base::PathError("cannot find the running executable: realpath",
                           path.c_str(), errno);
  }
  return std::string(resolved);
#else
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  // readlink adds no final zero and cuts a longer path off silently, so a result that fills the
  // buffer counts as too long.
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) {
    return base::Status::Error(
        "cannot find the running executable: readlink /proc/self/exe: " +
        (n < 0 ? base::ErrnoText(errno) : std::string("path too long")));
  }
  std::string path(buf, static_cast<size_t>(n));
  // A running executable that was removed or replaced shows up with a
  // " (deleted)" mark; there is then no file to swap.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    return base::Status::Error("cannot find the running executable: " +
                               base::PathErrorText("stat", path, errno));
  }
  return path;
#endif
}

// The caller gets its own version back, with the other fields at their defaults.
Release NoRelease(const semver::Version& current) {
  Release r;
  r.Version = current;
  return r;
}

}  // namespace

base::StatusOr<Release> UpdateSelf(const semver::Version& current,
                                   std::string_view slug) {
  base::StatusOr<std::string> path = ExecutablePath();
  if (!path.ok()) return path.status();
  return UpdateCommand(*path, current, slug);
}

base::StatusOr<Release> UpdateCommand(const std::string& cmdPath,
                                      const semver::Version& current,
                                      std::string_view slug) {
  return UpdateCommand(cmdPath, current, slug, NewDetector());
}

// On success the returned Version is the one now in place: current if no release was found, an
// equal one if nothing had to be downloaded, or the one just installed. Comparing it with current
// tells a caller whether the executable was replaced.
base::StatusOr<Release> UpdateCommand(const std::string& cmdPath,
                                      const semver::Version& current,
                                      std::string_view slug,
                                      const ReleaseDetector& detector) {
  base::StatusOr<std::optional<Release>> latest = detector.DetectLatest(slug);
  if (!latest.ok()) return latest.status();
  if (!latest->has_value()) return NoRelease(current);
  const Release& release = **latest;
  // Only equality counts: an older release replaces a newer executable.
  if (semver::Equal(current, release.Version)) return release;
  base::Status s = UpdateTo(release.AssetURL, cmdPath, release.AssetDigest);
  if (!s.ok()) return s;
  return release;
}

base::Status UpdateTo(const std::string& assetURL, const std::string& cmdPath,
                      std::string_view digest) {
  http::ClientOptions options;
  options.refuse_https_to_http = true;
  http::Client client = http::NewClient(std::move(options));
  base::StatusOr<http::Response> resp = client.Get(assetURL, {});
  if (!resp.ok()) {
    return base::Status::Error("Failed to download a release file from " +
                               assetURL + ": " + resp.status().message());
  }
  // Other 2xx codes fail as well, before any of the body is unpacked.
  if (resp->status != 200) {
    return base::Status::Error("Failed to download a release file from " +
                               assetURL);
  }

  std::optional<std::string> want = Sha256Of(digest);
  // Stays null without a usable digest, which verify tests for. It reads from the response body
  // and exe may read from it, so it has to be declared between the two and is destroyed after exe.
  std::unique_ptr<HashingStream> hashing;
  base::InputStream* body = resp->body.get();
  if (want) {
    base::StatusOr<std::unique_ptr<crypto::Sha256>> hash = crypto::Sha256::New();
    if (!hash.ok()) return hash.status();
    hashing = std::make_unique<HashingStream>(*body, std::move(*hash));
    body = hashing.get();
  }

  // An archive is searched for the name of the installed file: with cmdPath "/opt/bin/tf" that is
  // "tf", whatever name the release uses.
  std::string cmd(base::NamePart(cmdPath));
  base::StatusOr<std::unique_ptr<base::InputStream>> exe =
      uncompress(*body, assetURL, cmd);
  if (!exe.ok()) return exe.status();

  // Has to run after exe has been read to its end: Finish drains the download and would otherwise
  // take bytes that exe still needs. A download that fails during the drain fails here too.
  auto verify = [&]() -> base::Status {
    if (!hashing) return base::Status();
    base::StatusOr<std::string> got = hashing->Finish();
    if (!got.ok()) return got.status();
    if (*got != *want) {
      return base::Status::Error(
          "Release file downloaded from " + assetURL +
          " does not match its published digest: expected sha256:" + *want +
          ", got sha256:" + *got);
    }
    return base::Status();
  };
  return SwapExecutable(**exe, cmdPath, verify);
}

}  // namespace selfupdate
