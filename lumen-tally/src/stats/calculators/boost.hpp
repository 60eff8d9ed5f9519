#pragma once
// The boost calculator: the "boost" node follows every player's boost amount
// frame by frame. It books time in the boost bands, pad pickups (seen in the
// pad events, inferred from rises of the amount, or both, one event per
// pickup), steals, overfill, the grants at respawns and kickoffs, and the
// boost used; and it keeps one accumulation track per player and quantity.
//
// Amounts are on the game's 0 to 255 scale: a big pad fills the tank, a small
// pad gives 30.6, a respawn or kickoff grants 85.
//
// Boost used is what boosting burns, and nothing else: in every frame of play
// in which the car's boost is on and the match is not paused, the frame's
// time at the burn rate. A car
// with unlimited boost (free play, some modes) burns nothing: its tank stays
// at the amount the stream replicates and no use is booked, and a rise of
// it (the stream sending its amount late) is no pickup. A fall of
// the amount with the boost off (a kickoff reset, a demolition, a correction
// of the estimate) is no use, and neither is a grant, whatever the amount
// does in its frame.
//
// What a tank holds comes from its grants and what it collected, so that
// within each life (from a kickoff or a respawn) grants + collected - used
// stays within a tank:
// - every kickoff grants 85 once per player, on the first frame of play that
//   shows the player's amount, however late the stream shows it; a kickoff
//   takes the place of a respawn still awaited;
// - only a demolition leads to a respawn's grant: a rise to 85 is read like
//   any other rise;
// - a rise is read only between two frames that both show the amount; across
//   frames without one the tank is taken up as it stands;
// - a big pad fills the tank, so a rise that ends short of full is small
//   pads; a pickup no report names, and a small pad's report where the
//   stream shows the tank, is credited with the rise it was seen in, at
//   most;
// - a rise with the boost off, over two frames running, that no pad, grant
//   or reset explains is a recharging tank's, collected under the label
//   "transaction" = "recharge".

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/boost_pad_locations.hpp"
#include "domain/boost_stat_kind.hpp"
#include "lumen_tally/processor/actor_state.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/calculators/boost_stats.hpp"
#include "stats/stat_labels.hpp"
#include "stats/state_ids/boost_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FrameInfo;
struct GameplayState;
struct FrameEventsState;
struct PlayerVerticalState;
struct PlayerFrame;
struct BoostFrameContext;
enum class LivePlayPhase : std::uint8_t;

inline constexpr float kBigPadAmount = 255.0f;
inline constexpr float kSmallPadAmount = 30.6f;
inline constexpr float kRespawnBoostGrant = 85.0f;
// One step of the amount that rises by more than this took a big pad: two
// small pads are the most a car reaches between two frames, and a small pad
// on a tank the stream showed a byte low can look like more than one.
inline constexpr float kBigPadRiseMin = 2.0f * kSmallPadAmount;
// Boost units a car burns per second while boosting: the rate at which the
// frame processor drains its estimate of the amount.
inline constexpr float kBoostBurnPerSecond = BoostEstimate::kDrainPerSecond;
// Seconds a pad takes to come back.
inline constexpr float kSmallPadRespawnSeconds = 4.0f;
inline constexpr float kBigPadRespawnSeconds = 10.0f;
// Seconds after a demolition by which the car is back, when the player's
// record never shows the wreck gone: the game's respawn takes 3 s by default,
// less where a match sets a shorter one.
inline constexpr float kDemolitionRespawnSeconds = 3.2f;
// Frames a reported pickup and a rise of the amount may lie apart and still
// be one pickup.
inline constexpr std::uint64_t kPickupMatchFrames = 3;
// Frames a pad's report may trail the rise it gave where the stream sends
// no rise after it: such a report is the pickup that rise was booked as.
inline constexpr std::uint64_t kLateReportFrames = 12;

enum class BoostRespawnKind : std::uint8_t { Kickoff = 0, Demo = 1 };

