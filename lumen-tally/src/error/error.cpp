// The analysis error: construction with the environment-gated backtrace, and
// the one-line debug text of the error and of every kind.

#include "lumen_tally/error.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "trovine/debug_text.hpp"
#include "trovine/frames.hpp"

namespace lumen_tally {

namespace error_kind {

// The update is copied to the heap, so the error does not depend on the caller's object staying
// alive.
UpdatedActorIdDoesNotExist::UpdatedActorIdDoesNotExist(const UpdatedAttribute& update)
    : update_(std::make_unique<UpdatedAttribute>(update)) {}
// Copies the update itself, so the two errors share nothing. The null test matters because a
// moved-from error holds no update; copying one gives another empty error instead of dereferencing
// null.
UpdatedActorIdDoesNotExist::UpdatedActorIdDoesNotExist(const UpdatedActorIdDoesNotExist& other)
    : update_(other.update_ ? std::make_unique<UpdatedAttribute>(*other.update_) : nullptr) {}
UpdatedActorIdDoesNotExist::UpdatedActorIdDoesNotExist(UpdatedActorIdDoesNotExist&&) noexcept = default;
UpdatedActorIdDoesNotExist& UpdatedActorIdDoesNotExist::operator=(const UpdatedActorIdDoesNotExist& other) {
  // The new copy is made before the old update is released, so an exception while copying leaves
  // this error as it was. The self test only saves a needless copy.
  if (this != &other) update_ = other.update_ ? std::make_unique<UpdatedAttribute>(*other.update_) : nullptr;
  return *this;
}
UpdatedActorIdDoesNotExist& UpdatedActorIdDoesNotExist::operator=(UpdatedActorIdDoesNotExist&&) noexcept = default;
UpdatedActorIdDoesNotExist::~UpdatedActorIdDoesNotExist() = default;

bool operator==(const UpdatedActorIdDoesNotExist& a, const UpdatedActorIdDoesNotExist& b) {
  // Two empty errors are equal, and an empty one never equals a filled one. Past this line both
  // pointers are set and can be dereferenced.
  if (!a.update_ || !b.update_) return !a.update_ && !b.update_;
  return *a.update_ == *b.update_;
}

}  // namespace error_kind

namespace {

// Process-wide switch read by Backtrace::capture(). It is atomic so that one thread may flip it
// while others create errors.
std::atomic<bool> g_capture_enabled{true};

// Frames taken at most; deeper stacks are cut (the text stays one line).
constexpr int kMaxFrames = 64;

// __cxa_demangle returns memory from malloc, hence std::free as the deleter. A plain C symbol such
// as main is not a mangled name; the call then reports a nonzero status and the text is returned
// unchanged.
std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  if (status == 0 && out) return out.get();
  return name;
}

// Tries three descriptions, best first: the symbol name, then module plus offset, then the bare
// address. info starts zeroed, so when dladdr finds nothing its pointers are null and control
// falls through to the last form.
std::string describe_frame(void* address) {
  Dl_info info{};
  if (dladdr(address, &info) != 0 && info.dli_sname != nullptr) {
    return demangle(info.dli_sname);
  }
  // No exported symbol: the module and the offset into it, which a
  // symbolizer resolves (e.g. addr2line -e <module> <offset>).
  char buffer[48];
  if (info.dli_fname != nullptr && info.dli_fbase != nullptr) {
    // Subtracting the load base removes the part that can change from run to run: address
    // 0x7f0000001234 in a module loaded at 0x7f0000000000 gives "+0x1234".
    const auto offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    std::snprintf(buffer, sizeof buffer, "+0x%jx", static_cast<std::uintmax_t>(offset));
    return std::string(info.dli_fname) + buffer;
  }
  std::snprintf(buffer, sizeof buffer, "%p", address);
  return buffer;
}

}  // namespace

void set_backtrace_capture_enabled(bool enabled) noexcept { g_capture_enabled.store(enabled); }
bool backtrace_capture_enabled() noexcept { return g_capture_enabled.load(); }

Backtrace Backtrace::unsupported() {
  Backtrace b;
  b.status_ = Status::Unsupported;
  return b;
}

// The status records why a trace may be missing: disabled when the switch is off, unsupported when
// the platform returns no frames. Since the first of at most 64 addresses is skipped, no more than
// 63 frames are kept.
Backtrace Backtrace::capture() {
  if (!backtrace_capture_enabled()) return disabled();
  void* addresses[kMaxFrames];
  int count = ::backtrace(addresses, kMaxFrames);
  if (count <= 0) return unsupported();
  Backtrace b;
  b.status_ = Status::Captured;
  b.frames_.reserve(static_cast<std::size_t>(count));
  // Frame 0 is this function itself.
  for (int i = 1; i < count; ++i) b.frames_.push_back(describe_frame(addresses[i]));
  return b;
}

