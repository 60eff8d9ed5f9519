// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider } from "@tanstack/react-router";
import { TooltipProvider } from "../components/ui/tooltip";
import { parsePlainSearch, stringifyPlainSearch, validateGlossarySearch } from "../lib/search";
import { groupsFor } from "../rating/catalogue";
import { resetSettingsStoreForTests, useSettingsStore, GlossaryTabs } from "../stores/settings";
import { fakeStoreFile, installFakeBridge, settle, type FakeBridge } from "../test/fakeBridge";
import { DatasetsGlossary, type DatasetSources } from "./DatasetsGlossary";
import { GlossaryPage, GlossaryTabDetails, GlossaryView } from "./GlossaryPage";

// Whole tabs render here; leave room for a busy machine.
vi.setConfig({ testTimeout: 20_000 });

function glossaryRouter(address: string) {
  const root = createRootRoute({ component: () => <Outlet /> });
  const glossary = createRoute({ getParentRoute: () => root, path: "/glossary", validateSearch: validateGlossarySearch, component: GlossaryPage });
  return createRouter({
    routeTree: root.addChildren([glossary]),
    history: createMemoryHistory({ initialEntries: [address] }),
    parseSearch: parsePlainSearch,
    stringifySearch: stringifyPlainSearch,
  });
}

async function openGlossary(address: string) {
  const router = glossaryRouter(address);
  render(
    <TooltipProvider>
      <RouterProvider router={router} />
    </TooltipProvider>,
  );
  await screen.findByRole("heading", { name: "Glossary" });
  return router;
}

const activeTab = () => screen.getAllByRole("tab").find((tab) => tab.getAttribute("data-state") === "active")?.textContent;
// A press on a tab, with the focus that comes with it.
const chooseTab = (label: string) => {
  const tab = screen.getByRole("tab", { name: label });
  fireEvent.mouseDown(tab, { button: 0 });
  fireEvent.focus(tab);
};

let file: Map<string, unknown>;
let bridge: FakeBridge;

beforeEach(() => {
  resetSettingsStoreForTests();
  const store = fakeStoreFile();
  file = store.state.file;
  bridge = installFakeBridge(store.answers);
});

afterEach(cleanup);

describe("the glossary's tab", () => {
  it("opens the address's tab without saving it, and saves a chosen tab while replacing the address", async () => {
    const router = await openGlossary("/glossary?tab=impact");
    expect(activeTab()).toBe("Impact");
    expect(screen.getByRole("heading", { name: "Impact" })).toBeTruthy();
    await settle();
    expect(file.has("glossaryTab")).toBe(false);
    expect(useSettingsStore.getState().glossaryTab).toBe("metrics");

    const entries = router.history.length;
    act(() => chooseTab("Agency"));
    await waitFor(() => expect(router.state.location.search).toEqual({ tab: "agency" }));
    expect(activeTab()).toBe("Agency");
    expect(router.history.length).toBe(entries);
    await settle();
    expect(file.get("glossaryTab")).toBe("agency");
    expect(bridge.calls("plugin:store|set").filter((args) => args.key === "glossaryTab")).toHaveLength(1);
  });

  it.each([
    ["an invalid tab", "/glossary?tab=nonsense"],
    ["no tab", "/glossary"],
  ])("falls back to the saved tab with %s", async (_name, address) => {
    useSettingsStore.setState({ glossaryTab: "datasets" });
    await openGlossary(address);
    expect(activeTab()).toBe("Datasets");
  });

  it.each(GlossaryTabs.map((tab) => [tab]))("shows the %s tab", (tab) => {
    render(
      <TooltipProvider>
        <GlossaryView tab={tab} onTabChange={() => {}} />
      </TooltipProvider>,
    );
    const title = tab === "rating" ? "Rating scale" : GlossaryTabDetails[tab].label;
    expect(screen.getByRole("heading", { name: title })).toBeTruthy();
    expect(document.querySelectorAll("[data-shot] > div > [role=tabpanel]")).toHaveLength(1);
  });
});

describe("the metrics tab", () => {
  const openModules = () => Array.from(document.querySelectorAll("[data-module][data-state=open]")).map((item) => item.getAttribute("data-module"));
  const toggle = (id: string) => fireEvent.click(document.querySelector(`[data-module="${id}"] button`)!);
  const search = (text: string) => fireEvent.change(screen.getByRole("searchbox"), { target: { value: text } });

  it("opens every matching module during a search, remembers closings per query and restores the own choice after", async () => {
    render(
      <TooltipProvider>
        <GlossaryView tab="metrics" onTabChange={() => {}} />
      </TooltipProvider>,
    );
    const player = groupsFor("player");
    expect(screen.getByText(`${player.reduce((n, g) => n + g.fields.length, 0)} player metrics`)).toBeTruthy();
    act(() => toggle("backboard"));
    expect(openModules()).toEqual(["backboard"]);

    act(() => search("supers"));
    await waitFor(() => expect(openModules()).toContain("boost"));
    const matching = openModules();
    expect(matching.length).toBeGreaterThan(1);
    expect(screen.getByText(/ player fields match across \d+ modules\./)).toBeTruthy();

    act(() => toggle("boost"));
    expect(openModules()).toEqual(matching.filter((id) => id !== "boost"));
    expect(openModules()).not.toContain("backboard");

    act(() => search("superso"));
    await waitFor(() => expect(openModules()).toContain("boost"));

    act(() => search(""));
    await waitFor(() => expect(openModules()).toEqual(["backboard"]));
  });

  it("says so when nothing matches, with the typed text", async () => {
    render(
      <TooltipProvider>
        <GlossaryView tab="metrics" onTabChange={() => {}} />
      </TooltipProvider>,
    );
    act(() => search("zzz<b>"));
    expect(await screen.findByText("No metrics match “zzz<b>”.")).toBeTruthy();
    expect(screen.getByText("0 player metrics")).toBeTruthy();
    expect(document.querySelector("main b, [role=tabpanel] b")).toBeNull();
  });

  it("switches between player and team metrics", async () => {
    render(
      <TooltipProvider>
        <GlossaryView tab="metrics" onTabChange={() => {}} />
      </TooltipProvider>,
    );
    act(() => void fireEvent.click(screen.getByRole("radio", { name: "Team metrics" })));
    const team = groupsFor("team");
    expect(screen.getByText(`${team.reduce((n, g) => n + g.fields.length, 0)} team metrics`)).toBeTruthy();
    expect(document.querySelectorAll("[data-module]")).toHaveLength(team.length);
  });
});

