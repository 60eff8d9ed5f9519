import { describe, expect, it } from "vitest";
import { entryFixture } from "../test/fixtures";
import { DefaultFilters, DefaultSort } from "../stores/replayListView";
import { sortNewestFirst, toLibraryEntry } from "../stores/replays";
import { replayNeighbours } from "./neighbours";

// Four replays, newest first: d (Jan 4), c, b, a (Jan 1); only b and d on the
// map "stadium_p".
const library = sortNewestFirst(
  (["a", "b", "c", "d"] as const).map((name, i) =>
    toLibraryEntry(entryFixture(`/r/${name}.replay`, { date: `2024-01-0${i + 1} 10-00-00`, map_name: i % 2 === 1 ? "stadium_p" : "park_p" })),
  ),
);
const onStadium = { ...DefaultFilters, mapName: "stadium_p" };
const paths = (result: ReturnType<typeof replayNeighbours>) => [result.previous?.path ?? null, result.next?.path ?? null, result.position, result.total];

describe("the replay navigator's neighbours", () => {
  it.each([
    ["the first of the list has no previous", "/r/d.replay", DefaultFilters, [null, "/r/c.replay", 1, 4]],
    ["the middle has both", "/r/c.replay", DefaultFilters, ["/r/d.replay", "/r/b.replay", 2, 4]],
    ["the last has no next", "/r/a.replay", DefaultFilters, ["/r/b.replay", null, 4, 4]],
    ["a listed replay counts within the filtered list", "/r/b.replay", onStadium, ["/r/d.replay", null, 2, 2]],
    ["a filtered-out replay counts over the whole list", "/r/c.replay", onStadium, ["/r/d.replay", "/r/b.replay", 2, 4]],
    ["an unlisted path has no position", "/elsewhere/x.replay", DefaultFilters, [null, null, null, 4]],
  ] as const)("%s", (_name, path, filters, expected) => {
    expect(paths(replayNeighbours(path, library, filters, DefaultSort, null))).toEqual(expected);
  });

  it("follows the replays page's sort, also for a filtered-out replay", () => {
    const byNameAscending = { key: "name", dir: "asc" } as const;
    expect(paths(replayNeighbours("/r/b.replay", library, DefaultFilters, byNameAscending, null))).toEqual(["/r/a.replay", "/r/c.replay", 2, 4]);
    expect(paths(replayNeighbours("/r/a.replay", library, onStadium, byNameAscending, null))).toEqual([null, "/r/b.replay", 1, 4]);
  });
});
