// The "boost" node: its statistics operations and its per-frame update
// (respawn bookkeeping, pickups inferred from rises of the amount, band
// time, kickoff and respawn grants, the reported pad events, consumption and
// the accumulation tracks). Pickup detection and pad identification are in
// boost_pickups.cpp.

#include "stats/calculators/boost.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "boost_frame.hpp"
#include "lumen_tally/stats/analysis_context.hpp"
#include "stats/calculators/live_play.hpp"
#include "stats/calculators/same_player_id.hpp"
#include "stats/calculators/player_vertical_state.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "stats/frame_input/gameplay_state.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/node_inputs.hpp"
#include "stats/analysis_graph/node_output.hpp"

namespace lumen_tally {

namespace {

constexpr float kFloatEpsilon = std::numeric_limits<float>::epsilon();
constexpr float kSupersonicSpeed = 2200.0f;
// Pickups of a rise: a big pad gives more than this.
constexpr float kBigRiseMin = 31.6f;
constexpr float kSmallRiseMin = 27.6f;
constexpr float kFullTankMin = 254.0f;
constexpr float kRespawnLevelTolerance = 1.0f;
constexpr float kRiseThreshold = 1.0f;
// What a boost on over a tank the stream shows empty may burn before it
// counts as held over a dry tank.
constexpr float kDryBurnSlack = 6.0f;

std::string_view activity_label(PickupActivity activity) noexcept {
  return pickup_activity_text(static_cast<std::uint8_t>(activity));
}
std::string_view half_label(PickupFieldHalf half) noexcept {
  return pickup_field_half_text(static_cast<std::uint8_t>(half));
}

// The amounts of the band table: [lo, hi).
struct Band {
  float BoostStats::*member;
  float lo;
  float hi;
};
constexpr Band kBands[] = {
    {&BoostStats::time_zero_boost, 0.0f, 1.0f},          {&BoostStats::time_hundred_boost, 254.0f, 256.0f},
    {&BoostStats::time_boost_0_25, 0.0f, 63.75f},        {&BoostStats::time_boost_25_50, 63.75f, 127.5f},
    {&BoostStats::time_boost_50_75, 127.5f, 191.25f},    {&BoostStats::time_boost_75_100, 191.25f, 256.0f},
};

// std::fmin and std::fmax as the library gives them, inline (they are calls
// otherwise): the other operand for a NaN one, else the smaller (larger) one,
// the second of two equal ones.
float nan_fmin(float a, float b) noexcept {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}
float nan_fmax(float a, float b) noexcept {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

float speed_of(const trovine::Vector3f& v) noexcept { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float speed_of(const trovine::RigidBody& body) noexcept {
  return body.linear_velocity ? speed_of(*body.linear_velocity) : 0.0f;
}

// Every member but the labelled lists, in declaration order (so that the
// compiler copies neighbours together).
void copy_scalar_members(BoostStats& dst, const BoostStats& src) noexcept {
  dst.tracked_time = src.tracked_time;
  dst.boost_integral = src.boost_integral;
  dst.time_zero_boost = src.time_zero_boost;
  dst.time_hundred_boost = src.time_hundred_boost;
  dst.time_boost_0_25 = src.time_boost_0_25;
  dst.time_boost_25_50 = src.time_boost_25_50;
  dst.time_boost_50_75 = src.time_boost_50_75;
  dst.time_boost_75_100 = src.time_boost_75_100;
  dst.amount_collected = src.amount_collected;
  dst.amount_collected_inactive = src.amount_collected_inactive;
  dst.big_pads_collected_inactive = src.big_pads_collected_inactive;
  dst.small_pads_collected_inactive = src.small_pads_collected_inactive;
  dst.amount_stolen = src.amount_stolen;
  dst.big_pads_collected = src.big_pads_collected;
  dst.small_pads_collected = src.small_pads_collected;
  dst.big_pads_stolen = src.big_pads_stolen;
  dst.small_pads_stolen = src.small_pads_stolen;
  dst.amount_collected_big = src.amount_collected_big;
  dst.amount_stolen_big = src.amount_stolen_big;
  dst.amount_collected_small = src.amount_collected_small;
  dst.amount_stolen_small = src.amount_stolen_small;
  dst.amount_respawned = src.amount_respawned;
  dst.overfill_total = src.overfill_total;
  dst.overfill_from_stolen = src.overfill_from_stolen;
  dst.amount_used = src.amount_used;
  dst.amount_used_while_grounded = src.amount_used_while_grounded;
  dst.amount_used_while_airborne = src.amount_used_while_airborne;
  dst.amount_used_while_supersonic = src.amount_used_while_supersonic;
}
static_assert(sizeof(BoostStats) == sizeof(float) * 28 + sizeof(LabeledFloatSums) + sizeof(LabeledCounts),
              "copy_scalar_members lists every member of BoostStats but the labelled lists");

}  // namespace

void refresh_boost_stats_scalars(BoostStats& dst, const BoostStats& src) noexcept { copy_scalar_members(dst, src); }

void refresh_boost_stats_copy(BoostStats& dst, const BoostStats& src) {
  copy_scalar_members(dst, src);
  std::vector<LabeledFloatSumEntry>& amounts = dst.labeled_amounts.entries;
  if (amounts.size() != src.labeled_amounts.entries.size()) {
    amounts = src.labeled_amounts.entries;
  } else {
    for (std::size_t i = 0; i < amounts.size(); ++i) amounts[i].value = src.labeled_amounts.entries[i].value;
  }
  std::vector<LabeledCountEntry>& counts = dst.labeled_counts.entries;
  if (counts.size() != src.labeled_counts.entries.size()) {
    counts = src.labeled_counts.entries;
  } else {
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i].count = src.labeled_counts.entries[i].count;
  }
}

std::string_view boost_pad_type_text(BoostPadSize size) noexcept {
  switch (size) {
    case BoostPadSize::Big:
      return "big";
    case BoostPadSize::Small:
      return "small";
    case BoostPadSize::Unknown:
      break;
  }
  return "ambiguous";
}

std::string_view boost_pad_size_label(BoostPadSize size) noexcept {
  return size == BoostPadSize::Big || size == BoostPadSize::Small ? boost_pad_type_text(size) : "unknown";
}

BoostFrameFlags boost_frame_flags(const GameplayState& gameplay, LivePlayPhase phase,
                                  std::optional<bool> previous_in_play) noexcept {
  BoostFrameFlags flags;
  flags.in_play = phase == LivePlayPhase::AwaitingKickoffTouch || phase == LivePlayPhase::Live;
  flags.entered_play = flags.in_play && previous_in_play != true;
  const std::optional<std::int32_t>& countdown = gameplay.game_state_time_remaining;
  const bool counting_down = countdown ? (*countdown >= 1 && *countdown <= 3)
                                       : gameplay.game_state == kGameStateCodeCountdown;
  const bool ball_not_hit = gameplay.ball_has_been_hit == false;
  const bool goal_replay = gameplay.game_state == kGameStateCodePostGoal;
  flags.kickoff_phase = !goal_replay && (counting_down || ball_not_hit);
  flags.pickups_active = flags.in_play || (ball_not_hit && !counting_down);
  return flags;
}

BoostStats player_boost_stats_or_default(const BoostStatsTotals& stats, const trovine::PlayerId& player) {
  const auto found = stats.player_stats.find(player);
  return found != stats.player_stats.end() ? found->second : BoostStats{};
}

namespace {

enum class PickupTransaction : std::uint8_t { Collected = 0, Stolen = 1, Overfill = 2 };
constexpr std::string_view kPickupTransactionTexts[] = {"collected", "stolen", "overfill"};

// The four labels of a pickup transaction, in the order the labelled lists
// keep an entry's labels (by key: activity, field_half, pad_size,
// transaction).
std::array<StatLabel, 4> pickup_labels(PickupTransaction transaction, BoostPadSize size, PickupActivity activity,
                                       PickupFieldHalf half) noexcept {
  return {StatLabel{"activity", activity_label(activity)}, StatLabel{"field_half", half_label(half)},
          StatLabel{"pad_size", boost_pad_size_label(size)},
          StatLabel{"transaction", kPickupTransactionTexts[static_cast<std::size_t>(transaction)]}};
}

// The transaction's members; `add_sum(transaction, value)` and
// `count_collected()` book its labelled sums and its count.
template <class AddSum, class CountCollected>
void book_pickup_transaction(BoostStats& stats, BoostPadSize size, PickupActivity activity, PickupFieldHalf half,
                             bool stolen, float amount, float overfill, AddSum&& add_sum,
                             CountCollected&& count_collected) {
  if (amount > 0.0f) add_sum(PickupTransaction::Collected, amount);
  count_collected();
  if (activity == PickupActivity::Inactive) {
    stats.amount_collected_inactive += amount;
    if (size == BoostPadSize::Big) stats.big_pads_collected_inactive += 1;
    if (size == BoostPadSize::Small) stats.small_pads_collected_inactive += 1;
  } else {
    stats.amount_collected += amount;
    if (size == BoostPadSize::Big) {
      stats.amount_collected_big += amount;
      stats.big_pads_collected += 1;
    } else if (size == BoostPadSize::Small) {
      stats.amount_collected_small += amount;
      stats.small_pads_collected += 1;
    }
  }
  if (stolen) {
    if (amount > 0.0f) add_sum(PickupTransaction::Stolen, amount);
    stats.amount_stolen += amount;
    if (size == BoostPadSize::Big) {
      stats.big_pads_stolen += 1;
      stats.amount_stolen_big += amount;
    } else if (size == BoostPadSize::Small) {
      stats.small_pads_stolen += 1;
      stats.amount_stolen_small += amount;
    }
  }
  if (overfill > 0.0f) {
    add_sum(PickupTransaction::Overfill, overfill);
    stats.overfill_total += overfill;
    if (half == PickupFieldHalf::Opponent) stats.overfill_from_stolen += overfill;
  }
}

std::vector<StatLabel> label_list(const std::array<StatLabel, 4>& labels) {
  return std::vector<StatLabel>(labels.begin(), labels.end());
}

// Books a change of the entry with the labels `labels()` gives (in list
// order) by its remembered place: the place holds while the list keeps the
// length it had when the place was found (the lists only grow). Else `add`
// books the change the long way, and the place is found again.
template <class Entry, class Bump, class Labels, class Add>
void book_at_place(std::vector<Entry>& entries, BoostUsageEntries::Place& place, Bump&& bump, Labels&& labels,
                   Add&& add) {
  if (place.list_size == entries.size()) {
    bump(entries[place.index]);
    return;
  }
  const auto wanted = labels();
  add(wanted);
  place = BoostUsageEntries::Place{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::vector<StatLabel>& have = entries[i].labels;
    if (std::equal(have.begin(), have.end(), wanted.begin(), wanted.end())) {
      place = BoostUsageEntries::Place{entries.size(), i};
      return;
    }
  }
}

}  // namespace

void apply_pickup_transaction(BoostStats& stats, BoostPadSize size, PickupActivity activity, PickupFieldHalf half,
                              bool stolen, float amount, float overfill) {
  book_pickup_transaction(
      stats, size, activity, half, stolen, amount, overfill,
      [&](PickupTransaction transaction, float value) {
        labeled_float_sums_add(stats.labeled_amounts, label_list(pickup_labels(transaction, size, activity, half)),
                               value);
      },
      [&] {
        labeled_counts_increment(stats.labeled_counts,
                                 label_list(pickup_labels(PickupTransaction::Collected, size, activity, half)));
      });
}

void BoostPickupEntries::record(BoostStats& stats, BoostPadSize size, PickupActivity activity, PickupFieldHalf half,
                                bool stolen, float amount, float overfill) {
  const auto s = static_cast<std::size_t>(size);
  const auto a = static_cast<std::size_t>(activity);
  const auto h = static_cast<std::size_t>(half);
  if (s >= 3 || a >= 3 || h >= 3) {
    apply_pickup_transaction(stats, size, activity, half, stolen, amount, overfill);
    return;
  }
  const std::size_t set = (s * 3 + a) * 3 + h;
  book_pickup_transaction(
      stats, size, activity, half, stolen, amount, overfill,
      [&](PickupTransaction transaction, float value) {
        book_at_place(
            stats.labeled_amounts.entries, sums[set * 3 + static_cast<std::size_t>(transaction)],
            [&](LabeledFloatSumEntry& entry) { entry.value += value; },
            [&] { return pickup_labels(transaction, size, activity, half); },
            [&](const std::array<StatLabel, 4>& labels) {
              labeled_float_sums_add(stats.labeled_amounts, label_list(labels), value);
            });
      },
      [&] {
        book_at_place(
            stats.labeled_counts.entries, counts[set], [](LabeledCountEntry& entry) { entry.count += 1; },
            [&] { return pickup_labels(PickupTransaction::Collected, size, activity, half); },
            [&](const std::array<StatLabel, 4>& labels) {
              labeled_counts_increment(stats.labeled_counts, label_list(labels));
            });
      });
}

void record_usage(BoostStats& stats, bool grounded, bool supersonic, float amount) {
  if (amount > 0.0f) {
    labeled_float_sums_add_3(stats.labeled_amounts, {"transaction", "used"},
                             {"vertical_state", grounded ? "grounded" : "aerial"},
                             {"supersonic", supersonic ? "true" : "false"}, amount);
  }
  (grounded ? stats.amount_used_while_grounded : stats.amount_used_while_airborne) += amount;
  if (supersonic) stats.amount_used_while_supersonic += amount;
}

// The band loops are unrolled (each band's member and limits are constants
// then): they run twice per player and frame.
template <class Body>
void for_each_band(Body&& body) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (body(std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<std::size(kBands)>{});
}

namespace {

// The share of each band in a frame whose amount moves from `before` to
// `after` (not within epsilon). With a finite start and end (`Finite`), the
// band ratios are never NaNs (their numerators are finite, the span is
// neither zero nor a NaN), and neither is anything worked out from them and
// the constants: plain comparisons give fmin's and fmax's answers then.
// With a finite duration too, a band wholly outside the range the amount
// moves through is left at +0: both its ratios lie on one side of [0, 1]
// (the roundings of the subtraction and the division keep the order, and
// (after - before) / span is 1), so its share is at most 0 and it would take
// duration * +-0, which changes a sum no more than +0 does.
template <bool Finite>
void split_band_time(BoostTimeStep& step, float before, float after, float duration) noexcept {
  const auto min = [](float a, float b) { return Finite ? (a < b ? a : b) : nan_fmin(a, b); };
  const auto max = [](float a, float b) { return Finite ? (a > b ? a : b) : nan_fmax(a, b); };
  const float span = after - before;
  const bool skip_outside = Finite && std::isfinite(duration);
  const float low = min(before, after);
  const float high = max(before, after);
  for_each_band([&](auto i) {
    if (skip_outside && (kBands[i].hi <= low || kBands[i].lo >= high)) return;
    const float t1 = (kBands[i].lo - before) / span;
    const float t2 = (kBands[i].hi - before) / span;
    const float share = min(1.0f, max(t1, t2)) - max(0.0f, min(t1, t2));
    step.bands[i] = duration * max(0.0f, share);
  });
}

}  // namespace

BoostTimeStep boost_time_step(float before, float after, float duration) noexcept {
  BoostTimeStep step;
  step.duration = duration;
  step.integral = (before + after) * 0.5f * duration;
  if (std::fabs(after - before) <= kFloatEpsilon) {
    // The bands that hold `before`: on the scale, one quarter and maybe
    // the zero or the full band; off it (or a NaN), none.
    if (0.0f <= before && before < 256.0f) {
      static_assert(kBands[2].lo == 0.0f && kBands[5].hi == 256.0f && kBands[3].lo == kBands[2].hi &&
                        kBands[4].lo == kBands[3].hi && kBands[5].lo == kBands[4].hi && kBands[0].lo == 0.0f &&
                        kBands[1].hi == 256.0f,
                    "the quarters tile the scale, which holds the zero and full bands");
      const std::size_t quarter = 2 + static_cast<std::size_t>(before >= kBands[3].lo) +
                                  static_cast<std::size_t>(before >= kBands[4].lo) +
                                  static_cast<std::size_t>(before >= kBands[5].lo);
      step.bands[quarter] = duration;
      if (before < kBands[0].hi) step.bands[0] = duration;
      if (before >= kBands[1].lo) step.bands[1] = duration;
    }
    return step;
  }
  if (std::isfinite(before) && std::isfinite(after)) {
    split_band_time<true>(step, before, after, duration);
  } else {
    split_band_time<false>(step, before, after, duration);
  }
  return step;
}

// Every sum is read before any is written (and the step is a copy), so that
// the eight additions, each the one it always was, can go side by side.
void apply_boost_time_step(BoostStats& stats, const BoostTimeStep& step) noexcept {
  const BoostTimeStep add = step;
  const float tracked_time = stats.tracked_time + add.duration;
  const float boost_integral = stats.boost_integral + add.integral;
  std::array<float, std::size(kBands)> bands;
  for_each_band([&](auto i) { bands[i] = stats.*kBands[i].member + add.bands[i]; });
  stats.tracked_time = tracked_time;
  stats.boost_integral = boost_integral;
  for_each_band([&](auto i) { stats.*kBands[i].member = bands[i]; });
}

void BoostUsageEntries::record(BoostStats& stats, bool grounded, bool supersonic, float amount) {
  if (amount > 0.0f) {
    book_at_place(
        stats.labeled_amounts.entries, places[(grounded ? 2u : 0u) + (supersonic ? 1u : 0u)],
        [&](LabeledFloatSumEntry& entry) { entry.value += amount; },
        [&] {
          // In list order: by key.
          return std::array<StatLabel, 3>{StatLabel{"supersonic", supersonic ? "true" : "false"},
                                          StatLabel{"transaction", "used"},
                                          StatLabel{"vertical_state", grounded ? "grounded" : "aerial"}};
        },
        [&](const std::array<StatLabel, 3>& labels) {
          labeled_float_sums_add_3(stats.labeled_amounts, labels[0], labels[1], labels[2], amount);
        });
  }
  (grounded ? stats.amount_used_while_grounded : stats.amount_used_while_airborne) += amount;
  if (supersonic) stats.amount_used_while_supersonic += amount;
}

void accumulate_boost_time(BoostStats& stats, float before, float after, float duration) {
  apply_boost_time_step(stats, boost_time_step(before, after, duration));
}

PadZone pad_zone_of(float y, bool is_team_0, BoostPadSize size) noexcept {
  const float own_y = is_team_0 ? y : -y;
  if (size == BoostPadSize::Big && std::fabs(y) <= 128.0f) return PadZone::Neutral;
  return own_y <= 0.0f ? PadZone::Defensive : PadZone::Offensive;
}

// ---- The node

std::span<const NodeOutput> BoostCalculator::outputs() const {
  static const std::array kOutputs{
      node_output("boost", "BoostNode", "BoostCalculator", EventStreamDeclaration{0, 0.5f, "boost_pickups"}, "boost_pickups"),
      node_output("boost", "BoostNode", "BoostCalculator", EventStreamDeclaration{0, 0.0f, "boost_respawn"}, "boost_respawn")};
  return kOutputs;
}

namespace {

using BoostInputs =
    NodeInputs<FrameInfo, GameplayState, PlayerFrameState, FrameEventsState, PlayerVerticalState, LivePlayState>;

}  // namespace

std::vector<NodeDependency> BoostCalculator::dependencies() const { return BoostInputs::dependencies(); }

Status BoostCalculator::evaluate(const AnalysisContext& context) {
  return BoostInputs::read(context, input_hints_,
                      [this](const FrameInfo& info, const GameplayState& gameplay, const PlayerFrameState& players,
                             const FrameEventsState& frame_events, const PlayerVerticalState& vertical,
                             const LivePlayState& live_play) {
                        update(info, gameplay, players, frame_events, vertical, live_play.phase);
                      });
}

Status BoostCalculator::finish(const AnalysisContext&) {
  deferring_stats_ = true;
  finish_pickups();
  flush_player_stats();
  return {};
}

// ---- Statistics of one player

std::uint32_t BoostCalculator::slot_for(const trovine::PlayerId& player) const noexcept {
  // A match lists a handful of players: a scan beats any hashing.
  for (std::size_t slot = 0; slot < slot_ids_.size(); ++slot) {
    if (calculators_detail::same_player_id(slot_ids_[slot], player)) return static_cast<std::uint32_t>(slot);
  }
  return kNoPlayerSlot;
}

void BoostCalculator::take_new_slots(const PlayerFrameState& players) {
  const std::size_t n = players.slot_count();
  if (slot_ids_.size() >= n) return;
  const std::size_t known = slot_ids_.size();
  slot_ids_.insert(slot_ids_.end(), players.slot_ids.begin() + static_cast<std::ptrdiff_t>(known),
                   players.slot_ids.end());
  slot_states_.resize(n);
  slot_places_.resize(n);
  slot_changes_.resize(n, 0);
  label_changes_.resize(n, 0);
  // A player demolished before the list showed them still awaits the respawn.
  for (std::size_t slot = known; slot < n; ++slot) {
    slot_states_[slot].respawn_pending = pending_respawns.contains(slot_ids_[slot]);
  }
}

BoostPlayerEntry& BoostCalculator::entry_at(std::uint32_t slot) { return entry_in(slot_states_[slot], slot, false); }

BoostPlayerEntry& BoostCalculator::entry_in(SlotState& state, std::uint32_t slot, bool band_time) {
  count_slot_change(slot);
  if (!band_time) state.tracked_changes += 1;
  BoostPlayerEntry*& entry = state.entries.entry;
  if (entry == nullptr) entry = &stats.player_entries[slot_ids_[slot]];
  return *entry;
}

// During an update the copies are refreshed once, after the last change
// (flush_player_stats).
void BoostCalculator::store_slot_stats(std::uint32_t slot, bool labels_changed) {
  if (labels_changed) {
    label_changes_[slot] += 1;
    labels_revision_ += 1;
  }
  if (!deferring_stats_) {
    refresh_stored_copy(slot);
    return;
  }
  bool& waiting = slot_states_[slot].stats_changed;
  if (!waiting) {
    waiting = true;
    changed_slots_.push_back(slot);
  }
}

// A copy whose entry's labelled lists did not change since it was last
// refreshed takes the other members only.
void BoostCalculator::refresh_stored_copy(std::uint32_t slot) {
  SlotState& state = slot_states_[slot];
  SlotEntries& entries = state.entries;
  if (entries.entry == nullptr) {
    const auto found = stats.player_entries.find(slot_ids_[slot]);
    if (found == stats.player_entries.end()) return;
    entries.entry = &found->second;
  }
  if (entries.stored == nullptr) entries.stored = &stats.player_stats[slot_ids_[slot]];
  BoostStats& stored = *entries.stored;
  const BoostStats& source = entries.entry->stats;
  if (state.stored_label_changes == label_changes_[slot] &&
      stored.labeled_amounts.entries.size() == source.labeled_amounts.entries.size() &&
      stored.labeled_counts.entries.size() == source.labeled_counts.entries.size()) {
    refresh_boost_stats_scalars(stored, source);
  } else {
    refresh_boost_stats_copy(stored, source);
    state.stored_label_changes = label_changes_[slot];
  }
  count_slot_change(slot);
}

template <class Change>
void BoostCalculator::change_player_scalars(SlotState& state, std::uint32_t slot, bool is_team_0, bool band_time,
                                            Change&& change) {
  BoostPlayerEntry& entry = entry_in(state, slot, band_time);
  entry.is_team_0 = is_team_0;
  change(entry.stats);
  // A stored copy that waits for no refresh equals the entry: the same
  // change keeps it equal.
  if (deferring_stats_ && state.entries.stored != nullptr && !state.stats_changed) {
    change(*state.entries.stored);
    return;
  }
  store_slot_stats(slot, false);
}

void BoostCalculator::flush_player_stats() {
  deferring_stats_ = false;
  for (const std::uint32_t slot : changed_slots_) {
    slot_states_[slot].stats_changed = false;
    refresh_stored_copy(slot);
  }
  changed_slots_.clear();
}

void BoostCalculator::record_pickup_transaction(const trovine::PlayerId& player, bool is_team_0, BoostPadSize size,
                                                PickupActivity activity, PickupFieldHalf half, bool stolen,
                                                float amount, float overfill) {
  const std::uint32_t slot = slot_for(player);
  BoostPlayerEntry& entry = entry_at(slot);
  entry.is_team_0 = is_team_0;
  slot_places_[slot].pickups.record(entry.stats, size, activity, half, stolen, amount, overfill);
  float& tank = slot_states_[slot].booked_tank;
  tank = std::min(tank + amount, kBigPadAmount);
  store_slot_stats(slot);
  team_pickup_entries_[is_team_0 ? 0 : 1].record(is_team_0 ? stats.team_zero : stats.team_one, size, activity, half,
                                                 stolen, amount, overfill);
}

namespace {

// The player's entry in `map` by way of `bound`, the pointer to it found
// the first time the entry is there; none while it is not.
template <class V>
const V* bound_value(V*& bound, PlayerMap<V>& map, const trovine::PlayerId& player) {
  if (bound == nullptr) {
    const auto found = map.find(player);
    if (found != map.end()) bound = &found->second;
  }
  return bound;
}

// The player's entry in `map` by way of `bound`, made when missing.
template <class V>
V& bound_entry(V*& bound, PlayerMap<V>& map, const trovine::PlayerId& player) {
  if (bound == nullptr) bound = &map[player];
  return *bound;
}

}  // namespace

std::optional<float> BoostCalculator::previous_boost_of(std::uint32_t slot) {
  const float* found = bound_value(slot_states_[slot].entries.previous_boost, previous_boost, slot_ids_[slot]);
  return found != nullptr ? std::optional<float>(*found) : std::nullopt;
}

std::optional<float> BoostCalculator::previous_speed_of(std::uint32_t slot) {
  const trovine::Vector3f* found =
      bound_value(slot_states_[slot].entries.previous_velocity, previous_velocity, slot_ids_[slot]);
  return found != nullptr ? std::optional<float>(speed_of(*found)) : std::nullopt;
}

BoostCalculator::FrameScratch* BoostCalculator::scratch_of(const trovine::PlayerId& player) noexcept {
  for (std::size_t i = 0; i < scratch_count_; ++i) {
    if (scratch_[i].player == player) return &scratch_[i];
  }
  return nullptr;
}

// ---- The per-frame update

void BoostCalculator::update(const FrameInfo& info, const GameplayState& gameplay, const PlayerFrameState& players,
                             const FrameEventsState& frame_events, const PlayerVerticalState& vertical,
                             LivePlayPhase phase) {
  // 1. Frame start.
  pickup_events_frame_start = pickup_events.size();
  respawn_events_frame_start = respawn_events.size();

  // 2. Flags.
  deferring_stats_ = true;
  BoostFrameFlags flags = boost_frame_flags(gameplay, phase, previous_in_play);
  flags.paused = match_paused(info, phase, flags.kickoff_phase);
  if (flags.kickoff_phase && !previous_kickoff_phase) {
    kickoff_granted.clear();
    kickoff_begun_ = true;
    // A stall before the kickoff settles against no tank: the kickoff
    // resets them all.
    for (SlotState& state : slot_states_) {
      state.granted = false;
      state.kickoff_grant = kRespawnBoostGrant;
      state.stall_burn = 0.0f;
    }
    // A kickoff places every car anew with the kickoff's boost: a demolished
    // player still waiting to respawn comes back for it and is granted it
    // alone.
    pending_respawns.clear();
    for (SlotState& state : slot_states_) state.respawn_pending = false;
  }
  const BoostFrameContext frame{info, players, frame_events, vertical, flags};
  frame_dt_ = info.dt;

  // 3. Demolitions: the victim waits for its respawn (a victim the list
  // never showed, from when their slot comes).
  take_new_slots(players);
  for (const DemolishRecord& record : frame_events.demolishes) {
    if (pending_respawns.contains(record.victim)) continue;
    pending_respawns.emplace(record.victim, PendingRespawn{record.time, false, std::nullopt, !flags.in_play});
    const std::uint32_t victim = slot_for(record.victim);
    if (victim != kNoPlayerSlot) {
      slot_states_[victim].respawn_pending = true;
      slot_states_[victim].stall_burn = 0.0f;
    }
  }

  // 4 and 5. The frame's scratch, one entry per player record (storage
  // reused), and the player loop.
  const std::vector<PlayerFrame>& list = players.players;
  const std::size_t count = list.size();
  scratch_count_ = count;
  if (scratch_.size() < count) scratch_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    FrameScratch& s = scratch_[i];
    const PlayerFrame& record = list[i];
    if (s.slot != record.slot || !s.named) {
      s.player = record.player_id;
      s.slot = record.slot;
      s.named = true;
    }
    s.is_team_0 = record.is_team_0;
    s.grant = 0.0f;
    s.processed = false;
    s.reported_pickups = 0;
    s.report_credit = 0.0f;
    s.report_resolved = false;
  }
  // The reported pickups per player, which the player loop reads.
  for (const BoostPadRecord& event : frame_events.boost_pad_events) {
    if (!event.player || !std::holds_alternative<boost_pad_kind::PickedUp>(event.kind)) continue;
    if (FrameScratch* s = scratch_of(*event.player)) s->reported_pickups += 1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (list[i].boost_amount) player_loop(frame, list[i], scratch_[i]);
  }