// Two captured frames read as Backtrace [{ fn: "a" }, { fn: "b" }]. A capture without frames gives
// an empty pair of brackets, which stays distinct from the two marker texts.
std::string Backtrace::text() const {
  switch (status_) {
    case Status::Disabled:
      return "<disabled>";
    case Status::Unsupported:
      return "<unsupported>";
    case Status::Captured:
      break;
  }
  // Each frame is quoted with the text escapes, so the listing stays on one line.
  std::string out = "Backtrace [";
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    if (i) out += ", ";
    out += "{ fn: ";
    trovine::append_quoted_text(out, frames_[i]);
    out += " }";
  }
  out += "]";
  return out;
}

// Only the presence of the variable counts, so an empty value or "0" also asks for a trace.
// Capture still obeys the process-wide switch, so both must allow it.
LumenTallyError::LumenTallyError(LumenTallyErrorKind kind) : variant_(std::move(kind)) {
  // Read anew every time; with the variable absent no stack is taken, so
  // errors that callers make and discard in ordinary operation stay cheap.
  if (std::getenv("LUMEN_TALLY_ERROR_BACKTRACE") != nullptr) backtrace_ = Backtrace::capture();
}

// Takes a finished backtrace as it is and consults neither the environment nor the switch.
LumenTallyError::LumenTallyError(Backtrace backtrace, LumenTallyErrorKind kind)
    : backtrace_(std::move(backtrace)), variant_(std::move(kind)) {}
LumenTallyError::LumenTallyError(const LumenTallyError&) = default;
LumenTallyError::LumenTallyError(LumenTallyError&&) noexcept = default;
LumenTallyError& LumenTallyError::operator=(const LumenTallyError&) = default;
LumenTallyError& LumenTallyError::operator=(LumenTallyError&&) noexcept = default;
LumenTallyError::~LumenTallyError() = default;

LumenTallyError make_lumen_tally_error(LumenTallyErrorKind kind) { return LumenTallyError(std::move(kind)); }

// Starting from a kind builds a new error here, and with it possibly a backtrace of this call. The
// overload below moves an existing error along, so its first backtrace survives.
trovine::Unexpected<LumenTallyError> fail(LumenTallyErrorKind kind) {
  return trovine::Unexpected<LumenTallyError>(make_lumen_tally_error(std::move(kind)));
}
trovine::Unexpected<LumenTallyError> fail(LumenTallyError error) {
  return trovine::Unexpected<LumenTallyError>(std::move(error));
}

namespace {

using namespace error_kind;

// Builds "Name { a: 1, b: 2 }" field by field.
class RecordWriter {
 public:
  RecordWriter(std::string& out, const char* name) : out_(out) { out_ += name; }
  // Closes the brace only if field() opened one. The closing text appears when the writer goes out
  // of scope, so all values must be written before then.
  ~RecordWriter() { out_ += first_ ? "" : " }"; }
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // Returns the output string so that the caller appends the value straight after "name: ". The
  // first call opens the brace and later ones add a comma.
  std::string& field(const char* name) {
    out_ += first_ ? " { " : ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    return out_;
  }

 private:
  std::string& out_;
  bool first_ = true;
};

void put(std::string& out, float v) { trovine::append_debug_float(out, v); }
void put(std::string& out, std::string_view v) { trovine::append_quoted_text(out, v); }
void put(std::string& out, ActorId v) { out += trovine::debug_string(v); }
void put(std::string& out, ObjectId v) { out += trovine::debug_string(v); }
void put(std::string& out, const PlayerId& v) { out += trovine::player_id_debug(v); }
void put(std::string& out, const UpdatedAttribute& v) { out += trovine::debug_string(v); }

void put_text_kind(std::string& out, const char* name, const std::string& text) {
  out += name;
  out += "(";
  trovine::append_quoted_text(out, text);
  out += ")";
}

// Indexed by the variant's index, so the order must match the alternatives of LumenTallyErrorKind.
// The assertion below compares only counts; swapped names would still compile and label errors
// wrongly.
constexpr const char* kKindNames[kLumenTallyErrorKindCount] = {
    "NoNetworkFrames",
    "FrameIndexOutOfBounds",
    "UnexpectedAttributeType",
    "NoMatchingPlayerId",
    "NoGameActor",
    "ActorIdAlreadyExists",
    "ActorNotFound",
    "NoStateForActorId",
    "ObjectIdNotFound",
    "DerivedKeyValueNotFound",
    "BallActorNotFound",
    "UnknownPlayerTeam",
    "EmptyTeamName",
    "InterpolationTimeOrderError",
    "UpdatedActorIdDoesNotExist",
    "PropertyNotFoundInState",
    "CallbackError",
    "UnknownStatsModuleName",
    "StatsSerializationError",
};
static_assert(std::variant_size_v<LumenTallyErrorKind> == kLumenTallyErrorKindCount);

// Kinds without fields print their name alone.
template <class K>
constexpr bool kFieldless = std::is_empty_v<K>;

struct KindWriter {
  std::string& out;
  const char* name;

