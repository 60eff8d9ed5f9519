import { describe, expect, it } from "vitest";
import type { MetricsPayload } from "../lib/types";
import { makePayload as makeRatingPayload } from "../rating/testing/payloads";
import type { SubjectRating } from "../rating/engine";
import {
  comparisonPartner, defaultDrawnKeys, drawnKeysInUse, radarSignature, ratingSubjects, toggleDrawn, viewerSubjectKey, visibleSubjects, weightText,
} from "./model";

const makePayload = (...args: Parameters<typeof makeRatingPayload>) => makeRatingPayload(...args) as unknown as MetricsPayload;
const players = [
  { id: "1", name: "Ana", team: 0 },
  { id: "2", name: "", team: 1 },
  { id: "3", name: "Cy", team: 1 },
];
const payload = makePayload(players);

describe("rating subjects", () => {
  it("has one entry per team in team scope and one per player in player scope", () => {
    const teams = ratingSubjects(payload, "team", "light");
    expect(teams.map((t) => [t.key, t.label])).toEqual([["team-0", "Blue"], ["team-1", "Orange"]]);
    const people = ratingSubjects(payload, "player", "light");
    expect(people.map((p) => p.label)).toEqual(["Ana", people[1]!.key, "Cy"]);
    expect(people.every((p) => typeof p.colour === "string" && p.colour !== "")).toBe(true);
  });

  it("lists only teams that have players", () => {
    const oneTeam = makePayload([{ id: "9", name: "Solo", team: 1 }]);
    expect(ratingSubjects(oneTeam, "team", "dark").map((t) => t.key)).toEqual(["team-1"]);
  });

  it("reduces to the viewer's subject with \"Just my stats\" only when the viewer is in the game", () => {
    const people = ratingSubjects(payload, "player", "light");
    const viewer = people[2]!.key;
    expect(viewerSubjectKey(payload, "player", viewer)).toBe(viewer);
    expect(visibleSubjects(people, true, viewer).map((p) => p.key)).toEqual([viewer]);
    const teams = ratingSubjects(payload, "team", "light");
    const viewerTeam = viewerSubjectKey(payload, "team", viewer);
    expect(viewerTeam).toBe("team-1");
    expect(visibleSubjects(teams, true, viewerTeam).map((t) => t.key)).toEqual(["team-1"]);
    // A viewer who did not play: nothing changes.
    expect(viewerSubjectKey(payload, "player", "steam:404")).toBeNull();
    expect(visibleSubjects(people, true, null)).toHaveLength(3);
    expect(visibleSubjects(people, false, viewer)).toHaveLength(3);
  });
});

const rated = (overall: number | null, categories = 1): SubjectRating => ({
  rating: overall,
  rawZ: overall,
  categories: Array.from({ length: categories }, () => ({ categoryId: "threat", label: "Threat", rating: 1, rawZ: 0, resolved: 1, uncalibrated: false, lowConfidence: false })),
  uncalibrated: false,
  lowConfidence: false,
});
const subject = (k: string, overall: number | null, categories = 1) => ({ key: k, overall, rating: categories === 0 ? null : rated(overall, categories) });

describe("comparison partner", () => {
  it.each([
    ["the viewer in the middle gets the next better player", 0.95, [["a", 0.9], ["b", 1.0], ["c", 1.2]], "b"],
    ["the best viewer gets the next worse player", 1.3, [["a", 1.2], ["b", 0.9]], "a"],
    ["a tie above goes to the first in order", 1.0, [["a", 1.1], ["b", 1.1]], "a"],
    ["an equal rating counts as not above", 1.0, [["a", 1.0], ["b", 0.8]], "a"],
    ["unrated others are skipped", 1.0, [["a", null], ["b", 0.7]], "b"],
    ["nobody else rated: no partner", 1.0, [["a", null]], null],
  ] as const)("%s", (_, base, others, expected) => {
    const me = { key: "me", overall: base };
    const candidates = [me, ...others.map(([k, v]) => ({ key: k, overall: v }))];
    expect(comparisonPartner(candidates, me)?.key ?? null).toBe(expected);
  });

  it("has no partner for a base without an overall rating", () => {
    const me = { key: "me", overall: null };
    expect(comparisonPartner([me, { key: "a", overall: 1 }], me)).toBeNull();
  });
});

describe("radar drawn set", () => {
  const subjects = [subject("a", 0.9), subject("me", 0.95), subject("b", 1.0), subject("c", 1.2), subject("none", null, 0)];

  it("draws the base and its partner in player scope, every candidate in team scope", () => {
    expect(defaultDrawnKeys(subjects, "player", "me")).toEqual(["me", "b"]);
    // No viewer: the first candidate is the base.
    expect(defaultDrawnKeys(subjects, "player", null)).toEqual(["a", "me"]);
    expect(defaultDrawnKeys(subjects, "team", "me")).toEqual(["a", "me", "b", "c"]);
  });

  it("draws a base with only some category ratings alone", () => {
    expect(defaultDrawnKeys([subject("me", null, 2), subject("a", 1.1)], "player", "me")).toEqual(["me"]);
    expect(defaultDrawnKeys([subject("none", null, 0)], "player", "none")).toEqual([]);
  });

  it("remembers toggles under the current signature and drops them when it changes", () => {
    const signature = radarSignature("player", "me", false);
    expect(signature).toBe("player:me:false");
    const defaults = ["me", "b"];
    const added = toggleDrawn(drawnKeysInUse(null, signature, defaults), "c", signature);
    expect(drawnKeysInUse(added, signature, defaults)).toEqual(["me", "b", "c"]);
    const removed = toggleDrawn(drawnKeysInUse(added, signature, defaults), "me", signature);
    expect(drawnKeysInUse(removed, signature, defaults)).toEqual(["b", "c"]);
    expect(drawnKeysInUse(removed, radarSignature("player", "me", true), defaults)).toEqual(defaults);
    expect(drawnKeysInUse(removed, radarSignature("team", "me", false), defaults)).toEqual(defaults);
  });
});

it("shows weights rounded to two decimals", () => {
  expect([1, 1 / 3, 1.5, 0.125].map(weightText)).toEqual(["1.00", "0.33", "1.50", "0.13"]);
});
