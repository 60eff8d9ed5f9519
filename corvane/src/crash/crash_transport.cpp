// The HTTPS transport of the crash-report client: a bounded queue and one
// thread that posts each envelope with libcurl. Peer and host are always
// verified (SSL_VERIFY and the like are not read), only https is spoken and
// redirects are not followed.
#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "corvane/crash/crash_client.hpp"

namespace corvane::crash {
namespace {

std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

class HttpsTransport final : public Transport {
 public:
  HttpsTransport(const Dsn& dsn, const ClientOptions& options)
      : url_(dsn.envelope_url()),
        auth_("X-Sentry-Auth: " + dsn.auth_header()),
        ca_file_(options.test_ca_file),
        limit_(options.queue_limit == 0 ? 1 : options.queue_limit) {
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    thread_ = std::thread([this] { run(); });
  }

  ~HttpsTransport() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  bool send(std::string envelope) override { return enqueue({std::move(envelope), nullptr}); }

  bool deliver(std::string envelope, std::chrono::milliseconds timeout) override {
    auto accepted = std::make_shared<std::promise<bool>>();
    auto answer = accepted->get_future();
    if (!enqueue({std::move(envelope), std::move(accepted)})) return false;
    if (answer.wait_for(timeout) != std::future_status::ready) return false;
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return false;  // the transport shut down first
    }
  }

  bool flush(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return queue_.empty() && !busy_; });
  }

  bool alive() const override {
    std::lock_guard lock(mutex_);
    return !stopping_;
  }

 private:
  struct Pending {
    std::string envelope;
    std::shared_ptr<std::promise<bool>> accepted;  // null: nobody waits
  };

  bool enqueue(Pending pending) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || queue_.size() >= limit_) return false;
      queue_.push_back(std::move(pending));
    }
    wake_.notify_all();
    return true;
  }

  void run() {
    CURL* curl = curl_easy_init();
    for (;;) {
      Pending pending;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) break;
        pending = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
      }
      const bool accepted = curl != nullptr && post(curl, pending.envelope);
      if (pending.accepted) pending.accepted->set_value(accepted);
      {
        std::lock_guard lock(mutex_);
        busy_ = false;
      }
      idle_.notify_all();
    }
    if (curl != nullptr) curl_easy_cleanup(curl);
    idle_.notify_all();
  }

  // One attempt; a failure loses the envelope (the service may be away).
  // True when the service answered with a 2xx status.
  bool post(CURL* curl, const std::string& envelope) {
    curl_easy_reset(curl);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/x-sentry-envelope");
    headers = curl_slist_append(headers, auth_.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca_file_.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file_.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, envelope.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(envelope.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard_body);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "corvane-native");
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    return code == CURLE_OK && status >= 200 && status < 300;
  }

  const std::string url_;
  const std::string auth_;
  const std::string ca_file_;
  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Pending> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Transport> make_https_transport(const Dsn& dsn, const ClientOptions& options) {
  return std::make_unique<HttpsTransport>(dsn, options);
}

}  // namespace corvane::crash
