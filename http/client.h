// The HTTPS client of the self-update: GET requests that follow redirects
// by our own rules, with a hook for per-request credentials.
//
//   http::Client client = http::NewClient();
//   auto resp = client.Get("https://example.com/x", {});
//   if (!resp.ok()) return resp.status();     // "Get ADDRESS: CAUSE"
//   resp->status, resp->headers.Get("Content-Type"), resp->body->Read(...)
#ifndef TPLFORGE_HTTP_CLIENT_H_
#define TPLFORGE_HTTP_CLIENT_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"
#include "http/headers.h"
#include "http/transport.h"

namespace http {

// Sent as "User-Agent" when a request sets none.
inline constexpr std::string_view kDefaultUserAgent = "tplforge/1";

// Redirect answers followed in a row; the next one fails the request.
inline constexpr int kMaxRedirects = 9;

struct ClientOptions {
  // Called before every request that the Client sends, the first and each
  // redirected one, with the origin of that request and the headers that
  // are about to go; it may add fields. Credentials belong here, not in the
  // headers passed to Get: those are resent on every hop unchanged, while
  // the hook can scope a field to one origin. The Client validates all
  // fields afterwards, so a value the hook adds never reaches the wire
  // when it holds a control character.
  std::function<void(const Origin& target, Headers& headers)> on_request;

  // When true, a redirect from an "https" address to an "http" one fails
  // the request with "Get NEW-ADDRESS: redirect from https to http
  // refused" instead of being followed. The asset download sets this to
  // keep its bytes on an authenticated channel.
  bool refuse_https_to_http = false;
};

class Client {
 public:
  // `transport` sends the single requests; it is shared by copies.
  Client(std::shared_ptr<Transport> transport, ClientOptions options);

  // Sends a GET for `url` (an absolute "http" or "https" address) with
  // `headers`, plus "User-Agent: tplforge/1" when they set none, and
  // follows redirects: 301, 302 and 303 always (a missing or unusable
  // "Location" fails the request), 307 and 308 when they carry a
  // "Location"; each "Location" is resolved against the address just
  // requested. Nine redirects are followed; a tenth fails with
  // "Get LOCATION: stopped after 10 redirects", LOCATION as sent.
  //
  // Returns the final answer, whatever its status, with its head read and
  // its body not yet read. Every failure reads "Get ADDRESS: CAUSE" with
  // the address of the failed request (a password in it shown as "***"):
  // no connection, an unsupported scheme, a header field that cannot be
  // carried (the cause names the field, never its value: "invalid header
  // field value for \"Authorization\""), the redirect rules above. No
  // overall time limit; nothing is retried.
  base::StatusOr<Response> Get(std::string_view url,
                               const Headers& headers) const;

 private:
  std::shared_ptr<Transport> transport_;
  ClientOptions options_;
};

// A Client on the libcurl transport (see curl_transport.h) with its default
// settings. libcurl is loaded on the first request, not here, so this
// cannot fail; a missing libcurl fails each request.
Client NewClient(ClientOptions options = {});

}  // namespace http

#endif  // TPLFORGE_HTTP_CLIENT_H_
