#pragma once
// The native crash-report client: its options, the events it sends, the
// envelopes it builds (the crash service's format: a header line, then for
// each item its header line and its payload), the transport that posts them
// from a thread of its own, and the process-wide hub that holds the bound
// client so that every thread reaches it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/crash/crash_dumps.hpp"
#include "trovine/result.hpp"

namespace corvane::crash {

// A parsed project address: https://<public key>@<host>[:port][/prefix]/<project>.
struct Dsn {
  std::string public_key;  // 32 hexadecimal digits
  std::string host;        // with the port when one is given
  std::string path_prefix; // "" or "/prefix"
  std::string project_id;  // decimal digits
  std::string text;        // the address as given

  // Where envelopes are posted.
  std::string envelope_url() const;
  // The value of the authentication header sent with every envelope.
  std::string auth_header() const;
};

// Only https addresses with a key of 32 hexadecimal digits and a numeric
// project are accepted. The error never repeats the address.
trovine::Result<Dsn, std::string> parse_dsn(std::string_view text);

// The address built into the program; empty when the build has none (crash
// reporting then can't start).
std::string_view built_in_dsn();

// "corvane@<version>", built on first use and kept for the whole run.
const std::string& crash_report_release();

struct ExceptionInfo {
  std::string type;
  std::string value;
  std::string mechanism = "generic";  // how it was caught
  bool handled = true;
};

struct Attachment {
  std::string filename;
  std::string attachment_type;  // "event.attachment", "event.minidump"
  std::string bytes;
};

struct Event {
  std::string event_id;  // 32 hexadecimal digits; filled by the client when empty
  std::string level = "error";
  std::optional<std::string> logger;
  std::optional<std::string> message;
  std::optional<ExceptionInfo> exception;
  std::vector<std::string> fingerprint;
  std::map<std::string, std::string> tags;
  std::map<std::string, std::string> extra;  // each value sent as a JSON string
  std::optional<std::string> server_name;
  std::vector<Attachment> attachments;
  // Return addresses of the stack the event carries, innermost first; the
  // client fills them with the sending thread's when stack traces are on.
  std::vector<std::uintptr_t> stack;
  bool attach_stack = true;  // false: no stack is attached (a dump's event)
};

// The before-send hook: drops the server name and keeps the event.
Event strip_server_name(Event event);

using BeforeSend = Event (*)(Event);
using ScopeObserver = std::function<void(const ScopeSnapshot&)>;

struct ClientOptions {
  std::string dsn;  // empty: the client is not enabled and sends nothing
  std::string release;
  std::string server_name = "corvane-desktop";
  std::string environment;  // from SENTRY_ENVIRONMENT, else "production"
  BeforeSend before_send = &strip_server_name;
  bool attach_stacktrace = true;
  std::size_t max_breadcrumbs = 0;
  double sample_rate = 1.0;
  std::size_t queue_limit = 64;  // envelopes waiting in the transport
  // A CA file trusted instead of the system's bundle; set only by tests.
  std::string test_ca_file;
  // Told of every scope change (the parent passes them to its dump server).
  ScopeObserver on_scope_change;
};

// The options of this program with the built-in address.
ClientOptions default_client_options();

// Where a client's envelopes go.
class Transport {
 public:
  virtual ~Transport() = default;
  // Queues one envelope; false when it was dropped (queue full, shut down).
  virtual bool send(std::string envelope) = 0;
  // Sends one envelope and waits for the answer, at most `timeout`; true
  // when the service accepted it.
  virtual bool deliver(std::string envelope, std::chrono::milliseconds timeout) = 0;
  // Waits until everything queued has been attempted, at most `timeout`;
  // true when nothing is left.
  virtual bool flush(std::chrono::milliseconds timeout) = 0;
  virtual bool alive() const = 0;
};

// The HTTPS transport: libcurl on a thread of its own, peer and host always
// verified, https only, the system's CA bundle unless a test names its own.
std::unique_ptr<Transport> make_https_transport(const Dsn& dsn, const ClientOptions& options);

class Client {
 public:
  // A client with the HTTPS transport; not enabled when the address is empty
  // or invalid.
  static std::shared_ptr<Client> create(ClientOptions options);
  Client(ClientOptions options, std::optional<Dsn> dsn, std::unique_ptr<Transport> transport);

  // It has an address and a live transport.
  bool enabled() const;
  const ClientOptions& options() const { return options_; }
  const std::optional<Dsn>& dsn() const { return dsn_; }

  // Completes the event (id, release, environment, scope, stack), applies the
  // before-send hook and queues it; the event id, or none when nothing was
  // queued.
  std::optional<std::string> capture_event(Event event);
  // The same, waiting until the service accepted the event (true) or not.
  bool deliver_event(Event event, std::chrono::milliseconds timeout);
  // Queues an envelope that is already built (the page's, once filtered).
  bool send_envelope(std::string envelope);
  bool flush(std::chrono::milliseconds timeout);

  void set_tag(const std::string& key, const std::string& value);
  void set_extra(const std::string& key, const std::string& value);
  void set_scope(const ScopeSnapshot& scope);
  ScopeSnapshot scope() const;
  // Breadcrumbs are kept up to the limit, which is 0: they are dropped.
  void add_breadcrumb(std::string_view message);
  std::size_t breadcrumb_count() const;

 private:
  void scope_changed(std::unique_lock<std::mutex>& lock);
  // The completed event's envelope, or none when the client can't send.
  std::optional<std::string> prepare(Event& event);
  ClientOptions options_;
  std::optional<Dsn> dsn_;
  std::unique_ptr<Transport> transport_;
  mutable std::mutex scope_mutex_;
  ScopeSnapshot scope_;
  std::vector<std::string> breadcrumbs_;
};

// The process-wide hub.
void bind_client(std::shared_ptr<Client> client);
std::shared_ptr<Client> bound_client();

// Captures on the bound client, when there is one: an exception caught by
// the program (`where` says which thread), the exception in flight in a
// catch block, or a message.
void capture_exception(const std::string& type, const std::string& value, std::string_view where,
                       bool handled = false);
void capture_current_exception(std::string_view where);
void capture_message(const std::string& message, std::string_view level = "error");

// Runs a thread's body; an exception that escapes it is reported and ends
// that thread only.
template <class Body>
void run_reporting_exceptions(std::string_view where, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    capture_current_exception(where);
  }
}

// Building blocks, public for the tests.
std::string new_event_id();
// The envelope of one event with its attachments (the event's own are used).
std::string build_event_envelope(const Event& event, const Dsn& dsn, const ClientOptions& options);
// The name of the exception in flight, demangled.
std::string current_exception_type_name();

}  // namespace corvane::crash