  // Accepts only empty kinds. A new kind with fields therefore needs its own overload, or
  // std::visit will not compile.
  template <class K>
    requires kFieldless<K>
  void operator()(const K&) const {
    out += name;
  }

  void operator()(const UnexpectedAttributeType& k) const {
    RecordWriter r(out, name);
    put(r.field("expected_type"), k.expected_type);
    put(r.field("actual_type"), k.actual_type);
  }
  void operator()(const NoMatchingPlayerId& k) const {
    RecordWriter r(out, name);
    put(r.field("actor_id"), k.actor_id);
  }
  void operator()(const ActorIdAlreadyExists& k) const {
    RecordWriter r(out, name);
    put(r.field("actor_id"), k.actor_id);
    put(r.field("object_id"), k.object_id);
  }
  void operator()(const ActorNotFound& k) const {
    RecordWriter r(out, name);
    put(r.field("name"), k.name);
    put(r.field("player_id"), k.player_id);
  }
  void operator()(const NoStateForActorId& k) const {
    RecordWriter r(out, name);
    put(r.field("actor_id"), k.actor_id);
  }
  void operator()(const ObjectIdNotFound& k) const {
    RecordWriter r(out, name);
    put(r.field("name"), k.name);
  }
  void operator()(const DerivedKeyValueNotFound& k) const {
    RecordWriter r(out, name);
    put(r.field("name"), std::string_view(k.name));
  }
  void operator()(const UnknownPlayerTeam& k) const {
    RecordWriter r(out, name);
    put(r.field("player_id"), k.player_id);
  }
  void operator()(const EmptyTeamName& k) const {
    RecordWriter r(out, name);
    put(r.field("player_id"), k.player_id);
  }
  void operator()(const InterpolationTimeOrderError& k) const {
    RecordWriter r(out, name);
    put(r.field("start_time"), k.start_time);
    put(r.field("time"), k.time);
    put(r.field("end_time"), k.end_time);
  }
  void operator()(const UpdatedActorIdDoesNotExist& k) const {
    RecordWriter r(out, name);
    put(r.field("update"), k.update());
  }
  void operator()(const PropertyNotFoundInState& k) const {
    RecordWriter r(out, name);
    put(r.field("property"), k.property);
  }
  void operator()(const CallbackError& k) const { put_text_kind(out, name, k.text); }
  void operator()(const UnknownStatsModuleName& k) const { put_text_kind(out, name, k.text); }
  void operator()(const StatsSerializationError& k) const { put_text_kind(out, name, k.text); }
};

}  // namespace

const char* error_kind_name(const LumenTallyErrorKind& kind) noexcept { return kKindNames[kind.index()]; }

void error_kind_debug_text(const LumenTallyErrorKind& kind, std::string& out) {
  std::visit(KindWriter{out, error_kind_name(kind)}, kind);
}

// Appends to out, so the text can be embedded in a longer one. With a disabled trace it reads
// LumenTallyError { backtrace: <disabled>, variant: NoGameActor }.
void error_debug_text(const LumenTallyError& error, std::string& out) {
  out += "LumenTallyError { backtrace: ";
  out += error.backtrace().text();
  out += ", variant: ";
  error_kind_debug_text(error.variant(), out);
  out += " }";
}

// The full text is built first and handed over in a single write, whose result is returned.
bool debug_text(const LumenTallyError& error, trovine::TextSink& sink) { return sink.write(to_string(error)); }
bool debug_text(const LumenTallyErrorKind& kind, trovine::TextSink& sink) { return sink.write(to_string(kind)); }

std::string to_string(const LumenTallyError& error) {
  std::string out;
  error_debug_text(error, out);
  return out;
}

std::string to_string(const LumenTallyErrorKind& kind) {
  std::string out;
  error_kind_debug_text(kind, out);
  return out;
}

}  // namespace lumen_tally
