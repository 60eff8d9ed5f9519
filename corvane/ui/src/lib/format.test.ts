import { describe, expect, it } from "vitest";
import {
  countOf, formatBytes, formatClock, formatDistance, formatDay, formatMode, formatNumber, formatPlayTime, formatSpeed,
  gameLength, isOvertime, localDateTime, mapDisplayName, modeLabel, modeOfTeamSize, modeRank, parseDay,
  parseReplayDate, relativeTime, replayDisplayName, replayFileName, replayWinner, statBoost, statFixed2,
  replayLength, sharedDecimals, teamSizeOf, topTeamScore, userResult,
} from "./format";
import { summaryFixture as formatTestSummary, summaryPlayerFixture as formatTestPlayer } from "../test/fixtures";

const n = (value: number, digits = 0) => value.toLocaleString(undefined, { maximumFractionDigits: digits });

describe("number formatting", () => {
  it.each([
    ["clock 9.994", formatClock(9.994), "9.99 s"],
    ["clock 9.999", formatClock(9.999), "10.00 s"],
    ["clock 10.4", formatClock(10.4), "0:10"],
    ["clock 65.4", formatClock(65.4), "1:05"],
    ["clock -1", formatClock(-1), "0:00"],
    ["clock NaN", formatClock(Number.NaN), "0:00"],
    ["clock form below 10", formatClock(2.74, "clock"), "0:03"],
    ["play time 29", formatPlayTime(29), "0m"],
    ["play time 89", formatPlayTime(89), "1m"],
    ["play time 3600", formatPlayTime(3600), "1h 0m"],
    ["play time 0", formatPlayTime(0), "0m"],
    ["bytes 1023", formatBytes(1023), "1023 B"],
    ["bytes 1536", formatBytes(1536), "1.5 KB"],
    ["bytes 1024^4", formatBytes(1024 ** 4), "1024.0 GB"],
    ["speed kmh", formatSpeed(2300, "kmh"), "83 km/h"],
    ["speed mph", formatSpeed(2300, "mph"), "51 mph"],
    ["speed not finite", formatSpeed(Number.POSITIVE_INFINITY, "mph"), "0 mph"],
    ["distance 1.5km", formatDistance(150_000, "kmh"), `${n(1.5, 1)} km`],
    ["distance yards", formatDistance(150_000, "mph"), `${n(1640)} yd`],
    ["distance 10km", formatDistance(1_000_000, "kmh"), "10 km"],
    ["distance miles", formatDistance(1_000_000, "mph"), `${n(6.2, 1)} mi`],
    ["distance not finite", formatDistance(null, "mph"), "0 yd"],
    ["distance in the long unit", formatDistance(64_000, "kmh", "long"), `${n(0.6, 1)} km`],
    ["number 12.6", formatNumber(12.6), "13"],
    ["number 1.26", formatNumber(1.26), n(1.3, 1)],
    ["number 0.056", formatNumber(0.056), n(0.06, 2)],
    ["number whole", formatNumber(12345), n(12345)],
    ["number NaN", formatNumber(Number.NaN), "0"],
    ["number with given decimals", formatNumber(7, 1), (7).toLocaleString(undefined, { minimumFractionDigits: 1 })],
    ["one game", countOf(1, "game"), "1 game"],
    ["games", countOf(2, "game"), "2 games"],
    ["no MVPs", countOf(0, "MVP"), "0 MVPs"],
    ["irregular plural", countOf(3, "replay", "replays"), "3 replays"],
    ["fixed2", statFixed2(1234.5), "1234.50"],
    ["boost", statBoost(255), "100"],
    ["mode", formatMode(3), "3v3"],
    ["mode none", formatMode(null), "unknown"],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});

describe("names", () => {
  it.each([
    ["case-insensitive lookup", mapDisplayName("Stadium_P"), "DFH Stadium"],
    ["prettified key", mapDisplayName("Labs_Basin_P"), "Labs Basin"],
    ["runs of separators", mapDisplayName("Stadium__Race_Day_P"), "Stadium Race Day"],
    ["absent map", mapDisplayName(null), "unknown"],
    ["file name, blank replay name", replayDisplayName("C:\\Demos\\match.REPLAY", "   "), "match"],
    ["trimmed replay name", replayDisplayName("/x/a.replay", "  Final  "), "Final"],
    ["nothing left", replayDisplayName("/x/.replay", null), "Unknown replay"],
    ["file name of a path", replayFileName("/a/b\\c.replay"), "c.replay"],
    ["trailing separator", replayFileName("/a/b/"), "/a/b/"],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});

describe("game facts", () => {
  it.each([
    ["305 s is a full game", 305, "5:00", false],
    ["312 s is overtime", 312, "5:12", true],
    ["299.6 s rounds to 5:00", 299.6, "5:00", false],
  ])("gameLength: %s", (_name, seconds, text, overtime) => {
    const summary = formatTestSummary({ total_seconds_played: seconds });
    expect(gameLength(summary)).toBe(text);
    expect(isOvertime(summary)).toBe(overtime);
  });

  it.each([
    ["seconds played win over frames", { total_seconds_played: 305, num_frames: 6116, record_fps: 30 }, { seconds: 305, measured: "played" }, "5:00"],
    ["frames over frame rate without seconds", { num_frames: 9105, record_fps: 30 }, { seconds: 303.5, measured: "recorded" }, "~5:04"],
    ["a recorded length never clamps to 5:00", { num_frames: 9600, record_fps: 30 }, { seconds: 320, measured: "recorded" }, "~5:20"],
    ["a short clip in the clock form", { num_frames: 226, record_fps: 30 }, { seconds: 226 / 30, measured: "recorded" }, "~0:08"],
    ["no frame rate", { num_frames: 9105, record_fps: null }, null, null],
    ["no frames", { num_frames: 0, record_fps: 30 }, null, null],
  ] as const)("replay length: %s", (_name, fields, length, text) => {
    const summary = formatTestSummary(fields);
    expect(replayLength(summary)).toEqual(length);
    expect(gameLength(summary)).toBe(text);
    // Overtime is known only from the seconds played.
    expect(isOvertime(summary)).toBe(false);
  });

  it.each([
    [[3, 12, 114], 0],
    [[3.5, 2, 114], 0],
    [[3.5, 2, 7], 1],
    [[0.05, 0.02], 2],
    [[], 0],
  ])("numbers %j share %i decimals", (values, decimals) => {
    expect(sharedDecimals(values)).toBe(decimals);
  });

  it.each([
    ["higher score wins", { team0_score: 1, team1_score: 3 }, 1],
    ["absent and 0 tie", { team0_score: null, team1_score: 0 }, null],
    ["forfeit tie with play time gives blue", { team0_score: 2, team1_score: 2, forfeit: true, total_seconds_played: 100 }, 0],
    ["forfeit tie without play time has no winner", { team0_score: 2, team1_score: 2, forfeit: true }, null],
    ["forfeit tie for orange", { team0_score: 2, team1_score: 2, forfeit: true, winning_team: 1 }, 1],
    ["tie without forfeit", { team0_score: 2, team1_score: 2, winning_team: 1, total_seconds_played: 300 }, null],
  ] as const)("replayWinner: %s", (_name, fields, winner) => {
    expect(replayWinner(formatTestSummary(fields))).toBe(winner);
  });

  it("reads team size, top score and the user's result", () => {
    const players = [
      formatTestPlayer({ name: "a", team: 0, score: 300, platform: "OnlinePlatform_Steam", online_id: "7" }),
      formatTestPlayer({ name: "b", team: 0, score: 500 }),
      formatTestPlayer({ name: "c", team: 1, score: null }),
      formatTestPlayer({ name: "d" }),
    ];
    expect(teamSizeOf(players)).toBe(2);
    expect(teamSizeOf([formatTestPlayer({})])).toBeNull();
    expect(topTeamScore(players, 0)).toBe(500);
    expect(topTeamScore(players, 1)).toBeNull();
    expect(topTeamScore(players, null)).toBeNull();
    const summary = formatTestSummary({ team0_score: 1, team1_score: 3, players });
    expect(userResult(summary, "Steam:7")).toBe("L");
    expect(userResult(summary, "name:c")).toBe("W");
    expect(userResult(summary, "name:d")).toBeNull();
    expect(userResult(summary, "name:nobody")).toBeNull();
    expect(userResult(summary, null)).toBeNull();
  });
});

describe("dates and modes", () => {
  it.each([
    ["2024-03-05 18-07-09", new Date(2024, 2, 5, 18, 7, 9).getTime()],
    ["2016-06-27:19-00", new Date(2016, 5, 27, 19, 0, 0).getTime()],
    ["2016-06-31:19-00", null],
    ["2016-06-27:19-00-00", null],
    ["2016-06-27 19-00", null],
    ["2024-02-30 10-00-00", null],
    ["2024-03-05 18:07:09", null],
    ["2024-03-05 18-07-09 ", null],
    [null, null],
  ])("parseReplayDate(%s)", (text, time) => {
    expect(parseReplayDate(text)?.getTime() ?? null).toBe(time);
  });

  it("reads and writes days as local midnight", () => {
    expect(parseDay("2023-12-06")?.getTime()).toBe(new Date(2023, 11, 6).getTime());
    expect(parseDay("2023-12-6")).toBeNull();
    expect(formatDay(new Date(2023, 0, 2, 23, 59))).toBe("2023-01-02");
  });

  it("writes relative and local times with their fallbacks", () => {
    const now = new Date(2024, 2, 10, 12, 0, 0).getTime();
    const rtf = new Intl.RelativeTimeFormat(undefined, { numeric: "auto" });
    expect(relativeTime("2024-03-07 12-00-00", now)).toBe(rtf.format(-3, "day"));
    expect(relativeTime("2024-03-10 14-00-00", now)).toBe(rtf.format(2, "hour"));
    expect(relativeTime("2024-03-10 12-00-00", now)).toBe(rtf.format(0, "second"));
    expect(relativeTime("garbage", now)).toBe("unknown");
    expect(relativeTime("2024-03-03:12-00", now)).toBe(rtf.format(-1, "week"));
    expect(localDateTime("2016-06-27:19-00")).toBe(new Date(2016, 5, 27, 19, 0).toLocaleString());
    expect(localDateTime(null)).toBe("unknown");
    expect(localDateTime("garbage")).toBe("garbage");
  });

  it("maps team sizes to modes", () => {
    expect([1, 2, 3, 4].map(modeOfTeamSize)).toEqual(["1v1", "2v2", "3v3", null]);
    expect([modeRank("2v2"), modeRank("4v4")]).toEqual([2, 0]);
    expect([modeLabel("1v1"), modeLabel(null)]).toEqual(["Duel", "N/A"]);
  });
});
