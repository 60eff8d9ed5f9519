import { describe, expect, it } from "vitest";
import { validateDetailSearch } from "../lib/search";
import { effectiveScope, effectiveView, mergeDetailSearch, neighbourSearch } from "./detailSearch";

describe("the detail page's search", () => {
  it.each([
    ["a link's valid view", { path: "/a", view: "stats" }, "rating", "2v2", "stats"],
    ["an invalid view falls back to the saved one", { path: "/a", view: "skills" }, "stats", "2v2", "stats"],
    ["no view falls back to the saved one", { path: "/a" }, "rating", "3v3", "rating"],
    ["an unknown mode always shows the dashboard", { path: "/a", view: "rating" }, "rating", null, "stats"],
  ] as const)("view: %s", (_name, raw, saved, mode, expected) => {
    expect(effectiveView(validateDetailSearch(raw), saved, mode)).toBe(expected);
  });

  it("takes the scope from the link, else the saved tab", () => {
    expect(effectiveScope(validateDetailSearch({ path: "/a", scope: "team" }), "player")).toBe("team");
    expect(effectiveScope(validateDetailSearch({ path: "/a", scope: "both" }), "player")).toBe("player");
  });

  it.each([
    ["a scope change clears the category", { scope: "team" }, { path: "/a", view: "rating", scope: "team" }],
    ["a view change clears the category", { view: "stats" }, { path: "/a", view: "stats", scope: "player" }],
    ["a category change keeps view and scope", { category: "duel" }, { path: "/a", view: "rating", scope: "player", category: "duel" }],
    ["closing the category drops it", { category: null }, { path: "/a", view: "rating", scope: "player" }],
  ] as const)("merge: %s", (_name, change, expected) => {
    expect(mergeDetailSearch({ path: "/a", view: "rating", scope: "player", category: "threat" }, change)).toEqual(expected);
  });

  it("moves to another replay with view and scope but no category", () => {
    expect(neighbourSearch({ path: "/a", view: "stats", scope: "team", category: "defense" }, "/b")).toEqual({ path: "/b", view: "stats", scope: "team" });
    expect(neighbourSearch({ path: "/a" }, "/b")).toEqual({ path: "/b" });
  });
});
