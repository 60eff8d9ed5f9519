// Envelopes from the page: bounded, parsed, reduced to crash events and
// scrubbed before the native client sends them to its own project.
#include "corvane/crash/page_envelope.hpp"

#include <nlohmann/json.hpp>

#include "corvane/crash/crash_client.hpp"
#include "corvane/crash/user_text_scrub.hpp"
#include "envelope_text.hpp"

namespace corvane::crash {
namespace {

using Json = nlohmann::json;

// Counts each item read, including the ones that are skipped, so an envelope of many non-event
// items meets the limit too.
constexpr std::size_t kMaxItems = 64;

// Gives the refusals of both the byte reader and the filter one prefix, so the caller can pass the
// text on as it is.
trovine::Result<std::string, std::string> refused(std::string why) {
  return trovine::unexpected("crash envelope refused: " + std::move(why));
}

// The line from `at` to the next line feed (or the end); `at` moves past it.
std::string_view next_line(std::string_view text, std::size_t& at) {
  // For "a\nb" the first call returns "a" and sets `at` to 2, and the second returns "b" and sets
  // `at` to 3, the size. `at` must not exceed the size, or substr throws.
  const auto end = text.find('\n', at);
  const auto stop = end == std::string_view::npos ? text.size() : end;
  std::string_view line = text.substr(at, stop - at);
  at = end == std::string_view::npos ? text.size() : end + 1;
  return line;
}

// An absent member or one that isn't a string stays as it is. The scrub builds a new string before
// the assignment, so reading from the value being replaced is fine.
void scrub_text_member(Json& object, const char* name) {
  auto it = object.find(name);
  if (it != object.end() && it->is_string()) *it = scrub_user_text(it->get_ref<const std::string&>());
}

// What of a page event leaves: no request, extra, user or breadcrumbs, and
// every free text scrubbed.
void clean_event(Json& event) {
  // Erasing by key does nothing when the key is absent, so no lookup is needed first.
  for (const char* name : {"request", "extra", "user", "breadcrumbs", "server_name"}) event.erase(name);
  // A message is a text or a log entry; a log entry's parameters go.
  for (const char* name : {"message", "logentry"}) {
    auto entry = event.find(name);
    if (entry == event.end()) continue;
    // A bare string is accepted for "message" alone; a "logentry" that is a string falls through
    // to the erase below, as does a number or an array under either name.
    if (entry->is_string() && std::string_view(name) == "message") {
      *entry = scrub_user_text(entry->get_ref<const std::string&>());
    } else if (entry->is_object()) {
      scrub_text_member(*entry, "formatted");
      scrub_text_member(*entry, "message");
      // The parameters hold the raw values that were put into the text, so scrubbing the two texts
      // would be pointless if these stayed.
      entry->erase("params");
    } else {
      event.erase(entry);
    }
  }
  auto exception = event.find("exception");
  if (exception != event.end() && exception->is_object()) {
    auto values = exception->find("values");
    if (values != exception->end() && values->is_array()) {
      for (auto& value : *values) {
        if (!value.is_object()) continue;
        scrub_text_member(value, "value");
        scrub_text_member(value, "type");
      }
    }
  }
}

}  // namespace

// Copies the envelope into a new one instead of editing it: a fresh header, then for each event a
// fresh item header and the cleaned body. What isn't copied here by name doesn't get out, apart
// from the members clean_event leaves in an event. One malformed part refuses the whole envelope.
trovine::Result<std::string, std::string> filter_page_envelope(std::string_view envelope,
                                                               const PageEnvelopeTarget& target) {
  if (envelope.size() > kMaxPageEnvelopeBytes) return refused("larger than 1 MiB");
  std::size_t at = 0;
  // With exceptions turned off, bad JSON gives a discarded value, which is_object() rejects along
  // with arrays and scalars.
  const Json header = Json::parse(next_line(envelope, at), nullptr, false);
  if (!header.is_object()) return refused("its header is not a JSON object");
  // The address to report to comes from the target; one in the page's header is not carried over.
  Json out_header = {{"dsn", target.dsn}};
  if (auto id = header.find("event_id"); id != header.end() && id->is_string()) out_header["event_id"] = *id;
  if (auto sent = header.find("sent_at"); sent != header.end() && sent->is_string()) out_header["sent_at"] = *sent;

  std::string out = envelope_text(out_header);
  out.push_back('\n');
  std::size_t kept = 0;
  for (std::size_t items = 0; at < envelope.size(); ++items) {
    // Tested before the item is read: items 0 to 63 pass, and data left for a 65th refuses the
    // envelope.
    if (items == kMaxItems) return refused("too many items");
    const std::string_view item_line = next_line(envelope, at);
    // An empty line with more data behind it isn't the end; it goes on to the parser and is
    // refused.
    if (item_line.empty() && at >= envelope.size()) break;  // a final line feed
    const Json item = Json::parse(item_line, nullptr, false);
    if (!item.is_object()) return refused("an item header is not a JSON object");
    std::string_view payload;
    auto length = item.find("length");
    if (length != item.end()) {
      // A negative number, a fraction or a quoted number is refused here, so the conversion below
      // can't change the value.
      if (!length->is_number_unsigned()) return refused("an item length is not a count");
      const auto bytes = length->get<std::uint64_t>();
      // `at` is at most the size, so the subtraction can't wrap, while adding a huge length to
      // `at` could. With size 50 and `at` 40, a length of 10 passes and 11 is refused.
      if (bytes > envelope.size() - at) return refused("an item runs past the end");
      payload = envelope.substr(at, bytes);
      at += bytes;
      // A payload with a length may contain line feeds itself; the one that ends it is optional at
      // the end of the envelope.
      if (at < envelope.size() && envelope[at] == '\n') ++at;
    } else {
      payload = next_line(envelope, at);
    }
    auto type = item.find("type");
    // This test has to follow the payload step: `at` is already past the payload, so the next pass
    // starts at an item header.
    if (type == item.end() || !type->is_string() || *type != "event") continue;  // only crash events pass
    Json event = Json::parse(payload, nullptr, false);
    if (!event.is_object()) return refused("an event is not a JSON object");
    clean_event(event);
    // Replaces the page's own value; an empty target value leaves that one in place, and the
    // environment follows the same rule.
    if (!target.release.empty()) event["release"] = target.release;
    if (!target.environment.empty()) event["environment"] = target.environment;
    const std::string body = envelope_text(event);
    // The length is counted from the new body, because scrubbing and writing it out again change
    // its size.
    Json out_item = {{"type", "event"}, {"length", body.size()}};
    out.append(envelope_text(out_item)).push_back('\n');
    out.append(body).push_back('\n');
    ++kept;
  }
  if (kept == 0) return refused("it holds no crash event");
  return out;
}

// Takes {"envelope":"text"} or the same bytes as numbers, so [123,125] gives "{}". The size is
// tested before anything is copied, as an array's element count is its byte count.
trovine::Result<std::string, std::string> page_envelope_bytes(std::string_view args_json) {
  const Json args = Json::parse(args_json, nullptr, false);
  if (!args.is_object()) return trovine::unexpected(std::string("the arguments are not a JSON object"));
  auto envelope = args.find("envelope");
  if (envelope == args.end()) return trovine::unexpected(std::string("`envelope` is missing"));
  if (envelope->is_string()) {
    const auto& text = envelope->get_ref<const std::string&>();
    if (text.size() > kMaxPageEnvelopeBytes) return refused("larger than 1 MiB");
    return text;
  }
  if (!envelope->is_array()) return trovine::unexpected(std::string("`envelope` must be a text or an array of bytes"));
  if (envelope->size() > kMaxPageEnvelopeBytes) return refused("larger than 1 MiB");
  std::string bytes;
  bytes.reserve(envelope->size());
  for (const auto& value : *envelope) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) {
      return trovine::unexpected(std::string("`envelope` must be a text or an array of bytes"));
    }
    // The range test above makes the narrowing keep the bit pattern: 200 becomes the char with
    // byte value 200.
    bytes.push_back(static_cast<char>(value.get<std::uint64_t>()));
  }
  return bytes;
}

// The client is tested first, so nothing is parsed while reporting is off. The bytes then go
// through the filter, and just its result is handed to the client.
trovine::Result<void, std::string> send_page_envelope(std::string_view args_json) {
  auto client = bound_client();
  if (!client || !client->enabled() || !client->dsn()) {
    return trovine::unexpected(std::string("crash reporting is off"));
  }
  auto bytes = page_envelope_bytes(args_json);
  if (!bytes) return trovine::unexpected(std::move(bytes.error()));
  const PageEnvelopeTarget target{client->dsn()->text, client->options().release, client->options().environment};
  auto envelope = filter_page_envelope(*bytes, target);
  if (!envelope) return trovine::unexpected(std::move(envelope.error()));
  if (!client->send_envelope(std::move(*envelope))) {
    return trovine::unexpected(std::string("the crash report queue is full"));
  }
  return {};
}

}  // namespace corvane::crash
