// The Transport that speaks HTTP and HTTPS through libcurl.
//
// libcurl is opened with dlopen on the first request, so that the program
// neither links it nor pays for loading it on runs that send no request; a
// library that cannot be loaded fails that request with "cannot load
// libcurl: REASON".
//
// Settings of every request: certificates are verified against the
// system's trusted roots; proxies come from the environment as libcurl
// reads it (http_proxy, https_proxy or HTTPS_PROXY, all_proxy, no_proxy or
// NO_PROXY), except that loopback hosts (localhost, 127.0.0.0/8, [::1]) are
// always reached directly; only "http" and "https" are spoken; redirects
// are not followed (the Client does that); the body is passed on as sent,
// with no content decoding. There is no overall time limit.
#ifndef TPLFORGE_HTTP_CURL_TRANSPORT_H_
#define TPLFORGE_HTTP_CURL_TRANSPORT_H_

#include <chrono>
#include <memory>
#include <string>

#include "http/transport.h"

namespace http {

struct CurlOptions {
  std::string library = "libcurl.so.4";
  // Bound on name resolution and the TCP connection.
  std::chrono::milliseconds connect_timeout{30000};
  // Bound on the TLS handshake of an "https" request, counted from the
  // moment the TCP connection (to the proxy, when one is used) stands.
  std::chrono::milliseconds tls_handshake_timeout{10000};
};

std::shared_ptr<Transport> NewCurlTransport(CurlOptions options = {});

}  // namespace http

#endif  // TPLFORGE_HTTP_CURL_TRANSPORT_H_
