import { describe, expect, it, vi } from "vitest";

vi.mock("./generated/bands", async () => (await import("./testing/synthetic")).bandsModule);
vi.mock("./generated/calibration", async () => (await import("./testing/synthetic")).calibrationModule);
vi.mock("./generated/dataset", async () => (await import("./testing/synthetic")).datasetModule);
// Tables made from a few dozen replays: they accept directions measured on
// 10 observations, and some of those run against the declared ones.
vi.mock("./generated/correlations", async () => {
  const { correlationsModule } = await import("./testing/synthetic");
  const thin = (r: number) => ({ r, n: 10 });
  const all = {
    ...correlationsModule.WinCorrelations.buckets.all,
    "player:core.goals": thin(0.5),
    "player:core.counter_attack_goal_count": thin(-0.35),
    "player:positioning.time_shadow_defense": thin(-0.5),
    "player:positioning.time_behind_ball": thin(0.3),
    "player:touch.aerial_touch_count": { r: -0.3, n: 1000 },
    // Every input of the duels category: against its declared direction, or
    // too weak to give one.
    "player:fiftyFifty.wins": thin(-0.3),
    "player:fiftyFifty.possession_after_count": thin(-0.3),
    "player:touch.first_touch_count": thin(-0.3),
    "player:touch.hard_hit_count": thin(-0.3),
    "player:whiff.cumulative_closest_approach_distance": thin(0.01),
    "player:demo.demos_inflicted": thin(-0.3),
    "player:bump.bumps_inflicted": thin(0.01),
  };
  const meta = { ...correlationsModule.WinCorrelations.meta, minObservations: 10 };
  return { ...correlationsModule, WinCorrelations: { meta, buckets: { all } } };
});

import { activeCategories, fundamentalPolarity, rateSubject, ratingCategories, ratingPolarity } from "./engine";
import { findField } from "./catalogue";
import { makePayload } from "./testing/payloads";

const polarities = (ref: string) => {
  const [kind, rest] = ref.split(":") as ["player", string];
  const [statId, fieldKey] = rest.split(".") as [string, string];
  const agency = findField(kind, statId, fieldKey).field?.agency;
  return [ratingPolarity(kind, statId, fieldKey, "1v1"), fundamentalPolarity(kind, statId, fieldKey, agency, "1v1")];
};

describe("directions measured on a small sample", () => {
  it.each([
    ["agreeing with the declared direction count", "player:positioning.time_behind_ball", "higherIsBetter", "higherIsBetter"],
    ["against the declared direction count neither way; fundamentals keep the declared one", "player:positioning.time_shadow_defense", "neutral", "higherIsBetter"],
    ["on the full 200 observations win over the declared direction", "player:touch.aerial_touch_count", "lowerIsBetter", "lowerIsBetter"],
  ])("%s", (_name, ref, rating, fundamental) => {
    expect(polarities(ref)).toEqual([rating, fundamental]);
  });

  it("never let a goal count against its scorer", () => {
    const impact = ratingCategories("player").find((c) => c.id === "impact")!;
    const goals = (counterAttack: number) => {
      const payload = makePayload([
        { id: "w", name: "winner", team: 0, stats: { core: { goals: 6, counter_attack_goal_count: counterAttack } } },
        { id: "l", name: "loser", team: 1, stats: { core: { goals: 1, counter_attack_goal_count: 0 } } },
      ]);
      return rateSubject(payload, "1v1", { kind: "player", playerKey: "Steam:w" })!.categories.find((c) => c.categoryId === impact.id)!.rating;
    };
    expect(goals(3)).toBeGreaterThanOrEqual(goals(0));
    expect(goals(0)).toBeGreaterThan(1);
  });

  it("drop a category left without inputs, so it doesn't hold back every overall rating", () => {
    expect(activeCategories("1v1", "player").map((c) => c.id)).not.toContain("duel");
    const payload = makePayload([
      { id: "a", name: "a", team: 0, stats: { core: { goals: 1, shots: 1, saves: 1 }, touch: { control_touch_count: 1 }, boost: { amount_collected: 1 } } },
      { id: "b", name: "b", team: 1 },
    ]);
    expect(rateSubject(payload, "1v1", { kind: "player", playerKey: "Steam:a" })!.rating).not.toBeNull();
  });
});
