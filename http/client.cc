// The redirect loop lives here rather than in libcurl so that every hop
// passes through our own checks: the origin-scoped request hook, header
// validation, the redirect limit and the https-to-http policy.
#include "http/client.h"

#include <boost/url.hpp>
#include <charconv>

#include "base/quote.h"
#include "base/text.h"
#include "http/curl_transport.h"

namespace http {
namespace {

namespace urls = boost::urls;

// An address for messages: a password in it is shown as "***".
std::string Redacted(std::string_view address) {
  auto parsed = urls::parse_uri_reference(address);
  if (!parsed || !parsed->has_password()) return std::string(address);
  urls::url u(*parsed);
  u.set_encoded_password("***");
  return std::string(u.buffer());
}

base::Status Fail(std::string_view address, std::string_view cause) {
  return base::Status::Error("Get " + Redacted(address) + ": " +
                             std::string(cause));
}

// The origin of a parsed absolute address, or the cause that refuses it.
base::StatusOr<Origin> OriginOfView(const urls::url_view& u) {
  Origin o;
  o.scheme = base::AsciiLower(u.scheme());
  if (o.scheme != "http" && o.scheme != "https") {
    return base::Status::Error("unsupported protocol scheme " +
                               base::Quote(u.scheme()));
  }
  o.host = base::AsciiLower(u.encoded_host());
  if (o.host.empty()) return base::Status::Error("no Host in request URL");
  o.port = o.scheme == "https" ? 443 : 80;
  std::string_view port = u.port();
  if (!port.empty()) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(),
                                     value);
    if (ec != std::errc() || end != port.data() + port.size() || value == 0 ||
        value > 65535) {
      return base::Status::Error("invalid port " + base::Quote(port));
    }
    o.port = static_cast<uint16_t>(value);
  }
  return o;
}

base::Status CheckHeaders(const Headers& headers) {
  for (const auto& [name, value] : headers.fields()) {
    if (!ValidHeaderName(name)) {
      return base::Status::Error("invalid header field name " +
                                 base::Quote(name));
    }
    // The value may be a credential: name the field only.
    if (!ValidHeaderValue(value)) {
      return base::Status::Error("invalid header field value for " +
                                 base::Quote(name));
    }
  }
  return base::Status();
}

bool IsRedirect(int status, const std::string* location) {
  switch (status) {
    case 301:
    case 302:
    case 303:
      return true;
    case 307:
    case 308:
      return location != nullptr && !location->empty();
    default:
      return false;
  }
}

}  // namespace

std::optional<Origin> OriginOf(std::string_view url) {
  auto parsed = urls::parse_uri(url);
  if (!parsed) return std::nullopt;
  auto origin = OriginOfView(*parsed);
  if (!origin.ok()) return std::nullopt;
  return std::move(*origin);
}

Client::Client(std::shared_ptr<Transport> transport, ClientOptions options)
    : transport_(std::move(transport)), options_(std::move(options)) {}

base::StatusOr<Response> Client::Get(std::string_view url,
                                     const Headers& headers) const {
  std::string current(url);
  int redirects = 0;
  for (;;) {
    auto parsed = urls::parse_uri(current);
    if (!parsed) return Fail(current, "invalid URL");
    auto origin = OriginOfView(*parsed);
    if (!origin.ok()) return Fail(current, origin.status().message());

    Headers sent = headers;
    if (sent.Get("User-Agent") == nullptr) {
      sent.Add("User-Agent", std::string(kDefaultUserAgent));
    }
    if (options_.on_request) options_.on_request(*origin, sent);
    if (base::Status s = CheckHeaders(sent); !s.ok()) {
      return Fail(current, s.message());
    }

    auto resp = transport_->RoundTrip(current, *origin, sent);
    if (!resp.ok()) return Fail(current, resp.status().message());
    resp->url = current;
    const std::string* location = resp->headers.Get("Location");
    if (!IsRedirect(resp->status, location)) return resp;

    if (location == nullptr || location->empty()) {
      return Fail(current, std::to_string(resp->status) +
                               " response missing Location header");
    }
    auto ref = urls::parse_uri_reference(*location);
    urls::url next;
    if (!ref || !urls::resolve(*parsed, *ref, next)) {
      return Fail(current,
                  "failed to parse Location header " + base::Quote(*location));
    }
    if (++redirects > kMaxRedirects) {
      return Fail(*location, "stopped after " +
                                 std::to_string(kMaxRedirects + 1) +
                                 " redirects");
    }
    if (options_.refuse_https_to_http && origin->scheme == "https" &&
        base::AsciiLower(next.scheme()) == "http") {
      return Fail(next.buffer(), "redirect from https to http refused");
    }
    current = std::string(next.buffer());
  }
}

Client NewClient(ClientOptions options) {
  return Client(NewCurlTransport(), std::move(options));
}

}  // namespace http
