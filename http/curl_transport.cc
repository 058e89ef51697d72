// The only file that knows libcurl. Its external interface is just
// NewCurlTransport.
//
// libcurl is reached through a table of function pointers filled by dlopen,
// so the executable does not depend on it at start-up. Each request runs on
// its own multi handle that we drive ourselves: the caller pulls the body,
// and a full buffer pauses the transfer, so a large download never sits in
// memory as a whole.
#include "http/curl_transport.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace http {
namespace {

// Bytes received but not yet read before the transfer is paused.
constexpr size_t kMaxBuffered = 256 * 1024;
// The size of libcurl's receive buffer, the largest piece of the body
// handed over at once.
constexpr long kReceiveBuffer = 256 * 1024;
// Longest wait for socket activity before the time bounds are checked again.
constexpr int kPollMillis = 100;

struct CurlApi {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  CURLcode (*easy_pause)(CURL*, int);
  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM*);
  CURLMcode (*multi_add_handle)(CURLM*, CURL*);
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
  CURLMcode (*multi_perform)(CURLM*, int*);
  CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd*, unsigned, int, int*);
  CURLMsg* (*multi_info_read)(CURLM*, int*);
  const char* (*multi_strerror)(CURLMcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

template <typename F>
bool Bind(void* lib, const char* name, F*& fn, std::string* missing) {
  fn = reinterpret_cast<F*>(dlsym(lib, name));
  if (fn == nullptr && missing->empty()) *missing = name;
  return fn != nullptr;
}

// Loads the library once per process; failures are not remembered, so a
// later request tries again. The library is never unloaded.
base::StatusOr<const CurlApi*> LoadCurl(const std::string& library) {
  static std::mutex mu;
  static std::map<std::string, CurlApi>* loaded = new std::map<std::string, CurlApi>;
  std::lock_guard<std::mutex> lock(mu);
  if (auto it = loaded->find(library); it != loaded->end()) return &it->second;

  void* lib = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    return base::Status::Error(std::string("cannot load libcurl: ") +
                               (why ? why : library.c_str()));
  }
  CurlApi api;
  std::string missing;
  Bind(lib, "curl_global_init", api.global_init, &missing);
  Bind(lib, "curl_easy_init", api.easy_init, &missing);
  Bind(lib, "curl_easy_cleanup", api.easy_cleanup, &missing);
  Bind(lib, "curl_easy_setopt", api.easy_setopt, &missing);
  Bind(lib, "curl_easy_getinfo", api.easy_getinfo, &missing);
  Bind(lib, "curl_easy_strerror", api.easy_strerror, &missing);
  Bind(lib, "curl_easy_pause", api.easy_pause, &missing);
  Bind(lib, "curl_multi_init", api.multi_init, &missing);
  Bind(lib, "curl_multi_cleanup", api.multi_cleanup, &missing);
  Bind(lib, "curl_multi_add_handle", api.multi_add_handle, &missing);
  Bind(lib, "curl_multi_remove_handle", api.multi_remove_handle, &missing);
  Bind(lib, "curl_multi_perform", api.multi_perform, &missing);
  Bind(lib, "curl_multi_poll", api.multi_poll, &missing);
  Bind(lib, "curl_multi_info_read", api.multi_info_read, &missing);
  Bind(lib, "curl_multi_strerror", api.multi_strerror, &missing);
  Bind(lib, "curl_slist_append", api.slist_append, &missing);
  Bind(lib, "curl_slist_free_all", api.slist_free_all, &missing);
  if (!missing.empty()) {
    return base::Status::Error("cannot load libcurl: " + library +
                               " lacks " + missing);
  }
  if (CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return base::Status::Error(std::string("cannot initialise libcurl: ") +
                               api.easy_strerror(rc));
  }
  return &loaded->emplace(library, api).first->second;
}

