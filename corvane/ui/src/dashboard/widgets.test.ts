import { afterEach, describe, expect, it, vi } from "vitest";
import { groupsFor, hasField, playerGroups } from "../rating/catalogue";
import { FUNDAMENTALS, fundamentalRefs } from "../rating/fundamentals";
import { IMPACT_ORDER, impactOf, winCorrelation } from "../rating/reference";
import { readSetting, type StoredWidget } from "../stores/settings";
import { DashboardPresets, findPreset } from "./presets";
import { addressEntry, isInCustom, mergeReorder, randomWidget, sortEntriesByImpact } from "./widgets";

const w = (id: string, type: "team" | "player", statId = "core", fieldKey = "goals"): StoredWidget => ({ id, type, statId, fieldKey });
const ids = (list: readonly StoredWidget[]) => list.map((widget) => widget.id);

afterEach(() => vi.restoreAllMocks());

describe("mergeReorder", () => {
  const stored = [w("p1", "player"), w("t1", "team"), w("p2", "player"), w("t2", "team"), w("p3", "player")];
  it.each([
    ["keeps team widgets in their slots when players move", ["p3", "p1", "p2"], ["p3", "t1", "p1", "t2", "p2"]],
    ["keeps player widgets in their slots when teams move", ["t2", "t1"], ["p1", "t2", "p2", "t1", "p3"]],
    ["changes nothing for the same order", ["p1", "p2", "p3"], ["p1", "t1", "p2", "t2", "p3"]],
    ["ignores ids the list does not hold", ["p2", "gone", "p1", "p3"], ["p2", "t1", "p1", "t2", "p3"]],
  ])("%s", (_name, order, expected) => {
    expect(ids(mergeReorder(stored, order))).toEqual(expected);
  });

  it("keeps every widget's own fields", () => {
    const list = [w("a", "player", "boost", "amount_stolen"), w("b", "team"), w("c", "player", "core", "saves")];
    expect(mergeReorder(list, ["c", "a"])).toEqual([list[2], list[1], list[0]]);
  });
});

describe("randomWidget", () => {
  it.each([
    ["the first group and field", 0],
    ["the last group and field", 0.9999],
  ])("picks %s of a kind at the ends of the random range", (_name, random) => {
    vi.spyOn(Math, "random").mockReturnValue(random);
    const widget = randomWidget("player");
    const groups = groupsFor("player");
    const group = random === 0 ? groups[0]! : groups[groups.length - 1]!;
    const field = random === 0 ? group.fields[0]! : group.fields[group.fields.length - 1]!;
    expect(widget).toMatchObject({ type: "player", statId: group.id, fieldKey: field.key });
  });

  it("names a catalogue field of its kind, with a fresh version-4 id", () => {
    const made = Array.from({ length: 50 }, () => randomWidget("team"));
    for (const widget of made) {
      expect(hasField("team", widget.statId, widget.fieldKey)).toBe(true);
      expect(widget.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    }
    expect(new Set(made.map((widget) => widget.id)).size).toBe(made.length);
  });
});

describe("stored widgets on load", () => {
  const read = (value: unknown) => readSetting("widgets", value, true);
  it("gives a fresh id to a widget without one or with an id taken before", () => {
    const loaded = read([
      { id: "a", type: "player", statId: "core", fieldKey: "goals" },
      { id: "a", type: "team", statId: "core", fieldKey: "saves" },
      { type: "player", statId: "core", fieldKey: "assists" },
      { id: 7, type: "player", statId: "core", fieldKey: "shots" },
      { id: "", type: "player", statId: "core", fieldKey: "saves" },
    ]);
    expect(loaded.map((widget) => widget.fieldKey)).toEqual(["goals", "saves", "assists", "shots", "saves"]);
    expect(loaded[0]!.id).toBe("a");
    expect(new Set(loaded.map((widget) => widget.id)).size).toBe(5);
  });

  it("still drops elements that are not widgets and keeps no extra members", () => {
    const loaded = read([null, 3, { id: "x", type: "both", statId: "core", fieldKey: "goals" }, { id: "y", type: "team", statId: "core", fieldKey: "goals", extra: 1 }]);
    expect(loaded).toEqual([{ id: "y", type: "team", statId: "core", fieldKey: "goals" }]);
  });
});

describe("presets", () => {
  it("name only catalogue fields of their kind", () => {
    const unknown = DashboardPresets.flatMap((preset) =>
      (["team", "player"] as const).flatMap((kind) => preset[kind].filter((a) => !hasField(kind, a.statId, a.fieldKey)).map((a) => `${preset.id} ${kind}:${a.statId}.${a.fieldKey}`)),
    );
    expect(unknown).toEqual([]);
  });

  it("fundamentals name only catalogue fields too", () => {
    const unknown = FUNDAMENTALS.flatMap((f) =>
      (["team", "player"] as const).flatMap((kind) => fundamentalRefs(f, kind).filter((a) => !hasField(kind, a.statId, a.fieldKey)).map((a) => `${f.id} ${kind}:${a.statId}.${a.fieldKey}`)),
    );
    expect(unknown).toEqual([]);
  });

  it("are found by id only", () => {
    expect(findPreset("winners")?.label).toBe("Winners");
    expect(findPreset("custom")).toBeUndefined();
    expect(findPreset(null)).toBeUndefined();
  });
});

describe("ordering by impact", () => {
  it("ranks high, medium, low, then none; stronger first within a rank; else the given order", () => {
    const entries = playerGroups.flatMap((group) => group.fields.map((field) => addressEntry(group.id, field.key)));
    const sorted = sortEntriesByImpact(entries, "player", "2v2");
    const rank = (e: (typeof entries)[number]) => {
      const impact = impactOf("player", e.statId, e.fieldKey, "2v2");
      return impact ? IMPACT_ORDER.indexOf(impact) : 3;
    };
    const strength = (e: (typeof entries)[number]) => Math.abs(winCorrelation("player", e.statId, e.fieldKey, "2v2")?.r ?? 0);
    const position = new Map(entries.map((e, i) => [e.key, i]));
    for (let i = 1; i < sorted.length; i++) {
      const [a, b] = [sorted[i - 1]!, sorted[i]!];
      const order = rank(a) - rank(b) || strength(b) - strength(a) || position.get(a.key)! - position.get(b.key)!;
      expect(order, `${a.key} before ${b.key}`).toBeLessThan(0);
    }
    expect(new Set(sorted.map(rank)).size).toBe(4);
  });

  it("tells whether the custom dashboard holds a stat of the kind", () => {
    const stored = [w("1", "team", "core", "goals")];
    expect(isInCustom(stored, "team", "core", "goals")).toBe(true);
    expect(isInCustom(stored, "player", "core", "goals")).toBe(false);
  });
});
