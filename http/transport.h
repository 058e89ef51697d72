// One request and its answer, without redirects: the seam between the
// redirect-following Client and the library that speaks HTTP.
#ifndef TPLFORGE_HTTP_TRANSPORT_H_
#define TPLFORGE_HTTP_TRANSPORT_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/input_stream.h"
#include "base/status.h"
#include "http/headers.h"

namespace http {

// Scheme, host and port of an address, the unit by which credentials are
// scoped. Scheme and host are lower case; the port is the effective one
// (80 for "http", 443 for "https" when the address names none).
struct Origin {
  std::string scheme;
  std::string host;
  uint16_t port = 0;

  bool operator==(const Origin&) const = default;
};

// The origin of an absolute "http" or "https" address; nullopt for any
// other scheme or for text that is no absolute address.
std::optional<Origin> OriginOf(std::string_view url);

// An answer: its head is complete, its body is read on demand.
struct Response {
  int status = 0;
  std::string url;  // the address that gave this answer (after redirects)
  Headers headers;
  // The body, streamed from the connection: read forward once; a
  // connection that breaks off fails a Read with the library's text.
  // Dropping the Response closes the connection.
  std::unique_ptr<base::InputStream> body;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Sends one GET for `url` (of origin `origin`) with exactly `headers` plus
  // what the library adds by itself (Host, connection handling), and returns
  // as soon as the answer's head has arrived; redirects are not followed.
  // A failure carries the cause alone ("Could not resolve host: x"); the
  // Client puts "Get URL: " before it. `Response::url` is left empty.
  virtual base::StatusOr<Response> RoundTrip(const std::string& url,
                                             const Origin& origin,
                                             const Headers& headers) = 0;
};

}  // namespace http

#endif  // TPLFORGE_HTTP_TRANSPORT_H_
