// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { TooltipProvider } from "../components/ui/tooltip";
import { installReplayOpener } from "../lib/navigation";
import { fakeStoreFile, installFakeBridge, settle, nativeError } from "../test/fakeBridge";
import { entryFixture } from "../test/fixtures";
import { resetReplayStoreForTests, toLibraryEntry, useReplayStore } from "../stores/replays";
import { DefaultFilters, DefaultSort, useReplayListViewStore } from "../stores/replayListView";
import { useSettingsStore } from "../stores/settings";
import { ReplaysPage } from "./ReplaysPage";

const opened: string[] = [];

function renderReplaysPage() {
  return render(
    <TooltipProvider>
      <ReplaysPage />
    </TooltipProvider>,
  );
}

const numbered = (count: number) =>
  Array.from({ length: count }, (_, i) => toLibraryEntry(entryFixture(`/r/${String(i).padStart(2, "0")}.replay`, { date: `2024-01-${String(i + 1).padStart(2, "0")} 00-00-00` })));

beforeEach(() => {
  resetReplayStoreForTests();
  useReplayListViewStore.setState({ filters: DefaultFilters, sort: DefaultSort, page: 0 });
  opened.length = 0;
  installReplayOpener((path) => opened.push(path));
});

afterEach(cleanup);

describe("the replays page", () => {
  it.each([
    ["the loading indicator during the first load", true, "Loading…"],
    ["the empty state with its import hint", false, "No replays yet"],
  ])("shows %s", (_name, loading, text) => {
    installFakeBridge({});
    useReplayStore.setState({ loading });
    renderReplaysPage();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("asks for the replay folder when none could be listed, and lists the chosen one", async () => {
    const store = fakeStoreFile();
    const listed = [entryFixture("/home/u/Replays/a.replay", {})];
    let folderSet = false;
    const bridge = installFakeBridge({
      ...store.answers,
      "plugin:dialog|open": () => "/home/u/Replays",
      set_replay_folder: () => {
        folderSet = true;
        return null;
      },
      list_replays: () => {
        if (!folderSet) throw nativeError("not_found", "Rocket League replays folder not found at /home/u/.steam");
        return listed;
      },
    });
    await act(() => useReplayStore.getState().refresh());
    renderReplaysPage();
    expect(screen.getByText("Choose your replay folder")).toBeTruthy();
    expect(screen.getByTestId("folder-error").textContent).toContain("not found");
    await act(async () => {
      screen.getByRole("button", { name: "Choose folder…" }).click();
      await settle(30);
    });
    await waitFor(() => expect(useReplayStore.getState().replays).toHaveLength(1));
    expect(bridge.calls("set_replay_folder")).toEqual([{ path: "/home/u/Replays" }]);
    expect(store.state.file.get("replayFolder")).toBe("/home/u/Replays");
    expect(useSettingsStore.getState().replayFolder).toBe("/home/u/Replays");
    expect(screen.queryByText("Choose your replay folder")).toBeNull();
  });

  it("moves to the new last page when its last replay goes", async () => {
    installFakeBridge({});
    useReplayStore.setState({ replays: numbered(11) });
    useReplayListViewStore.setState({ page: 1 });
    renderReplaysPage();
    expect(screen.getByText("11–11 of 11 replays")).toBeTruthy();
    act(() => useReplayStore.setState({ replays: numbered(10) }));
    await waitFor(() => expect(screen.getByText("1–10 of 10 replays")).toBeTruthy());
    expect(useReplayListViewStore.getState().page).toBe(0);
  });

  it("imports only the .replay files of a drop and opens a single import", async () => {
    const bridge = installFakeBridge({
      import_replay: ({ path }) => `/r/${String(path).split("/").pop()}`,
      list_replays: () => [],
    });
    useReplayStore.setState({ replays: numbered(1) });
    renderReplaysPage();
    await waitFor(() => expect(bridge.listening("drag-drop")).toBe(1));
    act(() => bridge.emit("drag-drop", { paths: ["/d/notes.txt"], position: { x: 0, y: 0 } }));
    await waitFor(() => expect(screen.getByText("Dropped file(s) aren't .replay files")).toBeTruthy());
    act(() => bridge.emit("drag-drop", { paths: ["/d/notes.txt", "/d/New.REPLAY"], position: { x: 0, y: 0 } }));
    await waitFor(() => expect(opened).toEqual(["/r/New.REPLAY"]));
    expect(bridge.calls("import_replay")).toEqual([{ path: "/d/New.REPLAY" }]);
    expect(screen.queryByText("Dropped file(s) aren't .replay files")).toBeNull();
  });

  it("stays on the list after importing several and shows a failure's text", async () => {
    const bridge = installFakeBridge({
      import_replay: ({ path }) => {
        if (String(path).includes("bad")) throw nativeError("io", "couldn't copy replay into /r: disk full");
        return `/r/${String(path).split("/").pop()}`;
      },
      list_replays: () => [],
    });
    renderReplaysPage();
    await waitFor(() => expect(bridge.listening("drag-drop")).toBe(1));
    act(() => bridge.emit("drag-drop", { paths: ["/d/a.replay", "/d/b.replay"], position: { x: 0, y: 0 } }));
    await waitFor(() => expect(bridge.calls("import_replay")).toHaveLength(2));
    await settle();
    expect(opened).toEqual([]);
    act(() => bridge.emit("drag-drop", { paths: ["/d/bad.replay"], position: { x: 0, y: 0 } }));
    await waitFor(() => expect(screen.getByText("couldn't copy replay into /r: disk full")).toBeTruthy());
  });
});
