/*
 * Builds one stats frame from an analysis graph: the frame's own values first, then a JSON object
 * for each requested module. Names are resolved through a table made at compile time, which gives
 * a module's form and so decides whether a builder is needed. snapshot_stats_frame builds the
 * objects and shares one set of records between them, while check_stats_frame walks the same
 * modules and resolves their sources without building. Both look at the frame states before the
 * modules, so a missing frame state is reported ahead of a bad module name.
 */
#include "lumen_tally/stats/frames/stats_frame.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "stats/calculators/live_play.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "stats/frames/module_frame_builders.hpp"
#include "stats/module_state.hpp"
#include "stats/nodes/module_stats.hpp"
#include "stats/state_ids/play_log_state.hpp"

namespace lumen_tally {

namespace {

struct VocabularyEntry {
  std::string_view name;
  ModuleFrameForm form;
};

// Aliases count as entries of their own, so a lookup needs no second step from alias to module.
constexpr std::size_t kVocabularySize = kStatsModules.size() + std::size(kStatsModuleAliases);

// Every module name and alias with its form, ordered by length (stably, so
// within a length in registry order) to compare a name with its length's group only.
constexpr std::array<VocabularyEntry, kVocabularySize> make_vocabulary() {
  std::array<VocabularyEntry, kVocabularySize> entries{};
  std::size_t n = 0;
  for (const StatsModuleInfo& module : kStatsModules) entries[n++] = {module.name, module.frame};
  for (const StatsModuleAlias& alias : kStatsModuleAliases) {
    // An alias takes the form of the module it stands for but keeps its own text as the name.
    entries[n++] = {alias.alias, kStatsModules[stats_module_index(alias.module)].frame};
  }
  // Insertion sort by length. The strict comparison never swaps names of equal length, which is
  // what keeps the order stable.
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t j = i; j > 0 && entries[j].name.size() < entries[j - 1].name.size(); --j) {
      std::swap(entries[j], entries[j - 1]);
    }
  }
  return entries;
}

constexpr std::array<VocabularyEntry, kVocabularySize> kVocabulary = make_vocabulary();

constexpr std::size_t longest_name() {
  std::size_t longest = 0;
  for (const VocabularyEntry& entry : kVocabulary) longest = std::max(longest, entry.name.size());
  return longest;
}
constexpr std::size_t kMaxNameLength = longest_name();

// A half-open range of kVocabulary indices; first equal to last means that no name has this
// length.
struct LengthGroup {
  std::size_t first = 0;
  std::size_t last = 0;  // one past
};

// Indexed by name length, hence one slot more than the longest name. This relies on the vocabulary
// being sorted by length, as a group is stored as a single range. With lengths 4, 4, 5, slot 4
// becomes [0, 2) and slot 5 becomes [2, 3).
constexpr std::array<LengthGroup, kMaxNameLength + 1> make_length_groups() {
  std::array<LengthGroup, kMaxNameLength + 1> groups{};
  for (std::size_t i = 0; i < kVocabulary.size(); ++i) {
    LengthGroup& g = groups[kVocabulary[i].name.size()];
    // The group is still empty, so this is its first entry; later entries move the end alone.
    if (g.first == g.last) g.first = i;
    g.last = i + 1;
  }
  return groups;
}

constexpr std::array<LengthGroup, kMaxNameLength + 1> kLengthGroups = make_length_groups();

// The names alone, in vocabulary order, so that module_frame_names can return a view of static
// storage.
constexpr std::array<std::string_view, kVocabularySize> make_names() {
  std::array<std::string_view, kVocabularySize> names{};
  for (std::size_t i = 0; i < kVocabulary.size(); ++i) names[i] = kVocabulary[i].name;
  return names;
}
constexpr std::array<std::string_view, kVocabularySize> kNames = make_names();

