// The search parameters of the routes, after validation: a value outside its
// list is dropped, never replaced.

export const DetailViews = ["rating", "stats"] as const;
export const StatScopes = ["team", "player"] as const;
export const RatingCategoryIds = ["impact", "threat", "control", "discipline", "defense", "duel"] as const;
export const GlossaryTabIds = ["metrics", "rating", "fundamentals", "impact", "agency", "normalization", "datasets"] as const;

export interface DetailSearch {
  path: string;
  view?: (typeof DetailViews)[number];
  scope?: (typeof StatScopes)[number];
  category?: (typeof RatingCategoryIds)[number];
}

export interface GlossarySearch {
  tab?: (typeof GlossaryTabIds)[number];
}

function pick<T extends string>(values: readonly T[], value: unknown): T | undefined {
  return values.includes(value as T) ? (value as T) : undefined;
}

// A value that fails its check stays in the answer as undefined: the router
// lays a route's answer over the raw values of the address, so a key left
// out would let the raw, unchecked value through.
function withoutAbsent<T extends object>(record: T, raw: Record<string, unknown>): T {
  return Object.fromEntries(Object.entries(record).filter(([key, value]) => value !== undefined || key in raw)) as T;
}

export function validateDetailSearch(raw: Record<string, unknown>): DetailSearch {
  return withoutAbsent({
    path: typeof raw.path === "string" ? raw.path : "",
    view: pick(DetailViews, raw.view),
    scope: pick(StatScopes, raw.scope),
    category: pick(RatingCategoryIds, raw.category),
  }, raw);
}

export function validateGlossarySearch(raw: Record<string, unknown>): GlossarySearch {
  return withoutAbsent({ tab: pick(GlossaryTabIds, raw.tab) }, raw);
}

// Search texts are kept as plain query strings: a replay path such as "123"
// or "true" stays text.
export function parsePlainSearch(text: string): Record<string, string> {
  return Object.fromEntries(new URLSearchParams(text));
}

export function stringifyPlainSearch(search: Record<string, unknown>): string {
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(search)) {
    if (value !== undefined && value !== null) params.set(key, String(value));
  }
  const text = params.toString();
  return text === "" ? "" : `?${text}`;
}

// The sidebar entry a path belongs to.
export function activeNavKey(path: string): string {
  return ["/rating", "/replays", "/glossary"].find((key) => path.startsWith(key)) ?? "/";
}