// The quantity an accumulation track follows (its texts and the track order
// are the domain's).
using BoostTrackQuantity = BoostStatKind;
inline constexpr std::size_t kBoostTrackQuantityCount = std::size(kAllBoostStatKinds);
// "big", "small", "ambiguous" (the pickup event's pad_type).
std::string_view boost_pad_type_text(BoostPadSize size) noexcept;
// "big", "small", "unknown" (the "pad_size" label).
std::string_view boost_pad_size_label(BoostPadSize size) noexcept;

struct BoostPickupEvent {
  std::uint64_t frame = 0;
  float time = 0.0f;
  trovine::PlayerId player_id;
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  BoostPadSize pad_type = BoostPadSize::Unknown;
  PickupFieldHalf field_half = PickupFieldHalf::Unknown;
  PickupActivity activity = PickupActivity::Unknown;
  PickupDetection detection = PickupDetection::Both;
  std::optional<PadZone> pad_zone;
  bool is_steal = false;
  float collected_amount = 0.0f;
  float overfill_amount = 0.0f;
  std::optional<float> boost_before;
  std::optional<float> boost_after;
  friend bool operator==(const BoostPickupEvent&, const BoostPickupEvent&) = default;
};

struct BoostRespawnEvent {
  std::uint64_t frame = 0;
  float time = 0.0f;
  trovine::PlayerId player_id;
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  BoostRespawnKind kind = BoostRespawnKind::Kickoff;
  std::optional<float> boost_granted;
  friend bool operator==(const BoostRespawnEvent&, const BoostRespawnEvent&) = default;
};

struct BoostTrackPoint {
  std::uint64_t frame = 0;
  float value = 0.0f;
  friend bool operator==(const BoostTrackPoint&, const BoostTrackPoint&) = default;
};

// One player's track of one quantity; a track without points does not exist.
struct BoostTrack {
  std::vector<BoostTrackPoint> points;
  bool is_team_0 = false;
  friend bool operator==(const BoostTrack&, const BoostTrack&) = default;
};
using BoostPlayerTracks = std::array<BoostTrack, kBoostTrackQuantityCount>;

// A pickup seen as a rise of the amount, or the match key of a report.
struct InferredPickup {
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  std::optional<float> boost_before;
  std::optional<float> boost_after;
  std::uint64_t frame = 0;
  float time = 0.0f;
  bool is_team_0 = false;
  BoostPadSize pad_size = BoostPadSize::Unknown;
  PickupFieldHalf field_half = PickupFieldHalf::Unknown;
  bool inactive = false;
  // A rise of a tank that refills by itself: what no report claims of it is
  // the refill's.
  bool recharge = false;
  friend bool operator==(const InferredPickup&, const InferredPickup&) = default;
};

// What resolving one pickup needs.
struct PickupContext {
  trovine::PlayerId player;
  std::optional<float> boost_before;
  std::optional<float> boost_after;
  std::uint64_t frame = 0;
  float time = 0.0f;
  // The amount the tank's free space is measured against.
  float capacity_reference = 0.0f;
  trovine::Vector3f player_position;  // (0, 0, 0) without a car location
  bool is_team_0 = false;
  friend bool operator==(const PickupContext&, const PickupContext&) = default;
};

// A reported active pickup whose rise has not shown yet.
struct PendingPickup {
  std::string pad_name;
  PickupContext context;
  InferredPickup match_key;
  BoostPadSize pad_size = BoostPadSize::Big;
  friend bool operator==(const PendingPickup&, const PendingPickup&) = default;
};

struct PendingRespawn {
  float demolition_time = 0.0f;
  // A frame since the demolition showed the player without a car body: the
  // wreck is gone, and the next body is the new car's.
  bool wreck_gone = false;
  // The amount the stream last replicated for the player while waiting.
  std::optional<float> replicated_while_waiting;
  // Destroyed while play stood (the goal explosion's victims): the car
  // comes back with the kickoff, which takes the place of the respawn, and
  // the wait for a respawn of its own starts only where play resumes
  // without one.
  bool until_play = false;
  friend bool operator==(const PendingRespawn&, const PendingRespawn&) = default;
};

