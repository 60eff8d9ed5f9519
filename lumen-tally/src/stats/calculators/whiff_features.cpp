// The whiff candidate features: the history samples and the 66 values read
// from the frames around one candidate's anchor.

#include "lumen_tally/stats/calculators/whiff_features.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "domain/arena_dimensions.hpp"
#include "domain/vector_math.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {

namespace {

// Turns a ring of per-frame records into one fixed-order array describing a player's motion
// relative to the ball around an anchor frame. The history grows its rings on demand, and each
// player's sample is filled with a cheap lower bound on its gap to the ball, so exact hitbox
// geometry can wait until it is needed. compute_whiff_features checks the indices and hands over
// to a short-lived reader, which turns time offsets into frame positions by binary search. Frames
// must therefore be in time order. Values that cannot be worked out stay NaN, while some "nothing
// happened" cases get fixed values outside the normal range.
constexpr double kFar = std::numeric_limits<double>::infinity();
constexpr float kBallRadius = 92.75f;

// The position of a name here is the feature's index in the output array, and the classifier's
// tree nodes look features up by that number. Reordering or inserting names changes what an
// existing model reads.
constexpr std::array<std::string_view, kWhiffFeatureCount> kNames{
    "gap_at_anchor",          "gap_m1_0",
    "gap_m0_5",               "gap_m0_3",
    "gap_m0_15",              "gap_p0_15",
    "gap_p0_3",               "gap_p0_6",
    "closing_rate_0_3",       "opening_rate_0_3",
    "local_ball_x",           "local_ball_y_abs",
    "local_ball_z",           "car_speed",
    "ball_speed",             "rel_speed",
    "forward_alignment",      "forward_alignment_m0_3",
    "velocity_alignment",     "velocity_alignment_m0_3",
    "car_z",                  "ball_z",
    "ball_z_minus_car_z",     "car_up_z",
    "wall_distance",          "dodge_recent",
    "dodge_start_rel",        "double_jump_recent",
    "boost_fraction_m1",      "boost_amount",
    "car_ang_speed",          "approach_duration",
    "ball_dv_max_post",       "ball_dv_max_pre",
    "ball_dir_change_post",   "focal_touch_dt",
    "teammate_touch_dt",      "opponent_touch_dt",
    "teammate_min_gap",       "opponent_min_gap",
    "others_near_ball",       "nearest_car_distance",
    "present_fraction",       "max_sample_dt",
    "other_touch_rel",        "other_touch_focal_gap",
    "other_touch_ball_dv",    "cf_min_dist",
    "cf_minus_actual",        "dodge_minus_other_touch",
    "other_touch_is_mate",    "pred_miss_m0_6",
    "pred_miss_m0_3",         "pred_miss_m0_15",
    "pred_tca_m0_3",          "accel_align_0_5",
    "accel_mag_0_5",          "fwd_align_mean_1_0",
    "fwd_align_trend",        "airborne_time",
    "boost_frac_0_5",         "ang_speed_mean_0_5",
    "closing_m0_15",          "focal_prev_touch_dt",
    "gap_max_since_prev_touch", "min_center_dist",
};

// The features by name, so that each assignment below names its feature.
consteval std::size_t index_of(std::string_view name) {
  // The search runs only at compile time, so looking features up by name costs nothing when they
  // are computed.
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return i;
  }
  // Reaching a throw in a consteval function is a compile error, so a misspelt feature name cannot
  // build.
  throw "unknown whiff feature";
}

