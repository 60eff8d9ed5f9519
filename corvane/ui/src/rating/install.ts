// Hands the stores what they need of the rating side: the rating index, the
// stat catalogue and the rating period of the settings. Imported once at
// start, before the stores are loaded.

import { installRatingSeams, type RatingSeams } from "../stores/seams";
import { useSettingsStore } from "../stores/settings";
import { hasField } from "./catalogue";
import { ratingPeriodTest } from "./period";
import type { RatingIndexStore } from "./ratingIndex";
import { ratingIndexStore } from "./ratingIndexInstance";

type Log = (text: string, error: unknown) => void;

interface PeriodSource {
  ratingFromDate: string | null;
  ratingUntilDate: string | null;
}

// The seams over a given index and period source (tests pass their own).
export function ratingSeamsOver(
  index: RatingIndexStore,
  period: () => PeriodSource,
  log: Log = (text, error) => console.error(text, error),
): RatingSeams {
  return {
    initRatingIndex: () => {
      void index.init();
    },
    isCatalogueField: (type, statId, fieldKey) => hasField(type, statId, fieldKey),
    recordRatings: (id, payload, summary) => {
      // Building a record reads the whole payload; a malformed one must not
      // take the caller (the detail page, a bulk run) down with it.
      index.record(id, payload, summary).catch((error: unknown) => log("rating index: record failed", error));
    },
    backfillRatings: (replays, userKey) => {
      index.backfill(replays, userKey).catch((error: unknown) => log("rating index: backfill failed", error));
    },
    inRatingPeriod: (time) => {
      const { ratingFromDate, ratingUntilDate } = period();
      return ratingPeriodTest(ratingFromDate, ratingUntilDate)(time);
    },
    hasRecord: (id) => Object.hasOwn(index.ratings, id),
    ratingOf: (id, userKey) => {
      const record = Object.hasOwn(index.ratings, id) ? index.ratings[id] : undefined;
      const mine = record && typeof record === "object" && Object.hasOwn(record, userKey) ? record[userKey] : undefined;
      if (!mine || typeof mine.rating !== "number" || !Number.isFinite(mine.rating)) return null;
      return { rating: mine.rating, lowConfidence: mine.lowConfidence === true };
    },
  };
}

installRatingSeams(ratingSeamsOver(ratingIndexStore, () => useSettingsStore.getState()));
