// A local HTTP server for tests: cpp-httplib on 127.0.0.1, an ephemeral
// port, serving on its own thread from construction to destruction.
#ifndef TPLFORGE_HTTP_TEST_SERVER_H_
#define TPLFORGE_HTTP_TEST_SERVER_H_

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace http {

class TestServer {
 public:
  // `routes` registers the handlers before the server starts.
  explicit TestServer(const std::function<void(httplib::Server&)>& routes)
      : server_(std::make_unique<httplib::Server>()), scheme_("http") {
    Start(routes);
  }
  // An HTTPS server with the given certificate and key files.
  TestServer(const std::function<void(httplib::Server&)>& routes,
             const std::string& cert, const std::string& key)
      : server_(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str())),
        scheme_("https") {
    Start(routes);
  }
  ~TestServer() {
    // stop() only works once the accept loop runs.
    while (!server_->is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_->stop();
    thread_.join();
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or "https://...") followed by `path`.
  std::string url(const std::string& path = "/") const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Start(const std::function<void(httplib::Server&)>& routes) {
    routes(*server_);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace http

#endif  // TPLFORGE_HTTP_TEST_SERVER_H_