using V = WhiffVector3;
V sub(const V& a, const V& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double length(const V& a) { return std::sqrt(dot(a, a)); }

// a·b / (|a|·|b|); NaN when that product is below 1e-6 or not finite.
double cosine(const V& a, const V& b) {
  const double product = length(a) * length(b);
  // A car or ball at rest has length 0, so there is no direction to compare and the result is NaN,
  // not 0, which would read as a right angle.
  if (!(product >= 1e-6) || !std::isfinite(product)) return kWhiffNaN;
  return dot(a, b) / product;
}

// The smaller of the two, ignoring a NaN newcomer.
double keep_min(double held, double value) { return value < held ? value : held; }
// A NaN newcomer fails the comparison and the held value stays. A NaN held value would stay as
// well, so callers must start from a number or an infinity.
double keep_max(double held, double value) { return value > held ? value : held; }

// A running mean of the finite values given.
struct FiniteMean {
  double sum = 0.0;
  std::size_t count = 0;
  void add(double v) {
    // Skipped values do not count in the divisor either: 2, NaN, 4 gives 3. With nothing finite
    // the mean is NaN.
    if (!std::isfinite(v)) return;
    sum += v;
    ++count;
  }
  double value() const { return count == 0 ? kWhiffNaN : sum / static_cast<double>(count); }
};

// Reads the features of one player at one anchor. Frame numbers in here are history positions with
// 0 the oldest; the anchor must not lie after the last frame, and both must exist, because the
// constructor already reads the anchor's time.
class FeatureReader {
 public:
  FeatureReader(const WhiffHistory& history, std::size_t anchor, std::size_t last, std::size_t player,
                std::span<const WhiffPlayerInfo> players)
      : h_(history),
        frames_(history.frames()),
        focal_(history.samples_of(player)),
        a_(anchor),
        l_(last),
        p_(player),
        players_(players),
        ta_(frames_[anchor].time) {}

  void compute(WhiffFeatures& f) const;

 private:
  const WhiffHistory& h_;
  WhiffHistory::Ring<WhiffFrameRecord> frames_;
  // A view into the history's own storage. Growing the history or adding players can move that
  // storage, so a reader must not outlive either.
  WhiffHistory::Ring<WhiffPlayerSample> focal_;
  std::size_t a_;
  std::size_t l_;
  std::size_t p_;
  std::span<const WhiffPlayerInfo> players_;
  // Initialised from frames_, so it has to stay declared after it.
  double ta_;

  double t(std::size_t j) const { return frames_[j].time; }
  const WhiffFrameRecord& frame(std::size_t j) const { return frames_[j]; }
  // pos(t) of whiff_position_before.
  std::size_t pos(double time) const {
    // Lower bound: the first frame whose time is not below the one asked for. With frames at 0.0,
    // 0.1 and 0.2, asking for 0.15 gives position 2.
    std::size_t lo = 0, hi = h_.size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (t(mid) < time) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    // The search covers the whole history, but the result is held at the last frame, so no window
    // reaches past it. A time later than every frame also lands there.
    return std::min(lo, l_);
  }
  // P(o): the frame o seconds after the anchor, at most 0.6 s.
  std::size_t at(double o) const { return pos(ta_ + std::min(o, 0.6)); }
  // Turns an absent sample into null, so that data left in a reused slot is not mistaken for the
  // player's state.
  static const WhiffPlayerSample* present(const WhiffPlayerSample& s) { return s.present ? &s : nullptr; }
  const WhiffPlayerSample* sample(std::size_t j) const { return present(focal_[j]); }
  const WhiffBallGeometry& geometry(std::size_t j, const WhiffPlayerSample& s) const {
    return whiff_geometry(frames_[j], s);
  }
  double gap(std::size_t j) const {
    const WhiffPlayerSample* s = sample(j);
    return s ? geometry(j, *s).gap : kWhiffNaN;
  }
  // A player beyond the list counts as not being on team 0.
  bool team(std::size_t player) const { return player < players_.size() && players_[player].is_team_0; }

  double forward_alignment(std::size_t j) const;
  double velocity_alignment(std::size_t j) const;
  // The latest dodge start in [first, last]: a frame with dodge_active whose
  // previous frame has none (or no sample).
  std::optional<std::size_t> dodge_start(std::size_t first, std::size_t last) const;
  double largest_ball_dv(std::size_t first, std::size_t end) const;
  void course_prediction(std::size_t j, double& miss, double* tca) const;
  void touch_features(WhiffFeatures& f) const;
  void nearby_features(WhiffFeatures& f) const;
  void other_touch_features(WhiffFeatures& f, std::size_t i, double dt, bool mate, std::size_t w2) const;
  void acceleration_features(WhiffFeatures& f) const;
};

double FeatureReader::forward_alignment(std::size_t j) const {
  const WhiffPlayerSample* s = sample(j);
  if (!s) return kWhiffNaN;
  const trovine::Quaternion& q = geometry(j, *s).rotation;
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  // The car's x axis turned by its rotation, which is the first column of the rotation matrix. The
  // identity gives (1, 0, 0); a quarter turn about z, with z = w = 0.7071, gives (0, 1, 0).
  const V forward{1.0 - 2.0 * (y * y + z * z), 2.0 * (x * y + w * z), 2.0 * (x * z - w * y)};
  return cosine(forward, sub(frame(j).ball_position, widen(s->position)));
}

double FeatureReader::velocity_alignment(std::size_t j) const {
  const WhiffPlayerSample* s = sample(j);
  if (!s) return kWhiffNaN;
  return cosine(widen(s->linear_velocity), sub(frame(j).ball_position, widen(s->position)));
}

std::optional<std::size_t> FeatureReader::dodge_start(std::size_t first, std::size_t last) const {
  if (first > last) return std::nullopt;
  // Counts down from last to first inclusive; testing before the decrement keeps the unsigned
  // index from wrapping when first is 0.
  for (std::size_t j = last + 1; j-- > first;) {
    const WhiffPlayerSample* s = sample(j);
    if (!s || !s->dodge_active) continue;
    const WhiffPlayerSample* before = j > 0 ? sample(j - 1) : nullptr;
    // The previous frame may lie before first. A dodge running over frames 5 to 7 therefore has no
    // start in [6, 7], and compute deals with a dodge already under way by itself. Frame 0 has no
    // predecessor, so an active dodge there counts as a start.
    if (!before || !before->dodge_active) return j;
  }
  return std::nullopt;
}

// The largest finite |v(j+1) − v(j)| of the ball for j in [first, end); 0
// when there is none.
double FeatureReader::largest_ball_dv(std::size_t first, std::size_t end) const {
  double best = 0.0;
  bool any = false;
  // The last pair compared is end - 1 and end, so frame end is still read as the later one. An
  // empty range gives 0.
  for (std::size_t j = first; j < end && j + 1 < h_.size(); ++j) {
    const double dv = length(sub(frame(j + 1).ball_velocity, frame(j).ball_velocity));
    if (!std::isfinite(dv)) continue;
    best = any ? std::max(best, dv) : dv;
    any = true;
  }
  return best;
}

void FeatureReader::course_prediction(std::size_t j, double& miss, double* tca) const {
  // Both results are set before the early returns, so a missing sample or a position that is not
  // finite leaves them NaN.
  miss = kWhiffNaN;
  if (tca) *tca = kWhiffNaN;
  const WhiffPlayerSample* s = sample(j);
  if (!s) return;
  const V c = widen(s->position);
  const V v = widen(s->linear_velocity);
  if (!finite(c) || !finite(v) || !finite(frame(j).ball_position)) return;
  const V b = frame(j).ball_position;
  const V u = frame(j).ball_velocity;
  // A car above 60 is taken to fall freely, with 325 s² as half of an acceleration of 650; at or
  // below that height it is taken to drive on in a straight line.
  const double g = c.z > 60.0 ? 325.0 : 0.0;
  double best = kFar;
  double best_s = kWhiffNaN;
  // Tries 41 moments, 0.025 s apart, over the next second. The result is the smallest distance
  // among those moments, not an exact closest approach.
  for (int k = 0; k <= 40; ++k) {
    const double sec = static_cast<double>(k) / 40.0;
    // The ball falls but is held at its radius above the floor. From rest at height 300 it would
    // reach -25 after one second, so 92.75 is used; from 500 it reaches 175.
    const V ball{b.x + u.x * sec, b.y + u.y * sec, std::max(b.z + u.z * sec - 325.0 * sec * sec, 92.75)};
    const V car{c.x + v.x * sec, c.y + v.y * sec, c.z + v.z * sec - g * sec * sec};
    const double d = length(sub(car, ball));
    // The strict comparison keeps the earliest moment on a tie and never accepts a NaN distance. A
    // NaN ball velocity makes every distance NaN, so best stays infinite and the results stay NaN.
    if (d < best) {
      best = d;
      best_s = sec;
    }
  }
  if (best == kFar) return;
  miss = best;
  if (tca) *tca = best_s;
}

void FeatureReader::touch_features(WhiffFeatures& f) const {
  const std::size_t w2 = pos(ta_ - 2.0);
  const bool focal_team = team(p_);
  // 9 means no touch was found. It lies outside the accepted windows, and its size lets any real
  // touch replace it in the comparison of absolute times.
  double focal = 9.0, teammate = 9.0, opponent = 9.0;
  std::optional<std::size_t> previous_frame;
  double previous_dt = -9.0;
  bool has_other = false;
  std::size_t other_frame = 0;
  double other_dt = 0.0;
  bool other_mate = false;
  for (std::size_t j = w2; j <= l_; ++j) {
    const double dt = t(j) - ta_;
    for (std::size_t toucher : frame(j).touchers) {
      if (toucher == p_) {
        // Later frames overwrite earlier ones, so this ends as the player's latest touch at least
        // 2.0 s back at most and more than 0.3 s before the anchor. A touch at exactly -0.3
        // belongs to the window below instead.
        if (dt >= -2.0 && dt < -0.3) {
          previous_frame = j;
          previous_dt = dt;
        }
        // Keeps the touch nearest the anchor on either side: with touches at -0.25 and 0.1 the
        // result is 0.1. On an equal distance the earlier one stays.
        if (dt >= -0.3 && dt <= 0.6 && std::abs(dt) < std::abs(focal)) focal = dt;
        continue;
      }
      const bool mate = team(toucher) == focal_team;
      if (dt >= -1.0 && dt <= 0.6) {
        double& held = mate ? teammate : opponent;
        if (std::abs(dt) < std::abs(held)) held = dt;
      }
      // Unlike the nearest touches above, this keeps the latest touch by another player up to 0.1
      // s after the anchor. If several others touch in one frame, the last one listed is kept.
      if (dt >= -1.0 && dt <= 0.1) {
        has_other = true;
        other_frame = j;
        other_dt = dt;
        other_mate = mate;
      }
    }
  }
  f[index_of("focal_touch_dt")] = focal;
  f[index_of("teammate_touch_dt")] = teammate;
  f[index_of("opponent_touch_dt")] = opponent;
  f[index_of("focal_prev_touch_dt")] = previous_dt;
  if (previous_frame) {
    double largest = kWhiffNaN;
    // The largest gap since that touch shows how far the player moved away from the ball before
    // coming back. It stays NaN if no gap in the range is finite.
    for (std::size_t j = *previous_frame; j <= a_; ++j) {
      const double g = gap(j);
      if (std::isfinite(g)) largest = std::isnan(largest) ? g : std::max(largest, g);
    }
    f[index_of("gap_max_since_prev_touch")] = largest;
  } else {
    f[index_of("gap_max_since_prev_touch")] = 5000.0;
  }
  if (has_other) {
    other_touch_features(f, other_frame, other_dt, other_mate, w2);
  } else {
    // With no other touch, these values lie outside the usual results or are neutral. The mate
    // flag is -1 here, apart from 1 for a teammate and 0 for an opponent.
    f[index_of("other_touch_rel")] = -9.0;
    f[index_of("other_touch_focal_gap")] = 5000.0;
    f[index_of("other_touch_ball_dv")] = 0.0;
    f[index_of("cf_min_dist")] = 5000.0;
    f[index_of("cf_minus_actual")] = 0.0;
    f[index_of("dodge_minus_other_touch")] = -9.0;
    f[index_of("other_touch_is_mate")] = -1.0;
  }
}

void FeatureReader::other_touch_features(WhiffFeatures& f, std::size_t i, double dt, bool mate,
                                         std::size_t w2) const {
  f[index_of("other_touch_rel")] = dt;
  const double focal_gap = gap(i);
  f[index_of("other_touch_focal_gap")] = std::isfinite(focal_gap) ? focal_gap : 5000.0;
  // Compares the velocity from one frame before the touch with that two frames after it: a touch
  // at frame 10 compares 9 and 12. Both ends are clamped to the window, and the test on i keeps
  // the unsigned index from wrapping at 0.
  const std::size_t after = std::min(l_, i + 2);
  const std::size_t before = std::max(w2, i > 0 ? i - 1 : 0);
  const double dv = length(sub(frame(after).ball_velocity, frame(before).ball_velocity));
  f[index_of("other_touch_ball_dv")] = std::isfinite(dv) ? dv : 0.0;

  const V b = frame(i).ball_position;
  const V u = frame(i).ball_velocity;
  double cf = kFar, actual = kFar;
  const std::size_t end = pos(ta_ + 0.3);
  // Follows the car's recorded path against two balls: one carried on from its state at frame i as
  // if nothing had happened since, and the recorded one. The touch is at most 0.1 s after the
  // anchor, so the range is not empty.
  for (std::size_t k = i; k <= end; ++k) {
    const WhiffPlayerSample* s = sample(k);
    if (!s) continue;
    const V position = widen(s->position);
    if (!finite(position)) continue;
    const double d = t(k) - t(i);
    const V ball{b.x + u.x * d, b.y + u.y * d, std::max(b.z + u.z * d - 325.0 * d * d, 92.75)};
    cf = keep_min(cf, length(sub(position, ball)));
    actual = keep_min(actual, length(sub(position, frame(k).ball_position)));
  }
  const double cf_min = std::min(cf, 5000.0);
  f[index_of("cf_min_dist")] = cf_min;
  // Positive when the recorded ball came closer than the projected one: 300 against 180 gives 120.
  // Both distances are capped at 5000, so with no usable sample the difference is 0 and not
  // infinity minus infinity.
  f[index_of("cf_minus_actual")] = cf_min - std::min(actual, 5000.0);

  // Starting at frame 1 or later avoids taking a dodge already active in the oldest frame as a
  // start merely because nothing precedes it.
  const std::optional<std::size_t> start = dodge_start(std::max<std::size_t>(1, w2), pos(ta_ + 0.2));
  f[index_of("dodge_minus_other_touch")] = start ? t(*start) - t(i) : -9.0;
  f[index_of("other_touch_is_mate")] = mate ? 1.0 : 0.0;
}

void FeatureReader::nearby_features(WhiffFeatures& f) const {
  const std::size_t first = pos(ta_ - 0.5);
  const std::size_t last = pos(ta_ + 0.5);
  const bool focal_team = team(p_);
  // Each side's smallest gap, capped at 5000 as the features are: a sample
  // that surely is not below the smallest so far is not worked out.
  double teammate_gap = 5000.0, opponent_gap = 5000.0;
  double nearest = kFar;
  double near_ball = 0.0;
  const WhiffPlayerSample* focal = sample(a_);
  const V focal_position = focal ? widen(focal->position) : V{};
  const bool focal_finite = focal && finite(focal_position);
  const V ball = frame(a_).ball_position;
  const bool ball_finite = finite(ball);
  for (std::size_t q = 0; q < players_.size(); ++q) {
    if (q == p_) continue;
    // A reference to the running minimum of the player's side, so each smaller gap also tightens
    // the limit for the samples that follow, including those of other players.
    double& side = team(q) == focal_team ? teammate_gap : opponent_gap;
    const WhiffHistory::Ring<WhiffPlayerSample> samples = h_.samples_of(q);
    for (std::size_t j = first; j <= last; ++j) {
      const WhiffPlayerSample& s = samples[j];
      if (s.present && whiff_gap_below(frame(j), s, side)) side = geometry(j, s).gap;
    }
    // The remaining two features look only at the anchor frame, not at the window around it.
    const WhiffPlayerSample* other = present(samples[a_]);
    if (!other) continue;
    const V other_position = widen(other->position);
    if (!finite(other_position)) continue;
    if (ball_finite && length(sub(other_position, ball)) < 800.0) near_ball += 1.0;
    if (focal_finite) nearest = keep_min(nearest, length(sub(other_position, focal_position)));
  }
  f[index_of("teammate_min_gap")] = teammate_gap;
  f[index_of("opponent_min_gap")] = opponent_gap;
  f[index_of("others_near_ball")] = near_ball;
  // Also gives 10000 when the player has no finite position at the anchor or no other car is
  // present.
  f[index_of("nearest_car_distance")] = std::min(nearest, 10000.0);
}

void FeatureReader::acceleration_features(WhiffFeatures& f) const {
  const std::size_t b = pos(ta_ - 0.5);
  // Fewer than two intervals are too few for a mean, so both features keep the NaN that compute
  // filled in.
  if (a_ < b + 2) return;
  FiniteMean magnitude, alignment;
  for (std::size_t j = b; j < a_; ++j) {
    const WhiffPlayerSample* s0 = sample(j);
    const WhiffPlayerSample* s1 = sample(j + 1);
    if (!s0 || !s1) continue;
    // The floor of one millisecond keeps two frames with the same time from dividing by zero.
    const double dt = std::max(t(j + 1) - t(j), 0.001);
    const V v0 = widen(s0->linear_velocity);
    const V v1 = widen(s1->linear_velocity);
    V acc{(v1.x - v0.x) / dt, (v1.y - v0.y) / dt, (v1.z - v0.z) / dt};
    // Adds gravity back for a car in the air, leaving the acceleration that does not come from
    // falling. In free fall, a change from 0 to -65 in 0.1 s is -650, which becomes 0.
    if (s1->position.z > 60.0) acc.z += 650.0;
    magnitude.add(length(acc));
    alignment.add(cosine(acc, sub(frame(j + 1).ball_position, widen(s1->position))));
  }
  f[index_of("accel_mag_0_5")] = magnitude.value();
  f[index_of("accel_align_0_5")] = alignment.value();
}

void FeatureReader::compute(WhiffFeatures& f) const {
  // Must come first: the steps below skip features they cannot work out, and these then stay NaN,
  // which the classifier reads as a missing value.
  f.fill(kWhiffNaN);
  const WhiffFrameRecord& anchor = frame(a_);
  const WhiffPlayerSample* s = sample(a_);
  const std::size_t w2 = pos(ta_ - 2.0);

  f[index_of("gap_at_anchor")] = gap(a_);
  f[index_of("gap_m1_0")] = gap(at(-1.0));
  f[index_of("gap_m0_5")] = gap(at(-0.5));
  f[index_of("gap_m0_3")] = gap(at(-0.3));
  f[index_of("gap_m0_15")] = gap(at(-0.15));
  f[index_of("gap_p0_15")] = gap(at(0.15));
  f[index_of("gap_p0_3")] = gap(at(0.3));
  f[index_of("gap_p0_6")] = gap(at(0.6));
  // Divides by the nominal 0.3 s, not by the time between the frames actually found. A gap going
  // from 330 to 30 gives 1000, positive while the car closes in; a NaN gap makes the rate NaN.
  f[index_of("closing_rate_0_3")] = (f[index_of("gap_m0_3")] - f[index_of("gap_at_anchor")]) / 0.3;
  f[index_of("opening_rate_0_3")] = (f[index_of("gap_p0_3")] - f[index_of("gap_at_anchor")]) / 0.3;

  f[index_of("ball_speed")] = length(anchor.ball_velocity);
  f[index_of("ball_z")] = anchor.ball_position.z;
  if (s) {
    const WhiffBallGeometry& g = geometry(a_, *s);
    const V local_ball = widen(g.local_ball_position);
    const V position = widen(s->position);
    const V velocity = widen(s->linear_velocity);
    f[index_of("local_ball_x")] = local_ball.x;
    f[index_of("local_ball_y_abs")] = std::abs(local_ball.y);
    f[index_of("local_ball_z")] = local_ball.z;
    f[index_of("car_speed")] = length(velocity);
    f[index_of("rel_speed")] = length(sub(velocity, anchor.ball_velocity));
    f[index_of("car_z")] = position.z;
    f[index_of("ball_z_minus_car_z")] = anchor.ball_position.z - position.z;
    const double x = g.rotation.x, y = g.rotation.y, z = g.rotation.z, w = g.rotation.w;
    // Height component of the car's up axis: 1 when upright, 0 on its side, -1 on its roof.
    f[index_of("car_up_z")] = w * w + z * z - x * x - y * y;
    if (finite(position)) {
      // The distance to the nearer of the side and back walls; the absolute values let one formula
      // serve both ends of each axis.
      f[index_of("wall_distance")] = std::min(double{arena::kSideWallX} - std::abs(position.x),
                                                 double{arena::kBackWallY} - std::abs(position.y));
    }
    f[index_of("boost_amount")] = s->boost_amount;
    f[index_of("car_ang_speed")] = length(widen(s->angular_velocity));
  }
  f[index_of("forward_alignment")] = forward_alignment(a_);
  f[index_of("forward_alignment_m0_3")] = forward_alignment(pos(ta_ - 0.3));
  f[index_of("velocity_alignment")] = velocity_alignment(a_);
  f[index_of("velocity_alignment_m0_3")] = velocity_alignment(pos(ta_ - 0.3));

  // Dodge and double jump around the anchor.
  const std::size_t dodge_first = pos(ta_ - 0.8);
  const std::size_t dodge_last = pos(ta_ + 0.1);
  bool dodge = false, double_jump = false;
  for (std::size_t j = dodge_first; j <= dodge_last; ++j) {
    if (const WhiffPlayerSample* sj = sample(j)) {
      dodge = dodge || sj->dodge_active;
      double_jump = double_jump || sj->double_jump_active;
    }
  }
  f[index_of("dodge_recent")] = dodge ? 1.0 : 0.0;
  f[index_of("double_jump_recent")] = double_jump ? 1.0 : 0.0;
  // Looks for a start after the window's first frame. If there is none but the dodge was already
  // active in that first frame, that frame is used below.
  std::optional<std::size_t> start = dodge_start(dodge_first + 1, dodge_last);
  if (!start) {
    const WhiffPlayerSample* sf = sample(dodge_first);
    if (sf && sf->dodge_active) start = dodge_first;
  }
  // The window starts 0.8 s before the anchor, so -2 cannot be confused with a real start.
  f[index_of("dodge_start_rel")] = start ? t(*start) - ta_ : -2.0;

  // Boost use over the last second and half second.
  const auto boost_fraction = [&](std::size_t first) {
    double used = 0.0;
    for (std::size_t j = first; j <= a_; ++j) {
      const WhiffPlayerSample* sj = sample(j);
      if (sj && sj->boost_active) used += 1.0;
    }
    // Frames without a sample count as not boosting but remain in the divisor. The range includes
    // the anchor, so the divisor is at least 1.
    return used / static_cast<double>(a_ - first + 1);
  };
  f[index_of("boost_fraction_m1")] = boost_fraction(pos(ta_ - 1.0));
  f[index_of("boost_frac_0_5")] = boost_fraction(pos(ta_ - 0.5));

  // Walk back from the anchor towards W2 while the test holds; the failing
  // frame ends the walk, W2 when none fails.
  const auto walk_back = [&](auto passes) -> std::optional<std::size_t> {
    for (std::size_t j = a_ + 1; j-- > w2;) {
      if (!passes(j, sample(j))) return j;
    }
    return std::nullopt;
  };
  const std::optional<std::size_t> approach_end = walk_back([&](std::size_t j, const WhiffPlayerSample* sj) {
    return sj && whiff_gap_below(frame(j), *sj, 1000.0);
  });
  // The anchor is tested first, so a gap of 1000 or more there gives 0. If no frame fails, the
  // full 2 s is reported even when the history is shorter.
  f[index_of("approach_duration")] = approach_end ? ta_ - t(*approach_end) : 2.0;
  if (s && s->position.z > 60.0) {
    const std::optional<std::size_t> ground = walk_back([](std::size_t, const WhiffPlayerSample* sj) {
      return sj && !std::isnan(sj->position.z) && sj->position.z > 60.0;
    });
    // Here a walk without a failing frame uses the time of the window's first frame, so the result
    // is limited to the time actually recorded.
    f[index_of("airborne_time")] = ta_ - t(ground.value_or(w2));
  } else {
    f[index_of("airborne_time")] = 0.0;
  }

  // Ball velocity changes after and before the anchor.
  const std::size_t split = std::max(a_ >= 3 ? a_ - 3 : 0, w2);
  // The range after the anchor begins up to three frames before it, so a hit recorded slightly
  // early still counts there. The range below ends at the same split, so no frame pair counts in
  // both.
  f[index_of("ball_dv_max_post")] = largest_ball_dv(split, pos(ta_ + 0.3));
  f[index_of("ball_dv_max_pre")] = largest_ball_dv(pos(ta_ - 1.0), split);
  // 0 for an unchanged direction, 1 for a right angle and 2 for a full reversal. A ball at rest on
  // either side has no direction, and the next line turns that NaN into 0.
  const double turn = 1.0 - cosine(frame(pos(ta_ - 0.1)).ball_velocity, frame(at(0.3)).ball_velocity);
  f[index_of("ball_dir_change_post")] = std::isfinite(turn) ? turn : 0.0;

  touch_features(f);
  nearby_features(f);

  // Presence of the player and the sampling over the window.
  double present = 0.0;
  double largest_dt = 0.0;
  for (std::size_t j = w2; j <= l_; ++j) {
    if (sample(j)) present += 1.0;
    if (j < l_) largest_dt = keep_max(largest_dt, t(j + 1) - t(j));
  }
  f[index_of("present_fraction")] = present / static_cast<double>(l_ + 1 - w2);
  f[index_of("max_sample_dt")] = largest_dt;

  course_prediction(pos(ta_ - 0.6), f[index_of("pred_miss_m0_6")], nullptr);
  course_prediction(pos(ta_ - 0.3), f[index_of("pred_miss_m0_3")], &f[index_of("pred_tca_m0_3")]);
  course_prediction(pos(ta_ - 0.15), f[index_of("pred_miss_m0_15")], nullptr);

  acceleration_features(f);

  FiniteMean facing;
  for (std::size_t j = pos(ta_ - 1.0); j <= a_; ++j) facing.add(forward_alignment(j));
  f[index_of("fwd_align_mean_1_0")] = facing.value();
  // Positive when the nose has turned towards the ball over the last half second: from 0.4 to 0.9
  // gives 0.5.
  f[index_of("fwd_align_trend")] = forward_alignment(a_) - forward_alignment(pos(ta_ - 0.5));

  FiniteMean spin;
  for (std::size_t j = pos(ta_ - 0.5); j <= a_; ++j) {
    if (const WhiffPlayerSample* sj = sample(j)) spin.add(length(widen(sj->angular_velocity)));
  }
  f[index_of("ang_speed_mean_0_5")] = spin.value();

  const std::size_t jc = pos(ta_ - 0.15);
  if (const WhiffPlayerSample* sc = sample(jc)) {
    const V d = sub(frame(jc).ball_position, widen(sc->position));
    // The relative velocity along the line from car to ball, positive while closing: a car at 1500
    // towards a ball leaving at 500 gives 1000. The lower limit on the distance avoids dividing by
    // zero when the centres coincide.
    f[index_of("closing_m0_15")] =
        dot(sub(widen(sc->linear_velocity), frame(jc).ball_velocity), d) / std::max(length(d), 1e-6);
  }

  // Starts as NaN so that a window without a usable sample stays missing; the first finite
  // distance replaces it.
  double nearest_centre = kWhiffNaN;
  for (std::size_t j = pos(ta_ - 0.3), end = at(0.3); j <= end; ++j) {
    const WhiffPlayerSample* sj = sample(j);
    if (!sj) continue;
    const double d = length(sub(widen(sj->position), frame(j).ball_position));
    if (std::isfinite(d)) nearest_centre = std::isnan(nearest_centre) ? d : std::min(nearest_centre, d);
  }
  f[index_of("min_center_dist")] = nearest_centre;
}

}  // namespace

