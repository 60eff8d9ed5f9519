#pragma once
// The processor's listed players (team zero's list, then team one's) as a
// reader last took them: the one comparison of player lists from frame to
// frame, shared by the frame input builder and the walks that rebuild the
// replay metadata when the teams change.

#include <algorithm>
#include <vector>

#include "trovine/player_id.hpp"

namespace lumen_tally {

class ListedPlayers {
 public:
  // Keeps `current` (the ids in list order, as PlayerIdRange gives them) and
  // tells whether it differs from the list kept before; the first call always
  // does, an empty list included, so that a reader builds what follows the
  // list at least once.
  template <class Ids>
  bool take(const Ids& current) {
    if (taken_ && ids_.size() == current.size() && std::equal(ids_.begin(), ids_.end(), current.begin())) {
      return false;
    }
    ids_.assign(current.begin(), current.end());
    taken_ = true;
    return true;
  }
  // Whether any list was taken yet.
  bool taken() const noexcept { return taken_; }

 private:
  std::vector<trovine::PlayerId> ids_;
  bool taken_ = false;
};

}  // namespace lumen_tally
