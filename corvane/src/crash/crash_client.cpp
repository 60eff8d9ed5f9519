// The crash-report client: the project address, the options, the scope and
// the process-wide hub.
#include "corvane/crash/crash_client.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <exception>
#include <system_error>
#include <typeinfo>

#ifndef CORVANE_VERSION
#error "CORVANE_VERSION must be defined by the build"
#endif
#ifndef CORVANE_CRASH_DSN
#define CORVANE_CRASH_DSN ""
#endif

namespace corvane::crash {
namespace {

// Empty text fails, so parse_dsn needs no separate check for a missing host or project number. An
// empty path prefix is allowed, which is why that caller tests for it first.
bool all_of(std::string_view text, bool (*accept)(char)) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!accept(c)) return false;
  }
  return true;
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool decimal_digit(char c) { return c >= '0' && c <= '9'; }
bool host_char(char c) {
  // Colons and brackets admit a port or a bracketed IPv6 literal, as in "[::1]:9000". A second '@'
  // in an address ends up in the host or the path and is refused.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || decimal_digit(c) || c == '.' || c == '-' || c == ':' ||
         c == '[' || c == ']';
}
bool path_char(char c) { return host_char(c) || c == '/' || c == '_'; }

std::mutex& hub_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<Client>& hub_client() {
  // Because the pointer is leaked, code that runs during static destruction can still use the hub.
  // The hub's last reference is therefore not released at exit; only bind_client gives it up.
  static std::shared_ptr<Client>* client = new std::shared_ptr<Client>();  // never destroyed
  return *client;
}

}  // namespace

// The prefix is either empty or starts with '/', so none is added after the host: prefix "/a" and
// project 42 give the path "/a/api/42/envelope/".
std::string Dsn::envelope_url() const { return "https://" + host + path_prefix + "/api/" + project_id + "/envelope/"; }

std::string Dsn::auth_header() const {
  std::string value = "Sentry sentry_version=7, sentry_client=corvane-native/";
  value.append(CORVANE_VERSION).append(", sentry_key=").append(public_key);
  return value;
}

trovine::Result<Dsn, std::string> parse_dsn(std::string_view text) {
  auto invalid = [](const char* why) { return trovine::unexpected(std::string("invalid crash-report address: ") + why); };
  constexpr std::string_view kScheme = "https://";
  if (!text.starts_with(kScheme)) return invalid("not an https address");
  std::string_view rest = text.substr(kScheme.size());
  const auto at = rest.find('@');
  if (at == std::string_view::npos) return invalid("no key");
  Dsn dsn;
  dsn.text = std::string(text);
  dsn.public_key = std::string(rest.substr(0, at));
  // Everything before the first '@' counts as the key, so a "key:secret" pair fails here on its
  // length or on the colon.
  if (dsn.public_key.size() != 32 || !all_of(dsn.public_key, hex_digit)) return invalid("the key is not 32 hexadecimal digits");
  rest = rest.substr(at + 1);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return invalid("no project");
  dsn.host = std::string(rest.substr(0, slash));
  if (!all_of(dsn.host, host_char)) return invalid("bad host");
  rest = rest.substr(slash);  // "/[prefix/]project"
  // The remainder starts with '/', so a slash is always found. "/a/b/42" splits at 4 into prefix
  // "/a/b" and project "42"; "/42" splits at 0 and leaves the prefix empty. A trailing slash gives
  // an empty project, which is refused.
  const auto last = rest.rfind('/');
  dsn.project_id = std::string(rest.substr(last + 1));
  if (!all_of(dsn.project_id, decimal_digit)) return invalid("the project is not a number");
  dsn.path_prefix = std::string(rest.substr(0, last));
  if (!dsn.path_prefix.empty() && (!all_of(dsn.path_prefix, path_char) || dsn.path_prefix.find("..") != std::string::npos)) {
    return invalid("bad path");
  }
  return dsn;
}

std::string_view built_in_dsn() { return CORVANE_CRASH_DSN; }

const std::string& crash_report_release() {
  static const std::string release = [] {
    std::string text = "corvane@";
    text.append(CORVANE_VERSION);
    return text;
  }();
  return release;
}

Event strip_server_name(Event event) {
  // The signature suits before_send, which prepare calls after filling in server_name, so a name
  // cleared there is not put back on the event.
  event.server_name.reset();
  return event;
}

ClientOptions default_client_options() {
  ClientOptions options;
  options.release = crash_report_release();
  const char* environment = std::getenv("SENTRY_ENVIRONMENT");
  // A variable that is set but empty counts as unset and also gives "production".
  options.environment = environment != nullptr && *environment != '\0' ? environment : "production";
  options.dsn = std::string(built_in_dsn());
  return options;
}

std::shared_ptr<Client> Client::create(ClientOptions options) {
  std::optional<Dsn> dsn;
  std::unique_ptr<Transport> transport;
  // A failed parse is not reported: the caller still gets a non-null client, one whose enabled()
  // is false. The options are moved only in the final return, so they are still intact for the
  // transport here.
  if (auto parsed = parse_dsn(options.dsn)) {
    dsn = std::move(*parsed);
    try {
      transport = make_https_transport(*dsn, options);
    } catch (const std::system_error&) {
      // No thread for the transport: a client that sends nothing.
    }
  }
  return std::make_shared<Client>(std::move(options), std::move(dsn), std::move(transport));
}

Client::Client(ClientOptions options, std::optional<Dsn> dsn, std::unique_ptr<Transport> transport)
    : options_(std::move(options)), dsn_(std::move(dsn)), transport_(std::move(transport)) {}

bool Client::enabled() const { return dsn_.has_value() && transport_ != nullptr && transport_->alive(); }

