#include "collector/stats_document.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "lumen_tally/processor/replay_meta.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

namespace {

bool is_kept_member(std::string_view key) {
  static constexpr std::array<std::string_view, 4> kKept = {"stats", "team_zero", "team_one", "player_stats"};
  return std::find(kKept.begin(), kKept.end(), key) != kKept.end();
}

}  // namespace

void reduce_module_value(Json& value) {
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end();) it = is_kept_member(it.key()) ? std::next(it) : value.erase(it);
}

void reduce_module_members(Json& modules) {
  if (!modules.is_object()) return;
  for (auto& [name, value] : modules.items()) reduce_module_value(value);
}

trovine::Result<Json, std::string> build_stats_document(const ReplayMeta& meta, std::vector<ModuleOutput>&& modules) {
  try {
    Json document = Json::object();
    document["replay_meta"] = replay_meta_to_json(meta);
    // Each value is reduced before it moves in, so the members left out
    // (the event lists) are never copied.
    Json module_values = Json::object();
    for (auto& [value, name] : modules) {
      reduce_module_value(value);
      module_values[std::string(name)] = std::move(value);
    }
    document["modules"] = std::move(module_values);
    return document;
  } catch (const Json::exception& e) {
    return trovine::unexpected(std::string(e.what()));
  }
}

double match_duration_seconds(const trovine::PropertyList& headers, const Json& document) {
  const std::optional<float> total = trovine::property_float(headers, "TotalSecondsPlayed");
  // A non-finite total (a damaged header) does not count.
  if (total && std::isfinite(*total) && *total > 0) return static_cast<double>(*total);

  double frame_duration = 0;
  const std::optional<std::int32_t> frames = trovine::property_int(headers, "NumFrames");
  const std::optional<float> rate = trovine::property_float(headers, "RecordFPS");
  if (frames && rate && *rate > 0 && *frames >= 1) frame_duration = static_cast<double>(*frames) / *rate;

  double tracked = 0;
  if (document.is_object()) {
    const auto modules = document.find("modules");
    if (modules != document.end() && modules->is_object()) {
      const auto possession = modules->find("possession");
      if (possession != modules->end() && possession->is_object()) {
        const auto stats = possession->find("stats");
        if (stats != possession->end() && stats->is_object()) {
          const auto time = stats->find("tracked_time");
          if (time != stats->end() && time->is_number()) tracked = time->get<double>();
        }
      }
    }
  }
  if (tracked > 0 && tracked >= 0.5 * frame_duration) return tracked;
  return frame_duration;
}

}  // namespace lumen_tally
