#pragma once
// The description of the payload's own records: the module wrappers, the
// roster entry, the labelled lists and the two core records with their
// parts; every statistics record is described beside its lumen-tally struct.
// A row gives the record's name in failure texts and its fields in
// declaration order. A field's presence follows from its type (optional
// values are optional, labelled lists default to empty, everything else is
// required) unless the row says defaulted.

#include "record_codec.hpp"

namespace corvane::payload_detail {

// The wrappers in which a module object carries its records.
template <class R>
struct StatsPayload {
  R stats;
};
template <class R>
struct PlayerStatsPayload {
  PlayerStatsList<R> player_stats;
};
// One player of a team list.
struct RawPlayerInfo {
  trovine::PlayerId remote_id;
  std::string name;
};
// A label as read, before its texts are interned.
struct OwnedStatLabel {
  std::string key;
  std::string value;
};

#define CV_RECORD(Type, Name, ...)                                                          \
  template <>                                                                               \
  struct RecordTraits<Type> {                                                               \
    using Rec = Type;                                                                       \
    static constexpr std::string_view name = #Name;                                         \
    static constexpr bool flattened = false;                                                \
    static constexpr auto fields = std::to_array<Field>({__VA_ARGS__});               \
  };
#define CV_FLAT_RECORD(Type, ...)                                                           \
  template <>                                                                               \
  struct RecordTraits<Type> {                                                               \
    using Rec = Type;                                                                       \
    static constexpr std::string_view name = #Type;                                         \
    static constexpr bool flattened = true;                                                 \
    static constexpr auto fields = std::to_array<Field>({__VA_ARGS__});               \
  };
#define CV_F(m) field<&Rec::m>(#m)
#define CV_D(m) field<&Rec::m>(#m, Presence::Defaulted)
// A member of a part record of a flattened record, in reading group g.
#define CV_G(g, part, Part, m) field<&Rec::part, &Part::m>(#m, std::nullopt, g)
// A defaulted list of a part that is read but never written.
#define CV_GL(g, part, Part, m) field<&Rec::part, &Part::m>(#m, Presence::Defaulted, g, false)

// Wrappers and the roster record.
template <class R>
struct RecordTraits<TeamPair<R>> {
  using Rec = TeamPair<R>;
  static constexpr std::string_view name = "TeamStatsPayload";
  static constexpr bool flattened = false;
  static constexpr auto fields = std::to_array<Field>({CV_F(team_zero), CV_F(team_one)});
};
template <class R>
struct RecordTraits<StatsPayload<R>> {
  using Rec = StatsPayload<R>;
  static constexpr std::string_view name = "StatsPayload";
  static constexpr bool flattened = false;
  static constexpr auto fields = std::to_array<Field>({CV_F(stats)});
};
template <class R>
struct RecordTraits<PlayerStatsPayload<R>> {
  using Rec = PlayerStatsPayload<R>;
  static constexpr std::string_view name = "PlayerStatsPayload";
  static constexpr bool flattened = false;
  static constexpr auto fields = std::to_array<Field>({CV_F(player_stats)});
};
template <class R>
struct RecordTraits<PlayerStatsEntry<R>> {
  using Rec = PlayerStatsEntry<R>;
  static constexpr std::string_view name = "PlayerStatsEntry";
  static constexpr bool flattened = false;
  static constexpr auto fields = std::to_array<Field>({CV_F(player_id), CV_F(stats)});
};
CV_RECORD(RawPlayerInfo, RawPlayerInfo, CV_F(remote_id), CV_F(name))

// Labelled lists.
CV_RECORD(OwnedStatLabel, OwnedStatLabel, CV_F(key), CV_F(value))
CV_RECORD(lumen_tally::LabeledCountEntry, LabeledCountEntry, CV_F(labels), CV_F(count))
CV_RECORD(lumen_tally::LabeledFloatSumEntry, LabeledFloatSumEntry, CV_F(labels), CV_F(value))
CV_RECORD(LabeledCounts, LabeledCounts, CV_F(entries))
CV_RECORD(LabeledFloatSums, LabeledFloatSums, CV_F(entries))

// The core records: the scoreboard first, then each part in turn. The
// goal-time lists are read when given and never written.
#define CV_CORE_PARTS(g)                                                                          \
  CV_G(g, goal_context, GoalContextCounts, kickoff_goal_count),                                   \
      CV_G(g, goal_context, GoalContextCounts, short_goal_count),                                 \
      CV_G(g, goal_context, GoalContextCounts, medium_goal_count),                                \
      CV_G(g, goal_context, GoalContextCounts, long_goal_count),                                  \
      CV_GL(g, goal_context, GoalContextCounts, goal_times),                                      \
      CV_G(g + 1, goal_buildup, GoalBuildupCounts, counter_attack_goal_count),                    \
      CV_G(g + 1, goal_buildup, GoalBuildupCounts, sustained_pressure_goal_count),                \
      CV_G(g + 1, goal_buildup, GoalBuildupCounts, other_buildup_goal_count),                     \
      CV_G(g + 2, goal_air_times, GoalAirTimes, goal_ball_air_time_sample_count),                 \
      CV_G(g + 2, goal_air_times, GoalAirTimes, cumulative_goal_ball_air_time),                   \
      CV_G(g + 2, goal_air_times, GoalAirTimes, last_goal_ball_air_time),                         \
      CV_GL(g + 2, goal_air_times, GoalAirTimes, goal_ball_air_times)
#define CV_SCOREBOARD CV_F(score), CV_F(goals), CV_F(assists), CV_F(saves), CV_F(shots)
#define CV_CTX(m) CV_G(1, context, CorePlayerGoalContext, m)

CV_FLAT_RECORD(CoreTeamStats, CV_SCOREBOARD, CV_CORE_PARTS(1))
CV_FLAT_RECORD(CorePlayerStats, CV_SCOREBOARD, CV_CTX(goals_conceded_while_last_defender),
               CV_CTX(goals_for_while_most_back), CV_CTX(goals_against_while_most_back),
               CV_CTX(caught_ahead_of_play_on_conceded_goals), CV_CTX(goal_against_boost_sample_count),
               CV_CTX(cumulative_boost_on_goals_against), CV_CTX(last_boost_on_goal_against),
               CV_CTX(goal_against_boost_leadup_sample_count),
               CV_CTX(cumulative_average_boost_in_goal_against_leadup),
               CV_CTX(cumulative_min_boost_in_goal_against_leadup),
               CV_CTX(last_average_boost_in_goal_against_leadup), CV_CTX(last_min_boost_in_goal_against_leadup),
               CV_CTX(goal_against_position_sample_count), CV_CTX(cumulative_goal_against_position_x),
               CV_CTX(cumulative_goal_against_position_y), CV_CTX(cumulative_goal_against_position_z),
               CV_CTX(last_goal_against_position), CV_CTX(scoring_goal_last_touch_position_sample_count),
               CV_CTX(cumulative_scoring_goal_last_touch_position_x),
               CV_CTX(cumulative_scoring_goal_last_touch_position_y),
               CV_CTX(cumulative_scoring_goal_last_touch_position_z),
               CV_CTX(last_scoring_goal_last_touch_position), CV_CORE_PARTS(2), CV_F(scoreboard_source),
               CV_D(header_corrections))

#undef CV_CTX
#undef CV_SCOREBOARD
#undef CV_CORE_PARTS
#undef CV_GL
#undef CV_G
#undef CV_D
#undef CV_F
#undef CV_FLAT_RECORD
#undef CV_RECORD

}  // namespace corvane::payload_detail