// The frame's flags.
struct BoostFrameFlags {
  bool in_play = false;
  bool entered_play = false;
  bool kickoff_phase = false;
  bool pickups_active = false;
  // The match is paused (see BoostCalculator::match_paused): the stream
  // shows the boost as it was when the game stood still, and it burns
  // nothing.
  bool paused = false;
};
// Seconds the match clock may stand in live play before the match is taken
// to be paused: it ticks every second, and the stream replicates a tick up
// to half a second late.
inline constexpr float kPausedClockSeconds = 3.0f;
// Seconds the stream may leave a moving car's body unsent before the car is
// taken to be stalled in it: a moving car's body is sent every frame or
// two, and a keyframe sends every body again.
inline constexpr float kStallSeconds = 0.5f;
BoostFrameFlags boost_frame_flags(const GameplayState& gameplay, LivePlayPhase phase,
                                  std::optional<bool> previous_in_play) noexcept;

// ---- Statistics operations

// The four labels of a pickup transaction ("transaction" = `transaction`).
void apply_pickup_transaction(BoostStats& stats, BoostPadSize size, PickupActivity activity, PickupFieldHalf half,
                              bool stolen, float amount, float overfill);
void record_usage(BoostStats& stats, bool grounded, bool supersonic, float amount);
// One frame with `before` at its start and `after` at its end.
void accumulate_boost_time(BoostStats& stats, float before, float after, float duration);
// accumulate_boost_time in two steps, so that one frame's shares are worked
// out once for the player's record and the team's: the time of each band
// (bands in the order time_zero, time_hundred, 0-25, 25-50, 50-75, 75-100).
// A band the frame does not reach holds +0, which leaves any sum as it was:
// the sums start at +0 and can never become -0 (in round-to-nearest, x + y
// is -0 only when x and y both are).
struct BoostTimeStep {
  float duration = 0.0f;
  float integral = 0.0f;
  std::array<float, 6> bands{};
};
BoostTimeStep boost_time_step(float before, float after, float duration) noexcept;
void apply_boost_time_step(BoostStats& stats, const BoostTimeStep& step) noexcept;

// record_usage for one record, with the places of its four "used" sums in
// its labelled list remembered: a place holds while the list keeps its
// length (the lists only grow), so a repeat finds its sum without a search.
struct BoostUsageEntries {
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  struct Place {
    std::size_t list_size = kUnknown;
    std::size_t index = 0;
  };
  // By (grounded, supersonic): (false, false), (false, true), (true, false), (true, true).
  std::array<Place, 4> places{};
  void record(BoostStats& stats, bool grounded, bool supersonic, float amount);
};

// apply_pickup_transaction for one record, with the places of its
// transaction sums and counts remembered as BoostUsageEntries remembers
// the "used" sums'.
struct BoostPickupEntries {
  using Place = BoostUsageEntries::Place;
  // By pad size, activity and field half (three values each), and for the
  // sums by transaction (collected, stolen, overfill).
  std::array<Place, 81> sums{};
  std::array<Place, 27> counts{};
  void record(BoostStats& stats, BoostPadSize size, PickupActivity activity, PickupFieldHalf half, bool stolen,
              float amount, float overfill);
};

// The zone of a pad at y for the team (y is negated for team one).
PadZone pad_zone_of(float y, bool is_team_0, BoostPadSize size) noexcept;

// What the reports told of a pad name: its size once known, the table pad
// it stands for once resolved, the car positions of its accepted reports,
// whether it is taken, when it was last picked up and by which car, by player slot the
// frame of the player's latest accepted report, and by pickup counter the
// time the counter was last accepted. A record with nothing in it is as
// good as none.
struct BoostPadState {
  std::optional<BoostPadSize> size;
  std::optional<std::size_t> table_index;
  std::vector<trovine::Vector3f> observed_positions;
  bool taken = false;
  std::optional<float> last_pickup;
  // The car of the report last accepted.
  std::optional<trovine::ActorId> taker;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> slot_frames;
  std::vector<std::pair<std::uint8_t, float>> counter_times;
};

