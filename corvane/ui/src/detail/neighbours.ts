import type { LibraryEntry } from "../stores/replays";
import { listMatches, sortReplays, type ReplayListFilters, type ReplayListSort } from "../stores/replayListView";

export interface ReplayNeighbours {
  previous: LibraryEntry | null;
  next: LibraryEntry | null;
  // Counted from 1; null when the path is not listed at all.
  position: number | null;
  total: number;
}

// The replays before and after `path` as the replays page would list them:
// filtered and sorted as that page is now. A replay the filters hide is
// placed in the whole list under the same sort, so the buttons still lead
// somewhere.
export function replayNeighbours(
  path: string, replays: readonly LibraryEntry[], filters: ReplayListFilters, sort: ReplayListSort, userKey: string | null,
): ReplayNeighbours {
  let list = listMatches(replays, filters, sort, userKey);
  let index = list.findIndex((entry) => entry.path === path);
  if (index < 0) {
    list = sortReplays(replays, sort);
    index = list.findIndex((entry) => entry.path === path);
  }
  if (index < 0) return { previous: null, next: null, position: null, total: list.length };
  return { previous: list[index - 1] ?? null, next: list[index + 1] ?? null, position: index + 1, total: list.length };
}
