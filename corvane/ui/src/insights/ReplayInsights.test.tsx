// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { TooltipProvider } from "../components/ui/tooltip";
import type { MetricsPayload } from "../lib/types";
import type { CategoryRating, SubjectRating } from "../rating/engine";
import { FUNDAMENTALS } from "../rating/fundamentals";
import type { FieldScore, PlayerRatingEntry } from "../rating/judgements";
import { unitBand } from "../rating/testing/synthetic";
import { resetSettingsStoreForTests, useSettingsStore } from "../stores/settings";
import { installFakeBridge } from "../test/fakeBridge";
import { summaryFixture } from "../test/fixtures";
import type { ReplayInsightRecord } from "./buildReplayInsights";
import { comparisonParts, ReplayInsights, type ReplayInsightsProps } from "./ReplayInsights";
import { makePayload } from "../rating/testing/payloads";
import { referencePercentileText } from "./referencePercentile";

const category = (categoryId: CategoryRating["categoryId"], rating: number): CategoryRating =>
  ({ categoryId, label: categoryId === "duel" ? "Duels" : "Threat", rating, rawZ: 0, resolved: 2, uncalibrated: false, lowConfidence: false });
const rated = (rating: number): SubjectRating => ({ rating, rawZ: 0, categories: [category("threat", rating)], uncalibrated: false, lowConfidence: false });
const entry = (key: string, name: string, team: number, rating: number): PlayerRatingEntry => ({ networkKey: key, headerKey: key, name, team, rating: rated(rating) });
const field: FieldScore = { statId: "core", fieldKey: "goals", value: 1, band: unitBand(), z: -1.2, polarity: "higherIsBetter" };
const fundamental = FUNDAMENTALS[0]!;
// A minute of play with both sides: a match that can be judged.
const payload = makePayload([
  { id: "1", name: "Me", team: 0 },
  { id: "2", name: "Ann", team: 0 },
  { id: "3", name: "Bob", team: 1 },
]) as unknown as MetricsPayload;

function record(changes: Partial<ReplayInsightRecord> = {}): ReplayInsightRecord {
  return {
    scope: "player", viewerKey: "Steam:1", viewerTeam: 0, flawCount: 1, strengthCount: 2,
    top: { name: "Ann", team: 0, headerKey: "Steam:2", rating: rated(1.004) },
    subject: { kind: "player", playerKey: "Steam:1" }, subjectLabel: "You",
    deciding: { pick: { categoryId: "duel", label: "Duels", mine: category("duel", 1.1), theirs: category("duel", 0.9), won: null }, mine: { name: "You", team: 0 }, theirs: { name: "Bob", team: 1 } },
    leak: { principle: fundamental, field, severity: "major" },
    strength: { principle: fundamental, z: 0.5, resolved: 2, fields: [field], worst: field, best: field },
    ...changes,
  };
}

const actions = { onOpenCategory: vi.fn(), onOpenFundamental: vi.fn(), onOpenList: vi.fn() };

function renderInsights(props: Partial<ReplayInsightsProps> = {}) {
  const ratings = new Map([["Steam:1", entry("Steam:1", "Me", 0, 1.001)], ["Steam:2", entry("Steam:2", "Ann", 0, 1.004)]]);
  return render(
    <TooltipProvider>
      <ReplayInsights payload={payload} loading={false} summary={summaryFixture({ id: "g" })} mode="2v2" scope="player" playerRatings={ratings} insights={record()} {...actions} {...props} />
    </TooltipProvider>,
  );
}

beforeEach(() => {
  installFakeBridge({});
  resetSettingsStoreForTests();
  useSettingsStore.setState({ selectedUserKey: "Steam:1" });
  vi.clearAllMocks();
});
afterEach(cleanup);