struct BoostCalculator final : SelfStateNode<BoostCalculator> {
 public:
  // ---- The published state
  std::deque<InferredPickup> inferred_pickups;
  std::vector<BoostPickupEvent> pickup_events;
  // The lengths of the event lists when the current frame's update began:
  // the events from there on are the current frame's.
  std::size_t pickup_events_frame_start = 0;
  std::vector<BoostRespawnEvent> respawn_events;
  std::size_t respawn_events_frame_start = 0;
  BoostStatsTotals stats;
  std::deque<PendingPickup> pending_pickups;
  PlayerMap<float> previous_boost;
  // The car's velocity at the player's latest frame with one; its speed is
  // worked out when a use of boost asks for it.
  PlayerMap<trovine::Vector3f> previous_velocity;
  // By pad name.
  TextMap<BoostPadState> pads;
  // player -> (frame, pad size) of the inactive pickups recorded.
  PlayerMap<std::set<std::pair<std::uint64_t, std::uint8_t>>> inactive_pickup_keys;
  PlayerMap<BoostPlayerTracks> tracks;
  PlayerSet kickoff_granted;
  PlayerSet seen_players;
  PlayerMap<PendingRespawn> pending_respawns;
  bool previous_kickoff_phase = false;
  // The match clock as last replicated, the frame time it last changed, and
  // whether it ticked since the last kickoff began.
  std::optional<std::int32_t> clock;
  float clock_moved_at = 0.0f;
  bool clock_ticked = false;
  std::optional<bool> previous_in_play;

  // ---- The node
  std::span<const NodeOutput> outputs() const override;
  // FrameInfo, GameplayState, PlayerFrameState, FrameEventsState,
  // PlayerVerticalState, LivePlayState.
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  // Resolves the pending reported pickups; drops the unmatched inferred ones.
  Status finish(const AnalysisContext& context) override;

  // Whether the match is paused at the frame: in live play, the clock
  // stands for longer than kPausedClockSeconds after it ticked since the
  // kickoff, and shows time left (at 0 play runs on until the ball lands;
  // a match without a time limit never ticks). Takes the frame's clock in.
  bool match_paused(const FrameInfo& info, LivePlayPhase phase, bool kickoff_phase);
  void update(const FrameInfo& info, const GameplayState& gameplay, const PlayerFrameState& players,
              const FrameEventsState& frame_events, const PlayerVerticalState& vertical, LivePlayPhase phase);
  void finish_pickups();

  // ---- Change counts, for readers that keep copies of the statistics
  // By slot: how often the player's entry was handed out for a change or
  // their stored copy refreshed. A reader refreshes its copies of the slots
  // whose count moved since it last looked; slot_player names the slot.
  std::span<const std::uint64_t> slot_change_counts() const noexcept { return slot_changes_; }
  const trovine::PlayerId& slot_player(std::uint32_t slot) const noexcept { return slot_ids_[slot]; }
  // Moves whenever anything in `stats` changes (a team record, an entry or
  // a stored copy): a reader whose copy was taken at the same revision is
  // up to date.
  std::uint64_t stats_revision() const noexcept { return stats_revision_; }
  // Moves whenever a labelled list of `stats` changes (an entry's, a team
  // record's): while it stands still, a copy of a record needs only
  // refresh_boost_stats_scalars. By slot: the changes of the entry's lists.
  std::uint64_t labels_revision() const noexcept { return labels_revision_; }
  std::span<const std::uint64_t> slot_label_change_counts() const noexcept { return label_changes_; }

