// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createMemoryHistory, createRootRoute, createRoute, createRouter, RouterProvider } from "@tanstack/react-router";
import { TooltipProvider } from "../components/ui/tooltip";
import { parsePlainSearch, stringifyPlainSearch, validateDetailSearch } from "../lib/search";
import type { MetricsPayload, ReplaySummary } from "../lib/types";
import { ratingIndexStore } from "../rating/ratingIndexInstance";
import { makePayload } from "../rating/testing/payloads";
import { DefaultFilters, DefaultSort, useReplayListViewStore } from "../stores/replayListView";
import { resetReplayStoreForTests, sortNewestFirst, toLibraryEntry, useReplayStore } from "../stores/replays";
import { resetSettingsStoreForTests, useSettingsStore } from "../stores/settings";
import { fakeStoreFile, installFakeBridge, settle, type FakeAnswer, nativeError } from "../test/fakeBridge";
import { entryFixture, summaryPlayerFixture } from "../test/fixtures";
import { ReplayDetailPage } from "./ReplayDetailPage";

const players = [
  summaryPlayerFixture({ name: "Ann", team: 0, score: 300, platform: "OnlinePlatform_Steam", online_id: "1" }),
  summaryPlayerFixture({ name: "Bob", team: 1, score: 200, platform: "OnlinePlatform_Steam", online_id: "2" }),
];
const library = sortNewestFirst(
  ["a", "b", "c"].map((name, i) => toLibraryEntry(entryFixture(`/r/${name}.replay`, { date: `2024-01-0${i + 1} 10-00-00`, team0_score: 2, team1_score: 1, players }))),
);
const summaryOf = (path: string): ReplaySummary => library.find((entry) => entry.path === path)!.meta!;
const payload = makePayload([
  { id: "1", name: "Ann", team: 0, stats: { core: { goals: 2, shots: 3, saves: 1 } } },
  { id: "2", name: "Bob", team: 1, stats: { core: { goals: 1, shots: 1, saves: 0 } } },
]) as unknown as MetricsPayload;

function renderAt(url: string, answers: Record<string, FakeAnswer> = {}) {
  installFakeBridge({ ...fakeStoreFile().answers, compute_metrics: () => payload, ...answers });
  const root = createRootRoute();
  const detail = createRoute({
    getParentRoute: () => root,
    path: "/replays/detail",
    validateSearch: validateDetailSearch,
    component: function Detail() {
      const { path } = detail.useSearch();
      return <ReplayDetailPage key={path} path={path} summary={summaryOf(path)} onDeleted={() => {}} />;
    },
  });
  const history = createMemoryHistory({ initialEntries: [url] });
  const router = createRouter({ routeTree: root.addChildren([detail]), history, parseSearch: parsePlainSearch, stringifySearch: stringifyPlainSearch });
  render(
    <TooltipProvider>
      <RouterProvider router={router} />
    </TooltipProvider>,
  );
  return { router, history };
}

const searchOf = (router: { state: { location: { search: unknown } } }) => router.state.location.search;
const selectedTab = () => screen.getAllByRole("tab").find((tab) => tab.getAttribute("aria-selected") === "true")?.textContent?.trim();

beforeEach(() => {
  resetReplayStoreForTests();
  resetSettingsStoreForTests();
  useReplayStore.setState({ replays: library });
  useReplayListViewStore.setState({ filters: DefaultFilters, sort: DefaultSort, page: 0 });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the replay detail page", () => {
  it("opens the saved view when the link's view is not a view", async () => {
    useSettingsStore.setState({ detailView: "stats" });
    renderAt("/replays/detail?path=%2Fr%2Fb.replay&view=skills");
    await screen.findByText("2/3");
    expect(selectedTab()).toBe("Dashboard");
  });

  it("replaces the history entry on a scope change, clears the category and saves the scope", async () => {
    const { router, history } = renderAt("/replays/detail?path=%2Fr%2Fb.replay&view=rating&category=duel");
    await screen.findByText("2/3");
    const entries = history.length;
    fireEvent.click(screen.getByRole("radio", { name: "Compare teams" }));
    await waitFor(() => expect(searchOf(router)).toEqual({ path: "/r/b.replay", view: "rating", scope: "team" }));
    expect(history.length).toBe(entries);
    expect(useSettingsStore.getState().activeStatTab).toBe("team");
  });

  it("goes to the next replay on ] as a new entry that keeps view and scope", async () => {
    const { router, history } = renderAt("/replays/detail?path=%2Fr%2Fb.replay&view=stats&scope=team&category=threat");
    await screen.findByText("2/3");
    const entries = history.length;
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "]" })));
    await waitFor(() => expect(searchOf(router)).toEqual({ path: "/r/a.replay", view: "stats", scope: "team" }));
    expect(history.length).toBe(entries + 1);
    await screen.findByText("3/3");
    expect(screen.getByRole("button", { name: "Next replay" }).hasAttribute("disabled")).toBe(true);
  });

  it("has no navigator for a path the list does not hold", async () => {
    useReplayStore.setState({ replays: library.slice(1) });
    renderAt("/replays/detail?path=%2Fr%2Fc.replay");
    await screen.findByRole("heading", { name: "c" });
    expect(screen.queryByRole("group", { name: "Replay navigation" })).toBeNull();
  });

  it("records the payload in the rating index and shows the insights", async () => {
    const record = vi.spyOn(ratingIndexStore, "record").mockResolvedValue();
    renderAt("/replays/detail?path=%2Fr%2Fb.replay");
    await waitFor(() => expect(record).toHaveBeenCalledWith("id-b.replay", payload, summaryOf("/r/b.replay")));
    expect(document.querySelector("[data-shot=detail-insights]")).not.toBeNull();
  });

  it("puts each panel's toolbar at the end of the tab row, showing the open panel's", async () => {
    vi.spyOn(ratingIndexStore, "record").mockResolvedValue();
    renderAt("/replays/detail?path=%2Fr%2Fb.replay&view=stats");
    const toolbar = await waitFor(() => {
      const found = document.querySelector<HTMLElement>("[data-shot=detail-tabs] [data-testid=stat-widget-toolbar]");
      expect(found).not.toBeNull();
      return found!;
    });
    const hosts = [...document.querySelector("[data-shot=detail-tabs]")!.children].filter((el) => el.getAttribute("role") !== "tablist");
    expect(hosts).toHaveLength(2);
    expect(hosts.filter((host) => !(host as HTMLElement).hidden)).toEqual([toolbar.parentElement]);
  });

  it("hides the insights when the metrics fail, keeping header and scoreboard", async () => {
    renderAt("/replays/detail?path=%2Fr%2Fb.replay", { compute_metrics: () => { throw nativeError("analysis", "couldn't compute stats: boom"); } });
    await screen.findByText("2/3");
    await act(() => settle());
    expect(document.querySelector("[data-shot=detail-insights]")).toBeNull();
    expect(document.querySelector("[data-shot=detail-results]")?.textContent).toContain("Ann");
  });
});
