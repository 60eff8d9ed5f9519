import { describe, expect, it } from "vitest";
import type { MetricsPayload } from "../lib/types";
import { applicableFundamentals, fundamentalRefs } from "../rating/fundamentals";
import { makePayload } from "../rating/testing/payloads";
import type { StoredWidget } from "../stores/settings";
import { dashboardView, type DashboardInput } from "./dashboardView";

const payload = makePayload([
  { id: "1", name: "Me", team: 0 },
  { id: "2", name: "Them", team: 1 },
]) as unknown as MetricsPayload;

const widgets: StoredWidget[] = [
  { id: "w1", type: "player", statId: "core", fieldKey: "saves" },
  { id: "w2", type: "team", statId: "core", fieldKey: "shots" },
];

const base: DashboardInput = {
  dashboardMode: "preset", activePreset: "winners", activePrinciple: "lastManDiscipline", widgets, teamSize: 3, metrics: payload, viewerKey: "Steam:1", scope: "player",
};
const view = (changes: Partial<DashboardInput>) => dashboardView({ ...base, ...changes });

describe("the dashboard's view", () => {
  it("shows five player and six team widgets for the winners preset", () => {
    const shown = view({});
    expect(shown.lists.player.map((e) => e.key)).toEqual(["core:goals", "core:shots", "core:assists", "fiftyFifty:wins", "boost:amount_stolen"]);
    expect(shown.lists.team).toHaveLength(6);
    expect(shown.lists.team.every((e) => e.widgetId === null)).toBe(true);
    expect(shown.canEdit).toBe(false);
    expect(shown.emptyMessages).toEqual({ team: null, player: null });
  });

  it.each([
    ["no viewer is known", null],
    ["the viewer did not play", "Steam:9"],
  ])("shows flaws and strengths as the preset when %s", (_name, viewerKey) => {
    for (const dashboardMode of ["flaws", "strengths"] as const) {
      const shown = view({ dashboardMode, viewerKey });
      expect(shown.effectiveMode).toBe("preset");
      expect(shown.lists.player).toHaveLength(5);
    }
  });

  it("keeps flaws mode while the metrics load, with the pick-yourself message", () => {
    const shown = view({ dashboardMode: "flaws", metrics: null, viewerKey: null });
    expect(shown.effectiveMode).toBe("flaws");
    expect(shown.emptyMessages.player).toBe("Pick yourself in the player table to see personalized insights.");
  });

  it("lists outliers only in the shown scope, with the mode's empty texts", () => {
    const flaws = view({ dashboardMode: "flaws" });
    expect(flaws.effectiveMode).toBe("flaws");
    expect(flaws.lists.team).toEqual([]);
    expect(flaws.emptyMessages.player).toBe("Nothing outside the reference range — no obvious weak spots this game.");
    expect(view({ dashboardMode: "strengths" }).emptyMessages.team).toBe("Nothing stood out above the reference range this game.");
  });

  it("shows the stored widgets of each kind in custom mode, and for a preset id that names none", () => {
    for (const shown of [view({ dashboardMode: "custom" }), view({ activePreset: "gone" })]) {
      expect(shown.lists.player).toEqual([{ key: "w1", statId: "core", fieldKey: "saves", widgetId: "w1" }]);
      expect(shown.lists.team.map((e) => e.widgetId)).toEqual(["w2"]);
      expect(shown.canEdit).toBe(true);
      expect(view({ dashboardMode: "custom", widgets: [] }).emptyMessages.player).toBe("No widgets yet — hit Add to build your own dashboard.");
    }
  });

  it("falls back to the first fundamental of the mode and says which scope tracks it", () => {
    const first = applicableFundamentals("1v1")[0]!;
    const shown = view({ dashboardMode: "principle", activePrinciple: "nothing", teamSize: 1 });
    expect(shown.fundamental?.id).toBe(first.id);
    expect(shown.lists.player.map((e) => `${e.statId}.${e.fieldKey}`)).toEqual(fundamentalRefs(first, "player").map((r) => `${r.statId}.${r.fieldKey}`));
    expect(shown.emptyMessages).toEqual({
      team: "This fundamental is only tracked per player — switch to Players.",
      player: "This fundamental is only tracked per team — switch to Teams.",
    });
  });

  it("has no mode for a team size other than 1, 2 or 3", () => {
    expect(view({ teamSize: 4 }).mode).toBeNull();
    expect(view({ teamSize: null }).mode).toBeNull();
    expect(view({ teamSize: 2 }).mode).toBe("2v2");
  });
});
