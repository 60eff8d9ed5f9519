import { describe, expect, it } from "vitest";
import type { MetricsPayload } from "../lib/types";
import { findGroup } from "../rating/catalogue";
import { fundamentalPolarity } from "../rating/engine";
import { makePayload } from "../rating/testing/payloads";
import { IMPACT_ORDER, impactOf, referenceBand } from "../rating/reference";
import type { Kind } from "../rating/payload";
import { findOutliers } from "./outliers";

// The core fields judged in 3v3 that divide by the match's minutes: with a
// 60 s match their value is the compared value itself.
function judgedCoreFields(kind: Kind) {
  return findGroup(kind, "core")!.fields.flatMap((field) => {
    const band = referenceBand("3v3", kind, "core", field.key);
    const polarity = fundamentalPolarity(kind, "core", field.key, field.agency, "3v3");
    return band && field.norm.class === "perMinute" && polarity !== "neutral" ? [{ key: field.key, band, higher: polarity === "higherIsBetter" }] : [];
  });
}

type Placement = (f: ReturnType<typeof judgedCoreFields>[number]) => number;
const below = (f: { band: { p10: number } }) => f.band.p10 - 0.01;
const above = (f: { band: { p90: number } }) => f.band.p90 + 0.01;
const bad: Placement = (f) => (f.higher ? below(f) : above(f));
const good: Placement = (f) => (f.higher ? above(f) : below(f));
const atEdge: Placement = (f) => (f.higher ? f.band.p10 : f.band.p90);
const atOtherEdge: Placement = (f) => (f.higher ? f.band.p90 : f.band.p10);

function viewerPayload(kind: Kind, place: Placement): MetricsPayload {
  const core = Object.fromEntries(judgedCoreFields(kind).map((f) => [f.key, place(f)]));
  const players = [
    { id: "1", name: "Me", team: 0, ...(kind === "player" ? { stats: { core } } : {}) },
    { id: "2", name: "Them", team: 1 },
  ];
  return makePayload(players, kind === "team" ? { core: [core, {}] } : {}) as unknown as MetricsPayload;
}

describe("findOutliers", () => {
  it.each(["player", "team"] as const)("finds every judged %s stat past the range, in impact order", (kind) => {
    const fields = judgedCoreFields(kind);
    expect(fields.length).toBeGreaterThan(1);
    for (const [outliers, place] of [["flaws", bad], ["strengths", good]] as const) {
      const found = findOutliers(viewerPayload(kind, place), kind, "3v3", "Steam:1", outliers);
      expect(new Set(found.map((entry) => entry.fieldKey))).toEqual(new Set(fields.map((f) => f.key)));
      expect(found.every((entry) => entry.widgetId === null && entry.key === `core:${entry.fieldKey}`)).toBe(true);
      const ranks = found.map((entry) => {
        const impact = impactOf(kind, "core", entry.fieldKey, "3v3");
        return impact ? IMPACT_ORDER.indexOf(impact) : IMPACT_ORDER.length;
      });
      expect(ranks).toEqual([...ranks].sort((a, b) => a - b));
    }
  });

  it.each([
    ["a value on p10 or p90 is not a flaw", "flaws", atEdge],
    ["a value on p90 or p10 is not a strength", "strengths", atOtherEdge],
    ["bad values are not strengths", "strengths", bad],
    ["good values are not flaws", "flaws", good],
  ] as const)("compares strictly: %s", (_name, outliers, place) => {
    expect(findOutliers(viewerPayload("player", place), "player", "3v3", "Steam:1", outliers)).toEqual([]);
  });

  it.each([
    ["no viewer", "3v3", null],
    ["a viewer who did not play", "3v3", "Steam:9"],
    ["no mode, so no bands", null, "Steam:1"],
  ] as const)("finds nothing with %s", (_name, mode, viewer) => {
    expect(findOutliers(viewerPayload("player", bad), "player", mode, viewer, "flaws")).toEqual([]);
    expect(findOutliers(viewerPayload("team", bad), "team", mode, viewer, "flaws")).toEqual([]);
  });

  it("takes the viewer's team in team scope", () => {
    const payload = viewerPayload("team", bad);
    // The same viewer on the other team sees team one's empty record.
    const swapped = { ...payload, players: payload.players.map((p) => ({ ...p, team: p.team === 0 ? 1 : 0 })) };
    expect(findOutliers(payload, "team", "3v3", "Steam:1", "flaws").length).toBeGreaterThan(0);
    expect(findOutliers(swapped, "team", "3v3", "Steam:1", "flaws")).toEqual([]);
  });
});