// Only addresses, and the one name, that cannot leave the machine: a name
// such as 127.example.com is an ordinary host and keeps the proxy.
bool IsLoopback(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  if (host.rfind("127.", 0) != 0) return false;
  for (char c : host) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

// One request from its start to the end of its body. Heap-allocated and
// never moved: libcurl holds pointers to it for the callbacks.
class Transfer {
 public:
  Transfer(const CurlApi* api, const CurlOptions& options)
      : api_(api), options_(options) {}

  ~Transfer() {
    if (multi_ != nullptr && easy_ != nullptr) {
      api_->multi_remove_handle(multi_, easy_);
    }
    if (easy_ != nullptr) api_->easy_cleanup(easy_);
    if (multi_ != nullptr) api_->multi_cleanup(multi_);
    if (header_list_ != nullptr) api_->slist_free_all(header_list_);
  }

  // Sets up the request and runs it until the head of the final answer
  // (not a 1xx one) has arrived or the transfer has failed.
  base::Status Start(const std::string& url, const Origin& origin,
                     const Headers& headers) {
    https_ = origin.scheme == "https";
    easy_ = api_->easy_init();
    multi_ = api_->multi_init();
    if (easy_ == nullptr || multi_ == nullptr) {
      return base::Status::Error("cannot initialise libcurl");
    }
    for (const auto& [name, value] : headers.fields()) {
      // "Name;" is libcurl's way to send a field with an empty value.
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      header_list_ = api_->slist_append(header_list_, line.c_str());
      if (header_list_ == nullptr) return base::Status::Error("out of memory");
    }
    if (headers.Get("Accept") == nullptr) {
      // Keep libcurl's own "Accept: */*" off the wire.
      header_list_ = api_->slist_append(header_list_, "Accept:");
    }
    errbuf_[0] = '\0';
    auto set = [this](CURLoption opt, auto value) {
      return api_->easy_setopt(easy_, opt, value);
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, errbuf_);
    set(CURLOPT_HTTPHEADER, header_list_);
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // libcurl's bound covers name resolution, TCP and TLS together; ours
    // below split it into the two separate bounds.
    set(CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>((options_.connect_timeout +
                           options_.tls_handshake_timeout)
                              .count()));
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    if (IsLoopback(origin.host)) set(CURLOPT_PROXY, "");
    set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    set(CURLOPT_HEADERDATA, this);
    // Larger pieces of the body per call: fewer callbacks, pauses and
    // copies on a fast connection.
    set(CURLOPT_BUFFERSIZE, kReceiveBuffer);
    set(CURLOPT_WRITEFUNCTION, &Transfer::OnData);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_SOCKOPTFUNCTION, &Transfer::OnSocket);
    set(CURLOPT_SOCKOPTDATA, this);
    set(CURLOPT_CLOSESOCKETFUNCTION, &Transfer::OnCloseSocket);
    set(CURLOPT_CLOSESOCKETDATA, this);
    if (CURLMcode mc = api_->multi_add_handle(multi_, easy_); mc != CURLM_OK) {
      return base::Status::Error(api_->multi_strerror(mc));
    }
    started_ = std::chrono::steady_clock::now();
    Pump([this] { return head_done_; });
    if (!head_done_) {
      return base::Status::Error(done_ ? Cause() : "connection closed");
    }
    long status = 0;
    api_->easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    status_ = static_cast<int>(status);
    return base::Status();
  }

  int status() const { return status_; }
  Headers TakeHeaders() { return std::move(headers_); }

  base::StatusOr<size_t> Read(char* buf, size_t n) {
    if (n == 0) return size_t{0};
    if (pos_ == buffer_.size()) {
      buffer_.clear();
      pos_ = 0;
      // With nothing held back, libcurl writes straight into the caller's
      // buffer, and only what does not fit there is kept in ours.
      direct_ = buf;
      direct_room_ = n;
      direct_filled_ = 0;
      if (paused_ && !done_) {
        paused_ = false;
        api_->easy_pause(easy_, CURLPAUSE_CONT);  // may deliver data at once
      }
      Pump([this] {
        return direct_filled_ > 0 || pos_ < buffer_.size() || paused_;
      });
      direct_ = nullptr;
      if (direct_filled_ > 0) return direct_filled_;
    }
    if (pos_ < buffer_.size()) {
      size_t k = std::min(n, buffer_.size() - pos_);
      buffer_.copy(buf, k, pos_);
      pos_ += k;
      return k;
    }
    if (done_ && !failed_) return size_t{0};
    return base::Status::Error(Cause());
  }

 private:
  // Drives the transfer until `enough()` or its end.
  template <typename Pred>
  void Pump(Pred enough) {
    while (!done_ && !enough()) {
      int running = 0;
      CURLMcode mc = api_->multi_perform(multi_, &running);
      if (mc != CURLM_OK) {
        Finish(CURLE_FAILED_INIT, api_->multi_strerror(mc));
        return;
      }
      int left = 0;
      while (CURLMsg* msg = api_->multi_info_read(multi_, &left)) {
        if (msg->msg == CURLMSG_DONE) Finish(msg->data.result, "");
      }
      if (done_ || enough()) return;
      if (!head_done_ && CheckTimeBounds()) return;
      api_->multi_poll(multi_, nullptr, 0, kPollMillis, nullptr);
    }
  }

  // Enforces the connect bound and the TLS handshake bound while no answer
  // has arrived; true when the transfer was ended. libcurl reports its
  // connect time only once TLS is done too, so the TCP connection is
  // recognised on the sockets themselves.
  bool CheckTimeBounds() {
    auto now = std::chrono::steady_clock::now();
    curl_off_t ready = 0;
    api_->easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &ready);
    if (ready != 0) return false;  // connected, TLS included
    bool tcp = std::any_of(sockets_.begin(), sockets_.end(), [](int fd) {
      sockaddr_storage peer;
      socklen_t len = sizeof peer;
      return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
    });
    if (!tcp) {
      if (now - started_ > options_.connect_timeout) {
        Finish(CURLE_OPERATION_TIMEDOUT, "connection timed out");
        return true;
      }
      return false;
    }
    if (!https_) return false;
    if (!tcp_connected_) {
      tcp_connected_ = true;
      connected_at_ = now;
    } else if (now - connected_at_ > options_.tls_handshake_timeout) {
      Finish(CURLE_OPERATION_TIMEDOUT, "TLS handshake timeout");
      return true;
    }
    return false;
  }

  void Finish(CURLcode result, const std::string& cause) {
    if (done_) return;
    done_ = true;
    failed_ = result != CURLE_OK;
    result_ = result;
    own_cause_ = cause;
  }

  std::string Cause() const {
    if (!own_cause_.empty()) return own_cause_;
    if (errbuf_[0] != '\0') return errbuf_;
    return api_->easy_strerror(result_);
  }

  static int OnSocket(void* self, curl_socket_t fd, curlsocktype) {
    static_cast<Transfer*>(self)->sockets_.push_back(fd);
    return CURL_SOCKOPT_OK;
  }

  static int OnCloseSocket(void* self, curl_socket_t fd) {
    auto& fds = static_cast<Transfer*>(self)->sockets_;
    fds.erase(std::remove(fds.begin(), fds.end(), fd), fds.end());
    return close(fd);
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    if (line.rfind("HTTP/", 0) == 0) {
      // A new answer head: an interim 1xx answer's fields do not count.
      t->headers_ = Headers();
      size_t space = line.find(' ');
      t->in_interim_ = space != std::string_view::npos &&
                       space + 1 < line.size() && line[space + 1] == '1';
    } else if (line.empty()) {
      if (!t->in_interim_) t->head_done_ = true;
    } else if (line[0] != ' ' && line[0] != '\t') {
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
          value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
          value.remove_suffix(1);
        t->headers_.Add(std::string(line.substr(0, colon)), std::string(value));
      }
    }
    return size * count;
  }

  static size_t OnData(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    t->head_done_ = true;
    size_t len = size * count;
    size_t taken = 0;
    if (t->direct_ != nullptr) {
      // Nothing is held back in buffer_ while the caller's buffer fills.
      taken = std::min(len, t->direct_room_ - t->direct_filled_);
      std::memcpy(t->direct_ + t->direct_filled_, data, taken);
      t->direct_filled_ += taken;
      if (taken == len) return len;
      // The caller's buffer is full. The rest of a piece of which some was
      // taken cannot be refused; it waits in buffer_, and so does all that
      // follows it.
      t->direct_ = nullptr;
    } else if (t->buffer_.size() - t->pos_ >= kMaxBuffered) {
      t->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;  // libcurl keeps this piece for later
    }
    t->buffer_.append(data + taken, len - taken);
    return len;
  }

  const CurlApi* api_;
  CurlOptions options_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* header_list_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE];
  bool https_ = false;

  std::chrono::steady_clock::time_point started_;
  std::vector<int> sockets_;  // open sockets of this transfer
  bool tcp_connected_ = false;
  std::chrono::steady_clock::time_point connected_at_;

  bool head_done_ = false;
  bool in_interim_ = false;
  int status_ = 0;
  Headers headers_;

  std::string buffer_;
  size_t pos_ = 0;
  bool paused_ = false;
  // The caller's buffer during a Read that found buffer_ empty.
  char* direct_ = nullptr;
  size_t direct_room_ = 0;
  size_t direct_filled_ = 0;

  bool done_ = false;
  bool failed_ = false;
  CURLcode result_ = CURLE_OK;
  std::string own_cause_;
};

class CurlBody : public base::InputStream {
 public:
  explicit CurlBody(std::unique_ptr<Transfer> t) : t_(std::move(t)) {}
  base::StatusOr<size_t> Read(char* buf, size_t n) override {
    return t_->Read(buf, n);
  }

 private:
  std::unique_ptr<Transfer> t_;
};

class CurlTransport : public Transport {
 public:
  explicit CurlTransport(CurlOptions options) : options_(std::move(options)) {}

  base::StatusOr<Response> RoundTrip(const std::string& url,
                                     const Origin& origin,
                                     const Headers& headers) override {
    auto api = LoadCurl(options_.library);
    if (!api.ok()) return api.status();
    auto t = std::make_unique<Transfer>(*api, options_);
    if (base::Status s = t->Start(url, origin, headers); !s.ok()) return s;
    Response resp;
    resp.status = t->status();
    resp.headers = t->TakeHeaders();
    resp.body = std::make_unique<CurlBody>(std::move(t));
    return resp;
  }

 private:
  CurlOptions options_;
};

}  // namespace

std::shared_ptr<Transport> NewCurlTransport(CurlOptions options) {
  return std::make_shared<CurlTransport>(std::move(options));
}

}  // namespace http
