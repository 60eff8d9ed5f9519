// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../rating/generated/bands", async () => (await import("../rating/testing/synthetic")).bandsModule);
vi.mock("../rating/generated/correlations", async () => (await import("../rating/testing/synthetic")).correlationsModule);
vi.mock("../rating/generated/calibration", async () => (await import("../rating/testing/synthetic")).calibrationModule);
vi.mock("../rating/generated/dataset", async () => (await import("../rating/testing/synthetic")).datasetModule);

// The insight-card frame as its props promise: the upper part opens the card.
vi.mock("../components/InsightCard", async () => {
  const actual = await vi.importActual<typeof import("../components/InsightCard")>("../components/InsightCard");
  return {
    ...actual,
    InsightCard: ({ label, onOpen, footer, children }: import("../components/InsightCard").InsightCardProps) => (
      <section>
        <div role={onOpen ? "button" : undefined} onClick={onOpen}>
          <h3>{label}</h3>
          {children}
        </div>
        {footer}
      </section>
    ),
  };
});

import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { TooltipProvider } from "../components/ui/tooltip";
import { installFakeBridge } from "../test/fakeBridge";
import { entryFixture, summaryPlayerFixture } from "../test/fixtures";
import type { RatingIndex, RatingInsight } from "../rating/ratingIndex";
import { QuantizationTables, quantizeFields } from "../rating/ratingRecords";
import { ratingIndexStore } from "../rating/ratingIndexInstance";
import { resetReplayStoreForTests, sortNewestFirst, toLibraryEntry, useReplayStore } from "../stores/replays";
import { resetSettingsStoreForTests, useSettingsStore } from "../stores/settings";
import { RatingPage } from "./RatingPage";
import { dotColour, trendPoints } from "./TrendCards";
import { buildPlayerGames } from "../rating/history";
import { ratedGames } from "../rating/summaries";

const ME = "Steam:1";
const me = (team: number) => summaryPlayerFixture({ name: "Me", team, platform: "OnlinePlatform_Steam", online_id: "1" });
const other = (n: number, team: number) => summaryPlayerFixture({ name: `P${n}`, team, platform: "OnlinePlatform_Steam", online_id: String(100 + n) });

// A replay of `size` a side on day `day`, the user on team 0; `won` decides the score.
function replay(id: string, size: 1 | 2 | 3, day: number, won: boolean | null = true) {
  const players = [me(0), ...Array.from({ length: size - 1 }, (_, i) => other(i, 0)), ...Array.from({ length: size }, (_, i) => other(10 + i, 1))];
  const [s0, s1] = won === null ? [1, 1] : won ? [2, 1] : [0, 3];
  return entryFixture(`/r/${id}.replay`, {
    id, date: `2024-03-${String(day).padStart(2, "0")} 12-00-00`, players, team0_score: s0, team1_score: s1,
    winning_team: won === null ? null : won ? 0 : 1, map_name: "stadium_p",
  });
}

function setLibrary(entries: ReturnType<typeof replay>[], ratings: RatingIndex) {
  useReplayStore.setState({ replays: sortNewestFirst(entries.map(toLibraryEntry)) });
  ratingIndexStore.ratings = ratings;
}

const rated = (rating: number, insight?: RatingInsight) => ({ [ME]: { rating, lowConfidence: false, ...(insight ? { insight } : {}) } });
const insight = (over: Partial<RatingInsight> = {}): RatingInsight => ({ categories: {}, playmaker: false, deciding: null, strength: null, flaw: null, fields: [], ...over });

// n rated replays of a mode, one a day.
function series(prefix: string, size: 1 | 2 | 3, n: number, rating = (i: number) => 1 + i / 100) {
  const entries = Array.from({ length: n }, (_, i) => replay(`${prefix}${i}`, size, i + 1));
  const ratings = Object.fromEntries(entries.map((e, i) => [e.meta!.id, rated(rating(i))]));
  return { entries, ratings };
}

const renderPage = () => render(<TooltipProvider><RatingPage /></TooltipProvider>);

beforeEach(() => {
  installFakeBridge({ cached_metrics_ids: () => [] });
  resetReplayStoreForTests();
  resetSettingsStoreForTests();
  useSettingsStore.setState({ selectedUserKey: ME });
  vi.stubGlobal("requestAnimationFrame", (f: FrameRequestCallback) => setTimeout(() => f(0), 0));
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  ratingIndexStore.ratings = {};
});