  // 6 to 8. Pickups.
  resolve_pending_pickups(frame);
  apply_pad_events(frame);
  expire_inferred_pickups(frame);

  // 9. Consumption.
  if (flags.in_play && !flags.paused) {
    consume(frame);
  } else if (flags.paused) {
    for (std::size_t i = 0; i < count; ++i) {
      if (list[i].boost_active && !list[i].boost_unlimited) slot_states_[scratch_[i].slot].drained_in_pause = true;
    }
  }
  flush_player_stats();

  // 10. Tracks and previous amounts; 11. the previous velocities.
  for (std::size_t i = 0; i < count; ++i) {
    const FrameScratch& s = scratch_[i];
    SlotState& state = slot_states_[s.slot];
    if (s.processed) {
      if (flags.in_play) append_tracks(state, s.slot, s.is_team_0, info.frame_number, s.boost);
      bound_entry(state.entries.previous_boost, previous_boost, s.player) = s.boost;
    }
    const PlayerFrame& record = list[i];
    if (record.rigid_body && record.rigid_body->linear_velocity) {
      bound_entry(state.entries.previous_velocity, previous_velocity, record.player_id) =
          *record.rigid_body->linear_velocity;
    }
  }
  previous_kickoff_phase = flags.kickoff_phase;
  previous_in_play = flags.in_play;
}

bool BoostCalculator::match_paused(const FrameInfo& info, LivePlayPhase phase, bool kickoff_phase) {
  if (kickoff_phase) clock_ticked = false;
  if (info.seconds_remaining && info.seconds_remaining != clock) {
    if (clock) clock_ticked = true;
    clock = info.seconds_remaining;
    clock_moved_at = info.time;
  }
  return phase == LivePlayPhase::Live && clock_ticked && clock && *clock != 0 &&
         info.time - clock_moved_at > kPausedClockSeconds;
}

namespace {

// A kickoff or a respawn gives 85, but some modes give a full tank, and a
// recording that begins in a countdown finds tanks holding what they held.
// In a kickoff's first frame the amount estimate shows the grant: it keeps
// a tank the stream has shown only since it appeared through the kickoff,
// and sets any other to 85. A new car, or a player first seen, shows a full
// tank where the match grants one; any other amount is the car already
// boosting or picking up from the 85, or the estimate taking the grant up a
// frame late. An unlimited tank shows what the game holds it at, which is
// no grant.
float kickoff_granted_amount(const PlayerFrame& record) noexcept {
  const float shown = record.boost_amount.value_or(0.0f);
  return !record.boost_unlimited && shown > kRespawnBoostGrant + kRespawnLevelTolerance ? shown
                                                                                         : kRespawnBoostGrant;
}
float respawn_granted_amount(const PlayerFrame& record) noexcept {
  return !record.boost_unlimited && record.boost_amount.value_or(0.0f) >= kFullTankMin ? kBigPadAmount
                                                                                        : kRespawnBoostGrant;
}

}  // namespace

void BoostCalculator::player_loop(const BoostFrameContext& frame, const PlayerFrame& record, FrameScratch& scratch) {
  const trovine::PlayerId& player = record.player_id;
  const std::uint32_t slot = scratch.slot;
  const float b = *record.boost_amount;
  SlotState& state = slot_states_[slot];
  const std::optional<float> b0 =
      state.entries.previous_boost != nullptr ? *state.entries.previous_boost : previous_boost_of(slot);
  const bool team = record.is_team_0;
  const BoostFrameFlags& flags = frame.flags;

  // 1. A pending respawn.
  bool respawn_due = false;
  if (state.respawn_pending) {
    const auto pending = pending_respawns.find(player);
    if (pending != pending_respawns.end()) {
      // The wreck leaves the player's record without a body; the body that
      // shows next is the new car's, however soon the match respawns it
      // (a second in some private matches, 3 s by default).
      // The new car's tank can show before its body does: its amount turns
      // to the respawn's 85.
      PendingRespawn& due = pending->second;
      if (due.until_play) {
        if (!flags.in_play) return;
        due.until_play = false;
        due.demolition_time = frame.info.time;
      }
      const std::optional<float> shown = record.last_boost_amount;
      const bool new_tank = shown && *shown == kRespawnBoostGrant && due.replicated_while_waiting &&
                            *due.replicated_while_waiting != kRespawnBoostGrant;
      due.replicated_while_waiting = shown;
      if (!new_tank) {
        if (!record.rigid_body) {
          due.wreck_gone = true;
          return;
        }
        if (!due.wreck_gone && frame.info.time - due.demolition_time < kDemolitionRespawnSeconds) return;
      }
      respawn_due = true;
    }
  }
  const bool respawn_completes = respawn_due;

  // 2. The rise since the previous frame. Only a player followed in the
  // previous frame has one: across frames without an amount (a car whose
  // boost the stream did not show, a respawn) the tank changed in ways no
  // frame showed, and it is taken up as it stands.
  const std::uint64_t frame_number = frame.info.frame_number;
  const bool followed = b0 && state.last_frame && *state.last_frame + 1 == frame_number;
  const bool was_active = state.last_active;
  const bool was_recharging = state.recharging;
  state.last_frame = frame_number;
  if (record.last_boost_amount.value_or(0.0f) > 0.0f) state.amount_replicated = true;
  // A pickup reported in a frame the stream sends no amount in is in the
  // tank, not in the estimate, until the stream sends one (an amount sent
  // with the report holds it, or the report is a keyframe's resend); a tank
  // full before the frame's burn took nothing from it.
  if (record.last_boost_amount != state.shown_amount || record.boost_amount_sent) {
    state.shown_amount = record.last_boost_amount;
    state.pickup_unshown = false;
  } else if (scratch.reported_pickups > 0 &&
             b + (record.boost_active ? frame.info.dt * kBoostBurnPerSecond : 0.0f) < kFullTankMin) {
    state.pickup_unshown = true;
  }
  state.last_active = record.boost_active;
  state.recharging = false;
  BoostPadSize rise_size = BoostPadSize::Unknown;
  std::uint32_t rise_pickups = 0;
  // The estimate drains by the flag through a stall, which the game did not
  // follow (see consume), and through a pause, which burns nothing: the
  // amount sent after either rises from what the books' tank held, not
  // from the drained estimate.
  const bool drained_unbooked = state.stall_burn > 0.0f || state.drained_in_pause;
  const float rise_from = followed && drained_unbooked && record.boost_amount_sent
                              ? std::max(*b0, std::min(state.booked_tank, b))
                              : b0.value_or(0.0f);
  if (record.boost_amount_sent) state.drained_in_pause = false;
  const float d = followed ? b - rise_from : 0.0f;
  // An unlimited tank neither burns nor fills from pads: a rise of it is
  // the stream showing its amount late (a component that sends it only
  // after its spawn), no pickup and no recharge.
  const bool unlimited = record.boost_unlimited;
  // The respawn grant or the kickoff reset: the tank at 85 when one is due,
  // or above it as the respawn or the kickoff's first frame leaves it (see
  // kickoff_granted_amount).
  const bool kickoff_reset = flags.kickoff_phase && !previous_kickoff_phase;
  if (kickoff_reset) state.kickoff_grant = kickoff_granted_amount(record);
  const bool grant_level =
      (std::fabs(b - kRespawnBoostGrant) <= kRespawnLevelTolerance && (respawn_completes || flags.kickoff_phase)) ||
      (!unlimited && ((b >= kFullTankMin && respawn_completes) || (b > kRespawnBoostGrant && kickoff_reset)));
  if (followed && !unlimited) {
    // A big pad fills the tank: its rise ends full, less what boosting
    // burnt in the frame, or short of full where the stream replicates the
    // amount only after the car boosted on; a rise too big for small pads
    // is a big pad's either way.
    const float frame_burn = record.boost_active ? frame.info.dt * kBoostBurnPerSecond : 0.0f;
    const float full = kFullTankMin - frame_burn;
    // The estimate takes an amount sent while boosting as the frame's start
    // and drains the frame's burn from it: the pad gave the rise and that
    // burn.
    const float gained = d + frame_burn;
    if (d <= kRiseThreshold) {
      // no rise
    } else if (grant_level) {
      // the respawn grant, the kickoff reset
    } else if (d > kBigRiseMin && (b >= full || d > kBigPadRiseMin)) {
      rise_size = BoostPadSize::Big;
      rise_pickups = 1;
    } else if (b < kFullTankMin && gained >= kSmallRiseMin) {
      // Small pads, as many as the rise holds; a rise that ends short of
      // full is no big pad.
      rise_size = BoostPadSize::Small;
      rise_pickups = static_cast<std::uint32_t>(std::max(std::round(gained / kSmallPadAmount), 1.0f));
    } else if (b >= kFullTankMin) {
      rise_size = BoostPadSize::Unknown;
      rise_pickups = 1;
    }
  }

  // A tank that refills by itself shows its refill only where the stream
  // replicates the amount, which some replays do seldom: a rise, whatever
  // its size, is the refill's unless a report claims it (see
  // match_and_record_pickup). Steady rises with the boost off are booked
  // below as they come.
  const bool recharge_rise = record.boost_recharges && followed && !unlimited && d > kRiseThreshold && !grant_level;
  if (recharge_rise) rise_pickups = 0;

  // 3. The inferred pickups, each with its share of the rise.
  if (flags.in_play && rise_pickups > 0) {
    const std::optional<trovine::Vector3f> location = boost_car_location(record);
    const PickupFieldHalf half = pickup_field_half_of(location, team);
    const float share = d / static_cast<float>(rise_pickups);
    for (std::uint32_t i = 0; i < rise_pickups; ++i) {
      const float before = rise_from + share * static_cast<float>(i);
      const float after = i + 1 == rise_pickups ? b : before + share;
      inferred_pickups.push_back(InferredPickup{player, location, before, after, frame_number, frame.info.time, team,
                                                rise_size, half, false});
    }
  }

  // 4. Band time.
  const std::optional<float> last_known = record.last_boost_amount;
  const float start_amount = flags.entered_play ? b : (b0 ? *b0 : (last_known ? *last_known : b));
  if (flags.in_play) {
    // The player's and the team's records take the same shares.
    const BoostTimeStep step = boost_time_step(start_amount, b, frame.info.dt);
    change_player_scalars(state, slot, team, true,
                          [&](BoostStats& stats_record) { apply_boost_time_step(stats_record, step); });
    apply_boost_time_step(team ? stats.team_zero : stats.team_one, step);
  }

  // 5. Seen.
  const bool seen = state.seen;
  if (!seen) {
    state.seen = true;
    seen_players.insert(player);
  }

  // 6. The kickoff or first-sighting grant. Every kickoff grants once: a
  // player whose amount the stream did not show while the kickoff was on is
  // granted it on the first frame of play that shows it.
  bool grant_kickoff = false;
  if (!state.granted && (flags.kickoff_phase || kickoff_begun_)) {
    grant_kickoff = flags.in_play || !seen;
  } else {
    grant_kickoff = !seen;
  }

  // A rise with the boost off, this frame and the one before, that no pad,
  // grant or reset explains: a recharging tank. An earlier such rise must
  // have come since the boost was last on (frames that replicate no new
  // amount between), since a single step is the estimate taking up a
  // replicated amount.
  // Tanks recharge in the kickoff countdown too, but the kickoff's reset is
  // none.
  const bool quiet = followed && !unlimited && (flags.in_play || flags.kickoff_phase) && !kickoff_reset &&
                     rise_pickups == 0 && !respawn_due && !grant_kickoff && !record.boost_active && !was_active &&
                     scratch.reported_pickups == 0;
  const bool recharge_step = quiet && d > 0.0f && d < kSmallRiseMin;
  state.recharging = recharge_step || (quiet && d == 0.0f && was_recharging);
  if (recharge_step && was_recharging) {
    book_recharge(slot, team, d);
  } else if (recharge_rise && (flags.in_play || flags.kickoff_phase) && !kickoff_reset) {
    const std::optional<trovine::Vector3f> location = boost_car_location(record);
    InferredPickup rise{player, location, rise_from, b, frame_number, frame.info.time, team, BoostPadSize::Unknown,
                        pickup_field_half_of(location, team), false};
    rise.recharge = true;
    inferred_pickups.push_back(std::move(rise));
  }

  // A player first seen out of a kickoff's first frame has the grant a new
  // car would show.
  if (grant_kickoff && !seen && !kickoff_reset) state.kickoff_grant = respawn_granted_amount(record);

  // 7 and 8. The respawn and the grant; 9. the frame's record of the player.
  scratch.grant = grant_kickoff || respawn_due ? respawn_and_grant(frame, record, slot, grant_kickoff, respawn_due)
                                              : 0.0f;
  scratch.boost = b;
  scratch.processed = true;
}

float BoostCalculator::respawn_and_grant(const BoostFrameContext& frame, const PlayerFrame& record,
                                         std::uint32_t slot, bool grant_kickoff, bool respawn_due) {
  const trovine::PlayerId& player = record.player_id;
  const bool team = record.is_team_0;
  SlotState& slot_state = slot_states_[slot];
  float grant = 0.0f;
  // The tank the last grant left.
  float given = 0.0f;
  if (grant_kickoff) {
    if (!slot_state.granted) {
      slot_state.granted = true;
      kickoff_granted.insert(player);
    }
    given = slot_state.kickoff_grant;
    grant = given;
  }

  // 7. The respawn.
  if (respawn_due) {
    const auto due = pending_respawns.find(player);
    if (due != pending_respawns.end()) {
      pending_respawns.erase(due);
      slot_states_[slot].respawn_pending = false;
    }
    given = respawn_granted_amount(record);
    grant += given;
  }

  // 8. The grant.
  if (grant > 0.0f) {
    // A kickoff and a respawn both leave the tank at the grant, whatever it
    // held.
    slot_state.booked_tank = given;
    slot_state.stall_burn = 0.0f;
    slot_state.off_since = frame.info.time;
    slot_state.recharged_since_off = 0.0f;
    slot_state.refill_room = 0.0f;
    book_transaction(slot, team, "respawn", &BoostStats::amount_respawned, grant);
    respawn_events.push_back(BoostRespawnEvent{frame.info.frame_number, frame.info.time, player,
                                               boost_car_location(record), team,
                                               respawn_due ? BoostRespawnKind::Demo : BoostRespawnKind::Kickoff,
                                               grant});
  }
  return grant;
}

void BoostCalculator::book_recharge(std::uint32_t slot, bool is_team_0, float amount) {
  if (!(amount > 0.0f)) return;
  slot_states_[slot].recharged_since_off += amount;
  book_transaction(slot, is_team_0, "recharge", &BoostStats::amount_collected, amount);
  float& tank = slot_states_[slot].booked_tank;
  tank = std::min(tank + amount, kBigPadAmount);
}

void BoostCalculator::book_transaction(std::uint32_t slot, bool is_team_0, std::string_view transaction,
                                       float BoostStats::*member, float amount) {
  BoostPlayerEntry& entry = entry_at(slot);
  entry.is_team_0 = is_team_0;
  labeled_float_sums_add_1(entry.stats.labeled_amounts, {"transaction", transaction}, amount);
  entry.stats.*member += amount;
  store_slot_stats(slot);
  BoostStats& totals = is_team_0 ? stats.team_zero : stats.team_one;
  labeled_float_sums_add_1(totals.labeled_amounts, {"transaction", transaction}, amount);
  totals.*member += amount;
}

// What boosting burnt in the frame: the frame's time at the burn rate while
// the car's boost is on. The flag, not the amount estimate, decides: the
// game turns the boost off when the tank runs dry, while the estimate may
// have drained early or, where a replay replicates no amounts, shows none;
// only a flag held on well past an estimate that ran empty, with no pad
// taken since, is a boost over a dry tank.
// The amount's other falls (a reset, a demolition, the estimate's
// corrections) and the grants are no use of boost, and neither is boosting
// from an unlimited tank, which burns nothing. (A boost the stream shows on
// while the match is paused burns nothing either: see update.)
void BoostCalculator::consume(const BoostFrameContext& frame) {
  const std::vector<PlayerFrame>& list = frame.players.players;
  const float used = frame.info.dt * kBoostBurnPerSecond;
  if (!(used > 0.0f)) return;
  for (std::size_t i = 0; i < scratch_count_; ++i) {
    const FrameScratch& s = scratch_[i];
    const PlayerFrame& record = list[i];
    SlotState& refill = slot_states_[s.slot];
    // A frame's flag holds over the interval that ends with it.
    const float interval_start = frame.info.time - frame.info.dt;
    if (!record.boost_active) {
      refill.dry_burn = 0.0f;
      if (refill.boost_on || !refill.off_since) {
        refill.off_since = interval_start;
        refill.recharged_since_off = 0.0f;
      }
      refill.boost_on = false;
    } else if (!refill.boost_on) {
      // A refilling tank refills only after the match's delay since the
      // boost was last on, at its rate, and not while boosting: what it
      // could have taken unseen since its grant, beyond what the books saw
      // it take, within a tank.
      refill.boost_on = true;
      const float waited = refill.off_since ? interval_start - *refill.off_since - record.boost_recharge_delay : 0.0f;
      const float unseen =
          std::max(std::max(waited, 0.0f) * record.boost_recharge_per_second - refill.recharged_since_off, 0.0f);
      refill.refill_room = std::min(refill.refill_room + unseen, kBigPadAmount);
    }
    // Older replays stall now and then: for seconds the stream sends nothing
    // of a car, and its boost flag stands as last sent while the game
    // burnt what the amount shows when the stream resumes, far less than
    // the flag's time at the burn rate where the car let go meanwhile (or
    // boosted and let go unseen). A car the stream last sent moving, and
    // then no body for longer than a moving car goes without one, is such
    // a car: its boost on in the stall is what the stall could burn at
    // most, and the first amount the stream sends after it books what the
    // tank lost beyond the books, up to that.
    const bool stalled = stream_stalled(refill, record, frame.info.time);
    if (stalled && record.boost_active && !record.boost_unlimited) refill.stall_burn += used;
    if (!stalled && refill.stall_burn > 0.0f && s.processed && record.boost_amount_sent) {
      const float lost = std::min(std::max(refill.booked_tank - record.last_boost_amount.value_or(0.0f), 0.0f),
                                  refill.stall_burn);
      refill.stall_burn = 0.0f;
      if (lost > 0.0f) book_burn(frame, record, s.slot, lost);
    }
    if (!s.processed || !record.boost_active || record.boost_unlimited || stalled) continue;
    // Older replays keep the boost on while the button is held over an
    // empty tank (the amount sent when it turns off is 0, well short of what
    // the time on would burn): past a slack for the byte's rounding and a
    // toggle reaching the stream a frame late, a tank the stream's estimate
    // shows empty, with no pickup reported since its last amount, burns
    // nothing. A refilling tank's unseen refill is booked below instead.
    SlotState& dry_state = slot_states_[s.slot];
    if (!record.boost_recharges && dry_state.amount_replicated && !dry_state.pickup_unshown &&
        record.boost_amount.value_or(0.0f) <= 0.0f) {
      if (dry_state.dry_burn >= kDryBurnSlack) continue;
      dry_state.dry_burn += used;
    } else {
      dry_state.dry_burn = 0.0f;
    }
    // The game boosts only from a tank that holds boost: a refilling tank
    // the estimate shows dry that burns past what it was booked refilled
    // where the stream sent no amount (the refill's small steps are seldom
    // replicated), and the burn's excess is that refill, as far as the
    // match's refill could have given it.
    if (record.boost_recharges && record.boost_amount.value_or(1.0f) <= 0.0f) {
      const float dry_burn = std::min(used - refill.booked_tank, refill.refill_room);
      if (dry_burn > 0.0f) {
        book_recharge(s.slot, record.is_team_0, dry_burn);
        refill.refill_room -= dry_burn;
      }
    }
    book_burn(frame, record, s.slot, used);
  }
}

void BoostCalculator::book_burn(const BoostFrameContext& frame, const PlayerFrame& record, std::uint32_t slot,
                                float amount) {
  book_usage(frame, record, slot, amount);
  float& tank = slot_states_[slot].booked_tank;
  tank = std::max(tank - amount, 0.0f);
  const bool team = record.is_team_0;
  change_player_scalars(slot_states_[slot], slot, team, false,
                        [&](BoostStats& stats_record) { stats_record.amount_used += amount; });
  (team ? stats.team_zero : stats.team_one).amount_used += amount;
}

bool BoostCalculator::stream_stalled(SlotState& state, const PlayerFrame& record, float time) {
  if (!record.body_sent_frame) {
    // No car: its tank, and what a stall burnt from it, went with it.
    state.body_frame.reset();
    state.stall_burn = 0.0f;
    return false;
  }
  if (record.body_sent_frame != state.body_frame) {
    const std::optional<trovine::Vector3f> velocity =
        record.rigid_body ? record.rigid_body->linear_velocity : std::optional<trovine::Vector3f>();
    state.body_frame = record.body_sent_frame;
    state.body_sent_at = time;
    state.body_moving = velocity && speed_of(*velocity) > 0.0f;
    return false;
  }
  return state.body_moving && time - state.body_sent_at > kStallSeconds;
}

void BoostCalculator::book_usage(const BoostFrameContext& frame, const PlayerFrame& record, std::uint32_t slot,
                                 float amount) {
  const auto vertical = frame.vertical.players.find(record.player_id);
  const bool grounded = vertical != frame.vertical.players.end() && vertical->second.height_band == HeightBand::Ground;
  const float speed = record.rigid_body ? speed_of(*record.rigid_body) : 0.0f;
  const std::optional<float> previous = previous_speed_of(slot);
  const float reference_speed = previous && !frame.flags.entered_play ? *previous : speed;
  const bool supersonic = record.rigid_body && record.rigid_body->linear_velocity && speed >= kSupersonicSpeed &&
                          record.boost_active && reference_speed >= kSupersonicSpeed;
  const bool team = record.is_team_0;
  SlotState& state = slot_states_[slot];
  BoostPlayerEntry& entry = entry_in(state, slot, false);
  entry.is_team_0 = team;
  SlotPlaces& places = slot_places_[slot];
  places.usage.record(entry.stats, grounded, supersonic, amount);
  if (deferring_stats_ && state.entries.stored != nullptr && !state.stats_changed) {
    // A stored copy that waits for no refresh has the entry's lists and
    // values: the same booking keeps it equal.
    places.stored_usage.record(*state.entries.stored, grounded, supersonic, amount);
    label_changes_[slot] += 1;
    labels_revision_ += 1;
    state.stored_label_changes = label_changes_[slot];
  } else {
    store_slot_stats(slot);
  }
  team_usage_entries_[team ? 0 : 1].record(team ? stats.team_zero : stats.team_one, grounded, supersonic, amount);
}

namespace {

// A track takes a point when it has none or its value moved by more than
// epsilon; either way it is the team's the player was last on.
void append_track_point(BoostTrack& track, bool is_team_0, std::uint64_t frame, float value) {
  track.is_team_0 = is_team_0;
  if (!track.points.empty() && std::fabs(track.points.back().value - value) <= kFloatEpsilon) return;
  track.points.push_back(BoostTrackPoint{frame, value});
}

}  // namespace

void BoostCalculator::append_tracks(SlotState& state, std::uint32_t slot, bool is_team_0, std::uint64_t frame,
                                    float boost) {
  BoostPlayerTracks*& player_tracks = state.entries.tracks;
  if (player_tracks == nullptr) player_tracks = &tracks[slot_ids_[slot]];
  append_track_point((*player_tracks)[0], is_team_0, frame, boost);
  // The statistics' quantities mostly stand still from frame to frame: while
  // no change could have touched them since the tracks took their finite
  // last values (so that no track would take a point), and the team is the
  // same, the tracks stay as they are.
  const TrackTail& kept = state.tail;
  if (kept.valid && kept.is_team_0 == is_team_0 && kept.tracked_changes == state.tracked_changes) return;
  append_quantity_tracks(state, slot, is_team_0, frame);
}

void BoostCalculator::append_quantity_tracks(SlotState& state, std::uint32_t slot, bool is_team_0,
                                             std::uint64_t frame) {
  SlotEntries& entries = state.entries;
  if (entries.stored == nullptr) {
    const auto found = stats.player_stats.find(slot_ids_[slot]);
    if (found != stats.player_stats.end()) entries.stored = &found->second;
  }
  static const BoostStats kNone{};
  const BoostStats& s = entries.stored != nullptr ? *entries.stored : kNone;
  const std::array<float, kBoostTrackQuantityCount> values = {
      0.0f,  // the amount's track is the caller's
      s.amount_used,
      s.amount_used_while_grounded,
      s.amount_used_while_airborne,
      s.amount_used_while_supersonic,
      s.amount_collected,
      s.amount_stolen,
      s.overfill_total,
  };
  BoostPlayerTracks& player_tracks = *entries.tracks;
  TrackTail& tail = state.tail;
  tail.valid = true;
  tail.is_team_0 = is_team_0;
  tail.tracked_changes = state.tracked_changes;
  for (std::size_t q = 1; q < kBoostTrackQuantityCount; ++q) {
    append_track_point(player_tracks[q], is_team_0, frame, values[q]);
    tail.last[q] = player_tracks[q].points.back().value;
    if (!std::isfinite(tail.last[q])) tail.valid = false;
  }
}

template <>
std::unique_ptr<AnalysisNode> make_provider_node<BoostCalculator>() {
  return std::make_unique<BoostCalculator>();
}

}  // namespace lumen_tally
