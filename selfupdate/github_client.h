// The client of the GitHub REST API (version 3) that the release detection
// uses: one request, the release list, and the service's error answers
// turned into messages.
#ifndef TPLFORGE_SELFUPDATE_GITHUB_CLIENT_H_
#define TPLFORGE_SELFUPDATE_GITHUB_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "http/client.h"
#include "selfupdate/release_record.h"

namespace selfupdate {

// The public GitHub REST API endpoint; request paths are relative to it.
inline constexpr std::string_view kAPIRoot = "https://api.github.com/";
// Media type asked for in "Accept".
inline constexpr std::string_view kMediaType = "application/vnd.github.v3+json";
// Product token sent in "User-Agent".
inline constexpr std::string_view kProductToken = http::kDefaultUserAgent;

// Addresses that mark a 403 answer as the abuse-limit error when its
// "documentation_url" equals one of them.
inline constexpr std::string_view kAbuseDocURLs[] = {
    "https://developer.github.com/v3/#abuse-rate-limits",
    "https://docs.github.com/rest/overview/rate-limits-for-the-rest-api"
    "#about-secondary-rate-limits",
};

using Clock = std::function<std::chrono::system_clock::time_point()>;

// An HTTPS client that adds "Authorization: Bearer TOKEN" to each request
// whose scheme, host and port are those of `api_root`, the first and each
// redirected one, and to no other. A token that a header cannot carry
// fails every request as "Get URL: invalid header field value for
// \"Authorization\""; the token itself never appears in a message.
http::Client NewTokenClient(std::string token, std::string_view api_root);

class GitHubClient {
 public:
  // `api_root` ends in "/"; `now` gives the time for the rate-limit text.
  GitHubClient(http::Client http, std::string api_root, Clock now);

  // GETs API_ROOT + "repos/OWNER/NAME/releases" (characters of owner and
  // name other than letters, digits and "-._~" percent-encoded; no query)
  // and reads the release list. `*answer_status` is set to the status of
  // the service's final answer, or 0 when none arrived (transport failure).
  //
  // Failures: the client's "Get URL: CAUSE"; 202 "job scheduled on GitHub
  // side; try again later"; for a 2xx answer the errors of
  // ReadReleaseList; for any other status the service's error in the
  // general form "GET URL: STATUS MESSAGE [{Resource:.. Field:.. Code:..
  // Message:..} ...]", the rate-limit form "GET URL: 403 MESSAGE [rate
  // reset in 2m05s]" or the abuse-limit form "GET URL: 403 MESSAGE". URL is
  // the address of the final answer with a query parameter client_secret
  // shown as "REDACTED".
  base::StatusOr<std::vector<ReleaseRecord>> ListReleases(
      std::string_view owner, std::string_view name,
      int* answer_status) const;

 private:
  http::Client http_;
  std::string api_root_;
  Clock now_;
};

// The time part of the rate-limit text for a reset at `reset` (seconds
// since 1970-01-01 UTC, any value) seen at `now`: "[rate reset in 2m05s]",
// "[rate reset in 42s]", "[rate limit was reset 30s ago]"; the distance is
// rounded to whole seconds, halves up.
std::string RateResetText(int64_t reset,
                          std::chrono::system_clock::time_point now);

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_GITHUB_CLIENT_H_
