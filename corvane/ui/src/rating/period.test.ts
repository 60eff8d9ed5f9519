import { describe, expect, it } from "vitest";
import { parseDay, ratingPeriodLabel, ratingPeriodTest } from "./period";

const at = (day: string, hour = 12) => parseDay(day)! + hour * 3600_000;

describe("rating period", () => {
  it.each([
    [null, null, null, true],
    ["2023-09-06", null, null, false],
    ["2023-09-06", "2023-12-06", at("2023-09-06", 0), true],
    ["2023-09-06", "2023-12-06", at("2023-12-06", 0), false],
    ["2023-09-06", "2023-12-06", at("2023-12-05", 23), true],
    [null, "2023-12-06", at("2020-01-01"), true],
    ["junk", null, at("2023-12-01"), false],
    [null, "2023-02-30", at("2023-01-01"), false],
  ])("from %s until %s admits %s: %s", (from, until, time, ok) => {
    expect(ratingPeriodTest(from, until)(time)).toBe(ok);
  });

  it.each([
    ["2023-09-06", "2023-12-06", "Season 12"],
    ["2023-09-06", null, "Season 12 onwards"],
    ["2026-09-23", null, "Season 24"],
    ["2023-09-07", "2023-12-06", "7 Sept 2023 – 6 Dec 2023"],
    ["2023-09-07", null, "Since 7 Sept 2023"],
    [null, "2023-09-07", "Before 7 Sept 2023"],
    [null, null, "All time"],
    ["someday", null, "Since someday"],
  ])("label of %s – %s is %s", (from, until, label) => {
    expect(ratingPeriodLabel(from, until, "en-GB").replace("Sep ", "Sept ")).toBe(label);
  });
});
