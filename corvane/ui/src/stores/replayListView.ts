import { create } from "zustand";
import { mapDisplayName, orUnknown, replayDisplayName } from "../lib/format";
import { resultForUser, type LibraryEntry } from "./replays";

// The Replays page's view state and the queries over the list that it and
// the detail page's neighbours use.

export interface ReplayListFilters {
  search: string;
  matchType: string;
  mapName: string;
  teamSize: string;
  dateRange: "all" | "7d" | "30d" | "90d" | "365d";
  result: "all" | "W" | "L";
}

export type SortKey = "name" | "map" | "type" | "score" | "date";

export interface ReplayListSort {
  key: SortKey;
  dir: "asc" | "desc";
}

export const PAGE_SIZE = 10;
export const DefaultFilters: ReplayListFilters = { search: "", matchType: "all", mapName: "all", teamSize: "all", dateRange: "all", result: "all" };
export const DefaultSort: ReplayListSort = { key: "date", dir: "desc" };

const DAY_MS = 86_400_000;
const RangeDays: Record<Exclude<ReplayListFilters["dateRange"], "all">, number> = { "7d": 7, "30d": 30, "90d": 90, "365d": 365 };

export function hasActiveFilters(filters: ReplayListFilters): boolean {
  return (
    filters.search.trim() !== "" ||
    (["matchType", "mapName", "teamSize", "dateRange", "result"] as const).some((key) => filters[key] !== "all")
  );
}

export function filterReplays(entries: readonly LibraryEntry[], filters: ReplayListFilters, userKey: string | null, now: number = Date.now()): LibraryEntry[] {
  const q = filters.search.trim().toLowerCase();
  const cutoff = filters.dateRange === "all" ? null : now - RangeDays[filters.dateRange] * DAY_MS;
  const onlySearch = !hasActiveFilters({ ...filters, search: "" });
  return entries.filter((entry) => {
    const meta = entry.meta;
    if (!meta) return onlySearch && (q === "" || entry.file_name.toLowerCase().includes(q));
    if (filters.matchType !== "all" && filters.matchType !== meta.match_type) return false;
    if (filters.mapName !== "all" && filters.mapName !== meta.map_name) return false;
    if (filters.teamSize !== "all" && Number(filters.teamSize) !== entry.teamSize) return false;
    if (cutoff !== null && (entry.time === null || entry.time < cutoff)) return false;
    if (filters.result !== "all" && filters.result !== resultForUser(entry, userKey)) return false;
    return q === "" || entry.searchText.includes(q);
  });
}

function sortValue(entry: LibraryEntry, key: SortKey): string | number {
  const meta = entry.meta!;
  switch (key) {
    case "name":
      return replayDisplayName(entry.path, meta.replay_name).toLowerCase();
    case "map":
      return mapDisplayName(meta.map_name).toLowerCase();
    case "type":
      return String(orUnknown(meta.match_type)).toLowerCase();
    case "score":
      return (meta.team0_score ?? 0) + (meta.team1_score ?? 0);
    case "date":
      return entry.time ?? Number.NEGATIVE_INFINITY;
  }
}

const collator = new Intl.Collator();

// Stable; unreadable entries come last in both directions.
export function sortReplays(entries: readonly LibraryEntry[], sort: ReplayListSort): LibraryEntry[] {
  const sign = sort.dir === "desc" ? -1 : 1;
  const keyed = entries.map((entry) => ({ entry, value: entry.meta ? sortValue(entry, sort.key) : null }));
  keyed.sort((a, b) => {
    if (a.value === null || b.value === null) return (a.value === null ? 1 : 0) - (b.value === null ? 1 : 0);
    if (typeof a.value === "number" && typeof b.value === "number") {
      return a.value === b.value ? 0 : (a.value < b.value ? -1 : 1) * sign;
    }
    return collator.compare(String(a.value), String(b.value)) * sign;
  });
  return keyed.map(({ entry }) => entry);
}

export function toggledSort(current: ReplayListSort, key: SortKey): ReplayListSort {
  if (current.key === key) return { key, dir: current.dir === "asc" ? "desc" : "asc" };
  return { key, dir: key === "score" || key === "date" ? "desc" : "asc" };
}

export interface Facets {
  matchTypes: string[];
  maps: string[];
  teamSizes: number[];
}

export function replayFacets(entries: readonly LibraryEntry[]): Facets {
  const matchTypes = new Set<string>();
  const maps = new Set<string>();
  const sizes = new Set<number>();
  for (const entry of entries) {
    if (entry.meta?.match_type) matchTypes.add(entry.meta.match_type);
    if (entry.meta?.map_name) maps.add(entry.meta.map_name);
    if (entry.teamSize !== null && entry.teamSize >= 1 && entry.teamSize <= 4) sizes.add(entry.teamSize);
  }
  return {
    matchTypes: [...matchTypes].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)),
    maps: [...maps].sort((a, b) => collator.compare(mapDisplayName(a), mapDisplayName(b))),
    teamSizes: [...sizes].sort((a, b) => a - b),
  };
}

export function pageCount(matches: number): number {
  return Math.max(1, Math.ceil(matches / PAGE_SIZE));
}

// The page numbers to show (1-based), with null for a gap.
export function pageNumbers(current: number, pages: number): Array<number | null> {
  if (pages <= 7) return Array.from({ length: pages }, (_, i) => i + 1);
  const from = Math.max(2, current - 1);
  const to = Math.min(pages - 1, current + 1);
  const shown: Array<number | null> = [1];
  if (from > 2) shown.push(null);
  for (let page = from; page <= to; page += 1) shown.push(page);
  if (to < pages - 1) shown.push(null);
  shown.push(pages);
  return shown;
}

export function rangeText(page: number, matches: number): string {
  const first = page * PAGE_SIZE + 1;
  const last = Math.min(matches, (page + 1) * PAGE_SIZE);
  return `${first}–${last} of ${matches} replay${matches === 1 ? "" : "s"}`;
}

export interface ReplayListViewState {
  filters: ReplayListFilters;
  sort: ReplayListSort;
  page: number;
  patchFilters: (changes: Partial<ReplayListFilters>) => void;
  resetFilters: () => void;
  toggleSort: (key: SortKey) => void;
  setPage: (page: number) => void;
}

export const useReplayListViewStore = create<ReplayListViewState>()((set, get) => ({
  filters: DefaultFilters,
  sort: DefaultSort,
  page: 0,
  patchFilters: (changes) => set({ filters: { ...get().filters, ...changes }, page: 0 }),
  resetFilters: () => set({ filters: DefaultFilters, page: 0 }),
  toggleSort: (key) => set({ sort: toggledSort(get().sort, key), page: 0 }),
  setPage: (page) => set({ page }),
}));

// The page's matches: filtered with the user, then sorted.
export function listMatches(entries: readonly LibraryEntry[], filters: ReplayListFilters, sort: ReplayListSort, userKey: string | null): LibraryEntry[] {
  return sortReplays(filterReplays(entries, filters, userKey), sort);
}
