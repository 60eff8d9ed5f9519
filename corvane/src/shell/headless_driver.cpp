#include "shell/headless_driver.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "shell/command_handler.hpp"
#include "shell/setup_app.hpp"

namespace corvane::shell {
namespace {

class HeadlessApp final : public AppHandle {
 public:
  void emit_event(std::string_view, std::string) override {}
  trovine::Result<std::optional<std::filesystem::path>, std::string> pick_save_path(std::string) override {
    return std::optional<std::filesystem::path>();
  }
};

// The one answer, waited for by the driver.
struct AnswerSlot {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::string> resolved;
  std::optional<std::string> rejected;

  bool answered() const { return resolved || rejected; }
};

class SlotReply final : public ReplyChannel {
 public:
  explicit SlotReply(std::shared_ptr<AnswerSlot> slot) : slot_(std::move(slot)) {}
  void resolve(std::string json_text) override { fill(&AnswerSlot::resolved, std::move(json_text)); }
  void reject(std::string message) override { fill(&AnswerSlot::rejected, std::move(message)); }

 private:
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

void print(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fputc('\n', stream);
}

}  // namespace

int run_headless_command(const std::string& name, const std::string& args_json) {
  if (!args_json.empty() && nlohmann::json::parse(args_json, nullptr, false).is_discarded()) {
    print(stderr, "corvane: the arguments of " + name + " are not valid JSON: " + args_json);
    return 1;
  }
  // An unknown name needs no set-up: it is refused before anything starts.
  if (!match_command(name)) {
    print(stderr, "command " + name + " not found");
    return 1;
  }
  auto app = std::make_shared<HeadlessApp>();
  setup_app(app);

  auto slot = std::make_shared<AnswerSlot>();
  CommandRequest request{name, args_json, app, std::make_unique<SlotReply>(slot)};
  if (!dispatch_command(std::move(request))) {
    print(stderr, "command " + name + " not found");
    return 1;
  }
  std::unique_lock lock(slot->mutex);
  slot->done.wait(lock, [&] { return slot->answered(); });
  if (slot->resolved) {
    print(stdout, *slot->resolved);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  print(stderr, *slot->rejected);
  return 1;
}

}  // namespace corvane::shell
