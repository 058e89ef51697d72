#include "selfupdate/update.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "base/hex.h"
#include "base/input_stream.h"
#include "base/path.h"
#include "base/quote.h"
#include "base/sys_error.h"
#include "base/text.h"
#include "crypto/sha256.h"
#include "http/client.h"
#include "selfupdate/executable_swap.h"
#include "selfupdate/uncompress.h"
#include "selfupdate/update_testing.h"

namespace selfupdate {
namespace {

constexpr std::string_view kSha256 = "sha256";

// The lower-case hex SHA-256 that `digest` ("ALGORITHM:HEX") names, or
// nullopt when it names no algorithm or another one than SHA-256 (such an
// asset installs unchecked, as one without a digest). A digest that names
// SHA-256 but does not hold exactly its 64 hex digits fails: taking it for
// no digest would install a download that nothing checked.
base::StatusOr<std::optional<std::string>> Sha256Of(std::string_view digest,
                                                    const std::string& url) {
  size_t colon = digest.find(':');
  if (colon == std::string_view::npos) return std::optional<std::string>();
  if (base::AsciiLower(digest.substr(0, colon)) != kSha256) {
    return std::optional<std::string>();
  }
  std::string_view hex = digest.substr(colon + 1);
  bool ok = hex.size() == 64;
  for (char c : hex) ok = ok && base::HexDigitValue(c) >= 0;
  if (!ok) {
    return base::Status::Error("Release file at " + url +
                               " has a malformed published digest: " +
                               base::Quote(digest));
  }
  return std::optional<std::string>(base::AsciiLower(hex));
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
    base::Status s = base::SkipToEnd(*this);
    if (!s.ok()) return s;
    return hash_->HexDigest();
  }

 private:
  base::InputStream& in_;
  std::unique_ptr<crypto::Sha256> hash_;
};

base::StatusOr<std::string> ExecutablePath() {
  char buf[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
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
  // A malformed digest stops the update before anything is downloaded.
  base::StatusOr<std::optional<std::string>> want = Sha256Of(digest, assetURL);
  if (!want.ok()) return want.status();

  http::ClientOptions options;
  options.refuse_https_to_http = true;
  http::Client client = http::NewClient(std::move(options));
  base::StatusOr<http::Response> resp = client.Get(assetURL, {});
  if (!resp.ok()) {
    return base::Status::Error("Failed to download a release file from " +
                               assetURL + ": " + resp.status().message());
  }
  if (resp->status != 200) {
    return base::Status::Error("Failed to download a release file from " +
                               assetURL);
  }

  std::unique_ptr<HashingStream> hashing;
  base::InputStream* body = resp->body.get();
  if (want->has_value()) {
    base::StatusOr<std::unique_ptr<crypto::Sha256>> hash = crypto::Sha256::New();
    if (!hash.ok()) return hash.status();
    hashing = std::make_unique<HashingStream>(*body, std::move(*hash));
    body = hashing.get();
  }

  std::string cmd(base::NamePart(cmdPath));
  base::StatusOr<std::unique_ptr<base::InputStream>> exe =
      uncompress(*body, assetURL, cmd);
  if (!exe.ok()) return exe.status();

  auto verify = [&]() -> base::Status {
    if (!hashing) return base::Status();
    base::StatusOr<std::string> got = hashing->Finish();
    if (!got.ok()) return got.status();
    if (*got != **want) {
      return base::Status::Error(
          "Release file downloaded from " + assetURL +
          " does not match its published digest: expected sha256:" + **want +
          ", got sha256:" + *got);
    }
    return base::Status();
  };
  return SwapExecutable(**exe, cmdPath, verify);
}

}  // namespace selfupdate