describe("the rating and fundamentals tabs", () => {
  it("shows category weights and fundamentals that no category scores", () => {
    render(
      <TooltipProvider>
        <GlossaryView tab="rating" onTabChange={() => {}} />
      </TooltipProvider>,
    );
    expect(document.querySelector("[data-category=threat] [data-weights]")?.textContent).toBe("Duel ×1.25, Doubles ×1, Standard ×0.75");
    expect(document.querySelector("[data-category=impact]")?.textContent).toContain("Players only");
    expect(document.querySelector("[data-category=defense]")?.textContent).toContain("Players and teams");
    cleanup();
    render(
      <TooltipProvider>
        <GlossaryView tab="fundamentals" onTabChange={() => {}} />
      </TooltipProvider>,
    );
    const rotation = document.querySelector("[data-fundamental=dynamicRotation]");
    expect(rotation?.querySelector("[data-rating]")?.textContent).toBe("Not scored");
    expect(rotation?.querySelector("[data-modes]")?.textContent).toBe("Doubles, Standard");
  });
});

describe("the datasets tab", () => {
  const mode = {
    mode: "1v1" as const, replays: 1500, ranked: 1400, private: 100, unrankedCount: 0,
    rankDistribution: { "Grand Champion II": 100, "Supersonic Legend": 900, "Grand Champion III": 500 },
    topPlayers: [], uniquePlayerCount: 0, dateRange: { oldest: null, newest: null }, averageDurationSeconds: 300, overtimeRate: 0,
  };
  const sources: DatasetSources = {
    summary: { totalReplays: 1500, modes: { "1v1": mode }, dateRange: { oldest: null, newest: null }, replaysPerMode: {}, topPlayers: [], uniquePlayerCount: 0 },
    correlations: { meta: { corpus: "c", modes: { "1v1": { linesRead: 4000 } }, totals: { linesRead: 4000 } }, buckets: {} },
    corpus: { from: "2024-01-01", to: "2024-06-30", ranks: ["Platinum I", "Champion I", "Supersonic Legend"] },
  };

  it("describes both sets from the tables, and leaves out what a table lacks", () => {
    render(<DatasetsGlossary sources={sources} />);
    expect(document.querySelector("[data-baseline]")?.textContent).toContain(`${(1500).toLocaleString()} replays, GC2 to SSL. Every`);
    expect(document.querySelector("[data-win-signal]")?.textContent).toContain(`${(4000).toLocaleString()} ranked replays spanning Platinum I to Supersonic Legend. It`);
    cleanup();
    const bare = { ...sources, summary: { ...sources.summary, modes: {} }, corpus: null };
    render(<DatasetsGlossary sources={bare} />);
    expect(document.querySelector("[data-baseline]")?.textContent).toContain(`${(1500).toLocaleString()} replays. Every`);
    expect(document.querySelector("[data-win-signal]")?.textContent).toContain(`${(4000).toLocaleString()} replays. It never`);
    expect(screen.getAllByText("Win signal").length).toBeGreaterThan(0);
    expect(screen.getByText("No reference sample for Duel yet.")).toBeTruthy();
    cleanup();
    // Replays without ranks are said to be unranked, and no rank is named.
    const unranked = { ...sources, summary: { ...sources.summary, totalReplays: 36, modes: { "1v1": { ...mode, replays: 36, ranked: 0, rankDistribution: {} } } } };
    render(<DatasetsGlossary sources={unranked} />);
    expect(document.querySelector("[data-baseline]")?.textContent).toContain("36 unranked replays. Every");
  });

  it("shows replay player names as plain text", () => {
    const hostile = "<img src=x onerror=alert(1)>";
    const withNames = { ...mode, topPlayers: [{ name: hostile, replays: 3 }, { name: "a.*b(c)?[d]+", replays: 2 }], uniquePlayerCount: 5 };
    render(<DatasetsGlossary sources={{ ...sources, summary: { ...sources.summary, modes: { "1v1": withNames } } }} />);
    expect(screen.getByText(`${hostile}, a.*b(c)?[d]+ and 3 more`)).toBeTruthy();
    expect(document.querySelector("img")).toBeNull();
  });
});
