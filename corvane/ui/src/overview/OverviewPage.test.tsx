// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { TooltipProvider } from "../components/ui/tooltip";
import { installReplayOpener } from "../lib/navigation";
import type { ReplaySummaryPlayer } from "../lib/types";
import { ratingIndexStore } from "../rating/ratingIndexInstance";
import { resetReplayStoreForTests, toLibraryEntry, useReplayStore } from "../stores/replays";
import { resetSettingsStoreForTests, useSettingsStore } from "../stores/settings";
import { entryFixture, summaryPlayerFixture } from "../test/fixtures";
import { GameLine } from "./GameLine";
import { OverviewPage } from "./OverviewPage";

const ME = "Steam:1";
const steam = (id: number, name: string, team: number, fields: Partial<ReplaySummaryPlayer> = {}) =>
  summaryPlayerFixture({ name, team, platform: "OnlinePlatform_Steam", online_id: String(id), score: 100, goals: 0, assists: 0, saves: 0, shots: 0, ...fields });

interface GameSpec {
  result?: "W" | "L" | null;
  date?: string | null;
  teamSize?: number;
  map?: string | null;
  me?: Partial<ReplaySummaryPlayer>;
  withMe?: boolean;
}

// A replay of the user on team 0 with one teammate per extra seat.
function replay(n: number, { result = "W", date = null, teamSize = 2, map = "Mannfield", me = {}, withMe = true }: GameSpec = {}) {
  const players = [
    ...(withMe ? [steam(1, "Me", 0, me)] : [steam(90, "Stranger", 0)]),
    ...Array.from({ length: teamSize - 1 }, (_, i) => steam(10 + i, `Mate${i + 1}`, 0)),
    ...Array.from({ length: teamSize }, (_, i) => steam(50 + i, `Opp${i + 1}`, 1)),
  ];
  const scores = result === "W" ? [3, 1] : result === "L" ? [0, 2] : [1, 1];
  return entryFixture(`/r/${String(n).padStart(3, "0")}.replay`, {
    id: `g${n}`, date, map_name: map, team0_score: scores[0]!, team1_score: scores[1]!,
    winning_team: result === "W" ? 0 : result === "L" ? 1 : null, total_seconds_played: 300, players,
  });
}

const day = (d: number, hour = 20, minute = 0) => `2024-05-${String(d).padStart(2, "0")} ${String(hour).padStart(2, "0")}-${String(minute).padStart(2, "0")}-00`;

function show(entries: ReturnType<typeof replay>[], userKey: string | null = ME) {
  act(() => {
    useReplayStore.setState({ replays: entries.map(toLibraryEntry) });
    useSettingsStore.setState({ selectedUserKey: userKey });
  });
  return render(
    <TooltipProvider>
      <OverviewPage />
    </TooltipProvider>,
  );
}

const card = (title: string) => within(document.querySelector(`[data-card="${title}"]`) as HTMLElement);

const opened: string[] = [];

beforeEach(() => {
  resetReplayStoreForTests();
  resetSettingsStoreForTests();
  ratingIndexStore.ratings = {};
  opened.length = 0;
  installReplayOpener((path) => opened.push(path));
});

afterEach(cleanup);

