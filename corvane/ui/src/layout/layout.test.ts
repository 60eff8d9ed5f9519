import { describe, expect, it } from "vitest";
import { isSidebarShortcut } from "../components/ui/sidebar";
import { AboutQuotes, drawQuote } from "./AboutDialog";
import { isBackShortcut } from "./BackButton";
import { searchPlayers, sharedNames } from "./UserSwitcher";

const users = [
  { key: "Steam:1", name: "Ann", count: 5 },
  { key: "Steam:2", name: "ann", count: 3 },
  { key: "Epic:x", name: "Bob", count: 1 },
];

describe("player search", () => {
  it.each([
    ["", ["Steam:1", "Steam:2", "Epic:x"]],
    ["  AN ", ["Steam:1", "Steam:2"]],
    ["zzz", []],
  ])("query %j", (query, keys) => {
    expect(searchPlayers(users, query).map((user) => user.key)).toEqual(keys);
  });

  it("shows keys only for names shared case-insensitively", () => {
    expect([...sharedNames(users)]).toEqual(["ann"]);
  });
});

describe("layout shortcuts", () => {
  const key = (k: string, mods: Partial<Record<"altKey" | "ctrlKey" | "metaKey", boolean>> = {}) => ({ key: k, altKey: false, ctrlKey: false, metaKey: false, ...mods });
  it.each([
    ["Alt+Left", key("ArrowLeft", { altKey: true }), false, true],
    ["Alt+Ctrl+Left", key("ArrowLeft", { altKey: true, ctrlKey: true }), false, false],
    ["Left alone", key("ArrowLeft"), false, false],
    ["Meta+[ on a Mac", key("[", { metaKey: true }), true, true],
    ["Alt+Left on a Mac", key("ArrowLeft", { altKey: true }), true, false],
  ])("back: %s", (_name, event, mac, expected) => {
    expect(isBackShortcut(event, mac)).toBe(expected);
  });

  it("toggles the sidebar with Ctrl+B or Meta+B only", () => {
    expect([key("b", { ctrlKey: true }), key("B", { metaKey: true }), key("b")].map(isSidebarShortcut)).toEqual([true, true, false]);
  });

  it("draws each quote line uniformly", () => {
    expect(drawQuote(() => 0)).toBe(AboutQuotes[0]);
    expect(drawQuote(() => 0.9999)).toBe(AboutQuotes[6]);
  });
});
