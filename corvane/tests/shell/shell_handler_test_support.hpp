#pragma once
// A recording reply channel and a test application for the handler tests.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/shell/command_request.hpp"

namespace corvane::shell::testing {

// What a request was answered with; shared by the channel and the test.
struct RecordedAnswer {
  std::mutex mutex;
  std::condition_variable done;
  int answers = 0;
  bool ok = false;
  std::string text;
  ErrorKind kind = ErrorKind::Internal;  // of a rejection

  // Waits for the answer (a minute at most, so a lost answer fails the test
  // instead of hanging it).
  bool wait() {
    std::unique_lock lock(mutex);
    return done.wait_for(lock, std::chrono::minutes(1), [this] { return answers > 0; });
  }
  bool answered() {
    std::lock_guard lock(mutex);
    return answers > 0;
  }
};

class RecordingReply final : public ReplyChannel {
 public:
  explicit RecordingReply(std::shared_ptr<RecordedAnswer> answer) : answer_(std::move(answer)) {}
  void resolve(std::string json_text) override { record(true, std::move(json_text), ErrorKind::Internal); }
  void reject(CommandError error) override { record(false, std::move(error.message), error.kind); }

 private:
  void record(bool ok, std::string text, ErrorKind kind) {
    {
      std::lock_guard lock(answer_->mutex);
      ++answer_->answers;
      answer_->ok = ok;
      answer_->text = std::move(text);
      answer_->kind = kind;
    }
    answer_->done.notify_all();
  }
  std::shared_ptr<RecordedAnswer> answer_;
};

// An application that drops its events and cancels every dialog; a window's
// application, or with `one_shot` the headless driver's.
class QuietApp final : public AppHandle {
 public:
  QuietApp() = default;
  explicit QuietApp(bool one_shot) : one_shot_(one_shot) {}
  void emit_event(std::string_view, std::string) override {}
  trovine::Result<std::optional<std::filesystem::path>, std::string> pick_save_path(std::string) override {
    ++dialogs;
    return std::optional<std::filesystem::path>();
  }
  bool one_shot() const override { return one_shot_; }
  std::atomic<int> dialogs{0};

 private:
  bool one_shot_ = false;
};

}  // namespace corvane::shell::testing
