import { describe, expect, it } from "vitest";
import { entryFixture, summaryPlayerFixture } from "../test/fixtures";
import { toLibraryEntry } from "./replays";
import {
  DefaultFilters, filterReplays, hasActiveFilters, pageCount, pageNumbers, rangeText, replayFacets, sortReplays,
  toggledSort, useReplayListViewStore, type ReplayListFilters,
} from "./replayListView";

const NOW = new Date(2024, 5, 30, 12).getTime();
const daysAgo = (days: number) => {
  const d = new Date(NOW - days * 86_400_000);
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}-${p(d.getMinutes())}-${p(d.getSeconds())}`;
};
const me = summaryPlayerFixture({ name: "Me", team: 0, platform: "OnlinePlatform_Steam", online_id: "1" });
const them = (team: number) => summaryPlayerFixture({ name: "Them", team });

const library = [
  entryFixture("/r/alpha.replay", { replay_name: "Alpha", map_name: "Stadium_P", match_type: "Online", date: daysAgo(2), team0_score: 3, team1_score: 1, players: [me, them(1)] }),
  entryFixture("/r/beta.replay", { replay_name: "beta", map_name: "Park_P", match_type: "Private", date: daysAgo(40), team0_score: 0, team1_score: 2, players: [me, them(0), them(1), them(1)] }),
  entryFixture("/r/broken-alpha.replay", null),
  entryFixture("/r/gamma.replay", { replay_name: "Gamma", map_name: "stadium_p", match_type: "Online", date: null, team0_score: 1, team1_score: 1, players: [them(0), them(1)] }),
].map(toLibraryEntry);

const names = (entries: typeof library) => entries.map((entry) => entry.file_name.replace(".replay", ""));
const filtered = (changes: Partial<ReplayListFilters>, user: string | null = "Steam:1") => names(filterReplays(library, { ...DefaultFilters, ...changes }, user, NOW));

describe("filters", () => {
  it.each([
    ["nothing set", {}, ["alpha", "beta", "broken-alpha", "gamma"]],
    ["search finds unreadable files by name", { search: " ALPHA " }, ["alpha", "broken-alpha"]],
    ["search by player name", { search: "them" }, ["alpha", "beta", "gamma"]],
    ["a filter hides unreadable files", { matchType: "Online" }, ["alpha", "gamma"]],
    ["raw map name", { mapName: "Stadium_P" }, ["alpha"]],
    ["team size as text", { teamSize: "2" }, ["beta"]],
    ["last 7 days drops undated", { dateRange: "7d" }, ["alpha"]],
    ["last 90 days", { dateRange: "90d" }, ["alpha", "beta"]],
    ["wins of the user", { result: "W" }, ["alpha"]],
    ["losses of the user", { result: "L" }, ["beta"]],
  ] as const)("%s", (_name, changes, expected) => {
    expect(filtered(changes)).toEqual(expected);
  });

  it("counts only non-default filters as active", () => {
    expect(hasActiveFilters(DefaultFilters)).toBe(false);
    expect(hasActiveFilters({ ...DefaultFilters, search: "  " })).toBe(false);
    expect(hasActiveFilters({ ...DefaultFilters, dateRange: "30d" })).toBe(true);
  });
});

describe("sorting", () => {
  it.each([
    ["name asc", { key: "name", dir: "asc" }, ["alpha", "beta", "gamma", "broken-alpha"]],
    ["name desc", { key: "name", dir: "desc" }, ["gamma", "beta", "alpha", "broken-alpha"]],
    ["score desc keeps ties stable", { key: "score", dir: "desc" }, ["alpha", "beta", "gamma", "broken-alpha"]],
    ["date asc puts undated first among readable", { key: "date", dir: "asc" }, ["gamma", "beta", "alpha", "broken-alpha"]],
    ["date desc", { key: "date", dir: "desc" }, ["alpha", "beta", "gamma", "broken-alpha"]],
  ] as const)("%s, unreadable last", (_name, sort, expected) => {
    expect(names(sortReplays(library, sort))).toEqual(expected);
  });

  it("flips the current key and starts others in their own direction", () => {
    expect(toggledSort({ key: "date", dir: "desc" }, "date")).toEqual({ key: "date", dir: "asc" });
    expect(toggledSort({ key: "date", dir: "desc" }, "map")).toEqual({ key: "map", dir: "asc" });
    expect(toggledSort({ key: "name", dir: "asc" }, "score")).toEqual({ key: "score", dir: "desc" });
  });

  it("resets the page on every filter or sort change", () => {
    const view = useReplayListViewStore.getState();
    view.setPage(3);
    view.toggleSort("name");
    expect(useReplayListViewStore.getState().page).toBe(0);
    view.setPage(2);
    view.patchFilters({ search: "x" });
    expect(useReplayListViewStore.getState()).toMatchObject({ page: 0, filters: { search: "x" } });
    view.resetFilters();
    expect(useReplayListViewStore.getState().filters).toEqual(DefaultFilters);
  });
});

describe("facets and paging", () => {
  it("offers distinct values in their orders", () => {
    expect(replayFacets(library)).toEqual({ matchTypes: ["Online", "Private"], maps: ["Park_P", "Stadium_P", "stadium_p"], teamSizes: [1, 2] });
  });

  it.each([
    [1, 7, [1, 2, 3, 4, 5, 6, 7]],
    [1, 10, [1, 2, null, 10]],
    [4, 10, [1, null, 3, 4, 5, null, 10]],
    [3, 10, [1, 2, 3, 4, null, 10]],
    [10, 10, [1, null, 9, 10]],
  ])("page %i of %i", (current, pages, expected) => {
    expect(pageNumbers(current, pages)).toEqual(expected);
  });

  it("writes the range and counts pages", () => {
    expect([pageCount(0), pageCount(10), pageCount(11)]).toEqual([1, 1, 2]);
    expect(rangeText(0, 1)).toBe("1–1 of 1 replay");
    expect(rangeText(1, 25)).toBe("11–20 of 25 replays");
    expect(rangeText(2, 25)).toBe("21–25 of 25 replays");
  });
});
