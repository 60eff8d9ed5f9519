// Events as the crash service reads them, and the envelopes that carry them.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/random.h>
#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <nlohmann/json.hpp>

#include "corvane/crash/crash_client.hpp"
#include "corvane/crash/user_text_scrub.hpp"
#include "envelope_text.hpp"

namespace corvane::crash {
namespace {

using Json = nlohmann::json;

// Turns an event into the text of an envelope: one header line, then items that each have a JSON
// header line and a payload. build_event_envelope puts the event first and the attachments after
// it, while event_json gathers the event's fields, the system contexts, the stack and the loaded
// modules. Frames carry raw addresses, and the module list supplies the load addresses and build
// ids to match them against. Messages, exception text, extra values and module paths pass through
// scrub_user_text on the way in.
std::string hex_of(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

std::string address_text(std::uintptr_t address) {
  // Room for "0x", two digits per address byte and the terminator: 2 + 16 + 1 = 19 characters with
  // 64-bit addresses.
  char text[2 + 2 * sizeof(address) + 1];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
  return text;
}

std::string rfc3339_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Taken from the same clock reading as the seconds, so the two parts can't disagree: 1500 ms
  // after the epoch gives second 1 and .500.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

Json contexts() {
  Json out = Json::object();
  struct utsname name {};
  // If uname fails, the os and device entries are left out and only the runtime is reported.
  if (uname(&name) == 0) {
    out["os"] = {{"type", "os"}, {"name", "Linux"}, {"version", name.release}, {"kernel_version", name.version}};
    out["device"] = {{"type", "device"}, {"arch", name.machine}};
  }
  // __GLIBCXX__ is fixed at compile time, so this names the library headers built against, not the
  // library loaded at run time.
  out["runtime"] = {{"type", "runtime"}, {"name", "libstdc++"}, {"version", std::to_string(__GLIBCXX__)}};
  return out;
}

// The loaded modules with their GNU build ids, as debug images.
struct ImageList {
  Json images = Json::array();
};

// Callback for dl_iterate_phdr, run once per loaded module: returning 0 goes on to the next one
// and any other value ends the walk. A module without a build id or a loadable segment is skipped.
int add_image(dl_phdr_info* info, std::size_t, void* data) {
  auto* list = static_cast<ImageList*>(data);
  if (list->images.size() >= 512) return 1;
  // Starts as an impossible range that the first loadable segment replaces; with no such segment
  // low stays above high and the module is dropped.
  std::uintptr_t low = UINTPTR_MAX, high = 0;
  std::string build_id;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD) {
      // Segment addresses are relative to the load address. Segments at 0 with size 0x1000 and at
      // 0x2000 with size 0x800 give low 0, high 0x2800 and an image size of 10240.
      low = std::min<std::uintptr_t>(low, header.p_vaddr);
      high = std::max<std::uintptr_t>(high, header.p_vaddr + header.p_memsz);
    } else if (header.p_type == PT_NOTE && build_id.empty()) {
      const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
      std::size_t left = header.p_memsz;
      while (left >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) note;
        // Copied out instead of read through a cast pointer, so the note needs no particular
        // alignment.
        std::memcpy(&note, at, sizeof note);
        // Name and description are each padded to a multiple of 4, so a length of 5 takes up 8
        // bytes and 20 stays 20.
        const std::size_t name_size = (note.n_namesz + 3u) & ~3u;
        const std::size_t desc_size = (note.n_descsz + 3u) & ~3u;
        const std::size_t total = sizeof note + name_size + desc_size;
        // A note that claims more than is left in the segment ends the scan before its contents
        // are read.
        if (total > left) break;
        // The name length of 4 includes the terminating null, which memcmp compares too.
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(at + sizeof note, "GNU", 4) == 0) {
          build_id = hex_of(at + sizeof note + name_size, note.n_descsz);
          break;
        }
        at += total;
        left -= total;
      }
    }
  }
  if (build_id.empty() || low > high) return 0;
  // The debug id: the first 16 bytes of the build id as a GUID, its first
  // three fields little-endian.
  std::string id = build_id;
  // Brings the id to exactly 32 digits: a 20-byte build id has 40 and loses the last 8, while a
  // shorter one is filled up with zeros. The full id still goes out as code_id.
  id.resize(32, '0');
  // Reverses the byte order of one field, moving two hex digits at a time; at counts digits, bytes
  // counts bytes. For example "0a1b2c3d" with 4 bytes becomes "3d2c1b0a".
  auto swap = [&](std::size_t at, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes / 2; ++i) {
      std::swap(id[at + 2 * i], id[at + 2 * (bytes - 1 - i)]);
      std::swap(id[at + 2 * i + 1], id[at + 2 * (bytes - 1 - i) + 1]);
    }
  };
  swap(0, 4);
  swap(8, 2);
  swap(12, 2);
  const std::string debug_id =
      id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" + id.substr(20);
  // The loader reports the main program with an empty name, so it gets a fixed one here.
  const std::string file = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : "corvane";
  list->images.push_back({{"type", "elf"},
                          {"code_id", build_id},
                          {"debug_id", debug_id},
                          {"code_file", scrub_user_text(file)},
                          {"image_addr", address_text(info->dlpi_addr + low)},
                          {"image_size", high - low}});
  return 0;
}

