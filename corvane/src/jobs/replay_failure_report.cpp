/*
 * Turns replay failures into events fit for grouping, and limits how often the same one is sent. A
 * process-wide pointer selects the reporter, with a silent one standing in when none is installed.
 * The counting reporter drops expected failures, reduces the message to a signature without quoted
 * text or exact numbers, and counts it per stage and version under a mutex. Only a report within
 * its limit is built into an event and passed to the send callback.
 */
#include "corvane/jobs/replay_failure_report.hpp"

#include <array>
#include <atomic>

#include "corvane/cache/metrics_cache.hpp"

namespace corvane {
namespace {

class SilentReporter final : public ReplayFailureReporter {
 public:
  void report_replay_failure(std::string_view, std::string_view, const ReplayReportContext&) override {}
};

// The function-local static is initialized on first use, so it is ready even for a call made
// during static initialization. The pointer is borrowed: nothing here deletes the reporter.
std::atomic<ReplayFailureReporter*>& installed_reporter() {
  static std::atomic<ReplayFailureReporter*> reporter{nullptr};
  return reporter;
}

// Failures expected for damaged, truncated or unreadable files.
constexpr std::array<std::string_view, 4> kExpectedFailures = {"couldn't read file", "Insufficient data",
                                                               "Crc mismatch", "Replay is corrupt"};
constexpr std::size_t kMaxSignatureChars = 160;
constexpr std::uint32_t kMaxReportsPerKey = 3;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The byte length of the UTF-8 character at `at`; 1 for a byte that starts
// no valid sequence. `code` gets its scalar value (the byte for invalid ones).
std::size_t utf8_char(std::string_view text, std::size_t at, char32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  code = lead;
  // A continuation byte, or another byte that can't lead a sequence, gets 0 and is then treated as
  // a single byte.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length <= 1 || at + length > text.size()) return 1;
  // The shift strips the length bits: for E2 80 A6 the length is 3, the mask 0x0F, and the value
  // goes 0x2, 0x80, 0x2026.
  char32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 1;
    value = (value << 6) | (next & 0x3F);
  }
  code = value;
  return length;
}

bool unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The result is a view into the caller's text, so it is valid only as long as that text.
std::string_view trim_white_space(std::string_view text) {
  // From the front, character by character.
  std::size_t start = 0;
  while (start < text.size()) {
    char32_t code = 0;
    const std::size_t length = utf8_char(text, start, code);
    if (!unicode_white_space(code)) break;
    start += length;
  }
  text.remove_prefix(start);
  // From the back: find the start of each last character.
  while (!text.empty()) {
    std::size_t at = text.size() - 1;
    while (at > 0 && text.size() - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    char32_t code = 0;
    const std::size_t length = utf8_char(text, at, code);
    // The backward step only guesses a start; the decoded length must reach the end exactly, or
    // the last byte is handled alone.
    if (at + length != text.size()) {
      at = text.size() - 1;  // not one whole character: a lone byte
      code = static_cast<unsigned char>(text[at]);
    }
    if (!unicode_white_space(code)) break;
    text.remove_suffix(text.size() - at);
  }
  return text;
}

}  // namespace

ReplayFailureReporter& silent_replay_failure_reporter() {
  static SilentReporter reporter;
  return reporter;
}

// The reporter must outlive its use by others; null brings back the silent one.
void install_replay_failure_reporter(ReplayFailureReporter* reporter) { installed_reporter().store(reporter); }

ReplayFailureReporter& process_replay_failure_reporter() {
  // Loaded once, so that the null check and the dereference see the same pointer.
  ReplayFailureReporter* reporter = installed_reporter().load();
  return reporter != nullptr ? *reporter : silent_replay_failure_reporter();
}

// Quotes stay and their content becomes an ellipsis, even when it is empty. After an unclosed
// quote the rest is dropped, so `map "abc` becomes `map "`.
std::string elide_quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      if (quoted) out.append(kEllipsis);
      out.push_back('"');
      quoted = !quoted;
    } else if (!quoted) {
      out.push_back(c);
    }
  }
  return out;
}

// Keeps the first sentence of the first line, so that failures differing only in numbers or quoted
// names share a signature: "bad object 1042 at 7: " becomes "bad object # at #".
std::string replay_failure_signature(std::string_view message) {
  std::string_view line = message.substr(0, message.find('\n'));
  if (line.size() < message.size() && line.ends_with('\r')) line.remove_suffix(1);
  const std::string_view sentence = line.substr(0, line.find(". "));
  const std::string elided = elide_quoted_text(sentence);

  std::string out;
  std::size_t at = 0;
  // The limit counts characters read, not bytes or characters written, so a multi-byte character
  // is never split and long digit runs use up the allowance.
  for (std::size_t chars = 0; chars < kMaxSignatureChars && at < elided.size(); ++chars) {
    char32_t code = 0;
    const std::size_t length = utf8_char(elided, at, code);
    if (code >= '0' && code <= '9') {
      // One mark stands for a whole run of digits.
      if (!out.ends_with('#')) out.push_back('#');
    } else {
      out.append(elided, at, length);
    }
    at += length;
  }
  std::string_view signature = trim_white_space(out);
  while (signature.ends_with(':')) signature.remove_suffix(1);
  // Copied because the view points into the local string.
  return std::string(signature);
}

CountingReplayFailureReporter::CountingReplayFailureReporter(Enabled enabled, Send send)
    : enabled_(std::move(enabled)), send_(std::move(send)) {}

void CountingReplayFailureReporter::report_replay_failure(std::string_view stage, std::string_view message,
                                                          const ReplayReportContext& context) {
  // Asked on every call, so a changed setting takes effect at the next failure; an empty callback
  // means off.
  if (!enabled_ || !enabled_()) return;
  for (auto expected : kExpectedFailures) {
    // Matches anywhere in the message, and returns before the failure is counted.
    if (message.find(expected) != std::string_view::npos) return;
  }
  const std::string signature = replay_failure_signature(message);
  const std::string version = context.version.value_or("unknown");
  std::string key(stage);
  // Has the form stage|signature|version, which callers of count() must reproduce exactly.
  key.append("|").append(signature).append("|").append(version);
  {
    // The lock covers just the counting, so a slow send callback doesn't hold up other threads.
    std::lock_guard lock(mutex_);
    // A new key starts at zero; the count stops at the limit and so can't overflow.
    auto& count = counts_[key];
    if (count >= kMaxReportsPerKey) return;
    ++count;
  }
  ReplayFailureEvent event;
  event.message = "replay ";
  event.message.append(stage).append(" failed: ").append(signature);
  event.fingerprint = {"replay-parse", std::string(stage), signature, version};
  event.tags["replay.stage"] = std::string(stage);
  // An absent version is "unknown" in the key and fingerprint but gets no tag.
  if (context.version) event.tags["replay.version"] = *context.version;
  if (context.build) event.tags["replay.build"] = *context.build;
  if (context.map) event.tags["replay.map"] = *context.map;
  if (context.match_type) event.tags["replay.match_type"] = *context.match_type;
  event.tags["lumen_tally"] = std::string(kAnalysisVersion);
  // Carries the full message, digits and later lines included, with only quoted text removed.
  event.error = elide_quoted_text(message);
  if (send_) send_(std::move(event));
}

std::uint32_t CountingReplayFailureReporter::count(const std::string& key) const {
  std::lock_guard lock(mutex_);
  // Looks up without inserting, so asking about an unseen key adds no entry.
  auto it = counts_.find(key);
  return it == counts_.end() ? 0 : it->second;
}

}  // namespace corvane