// Completes the event in place, so capture_event can read the final event_id afterwards. Values
// already on the event win over the options and the scope.
std::optional<std::string> Client::prepare(Event& event) {
  if (!enabled()) return std::nullopt;
  if (event.event_id.empty()) event.event_id = new_event_id();
  if (!event.server_name) event.server_name = options_.server_name;
  {
    // The lock covers only the merge. It is released before before_send runs, so that hook may
    // call set_tag or scope() without deadlocking.
    std::lock_guard lock(scope_mutex_);
    for (const auto& [key, value] : scope_.tags) event.tags.try_emplace(key, value);
    for (const auto& [key, value] : scope_.extra) event.extra.try_emplace(key, value);
  }
  if (options_.attach_stacktrace && event.attach_stack && event.stack.empty()) {
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    // Drops the two innermost frames, those nearest the capture itself. A count of 10 keeps 8
    // addresses, and a count of 2 or less leaves the stack empty.
    for (int i = 2; i < count; ++i) event.stack.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
  }
  // The hook runs last and sees the merged tags and the stack. Whatever it returns replaces the
  // whole event, including the id that capture_event reports.
  if (options_.before_send != nullptr) event = options_.before_send(std::move(event));
  return build_event_envelope(event, *dsn_, options_);
}

std::optional<std::string> Client::capture_event(Event event) {
  auto envelope = prepare(event);
  if (!envelope || !transport_->send(std::move(*envelope))) return std::nullopt;
  return event.event_id;
}

bool Client::deliver_event(Event event, std::chrono::milliseconds timeout) {
  auto envelope = prepare(event);
  return envelope && transport_->deliver(std::move(*envelope), timeout);
}

// Bypasses prepare: the text goes out as given, without scope values or the before_send hook.
bool Client::send_envelope(std::string envelope) { return enabled() && transport_->send(std::move(envelope)); }

// Without a transport nothing can be waiting, so this counts as flushed.
bool Client::flush(std::chrono::milliseconds timeout) { return transport_ == nullptr || transport_->flush(timeout); }

// The caller must hold the lock and must not touch scope_ afterwards, since the lock comes back
// released when a callback is set. The callback gets a copy and runs unlocked, so it may call back
// into this client.
void Client::scope_changed(std::unique_lock<std::mutex>& lock) {
  if (!options_.on_scope_change) return;
  ScopeSnapshot copy = scope_;
  lock.unlock();
  options_.on_scope_change(copy);
}

void Client::set_tag(const std::string& key, const std::string& value) {
  std::unique_lock lock(scope_mutex_);
  scope_.tags[key] = value;
  scope_changed(lock);
}

void Client::set_extra(const std::string& key, const std::string& value) {
  std::unique_lock lock(scope_mutex_);
  scope_.extra[key] = value;
  scope_changed(lock);
}

void Client::set_scope(const ScopeSnapshot& scope) {
  std::unique_lock lock(scope_mutex_);
  // Replaces all tags and extras instead of merging them, unlike set_tag and set_extra.
  scope_ = scope;
  scope_changed(lock);
}

ScopeSnapshot Client::scope() const {
  std::lock_guard lock(scope_mutex_);
  return scope_;
}

void Client::add_breadcrumb(std::string_view message) {
  std::lock_guard lock(scope_mutex_);
  // This must come before the size check: with a limit of 0 an empty list would pass it and erase
  // a first element that doesn't exist. With a limit of 3, adding d to a, b, c leaves b, c, d.
  if (options_.max_breadcrumbs == 0) return;
  if (breadcrumbs_.size() >= options_.max_breadcrumbs) breadcrumbs_.erase(breadcrumbs_.begin());
  breadcrumbs_.emplace_back(message);
}

std::size_t Client::breadcrumb_count() const {
  std::lock_guard lock(scope_mutex_);
  return breadcrumbs_.size();
}

void bind_client(std::shared_ptr<Client> client) {
  std::lock_guard lock(hub_mutex());
  hub_client() = std::move(client);
}

std::shared_ptr<Client> bound_client() {
  std::lock_guard lock(hub_mutex());
  // The caller gets its own reference, so a client in use outlives a bind_client that replaces it
  // meanwhile.
  return hub_client();
}

void capture_exception(const std::string& type, const std::string& value, std::string_view where, bool handled) {
  auto client = bound_client();
  if (!client) return;
  Event event;
  event.level = handled ? "error" : "fatal";
  event.exception = ExceptionInfo{type, value, handled ? "generic" : "panic", handled};
  // Set on the event itself, so a scope tag named "thread" doesn't override it in prepare.
  event.tags["thread"] = std::string(where);
  client->capture_event(std::move(event));
}

std::string current_exception_type_name() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return "unknown";
  int status = 0;
  char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  // The name is copied before the buffer is freed. If demangling fails, the raw form stays, such
  // as "St13runtime_error" for std::runtime_error.
  std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
  std::free(demangled);
  return name;
}

void capture_current_exception(std::string_view where) {
  if (!bound_client()) return;
  const std::exception_ptr error = std::current_exception();
  if (!error) {
    capture_exception("std::terminate", "terminate called without an active exception", where, false);
    return;
  }
  // The runtime's type name also covers throws that aren't a std::exception: for a thrown int the
  // type reads "int", though the value is only the generic text.
  const std::string type = current_exception_type_name();
  std::string value;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    value = e.what();
  } catch (...) {
    value = "an exception that is not a std::exception";
  }
  capture_exception(type, value, where, false);
}

void capture_message(const std::string& message, std::string_view level) {
  auto client = bound_client();
  if (!client) return;
  Event event;
  event.level = std::string(level);
  event.message = message;
  client->capture_event(std::move(event));
}

}  // namespace corvane::crash
