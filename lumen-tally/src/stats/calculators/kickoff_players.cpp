// The player side of a kickoff: the samples taken at the opening and their
// spawn slots, each player's boost, movement and first dodge until its first
// touch, the pickups and corner boosts, the speed flips, the contact at the
// first touch, the choice of each team's taker, and the taker and non-taker
// records with the approach rules.

#include <cmath>
#include <cstdint>
#include <utility>

#include "kickoff_rules.hpp"
#include "domain/arena_dimensions.hpp"
#include "domain/boost_pad_locations.hpp"
#include "stats/calculators/boost.hpp"
#include "stats/calculators/mechanic_motion.hpp"
#include "stats/calculators/speed_flip.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "stats/frame_input/ball_frame_state.hpp"
#include "lumen_tally/stats/frame_input/frame_info.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {

namespace {

using trovine::Vector3f;

// Spawn slots: |x| and |y| bounds.
constexpr float kCenterSpawnMaxX = 350.0f;
constexpr float kCenterSpawnMinY = 4300.0f;
constexpr float kOffCenterSpawnMaxX = 900.0f;
constexpr float kOffCenterSpawnMinY = 3300.0f;
// The slots leave gaps on purpose of their bounds: a start with |x| between 900 and 1500, or close
// to the middle with |y| under 3300, fits none of them and stays Unknown.
constexpr float kDiagonalSpawnMinX = 1500.0f;
constexpr float kDiagonalSpawnMaxY = 3300.0f;
// Approach rules.
constexpr float kFlipMinDelayBeforeTouch = 0.5f;
// This and the side minimum below are compared with components of a unit vector, so they are
// shares of the dodge's direction and not speeds.
constexpr float kFrontFlipMinForward = 0.45f;
constexpr float kDiagonalFlipMinSide = 0.35f;
constexpr float kBoostUseMin = 3.0f;
constexpr float kTakerCommitProgress = 400.0f;
constexpr float kFakeBoostGain = 10.0f;
constexpr float kFakeSidewaysTravel = 600.0f;
constexpr float kFakeTravel = 350.0f;
constexpr float kCheatProgress = 400.0f;
// Ball direction at the decision.
constexpr float kBallSideMinX = 180.0f;
constexpr float kBallSideMinVx = 220.0f;

// Prefers the frame's own reading and falls back to the last known one; empty when the player has
// neither, which callers must allow for.
std::optional<float> boost_of(const PlayerFrame& entry) noexcept {
  if (entry.boost_amount) return entry.boost_amount;
  return entry.last_boost_amount;
}

float start_distance(const KickoffPlayerSample& s) noexcept {
  return kickoff_horizontal_length(s.start_position.x, s.start_position.y);
}

// max(start distance − horizontal distance of the latest position, 0); 0
// without a latest position.
float progress_towards_centre(const KickoffPlayerSample& s) noexcept {
  if (!s.latest_position) return 0.0f;
  const float d = start_distance(s) - kickoff_horizontal_length(s.latest_position->x, s.latest_position->y);
  return d > 0.0f ? d : 0.0f;
}

float positive_part(float v) noexcept { return v > 0.0f ? v : 0.0f; }

Vector3f sub(const Vector3f& a, const Vector3f& b) noexcept { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vector3f& a, const Vector3f& b) noexcept { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The component is measured along the car's rotated +y axis, so positive means right. Values
// within the epsilon of zero, and NaN, give no side.
ApproachFlipDirection flip_side_of(float side_component) noexcept {
  if (side_component > kKickoffEpsilon) return ApproachFlipDirection::Right;
  if (side_component < -kKickoffEpsilon) return ApproachFlipDirection::Left;
  return ApproachFlipDirection::NotApplicable;
}

// The pointer leads into record.players and holds only while that vector is unchanged. It is null
// for a player who had no car body at the opening.
KickoffPlayerSample* find_sample(PendingKickoff& record, const trovine::PlayerId& id) noexcept {
  for (KickoffPlayerSample& s : record.players) {
    if (s.player_id == id) return &s;
  }
  return nullptr;
}

// Comparing integer keys gives a consistent order for every input, NaN included, where a plain
// float comparison would not.
bool total_less(float a, float b) noexcept { return f32_total_order_key(a) < f32_total_order_key(b); }

}  // namespace

// The centre test must come first, because its range lies inside the off-centre one. A team-zero
// start at (256, -3840) is too far out for Center and reads OffCenterRight; team one at (256,
// 3840) is mirrored to x = -256 and reads OffCenterLeft.
KickoffSpawnPosition classify_kickoff_spawn(const Vector3f& p, bool is_team_0) noexcept {
  const float ax = std::abs(p.x);
  const float ay = std::abs(p.y);
  const float mirrored_x = is_team_0 ? p.x : -p.x;
  if (ax <= kCenterSpawnMaxX && ay >= kCenterSpawnMinY) return KickoffSpawnPosition::Center;
  if (ax <= kOffCenterSpawnMaxX && ay >= kOffCenterSpawnMinY) {
    return mirrored_x < 0.0f ? KickoffSpawnPosition::OffCenterLeft : KickoffSpawnPosition::OffCenterRight;
  }
  if (ax >= kDiagonalSpawnMinX && ay <= kDiagonalSpawnMaxY) {
    return mirrored_x < 0.0f ? KickoffSpawnPosition::DiagonalLeft : KickoffSpawnPosition::DiagonalRight;
  }
  return KickoffSpawnPosition::Unknown;
}

std::vector<KickoffPlayerSample> open_kickoff_samples(const PlayerFrameState& players) {
  std::vector<KickoffPlayerSample> samples;
  for (const PlayerFrame& entry : players.players) {
    // A player without a body has no start position to judge, so it gets no sample and plays no
    // part in this record, even if its car appears later.
    if (!entry.rigid_body) continue;
    KickoffPlayerSample& s = samples.emplace_back();
    s.player_id = entry.player_id;
    s.is_team_0 = entry.is_team_0;
    s.start_position = entry.rigid_body->location;
    s.start_boost = boost_of(entry);
    s.spawn_position = classify_kickoff_spawn(s.start_position, s.is_team_0);
  }
  return samples;
}

// Call once per frame in time order: boost drops, the dodge onset and the reference velocity all
// come from comparing this frame with the one tracked before it.
void track_kickoff_players(PendingKickoff& record, const KickoffFrame& frame) {
  const float now = frame.info.time;
  const float dt = frame.info.dt;
  for (KickoffPlayerSample& s : record.players) {
    // A touched sample is frozen, so its position, boost and dodge values go on describing the
    // approach and not the play after the touch.
    if (s.touched) continue;
    const PlayerFrame* entry = find_player_frame(frame.players, s.player_id);
    if (entry == nullptr) continue;
    // 1 and 2: boost.
    if (entry->boost_active) s.boost_active_frames += 1;
    if (const std::optional<float> boost = boost_of(*entry)) {
      // Only drops are summed, so refills do not hide use: readings of 33, 30, 42 and 40 give 3 +
      // 2 = 5, with a minimum of 30. The first reading has nothing to compare with and only sets
      // the baseline.
      if (s.last_boost && *boost < *s.last_boost) s.boost_decrease_total += *s.last_boost - *boost;
      s.last_boost = boost;
      if (!s.min_boost) {
        s.min_boost = boost;
      } else if (*boost < *s.min_boost) {
        s.min_boost = boost;
      }
    }
    // 3: position and velocity.
    std::optional<Vector3f> velocity;
    if (entry->rigid_body) {
      s.latest_position = entry->rigid_body->location;
      velocity = entry->rigid_body->linear_velocity;
    }
    // 4: the first dodge's onset opens a 0.2 s measurement window; a later
    // dodge closes it.
    if (entry->dodge_active && !s.previous_dodge_active) {
      // The first dodge keeps its measurement; a second one only ends it, so that its impulse is
      // not mixed in. A first dodge seen without a body still sets the time, but no direction is
      // ever measured for it.
      if (s.dodge_time) {
        s.dodge_window_open = false;
      } else {
        s.dodge_time = now;
        if (entry->rigid_body) {
          const trovine::Quaternion q = car_rotation_or_identity(entry->rigid_body->rotation);
          s.dodge_forward_axis = rotate_by(q, Vector3f{1.0f, 0.0f, 0.0f});
          s.dodge_side_axis = rotate_by(q, Vector3f{0.0f, 1.0f, 0.0f});
          // The velocity of the onset frame may already contain part of the impulse, so the
          // previous frame's is preferred. This frame's is used only when the previous one had
          // none.
          s.dodge_reference_velocity = s.previous_velocity ? s.previous_velocity : velocity;
          s.dodge_window_open = true;
          s.dodge_window_end = now + kKickoffDodgeWindow;
        }
      }
    }
    // 5: the largest horizontal change of velocity that boosting alone does
    // not explain, and its direction on the car's axes at the onset.
    if (s.dodge_window_open && s.dodge_reference_velocity && s.dodge_forward_axis && s.dodge_side_axis) {
      // The comparison is strict, so a frame that falls exactly on the window's end is still
      // measured.
      if (s.dodge_window_end < now) {
        s.dodge_window_open = false;
      } else {
        // Sums the speed that boosting adds along the nose direction held at the onset, starting
        // with the onset frame itself. One boosting frame of 1/30 s accounts for about 33 uu/s. It
        // runs before the velocity check, so a frame without a body still counts its push.
        if (entry->boost_active) {
          const float push = kKickoffBoostAcceleration * dt;
          s.dodge_boost_velocity.x += s.dodge_forward_axis->x * push;
          s.dodge_boost_velocity.y += s.dodge_forward_axis->y * push;
          s.dodge_boost_velocity.z += s.dodge_forward_axis->z * push;
        }
        if (velocity) {
          const Vector3f d = sub(sub(*velocity, *s.dodge_reference_velocity), s.dodge_boost_velocity);
          const float h = kickoff_horizontal_length(d.x, d.y);
          const float squared = dot(d, d);
          // The horizontal size picks the frame, but the direction is normalised in three
          // dimensions, so vertical change shrinks both components. With the nose along +x, a
          // change of (300, 0, 400) has a size of 300 and a forward component of 300 / 500 = 0.6.
          // The epsilon keeps the division away from zero.
          if (h > s.dodge_max_impulse && squared > kKickoffEpsilon) {
            s.dodge_max_impulse = h;
            const float length = std::sqrt(squared);
            const Vector3f u{d.x / length, d.y / length, d.z / length};
            s.dodge_forward_component = dot(u, *s.dodge_forward_axis);
            s.dodge_side_component = dot(u, *s.dodge_side_axis);
          }
        }
      }
    }
    // 6.
    s.previous_velocity = velocity;
    s.previous_dodge_active = entry->dodge_active;
  }
}

// Adds to running totals, so each pickup must be passed once only; handing over the same span
// twice would count its boost twice.
void count_kickoff_pickups(PendingKickoff& record, std::span<const BoostPickupEvent> pickups) {
  const float reference = record.movement_start_time.value_or(record.start_time);
  for (const BoostPickupEvent& pickup : pickups) {
    if (reference > pickup.time) continue;
    KickoffPlayerSample* s = find_sample(record, pickup.player_id);
    // A pickup made at or before the first touch still counts even if it arrives after the sample
    // was marked touched; later ones belong to the play that follows.
    if (s == nullptr || (s->touched && pickup.time > s->first_touch_time)) continue;
    s->boost_collected += pickup.collected_amount;
    // Any pad adds to the collected boost above, but only a big pad taken within 3 s of the
    // reference time can mark a corner run. The negated comparison also rejects a NaN time.
    if (pickup.pad_type != BoostPadSize::Big || !(pickup.time - reference <= kKickoffCornerBoostWindow) ||
        !pickup.player_position) {
      continue;
    }
    // Only the two corners on the player's own side count: negative y for team zero, positive y
    // for team one. The player's position at the pickup is tested, with 1000 uu of room around the
    // pad.
    const float corner_y = s->is_team_0 ? -arena::kCornerBigPadY : arena::kCornerBigPadY;
    const Vector3f& p = *pickup.player_position;
    const bool near_left =
        kickoff_horizontal_length(p.x + arena::kCornerBigPadX, p.y - corner_y) <= kKickoffCornerBoostRadius;
    const bool near_right =
        kickoff_horizontal_length(p.x - arena::kCornerBigPadX, p.y - corner_y) <= kKickoffCornerBoostRadius;
    if (near_left || near_right) s->went_for_corner_boost = true;
  }
}

// Can be given the whole list of flips on each call: a repeated flip writes the same entry again,
// and when a player has several, the last one in the span wins. Flips begun before the record or
// not yet resolved at `now` are passed over.
void merge_kickoff_speed_flips(PendingKickoff& record, std::span<const SpeedFlipEvent> speed_flips, float now) {
  for (const SpeedFlipEvent& flip : speed_flips) {
    if (flip.time < record.start_time || flip.resolved_time > now) continue;
    if (find_sample(record, flip.player) == nullptr) continue;
    record.speed_flip_directions.insert_or_assign(flip.player, flip_side_of(flip.dodge_side_component));
  }
}

// Meant for a sample's first touch, since a second call would overwrite the stored one. The time,
// frame and boost are set before the geometry, so a touch without a ball or a car position still
// counts and merely has no contact.
void record_first_contact(KickoffPlayerSample& s, const TouchRecord& touch, const KickoffFrame& frame) {
  s.touched = true;
  s.first_touch_time = touch.time;
  s.first_touch_frame = touch.frame;
  // Tracking may not have seen a reading before the touch; the opening boost then stands in for
  // it.
  s.boost_at_first_touch = s.last_boost ? s.last_boost : s.start_boost;

  const PlayerFrame* entry = find_player_frame(frame.players, s.player_id);
  const trovine::RigidBody* body = entry != nullptr && entry->rigid_body ? &*entry->rigid_body : nullptr;
  if (!frame.ball.ball) return;
  Vector3f car;
  if (body != nullptr) {
    car = body->location;
  } else if (touch.player_position) {
    car = *touch.player_position;
  } else {
    return;
  }
  const trovine::RigidBody& ball = *frame.ball.ball;
  const Vector3f& b = ball.location;
  const float side = touch.is_team_0 ? 1.0f : -1.0f;

  KickoffContact c;
  c.player_position = car;
  if (body != nullptr) {
    c.player_velocity = body->linear_velocity;
    c.car_forward = car_forward_axis(*body);
    // A non-null body implies a non-null entry, so the hitbox can be read here without another
    // check. When the touch's own position replaced a missing body, the local positions and the
    // gap stay empty.
    if (const std::optional<HitboxDistance> hit = ball_hitbox_distance(b, *body, entry->car_hitbox)) {
      c.local_ball_position = hit->local_ball_position;
      c.local_contact_point = hit->local_closest_point;
      // A hitbox nearer to the ball's centre than the contact radius gives a negative difference,
      // which is stored as a gap of 0.
      c.gap = positive_part(hit->distance - kBallContactRadius);
    }
  }
  // Positive means the car is on its own side of the ball. For team one with the car at y = 150
  // and the ball at y = 0, this is -1 × (0 - 150) = 150.
  c.behind_ball_depth = side * (b.y - car.y);
  c.lateral_offset = side * (car.x - b.x);
  c.lateral_abs_offset = std::abs(c.lateral_offset);
  if (c.player_velocity) {
    const Vector3f& v = *c.player_velocity;
    const float squared = v.x * v.x + v.y * v.y;
    // The alignments are cosines in the horizontal plane: 1 is straight along the attacking
    // direction, -1 straight against it. A car that hardly moves has no direction, so they stay
    // empty instead of reading 0, which would mean sideways.
    if (squared > kKickoffEpsilon) {
      const float length = std::sqrt(squared);
      const float ux = v.x / length;
      const float uy = v.y / length;
      c.velocity_attack_alignment = side * uy;
      const float tx = b.x - car.x;
      const float ty = b.y - car.y;
      const float to_ball = tx * tx + ty * ty;
      // A car right above or below the ball has no horizontal direction towards it, so this
      // alignment is left empty while the attack alignment is kept.
      if (to_ball > kKickoffEpsilon) {
        const float t = std::sqrt(to_ball);
        c.velocity_ball_alignment = ux * (tx / t) + uy * (ty / t);
      }
    }
  }
  if (c.car_forward) {
    const Vector3f& f = *c.car_forward;
    const float squared = f.x * f.x + f.y * f.y;
    if (squared > kKickoffEpsilon) c.nose_attack_alignment = side * f.y / std::sqrt(squared);
  }
  // A missing ball velocity is taken as zero, which fails the epsilon test below and leaves the
  // exit alignment empty.
  const Vector3f w = ball.linear_velocity.value_or(Vector3f{});
  const float exit_squared = w.x * w.x + w.y * w.y;
  if (exit_squared > kKickoffEpsilon) c.ball_exit_attack_alignment = side * w.y / std::sqrt(exit_squared);
  s.contact = std::move(c);
}

// The results are indexes into record.players, so they hold only for this record and while its
// players keep their order. A team without samples gets no taker.
KickoffTakers choose_kickoff_takers(const PendingKickoff& record) {
  KickoffTakers takers;
  for (const bool team : {true, false}) {
    // 1. The smallest start distance of the team.
    std::optional<float> nearest;
    for (const KickoffPlayerSample& s : record.players) {
      if (s.is_team_0 != team) continue;
      const float d = start_distance(s);
      if (!nearest || total_less(d, *nearest)) nearest = d;
    }
    if (!nearest) continue;
    // 2 to 4. Among the samples within 150 uu of it: the earliest toucher,
    // else the one that moved most towards the centre.
    std::optional<std::size_t> touched;
    std::optional<std::size_t> mover;
    for (std::size_t i = 0; i < record.players.size(); ++i) {
      const KickoffPlayerSample& s = record.players[i];
      // The slack lets players from mirrored or nearly equal spawns compete. With start distances
      // of 3280, 3400 and 3840, the first two are candidates and the third, 560 further out, is
      // not.
      if (s.is_team_0 != team || !(std::abs(start_distance(s) - *nearest) <= kKickoffTakerDistanceSlack)) continue;
      if (s.touched) {
        if (!touched) {
          touched = i;
        } else {
          const KickoffPlayerSample& best = record.players[*touched];
          const bool earlier = total_less(s.first_touch_time, best.first_touch_time);
          const bool same_time = f32_total_order_key(s.first_touch_time) == f32_total_order_key(best.first_touch_time);
          const bool smaller_frame =
              s.first_touch_frame && (!best.first_touch_frame || *s.first_touch_frame < *best.first_touch_frame);
          // On equal times the smaller frame wins, and a known frame beats a missing one. On a
          // full tie the earlier sample stays, so the result follows the order of the players.
          if (earlier || (same_time && smaller_frame)) touched = i;
        }
      }
      // The mover is worked out for touched candidates too, but it is used only when no candidate
      // touched the ball.
      if (!mover) {
        mover = i;
      } else {
        const KickoffPlayerSample& best = record.players[*mover];
        const auto boost_use = [](const KickoffPlayerSample& p) {
          return p.start_boost && p.min_boost ? positive_part(*p.start_boost - *p.min_boost) : 0.0f;
        };
        const auto mirrored_x = [](const KickoffPlayerSample& p) {
          return p.is_team_0 ? p.start_position.x : -p.start_position.x;
        };
        const std::int32_t progress = f32_total_order_key(progress_towards_centre(s));
        const std::int32_t best_progress = f32_total_order_key(progress_towards_centre(best));
        const std::int32_t use = f32_total_order_key(boost_use(s));
        const std::int32_t best_use = f32_total_order_key(boost_use(best));
        bool better = progress > best_progress;
        // Equal progress is settled by the larger boost use, then by the smaller mirrored x, which
        // is the player's left. Two idle team-zero players at x = -2048 and x = 2048 with equal
        // boost use give the one at -2048.
        if (progress == best_progress) {
          better = use > best_use || (use == best_use && total_less(mirrored_x(s), mirrored_x(best)));
        }
        if (better) mover = i;
      }
    }
    (team ? takers.team_zero : takers.team_one) = touched ? touched : mover;
  }
  return takers;
}

// Type and direction are set only when both takers share a slot; otherwise the event keeps its
// Unknown defaults. Mirroring makes opposite spawns equal: team zero at (-2048, -2560) and team
// one at (2048, 2560) are both DiagonalLeft.
void apply_kickoff_takers(KickoffEvent& event, const PendingKickoff& record, const KickoffTakers& takers) {
  if (takers.team_zero && takers.team_one) {
    const KickoffSpawnPosition zero = record.players[*takers.team_zero].spawn_position;
    const KickoffSpawnPosition one = record.players[*takers.team_one].spawn_position;
    if (zero == one) {
      switch (zero) {
        case KickoffSpawnPosition::Center:
          event.kickoff_type = KickoffType::Center;
          event.kickoff_direction = KickoffDirection::Center;
          break;
        case KickoffSpawnPosition::OffCenterLeft:
        case KickoffSpawnPosition::OffCenterRight:
          event.kickoff_type = KickoffType::CenterOffset;
          event.kickoff_direction =
              zero == KickoffSpawnPosition::OffCenterLeft ? KickoffDirection::Left : KickoffDirection::Right;
          break;
        case KickoffSpawnPosition::DiagonalLeft:
        case KickoffSpawnPosition::DiagonalRight:
          event.kickoff_type = KickoffType::Diagonal;
          event.kickoff_direction =
              zero == KickoffSpawnPosition::DiagonalLeft ? KickoffDirection::Left : KickoffDirection::Right;
          break;
        case KickoffSpawnPosition::Unknown:
          break;
      }
    }
  }
  const auto touch_of = [&](std::optional<std::size_t> taker, std::optional<float>& time,
                            std::optional<std::uint64_t>& frame) {
    if (!taker) return;
    const KickoffPlayerSample& s = record.players[*taker];
    // The sample's touch time is a plain float that reads 0 without a touch, so it needs the flag;
    // the frame is optional and carries its own absence.
    if (s.touched) time = s.first_touch_time;
    frame = s.first_touch_frame;
  };
  touch_of(takers.team_zero, event.team_zero_taker_touch_time, event.team_zero_taker_touch_frame);
  touch_of(takers.team_one, event.team_one_taker_touch_time, event.team_one_taker_touch_frame);
  if (event.team_zero_taker_touch_time && event.team_one_taker_touch_time) {
    // The delay has no sign, so it does not tell who came first: touches at 2.5 s and 2.75 s give
    // 0.25 in either order.
    event.taker_touch_delay_seconds = std::abs(*event.team_one_taker_touch_time - *event.team_zero_taker_touch_time);
  }
}

namespace {

struct ApproachChoice {
  KickoffApproach approach = KickoffApproach::Other;
  ApproachFlipDirection direction = ApproachFlipDirection::NotApplicable;
};

// The rules run from the strongest evidence to the weakest, and the first match returns. An
// accepted speed flip beats all else, then comes the measured dodge, then boost use, and only
// players who never touched the ball are tested for a fake.
ApproachChoice choose_approach(const KickoffPlayerSample& s, const PendingKickoff& record,
                               std::optional<float> current_boost) {
  if (const auto flip = record.speed_flip_directions.find(s.player_id); flip != record.speed_flip_directions.end()) {
    return {KickoffApproach::SpeedFlip, flip->second};
  }
  const std::optional<float> boost_now = s.boost_at_first_touch ? s.boost_at_first_touch : current_boost;
  bool used_boost = s.boost_active_frames > 0;
  if (!used_boost && s.start_boost) {
    // Without a tracked minimum the current boost is used, and without that the start value, which
    // makes the use 0 instead of guessing.
    const float low = s.min_boost ? *s.min_boost : boost_now ? *boost_now : *s.start_boost;
    used_boost = positive_part(*s.start_boost - low) >= kBoostUseMin;
  }
  const bool forward = s.dodge_forward_component && *s.dodge_forward_component >= kFrontFlipMinForward;
  const bool sideways = s.dodge_side_component && std::abs(*s.dodge_side_component) >= kDiagonalFlipMinSide;
  const auto flip = [&]() -> ApproachChoice {
    // Sideways is tested first, so a dodge with 0.8 forward and 0.6 to the side is diagonal, while
    // 0.95 and 0.3 make a front flip. A straight backward dodge meets neither minimum.
    if (sideways) return {KickoffApproach::DiagonalFlip, flip_side_of(*s.dodge_side_component)};
    return {KickoffApproach::FrontFlip, ApproachFlipDirection::NotApplicable};
  };
  const ApproachChoice boost_or_other{used_boost ? KickoffApproach::BoostIntoBall : KickoffApproach::Other,
                                      ApproachFlipDirection::NotApplicable};
  if (s.dodge_time && s.touched) {
    // A dodge shortly before contact is part of the hit and not of the approach: one at 2.2 s with
    // the touch at 2.5 s leaves 0.3 s, under the 0.5 s minimum, and the player is judged by boost
    // use.
    if (s.first_touch_time - *s.dodge_time >= kFlipMinDelayBeforeTouch && (forward || sideways)) return flip();
    return boost_or_other;
  }
  if (s.dodge_time && (forward || sideways)) return flip();
  if (!s.dodge_time && s.touched) return boost_or_other;
  // From here on the player has not touched the ball and has either no dodge or one without a
  // usable direction.
  const float progress = progress_towards_centre(s);
  const ApproachChoice went_in{used_boost && progress > 0.0f ? KickoffApproach::BoostIntoBall : KickoffApproach::Other,
                               ApproachFlipDirection::NotApplicable};
  // Enough progress towards the centre settles it before the fake tests, so boost gained on the
  // way in does not turn a real run into a fake.
  if (progress >= kTakerCommitProgress) return went_in;
  const bool gained_boost = boost_now && s.start_boost && *boost_now - *s.start_boost >= kFakeBoostGain;
  const bool went_sideways =
      s.latest_position &&
      positive_part(std::abs(s.latest_position->x) - std::abs(s.start_position.x)) >= kFakeSidewaysTravel;
  bool travelled = false;
  if (used_boost && s.latest_position) {
    const Vector3f d = sub(*s.latest_position, s.start_position);
    travelled = std::sqrt(dot(d, d)) >= kFakeTravel;
  }
  if (gained_boost || went_sideways || travelled) {
    return {KickoffApproach::FakeGoForBoost, ApproachFlipDirection::NotApplicable};
  }
  return went_in;
}

KickoffBallDirection ball_direction_for(const std::optional<trovine::RigidBody>& ball, bool is_team_0) noexcept {
  if (!ball) return KickoffBallDirection::Unknown;
  const float x = ball->location.x;
  const float vx = ball->linear_velocity ? ball->linear_velocity->x : 0.0f;
  // Position decides before velocity. A ball at x = 100 moving at vx = -300 is inside the 180
  // band, so its velocity is read: Left for team zero and Right for team one, whose view is
  // mirrored.
  if (std::abs(x) >= kBallSideMinX) {
    const bool right = is_team_0 ? x > 0.0f : x <= 0.0f;
    return right ? KickoffBallDirection::Right : KickoffBallDirection::Left;
  }
  if (std::abs(vx) >= kBallSideMinVx) {
    const bool right = is_team_0 ? vx > 0.0f : vx <= 0.0f;
    return right ? KickoffBallDirection::Right : KickoffBallDirection::Left;
  }
  return KickoffBallDirection::Center;
}

KickoffTakerRecord taker_record(const KickoffPlayerSample& s, const PendingKickoff& record,
                                std::optional<float> current_boost, const KickoffFrame& frame) {
  KickoffTakerRecord r;
  r.player = s.player_id;
  r.is_team_0 = s.is_team_0;
  r.start_position = s.start_position;
  r.spawn_position = s.spawn_position;
  r.start_boost = s.start_boost;
  r.boost_after = s.boost_at_first_touch ? s.boost_at_first_touch : current_boost;
  if (s.touched) {
    r.first_touch_time = s.first_touch_time;
    // Time runs from the first movement, or from the record's start when no movement was noted,
    // and is not allowed below 0.
    r.time_to_ball = positive_part(s.first_touch_time - record.movement_start_time.value_or(record.start_time));
  }
  r.first_touch_frame = s.first_touch_frame;
  r.boost_collected = s.boost_collected;
  // Collected boost is added back, since it hides use: 33 at the start, 12 collected and 20 at the
  // touch make 25 used. Without both readings the summed drops are taken instead.
  r.boost_used = s.start_boost && s.boost_at_first_touch
                     ? positive_part(*s.start_boost + s.boost_collected - *s.boost_at_first_touch)
                     : s.boost_decrease_total;
  // This is the ball of the frame handed in, not of the player's touch, so the frame on which the
  // records are built affects the result.
  r.ball_direction = ball_direction_for(frame.ball.ball, s.is_team_0);
  if (s.contact) {
    const KickoffContact& c = *s.contact;
    r.contact_player_position = c.player_position;
    r.contact_player_velocity = c.player_velocity;
    r.contact_car_forward = c.car_forward;
    r.contact_local_ball_position = c.local_ball_position;
    r.contact_local_contact_point = c.local_contact_point;
    r.contact_gap = c.gap;
    r.contact_behind_ball_depth = c.behind_ball_depth;
    r.contact_lateral_offset = c.lateral_offset;
    r.contact_lateral_abs_offset = c.lateral_abs_offset;
    r.contact_velocity_attack_alignment = c.velocity_attack_alignment;
    r.contact_velocity_ball_alignment = c.velocity_ball_alignment;
    r.contact_nose_attack_alignment = c.nose_attack_alignment;
    r.contact_ball_exit_attack_alignment = c.ball_exit_attack_alignment;
  }
  if (s.touched) {
    r.outcome = KickoffTakerOutcome::Touched;
  } else {
    r.outcome = KickoffTakerOutcome::Missed;
    for (const KickoffPlayerSample& other : record.players) {
      // An untouched taker counts as a fake if any teammate touched the ball, even one who spawned
      // too far out to be a candidate. The address comparison needs `s` to be the element inside
      // record.players and not a copy.
      if (&other != &s && other.is_team_0 == s.is_team_0 && other.touched) r.outcome = KickoffTakerOutcome::Fake;
    }
  }
  const ApproachChoice approach = choose_approach(s, record, current_boost);
  r.approach = approach.approach;
  r.approach_flip_direction = approach.direction;
  return r;
}

KickoffNonTakerRecord non_taker_record(const KickoffPlayerSample& s, std::optional<float> current_boost) {
  KickoffNonTakerRecord r;
  r.player = s.player_id;
  r.is_team_0 = s.is_team_0;
  r.start_position = s.start_position;
  r.start_distance_from_center = start_distance(s);
  r.spawn_position = s.spawn_position;
  r.start_boost = s.start_boost;
  // Unlike the taker's value, this is the boost of the frame handed in even when the player has
  // touched the ball.
  r.boost_after = current_boost;
  if (s.touched) r.first_touch_time = s.first_touch_time;
  r.first_touch_frame = s.first_touch_frame;
  // Moving up is tested before the corner boost, so a player who took a corner pad and then got
  // 400 uu closer to the centre reads Cheat.
  if (s.touched || progress_towards_centre(s) >= kCheatProgress) {
    r.support_behavior = SupportBehavior::Cheat;
  } else if (s.went_for_corner_boost) {
    r.support_behavior = SupportBehavior::GoForBoost;
  } else {
    r.support_behavior = SupportBehavior::Other;
  }
  return r;
}

}  // namespace

// The takers must have been chosen from this same record, as they are matched by index. Non-takers
// are appended in sample order, so a second call on one event would list them twice.
void build_kickoff_player_records(KickoffEvent& event, const PendingKickoff& record, const KickoffTakers& takers,
                                  const KickoffFrame& frame) {
  for (std::size_t i = 0; i < record.players.size(); ++i) {
    const KickoffPlayerSample& s = record.players[i];
    const PlayerFrame* entry = find_player_frame(frame.players, s.player_id);
    // A player who has left has no entry in this frame; its record is still built from the sample,
    // with no current boost.
    const std::optional<float> current_boost = entry != nullptr ? boost_of(*entry) : std::nullopt;
    if (takers.of(s.is_team_0) == i) {
      (s.is_team_0 ? event.team_zero_taker : event.team_one_taker) = taker_record(s, record, current_boost, frame);
    } else {
      (s.is_team_0 ? event.team_zero_non_takers : event.team_one_non_takers)
          .push_back(non_taker_record(s, current_boost));
    }
  }
}

}  // namespace lumen_tally