  // ---- Statistics of one player, with the team totals beside
  void record_pickup_transaction(const trovine::PlayerId& player, bool is_team_0, BoostPadSize size,
                                 PickupActivity activity, PickupFieldHalf half, bool stolen, float amount,
                                 float overfill);

  // ---- Pads and pickups
  // The table pad that the pad name stands for (recorded as claimed), or none.
  std::optional<std::size_t> resolve_pad(const std::string& pad_name, BoostPadSize size,
                                         const trovine::Vector3f& position);
  BoostPadSize infer_pad_size(std::string_view pad_name, const trovine::Vector3f& position) const;
  BoostPickupEvent resolve_pickup(const std::string& pad_name, const PickupContext& context, BoostPadSize size);
  // The same for a pad name's record (none: a name with no record).
  BoostPadState* find_pad(std::string_view pad_name) noexcept;
  std::optional<std::size_t> resolve_pad_of(BoostPadState& pad, BoostPadSize size, const trovine::Vector3f& position);
  BoostPadSize infer_pad_size_of(const BoostPadState* pad, const trovine::Vector3f& position) const;
  // `most`: the most the pickup can be credited (an unreported pickup, the
  // rise it was inferred from).
  BoostPickupEvent resolve_pickup_at(BoostPadState& pad, const PickupContext& context, BoostPadSize size,
                                     std::optional<float> most = std::nullopt);
  void match_and_record_pickup(const InferredPickup& key, BoostPickupEvent event);

 private:
  // By the player state's slot, the player's entries in the maps above,
  // found the first time they are asked for (none of the maps loses an
  // entry). A copy starts without them, as they would lead into the
  // source's maps; a move keeps them (map entries keep their places).
  struct SlotEntries {
    BoostPlayerEntry* entry = nullptr;
    BoostStats* stored = nullptr;
    BoostPlayerTracks* tracks = nullptr;
    float* previous_boost = nullptr;
    trovine::Vector3f* previous_velocity = nullptr;

