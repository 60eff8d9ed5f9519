#pragma once
// The JSON object of a described record (record_fields.hpp): each field by
// the rule of its member's type, with the stat_json.hpp member writers.
// Labelled lists are left out when they hold no entry and absent optional
// values are null, as in every record.
//
// Included by the output writers only (it brings the JSON library).

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lumen_tally/stats/labeled_stats.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/record_fields.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

enum class RotationRole : std::uint8_t;
enum class ScoreboardSource : std::uint8_t;
struct ScoreboardCorrections;

// The role's text (rotation_role_text), kept out of line so that writers of
// other records need not see the roles.
void write_rotation_role_text_field(Json& object, std::string_view key, RotationRole role);
// The source's text, null when not known; the corrected members' texts
// (core_module.cpp).
void write_scoreboard_source_field(Json& object, std::string_view key, const std::optional<ScoreboardSource>& source);
void write_scoreboard_corrections_field(Json& object, std::string_view key, const ScoreboardCorrections& corrections);

template <DescribedRecord R>
void write_record_members(Json& object, const R& record);

namespace record_json_detail {

template <class T>
inline constexpr bool kUnwritable = false;

template <class T>
inline constexpr bool kOptionalRecord = false;
template <DescribedRecord T>
inline constexpr bool kOptionalRecord<std::optional<T>> = true;

template <class T>
void write_member(Json& object, std::string_view key, const T& value) {
  if constexpr (std::is_same_v<T, std::uint32_t>) {
    write_count_field(object, key, value);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    write_signed_count_field(object, key, value);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    write_frame_field(object, key, value);
  } else if constexpr (std::is_same_v<T, float>) {
    write_float_field(object, key, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    write_flag_field(object, key, value);
  } else if constexpr (std::is_same_v<T, std::optional<float>>) {
    write_opt_float_field(object, key, value);
  } else if constexpr (std::is_same_v<T, std::optional<std::uint64_t>>) {
    write_opt_frame_field(object, key, value);
  } else if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) {
    write_opt_signed_count_field(object, key, value);
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    write_opt_flag_field(object, key, value);
  } else if constexpr (std::is_same_v<T, LabeledCounts>) {
    write_nonempty_labeled_counts_field(object, key, value);
  } else if constexpr (std::is_same_v<T, LabeledFloatSums>) {
    write_nonempty_labeled_float_sums_field(object, key, value);
  } else if constexpr (std::is_same_v<T, RotationRole>) {
    write_rotation_role_text_field(object, key, value);
  } else if constexpr (std::is_same_v<T, std::optional<ScoreboardSource>>) {
    write_scoreboard_source_field(object, key, value);
  } else if constexpr (std::is_same_v<T, ScoreboardCorrections>) {
    write_scoreboard_corrections_field(object, key, value);
  } else if constexpr (DescribedRecord<T>) {
    Json nested = Json::object();
    write_record_members(nested, value);
    write_value_field(object, key, std::move(nested));
  } else if constexpr (kOptionalRecord<T>) {
    if (value) {
      write_member(object, key, *value);
    } else {
      write_value_field(object, key, Json(nullptr));
    }
  } else {
    static_assert(kUnwritable<T>, "a record field of a type with no JSON rule");
  }
}

}  // namespace record_json_detail

// The record's members into `object` (members come out in key order); a
// flattened part's members go into the same object, held rows nowhere.
template <DescribedRecord R>
void write_record_members(Json& object, const R& record) {
  for_each_record_row<R>([&](auto row) {
    constexpr auto field = record_row<R, decltype(row)::value>;
    if constexpr (field.flattened) {
      write_record_members(object, record.*field.member);
    } else if constexpr (field.written) {
      record_json_detail::write_member(object, field.name, record.*field.member);
    }
  });
}

template <DescribedRecord R>
Json record_json(const R& record) {
  Json object = Json::object();
  write_record_members(object, record);
  return object;
}

// The record's object under `name`, complete before it is added, so a
// failure leaves the enclosing object without the member.
template <DescribedRecord R>
void write_record_field(Json& object, std::string_view name, const R& record) {
  write_value_field(object, name, record_json(record));
}

// "stats": a match-level record.
template <DescribedRecord R>
void write_stats_member(Json& object, const R& record) {
  write_record_field(object, "stats", record);
}

// "player_stats": [{"player_id", "stats"}, ...] in the given (player) order.
template <DescribedRecord R>
void write_record_player_stats(Json& module, const std::vector<PlayerEntry<R>>& players) {
  write_player_stats_field(module, players, [](Json& stats, const R& record) { write_record_members(stats, record); });
}

}  // namespace lumen_tally
