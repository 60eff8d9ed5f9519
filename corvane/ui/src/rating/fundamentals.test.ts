import { describe, expect, it } from "vitest";
import { hasField } from "./catalogue";
import { applicableFundamentals, declaredDirection, FUNDAMENTALS, fundamentalById, fundamentalRefs, fundamentalsWithRef } from "./fundamentals";

describe("fundamentals", () => {
  it("names only catalogue metrics", () => {
    expect(FUNDAMENTALS).toHaveLength(11);
    for (const f of FUNDAMENTALS) {
      for (const { ref } of f.fields) {
        const [kind, rest] = ref.split(":") as [string, string];
        const [statId, fieldKey] = rest.split(".") as [string, string];
        expect(hasField(kind, statId, fieldKey), ref).toBe(true);
      }
    }
  });

  it("applies by mode and finds references", () => {
    expect(applicableFundamentals("1v1").map((f) => f.id)).not.toContain("usefulSpacing");
    expect([applicableFundamentals("1v1").length, applicableFundamentals().length, applicableFundamentals("all").length]).toEqual([9, 11, 11]);
    expect(fundamentalsWithRef("team", "rush", "count", "2v2").map((f) => f.id)).toEqual(["lastManDiscipline", "usefulSpacing"]);
    expect(fundamentalsWithRef("team", "rush", "count", "1v1").map((f) => f.id)).toEqual(["lastManDiscipline"]);
    expect(declaredDirection("player", "speedFlip", "count")).toBeUndefined();
    expect(declaredDirection("player", "wavedash", "count")).toBe("higherIsBetter");
    expect(declaredDirection("player", "bump", "team_bumps_inflicted", "1v1")).toBeUndefined();
    expect(fundamentalRefs(fundamentalById("possessionIsAResource")!, "team").map((r) => `${r.statId}.${r.fieldKey}`)).toEqual([
      "controlledPlay.total_time", "controlledPlay.count", "controlledPlay.total_advance_distance", "kickoff.kickoff_possessions",
      "fiftyFifty.kickoff_wins", "pass.completed_pass_count", "pass.total_pass_distance", "possession.possession_time",
    ]);
    expect(fundamentalById("nope")).toBeUndefined();
  });
});
