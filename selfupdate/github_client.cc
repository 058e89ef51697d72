/*
 * Fetches the release list of one repository with a single GET and turns any answer other than
 * success into one line of error text. ListReleases builds the address, sends the request through
 * the stored client and picks by status: 202 and the rest of the 2xx range are settled there,
 * while other answers pass through ReadErrorRecord and then ErrorText. ErrorText joins the
 * redacted address, the status and the decoded body, and calls RateResetText for an exhausted rate
 * limit. Authorization is separate: NewTokenClient builds a client whose request hook adds the
 * token, and GitHubClient uses whichever client it is given.
 */
#include "selfupdate/github_client.h"

#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "selfupdate/release_list.h"

namespace selfupdate {
namespace {

// Most bytes of an error answer's body that are read; a longer body is
// treated like one that cannot be decoded.
constexpr size_t kMaxErrorBodyBytes = size_t{1} << 20;

struct ErrorEntry {
  std::string resource, field, code, message;
};

// The body of an error answer; fields stay empty when missing or of
// another JSON type.
struct ErrorRecord {
  std::string message;
  std::vector<ErrorEntry> errors;
  std::string documentation_url;
};

std::string TextAt(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

// Never fails: an unreadable, over-long or undecodable body gives an empty record, so the caller
// can still report the address and status.
ErrorRecord ReadErrorRecord(base::InputStream& body) {
  base::StatusOr<std::string> data = base::ReadAll(body, kMaxErrorBodyBytes);
  if (!data.ok() || data->size() > kMaxErrorBodyBytes) return {};
  // With exceptions off, malformed JSON yields a discarded value, which is not an object, so the
  // next check catches it together with arrays and plain values.
  auto doc = nlohmann::json::parse(*data, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return {};
  ErrorRecord rec;
  rec.message = TextAt(doc, "message");
  rec.documentation_url = TextAt(doc, "documentation_url");
  if (auto it = doc.find("errors"); it != doc.end() && it->is_array()) {
    for (const auto& e : *it) {
      ErrorEntry entry;
      // An element that is not an object still adds an entry with empty fields, so the error text
      // shows as many entries as the service sent.
      if (e.is_object()) {
        entry = {TextAt(e, "resource"), TextAt(e, "field"), TextAt(e, "code"),
                 TextAt(e, "message")};
      }
      rec.errors.push_back(std::move(entry));
    }
  }
  return rec;
}

// An empty list gives "[]", so the general error form ends in brackets even when the body held no
// errors.
std::string ErrorsText(const std::vector<ErrorEntry>& errors) {
  std::string out = "[";
  for (size_t i = 0; i < errors.size(); ++i) {
    const ErrorEntry& e = errors[i];
    if (i > 0) out += ' ';
    out += "{Resource:" + e.resource + " Field:" + e.field +
           " Code:" + e.code + " Message:" + e.message + "}";
  }
  return out + "]";
}

// The address for error texts: the value of each client_secret parameter
// is replaced by REDACTED.
std::string SanitizedURL(std::string_view url) {
  size_t q = url.find('?');
  if (q == std::string_view::npos) return std::string(url);
  size_t hash = url.find('#', q);
  std::string_view query = url.substr(q + 1, hash == std::string_view::npos
                                                 ? std::string_view::npos
                                                 : hash - q - 1);
  std::string out(url.substr(0, q + 1));
  // Copies the query parameter by parameter, separators included: "a=1&client_secret=x&b=2"
  // becomes "a=1&client_secret=REDACTED&b=2". Empty parameters survive as they are.
  for (size_t start = 0;;) {
    size_t amp = query.find('&', start);
    std::string_view param = query.substr(start, amp == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : amp - start);
    // Without a "=", eq is npos and the whole parameter is taken as the name, so a bare
    // "client_secret" is replaced too.
    size_t eq = param.find('=');
    if (param.substr(0, eq) == "client_secret") {
      out += "client_secret=REDACTED";
    } else {
      out += param;
    }
    if (amp == std::string_view::npos) break;
    out += '&';
    start = amp + 1;
  }
  if (hash != std::string_view::npos) out += url.substr(hash);
  return out;
}

bool HasPrefix(const std::string* s, std::string_view prefix) {
  return s != nullptr && s->rfind(prefix, 0) == 0;
}

std::string ErrorText(const http::Response& resp, const ErrorRecord& rec,
                      std::chrono::system_clock::time_point now) {
  std::string head = "GET " + SanitizedURL(resp.url) + ": " +
                     std::to_string(resp.status) + " " + rec.message;
  // A 401 that asks for a second factor reads like the general form.
  if (resp.status == 403) {
    const std::string* remaining = resp.headers.Get("X-RateLimit-Remaining");
    // Both the header and the message must agree; otherwise the 403 goes on to the abuse check and
    // then to the general form.
    if (remaining != nullptr && *remaining == "0" &&
        HasPrefix(&rec.message, "API rate limit exceeded for ")) {
      std::string reset_text = "[rate reset unknown]";
      if (const std::string* reset = resp.headers.Get("X-RateLimit-Reset")) {
        // A base-10 whole number may carry its sign, "+" included, which
        // from_chars alone would refuse.
        const char* begin = reset->data();
        const char* stop = begin + reset->size();
        // "+5" is read as 5. "+-5" keeps its plus sign so that from_chars refuses it instead of
        // reading -5.
        if (reset->size() > 1 && begin[0] == '+' && begin[1] != '-') ++begin;
        int64_t secs = 0;
        auto [end, ec] = std::from_chars(begin, stop, secs);
        // Trailing characters, as in "12x", an out-of-range number and zero all leave the reset
        // time unknown.
        if (ec == std::errc() && end == stop && secs != 0) {
          reset_text = RateResetText(secs, now);
        }
      }
      return head + " " + reset_text;
    }
    for (std::string_view doc : kAbuseDocURLs) {
      if (rec.documentation_url == doc) return head;
    }
  }
  return head + " " + ErrorsText(rec.errors);
}

// Escapes what would change the meaning of a path segment.
std::string PathSegment(std::string_view s) {
  std::string out;
  for (char c : s) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                c == '~';
    if (keep) {
      out += c;
    } else {
      char buf[4];
      // Going through unsigned char keeps a byte such as 0xC3 from being sign-extended to
      // FFFFFFC3; buf has room for just "%C3" and the terminator.
      std::snprintf(buf, sizeof buf, "%%%02X",
                    static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += buf;
    }
  }
  return out;
}

}  // namespace

std::string RateResetText(int64_t reset,
                          std::chrono::system_clock::time_point now) {
  using std::chrono::milliseconds;
  // In 128 bits: a reset value sent by the service may be any 64-bit number.
  __int128 now_ms =
      std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count();
  __int128 ms = static_cast<__int128>(reset) * 1000 - now_ms;
  bool past = ms < 0;
  unsigned __int128 magnitude = past ? -ms : ms;
  // Rounding comes before the split into minutes: 124500 ms gives 125 and "2m05s", and 59500 ms
  // gives 60 and "1m00s", never "60s".
  auto t = static_cast<uint64_t>((magnitude + 500) / 1000);
  char time[48];
  if (t >= 60) {
    std::snprintf(time, sizeof time, "%llum%02us",
                  static_cast<unsigned long long>(t / 60),
                  static_cast<unsigned>(t % 60));
  } else {
    std::snprintf(time, sizeof time, "%us", static_cast<unsigned>(t));
  }
  return past ? std::string("[rate limit was reset ") + time + " ago]"
              : std::string("[rate reset in ") + time + "]";
}

http::Client NewTokenClient(std::string token, std::string_view api_root) {
  http::ClientOptions opts;
  // The origin is worked out once and the hook owns its copy of the token. If api_root yields no
  // origin, no request gets the header.
  opts.on_request = [root = http::OriginOf(api_root),
                     token = std::move(token)](const http::Origin& target,
                                               http::Headers& headers) {
    if (root.has_value() && target == *root) {
      headers.Add("Authorization", "Bearer " + token);
    }
  };
  return http::NewClient(std::move(opts));
}

GitHubClient::GitHubClient(http::Client http, std::string api_root, Clock now)
    : http_(std::move(http)), api_root_(std::move(api_root)),
      now_(std::move(now)) {}

base::StatusOr<std::vector<ReleaseRecord>> GitHubClient::ListReleases(
    std::string_view owner, std::string_view name, int* answer_status) const {
  *answer_status = 0;
  std::string url = api_root_ + "repos/" + PathSegment(owner) + "/" +
                    PathSegment(name) + "/releases";
  http::Headers headers;
  headers.Add("Accept", std::string(kMediaType));
  headers.Add("User-Agent", std::string(kProductToken));
  auto resp = http_.Get(url, headers);
  if (!resp.ok()) return resp.status();
  *answer_status = resp->status;
  // Must come before the 2xx test, which would otherwise hand this answer's body to the release
  // list reader.
  if (resp->status == 202) {
    return base::Status::Error("job scheduled on GitHub side; try again later");
  }
  if (resp->status >= 200 && resp->status <= 299) {
    return ReadReleaseList(*resp->body);
  }
  ErrorRecord rec = ReadErrorRecord(*resp->body);
  return base::Status::Error(ErrorText(*resp, rec, now_()));
}

}  // namespace selfupdate
