import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { entryFixture, summaryPlayerFixture } from "../test/fixtures";
import { CommandError } from "../lib/bridge";
import { installFakeBridge, nativeError } from "../test/fakeBridge";
import type { ReplayListEntry } from "../lib/types";
import {
  announcementsSuppressed, deriveUsers, involvesUser, parseReplayWithRetry, resetReplayStoreForTests, resultForUser,
  sortNewestFirst, toLibraryEntry, useReplayStore,
} from "./replays";

const steam = (name: string, team: number, id: string) => summaryPlayerFixture({ name, team, platform: "OnlinePlatform_Steam", online_id: id });

beforeEach(() => resetReplayStoreForTests());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("library entries", () => {
  it("derives time, keys, size, mode, winner and search text", () => {
    const entry = toLibraryEntry(
      entryFixture("/r/Match.replay", {
        date: "2024-01-02 03-04-05", map_name: "Stadium_P", match_type: null, team_size: 3, team0_score: 1, team1_score: 2,
        players: [steam("Ann", 0, "1"), summaryPlayerFixture({ name: "Bob", team: 1 }), summaryPlayerFixture({ team: 1 })],
      }),
    );
    expect(entry.time).toBe(new Date(2024, 0, 2, 3, 4, 5).getTime());
    expect(entry.playerKeys).toEqual(["Steam:1", "name:Bob", null]);
    expect([entry.teamSize, entry.mode, entry.winner]).toEqual([2, "2v2", 1]);
    expect(entry.searchText).toBe("match.replay match dfh stadium stadium_p unknown ann bob ");
  });

  it("keeps the header team size but no mode when nobody has a team", () => {
    const entry = toLibraryEntry(entryFixture("/r/a.replay", { team_size: 2, players: [summaryPlayerFixture({ name: "x" })] }));
    expect([entry.teamSize, entry.mode]).toEqual([2, null]);
    const unreadable = toLibraryEntry(entryFixture("/r/Broken.replay", null));
    expect([unreadable.time, unreadable.playerKeys, unreadable.searchText]).toEqual([null, [], "broken.replay"]);
  });

  it("sorts newest first, keeping path order for equal and absent dates", () => {
    const list = ["a", "b", "c", "d", "e"].map((name, i) =>
      toLibraryEntry(entryFixture(`/r/${name}.replay`, i === 4 ? null : { date: [null, "2024-01-01 00-00-00", null, "2024-01-01 00-00-00"][i] ?? null })),
    );
    expect(sortNewestFirst(list).map((entry) => entry.file_name)).toEqual(["b.replay", "d.replay", "a.replay", "c.replay", "e.replay"]);
  });

  it("counts users per appearance, most first, ties in first-met order", () => {
    const entries = [
      entryFixture("/r/1.replay", { players: [steam("Zed", 0, "9"), steam("Amy", 1, "2"), summaryPlayerFixture({ team: 0 })] }),
      entryFixture("/r/2.replay", { players: [steam("Amy again", 0, "2"), steam("Zed", 1, "9"), steam("Cat", 1, "3")] }),
      entryFixture("/r/3.replay", { players: [steam("Cat", 0, "3"), steam("Amy", 1, "2")] }),
      entryFixture("/r/4.replay", null),
    ].map(toLibraryEntry);
    expect(deriveUsers(entries)).toEqual([
      { key: "Steam:2", name: "Amy", count: 3 },
      { key: "Steam:9", name: "Zed", count: 2 },
      { key: "Steam:3", name: "Cat", count: 2 },
    ]);
    expect([involvesUser(entries[0]!, "Steam:9"), involvesUser(entries[2]!, "Steam:9"), involvesUser(entries[0]!, null)]).toEqual([true, false, false]);
  });

  it.each([
    ["winner's team", "Steam:1", "W"],
    ["loser's team", "Steam:2", "L"],
    ["player without team", "name:Spectator", null],
    ["absent user", "Steam:404", null],
    ["no user", null, null],
  ] as const)("resultForUser: %s", (_name, key, result) => {
    const entry = toLibraryEntry(
      entryFixture("/r/x.replay", { team0_score: 3, team1_score: 1, players: [steam("A", 0, "1"), steam("B", 1, "2"), summaryPlayerFixture({ name: "Spectator" })] }),
    );
    expect(resultForUser(entry, key)).toBe(result);
  });
});

