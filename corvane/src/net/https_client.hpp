#pragma once
// HTTPS requests with libcurl for the program's own services (the crash
// service, the update server). Only https is spoken, also after a redirect;
// peer and host are always verified against the system's CA bundle (or a CA
// file that a test names); SSL_VERIFY and the like are not read.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trovine/result.hpp"

namespace corvane::net {

struct HttpsOptions {
  // A CA file trusted instead of the system's bundle; set only by tests.
  std::string test_ca_file;
  long connect_timeout_ms = 10000;
  // The whole request; 0: no limit (downloads, which the stall limit guards).
  long timeout_ms = 30000;
  // A transfer slower than 1 byte a second for this long is given up.
  long stall_seconds = 60;
  // Redirects are followed only when asked for, and only to https addresses.
  bool follow_redirects = false;
  std::vector<std::string> headers;  // "Name: value"
};

// The body of a GET as it arrives. `started` is called once, when the
// response's body begins (or when the response had none), with the 2xx
// status and the announced length (none when the server sent none);
// `chunk` for each piece of the body. Either returning false stops the
// transfer, and the request then fails with `stop_reason` when set.
struct BodySink {
  std::function<bool(long status, std::optional<std::uint64_t> content_length)> started;
  std::function<bool(std::string_view chunk)> chunk;
  std::string stop_reason;
};

// True for an "https://" address with a host.
bool is_https_url(std::string_view url);

// One connection's worth of requests on the calling thread; reused between
// requests when the server keeps the connection. Not for two threads at once.
class HttpsClient {
 public:
  HttpsClient();
  ~HttpsClient();
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  // Posts `body`; answers the status the server sent (any status), or the
  // transfer's failure text. The answer's body is discarded.
  trovine::Result<long, std::string> post(const std::string& url, std::string_view body,
                                          const HttpsOptions& options);

  // Gets `url` into `sink`. A status outside 2xx fails with "the server
  // answered {status}" before any body reaches the sink; 204 reaches it as a
  // start with no chunks.
  trovine::Result<long, std::string> get(const std::string& url, BodySink& sink, const HttpsOptions& options);

 private:
  void* curl_;
};

}  // namespace corvane::net
