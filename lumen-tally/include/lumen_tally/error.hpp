#pragma once
// LumenTallyError: the one error type of the analysis package. An error holds
// what went wrong as a kind with its own fields (LumenTallyErrorKind) and, when
// the environment variable LUMEN_TALLY_ERROR_BACKTRACE is present (any value,
// the empty text included), the call stack at the moment it was made.
//
// The type has no message texts of its own: its only text form is the one-line
// debug text, which callers embed in their own messages, e.g.
//   "couldn't compute stats: " + to_string(error)
// reads
//   couldn't compute stats: LumenTallyError { backtrace: <disabled>, variant: NoGameActor }
//
// Failures are values: fallible operations return lumen_tally::Result<T>, i.e.
// trovine::Result<T, LumenTallyError>; make an error with make_lumen_tally_error
// (or fail(), which wraps it for returning).
//
// Nearly every source of the package includes this header, so it stays light:
// the frame records and the debug-text interface are only declared here, and
// an error is copied, moved and destroyed by out-of-line members (error.cpp),
// so that the visits over the kinds are generated once, not in every caller.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "trovine/ids.hpp"
#include "trovine/player_id.hpp"
#include "trovine/result.hpp"

namespace trovine {
class TextSink;
struct UpdatedAttribute;
}  // namespace trovine

namespace lumen_tally {

using trovine::ActorId;
using trovine::ObjectId;
using trovine::PlayerId;
using trovine::StreamId;
using trovine::UpdatedAttribute;

// The kinds, one record per kind, in declaration order. Fields typed
// std::string_view are "static texts": they must refer to literals of the
// program (attribute, object, role or type names) that outlive every error.
// Fields typed std::string, PlayerId and UpdatedAttribute are owned.
// Frame indexes are unsigned 64-bit; times are float32 seconds of replay time.
namespace error_kind {

struct NoNetworkFrames {
  friend bool operator==(const NoNetworkFrames&, const NoNetworkFrames&) = default;
};
struct FrameIndexOutOfBounds {
  friend bool operator==(const FrameIndexOutOfBounds&, const FrameIndexOutOfBounds&) = default;
};
// expected_type is the full path of the wanted variant ("trovine::Attribute::Int"),
// actual_type the bare name of the variant found ("Float").
struct UnexpectedAttributeType {
  std::string_view expected_type;
  std::string_view actual_type;
  friend bool operator==(const UnexpectedAttributeType&, const UnexpectedAttributeType&) = default;
};
struct NoMatchingPlayerId {
  ActorId actor_id;
  friend bool operator==(const NoMatchingPlayerId&, const NoMatchingPlayerId&) = default;
};
struct NoGameActor {
  friend bool operator==(const NoGameActor&, const NoGameActor&) = default;
};
struct ActorIdAlreadyExists {
  ActorId actor_id;
  ObjectId object_id;
  friend bool operator==(const ActorIdAlreadyExists&, const ActorIdAlreadyExists&) = default;
};
// name: the missing role ("ActorId", "Car", "Team", "Camera Settings", "Boost",
// "Jump", "Double Jump", "Dodge").
struct ActorNotFound {
  std::string_view name;
  PlayerId player_id;
  friend bool operator==(const ActorNotFound&, const ActorNotFound&) = default;
};
struct NoStateForActorId {
  ActorId actor_id;
  friend bool operator==(const NoStateForActorId&, const NoStateForActorId&) = default;
};
struct ObjectIdNotFound {
  std::string_view name;
  friend bool operator==(const ObjectIdNotFound&, const ObjectIdNotFound&) = default;
};
struct DerivedKeyValueNotFound {
  std::string name;
  friend bool operator==(const DerivedKeyValueNotFound&, const DerivedKeyValueNotFound&) = default;
};
struct BallActorNotFound {
  friend bool operator==(const BallActorNotFound&, const BallActorNotFound&) = default;
};
struct UnknownPlayerTeam {
  PlayerId player_id;
  friend bool operator==(const UnknownPlayerTeam&, const UnknownPlayerTeam&) = default;
};
struct EmptyTeamName {
  PlayerId player_id;
  friend bool operator==(const EmptyTeamName&, const EmptyTeamName&) = default;
};
struct InterpolationTimeOrderError {
  float start_time = 0;
  float time = 0;
  float end_time = 0;
  friend bool operator==(const InterpolationTimeOrderError&, const InterpolationTimeOrderError&) = default;
};
// The update is owned through a pointer, so this header needs no frame
// records: make and read the kind where trovine/frames.hpp is included. A
// copy is deep; a moved-from kind holds no update (update() must not be
// called on it) and compares equal only to another moved-from one.
class UpdatedActorIdDoesNotExist {
 public:
  UpdatedActorIdDoesNotExist(const UpdatedAttribute& update);
  UpdatedActorIdDoesNotExist(const UpdatedActorIdDoesNotExist& other);
  UpdatedActorIdDoesNotExist(UpdatedActorIdDoesNotExist&& other) noexcept;
  UpdatedActorIdDoesNotExist& operator=(const UpdatedActorIdDoesNotExist& other);
  UpdatedActorIdDoesNotExist& operator=(UpdatedActorIdDoesNotExist&& other) noexcept;
  ~UpdatedActorIdDoesNotExist();

  const UpdatedAttribute& update() const noexcept { return *update_; }
  friend bool operator==(const UpdatedActorIdDoesNotExist& a, const UpdatedActorIdDoesNotExist& b);