const VocabularyEntry* find_vocabulary_entry(std::string_view name) noexcept {
  // Longer names match nothing and would index past the end of kLengthGroups.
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

// Null when no node provides the state or when the state found is not of type State.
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

// FrameInfo is checked before GameplayState, so with both missing the error names FrameInfo. A
// missing live play state stays null and is no failure.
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

// The builder of a module's frame object, null for the Empty form. The
// failures are the module's own.
struct ModuleFrameSource {
  ModuleFrameBuilder build = nullptr;
};

// Resolves a name without making any records, which lets check_stats_frame use it too. The order
// of the tests sets the error: an unknown name comes first, then a missing state.
Result<ModuleFrameSource> module_frame_source(std::string_view module_name, const AnalysisGraph& graph) {
  const VocabularyEntry* entry = find_vocabulary_entry(module_name);
  if (entry == nullptr) return fail(unknown_module_error(module_name));
  // Decided before the play log is looked for, so a module of this form succeeds even on a graph
  // without one.
  if (entry->form == ModuleFrameForm::Empty) return ModuleFrameSource{};
  // Records are made from the frames the play log kept: a graph without it
  // has taken none.
  if (graph_state<PlayLogState>(graph) == nullptr) return fail(missing_module_state_error(module_name));
  const ModuleFrameBuilderEntry* builder = find_module_frame_builder(module_name);
  // A module whose records are not made yet counts as a missing state.
  if (builder == nullptr || builder->build == nullptr) {
    return fail(missing_module_state_error(module_name));
  }
  return ModuleFrameSource{builder->build};
}

// Every module of the request in order, "ball_carry" followed by the
// "air_dribble" it brings; the first failure of `visit` ends the walk.
template <class Visit>
Status for_each_requested_module(std::span<const std::string_view> module_names, Visit&& visit) {
  for (std::string_view name : module_names) {
    if (Status s = visit(name); !s) return s;
    // The extra visit comes directly after its module. A request that also lists "air_dribble"
    // therefore visits it twice, and insert_module has to cope with the repeat.
    if (name == "ball_carry") {
      if (Status s = visit(std::string_view("air_dribble")); !s) return s;
    }
  }
  return {};
}

// The records are made on the first module that reads them, once per frame.
Status insert_module(StatsFrame& frame, std::string_view name, const AnalysisGraph& graph,
                     std::optional<ModuleRecords>& records) {
  // The source is resolved first, so a bad name or a missing state fails before any records are
  // made.
  Result<ModuleFrameSource> source = module_frame_source(name, graph);
  if (!source) return fail(std::move(source.error()));
  // Stays an empty object for a module without a builder.
  Result<Json> value = Json::object();
  if (source->build != nullptr) {
    // The caller owns the optional and passes the same one for the whole frame, so later modules
    // reuse these records. A request made up of Empty modules makes none.
    if (!records) records.emplace(module_records(graph));
    value = source->build(*records);
  }
  if (!value) return fail(std::move(value.error()));
  // A name visited again replaces its value instead of adding a second entry. The key is the name
  // as requested, so an alias is stored under the alias.
  auto found = frame.modules.find(name);
  if (found != frame.modules.end()) {
    found->second = std::move(*value);
  } else {
    frame.modules.emplace(std::string(name), std::move(*value));
  }
  return {};
}

}  // namespace

// Unknown names give nullopt, which keeps them apart from known modules whose form is Empty.
std::optional<ModuleFrameForm> module_frame_form(std::string_view module_name) noexcept {
  const VocabularyEntry* entry = find_vocabulary_entry(module_name);
  if (entry == nullptr) return std::nullopt;
  return entry->form;
}

std::span<const std::string_view> module_frame_names() noexcept { return kNames; }

// The single-module path: it makes its own records on each call and does not ask for the frame
// states. Callers that want several modules of one frame save that work with snapshot_stats_frame.
Result<Json> module_frame_stats_json(std::string_view module_name, const AnalysisGraph& graph) {
  Result<ModuleFrameSource> source = module_frame_source(module_name, graph);
  if (!source) return fail(std::move(source.error()));
  if (source->build == nullptr) return Json::object();
  return source->build(module_records(graph));
}

// All or nothing: the first failure returns its error and the partly filled frame is dropped.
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
  // An absent game state leaves the field as StatsFrame initialises it.
  if (gameplay->game_state) frame.game_state = static_cast<std::int32_t>(*gameplay->game_state);
  frame.game_state_time_remaining = gameplay->game_state_time_remaining;
  frame.ball_has_been_hit = gameplay->ball_has_been_hit;
  // Without a live play state both fields keep their StatsFrame defaults.
  if (live != nullptr) {
    frame.live_play_phase = static_cast<std::uint8_t>(live->phase);
    frame.is_live_play = live->phase == LivePlayPhase::Live;
  }

  // Lives for this one snapshot, so records are never carried over to another frame.
  std::optional<ModuleRecords> records;
  if (Status s = for_each_requested_module(
          module_names, [&](std::string_view name) { return insert_module(frame, name, graph, records); });
      !s) {
    return fail(std::move(s.error()));
  }
  return frame;
}

// Reports the same state and name errors as snapshot_stats_frame, in the same order. Builders are
// not run, so an error from one of them can still appear in a snapshot after this check has
// passed.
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
