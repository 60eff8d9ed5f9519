import { describe, expect, it } from "vitest";
import { accuracyBasis, accuracyLevel, accuracyRangeText, bySideDescending, gaugePercent, recentChange, trendAxis, verdictOf } from "./levels";

describe("accuracy levels", () => {
  it.each([
    [0, undefined, "Based on 0 games rated in 2v2, 1 game more for low."],
    [1, "Low", "Based on 1 game rated in 2v2, 49 games more for medium."],
    [49, "Low", "Based on 49 games rated in 2v2, 1 game more for medium."],
    [50, "Medium", "Based on 50 games rated in 2v2, 50 games more for high."],
    [99, "Medium", "Based on 99 games rated in 2v2, 1 game more for high."],
    [100, "High", "Based on 100 games rated in 2v2."],
    [340, "High", "Based on 340 games rated in 2v2."],
  ])("%i rated games: level %s, %s", (rated, label, basis) => {
    expect(accuracyLevel(rated)?.label).toBe(label);
    expect(accuracyBasis("2v2", rated)).toBe(basis);
  });

  it("writes the ranges of the levels", () => {
    expect([0, 1, 2].map(accuracyRangeText)).toEqual(["1–49", "50–99", "100+"]);
  });
});

describe("verdicts and the gauge's text", () => {
  it.each([
    [0, "Well below reference"],
    [15.9, "Well below reference"],
    [16, "Below reference"],
    [38.2, "Below reference"],
    [38.3, "Reference level"],
    [50, "Reference level"],
    [null, "Reference level"],
    [61.7, "Reference level"],
    [61.8, "Above reference"],
    [84, "Above reference"],
    [84.1, "Well above reference"],
    [100, "Well above reference"],
  ])("a share of %s reads %s", (share, label) => {
    expect(verdictOf(share).label).toBe(label);
  });

  it.each([
    [0.4, "1%"],
    [0, "1%"],
    [50.5, "51%"],
    [99.4, "99%"],
    [99.6, "99%"],
    [100, "99%"],
  ])("a share of %s is written %s", (share, text) => {
    expect(gaugePercent(share)).toBe(text);
  });
});

describe("trend axis", () => {
  it("keeps the one-deviation band in view with 5% room and tenth ticks", () => {
    const { domain, ticks } = trendAxis([0.9, 1.0, 1.12, 0.86]);
    expect(domain[0]).toBeCloseTo(0.835, 12);
    expect(domain[1]).toBeCloseTo(1.165, 12);
    expect(ticks).toEqual([0.9, 1, 1.1]);
  });

  it("widens to values outside the band and never drifts off the tenths", () => {
    const { domain, ticks } = trendAxis([0.6, 1.31]);
    expect(domain[0]).toBeCloseTo(0.6 - 0.0355, 12);
    expect(domain[1]).toBeCloseTo(1.31 + 0.0355, 12);
    expect(ticks).toEqual([0.6, 0.7, 0.8, 0.9, 1, 1.1, 1.2, 1.3]);
  });

  it("pads a flat range by 0.01", () => {
    expect(trendAxis([1], [1, 1]).domain).toEqual([0.99, 1.01]);
  });
});

describe("page rules", () => {
  it.each([
    [1.06, 1.0, "+6", "up", "up"],
    [0.95, 1.0, "-5", "down", "down"],
    [1.004, 1.0, "0", "flat", "up"],
  ])("recent %s against %s shows %s", (recent, average, text, tone, arrow) => {
    expect(recentChange(recent, average)).toEqual({ text, tone, arrow });
  });

  it("orders breakdown rows by the chosen side, a missing share last, ties in place", () => {
    const rows = [
      { id: "a", all: 40, wins: null, losses: 10 },
      { id: "b", all: 70, wins: 0, losses: 10 },
      { id: "c", all: 40, wins: 55, losses: null },
    ];
    expect(bySideDescending(rows, "all").map((r) => r.id)).toEqual(["b", "a", "c"]);
    expect(bySideDescending(rows, "wins").map((r) => r.id)).toEqual(["c", "b", "a"]);
    expect(bySideDescending(rows, "losses").map((r) => r.id)).toEqual(["a", "b", "c"]);
  });
});
