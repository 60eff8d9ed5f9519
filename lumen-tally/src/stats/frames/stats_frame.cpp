#include "lumen_tally/stats/frames/stats_frame.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "lumen_tally/stats/calculators/live_play.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frames/module_frame_builders.hpp"
#include "lumen_tally/stats/module_state.hpp"
#include "lumen_tally/stats/state_ids/stats_projection_state.hpp"

namespace lumen_tally {

namespace {

struct VocabularyEntry {
  std::string_view name;
  ModuleFrameForm form;
};

using F = ModuleFrameForm;

// Ordered by length; within a length in the order the names are compared.
constexpr std::array<VocabularyEntry, 59> kVocabulary{{
    {"core", F::Core},
    {"pass", F::Team},
    {"rush", F::Match},
    {"bump", F::Team},
    {"demo", F::Team},
    {"dodge", F::Empty},
    {"touch", F::Player},
    {"whiff", F::Player},
    {"flick", F::Player},
    {"boost", F::Team},
    {"center", F::Team},
    {"kickoff", F::MatchAndPlayer},
    {"rotation", F::Team},
    {"wavedash", F::Player},
    {"movement", F::Team},
    {"backboard", F::Team},
    {"one_timer", F::Team},
    {"bump_goal", F::Empty},
    {"demo_goal", F::Empty},
    {"ball_half", F::Match},
    {"half_flip", F::Player},
    {"double_tap", F::Team},
    {"flick_goal", F::Empty},
    {"possession", F::Match},
    {"ball_third", F::Match},
    {"speed_flip", F::Player},
    {"flip_reset", F::Player},
    {"ball_carry", F::Team},
    {"powerslide", F::Team},
    {"wall_aerial", F::Player},
    {"half_volley", F::Team},
    {"aerial_goal", F::Empty},
    {"fifty_fifty", F::MatchAndPlayer},
    {"dodge_reset", F::Player},
    {"air_dribble", F::Team},
    {"positioning", F::Team},
    {"ceiling_shot", F::Player},
    {"kickoff_goal", F::Empty},
    {"passing_goal", F::Empty},
    {"flip_impulse", F::Empty},
    {"own_half_goal", F::Empty},
    {"empty_net_goal", F::Empty},
    {"one_timer_goal", F::Empty},
    {"beaten_to_ball", F::Empty},
    {"expected_goals", F::Team},
    {"double_tap_goal", F::Empty},
    {"flip_reset_goal", F::Empty},
    {"controlled_play", F::Team},
    {"wall_aerial_shot", F::Player},
    {"high_aerial_goal", F::Empty},
    {"air_dribble_goal", F::Empty},
    {"half_volley_goal", F::Empty},
    {"ceiling_shot_goal", F::Empty},
    {"player_possession", F::Empty},
    {"long_distance_goal", F::Empty},
    {"counter_attack_goal", F::Empty},
    {"flip_into_ball_goal", F::Empty},
    {"territorial_pressure", F::Match},
    {"sustained_pressure_goal", F::Empty},
}};

constexpr std::size_t kMaxNameLength = 23;

struct LengthGroup {
  std::size_t first = 0;
  std::size_t last = 0;  // one past
};

constexpr std::array<LengthGroup, kMaxNameLength + 1> make_length_groups() {
  std::array<LengthGroup, kMaxNameLength + 1> groups{};
  for (std::size_t i = 0; i < kVocabulary.size(); ++i) {
    LengthGroup& g = groups[kVocabulary[i].name.size()];
    if (g.first == g.last) g.first = i;
    g.last = i + 1;
  }
  return groups;
}

constexpr std::array<LengthGroup, kMaxNameLength + 1> kLengthGroups = make_length_groups();

constexpr bool vocabulary_grouped_by_length() {
  for (std::size_t i = 1; i < kVocabulary.size(); ++i) {
    if (kVocabulary[i].name.size() < kVocabulary[i - 1].name.size()) return false;
  }
  return true;
}
static_assert(vocabulary_grouped_by_length(), "the vocabulary must be ordered by name length");

constexpr std::array<std::string_view, 59> make_names() {
  std::array<std::string_view, 59> names{};
  for (std::size_t i = 0; i < kVocabulary.size(); ++i) names[i] = kVocabulary[i].name;
  return names;
}
constexpr std::array<std::string_view, 59> kNames = make_names();

const VocabularyEntry* find_vocabulary_entry(std::string_view name) noexcept {
  if (name.size() > kMaxNameLength) return nullptr;
  const LengthGroup group = kLengthGroups[name.size()];
  for (std::size_t i = group.first; i < group.last; ++i) {
    if (kVocabulary[i].name == name) return &kVocabulary[i];
  }
  return nullptr;
}

LumenTallyError unknown_module_error(std::string_view name) {
  return make_lumen_tally_error(error_kind::UnknownStatsModuleName{std::string(name)});
}

LumenTallyError snapshot_error(std::string_view text) {
  return make_lumen_tally_error(error_kind::CallbackError{std::string(text)});
}

template <class State>
const State* graph_state(const AnalysisGraph& graph) {
  const std::optional<StateRef> ref = graph.find_state(state_type_id_v<State>);
  return ref ? ref->template as<State>() : nullptr;
}

// The frame's own states; live play is optional.
struct FrameStates {
  const FrameInfo* info = nullptr;
  const GameplayState* gameplay = nullptr;
  const LivePlayState* live = nullptr;
};

Result<FrameStates> frame_states(const AnalysisGraph& graph) {
  FrameStates states;
  states.info = graph_state<FrameInfo>(graph);
  if (states.info == nullptr) return fail(snapshot_error("missing FrameInfo state while snapshotting stats frame"));
  states.gameplay = graph_state<GameplayState>(graph);
  if (states.gameplay == nullptr) {
    return fail(snapshot_error("missing GameplayState state while snapshotting stats frame"));
  }
  states.live = graph_state<LivePlayState>(graph);
  return states;
}

// What a module's frame object is made from: the builder and the projection
// it reads, both null for the Empty form. The failures are the module's own.
struct ModuleFrameSource {
  ModuleFrameBuilder build = nullptr;
  const StatsProjectionState* projection = nullptr;
};

Result<ModuleFrameSource> module_frame_source(std::string_view module_name, const AnalysisGraph& graph) {
  const VocabularyEntry* entry = find_vocabulary_entry(module_name);
  if (entry == nullptr) return fail(unknown_module_error(module_name));
  if (entry->form == ModuleFrameForm::Empty) return ModuleFrameSource{};

  Result<const StatsProjectionState*> projection = builtin_module_state<StatsProjectionState>(graph, module_name);
  if (!projection) return fail(std::move(projection.error()));
  const ModuleFrameBuilderEntry* builder = find_module_frame_builder(module_name);
  // A module whose records the projection does not hold yet counts as a
  // missing state.
  if (builder == nullptr || builder->build == nullptr) {
    return fail(missing_module_state_error(module_name));
  }
  return ModuleFrameSource{builder->build, *projection};
}

// Every module of the request in order, "ball_carry" followed by the
// "air_dribble" it brings; the first failure of `visit` ends the walk.
template <class Visit>
Status for_each_requested_module(std::span<const std::string_view> module_names, Visit&& visit) {
  for (std::string_view name : module_names) {
    if (Status s = visit(name); !s) return s;
    if (name == "ball_carry") {
      if (Status s = visit(std::string_view("air_dribble")); !s) return s;
    }
  }
  return {};
}

Status insert_module(StatsFrame& frame, std::string_view name, const AnalysisGraph& graph) {
  Result<Json> value = module_frame_stats_json(name, graph);
  if (!value) return fail(std::move(value.error()));
  auto found = frame.modules.find(name);
  if (found != frame.modules.end()) {
    found->second = std::move(*value);
  } else {
    frame.modules.emplace(std::string(name), std::move(*value));
  }
  return {};
}

}  // namespace

std::optional<ModuleFrameForm> module_frame_form(std::string_view module_name) noexcept {
  const VocabularyEntry* entry = find_vocabulary_entry(module_name);
  if (entry == nullptr) return std::nullopt;
  return entry->form;
}

std::span<const std::string_view> module_frame_names() noexcept { return kNames; }

Result<Json> module_frame_stats_json(std::string_view module_name, const AnalysisGraph& graph) {
  Result<ModuleFrameSource> source = module_frame_source(module_name, graph);
  if (!source) return fail(std::move(source.error()));
  if (source->build == nullptr) return Json::object();
  return source->build(*source->projection);
}

Result<StatsFrame> snapshot_stats_frame(std::span<const std::string_view> module_names, const AnalysisGraph& graph) {
  Result<FrameStates> states = frame_states(graph);
  if (!states) return fail(std::move(states.error()));
  const FrameInfo* info = states->info;
  const GameplayState* gameplay = states->gameplay;
  const LivePlayState* live = states->live;

  StatsFrame frame;
  frame.frame_number = info->frame_number;
  frame.time = info->time;
  frame.dt = info->dt;
  frame.seconds_remaining = info->seconds_remaining;
  if (gameplay->game_state) frame.game_state = static_cast<std::int32_t>(*gameplay->game_state);
  frame.game_state_time_remaining = gameplay->game_state_time_remaining;
  frame.ball_has_been_hit = gameplay->ball_has_been_hit;
  if (live != nullptr) {
    frame.live_play_phase = static_cast<std::uint8_t>(live->phase);
    frame.is_live_play = live->phase == LivePlayPhase::Live;
  }

  if (Status s = for_each_requested_module(
          module_names, [&](std::string_view name) { return insert_module(frame, name, graph); });
      !s) {
    return fail(std::move(s.error()));
  }
  return frame;
}

Status check_stats_frame(std::span<const std::string_view> module_names, const AnalysisGraph& graph) {
  if (Result<FrameStates> states = frame_states(graph); !states) return fail(std::move(states.error()));
  return for_each_requested_module(module_names, [&](std::string_view name) -> Status {
    if (Result<ModuleFrameSource> source = module_frame_source(name, graph); !source) {
      return fail(std::move(source.error()));
    }
    return {};
  });
}

}  // namespace lumen_tally
