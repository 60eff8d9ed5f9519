#pragma once
// The object ids of the attribute names that the event-producing steps read,
// looked up once per processor on first use instead of by name every frame.

#include <optional>

#include "trovine/ids.hpp"

namespace lumen_tally {

class FrameProcessor;

struct EventObjectIds {
  bool resolved = false;
  std::optional<trovine::ObjectId> explosion;
  std::optional<trovine::ObjectId> explosion_extended;
  std::optional<trovine::ObjectId> match_goals;
  std::optional<trovine::ObjectId> team_game_score;
  std::optional<trovine::ObjectId> team_info_score;
  std::optional<trovine::ObjectId> scored_on_team;
  std::optional<trovine::ObjectId> match_shots;
  std::optional<trovine::ObjectId> match_saves;
  std::optional<trovine::ObjectId> match_assists;
  std::optional<trovine::ObjectId> secondary_camera;
  std::optional<trovine::ObjectId> behind_view;
  std::optional<trovine::ObjectId> driving;
  std::optional<trovine::ObjectId> demolish_extended;
  std::optional<trovine::ObjectId> demolish_fx;
};

// The processor's ids (absent for a name that the replay's object table
// lacks); resolved on the first call. The object table never changes.
const EventObjectIds& event_object_ids(FrameProcessor& processor);

}  // namespace lumen_tally
