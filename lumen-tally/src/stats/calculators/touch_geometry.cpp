// Hitbox distances and the orders of touch records.

#include "stats/calculators/touch_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <variant>

#include "domain/vector_math.hpp"
#include "lumen_tally/processor/rigid_body.hpp"
#include "lumen_tally/stats/float_order.hpp"
#include "stats/small_sort.hpp"

namespace lumen_tally {

using trovine::Quaternion;
using trovine::RigidBody;
using trovine::Vector3f;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

std::strong_ordering total_order(float a, float b) noexcept {
  return f32_total_order_key(a) <=> f32_total_order_key(b);
}

float gap_or_infinity(const TouchRecord& r) noexcept { return r.contact_gap ? *r.contact_gap : kInfinity; }

}  // namespace

bool car_is_on_wall(const Vector3f& at) noexcept {
  constexpr float kWallClimbHeight = 120.0f;
  constexpr float kBackWallY = 5000.0f;
  constexpr float kGoalMouthHalfWidth = 900.0f;
  constexpr float kSideWallX = 3600.0f;
  if (!(at.z >= kWallClimbHeight)) return false;
  const float ax = std::fabs(at.x);
  const float ay = std::fabs(at.y);
  return (ay >= kBackWallY && ax > kGoalMouthHalfWidth) || (ay < kBackWallY && ax >= kSideWallX);
}

Quaternion car_rotation_or_identity(const Quaternion& q) noexcept { return unit_quaternion_or_identity(q); }

Vector3f rotate_by(const Quaternion& q, const Vector3f& v) noexcept {
  // v + 2w(u × v) + 2u × (u × v), u the vector part.
  const Vector3f u{q.x, q.y, q.z};
  const Vector3f t = vec::scale(vec::cross(u, v), 2.0f);
  return vec::add(vec::add(v, vec::scale(t, q.w)), vec::cross(u, t));
}

Vector3f rotate_by_inverse(const Quaternion& q, const Vector3f& v) noexcept {
  return rotate_by(Quaternion{-q.x, -q.y, -q.z, q.w}, v);
}

Quaternion hitbox_pitch_rotation(const CarHitbox& hitbox) noexcept {
  const float half = hitbox.pitch_offset * kDegreesToRadians * 0.5f;
  return Quaternion{0.0f, std::sin(half), 0.0f, std::cos(half)};
}

std::optional<HitboxDistance> ball_hitbox_distance(const Vector3f& ball_centre, const RigidBody& car,
                                                   const CarHitbox& hitbox) noexcept {
  return ball_hitbox_distance(ball_centre, car.location, car.rotation, hitbox);
}

std::optional<HitboxDistance> ball_hitbox_distance(const Vector3f& ball_centre, const Vector3f& location,
                                                   const Quaternion& rotation, const CarHitbox& hitbox) noexcept {
  const Quaternion unit = car_rotation_or_identity(rotation);
  return ball_hitbox_distance_in_car_frame(rotate_by_inverse(unit, vec::sub(ball_centre, location)), hitbox,
                                           hitbox_pitch_rotation(hitbox));
}

std::optional<HitboxDistance> ball_hitbox_distance_in_car_frame(const Vector3f& local_ball, const CarHitbox& hitbox,
                                                                const Quaternion& pitch) noexcept {
  Vector3f local = local_ball;
  local.x -= hitbox.offset_x;
  local.z -= hitbox.offset_z;
  local = rotate_by_inverse(pitch, local);
  if (!vec::is_finite(local)) return std::nullopt;
  const float hx = hitbox.length * 0.5f;
  const float hy = hitbox.width * 0.5f;
  const float hz = hitbox.height * 0.5f;
  const Vector3f closest{std::clamp(local.x, -hx, hx), std::clamp(local.y, -hy, hy), std::clamp(local.z, -hz, hz)};
  const float distance = vec::distance(local, closest);
  if (!std::isfinite(distance)) return std::nullopt;
  return HitboxDistance{distance, local, closest};
}

