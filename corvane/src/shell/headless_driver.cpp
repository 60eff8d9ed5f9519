/*
 * Runs one command without a window and turns its answer into output and an exit code. The driver
 * sets the application up, hands the request to the dispatcher with a reply object, then blocks on
 * a shared slot until that reply resolves or rejects, on whichever thread that happens.
 */
#include "shell/headless_driver.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

#include "corvane/platform/error_line.hpp"
#include "shell/command_handler.hpp"
#include "shell/command_line.hpp"
#include "shell/setup_app.hpp"

namespace corvane::shell {
namespace {

class HeadlessApp final : public AppHandle {
 public:
  void emit_event(std::string_view, std::string) override {}
  trovine::Result<std::optional<std::filesystem::path>, std::string> pick_save_path(std::string) override {
    return std::optional<std::filesystem::path>();
  }
  bool one_shot() const override { return true; }
};

// The one answer, waited for by the driver.
struct AnswerSlot {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::string> resolved;
  std::optional<std::string> rejected;

  // The caller must hold `mutex`, as both the reply and the driver's wait do.
  bool answered() const { return resolved || rejected; }
};

class SlotReply final : public ReplyChannel {
 public:
  explicit SlotReply(std::shared_ptr<AnswerSlot> slot) : slot_(std::move(slot)) {}
  void resolve(std::string json_text) override { fill(&AnswerSlot::resolved, std::move(json_text)); }
  // The kind is for the page; standard error gets the text alone.
  void reject(CommandError error) override { fill(&AnswerSlot::rejected, std::move(error.message)); }

 private:
  // The first answer wins and later ones are dropped. The notification comes after the lock is
  // released; shared ownership keeps the condition variable alive even if the driver has already
  // woken and returned.
  void fill(std::optional<std::string> AnswerSlot::*field, std::string text) {
    {
      std::lock_guard lock(slot_->mutex);
      if (slot_->answered()) return;
      (*slot_).*field = std::move(text);
    }
    slot_->done.notify_all();
  }
  std::shared_ptr<AnswerSlot> slot_;
};

}  // namespace

int run_headless_command(const std::string& name, const std::string& args_json) {
  auto app = std::make_shared<HeadlessApp>();
  setup_app(app);

  auto slot = std::make_shared<AnswerSlot>();
  CommandRequest request{name, args_json, app, std::make_unique<SlotReply>(slot)};
  if (!dispatch_command(std::move(request))) {
    platform::print_error_line(unknown_command_text(name));
    return 2;
  }
  std::unique_lock lock(slot->mutex);
  // The predicate also covers an answer given during dispatch, before this wait began. There is no
  // time limit.
  slot->done.wait(lock, [&] { return slot->answered(); });
  if (slot->resolved) {
    const std::string line = *slot->resolved + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // A resolved command still gives 1 when standard output can't be flushed.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  platform::print_error_line(*slot->rejected);
  return 1;
}

}  // namespace corvane::shell