describe("the reference percentile text", () => {
  it.each([
    [99.7, "better than 99% of the reference"],
    [0.2, "worse than 99% of the reference"],
    [50, "better than 50% of the reference"],
    [49.6, "worse than 50% of the reference"],
    [73.4, "better than 73% of the reference"],
  ])("%s reads %s", (percentile, text) => {
    expect(referencePercentileText(percentile)).toBe(text);
  });
});

describe("the viewer comparison", () => {
  it.each([
    ["the same shown number is level", 100, 100, null, false, { behind: "You 100, level with the playmaker", gap: null }],
    ["a lower one is behind", 95, 102, null, false, { behind: "You 95, 7 behind", gap: null }],
    ["the top viewer compares with the own average only", 110, 110, 104, true, { behind: null, gap: 6 }],
    ["both parts", 90, 100, 95, false, { behind: "You 90, 10 behind", gap: -5 }],
  ] as const)("%s", (_name, own, top, average, viewerIsTop, expected) => {
    expect(comparisonParts(own, top, average, viewerIsTop)).toMatchObject(expected);
  });

  it("is nothing for the top viewer without an average", () => {
    expect(comparisonParts(110, 110, null, true)).toBeNull();
  });

  it("reads level with the playmaker when 1.001 and 1.004 both show 100", () => {
    renderInsights();
    expect(screen.getByText("You 100, level with the playmaker")).toBeTruthy();
  });
});

describe("the insight cards", () => {
  it("shows four placeholders while loading and nothing after a failed load", () => {
    const { container } = renderInsights({ payload: null, loading: true });
    expect(container.querySelectorAll("[aria-busy=true]")).toHaveLength(4);
    cleanup();
    const failed = renderInsights({ payload: null, loading: false });
    expect(failed.container.querySelector("[data-shot=detail-insights]")).toBeNull();
  });

  it("counts one flaw and two strengths in the footers, which open the lists", () => {
    renderInsights();
    fireEvent.click(screen.getByText("See all 1 flaw"));
    fireEvent.click(screen.getByText("See all 2 strengths"));
    expect(actions.onOpenList.mock.calls).toEqual([["flaws", "player"], ["strengths", "player"]]);
  });

  it("marks the viewer as the top player with (you) and a top team as (yours)", () => {
    renderInsights({ insights: record({ top: { name: "Me", team: 0, headerKey: "Steam:1", rating: rated(1.001) } }) });
    expect(screen.getByText("(you)", { exact: false })).toBeTruthy();
    cleanup();
    renderInsights({ scope: "team", insights: record({ scope: "team", top: { name: "Blue", team: 0, headerKey: null, rating: rated(1.1) } }) });
    expect(screen.getByText("(yours)", { exact: false })).toBeTruthy();
  });

  it.each([
    [null, "Biggest gap"],
    [true, "Won it in"],
    [false, "Lost it in"],
  ] as const)("labels the deciding card of a result %s as %s, with the sides' names", (won, label) => {
    const base = record();
    renderInsights({ insights: record({ deciding: { ...base.deciding!, pick: { ...base.deciding!.pick!, won } } }) });
    expect(screen.getByText(label)).toBeTruthy();
    expect(screen.getByText("Bob")).toBeTruthy();
  });

  it("asks the user to pick themselves without a subject, in the player scope", () => {
    renderInsights({ insights: record({ subject: null, deciding: null, leak: null, strength: null, top: null }) });
    expect(screen.getAllByText("Pick yourself in the player list to see this.")).toHaveLength(3);
    expect(screen.getByText("No player could be fully rated this game.")).toBeTruthy();
  });

  it("says no category separated the sides in the team scope without a side", () => {
    renderInsights({ scope: "team", insights: record({ scope: "team", subject: null, deciding: null, leak: null, strength: null, top: null }) });
    expect(screen.getByText("No category separated the two sides.")).toBeTruthy();
    expect(screen.getAllByText("Pick yourself in the player list to see this.")).toHaveLength(2);
    expect(screen.getByText("Neither team could be fully rated.")).toBeTruthy();
  });
});
