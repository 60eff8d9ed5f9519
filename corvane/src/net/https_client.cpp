// libcurl behind the program's HTTPS requests, loaded by the first client.
#include "net/https_client.hpp"

#include "net/curl_library.hpp"

#ifndef CURL_WRITEFUNC_ERROR
// Fallback for a curl header without this macro. The value works because libcurl aborts a transfer
// when the write callback returns a count other than the one it was given.
#define CURL_WRITEFUNC_ERROR 0xFFFFFFFF
#endif

namespace corvane::net {
namespace {

// Claims the whole piece as taken, since a smaller count would make libcurl fail the request.
// Without a callback libcurl would print the body to standard output.
std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The library; only reached through a client whose handle was made, so
// loaded.
const CurlLibrary& lib() { return *curl_library(); }

// Asks curl_library again only for the reason it kept; the load isn't repeated. The reason is
// empty when the library loaded but easy_init gave no handle, and then the general text stands
// alone.
std::string start_failure() {
  std::string reason;
  curl_library(&reason);
  return reason.empty() ? "the HTTP client couldn't start" : "the HTTP client couldn't start: " + reason;
}

// What get shares with take_body through CURLOPT_WRITEDATA. It lives on get's stack for a single
// transfer.
struct Transfer {
  CURL* curl = nullptr;
  BodySink* sink = nullptr;
  bool started = false;
  std::string failure;  // why the transfer was stopped from here
};

// The status of a response whose body begins; false (and the reason kept)
// when the body is not wanted.
bool start_body(Transfer& t) {
  // Set before the checks, so that a refused body isn't started a second time by get after the
  // transfer.
  t.started = true;
  long status = 0;
  lib().easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  // Redirects that aren't followed end here too: a 302 with follow_redirects off fails with "the
  // server answered 302".
  if (status < 200 || status > 299) {
    t.failure = "the server answered " + std::to_string(status);
    return false;
  }
  // libcurl reports -1 for an unknown length, so 0 is a real announced length and is passed on.
  curl_off_t length = -1;
  lib().easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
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
  // Here 0 equals the count given, so libcurl goes on, and the sink never sees an empty chunk.
  if (bytes == 0) return 0;
  if (t.sink->chunk && !t.sink->chunk(std::string_view(data, bytes))) {
    t.failure = t.sink->stop_reason.empty() ? "the download was stopped" : t.sink->stop_reason;
    return CURL_WRITEFUNC_ERROR;
  }
  return bytes;
}

// Sets what post and get have in common. libcurl copies the string options, but it keeps the
// pointer to error_buffer, which must therefore outlive the transfer.
void common_options(CURL* curl, const std::string& url, const HttpsOptions& options, char* error_buffer) {
  lib().easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  lib().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  lib().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.follow_redirects ? 1L : 0L);
  lib().easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  lib().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // 2 makes libcurl match the certificate's name against the host; VERIFYPEER alone checks only
  // the chain of trust.
  lib().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.test_ca_file.empty()) lib().easy_setopt(curl, CURLOPT_CAINFO, options.test_ca_file.c_str());
  // Keeps libcurl from using signals for its timeouts, which would disturb a program with several
  // threads.
  lib().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
  lib().easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.timeout_ms);
  if (options.stall_seconds > 0) {
    lib().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  }
  lib().easy_setopt(curl, CURLOPT_USERAGENT, "corvane-native");
  lib().easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer);
}

// The buffer must start out empty: libcurl fills it only when it has details, and otherwise the
// general text for the code is all there is.
std::string failure_text(CURLcode code, const char* error_buffer) {
  std::string text = lib().easy_strerror(code);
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

// A failed load or a missing handle leaves curl_ null. The constructor doesn't report it; post and
// get do, with start_failure.
HttpsClient::HttpsClient() : curl_(nullptr) {
  if (const CurlLibrary* curl = curl_library()) curl_ = curl->easy_init();
}

HttpsClient::~HttpsClient() {
  if (curl_ != nullptr) lib().easy_cleanup(static_cast<CURL*>(curl_));
}

namespace {

// One request on the handle, reset first: the shared options, the caller's
// headers, the method's own options (`set_up`), then the transfer.
template <class SetUp>
CURLcode perform(CURL* curl, const std::string& url, const HttpsOptions& options, char* error_buffer,
                 SetUp&& set_up) {
  // Drops the previous request's options, including pointers into its stack frame, but keeps open
  // connections for reuse.
  lib().easy_reset(curl);
  common_options(curl, url, options, error_buffer);
  curl_slist* headers = nullptr;
  for (const auto& header : options.headers) headers = lib().slist_append(headers, header.c_str());
  lib().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  set_up();
  const CURLcode code = lib().easy_perform(curl);
  // The handle holds only a pointer to the list, so it is detached before the list is freed.
  lib().easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  lib().slist_free_all(headers);
  return code;
}

}  // namespace

trovine::Result<long, std::string> HttpsClient::post(const std::string& url, std::string_view body,
                                                     const HttpsOptions& options) {
  auto* curl = static_cast<CURL*>(curl_);
  if (curl == nullptr) return trovine::unexpected(start_failure());
  char error_buffer[CURL_ERROR_SIZE] = {};
  const CURLcode code = perform(curl, url, options, error_buffer, [&] {
    lib().easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl doesn't copy this body; it stays valid because easy_perform returns only when the
    // transfer is over. The size is set explicitly since a string_view needn't end in a null byte.
    lib().easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    lib().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    lib().easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
  });
  if (code != CURLE_OK) return trovine::unexpected(failure_text(code, error_buffer));
  long status = 0;
  lib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

trovine::Result<long, std::string> HttpsClient::get(const std::string& url, BodySink& sink,
                                                    const HttpsOptions& options) {
  auto* curl = static_cast<CURL*>(curl_);
  if (curl == nullptr) return trovine::unexpected(start_failure());
  char error_buffer[CURL_ERROR_SIZE] = {};
  Transfer transfer{curl, &sink, false, {}};
  const CURLcode code = perform(curl, url, options, error_buffer, [&] {
    lib().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    lib().easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
    lib().easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  });
  // Checked before the code: a stop from take_body also shows up as a libcurl write error, whose
  // text would hide the real reason.
  if (!transfer.failure.empty()) return trovine::unexpected(transfer.failure);
  if (code != CURLE_OK) return trovine::unexpected(failure_text(code, error_buffer));
  // A response without a body (204, or an empty 200) starts here.
  if (!transfer.started && !start_body(transfer)) return trovine::unexpected(transfer.failure);
  long status = 0;
  lib().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

}  // namespace corvane::net