namespace {

using touch_geometry_detail::bounded;

// The swept window of a ball and a car: the ball less the car's location at
// the current time and at each offset, and the ball's distance to the box
// there. The full and the reach-bounded forms both work a sample out here,
// by the same expressions; the rotations that stay the same (the box's
// pitch, a car that does not turn) are worked out once.
class SweptWindow {
 public:
  SweptWindow(const RigidBody& ball, const RigidBody& car, const CarHitbox& hitbox) noexcept
      : ball_(ball),
        car_(car),
        hitbox_(hitbox),
        ball_velocity_(ball.linear_velocity.value_or(Vector3f{})),
        car_velocity_(car.linear_velocity.value_or(Vector3f{})),
        spin_(car.angular_velocity.value_or(Vector3f{})),
        spin_rate_(vec::length(spin_)),
        turns_(spin_rate_ > 0.0f),
        axis_(turns_ ? vec::scale(spin_, 1.0f / spin_rate_) : Vector3f{}),
        rotation_(car_rotation_or_identity(car.rotation)),
        pitch_(hitbox_pitch_rotation(hitbox)) {}

  static float offset(int i) noexcept {
    return static_cast<float>(i) / static_cast<float>(kSweptSamples - 1) * kSweptSpan + kSweptStart;
  }

  Vector3f separation_now() const noexcept { return vec::sub(ball_.location, car_.location); }
  Vector3f separation_at(float t) const noexcept {
    const Vector3f ball_at = vec::add(ball_.location, vec::scale(ball_velocity_, t));
    const Vector3f car_at = vec::add(car_.location, vec::scale(car_velocity_, t));
    return vec::sub(ball_at, car_at);
  }

  std::optional<HitboxDistance> distance_now(const Vector3f& separation) const noexcept {
    return distance(rotation_, separation);
  }
  // The car turned by its angular velocity over t.
  std::optional<HitboxDistance> distance_at(float t, const Vector3f& separation) const noexcept {
    if (!turns_) return distance(rotation_, separation);
    const float half = spin_rate_ * t * 0.5f;
    const float s = std::sin(half);
    const Quaternion delta{axis_.x * s, axis_.y * s, axis_.z * s, std::cos(half)};
    return distance(car_rotation_or_identity(quaternion_multiply(car_.rotation, delta)), separation);
  }

 private:
  std::optional<HitboxDistance> distance(const Quaternion& unit_rotation, const Vector3f& separation) const noexcept {
    return ball_hitbox_distance_in_car_frame(rotate_by_inverse(unit_rotation, separation), hitbox_, pitch_);
  }

  const RigidBody& ball_;
  const RigidBody& car_;
  const CarHitbox& hitbox_;
  Vector3f ball_velocity_;
  Vector3f car_velocity_;
  Vector3f spin_;
  float spin_rate_;
  bool turns_;
  Vector3f axis_;
  Quaternion rotation_;
  Quaternion pitch_;
};

}  // namespace

std::optional<SweptHitboxDistance> swept_hitbox_distance(const RigidBody& ball, const RigidBody& car,
                                                         const CarHitbox& hitbox) noexcept {
  const SweptWindow window(ball, car, hitbox);
  const std::optional<HitboxDistance> now = window.distance_now(window.separation_now());
  if (!now) return std::nullopt;
  SweptHitboxDistance result{now->distance, now->distance};
  for (int i = 0; i < kSweptSamples; ++i) {
    const float t = SweptWindow::offset(i);
    const std::optional<HitboxDistance> sample = window.distance_at(t, window.separation_at(t));
    if (!sample) return std::nullopt;
    if (sample->distance < result.min_distance) result.min_distance = sample->distance;
  }
  return result;
}

std::optional<float> swept_contact_gap_within(const RigidBody& ball, const RigidBody& car, const CarHitbox& hitbox,
                                              float reach) noexcept {
  if (swept_gap_surely_above(ball, car, hitbox, reach)) return std::nullopt;
  const SweptWindow window(ball, car, hitbox);
  const bool box_bounded = bounded(hitbox);
  const float box_reach = car_hitbox_reach(hitbox);
  // A distance above this is a gap above reach, whatever the rounding.
  const float out_of_reach = reach + kBallContactRadius + 1.0f;
  std::optional<float> best;
  // A sample is skipped only when it surely has a distance (so it cannot
  // make the answer nothing) and that distance is surely above both the
  // smallest so far and out_of_reach: it is at least the separation's length
  // less the box's reach, and the computed distance is off from the exact
  // one by far less than the margin (a few float roundings of coordinates
  // at most the separation's size). The minimum of the rest is then the
  // minimum of all whenever it is in reach.
  auto skippable = [&](const Vector3f& separation) {
    if (!box_bounded || !bounded(separation)) return false;
    const float centres = vec::length(separation);
    const float limit = best && *best < out_of_reach ? *best : out_of_reach;
    return centres - box_reach - (8.0f + 1e-3f * centres) > limit;
  };
  auto take = [&best](const std::optional<HitboxDistance>& d) {
    if (!best || d->distance < *best) best = d->distance;
  };
  const Vector3f now_separation = window.separation_now();
  if (!skippable(now_separation)) {
    const std::optional<HitboxDistance> now = window.distance_now(now_separation);
    if (!now) return std::nullopt;
    take(now);
  }
  for (int i = 0; i < kSweptSamples; ++i) {
    const float t = SweptWindow::offset(i);
    const Vector3f separation = window.separation_at(t);
    if (skippable(separation)) continue;
    const std::optional<HitboxDistance> sample = window.distance_at(t, separation);
    if (!sample) return std::nullopt;
    take(sample);
  }
  if (!best) return std::nullopt;
  return contact_gap(*best);
}