std::span<const std::string_view, kWhiffFeatureCount> whiff_feature_names() noexcept { return kNames; }

// The run-time counterpart of index_of: an unknown name gives an empty result where the other
// fails to compile.
std::optional<std::size_t> whiff_feature_index(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return i;
  }
  return std::nullopt;
}

// Ties the index constants used elsewhere to the table above; moving either name without its
// constant stops the build.
static_assert(index_of("forward_alignment") == kWhiffForwardAlignment);
static_assert(index_of("dodge_recent") == kWhiffDodgeRecent);

namespace {
const WhiffPlayerSample kAbsentSample{};
}  // namespace

WhiffHistory::Ring<WhiffPlayerSample> WhiffHistory::samples_of(std::size_t player) const noexcept {
  // An unknown player gets a view of one shared sample. A mask of 0 sends every position to that
  // element, so callers can index it like any other ring.
  if (player >= players_) return {&kAbsentSample, 0, 0};
  // Each player owns a contiguous row of capacity_ samples, sharing the head of the frame ring.
  // Capacities start at 128 and double, so capacity_ - 1 works as a wrap mask.
  return {samples_.data() + player * capacity_, head_, capacity_ - 1};
}

WhiffFrameRecord& WhiffHistory::push_back() {
  // Growing can move all the storage, so references and ring views taken earlier do not survive
  // this call.
  if (size_ == capacity_) grow();
  size_ += 1;
  const std::size_t newest = slot(size_ - 1);
  // A reused slot may still hold a sample from an old frame, so every player starts out absent
  // until a sample is written. The returned record itself is not cleared here.
  for (std::size_t p = 0; p < players_; ++p) samples_[p * capacity_ + newest].present = false;
  return frames_[newest];
}

