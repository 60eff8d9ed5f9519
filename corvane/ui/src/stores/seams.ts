import type { LibraryEntry } from "./replays";
import type { MetricsPayload, ReplaySummary } from "../lib/types";

// What the stores here need of the rating side (the stat catalogue, the
// rating index and the rating period), which is built beside them. Each has
// a harmless default until the rating side installs its own.

export interface RatingSeams {
  // Loads the rating index at start.
  initRatingIndex(): void;
  // Whether a stored widget names a field of the stat catalogue.
  isCatalogueField(type: "team" | "player", statId: string, fieldKey: string): boolean;
  // Records the ratings of a computed replay once per replay id.
  recordRatings(id: string, payload: MetricsPayload, summary: ReplaySummary): void;
  // Fills the rating index from the metrics cache for a user.
  backfillRatings(replays: readonly LibraryEntry[], userKey: string): void;
  // Whether a replay time passes the rating period of the settings.
  inRatingPeriod(time: number | null): boolean;
  // The rating of a user in a replay, for the replays table.
  ratingOf(id: string, userKey: string): { rating: number; lowConfidence: boolean } | null;
  // Whether the rating index holds a record of the replay: it was computed.
  hasRecord(id: string): boolean;
}

const defaults: RatingSeams = {
  initRatingIndex: () => {},
  isCatalogueField: () => true,
  recordRatings: () => {},
  backfillRatings: () => {},
  inRatingPeriod: () => true,
  ratingOf: () => null,
  hasRecord: () => false,
};

let installed: RatingSeams = defaults;

export function ratingSeams(): RatingSeams {
  return installed;
}

export function installRatingSeams(seams: Partial<RatingSeams>): void {
  installed = { ...defaults, ...seams };
}
