#include "http/client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "http/curl_transport.h"
#include "http/test_server.h"

namespace http {
namespace {

std::string Body(Response& resp) {
  auto all = base::ReadAll(*resp.body);
  return all.ok() ? *all : "error: " + all.status().message();
}

// A port on 127.0.0.1 on which nothing listens.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(HttpClientTest, ReturnsStatusHeadersAndBody) {
  httplib::Headers seen;
  TestServer srv([&](httplib::Server& s) {
    s.Get("/hello", [&](const httplib::Request& req, httplib::Response& res) {
      seen = req.headers;
      res.status = 203;
      res.headers.emplace("X-Twice", "first");
      res.headers.emplace("X-Twice", "second");
      res.set_content("hi there", "text/plain");
    });
  });
  Headers h;
  h.Add("X-Custom", "  spaced ");
  auto resp = NewClient().Get(srv.url("/hello"), h);
  ASSERT_TRUE(resp.ok()) << resp.status().message();
  EXPECT_EQ(resp->status, 203);
  EXPECT_EQ(resp->url, srv.url("/hello"));
  ASSERT_NE(resp->headers.Get("x-twice"), nullptr);
  EXPECT_EQ(*resp->headers.Get("x-twice"), "first");
  EXPECT_EQ(*resp->headers.Get("CONTENT-TYPE"), "text/plain");
  EXPECT_EQ(resp->headers.Get("Location"), nullptr);
  EXPECT_EQ(Body(*resp), "hi there");

  EXPECT_EQ(seen.find("User-Agent")->second, "tplforge/1");
  EXPECT_EQ(seen.count("Accept"), 0u);  // libcurl's default stays off
  EXPECT_EQ(seen.count("Authorization"), 0u);
  EXPECT_EQ(seen.find("X-Custom")->second, "spaced");
}

TEST(HttpClientTest, CallerUserAgentWins) {
  std::string ua;
  TestServer srv([&](httplib::Server& s) {
    s.Get("/", [&](const httplib::Request& req, httplib::Response& res) {
      ua = req.get_header_value("User-Agent");
      res.set_content("", "text/plain");
    });
  });
  Headers h;
  h.Add("user-agent", "other/2");
  ASSERT_TRUE(NewClient().Get(srv.url(), h).ok());
  EXPECT_EQ(ua, "other/2");
}

// /r/N answers a redirect to /r/N+1 with the status that cycles through the
// redirect statuses; /r/LIMIT answers 200.
TEST(HttpClientTest, FollowsNineRedirectsAndStopsAtTheTenth) {
  std::atomic<int> limit{0};
  TestServer srv([&](httplib::Server& s) {
    s.Get(R"(/r/(\d+))", [&](const httplib::Request& req,
                             httplib::Response& res) {
      int n = std::stoi(req.matches[1]);
      if (n == limit) {
        res.set_content("end " + std::to_string(n), "text/plain");
        return;
      }
      static const int kStatuses[] = {301, 302, 303, 307, 308};
      res.status = kStatuses[n % 5];
      res.set_header("Location", "/r/" + std::to_string(n + 1));
    });
  });
  Client client = NewClient();
  limit = 9;
  auto ok = client.Get(srv.url("/r/0"), {});
  ASSERT_TRUE(ok.ok()) << ok.status().message();
  EXPECT_EQ(ok->status, 200);
  EXPECT_EQ(ok->url, srv.url("/r/9"));
  EXPECT_EQ(Body(*ok), "end 9");

  limit = 10;
  auto stopped = client.Get(srv.url("/r/0"), {});
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.status().message(),
            "Get /r/10: stopped after 10 redirects");
}

