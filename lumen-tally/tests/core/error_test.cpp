// Debug text of the analysis error and its environment-gated backtrace.

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "lumen_tally/error.hpp"
#include "trovine/debug_text.hpp"
#include "trovine/frames.hpp"

namespace lumen_tally {
namespace {

namespace ek = error_kind;
using trovine::PlayerId;

// Sets or clears LUMEN_TALLY_ERROR_BACKTRACE for one test, restoring it after.
class BacktraceEnv {
 public:
  // An absent argument removes the variable, while an empty string sets it to an empty value; the
  // tests rely on these being two different states.
  explicit BacktraceEnv(std::optional<std::string> value) {
    // The old value is copied into a string before anything is changed, since the pointer from
    // getenv may stop being valid once setenv or unsetenv runs.
    if (const char* old = std::getenv(kName)) saved_ = old;
    if (value) {
      ::setenv(kName, value->c_str(), 1);
    } else {
      ::unsetenv(kName);
    }
  }
  // Restores absence as well as content: a variable that was not set before is unset again rather
  // than left empty.
  ~BacktraceEnv() {
    if (saved_) {
      ::setenv(kName, saved_->c_str(), 1);
    } else {
      ::unsetenv(kName);
    }
  }

 private:
  static constexpr const char* kName = "LUMEN_TALLY_ERROR_BACKTRACE";
  // No value means the variable was absent at construction; an empty string means it was present
  // but empty.
  std::optional<std::string> saved_;
};

// The guard clears the variable first, because one set in the developer's shell would put captured
// frames in place of the disabled marker.
TEST(LumenTallyErrorText, WholeErrorWithoutBacktrace) {
  BacktraceEnv env(std::nullopt);
  EXPECT_EQ(to_string(make_lumen_tally_error(ek::BallActorNotFound{})),
            "LumenTallyError { backtrace: <disabled>, variant: BallActorNotFound }");
  EXPECT_EQ("couldn't compute stats: " + to_string(make_lumen_tally_error(ek::NoGameActor{})),
            "couldn't compute stats: LumenTallyError { backtrace: <disabled>, variant: NoGameActor }");
}

// Prints bare kinds, not whole errors, so no backtrace appears and no environment guard is needed.
// A kind without fields prints as its name alone, named fields go in braces, and a lone text
// payload goes in parentheses.
TEST(LumenTallyErrorText, EveryKindPrintsItsFields) {
  trovine::UpdatedAttribute update{trovine::ActorId{3}, trovine::StreamId{12}, trovine::ObjectId{40},
                                   trovine::attr::Boolean{true}};
  struct Case {
    LumenTallyErrorKind kind;
    std::string text;
  };
  // Some rows pin formatting edges. 4294967288 is 2^32 - 8 and must print unsigned, not as -8; a
  // whole float keeps its ".0"; 1e-5 stays in exponent form; quotes and newlines inside strings
  // come out escaped.
  const Case cases[] = {
      {ek::NoNetworkFrames{}, "NoNetworkFrames"},
      {ek::FrameIndexOutOfBounds{}, "FrameIndexOutOfBounds"},
      {ek::UnexpectedAttributeType{"trovine::Attribute::Int", "Float"},
       "UnexpectedAttributeType { expected_type: \"trovine::Attribute::Int\", actual_type: \"Float\" }"},
      {ek::NoMatchingPlayerId{trovine::ActorId{-1}}, "NoMatchingPlayerId { actor_id: ActorId(-1) }"},
      {ek::ActorIdAlreadyExists{trovine::ActorId{5}, trovine::ObjectId{2}},
       "ActorIdAlreadyExists { actor_id: ActorId(5), object_id: ObjectId(2) }"},
      {ek::ActorNotFound{"Car", PlayerId::epic("abc")}, "ActorNotFound { name: \"Car\", player_id: Epic(\"abc\") }"},
      {ek::NoStateForActorId{trovine::ActorId{12}}, "NoStateForActorId { actor_id: ActorId(12) }"},
      {ek::ObjectIdNotFound{"TAGame.Default__PRI_TA"}, "ObjectIdNotFound { name: \"TAGame.Default__PRI_TA\" }"},
      {ek::DerivedKeyValueNotFound{"k"}, "DerivedKeyValueNotFound { name: \"k\" }"},
      {ek::UnknownPlayerTeam{PlayerId::steam(42)}, "UnknownPlayerTeam { player_id: Steam(42) }"},
      {ek::UnknownPlayerTeam{PlayerId::split_screen(4294967288u)},
       "UnknownPlayerTeam { player_id: SplitScreen(4294967288) }"},
      {ek::EmptyTeamName{PlayerId::xbox(7)}, "EmptyTeamName { player_id: Xbox(7) }"},
      {ek::InterpolationTimeOrderError{0.0f, 1e-5f, 2.0f},
       "InterpolationTimeOrderError { start_time: 0.0, time: 1e-5, end_time: 2.0 }"},
      {ek::InterpolationTimeOrderError{1.5f, std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity()},
       "InterpolationTimeOrderError { start_time: 1.5, time: NaN, end_time: inf }"},
      {ek::UpdatedActorIdDoesNotExist{update},
       "UpdatedActorIdDoesNotExist { update: UpdatedAttribute { actor_id: ActorId(3), stream_id: StreamId(12), "
       "object_id: ObjectId(40), attribute: Boolean(true) } }"},
      {ek::PropertyNotFoundInState{"TAGame.RBActor_TA:ReplicatedRBState"},
       "PropertyNotFoundInState { property: \"TAGame.RBActor_TA:ReplicatedRBState\" }"},
      {ek::CallbackError{"a \"b\" c"}, "CallbackError(\"a \\\"b\\\" c\")"},
      {ek::CallbackError{"line\nbreak"}, "CallbackError(\"line\\nbreak\")"},
      {ek::UnknownStatsModuleName{"core "}, "UnknownStatsModuleName(\"core \")"},
      {ek::StatsSerializationError{"bad"}, "StatsSerializationError(\"bad\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_string(c.kind), c.text);
}

// The kind owns its update through a pointer: copies are deep and compare by
// value, a copy outlives its source, and assignment replaces the update.
TEST(LumenTallyErrorKinds, UpdateRecordIsOwnedByValue) {
  const trovine::UpdatedAttribute a{trovine::ActorId{3}, trovine::StreamId{12}, trovine::ObjectId{40},
                                    trovine::attr::Int{7}};
  // Differs from the first record only in its attribute, 8 against 7, so an equality that compared
  // just the ids would be caught below.
  trovine::UpdatedAttribute b = a;
  b.attribute = trovine::attr::Int{8};

  // Held in an optional so that reset can destroy the source while the copy is still in use.
  std::optional<ek::UpdatedActorIdDoesNotExist> source{ek::UpdatedActorIdDoesNotExist{a}};
  const ek::UpdatedActorIdDoesNotExist copy = *source;
  // Distinct addresses prove the copy is deep; two kinds sharing one record would still pass the
  // value comparison that follows.
  EXPECT_NE(&copy.update(), &source->update());
  EXPECT_EQ(copy, *source);
  source.reset();
  EXPECT_EQ(copy.update(), a);

  // Starts from the other record, so the later check can pass only if assignment really replaced
  // the contents.
  ek::UpdatedActorIdDoesNotExist other{b};
  EXPECT_FALSE(other == copy);
  other = copy;
  EXPECT_EQ(other.update(), a);

  ek::UpdatedActorIdDoesNotExist moved_to{std::move(other)};
  EXPECT_EQ(moved_to.update(), a);
  other = ek::UpdatedActorIdDoesNotExist{b};  // a moved-from kind takes a new update
  EXPECT_EQ(other.update(), b);

  // The same ownership must hold when the kind sits inside a whole error. Comparing the full texts
  // also covers the backtrace, whether or not the environment enabled one.
  const LumenTallyError error = make_lumen_tally_error(copy);
  const LumenTallyError error_copy = error;
  ASSERT_NE(error_copy.get<ek::UpdatedActorIdDoesNotExist>(), nullptr);
  EXPECT_EQ(error_copy.get<ek::UpdatedActorIdDoesNotExist>()->update(), a);
  EXPECT_EQ(to_string(error_copy), to_string(error));
}

// Presence of the variable decides, not its content, so an empty value still captures. The frames
// must also print on a single line.
TEST(LumenTallyErrorBacktrace, CapturedWhenVariableIsPresentEvenEmpty) {
  BacktraceEnv env{std::string()};
  const LumenTallyError error = make_lumen_tally_error(ek::NoGameActor{});
  ASSERT_EQ(error.backtrace().status(), Backtrace::Status::Captured);
  EXPECT_FALSE(error.backtrace().frames().empty());
  const std::string text = to_string(error);
  EXPECT_TRUE(text.starts_with("LumenTallyError { backtrace: Backtrace ["));
  EXPECT_TRUE(text.ends_with("], variant: NoGameActor }"));
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

// The inner scope ends the first guard before the second one starts, so the two never overlap. A
// setting cached at the first error would still report Captured at the end.
TEST(LumenTallyErrorBacktrace, ReadAnewForEveryError) {
  {
    BacktraceEnv env(std::string("1"));
    EXPECT_EQ(make_lumen_tally_error(ek::NoGameActor{}).backtrace().status(), Backtrace::Status::Captured);
  }
  BacktraceEnv env(std::nullopt);
  EXPECT_EQ(make_lumen_tally_error(ek::NoGameActor{}).backtrace().status(), Backtrace::Status::Disabled);
}

// The variable asks for a capture here, so the disabled marker can only come from the switch,
// which takes precedence.
TEST(LumenTallyErrorBacktrace, ProcessWideSwitchTurnsCaptureOff) {
  BacktraceEnv env(std::string("1"));
  set_backtrace_capture_enabled(false);
  const LumenTallyError error = make_lumen_tally_error(ek::NoGameActor{});
  // The switch is shared by the whole process, so it goes back on before the check; the error
  // already holds its backtrace state and its text is unaffected.
  set_backtrace_capture_enabled(true);
  EXPECT_EQ(to_string(error), "LumenTallyError { backtrace: <disabled>, variant: NoGameActor }");
}

// Passes the backtrace to the constructor directly, bypassing the environment, so the result is
// the same on every platform.
TEST(LumenTallyErrorBacktrace, UnsupportedMarkerText) {
  const LumenTallyError error(Backtrace::unsupported(), ek::FrameIndexOutOfBounds{});
  EXPECT_EQ(to_string(error), "LumenTallyError { backtrace: <unsupported>, variant: FrameIndexOutOfBounds }");
}

// Follows a kind through two layers with different result types: the inner function fails with a
// bare kind, and the outer one hands on the finished error.
TEST(LumenTallyErrorResult, FailCarriesTheKindUp) {
  BacktraceEnv env(std::nullopt);
  auto lookup = [](bool ok) -> Result<int> {
    if (!ok) return fail(ek::NoStateForActorId{trovine::ActorId{12}});
    return 5;
  };
  auto outer = [&](bool ok) -> Status {
    Result<int> r = lookup(ok);
    // Here fail receives an existing error instead of a kind, moved out of the local result, which
    // is not used again.
    if (!r) return fail(std::move(r).error());
    return {};
  };
  EXPECT_TRUE(outer(true).has_value());
  Status failed = outer(false);
  ASSERT_FALSE(failed.has_value());
  // Asking for a kind yields a pointer that is null on a mismatch, hence the assertion before the
  // id is read.
  const auto* kind = failed.error().get<ek::NoStateForActorId>();
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->actor_id.value, 12);
  EXPECT_STREQ(failed.error().kind_name(), "NoStateForActorId");
}

}  // namespace
}  // namespace lumen_tally