describe("refresh", () => {
  it("keeps the previous list on failure and clears the error on the next success", async () => {
    let fail = false;
    installFakeBridge({
      list_replays: () => {
        if (fail) throw nativeError("io", "couldn't read replays dir: gone");
        return [entryFixture("/r/a.replay", {})];
      },
    });
    const store = useReplayStore.getState();
    await store.refresh();
    fail = true;
    await store.refresh();
    expect(useReplayStore.getState()).toMatchObject({ error: "couldn't read replays dir: gone", loading: false });
    expect(useReplayStore.getState().replays).toHaveLength(1);
    fail = false;
    await store.refresh({ silent: true });
    expect(useReplayStore.getState().error).toBeNull();
  });

  it("applies only the newest-started refresh when answers arrive out of order", async () => {
    const pending: Array<(list: ReplayListEntry[]) => void> = [];
    installFakeBridge({ list_replays: () => new Promise((resolve) => pending.push(resolve)) });
    const store = useReplayStore.getState();
    const older = store.refresh();
    const newer = store.refresh({ silent: true });
    expect(useReplayStore.getState().loading).toBe(true);
    pending[1]!([entryFixture("/r/new.replay", {})]);
    await newer;
    pending[0]!([entryFixture("/r/stale.replay", {})]);
    await older;
    expect(useReplayStore.getState().replays.map((entry) => entry.file_name)).toEqual(["new.replay"]);
    expect(useReplayStore.getState().loading).toBe(false);
  });

  it("returns from a superseded refresh only once the newest answer is applied", async () => {
    const pending: Array<(list: ReplayListEntry[]) => void> = [];
    installFakeBridge({ list_replays: () => new Promise((resolve) => pending.push(resolve)) });
    const store = useReplayStore.getState();
    let olderDone = false;
    const older = store.refresh({ silent: true }).then(() => (olderDone = true));
    const newer = store.refresh({ silent: true });
    pending[0]!([]);
    await Promise.resolve();
    await Promise.resolve();
    expect(olderDone).toBe(false);
    pending[1]!([entryFixture("/r/b.replay", {})]);
    await Promise.all([older, newer]);
    expect(useReplayStore.getState().replays).toHaveLength(1);
  });
});

describe("import, delete and parse retry", () => {
  it("imports all paths, suppresses announcements and fails with the command's text", async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    const bridge = installFakeBridge({
      import_replay: ({ path }) => {
        if (String(path).includes("bad")) throw nativeError("io", `couldn't copy replay into /r: ${String(path)}`);
        return `/r/${String(path).split("/").pop()}`;
      },
      list_replays: () => [],
    });
    await expect(useReplayStore.getState().importPaths(["/d/a.replay", "/d/b.replay"])).resolves.toEqual(["/r/a.replay", "/r/b.replay"]);
    expect(announcementsSuppressed()).toBe(true);
    vi.setSystemTime(1_003_999);
    expect(announcementsSuppressed()).toBe(true);
    vi.setSystemTime(1_004_000);
    expect(announcementsSuppressed()).toBe(false);
    const refreshes = bridge.calls("list_replays").length;
    await expect(useReplayStore.getState().importPaths(["/d/bad.replay"])).rejects.toStrictEqual(new CommandError("io", "couldn't copy replay into /r: /d/bad.replay"));
    expect(bridge.calls("list_replays")).toHaveLength(refreshes);
  });

  it("removes a deleted replay at once and keeps the list when deleting fails", async () => {
    const listed = [entryFixture("/r/a.replay", { players: [steam("A", 0, "1")] }), entryFixture("/r/b.replay", {})];
    let hold: (() => void) | undefined;
    installFakeBridge({
      delete_replay: ({ path }) => {
        if (path === "/r/b.replay") throw nativeError("io", "couldn't delete /r/b.replay: busy");
        return null;
      },
      list_replays: () => new Promise((resolve) => (hold = () => resolve(listed.slice(1)))),
    });
    useReplayStore.setState({ replays: listed.map(toLibraryEntry), users: deriveUsers(listed.map(toLibraryEntry)) });
    const deleting = useReplayStore.getState().deleteReplay("/r/a.replay");
    await vi.waitFor(() => expect(hold).toBeDefined());
    expect(useReplayStore.getState().replays.map((e) => e.path)).toEqual(["/r/b.replay"]);
    expect(useReplayStore.getState().users).toEqual([]);
    hold!();
    await deleting;
    await expect(useReplayStore.getState().deleteReplay("/r/b.replay")).rejects.toStrictEqual(new CommandError("io", "couldn't delete /r/b.replay: busy"));
    expect(useReplayStore.getState().replays).toHaveLength(1);
  });

  it.each([
    ["succeeds on the sixth call", 5, "ok"],
    ["passes on the sixth failure", 6, "fail"],
  ] as const)("parse retry %s", async (_name, failures, outcome) => {
    vi.useFakeTimers();
    let calls = 0;
    installFakeBridge({
      parse_replay: () => {
        calls += 1;
        if (calls <= failures) throw nativeError("not_a_replay", `couldn't parse replay: attempt ${calls}`);
        return { id: "x" };
      },
    });
    const parsing = parseReplayWithRetry("/r/a.replay").then((summary) => summary.id, (error: unknown) => String(error));
    await vi.advanceTimersByTimeAsync(5 * 400);
    expect(await parsing).toBe(outcome === "ok" ? "x" : "couldn't parse replay: attempt 6");
    expect(calls).toBe(6);
  });
});