TEST(HttpClientTest, RedirectRules) {
  TestServer other([](httplib::Server& s) {
    s.Get("/there", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("other", "text/plain");
    });
  });
  TestServer srv([&](httplib::Server& s) {
    s.Get(R"(/(\d+)/(.*))", [&](const httplib::Request& req,
                                httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      std::string loc = req.matches[2];
      if (loc == "-") return;
      if (loc == "other") loc = other.url("/there");
      res.set_header("Location", loc);
    });
    s.Get(R"(/a/(.*))", [](const httplib::Request& req,
                           httplib::Response& res) {
      res.set_content("at " + req.path + " q=" +
                          req.get_param_value("x"), "text/plain");
    });
  });
  struct {
    std::string path;
    std::string result;  // status and body, or the error
  } cases[] = {
      {"/302/other", "200 other"},
      {"/301/..%2Fa%2Fb%3Fx%3D1", "200 at /a/b q=1"},  // "../a/b?x=1"
      {"/303/%2Fa%2Fabs", "200 at /a/abs q="},
      {"/307/other", "200 other"},
      {"/308/other", "200 other"},
      // 307 and 308 without a Location are answers, not redirects.
      {"/307/-", "307 "},
      {"/308/-", "308 "},
      {"/301/-", "error: Get " + srv.url("/301/-") +
                     ": 301 response missing Location header"},
      {"/303/-", "error: Get " + srv.url("/303/-") +
                     ": 303 response missing Location header"},
      {"/302/http%3A%2F%2F%5Bbad", "error: Get " +
                                       srv.url("/302/http%3A%2F%2F%5Bbad") +
                                       ": failed to parse Location header "
                                       "\"http://[bad\""},
      {"/302/ftp%3A%2F%2Fx%2Ff",
       "error: Get ftp://x/f: unsupported protocol scheme \"ftp\""},
      {"/300/other", "300 "},
      {"/304/other", "304 "},
  };
  Client client = NewClient();
  for (const auto& c : cases) {
    auto resp = client.Get(srv.url(c.path), {});
    std::string got = resp.ok() ? std::to_string(resp->status) + " " +
                                      Body(*resp)
                                : "error: " + resp.status().message();
    EXPECT_EQ(got, c.result) << c.path;
  }
}

TEST(HttpClientTest, HookScopesAFieldToOneOrigin) {
  std::mutex mu;
  std::vector<std::string> auth_seen;  // "server path auth"
  auto record = [&](const std::string& who) {
    return [&, who](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu);
      auth_seen.push_back(who + " " + req.path + " " +
                          req.get_header_value("Authorization"));
      res.set_content("", "text/plain");
    };
  };
  TestServer other([&](httplib::Server& s) { s.Get("/end", record("other")); });
  TestServer api([&](httplib::Server& s) {
    s.Get("/start", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu);
      auth_seen.push_back("api /start " + req.get_header_value("Authorization"));
      res.set_redirect("/again");
    });
    s.Get("/again", [&](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu);
      auth_seen.push_back("api /again " + req.get_header_value("Authorization"));
      res.set_redirect(other.url("/end"));
    });
  });
  Origin root = *OriginOf(api.url());
  std::vector<std::string> origins;
  ClientOptions opts;
  opts.on_request = [&](const Origin& target, Headers& h) {
    origins.push_back(target.scheme + " " + target.host + " " +
                      std::to_string(target.port));
    if (target == root) h.Add("Authorization", "Bearer t0k");
  };
  auto resp = NewClient(opts).Get(api.url("/start"), {});
  ASSERT_TRUE(resp.ok()) << resp.status().message();
  EXPECT_EQ(auth_seen, (std::vector<std::string>{
                           "api /start Bearer t0k", "api /again Bearer t0k",
                           "other /end "}));
  std::string host = "http 127.0.0.1 ";
  EXPECT_EQ(origins, (std::vector<std::string>{
                         host + std::to_string(api.port()),
                         host + std::to_string(api.port()),
                         host + std::to_string(other.port())}));
}

TEST(HttpClientTest, OriginOf) {
  EXPECT_EQ(*OriginOf("https://API.github.com/x"),
            (Origin{"https", "api.github.com", 443}));
  EXPECT_EQ(*OriginOf("HTTP://h:8080"), (Origin{"http", "h", 8080}));
  EXPECT_EQ(*OriginOf("https://h:443/"), *OriginOf("https://h/"));
  EXPECT_EQ(*OriginOf("http://[::1]:81/"), (Origin{"http", "[::1]", 81}));
  EXPECT_FALSE(OriginOf("ftp://h/").has_value());
  EXPECT_FALSE(OriginOf("/relative").has_value());
  EXPECT_FALSE(OriginOf("http://h:99999/").has_value());
}

// Records the requests and answers each with the next scripted answer.
class FakeTransport : public Transport {
 public:
  struct Answer {
    int status;
    std::string location;
  };
  explicit FakeTransport(std::vector<Answer> answers)
      : answers_(std::move(answers)) {}
  base::StatusOr<Response> RoundTrip(const std::string& url, const Origin&,
                                     const Headers&) override {
    urls.push_back(url);
    Response r;
    Answer a = answers_.at(urls.size() - 1);
    r.status = a.status;
    if (!a.location.empty()) r.headers.Add("Location", a.location);
    r.body = std::make_unique<base::StringInputStream>("");
    return r;
  }
  std::vector<std::string> urls;