    SlotEntries() = default;
    SlotEntries(const SlotEntries&) noexcept {}
    SlotEntries(SlotEntries&&) noexcept = default;
    SlotEntries& operator=(const SlotEntries&) noexcept { return *this = SlotEntries{}; }
    SlotEntries& operator=(SlotEntries&&) noexcept = default;
    ~SlotEntries() = default;
  };
  // The last values of a player's tracks but the amount's, while they are
  // all finite (`valid`), the team the tracks were last given, and the
  // slot's count of tracked changes when they were taken.
  struct TrackTail {
    std::array<float, kBoostTrackQuantityCount> last{};
    std::uint64_t tracked_changes = 0;
    bool valid = false;
    bool is_team_0 = false;
  };
  // By slot: the entries; how often the entry was handed out for a change
  // that may touch the quantities the tracks follow (every change but band
  // time's); the count of label changes the stored copy last took its lists
  // at; the track ends; whether the player was seen and granted the kickoff
  // boost (beside seen_players and kickoff_granted) and waits for a respawn
  // (beside pending_respawns); and whether the stored copy waits for a
  // refresh at the end of the update.
  struct SlotState {
    SlotEntries entries;
    std::uint64_t tracked_changes = 0;
    std::uint64_t stored_label_changes = 0;
    TrackTail tail;
    // The frame the player was last processed in, and whether the boost
    // was on then and the amount had risen with it off (a recharge).
    std::optional<std::uint64_t> last_frame;
    // Whether the stream replicated an amount for the player's tank: where
    // it never does, the estimate knows nothing of the tank.
    bool amount_replicated = false;
    // What the tank holds by the calculator's own books (the grant, plus
    // what it collected, less what it used, within a tank): the amount a
    // pickup fills from where the stream never replicates one.
    float booked_tank = 0.0f;
    // What the boost, on since the stream's estimate of the tank ran empty,
    // burnt; the amount the stream last replicated, and whether a pickup was
    // reported since it did.
    float dry_burn = 0.0f;
    // The frame the stream last sent the car's body in, the frame time the
    // calculator met it, and whether the car moved in it; what the boost on
    // in stalls since the stream last sent an amount could burn.
    std::optional<std::uint64_t> body_frame;
    float body_sent_at = 0.0f;
    bool body_moving = false;
    float stall_burn = 0.0f;
    // The boost was on in a paused frame since the stream last sent an
    // amount: the estimate drained for a burn the books never took.
    bool drained_in_pause = false;
    std::optional<float> shown_amount;
    bool pickup_unshown = false;
    // A refilling tank: since when the boost is off (or the tank was
    // granted), what the books refilled since, whether the boost is on, and
    // what the tank could still have refilled unseen before it came on.
    std::optional<float> off_since;
    float recharged_since_off = 0.0f;
    bool boost_on = false;
    float refill_room = 0.0f;
    bool last_active = false;
    bool recharging = false;
    bool seen = false;
    bool granted = false;
    bool respawn_pending = false;
    bool stats_changed = false;
    // What the current kickoff gives the tank: taken from the tank in the
    // kickoff's first frame, before anyone can boost.
    float kickoff_grant = kRespawnBoostGrant;
  };
  struct FrameScratch {
    trovine::PlayerId player;
    std::uint32_t slot = 0;
    bool named = false;  // `player` holds the slot's id
    bool is_team_0 = false;
    float boost = 0.0f;
    float grant = 0.0f;
    bool processed = false;
    std::uint32_t reported_pickups = 0;
    // What the frame's reports resolved at once credited the player so far.
    float report_credit = 0.0f;
    bool report_resolved = false;
  };
  FrameScratch* scratch_of(const trovine::PlayerId& player) noexcept;
  float rise_left(const FrameScratch& scratch, const PlayerFrame& record, float before) const;
  bool fills_short(const FrameScratch& scratch, const PlayerFrame& record, float before) const;
  BoostPickupEvent resolve_reported_pickup(BoostPadState& pad, const PickupContext& context, BoostPadSize& size,
                                           std::optional<float> most, FrameScratch* reporter,
                                           const PlayerFrame* record, float before);
  void player_loop(const BoostFrameContext& frame, const PlayerFrame& record, FrameScratch& scratch);
  // The rarer parts of the player loop: the respawn that completes and the
  // grant (the grant given).
  float respawn_and_grant(const BoostFrameContext& frame, const PlayerFrame& record, std::uint32_t slot,
                          bool grant_kickoff, bool respawn_due);
  // Adds `amount` to the member of the player's and the team's statistics,
  // and to their labelled amounts under the one label "transaction" =
  // `transaction` (a grant, a recharge).
  void book_transaction(std::uint32_t slot, bool is_team_0, std::string_view transaction, float BoostStats::*member,
                        float amount);
  void resolve_pending_pickups(const BoostFrameContext& frame);
  // Books a refill of the player's tank.
  void book_recharge(std::uint32_t slot, bool is_team_0, float amount);
  // The most a reported pickup whose rise never showed can be credited:
  // what the tank showed, where the stream shows the player's amounts.
  std::optional<float> unrisen_credit(const PickupContext& context);
  void apply_pad_events(const BoostFrameContext& frame);
  void expire_inferred_pickups(const BoostFrameContext& frame);
  // Whether a report whose rise never showed after it is the pickup a rise
  // shortly before it was booked as (see kLateReportFrames); the event then
  // counts as reported.
  bool claim_earlier_rise(const PickupContext& context);
  void consume(const BoostFrameContext& frame);
  // Whether the stream stalled for the player's car (see kStallSeconds);
  // takes the frame's body in.
  static bool stream_stalled(SlotState& state, const PlayerFrame& record, float time);
  // Books `amount` as used and burnt from the books' tank.
  void book_burn(const BoostFrameContext& frame, const PlayerFrame& record, std::uint32_t slot, float amount);
  // Books `amount` as used, grounded or airborne, supersonic or not.
  void book_usage(const BoostFrameContext& frame, const PlayerFrame& record, std::uint32_t slot, float amount);
  // The frame's points of the player's tracks; the quantities' tracks only
  // when something may have moved them.
  void append_tracks(SlotState& state, std::uint32_t slot, bool is_team_0, std::uint64_t frame, float boost);
  void append_quantity_tracks(SlotState& state, std::uint32_t slot, bool is_team_0, std::uint64_t frame);
  // The player's slot in the player state, or kNoPlayerSlot for a player the
  // list never showed. Only a demolition names one: reports are taken from
  // listed players alone and inferred pickups from their rises, so every
  // player a booking names has a slot.
  std::uint32_t slot_for(const trovine::PlayerId& player) const noexcept;
  // Takes in the slots the player state added since the last frame, with
  // the tables by slot grown to hold them.
  void take_new_slots(const PlayerFrameState& players);
  // The slot's entry, handed out for a change (counted); band time, which
  // leaves the tracked quantities alone, is not counted as a tracked change.
  BoostPlayerEntry& entry_at(std::uint32_t slot);
  BoostPlayerEntry& entry_in(SlotState& state, std::uint32_t slot, bool band_time);
  // `labels_changed`: the change touched the entry's labelled lists.
  void store_slot_stats(std::uint32_t slot, bool labels_changed = true);
  void refresh_stored_copy(std::uint32_t slot);
  // Makes a change of members other than the labelled lists to the entry,
  // and to its stored copy alike (or has the copy refreshed).
  template <class Change>
  void change_player_scalars(SlotState& state, std::uint32_t slot, bool is_team_0, bool band_time, Change&& change);
  void flush_player_stats();
  std::optional<float> previous_boost_of(std::uint32_t slot);
  std::optional<float> previous_speed_of(std::uint32_t slot);
  void count_slot_change(std::uint32_t slot) noexcept {
    slot_changes_[slot] += 1;
    stats_revision_ += 1;
  }

