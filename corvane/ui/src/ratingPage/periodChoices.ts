// What each choice of the rating-period picker does to the three period
// settings. Pure, so the picker only wires them to the settings store.

import { formatDay, SEASONS } from "../rating/period";

export interface PeriodSettings {
  ratingFromDate: string | null;
  ratingUntilDate: string | null;
  ratingSeasonOnly: boolean;
}

export type PeriodChange = Partial<PeriodSettings>;

const seasonAt = (start: string | null) => (start === null ? undefined : SEASONS.find((s) => s.start === start));
export const nextSeasonStart = (season: number): string | null => SEASONS[season]?.start ?? null;

// The seasons that have begun by today (local date), newest first.
export function listedSeasons(today: Date): ReadonlyArray<{ season: number; start: string }> {
  const day = formatDay(today.getTime());
  return SEASONS.filter((s) => s.start <= day).reverse();
}

// "Since season" / "Only season": the bounds follow when the from-date is a
// season's start. Pressing the active item changes nothing.
export function chooseSeasonOnly(current: PeriodSettings, only: boolean): PeriodChange {
  if (current.ratingSeasonOnly === only) return {};
  const season = seasonAt(current.ratingFromDate);
  if (!season) return { ratingSeasonOnly: only };
  return { ratingSeasonOnly: only, ratingFromDate: season.start, ratingUntilDate: only ? nextSeasonStart(season.season) : null };
}

export function chooseSeason(current: PeriodSettings, season: number): PeriodChange {
  const entry = SEASONS[season - 1];
  if (!entry) return {};
  return { ratingFromDate: entry.start, ratingUntilDate: current.ratingSeasonOnly ? nextSeasonStart(season) : null };
}

export const chooseAllTime = (): PeriodChange => ({ ratingFromDate: null, ratingUntilDate: null });

// A day picked in the calendar starts an open-ended period and turns "Only
// season" off; un-picking the selected day clears the period.
export function pickDay(day: Date | undefined): PeriodChange {
  if (!day) return chooseAllTime();
  return { ratingSeasonOnly: false, ratingFromDate: formatDay(day.getTime()), ratingUntilDate: null };
}
