// The rating period: which replays count for ratings and summaries, by the
// from-day (included) and until-day (excluded), and the period's label.

export const SEASONS: ReadonlyArray<{ season: number; start: string }> = [
  "2020-09-23", "2020-12-09", "2021-04-07", "2021-08-11", "2021-11-17", "2022-03-09", "2022-06-15", "2022-09-07",
  "2022-12-07", "2023-03-08", "2023-06-07", "2023-09-06", "2023-12-06", "2024-03-06", "2024-06-05", "2024-09-04",
  "2024-12-04", "2025-03-14", "2025-06-18", "2025-09-17", "2025-12-10", "2026-03-11", "2026-06-10", "2026-09-23",
].map((start, i) => ({ season: i + 1, start }));

// Local midnight of a YYYY-MM-DD day, or null for a text of another form.
export function parseDay(text: string): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return d.getFullYear() === Number(m[1]) && d.getMonth() === Number(m[2]) - 1 && d.getDate() === Number(m[3]) ? d.getTime() : null;
}

export function formatDay(time: number): string {
  const d = new Date(time);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

export function ratingPeriodTest(from: string | null, until: string | null): (time: number | null | undefined) => boolean {
  if (from === null && until === null) return () => true;
  const lower = from === null ? Number.NEGATIVE_INFINITY : parseDay(from);
  const upper = until === null ? Number.POSITIVE_INFINITY : parseDay(until);
  if (lower === null || upper === null) return () => false;
  return (time) => typeof time === "number" && time >= lower && time < upper;
}

function nextStart(season: number): string | null {
  return SEASONS[season]?.start ?? null;
}

function shortDate(text: string, locale?: string): string {
  const t = parseDay(text);
  return t === null ? text : new Date(t).toLocaleDateString(locale, { day: "numeric", month: "short", year: "numeric" });
}

export function ratingPeriodLabel(from: string | null, until: string | null, locale?: string): string {
  const season = from === null ? undefined : SEASONS.find((s) => s.start === from);
  if (season && until === nextStart(season.season)) return `Season ${season.season}`;
  if (season && until === null) return `Season ${season.season} onwards`;
  if (from !== null && until !== null) return `${shortDate(from, locale)} – ${shortDate(until, locale)}`;
  if (from !== null) return `Since ${shortDate(from, locale)}`;
  if (until !== null) return `Before ${shortDate(until, locale)}`;
  return "All time";
}