 private:
  std::vector<Answer> answers_;
};

TEST(HttpClientTest, CanRefuseRedirectFromHttpsToHttp) {
  struct {
    bool refuse;
    std::string location;
    std::string result;
  } cases[] = {
      {true, "http://cdn.example/f", "error: Get http://cdn.example/f: "
                                     "redirect from https to http refused"},
      {false, "http://cdn.example/f", "200 http://cdn.example/f"},
      {true, "https://cdn.example/f", "200 https://cdn.example/f"},
  };
  for (const auto& c : cases) {
    auto fake = std::make_shared<FakeTransport>(
        std::vector<FakeTransport::Answer>{{302, c.location}, {200, ""}});
    ClientOptions opts;
    opts.refuse_https_to_http = c.refuse;
    auto resp = Client(fake, opts).Get("https://example.com/a", {});
    std::string got = resp.ok() ? std::to_string(resp->status) + " " + resp->url
                                : "error: " + resp.status().message();
    EXPECT_EQ(got, c.result);
  }
}

TEST(HttpClientTest, HeaderThatCannotBeCarriedIsNeverSent) {
  std::atomic<int> requests{0};
  TestServer srv([&](httplib::Server& s) {
    s.Get("/", [&](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content("", "text/plain");
    });
  });
  const char* tokens[] = {"abc\r\nX-Injected: 1", "abc\n", "a\x01", "a\x7f"};
  for (const char* token : tokens) {
    ClientOptions opts;
    opts.on_request = [&](const Origin&, Headers& h) {
      h.Add("Authorization", std::string("Bearer ") + token);
    };
    auto resp = NewClient(opts).Get(srv.url(), {});
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.status().message(),
              "Get " + srv.url() +
                  ": invalid header field value for \"Authorization\"");
  }
  Headers bad_name;
  bad_name.Add("Bad Name", "x");
  auto resp = NewClient().Get(srv.url(), bad_name);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.status().message(),
            "Get " + srv.url() + ": invalid header field name \"Bad Name\"");
  EXPECT_EQ(requests, 0);
}

TEST(HttpClientTest, TransportFailures) {
  std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
  auto refused = NewClient().Get(closed + "/x", {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().message().rfind("Get " + closed +
                                             "/x: Failed to connect", 0),
            0u)
      << refused.status().message();

  auto with_password =
      NewClient().Get("http://me:secret@127.0.0.1:1/x", {});
  ASSERT_FALSE(with_password.ok());
  EXPECT_EQ(with_password.status().message().rfind(
                "Get http://me:***@127.0.0.1:1/x: ", 0),
            0u)
      << with_password.status().message();

  struct {
    std::string url;
    std::string error;
  } cases[] = {
      {"ftp://example.com/f",
       "Get ftp://example.com/f: unsupported protocol scheme \"ftp\""},
      {"not a url", "Get not a url: invalid URL"},
      {"http:///path", "Get http:///path: no Host in request URL"},
  };
  for (const auto& c : cases) {
    auto resp = NewClient().Get(c.url, {});
    ASSERT_FALSE(resp.ok()) << c.url;
    EXPECT_EQ(resp.status().message(), c.error);
  }
}

TEST(HttpClientTest, MissingLibcurlFailsTheRequest) {
  CurlOptions opts;
  opts.library = "libcurl-missing.so.4";
  Client client(NewCurlTransport(opts), {});
  auto resp = client.Get("http://127.0.0.1:1/", {});
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.status().message(),
            "Get http://127.0.0.1:1/: cannot load libcurl: "
            "libcurl-missing.so.4: cannot open shared object file: No such "
            "file or directory");
}

TEST(HttpClientTest, BodyThatBreaksOffFailsTheRead) {
  TestServer srv([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(
          1000, "application/octet-stream",
          [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0) return false;  // drop the connection
            sink.write(std::string(100, 'x').data(), 100);
            return true;
          });
    });
  });
  auto resp = NewClient().Get(srv.url(), {});
  ASSERT_TRUE(resp.ok()) << resp.status().message();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(Body(*resp),
            "error: transfer closed with 900 bytes remaining to read");
  // Failure is sticky.
  char c;
  EXPECT_FALSE(resp->body->Read(&c, 1).ok());
}

