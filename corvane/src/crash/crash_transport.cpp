// The HTTPS transport of the crash-report client: a bounded queue and one
// thread that posts each envelope through the program's HTTPS client (peer
// and host always verified, https only, no redirects followed).

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "corvane/crash/crash_client.hpp"
#include "net/https_client.hpp"

namespace corvane::crash {
namespace {

// Hands envelopes from calling threads to one worker thread that posts them in order, one at a
// time. send and deliver both go through enqueue, which refuses work when the queue is full or the
// transport is stopping; deliver also waits on a promise that the worker fulfils. mutex_ guards
// the queue and the busy_ and stopping_ flags, wake_ rouses the worker, and idle_ rouses flush.
// Destruction waits for a post in progress but drops what is still queued.
class HttpsTransport final : public Transport {
 public:
  HttpsTransport(const Dsn& dsn, const ClientOptions& options)
      : url_(dsn.envelope_url()), limit_(options.queue_limit == 0 ? 1 : options.queue_limit) {
    request_.test_ca_file = options.test_ca_file;
    request_.headers = {"Content-Type: application/x-sentry-envelope", "X-Sentry-Auth: " + dsn.auth_header()};
    // Started last, because run reads url_, request_ and the queue as soon as it begins.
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
    // A timeout gives up the waiting, not the post: the envelope stays queued and may still be
    // accepted later.
    if (answer.wait_for(timeout) != std::future_status::ready) return false;
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return false;  // the transport shut down first
    }
  }

  bool flush(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the worker has already taken out the envelope it is posting,
    // so busy_ must be clear too.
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
    net::HttpsClient client;
    for (;;) {
      Pending pending;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Checked before the queue is touched, so leftover envelopes are not posted and their
        // promises break when queue_ is destroyed.
        if (stopping_) break;
        pending = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so flush cannot see an empty queue and an idle
        // worker in between.
        busy_ = true;
      }
      const bool accepted = post(client, pending.envelope);
      if (pending.accepted) pending.accepted->set_value(accepted);
      {
        std::lock_guard lock(mutex_);
        busy_ = false;
      }
      idle_.notify_all();
    }
    idle_.notify_all();
  }

  // One attempt; a failure loses the envelope (the service may be away).
  // True when the service answered with a 2xx status.
  bool post(net::HttpsClient& client, const std::string& envelope) {
    auto status = client.post(url_, envelope, request_);
    return status && *status >= 200 && *status < 300;
  }

  const std::string url_;
  net::HttpsOptions request_;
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
