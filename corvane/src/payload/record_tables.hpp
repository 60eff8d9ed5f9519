#pragma once
// The description of the payload's own records: the module wrappers, the
// roster entry and the labelled lists; every statistics record is described
// beside its lumen-tally struct.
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
#define CV_F(m) field<&Rec::m>(#m)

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

#undef CV_F
#undef CV_RECORD

}  // namespace corvane::payload_detail