float car_hitbox_reach(const CarHitbox& hitbox) noexcept {
  return std::sqrt(hitbox.offset_x * hitbox.offset_x + hitbox.offset_z * hitbox.offset_z) +
         0.5f * vec::length(Vector3f{std::fabs(hitbox.length), std::fabs(hitbox.width), std::fabs(hitbox.height)});
}

float contact_gap(float min_distance) noexcept { return std::max(min_distance - kBallContactRadius, 0.0f); }

bool swept_gap_surely_above(const RigidBody& ball, const RigidBody& car, const CarHitbox& hitbox, float gap) noexcept {
  // Every sample's ball-to-box distance is at least the centres' distance at
  // that time less the box's reach from the car's origin (its offset plus
  // its half diagonal, whatever the rotations); over the window the centres
  // come at most |relative velocity| × the window's furthest offset closer.
  constexpr float kFurthestOffset = std::max(-kSweptStart, kSweptStart + kSweptSpan);
  const Vector3f relative_velocity =
      vec::sub(ball.linear_velocity.value_or(Vector3f{}), car.linear_velocity.value_or(Vector3f{}));
  const float reach = car_hitbox_reach(hitbox);
  const float centres = vec::distance(ball.location, car.location);
  const float closest = centres - vec::length(relative_velocity) * kFurthestOffset - reach;
  // A margin well above the rounding of the sampled distances.
  const float margin = 8.0f + 1e-3f * centres;
  return closest - kBallContactRadius > gap + margin;  // false for any NaN
}

std::optional<ContactGeometry> contact_geometry(const Vector3f& ball_centre, const RigidBody& car,
                                                const CarHitbox& hitbox) noexcept {
  const std::optional<HitboxDistance> d = ball_hitbox_distance(ball_centre, car, hitbox);
  if (!d) return std::nullopt;
  Vector3f world = rotate_by(hitbox_pitch_rotation(hitbox), d->local_closest_point);
  world.x += hitbox.offset_x;
  world.z += hitbox.offset_z;
  world = vec::add(rotate_by(car_rotation_or_identity(car.rotation), world), car.location);
  return ContactGeometry{d->local_ball_position, d->local_closest_point, world};
}

float touch_quality_key(const TouchRecord& record) noexcept {
  if (!record.contact_gap) return kInfinity;
  const float gap = *record.contact_gap;
  const float penalty = gap > kTouchGapPenaltyThreshold ? kTouchGapPenalty : 0.0f;
  const float bonus = record.dodge_active ? kTouchDodgeBonus : 0.0f;
  return gap + penalty - bonus;
}

namespace {

// The number and the text of a player's identity key.
struct IdentityKey {
  std::uint64_t number = 0;
  std::string_view text;
  const std::vector<std::uint8_t>* bytes = nullptr;  // compared as their bracketed list text
};

IdentityKey identity_key(const trovine::PlayerId& id) {
  return std::visit(
      [](const auto& v) -> IdentityKey {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, trovine::Ps4Id>) {
          return {v.online_id, v.name, nullptr};
        } else if constexpr (std::is_same_v<V, trovine::PsyNetId> || std::is_same_v<V, trovine::SwitchId>) {
          return {v.online_id, {}, &v.unknown1};
        } else if constexpr (std::is_same_v<V, trovine::pid::Epic>) {
          return {0, v.id, nullptr};
        } else {
          return {static_cast<std::uint64_t>(v.id), {}, nullptr};
        }
      },
      id.variant());
}

