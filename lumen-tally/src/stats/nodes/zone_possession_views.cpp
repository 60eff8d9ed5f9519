/*
 * Turns match-level records, which name the teams zero and one, into views that speak of a team's
 * own and its opponent's side. Plain members are swapped according to the team flag, while
 * labelled sums are relabelled, sorted again and, where two sets become equal, merged. The
 * overloads with a RelabelMemo save that work when only the values have changed since the last
 * build: the memo keeps the source labels and the place each entry took in the result. One memo
 * therefore belongs to one output, one source and one team.
 */
#include "lumen_tally/stats/nodes/zone_possession_views.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/small_sort.hpp"

namespace lumen_tally {

namespace {

// Bit flags, joined with | to select the label keys that relabel may rewrite.
enum RelabelRows : unsigned { kHalfRows = 1, kThirdRows = 2, kPossessionRows = 4 };

// The label as the team sees it: only exact key and value matches change.
StatLabel relabel(const StatLabel& label, unsigned rows, bool team_zero) {
  // Picks the first text for team zero and the second for team one. A field_half of team_zero_side
  // thus becomes defensive_half for team zero and offensive_half for team one.
  const auto side = [&](std::string_view own, std::string_view other) { return team_zero ? own : other; };
  if ((rows & kHalfRows) != 0 && label.key == "field_half") {
    if (label.value == "team_zero_side") return {label.key, side("defensive_half", "offensive_half")};
    if (label.value == "team_one_side") return {label.key, side("offensive_half", "defensive_half")};
  }
  if ((rows & kThirdRows) != 0 && label.key == "field_third") {
    if (label.value == "team_zero_third") return {label.key, side("defensive_third", "offensive_third")};
    if (label.value == "team_one_third") return {label.key, side("offensive_third", "defensive_third")};
  }
  if ((rows & kPossessionRows) != 0 && label.key == "possession_state") {
    if (label.value == "team_zero") return {label.key, side("own", "opponent")};
    if (label.value == "team_one") return {label.key, side("opponent", "own")};
  }
  return label;
}

// The team's relabelled sums, rebuilt into `out` (its storage reused) as
// adding each relabelled set in turn would give them.
void rebuild_relabelled(LabeledFloatSums& out, const LabeledFloatSums& sums, unsigned rows, bool team_zero) {
  LabeledFloatSumsRebuild rebuild(out);
  // Used only for entries of more than eight labels; it is declared outside the loop so that its
  // storage serves later long entries. Shorter entries use the array and need no allocation.
  std::vector<StatLabel> long_list;
  for (const LabeledFloatSumEntry& entry : sums.entries) {
    std::array<StatLabel, 8> short_list;
    std::span<StatLabel> labels;
    if (entry.labels.size() <= short_list.size()) {
      labels = std::span<StatLabel>(short_list.data(), entry.labels.size());
    } else {
      long_list.resize(entry.labels.size());
      labels = std::span<StatLabel>(long_list);
    }
    for (std::size_t i = 0; i < entry.labels.size(); ++i) labels[i] = relabel(entry.labels[i], rows, team_zero);
    rebuild.add(labels, entry.value);
  }
}

// The same result, taken the short way when no two relabelled sets are
// equal (the usual case): then adding them in turn merges nothing and only
// orders them, so the relabelled entries sorted are the result.
// Returns true when it took the short way (the result's label lists are
// then distinct and ascending).
bool relabel_into(LabeledFloatSums& out, const LabeledFloatSums& sums, unsigned rows, bool team_zero) {
  std::vector<LabeledFloatSumEntry>& entries = out.entries;
  // Resizing instead of clearing keeps the label lists already allocated in `out`. `out` must not
  // be the same object as `sums`, because the fallback below reads the source again after `out`
  // has been overwritten.
  entries.resize(sums.entries.size());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const LabeledFloatSumEntry& source = sums.entries[e];
    std::vector<StatLabel>& labels = entries[e].labels;
    labels.resize(source.labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = relabel(source.labels[i], rows, team_zero);
    // New texts can change a label's place, and both the entry order and the equality test below
    // compare the lists position by position.
    stable_insertion_sort(labels.begin(), labels.end(), stat_label_less);
    entries[e].value = source.value;
  }
  const auto list_less = [](const LabeledFloatSumEntry& a, const LabeledFloatSumEntry& b) {
    return stat_label_list_less(a.labels, b.labels);
  };
  stable_insertion_sort(entries.begin(), entries.end(), list_less);
  const auto same = [](const LabeledFloatSumEntry& a, const LabeledFloatSumEntry& b) { return a.labels == b.labels; };
  // After the sort equal lists are neighbours, so one pass finds any collision. An example is team
  // zero's view of a source holding both team_zero_side = 2 and defensive_half = 3: both read
  // defensive_half, and the rebuild starts again from the source to merge them into 5.
  if (std::adjacent_find(entries.begin(), entries.end(), same) != entries.end()) {
    rebuild_relabelled(out, sums, rows, team_zero);
    return false;
  }
  return true;
}

void relabel_into(LabeledFloatSums& out, const LabeledFloatSums& sums, unsigned rows, bool team_zero,
                  RelabelMemo& memo) {
  // On a hit the labels and the order in `out` are already right, so only the numbers are copied.
  if (memo.holds(out, sums, rows, team_zero)) {
    memo.copy_values(out, sums);
    return;
  }
  if (relabel_into(out, sums, rows, team_zero)) {
    memo.remember(out, sums, rows, team_zero);
  } else {
    // A merged result has no place of its own for each source entry, so a plain copy of values
    // would lose part of a sum.
    memo.forget();
  }
}

// Compares address and length, not characters. Equal text at another address merely counts as
// different and costs a rebuild, but the text behind a kept label must stay alive and unchanged
// for a match to mean anything.
bool same_text(std::string_view a, std::string_view b) noexcept { return a.data() == b.data() && a.size() == b.size(); }

}  // namespace

// `z` is true for team zero's view. With 30 on team zero's side and 50 on team one's, team one
// sees defensive 50 and offensive 30; tracked and neutral time are the same for both teams.
void ball_half_team_view_into(BallHalfTeamView& out, const BallHalfStats& s, bool z) {
  out.tracked_time = s.tracked_time;
  out.defensive_half_time = z ? s.team_zero_side_time : s.team_one_side_time;
  out.offensive_half_time = z ? s.team_one_side_time : s.team_zero_side_time;
  out.neutral_time = s.neutral_time;
  relabel_into(out.labeled_time, s.labeled_time, kHalfRows, z);
}

void ball_third_team_view_into(BallThirdTeamView& out, const BallThirdStats& s, bool z) {
  out.tracked_time = s.tracked_time;
  out.defensive_third_time = z ? s.team_zero_third_time : s.team_one_third_time;
  out.neutral_third_time = s.neutral_third_time;
  out.offensive_third_time = z ? s.team_one_third_time : s.team_zero_third_time;
  relabel_into(out.labeled_time, s.labeled_time, kThirdRows, z);
}

// These sums can carry zone labels beside the possession state, so all three kinds of label are
// rewritten.
void possession_team_view_into(PossessionTeamView& out, const PossessionStats& s, bool z) {
  out.tracked_time = s.tracked_time;
  out.possession_time = z ? s.team_zero_time : s.team_one_time;
  out.opponent_possession_time = z ? s.team_one_time : s.team_zero_time;
  out.neutral_time = s.neutral_time;
  relabel_into(out.labeled_time, s.labeled_time, kHalfRows | kThirdRows | kPossessionRows, z);
}

// Checks the source label by label, but `out` only by its number of entries. The caller must
// therefore pass the same `out` the memo was taken from, with its labels and order untouched
// since.
bool RelabelMemo::holds(const LabeledFloatSums& out, const LabeledFloatSums& sums, unsigned rows,
                        bool team_zero) const noexcept {
  if (!valid_ || rows != rows_ || team_zero != team_zero_) return false;
  if (sums.entries.size() != label_counts_.size() || out.entries.size() != label_counts_.size()) return false;
  std::size_t next = 0;
  for (std::size_t e = 0; e < sums.entries.size(); ++e) {
    const std::vector<StatLabel>& labels = sums.entries[e].labels;
    // This test also keeps the running index inside labels_, which holds exactly the sum of the
    // label counts.
    if (labels.size() != label_counts_[e]) return false;
    for (const StatLabel& label : labels) {
      const StatLabel& kept = labels_[next++];
      if (!same_text(label.key, kept.key) || !same_text(label.value, kept.value)) return false;
    }
  }
  return true;
}

// Needs a preceding holds() that returned true; the places are used as indexes without a further
// check.
void RelabelMemo::copy_values(LabeledFloatSums& out, const LabeledFloatSums& sums) const noexcept {
  for (std::size_t e = 0; e < sums.entries.size(); ++e) out.entries[places_[e]].value = sums.entries[e].value;
}

void RelabelMemo::remember(const LabeledFloatSums& out, const LabeledFloatSums& sums, unsigned rows, bool team_zero) {
  // Cleared first and set again only at the end, so every early return leaves a memo that holds()
  // rejects.
  valid_ = false;
  if (out.entries.size() != sums.entries.size()) return;
  labels_.clear();
  label_counts_.clear();
  places_.clear();
  std::vector<StatLabel> relabelled;
  const auto entry_less = [](const LabeledFloatSumEntry& entry, const std::vector<StatLabel>& list) {
    return stat_label_list_less(entry.labels, list);
  };
  for (const LabeledFloatSumEntry& entry : sums.entries) {
    relabelled.clear();
    for (const StatLabel& label : entry.labels) relabelled.push_back(relabel(label, rows, team_zero));
    stable_insertion_sort(relabelled.begin(), relabelled.end(), stat_label_less);
    // The binary search relies on `out` being ascending and free of duplicates, which relabel_into
    // guarantees when it returns true.
    const auto found = std::lower_bound(out.entries.begin(), out.entries.end(), relabelled, entry_less);
    if (found == out.entries.end() || found->labels != relabelled) return;
    places_.push_back(static_cast<std::size_t>(found - out.entries.begin()));
    // The labels are kept as the source has them, before relabelling, since holds() compares
    // against the source. They lie in one flat list: entries of 2 and 3 labels give five labels
    // and the counts 2 and 3.
    labels_.insert(labels_.end(), entry.labels.begin(), entry.labels.end());
    label_counts_.push_back(entry.labels.size());
  }
  rows_ = rows;
  team_zero_ = team_zero;
  valid_ = true;
}

// Gives the same values as the form without a memo. Using one memo for both teams in turn would
// miss every time, because the team is part of what it checks.
void ball_half_team_view_into(BallHalfTeamView& out, const BallHalfStats& s, bool z, RelabelMemo& memo) {
  out.tracked_time = s.tracked_time;
  out.defensive_half_time = z ? s.team_zero_side_time : s.team_one_side_time;
  out.offensive_half_time = z ? s.team_one_side_time : s.team_zero_side_time;
  out.neutral_time = s.neutral_time;
  relabel_into(out.labeled_time, s.labeled_time, kHalfRows, z, memo);
}

void ball_third_team_view_into(BallThirdTeamView& out, const BallThirdStats& s, bool z, RelabelMemo& memo) {
  out.tracked_time = s.tracked_time;
  out.defensive_third_time = z ? s.team_zero_third_time : s.team_one_third_time;
  out.neutral_third_time = s.neutral_third_time;
  out.offensive_third_time = z ? s.team_one_third_time : s.team_zero_third_time;
  relabel_into(out.labeled_time, s.labeled_time, kThirdRows, z, memo);
}

void possession_team_view_into(PossessionTeamView& out, const PossessionStats& s, bool z, RelabelMemo& memo) {
  out.tracked_time = s.tracked_time;
  out.possession_time = z ? s.team_zero_time : s.team_one_time;
  out.opponent_possession_time = z ? s.team_one_time : s.team_zero_time;
  out.neutral_time = s.neutral_time;
  relabel_into(out.labeled_time, s.labeled_time, kHalfRows | kThirdRows | kPossessionRows, z, memo);
}

// The by-value forms start from an empty view, so there is no storage to reuse and no memo to
// consult.
BallHalfTeamView ball_half_team_view(const BallHalfStats& s, bool z) {
  BallHalfTeamView out;
  ball_half_team_view_into(out, s, z);
  return out;
}

BallThirdTeamView ball_third_team_view(const BallThirdStats& s, bool z) {
  BallThirdTeamView out;
  ball_third_team_view_into(out, s, z);
  return out;
}

PossessionTeamView possession_team_view(const PossessionStats& s, bool z) {
  PossessionTeamView out;
  possession_team_view_into(out, s, z);
  return out;
}

// The values are matched to the view's members by position, so both lists must follow the
// declaration order of RushTeamView.
RushTeamView rush_team_view(const RushStats& s, bool z) {
  if (z) {
    return RushTeamView{s.team_zero_count,
                        s.team_zero_two_v_one_count,
                        s.team_zero_two_v_two_count,
                        s.team_zero_two_v_three_count,
                        s.team_zero_three_v_one_count,
                        s.team_zero_three_v_two_count,
                        s.team_zero_three_v_three_count};
  }
  return RushTeamView{s.team_one_count,
                      s.team_one_two_v_one_count,
                      s.team_one_two_v_two_count,
                      s.team_one_two_v_three_count,
                      s.team_one_three_v_one_count,
                      s.team_one_three_v_two_count,
                      s.team_one_three_v_three_count};
}

TerritorialPressureTeamView territorial_pressure_team_view(const TerritorialPressureStats& s, bool z) {
  TerritorialPressureTeamView v;
  v.tracked_time = s.tracked_time;
  v.session_count = z ? s.team_zero_session_count : s.team_one_session_count;
  v.opponent_session_count = z ? s.team_one_session_count : s.team_zero_session_count;
  v.session_time = z ? s.team_zero_session_time : s.team_one_session_time;
  v.opponent_session_time = z ? s.team_one_session_time : s.team_zero_session_time;
  v.offensive_half_time = z ? s.team_zero_offensive_half_time : s.team_one_offensive_half_time;
  v.offensive_third_time = z ? s.team_zero_offensive_third_time : s.team_one_offensive_third_time;
  v.longest_session_time = z ? s.team_zero_longest_session_time : s.team_one_longest_session_time;
  v.opponent_longest_session_time = z ? s.team_one_longest_session_time : s.team_zero_longest_session_time;
  // A team without sessions gets 0 instead of a division by zero; 3 sessions lasting 45 in total
  // give 15.
  v.average_session_time = v.session_count == 0 ? 0.0f : v.session_time / static_cast<float>(v.session_count);
  return v;
}

}  // namespace lumen_tally