TEST(HttpClientTest, HugeBodyIsStreamedOnDemand) {
  constexpr size_t kTotal = size_t{128} << 20;
  constexpr size_t kChunk = 64 * 1024;
  std::atomic<size_t> produced{0};
  TestServer srv([&](httplib::Server& s) {
    s.Get("/", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/octet-stream",
          [&](size_t offset, httplib::DataSink& sink) {
            if (offset >= kTotal) {
              sink.done();
              return true;
            }
            std::string chunk(kChunk, static_cast<char>('a' + offset / kChunk % 26));
            if (!sink.write(chunk.data(), chunk.size())) return false;
            produced += kChunk;
            return true;
          });
    });
  });
  auto resp = NewClient().Get(srv.url(), {});
  ASSERT_TRUE(resp.ok()) << resp.status().message();
  char buf[64 * 1024];
  auto n = resp->body->Read(buf, 10);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 10u);
  EXPECT_EQ(std::string(buf, 10), "aaaaaaaaaa");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The server is held back by the paused transfer and the socket buffers.
  EXPECT_LT(produced.load(), kTotal / 4);
  size_t total = 10;
  bool pattern_ok = true;
  for (;;) {
    auto got = resp->body->Read(buf, sizeof buf);
    ASSERT_TRUE(got.ok()) << got.status().message();
    if (*got == 0) break;
    for (size_t i = 0; i < *got; i += 4096) {
      size_t at = total + i;
      pattern_ok &= buf[i] == static_cast<char>('a' + at / kChunk % 26);
    }
    total += *got;
  }
  EXPECT_EQ(total, kTotal);
  EXPECT_TRUE(pattern_ok);
}

TEST(HttpClientTest, TlsHandshakeIsBounded) {
  // A socket that accepts connections (in the kernel) and never speaks.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

  CurlOptions opts;
  opts.tls_handshake_timeout = std::chrono::milliseconds(300);
  Client client(NewCurlTransport(opts), {});
  auto start = std::chrono::steady_clock::now();
  auto resp = client.Get(url, {});
  auto took = std::chrono::steady_clock::now() - start;
  close(fd);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.status().message(), "Get " + url + ": TLS handshake timeout");
  EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(HttpClientTest, UntrustedCertificateFailsTheRequest) {
  std::atomic<int> requests{0};
  std::string dir = TPLFORGE_SOURCE_DIR "/http/testdata/";
  TestServer srv(
      [&](httplib::Server& s) {
        s.Get("/", [&](const httplib::Request&, httplib::Response& res) {
          ++requests;
          res.set_content("secret", "text/plain");
        });
      },
      dir + "self_signed.crt", dir + "self_signed.key");
  auto resp = NewClient().Get(srv.url(), {});
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.status().message(),
            "Get " + srv.url() +
                ": SSL certificate problem: self-signed certificate");
  EXPECT_EQ(requests, 0);
}

TEST(HttpClientTest, ProxyComesFromTheEnvironment) {
  std::string target, host;
  TestServer proxy([&](httplib::Server& s) {
    s.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
      target = req.target;
      host = req.get_header_value("Host");
      res.set_content("via proxy", "text/plain");
    });
  });
  TestServer direct([](httplib::Server& s) {
    s.Get(".*", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("direct", "text/plain");
    });
  });
  std::string port = direct.url().substr(direct.url().rfind(':'));
  struct {
    std::string url;
    std::string body;  // "via proxy" or "direct"
  } cases[] = {
      {"http://example.invalid/p", "via proxy"},
      // Only loopback addresses and "localhost" bypass the proxy; a name
      // that merely begins like one is an ordinary host.
      {"http://127.example.invalid/p", "via proxy"},
      {"http://127.0.0.1" + port + "/p", "direct"},
      {"http://localhost" + port + "/p", "direct"},
  };
  setenv("http_proxy", proxy.url().c_str(), 1);
  for (const auto& c : cases) {
    target.clear();
    auto resp = NewClient().Get(c.url, {});
    ASSERT_TRUE(resp.ok()) << c.url << ": " << resp.status().message();
    EXPECT_EQ(Body(*resp), c.body) << c.url;
    if (c.body == "via proxy") {
      EXPECT_EQ(target, c.url);
      EXPECT_EQ(host, c.url.substr(7, c.url.find('/', 7) - 7));
    }
  }
  unsetenv("http_proxy");
}

}  // namespace
}  // namespace http