// Appends the decimal digits of b to out; returns the length written.
std::size_t decimal(std::uint8_t b, char* out) {
  char digits[3];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + b % 10);
    b = static_cast<std::uint8_t>(b / 10);
  } while (b != 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

// Streams the characters of "[1, 2, 3]" for a byte list without building it.
class ByteListText {
 public:
  explicit ByteListText(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  // The next character, or -1 at the end.
  int next() {
    if (pos_ < len_) return static_cast<unsigned char>(buf_[pos_++]);
    if (state_ == 0) {
      state_ = 1;
      return '[';
    }
    if (state_ == 1) {
      if (index_ == bytes_.size()) {
        state_ = 2;
        return ']';
      }
      len_ = 0;
      if (index_ > 0) {
        buf_[len_++] = ',';
        buf_[len_++] = ' ';
      }
      len_ += decimal(bytes_[index_++], buf_ + len_);
      pos_ = 0;
      return static_cast<unsigned char>(buf_[pos_++]);
    }
    return -1;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t index_ = 0;
  int state_ = 0;
  char buf_[6] = {};
  std::size_t len_ = 0;
  std::size_t pos_ = 0;
};

std::strong_ordering compare_byte_lists(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  ByteListText ta(a);
  ByteListText tb(b);
  for (;;) {
    const int ca = ta.next();
    const int cb = tb.next();
    if (ca != cb) return ca <=> cb;  // the end (-1) sorts first: a shorter prefix first
    if (ca < 0) return std::strong_ordering::equal;
  }
}

}  // namespace

std::strong_ordering player_identity_order(const trovine::PlayerId& a, const trovine::PlayerId& b) {
  if (a.index() != b.index()) return a.index() <=> b.index();
  const IdentityKey ka = identity_key(a);
  const IdentityKey kb = identity_key(b);
  if (ka.number != kb.number) return ka.number <=> kb.number;
  if (ka.bytes && kb.bytes) return compare_byte_lists(*ka.bytes, *kb.bytes);
  const int c = ka.text.compare(kb.text);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::strong_ordering touch_record_order(const TouchRecord& a, const TouchRecord& b) {
  if (auto c = total_order(touch_quality_key(a), touch_quality_key(b)); c != 0) return c;
  if (auto c = total_order(gap_or_infinity(a), gap_or_infinity(b)); c != 0) return c;
  if (a.dodge_active != b.dodge_active) return a.dodge_active ? std::strong_ordering::less : std::strong_ordering::greater;
  // The later record is the better one.
  if (a.frame != b.frame) return b.frame <=> a.frame;
  if (auto c = total_order(b.time, a.time); c != 0) return c;
  if (a.player.has_value() != b.player.has_value()) {
    return a.player ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  if (a.is_team_0 != b.is_team_0) return a.is_team_0 ? std::strong_ordering::greater : std::strong_ordering::less;
  if (a.player && b.player) return player_identity_order(*a.player, *b.player);
  return std::strong_ordering::equal;
}

std::strong_ordering chronological_touch_order(const TouchRecord& a, const TouchRecord& b) {
  if (a.frame != b.frame) return a.frame <=> b.frame;
  if (auto c = total_order(a.time, b.time); c != 0) return c;
  return touch_record_order(a, b);
}

void sort_touches_by_quality(std::vector<TouchRecord>& records) {
  stable_insertion_sort(records.begin(), records.end(),
                        [](const TouchRecord& a, const TouchRecord& b) { return touch_record_order(a, b) < 0; });
}

void sort_touches_chronologically(std::vector<TouchRecord>& records) {
  stable_insertion_sort(records.begin(), records.end(), [](const TouchRecord& a, const TouchRecord& b) {
    return chronological_touch_order(a, b) < 0;
  });
}

std::vector<const TouchRecord*> sort_touch_refs(std::span<const TouchRecord> records) {
  std::vector<const TouchRecord*> refs;
  refs.reserve(records.size());
  for (const TouchRecord& r : records) refs.push_back(&r);
  stable_insertion_sort(refs.begin(), refs.end(), [](const TouchRecord* a, const TouchRecord* b) {
    return chronological_touch_order(*a, *b) < 0;
  });
  return refs;
}

const TouchRecord* latest_touch(std::span<const TouchRecord> records) noexcept {
  const TouchRecord* best = nullptr;
  for (const TouchRecord& r : records) {
    if (!best) {
      best = &r;
      continue;
    }
    if (r.frame != best->frame) {
      if (r.frame > best->frame) best = &r;
      continue;
    }
    const auto by_time = total_order(r.time, best->time);
    if (by_time > 0 || (by_time == 0 && touch_record_order(r, *best) < 0)) best = &r;
  }
  return best;
}

}  // namespace lumen_tally
