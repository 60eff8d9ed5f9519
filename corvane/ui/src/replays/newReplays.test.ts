import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { entryFixture } from "../test/fixtures";
import { installFakeBridge, nativeError } from "../test/fakeBridge";
import type { ReplayListEntry } from "../lib/types";
import { resetReplayStoreForTests, suppressAnnouncements, toLibraryEntry, useReplayStore } from "../stores/replays";
import { resetSettingsStoreForTests, useSettingsStore } from "../stores/settings";
import { createNewReplayHandler } from "./newReplays";

vi.mock("sonner", () => ({ toast: { success: vi.fn() } }));

const dated = (name: string, day: number, meta = true) =>
  entryFixture(`/r/${name}.replay`, meta ? { replay_name: name.toUpperCase(), date: `2024-01-${String(day).padStart(2, "0")} 00-00-00` } : null);

function newReplaysTestBridge(lists: ReplayListEntry[][], parse: () => unknown = () => ({ id: "p" })) {
  let index = 0;
  return installFakeBridge({
    list_replays: () => lists[Math.min(index++, lists.length - 1)],
    parse_replay: parse,
  });
}

beforeEach(() => {
  resetReplayStoreForTests();
  resetSettingsStoreForTests();
  useReplayStore.setState({ replays: [toLibraryEntry(dated("old", 1))] });
  vi.mocked(toast.success).mockClear();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("new replays", () => {
  it("announces several new files in one toast and opens the newest", async () => {
    newReplaysTestBridge([[dated("old", 1), dated("a", 2), dated("c", 4), dated("b", 3)]]);
    const opened: string[] = [];
    await createNewReplayHandler((path) => opened.push(path))();
    expect(vi.mocked(toast.success).mock.calls).toEqual([["3 new replays added"]]);
    expect(opened).toEqual(["/r/c.replay"]);
  });

  it.each([
    ["a readable replay by name", dated("one", 2), "New replay: ONE"],
    ["an unreadable one", dated("two", 2, false), "New replay added"],
  ])("announces %s", async (_name, entry, text) => {
    newReplaysTestBridge([[dated("old", 1), entry]]);
    await createNewReplayHandler(() => {})();
    expect(vi.mocked(toast.success).mock.calls).toEqual([[text]]);
  });

  it("stays quiet and opens nothing within the window of an own import", async () => {
    newReplaysTestBridge([[dated("old", 1), dated("mine", 2)]]);
    suppressAnnouncements();
    const opened: string[] = [];
    await createNewReplayHandler((path) => opened.push(path))();
    expect(useReplayStore.getState().replays).toHaveLength(2);
    expect(toast.success).not.toHaveBeenCalled();
    expect(opened).toEqual([]);
  });

  it("runs one pass at a time, so two close events announce a replay once", async () => {
    newReplaysTestBridge([[dated("old", 1), dated("new", 2)]]);
    const handle = createNewReplayHandler(() => {});
    await Promise.all([handle(), handle()]);
    expect(vi.mocked(toast.success).mock.calls).toEqual([["New replay: NEW"]]);
  });

  it("opens an unreadable new replay once it parses, and gives up silently", async () => {
    vi.useFakeTimers();
    newReplaysTestBridge([[dated("old", 1), dated("late", 2, false)]], () => {
      throw nativeError("not_a_replay", "couldn't parse replay: Insufficient data");
    });
    const opened: string[] = [];
    const pass = createNewReplayHandler((path) => opened.push(path))();
    await vi.advanceTimersByTimeAsync(6 * 400);
    await pass;
    expect(opened).toEqual([]);
  });

  it("doesn't open anything with auto-open off", async () => {
    useSettingsStore.setState({ autoOpenNewReplay: false });
    newReplaysTestBridge([[dated("old", 1), dated("x", 2)]]);
    const opened: string[] = [];
    await createNewReplayHandler((path) => opened.push(path))();
    expect(opened).toEqual([]);
    expect(toast.success).toHaveBeenCalledTimes(1);
  });
});
