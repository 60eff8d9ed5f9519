#include "shell/async_runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "corvane/crash/crash_client.hpp"

namespace corvane::shell {
namespace {

// A pool of detached threads that grows up to a bound while jobs wait and
// shrinks again when its threads stay idle.
class ThreadPool {
 public:
  ThreadPool(std::size_t max_threads, std::chrono::seconds idle_time)
      : max_threads_(max_threads), idle_time_(idle_time) {}

  // Queues `job`; the system's error when no thread exists and none can be
  // started (the job is then not queued).
  trovine::Result<void, std::string> submit(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    // Every waiting job gets a thread of its own while the bound allows:
    // an idle thread when there is one for it, else a new one.
    if (idle_ > 0) wake_.notify_one();
    if (idle_ >= jobs_.size() || threads_ >= max_threads_) return {};
    try {
      std::thread([this] { worker(); }).detach();
      ++threads_;
    } catch (const std::system_error& error) {
      if (threads_ == 0) {
        jobs_.pop_back();
        return trovine::unexpected(std::string("couldn't start a thread: ") + error.what());
      }
      // The running threads will take the job.
    }
    return {};
  }

 private:
  void worker() {
    std::unique_lock lock(mutex_);
    while (true) {
      if (jobs_.empty()) {
        ++idle_;
        const bool woke = wake_.wait_for(lock, idle_time_, [this] { return !jobs_.empty(); });
        --idle_;
        if (!woke) {
          --threads_;
          return;
        }
      }
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      // Jobs catch their own exceptions; this guards the pool's thread.
      try {
        job();
      } catch (...) {
        crash::capture_current_exception("worker thread");
      }
      job = nullptr;
      lock.lock();
    }
  }

  const std::size_t max_threads_;
  const std::chrono::seconds idle_time_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

// Both pools are made once and never destroyed: detached threads may still
// use them while the process ends.
ThreadPool& task_pool() {
  static ThreadPool* pool = new ThreadPool(4, std::chrono::seconds(10));
  return *pool;
}

ThreadPool& blocking_pool() {
  static ThreadPool* pool = new ThreadPool(64, std::chrono::seconds(10));
  return *pool;
}

std::string exception_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("the job threw: ") + e.what();
  } catch (...) {
    return "the job threw an unknown exception";
  }
}

// The outcome of a blocking job: its result, or the failure of the job itself.
struct JobOutcome {
  std::optional<WorkResult> result;
  std::string failure;
};

void finish(Answer& answer, JobOutcome& outcome) {
  if (!outcome.result) {
    answer.reject(background_failure(outcome.failure));
    return;
  }
  if (!*outcome.result) {
    answer.reject(std::move(*outcome.result).error());
    return;
  }
  try {
    const Serializer& serialize = **outcome.result;
    answer.resolve(serialize ? serialize() : std::string("null"));
  } catch (...) {
    answer.reject(background_failure("couldn't serialize the result: " + exception_text(std::current_exception())));
  }
}

}  // namespace

Answer::Answer(std::unique_ptr<ReplyChannel> reply) : reply_(std::move(reply)) {}

Answer::~Answer() {
  if (auto reply = take()) reply->reject(background_failure("the task ended without an answer"));
}

std::unique_ptr<ReplyChannel> Answer::take() {
  std::lock_guard lock(mutex_);
  return std::move(reply_);
}

void Answer::resolve(std::string json_text) {
  if (auto reply = take()) reply->resolve(std::move(json_text));
}

void Answer::reject(CommandError error) {
  if (auto reply = take()) reply->reject(std::move(error));
}

bool Answer::answered() const {
  std::lock_guard lock(mutex_);
  return reply_ == nullptr;
}

CommandError background_failure(const std::string& description) {
  return {ErrorKind::Internal, "background task failed: " + description};
}

void run_background(std::unique_ptr<ReplyChannel> reply, TaskStart start) {
  auto answer = std::make_shared<Answer>(std::move(reply));
  auto on_task = [answer, start = std::move(start)] {
    trovine::Result<BlockingWork, CommandError> work = trovine::unexpected(CommandError{});
    try {
      work = start();
    } catch (...) {
      crash::capture_current_exception("command task");
      answer->reject(background_failure(exception_text(std::current_exception())));
      return;
    }
    if (!work) {
      answer->reject(std::move(work).error());
      return;
    }
    auto on_blocking = [answer, work = std::move(*work)] {
      auto outcome = std::make_shared<JobOutcome>();
      try {
        outcome->result = work();
      } catch (...) {
        outcome->failure = exception_text(std::current_exception());
        crash::capture_current_exception("blocking job");
      }
      // Back on the task side for the serialization and the answer; when no
      // task thread can take it, answer from here rather than not at all.
      if (!task_pool().submit([answer, outcome] { finish(*answer, *outcome); })) finish(*answer, *outcome);
    };
    if (auto submitted = blocking_pool().submit(std::move(on_blocking)); !submitted) {
      answer->reject(background_failure(submitted.error()));
    }
  };
  if (auto posted = task_pool().submit(std::move(on_task)); !posted) {
    answer->reject(background_failure(posted.error()));
  }
}

}  // namespace corvane::shell
