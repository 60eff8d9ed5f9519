import { describe, expect, it } from "vitest";
import { activeNavKey, parsePlainSearch, stringifyPlainSearch, validateDetailSearch, validateGlossarySearch } from "./search";

describe("route search parameters", () => {
  it.each([
    ["unlisted view and category vanish", "?path=X&view=table&scope=team&category=speed", { path: "X", scope: "team" }],
    ["every value listed", "?path=%2Fr%2Fa.replay&view=stats&scope=player&category=duel", { path: "/r/a.replay", view: "stats", scope: "player", category: "duel" }],
    ["no path gives empty text", "?view=rating", { path: "", view: "rating" }],
    ["a numeric-looking path stays text", "?path=123", { path: "123" }],
  ])("detail: %s", (_name, text, expected) => {
    expect(validateDetailSearch(parsePlainSearch(text))).toEqual(expected);
  });

  it("keeps a glossary tab only in its exact spelling", () => {
    expect(validateGlossarySearch(parsePlainSearch("?tab=Ratings"))).toEqual({});
    expect(validateGlossarySearch(parsePlainSearch("?tab=rating"))).toEqual({ tab: "rating" });
  });

  it("writes search records back as plain query text", () => {
    expect(stringifyPlainSearch({ path: "C:\\Demos\\a b.replay", view: undefined })).toBe("?path=C%3A%5CDemos%5Ca+b.replay");
    expect(parsePlainSearch(stringifyPlainSearch({ path: "C:\\Demos\\a b.replay" }))).toEqual({ path: "C:\\Demos\\a b.replay" });
    expect(stringifyPlainSearch({})).toBe("");
  });

  it.each([
    ["/", "/"],
    ["/replays/detail", "/replays"],
    ["/rating", "/rating"],
    ["/glossary", "/glossary"],
    ["/elsewhere", "/"],
  ])("%s belongs to %s", (path, key) => {
    expect(activeNavKey(path)).toBe(key);
  });
});
