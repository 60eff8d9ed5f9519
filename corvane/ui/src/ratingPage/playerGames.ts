import { useMemo } from "react";
import { buildPlayerGames } from "../rating/history";
import { useRatingIndex } from "../rating/ratingIndexInstance";
import { ratedGames, ratingCoverage, type ModeRatingSummary, type RatedGame } from "../rating/summaries";
import type { Mode } from "../rating/payload";
import { useReplayStore } from "../stores/replays";
import { useSettingsStore } from "../stores/settings";

export interface RatingPageData {
  userKey: string | null;
  // The user's rated games in the rating period, oldest first; null without a user.
  rated: RatedGame[] | null;
  modeRatings: Record<Mode, ModeRatingSummary> | null;
  hasSummaries: boolean;
}

// The selected user's rated games and mode summaries, recomputed when the
// replay list, the user, the rating index or the rating period changes.
export function useRatingPageData(): RatingPageData {
  const userKey = useSettingsStore((s) => s.selectedUserKey);
  const from = useSettingsStore((s) => s.ratingFromDate);
  const until = useSettingsStore((s) => s.ratingUntilDate);
  const replays = useReplayStore((s) => s.replays);
  const ratings = useRatingIndex();
  const games = useMemo(() => (userKey === null ? null : buildPlayerGames(replays, userKey)), [replays, userKey]);
  return useMemo(
    () => ({
      userKey,
      rated: games === null || userKey === null ? null : ratedGames(games, userKey, ratings, from, until),
      modeRatings: ratingCoverage(replays, userKey, ratings, { ratingFromDate: from, ratingUntilDate: until }).modeRatings,
      hasSummaries: replays.some((e) => !!e.meta),
    }),
    [games, userKey, ratings, from, until, replays],
  );
}