describe("the overview page", () => {
  it("shows the empty-library card when no replay could be read", () => {
    show([entryFixture("/r/a.replay", null), entryFixture("/r/b.replay", null)]);
    expect(screen.getByText(/No replays found in your replay folder yet\./)).toBeTruthy();
    expect(screen.queryByText("Record")).toBeNull();
  });

  it("asks to pick a player in every card when nobody is selected", () => {
    show([replay(1)], null);
    expect(screen.getAllByText("Pick who you are in the header to see your stats.")).toHaveLength(7);
  });

  it("shows each card's empty state for a player without games", () => {
    show([replay(1, { withMe: false, teamSize: 3, date: day(1) })]);
    expect(card("Recent form").getByText("No games yet.")).toBeTruthy();
    expect(card("Last session").getByText("No games yet.")).toBeTruthy();
    expect(card("Homies").getByText("No games with a teammate yet.")).toBeTruthy();
    const record = card("Record");
    expect(record.getByText("0", { selector: "[data-big-number] *" })).toBeTruthy();
    expect(record.queryByText(/% won/)).toBeNull();
    expect(record.getAllByText("(–/g)")).toHaveLength(5);
    expect(card("Replays").getByText("/ 1 in library")).toBeTruthy();
    expect(card("Replays").queryByText("First game")).toBeNull();
    const playlists = card("Playlists");
    expect(playlists.getAllByText(/ · 0%$/).map((e) => e.textContent)).toEqual(["Duel · 0%", "Doubles · 0%", "Standard · 0%"]);
    expect(playlists.queryByText(/Favourite map/)).toBeNull();
  });

  it("shows a streak longer than the strip in full while the strip holds 20 games", () => {
    const entries = [replay(0, { result: "L", date: day(1, 10) }), ...Array.from({ length: 23 }, (_, i) => replay(i + 1, { date: day(2 + i) }))];
    show(entries);
    const form = card("Recent form");
    expect(form.getByText("W23")).toBeTruthy();
    expect(form.getByText("streak · 20-0 last 20")).toBeTruthy();
    const strip = document.querySelector("[data-form-strip]")!;
    expect(strip.querySelectorAll("button")).toHaveLength(20);
    expect(strip.querySelectorAll("[data-empty-slot]")).toHaveLength(0);
  });

  it("pads a short window with empty slots, leaves undecided games faint and opens a game from its slot", () => {
    show([
      replay(1, { result: "W", date: day(1) }),
      replay(2, { result: null, date: day(2), map: null }),
      replay(3, { result: "L", date: day(3), me: { goals: 2 } }),
    ]);
    const strip = document.querySelector("[data-form-strip]")!;
    expect(strip.querySelectorAll("[data-empty-slot]")).toHaveLength(17);
    expect([...strip.querySelectorAll("button")].map((b) => b.getAttribute("data-result"))).toEqual(["W", "", "L"]);
    fireEvent.click(screen.getByRole("button", { name: "Open replay" }));
    expect(opened).toEqual(["/r/002.replay"]);
    expect(card("Recent form").getByText("L1")).toBeTruthy();
    expect(card("Recent form").getByText("streak · 1-1 last 3")).toBeTruthy();
    // The undecided game counts in neither column of the record.
    expect(card("Record").getByText(/· 50% won/)).toBeTruthy();
  });

  it("adds an N/A row to the playlists for a 4v4 and names the favourite map", () => {
    show([
      replay(1, { teamSize: 4, date: day(1), map: "Wasteland" }),
      replay(2, { teamSize: 2, date: day(2), map: "Mannfield" }),
      replay(3, { teamSize: 2, date: day(3), map: "Mannfield" }),
    ]);
    const details = card("Playlists").getAllByText(/ · \d+%$/).map((e) => e.textContent);
    expect(details).toEqual(["Duel · 0%", "Doubles · 67%", "Standard · 0%", "N/A · 33%"]);
    expect(document.querySelector("[data-favourite-map]")?.textContent).toBe("Favourite map - Mannfield (2 games)");
  });

  it("shows the teammate played with most in large type, then the next ones in lines", () => {
    show([
      replay(1, { teamSize: 2, date: day(1) }),
      replay(2, { teamSize: 3, date: day(2) }),
      replay(3, { teamSize: 3, date: day(3), result: "L" }),
    ]);
    // Mate1 plays all three, Mate2 the two 3v3s.
    const homies = card("Homies");
    expect(homies.getByText("Mate1")).toBeTruthy();
    expect(homies.getByText(/^3 games together - last/)).toBeTruthy();
    expect(homies.getByText("2-1 (67%)")).toBeTruthy();
    expect(homies.getByText("2 games · 1-1")).toBeTruthy();
  });

  it("sets the session's rating against the usual one per mode", () => {
    ratingIndexStore.ratings = {
      g1: { [ME]: { rating: 0.8, lowConfidence: false } },
      g2: { [ME]: { rating: 1.2, lowConfidence: false } },
      g3: { [ME]: { rating: 1.0, lowConfidence: false } },
    };
    show([replay(1, { date: day(1) }), replay(2, { date: day(9, 20, 0) }), replay(3, { date: day(9, 20, 40), result: "L" })]);
    const session = card("Last session");
    expect(session.getByText(/^2 games · 10m ·$/)).toBeTruthy();
    const doubles = document.querySelector("[data-session-mode='2v2']") as HTMLElement;
    expect(within(doubles).getByText("Doubles")).toBeTruthy();
    expect(within(doubles).getByText("110")).toBeTruthy();
    const change = doubles.querySelector("[data-rating-change]") as HTMLElement;
    expect(change.textContent).toBe("▲10");
    fireEvent.focus(change);
    expect(screen.getAllByText("vs your Doubles average of 100").length).toBeGreaterThan(0);
    expect(document.querySelector("[data-session-mode='1v1']")).toBeNull();
  });

  it.each([
    ["below the usual", 1.1, 0.9, "▼10"],
    ["above it", 0.9, 1.0, "▲5"],
    ["level with it", null, 1.0, "±0"],
  ])("writes a session %s with its arrow", (_name, older, latest, text) => {
    ratingIndexStore.ratings = {
      ...(older === null ? {} : { g1: { [ME]: { rating: older, lowConfidence: false } } }),
      g2: { [ME]: { rating: latest, lowConfidence: false } },
    };
    // The last session is the latest game alone; the usual average spans both.
    show([replay(1, { date: day(1) }), replay(2, { date: day(5) })]);
    expect(document.querySelector("[data-session-mode='2v2'] [data-rating-change]")?.textContent).toBe(text);
  });
});

describe("GameLine", () => {
  it.each([
    ["a win", { ownScore: 3, opponentScore: 1, result: "W" as const, map: "Mannfield" }, "3-1", "text-emerald-500", "Mannfield"],
    ["a loss", { ownScore: 0, opponentScore: 2, result: "L" as const, map: null }, "0-2", "text-rose-500", "Unknown map"],
    ["no winner", { ownScore: 1, opponentScore: 1, result: null, map: "Wasteland" }, "1-1", null, "Wasteland"],
    ["no team", { ownScore: null, opponentScore: null, result: null, map: null }, null, null, "Unknown map"],
  ])("writes %s", (_name, fields, score, tone, map) => {
    const { container } = render(<GameLine game={{ ...fields, date: null }} />);
    const bold = container.querySelector("b");
    expect(bold?.textContent ?? null).toBe(score);
    const toneOf = (element: Element | null) => ["text-emerald-500", "text-rose-500"].find((c) => element?.className.includes(c)) ?? null;
    expect(toneOf(bold)).toBe(tone);
    expect(screen.getByText(map)).toBeTruthy();
    expect(screen.getByText("unknown")).toBeTruthy();
  });
});
