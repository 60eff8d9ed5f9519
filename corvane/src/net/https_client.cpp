// libcurl behind the program's HTTPS requests.
#include "net/https_client.hpp"

#include <curl/curl.h>

#include <mutex>

#ifndef CURL_WRITEFUNC_ERROR
#define CURL_WRITEFUNC_ERROR 0xFFFFFFFF
#endif

namespace corvane::net {
namespace {

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void global_init() {
  static std::once_flag ready;
  std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* curl = nullptr;
  BodySink* sink = nullptr;
  bool started = false;
  std::string failure;  // why the transfer was stopped from here
};

// The status of a response whose body begins; false (and the reason kept)
// when the body is not wanted.
bool start_body(Transfer& t) {
  t.started = true;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    t.failure = "the server answered " + std::to_string(status);
    return false;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::optional<std::uint64_t> announced;
  if (length >= 0) announced = static_cast<std::uint64_t>(length);
  if (t.sink->started && !t.sink->started(status, announced)) {
    t.failure = t.sink->stop_reason.empty() ? "the download was stopped" : t.sink->stop_reason;
    return false;
  }
  return true;
}

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (!t.started && !start_body(t)) return CURL_WRITEFUNC_ERROR;
  if (bytes == 0) return 0;
  if (t.sink->chunk && !t.sink->chunk(std::string_view(data, bytes))) {
    t.failure = t.sink->stop_reason.empty() ? "the download was stopped" : t.sink->stop_reason;
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

void common_options(CURL* curl, const std::string& url, const HttpsOptions& options, char* error_buffer) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.test_ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.test_ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeout_ms);
  if (options.stall_seconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  }
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "corvane-native");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
}

std::string failure_text(CURLcode code, const char* error_buffer) {
  std::string text = curl_easy_strerror(code);
  if (error_buffer[0] != '\0') text.append(": ").append(error_buffer);
  return text;
}

}  // namespace

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  const char first = url[kScheme.size()];
  return first != '/' && first != '?' && first != '#' && first != '@';
}

HttpsClient::HttpsClient() {
  global_init();
  curl_ = curl_easy_init();
}

HttpsClient::~HttpsClient() {
  if (curl_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

namespace {

// One request on the handle, reset first: the shared options, the caller's
// headers, the method's own options (`set_up`), then the transfer.
template <class SetUp>
CURLcode perform(CURL* curl, const std::string& url, const HttpsOptions& options, char* error_buffer,
                 SetUp&& set_up) {
  curl_easy_reset(curl);
  common_options(curl, url, options, error_buffer);
  curl_slist* headers = nullptr;
  for (const auto& header : options.headers) headers = curl_slist_append(headers, header.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  set_up();
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  curl_slist_free_all(headers);
  return code;
}

}  // namespace

trovine::Result<long, std::string> HttpsClient::post(const std::string& url, std::string_view body,
                                                     const HttpsOptions& options) {
  auto* curl = static_cast<CURL*>(curl_);
  if (curl == nullptr) return trovine::unexpected(std::string("the HTTP client couldn't start"));
  char error_buffer[CURL_ERROR_SIZE] = {};
  const CURLcode code = perform(curl, url, options, error_buffer, [&] {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
  });
  if (code != CURLE_OK) return trovine::unexpected(failure_text(code, error_buffer));
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

trovine::Result<long, std::string> HttpsClient::get(const std::string& url, BodySink& sink,
                                                    const HttpsOptions& options) {
  auto* curl = static_cast<CURL*>(curl_);
  if (curl == nullptr) return trovine::unexpected(std::string("the HTTP client couldn't start"));
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer{curl, &sink, false, {}};
  const CURLcode code = perform(curl, url, options, error_buffer, [&] {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  });
  if (!transfer.failure.empty()) return trovine::unexpected(transfer.failure);
  if (code != CURLE_OK) return trovine::unexpected(failure_text(code, error_buffer));
  // A response without a body (204, or an empty 200) starts here.
  if (!transfer.started && !start_body(transfer)) return trovine::unexpected(transfer.failure);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace corvane::net