// Whole pages render slowly on a busy machine; the limit only guards against a hang.
describe("the rating page", () => {
  it("shows only the empty-library card when no replay has a summary", () => {
    useReplayStore.setState({ replays: [toLibraryEntry(entryFixture("/r/bad.replay", null))] });
    renderPage();
    expect(screen.queryByText("Computed replays")).toBeNull();
    expect(document.body.textContent).toContain("No replays found in your replay folder yet.");
  });

  it("asks to pick a player when nobody is chosen", () => {
    setLibrary([replay("a", 2, 1)], {});
    useSettingsStore.setState({ selectedUserKey: null });
    renderPage();
    expect(screen.getAllByText("Pick who you are in the header to see your stats.").length).toBeGreaterThanOrEqual(5);
    expect(screen.queryByText("Fundamental Breakdown")).toBeNull();
  });

  it("opens on the mode the player plays before any game is rated, and on the earlier mode when two modes tie", () => {
    setLibrary([replay("a", 3, 1), replay("b", 3, 2), replay("c", 2, 3)], {});
    const first = renderPage();
    expect(screen.getByText("Rating trend Standard")).toBeTruthy();
    expect(screen.getByText("No rated Standard games yet. Compute advanced stats to see your trend.")).toBeTruthy();
    expect(screen.getByText("Compute 3 more")).toBeTruthy();
    first.unmount();

    setLibrary([replay("a", 2, 1), replay("b", 3, 2)], {});
    const { unmount } = renderPage();
    expect(screen.getByText("Rating trend Doubles")).toBeTruthy();
    unmount();

    const duo = series("d", 2, 2);
    const trio = series("t", 3, 2);
    setLibrary([...duo.entries, ...trio.entries], { ...duo.ratings, ...trio.ratings });
    renderPage();
    expect(screen.getByText("Rating trend Doubles")).toBeTruthy();
    fireEvent.click(screen.getByText("Overall Standard"));
    expect(screen.getByText("Rating trend Standard")).toBeTruthy();
    expect(document.querySelector("[data-mode-card='3v3']")?.getAttribute("aria-pressed")).toBe("true");
  });

  it.each([
    [10, false],
    [11, true],
  ])("with %i rated games the last-10 change is shown: %s", (n, shown) => {
    // The last ten average 1.10 against an overall average that the first games pull down.
    const { entries, ratings } = series("d", 2, n, (i) => (i < n - 10 ? 0.5 : 1.1));
    setLibrary(entries, ratings);
    renderPage();
    const change = screen.queryByTestId("recent-2v2");
    expect(change !== null).toBe(shown);
    if (change) expect(change.textContent).toBe("+5last 10");
    expect(screen.getByTestId("accuracy-2v2").textContent).toBe(`${n}/${n}`);
  });

  it("names the loss's deciding category and leaves an undecided game out", () => {
    const entries = [replay("w", 2, 1, true), replay("l", 2, 2, false), replay("n", 2, 3, null)];
    setLibrary(entries, {
      w: rated(1.2, insight({ playmaker: true, deciding: { categoryId: "duel", won: true }, categories: { duel: 1.3 } })),
      l: rated(0.8, insight({ deciding: { categoryId: "threat", won: false } })),
      n: rated(1.0, insight({ deciding: { categoryId: "control", won: null } })),
    });
    renderPage();
    const text = document.querySelector("[data-shot=rating-insights]")!.textContent!;
    expect(text).toContain("Lost it in");
    expect(text).toContain("1 of 1 loss");
    expect(text).toContain("Won it in Duels 1 of 1 win");
    expect(text).not.toContain("Control");
    expect(text).toContain("1× top rated");
    expect(text).toContain("33% of games");
    expect(text).toContain("No recurring flaw so far.");
  });

  it("opens one breakdown row at a time, from the table or from an insight card", async () => {
    const table = QuantizationTables["2v2"];
    const fields = quantizeFields("2v2", Object.fromEntries(table.map((e) => [e.ref, e.median])));
    const entries = [replay("a", 2, 1), replay("b", 2, 2, false)];
    setLibrary(entries, {
      a: rated(1.1, insight({ fields, strength: "neverEmpty" })),
      b: rated(0.9, insight({ fields, strength: "neverEmpty" })),
    });
    renderPage();
    const rows = [...document.querySelectorAll("tr[data-row]")];
    expect(rows.length).toBeGreaterThan(1);
    const [first, second] = rows.map((r) => r.querySelector("button")!);
    fireEvent.click(first!);
    expect(first!.getAttribute("aria-expanded")).toBe("true");
    const fieldRows = document.querySelectorAll("tr[data-field-row]").length;
    expect(fieldRows).toBeGreaterThan(0);
    fireEvent.click(second!);
    expect([first!.getAttribute("aria-expanded"), second!.getAttribute("aria-expanded")]).toEqual(["false", "true"]);
    fireEvent.click(second!);
    expect(document.querySelectorAll("tr[data-field-row]").length).toBe(0);

    const scrolled = vi.fn();
    const target = document.getElementById("fundamental-neverEmpty");
    expect(target).not.toBeNull();
    target!.scrollIntoView = scrolled;
    fireEvent.click(screen.getByText("Your strength in 2 of 2 games"));
    await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
    expect(document.querySelector("#fundamental-neverEmpty button")?.getAttribute("aria-expanded")).toBe("true");
    expect(scrolled).toHaveBeenCalledWith({ behavior: "smooth", block: "start" });
  });

  it("draws the trend of a mode with its rolling average, a muted dot for an undecided game", () => {
    const entries = [replay("w", 2, 1, true), replay("l", 2, 2, false), replay("n", 2, 3, null), replay("x", 3, 4)];
    const ratings = { w: rated(1.2), l: rated(0.8), n: rated(1.0), x: rated(1.5) };
    const games = ratedGames(buildPlayerGames(entries.map(toLibraryEntry), ME), ME, ratings, null, null);
    const points = trendPoints(games, "2v2");
    expect(points.map((p) => [p.game.id, p.rating, p.rolling])).toEqual([["w", 1.2, 1.2], ["l", 0.8, 1], ["n", 1, 1]]);
    expect(points.map(dotColour)).toEqual(["var(--color-emerald-500)", "var(--color-rose-500)", "var(--muted-foreground)"]);
  });
});