// Expects the innermost address first and emits the reverse, so a stack of a, b, c gives the
// frames c, b, a.
Json stack_trace(const std::vector<std::uintptr_t>& stack) {
  Json frames = Json::array();
  // Outermost first, as the service reads them.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    Json frame = {{"instruction_addr", address_text(*it)}};
    Dl_info info{};
    // The lookup is best effort; a frame without a known symbol or module is still sent with its
    // address.
    if (dladdr(reinterpret_cast<void*>(*it), &info) != 0) {
      if (info.dli_sname != nullptr) frame["symbol"] = info.dli_sname;
      if (info.dli_fname != nullptr) frame["package"] = scrub_user_text(info.dli_fname);
    }
    frames.push_back(std::move(frame));
  }
  return {{"frames", std::move(frames)}};
}

Json event_json(const Event& event, const ClientOptions& options) {
  // The sdk version is the release text from its ninth character on; substr would throw if that
  // text had fewer than eight characters.
  Json out = {{"event_id", event.event_id},
              {"timestamp", rfc3339_now()},
              {"platform", "native"},
              {"level", event.level},
              {"release", options.release},
              {"environment", options.environment},
              {"sdk", {{"name", "corvane.native"}, {"version", crash_report_release().substr(8)}}},
              {"contexts", contexts()}};
  // Optional fields are left out when unset instead of being sent as null or empty.
  if (event.logger) out["logger"] = *event.logger;
  if (event.server_name) out["server_name"] = *event.server_name;
  if (event.message) out["message"] = {{"formatted", scrub_user_text(*event.message)}};
  if (!event.fingerprint.empty()) out["fingerprint"] = event.fingerprint;
  if (!event.tags.empty()) out["tags"] = event.tags;
  if (!event.extra.empty()) {
    Json extra = Json::object();
    for (const auto& [key, value] : event.extra) extra[key] = scrub_user_text(value);
    out["extra"] = std::move(extra);
  }
  // The stack is attached once: to the exception if there is one, otherwise to a single entry for
  // the current thread.
  if (event.exception) {
    Json value = {{"type", scrub_user_text(event.exception->type)},
                  {"value", scrub_user_text(event.exception->value)},
                  {"mechanism", {{"type", event.exception->mechanism}, {"handled", event.exception->handled}}}};
    if (!event.stack.empty()) value["stacktrace"] = stack_trace(event.stack);
    out["exception"] = {{"values", Json::array({std::move(value)})}};
  } else if (!event.stack.empty()) {
    out["threads"] = {{"values", Json::array({{{"current", true}, {"stacktrace", stack_trace(event.stack)}}})}};
  }
  ImageList images;
  dl_iterate_phdr(add_image, &images);
  if (!images.images.empty()) out["debug_meta"] = {{"images", std::move(images.images)}};
  return out;
}

void append_item(std::string& out, Json header, std::string_view payload) {
  // Must be set before the header is turned into text. It counts the payload's bytes without the
  // newline added after it, so "{}" has length 2, and a payload may itself contain newlines.
  header["length"] = payload.size();
  out.append(envelope_text(header)).push_back('\n');
  out.append(payload).push_back('\n');
}

}  // namespace

// Gives 32 lowercase hex digits without dashes, in the form of a version 4 UUID.
std::string new_event_id() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may deliver fewer bytes than asked for, hence the loop. Any error ends it and
    // leads to the fallback below.
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {
    // No system randomness: time and address bits still keep ids apart.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    std::memcpy(bytes, &now, sizeof now);
    const auto here = reinterpret_cast<std::uintptr_t>(&got);
    std::memcpy(bytes + 8, &here, sizeof here);
  }
  // Only the upper four bits are replaced: 0xff becomes 0x4f, so the 13th digit of the id is 4.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  // Sets the top two bits to 10, so 0xff becomes 0xbf and the 17th digit is 8, 9, a or b.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // variant
  return hex_of(bytes, sizeof bytes);
}

std::string build_event_envelope(const Event& event, const Dsn& dsn, const ClientOptions& options) {
  // The envelope header repeats the id of the event item, so both are taken from the same event
  // field.
  std::string out = envelope_text(Json{{"event_id", event.event_id}, {"dsn", dsn.text}, {"sent_at", rfc3339_now()}});
  out.push_back('\n');
  append_item(out, {{"type", "event"}, {"content_type", "application/json"}}, envelope_text(event_json(event, options)));
  for (const auto& attachment : event.attachments) {
    append_item(out,
                {{"type", "attachment"}, {"filename", attachment.filename}, {"attachment_type", attachment.attachment_type}},
                attachment.bytes);
  }
  return out;
}

}  // namespace corvane::crash
