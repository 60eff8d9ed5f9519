import { describe, expect, it } from "vitest";
import { parseDay } from "../rating/period";
import { chooseAllTime, chooseSeason, chooseSeasonOnly, listedSeasons, pickDay, type PeriodSettings } from "./periodChoices";

const period = (over: Partial<PeriodSettings> = {}): PeriodSettings => ({ ratingFromDate: null, ratingUntilDate: null, ratingSeasonOnly: false, ...over });
const apply = (p: PeriodSettings, change: Partial<PeriodSettings>) => ({ ...p, ...change });

describe("rating period choices", () => {
  it("lists only the seasons that have started, newest first", () => {
    const before = listedSeasons(new Date(parseDay("2024-06-04")! + 23 * 3600_000));
    expect(before.map((s) => s.season).slice(0, 2)).toEqual([14, 13]);
    expect(before.at(-1)?.season).toBe(1);
    expect(listedSeasons(new Date(parseDay("2024-06-05")!))[0]?.season).toBe(15);
    expect(listedSeasons(new Date(parseDay("2020-09-22")!))).toEqual([]);
  });

  it.each([
    ["Only season on a season start bounds it by the next start", period({ ratingFromDate: "2023-09-06" }), true, { ratingSeasonOnly: true, ratingFromDate: "2023-09-06", ratingUntilDate: "2023-12-06" }],
    ["Since season on a season start opens the end", period({ ratingFromDate: "2023-09-06", ratingUntilDate: "2023-12-06", ratingSeasonOnly: true }), false, { ratingSeasonOnly: false, ratingFromDate: "2023-09-06", ratingUntilDate: null }],
    ["Only season on the last season has no end", period({ ratingFromDate: "2026-09-23" }), true, { ratingSeasonOnly: true, ratingFromDate: "2026-09-23", ratingUntilDate: null }],
    ["a from-date that is no season start keeps the bounds", period({ ratingFromDate: "2023-10-01" }), true, { ratingSeasonOnly: true }],
    ["pressing the active item changes nothing", period({ ratingFromDate: "2023-09-06", ratingSeasonOnly: true }), true, {}],
  ])("%s", (_, current, only, change) => {
    expect(chooseSeasonOnly(current, only)).toEqual(change);
  });

  it("a season follows the Only-season switch, a calendar day turns it off, and switching it on again bounds the next season", () => {
    let p = period({ ratingSeasonOnly: true });
    p = apply(p, chooseSeason(p, 12));
    expect([p.ratingFromDate, p.ratingUntilDate]).toEqual(["2023-09-06", "2023-12-06"]);
    p = apply(p, pickDay(new Date(parseDay("2024-01-15")!)));
    expect(p).toEqual({ ratingFromDate: "2024-01-15", ratingUntilDate: null, ratingSeasonOnly: false });
    p = apply(p, chooseSeasonOnly(p, true));
    expect(p).toEqual({ ratingFromDate: "2024-01-15", ratingUntilDate: null, ratingSeasonOnly: true });
    p = apply(p, chooseSeason(p, 13));
    expect([p.ratingFromDate, p.ratingUntilDate]).toEqual(["2023-12-06", "2024-03-06"]);
    p = apply(p, chooseSeason({ ...p, ratingSeasonOnly: false }, 13));
    expect(p.ratingUntilDate).toBeNull();
  });

  it("all time and un-picking the day clear both bounds and leave the switch", () => {
    expect(chooseAllTime()).toEqual({ ratingFromDate: null, ratingUntilDate: null });
    expect(pickDay(undefined)).toEqual({ ratingFromDate: null, ratingUntilDate: null });
    expect(chooseSeason(period(), 99)).toEqual({});
  });
});