 private:
  std::unique_ptr<UpdatedAttribute> update_;
};
struct PropertyNotFoundInState {
  std::string_view property;
  friend bool operator==(const PropertyNotFoundInState&, const PropertyNotFoundInState&) = default;
};
// The three one-text kinds print as Name("text") (no field name).
struct CallbackError {
  std::string text;
  friend bool operator==(const CallbackError&, const CallbackError&) = default;
};
struct UnknownStatsModuleName {
  std::string text;
  friend bool operator==(const UnknownStatsModuleName&, const UnknownStatsModuleName&) = default;
};
struct StatsSerializationError {
  std::string text;
  friend bool operator==(const StatsSerializationError&, const StatsSerializationError&) = default;
};

}  // namespace error_kind

// Declaration order = variant index (0 .. 18). Only the kind names are ever
// written out (debug text); no stored or sent form holds an index.
using LumenTallyErrorKind = std::variant<
    error_kind::NoNetworkFrames,                  // 0
    error_kind::FrameIndexOutOfBounds,            // 1
    error_kind::UnexpectedAttributeType,          // 2
    error_kind::NoMatchingPlayerId,               // 3
    error_kind::NoGameActor,                      // 4
    error_kind::ActorIdAlreadyExists,             // 5
    error_kind::ActorNotFound,                    // 6
    error_kind::NoStateForActorId,                // 7
    error_kind::ObjectIdNotFound,                 // 8
    error_kind::DerivedKeyValueNotFound,          // 9
    error_kind::BallActorNotFound,                // 10
    error_kind::UnknownPlayerTeam,                // 11
    error_kind::EmptyTeamName,                    // 12
    error_kind::InterpolationTimeOrderError,      // 13
    error_kind::UpdatedActorIdDoesNotExist,       // 14
    error_kind::PropertyNotFoundInState,          // 15
    error_kind::CallbackError,                    // 16
    error_kind::UnknownStatsModuleName,           // 17
    error_kind::StatsSerializationError           // 18
    >;

inline constexpr std::size_t kLumenTallyErrorKindCount = 19;

// The kind's name ("NoGameActor", "CallbackError", ...).
const char* error_kind_name(const LumenTallyErrorKind& kind) noexcept;

// A call stack taken when an error is made, or a marker that none was taken.
class Backtrace {
 public:
  enum class Status : std::uint8_t { Disabled, Unsupported, Captured };

  Backtrace() = default;  // disabled
  static Backtrace disabled() { return Backtrace(); }
  static Backtrace unsupported();
  // Captures the calling thread's stack now, unless capture is switched off
  // process-wide (then disabled).
  static Backtrace capture();

  Status status() const noexcept { return status_; }
  // One entry per captured frame, innermost first; empty unless captured.
  const std::vector<std::string>& frames() const noexcept { return frames_; }

  // "<disabled>", "<unsupported>", or "Backtrace [...]" on one line.
  std::string text() const;

 private:
  Status status_ = Status::Disabled;
  std::vector<std::string> frames_;
};

// The process-wide capture switch (on by default). With it off, errors carry
// the disabled marker even when LUMEN_TALLY_ERROR_BACKTRACE is set.
void set_backtrace_capture_enabled(bool enabled) noexcept;
bool backtrace_capture_enabled() noexcept;

class LumenTallyError {
 public:
  // A placeholder for callers that need one: kind NoNetworkFrames,
  // no backtrace, the environment is not read. Raising sites use
  // make_lumen_tally_error.
  LumenTallyError() = default;

  // Takes the kind and captures the backtrace as the environment asks:
  // LUMEN_TALLY_ERROR_BACKTRACE is read anew on every construction.
  explicit LumenTallyError(LumenTallyErrorKind kind);

  // Used by tests and by callers that rebuild an error; takes both as given.
  LumenTallyError(Backtrace backtrace, LumenTallyErrorKind kind);

  LumenTallyError(const LumenTallyError& other);
  LumenTallyError(LumenTallyError&& other) noexcept;
  LumenTallyError& operator=(const LumenTallyError& other);
  LumenTallyError& operator=(LumenTallyError&& other) noexcept;
  ~LumenTallyError();

  const Backtrace& backtrace() const noexcept { return backtrace_; }
  const LumenTallyErrorKind& variant() const noexcept { return variant_; }
  const LumenTallyErrorKind& kind() const noexcept { return variant_; }

  // The kind's record when the error is of kind K, else null.
  template <class K>
  const K* get() const noexcept {
    return std::get_if<K>(&variant_);
  }
  template <class K>
  bool is() const noexcept {
    return std::holds_alternative<K>(variant_);
  }
  const char* kind_name() const noexcept { return error_kind_name(variant_); }

 private:
  Backtrace backtrace_;
  LumenTallyErrorKind variant_;
};

// The one constructor that every raising site uses.
LumenTallyError make_lumen_tally_error(LumenTallyErrorKind kind);

template <class T>
using Result = trovine::Result<T, LumenTallyError>;
using Status = trovine::Result<void, LumenTallyError>;

// return fail(error_kind::NoGameActor{}); in any function returning Result<T>.
trovine::Unexpected<LumenTallyError> fail(LumenTallyErrorKind kind);
// Passes an existing error on unchanged.
trovine::Unexpected<LumenTallyError> fail(LumenTallyError error);

// Debug text, single-line form:
//   LumenTallyError { backtrace: <disabled>, variant: NoStateForActorId { actor_id: ActorId(12) } }
// The append forms cannot fail; the sink forms stop at the first failed write.
void error_debug_text(const LumenTallyError& error, std::string& out);
void error_kind_debug_text(const LumenTallyErrorKind& kind, std::string& out);
bool debug_text(const LumenTallyError& error, trovine::TextSink& sink);
bool debug_text(const LumenTallyErrorKind& kind, trovine::TextSink& sink);
std::string to_string(const LumenTallyError& error);
std::string to_string(const LumenTallyErrorKind& kind);

}  // namespace lumen_tally