  // The player state's ids by slot, as far as the calculator met them: the
  // ids that events and the finish name are found here without the state.
  std::vector<trovine::PlayerId> slot_ids_;
  std::vector<SlotState> slot_states_;
  std::vector<std::uint64_t> slot_changes_;
  std::uint64_t stats_revision_ = 0;
  // By slot: the changes of the entry's labelled lists.
  std::vector<std::uint64_t> label_changes_;
  std::uint64_t labels_revision_ = 0;
  // The places of the labelled sums and counts the calculator books: by
  // slot, the "used" sums of the entry and of its stored copy, and the
  // pickup transactions' of the entry; the same for the two team records.
  struct SlotPlaces {
    BoostUsageEntries usage;
    BoostUsageEntries stored_usage;
    BoostPickupEntries pickups;
  };
  std::vector<SlotPlaces> slot_places_;
  std::array<BoostUsageEntries, 2> team_usage_entries_{};
  std::array<BoostPickupEntries, 2> team_pickup_entries_{};
  // While an update runs, the copies in stats.player_stats of the players
  // whose statistics changed are refreshed once, at the end.
  bool deferring_stats_ = false;
  std::vector<std::uint32_t> changed_slots_;

  // Whether the stream told of a pad coming back: where it does, a pad it
  // has not told of since its pickup is still taken.
  bool pad_returns_shown_ = false;
  // Whether a kickoff began in the replay: from then on a player is granted
  // the kickoff boost once per kickoff.
  bool kickoff_begun_ = false;
  // The places in pickup_events of the pickups booked from rises no report
  // claimed, of the last kLateReportFrames.
  std::vector<std::size_t> unclaimed_rise_events_;
  // Pads some pad name was resolved to (the pads' table indices).
  std::array<bool, kBoostPadCount> claimed_pads_{};
  // The frame's players, in list order (storage reused from frame to frame).
  std::vector<FrameScratch> scratch_;
  std::size_t scratch_count_ = 0;
  float frame_dt_ = 0.0f;  // the current frame's duration
};

}  // namespace lumen_tally
