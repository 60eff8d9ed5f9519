import { describe, expect, it } from "vitest";
import { shortenPath } from "./shortenPath";

const longName = "x".repeat(66);

describe("shortenPath", () => {
  it.each([
    ["the default Windows folder", "C:\\Users\\user\\Documents\\My Games\\Rocket League\\TAGame\\Demos", "C:\\…\\My Games\\Rocket League\\TAGame\\Demos"],
    ["a path of exactly the limit", `/home/user/replays/${"d".repeat(21)}`, `/home/user/replays/${"d".repeat(21)}`],
    ["a path one past the limit", `/home/user/replays/${"d".repeat(22)}`, `/home/…/replays/${"d".repeat(22)}`],
    ["two long parts", `C:\\${longName}`, `C:\\${longName}`],
    ["a drive, a one-letter folder and a long name", `C:\\a\\${longName}`, `C:\\…\\${longName}`],
    ["a rooted POSIX path keeps its root", "/home/someone/.local/share/Steam/steamapps/compatdata/252950/Demos", "/home/…/compatdata/252950/Demos"],
    ["doubled separators count as one", "/home//someone/games/rocket/league/replays/Demos", "/home/…/rocket/league/replays/Demos"],
  ])("%s", (_name, path, shown) => {
    expect(shortenPath(path)).toBe(shown);
  });

  it("keeps the shortened form within the limit unless the last part alone is longer", () => {
    expect(shortenPath("C:\\Users\\user\\Documents\\My Games\\Rocket League\\TAGame\\Demos")).toHaveLength(40);
    expect(shortenPath(`C:\\a\\${longName}`).length).toBeGreaterThan(40);
    expect(shortenPath("/aaaa/bbbb/cccc/dddd", 12)).toBe("/aaaa/…/dddd");
  });
});