void WhiffHistory::set_player_count(std::size_t players) {
  if (players <= players_) return;
  // Rows are laid out player after player, so added players are appended at the end and existing
  // samples keep their index. The count never shrinks.
  samples_.resize(players * capacity_);
  players_ = players;
}

// Called when full: the frames move to the front of rings twice as large.
void WhiffHistory::grow() {
  constexpr std::size_t kFirstCapacity = 128;  // above 2.9 s at 30 frames a second
  const std::size_t wider = capacity_ == 0 ? kFirstCapacity : 2 * capacity_;
  std::vector<WhiffFrameRecord> frames(wider);
  std::vector<WhiffPlayerSample> samples(players_ * wider);
  for (std::size_t j = 0; j < size_; ++j) {
    const std::size_t from = slot(j);
    frames[j] = std::move(frames_[from]);
    // The row length changes, so each sample moves from its old row to the same player's row in
    // the wider layout, in order from oldest to newest.
    for (std::size_t p = 0; p < players_; ++p) samples[p * wider + j] = samples_[p * capacity_ + from];
  }
  frames_ = std::move(frames);
  samples_ = std::move(samples);
  // Updated only after the copy, since the loop still needs the old row length to find its
  // sources.
  capacity_ = wider;
  head_ = 0;
}

std::size_t whiff_position_before(const WhiffHistory& history, std::size_t last, double t) noexcept {
  std::size_t lo = 0, hi = history.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (history[mid].time < t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::min(lo, last);
}

namespace {

// Coordinates within touch geometry's bound lie inside any arena, and there
// the gap's floor below holds.
using touch_geometry_detail::bounded;

}  // namespace

WhiffHitboxShape whiff_hitbox_shape(const CarHitbox& hitbox) noexcept {
  WhiffHitboxShape shape;
  shape.pitch = hitbox_pitch_rotation(hitbox);
  shape.bounded = bounded(hitbox.length) && bounded(hitbox.width) && bounded(hitbox.height) &&
                  bounded(hitbox.pitch_offset) && bounded(hitbox.offset_x) && bounded(hitbox.offset_z);
  // No point of the box is farther from the car's origin than its offset plus half its diagonal,
  // however the box is turned. A box of 120 by 60 by 40 has a diagonal of 140; with offsets 15 and
  // 20 the reach is 25 + 70 = 95.
  shape.reach = std::hypot(hitbox.offset_x, hitbox.offset_z) +
                0.5f * vec::length(trovine::Vector3f{std::fabs(hitbox.length), std::fabs(hitbox.width),
                                                     std::fabs(hitbox.height)});
  return shape;
}

void whiff_player_sample(const PlayerFrame& frame, const std::optional<trovine::Vector3f>& ball,
                         bool double_jump_active, const WhiffHitboxShape& shape, WhiffPlayerSample& s) noexcept {
  constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
  constexpr trovine::Vector3f kNaNVectorf{kNaNf, kNaNf, kNaNf};
  // The frame must have a rigid body; this is not checked here.
  const trovine::RigidBody& body = *frame.rigid_body;
  s.body_rotation = body.rotation;
  s.position = body.location;
  // A missing velocity becomes NaN and not zero, so features built on it come out as missing
  // instead of describing a car at rest.
  s.linear_velocity = body.linear_velocity.value_or(kNaNVectorf);
  s.angular_velocity = body.angular_velocity.value_or(kNaNVectorf);
  s.boost_amount = frame.boost_amount.value_or(kNaNf);
  s.hitbox = frame.car_hitbox;
  s.hitbox_pitch = shape.pitch;
  s.present = true;
  s.boost_active = frame.boost_active;
  s.dodge_active = frame.dodge_active;
  s.double_jump_active = double_jump_active;
  // The slot may carry geometry from an earlier frame, which would not match the new position.
  s.geometry.reset();
  // The floor: the distance to the box is at least the centres' distance
  // less the box's reach. The worked-out distance is off from that by the
  // roundings of a few steps on coordinates of the separation's size, far
  // below the margin, when every coordinate is bounded and the body's
  // rotation is near enough a unit one that its normalised form rotates
  // without scaling (a rotation whose squared length is tiny or huge may
  // normalise to a shorter one); it is then surely finite too.
  if (!ball) {
    // Without a ball no gap can be below any limit, which an infinite floor expresses.
    s.gap_floor = std::numeric_limits<float>::infinity();
    return;
  }
  const trovine::Vector3f separation = vec::sub(*ball, body.location);
  const trovine::Quaternion& r = body.rotation;
  const float squared_length = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
  // Written as a negated range so that a NaN rotation is rejected too. A floor of minus infinity
  // rules nothing out, leaving the decision to the exact geometry.
  if (!shape.bounded || !bounded(separation) || !(squared_length >= 0.25f && squared_length <= 4.0f)) {
    s.gap_floor = -std::numeric_limits<float>::infinity();
    return;
  }
  const float centres = vec::length(separation);
  // With centres 1000 apart and a reach of 95, the margin is 9 and the floor is 1000 - 95 - 9 -
  // 92.75 = 803.25, so the gap surely is not below 800.
  s.gap_floor = centres - shape.reach - (8.0f + 1e-3f * centres) - kBallRadius;
}

WhiffBallGeometry whiff_ball_geometry(const std::optional<trovine::Vector3f>& ball,
                                      const WhiffPlayerSample& s) noexcept {
  constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
  WhiffBallGeometry g;
  g.rotation = car_rotation_or_identity(s.body_rotation);
  // Set to NaN up front, so that a missing ball or a failed hitbox distance leaves the affected
  // values missing. The rotation is valid either way.
  g.local_ball_position = {kNaNf, kNaNf, kNaNf};
  g.ball_distance = kNaNf;
  g.gap = kNaNf;
  if (!ball) return g;
  // The ball in the car's frame serves the hitbox distance too.
  g.local_ball_position = rotate_by_inverse(g.rotation, vec::sub(*ball, s.position));
  if (const std::optional<HitboxDistance> d =
          ball_hitbox_distance_in_car_frame(g.local_ball_position, s.hitbox, s.hitbox_pitch)) {
    g.ball_distance = d->distance;
    // The gap runs from the ball's surface to the box, and is 0 when they touch or overlap: a
    // distance of 150 gives 57.25, one of 80 gives 0.
    g.gap = std::max(d->distance - kBallRadius, 0.0f);
  }
  return g;
}

void compute_whiff_features(const WhiffHistory& history, std::size_t anchor, std::size_t last, std::size_t player,
                            std::span<const WhiffPlayerInfo> players, WhiffFeatures& out) noexcept {
  // Must run before the reader is built, as its constructor reads the anchor frame. The player is
  // not checked here: an unknown one reads as absent in every frame.
  if (history.empty() || anchor > last || last >= history.size()) {
    out.fill(kWhiffNaN);
    return;
  }
  FeatureReader(history, anchor, last, player, players).compute(out);
}

}  // namespace lumen_tally
