// What the rating view compares: the subjects of a match in a scope, their
// ratings, the viewer's subject, and which subjects the radar draws.

import { playerColours, teamColour, type ResolvedTheme } from "../components/colours";
import { teamName } from "../lib/format";
import { playerKeyOfId } from "../lib/playerKey";
import type { MetricsPayload } from "../lib/types";
import { subjectForPlayer, subjectsOf, type RatingSubject } from "../rating/catalogue";
import type { SubjectRating } from "../rating/engine";
import { subjectUnjudged, unjudgedText } from "../rating/judgeable";

export type Scope = "team" | "player";

export interface SubjectEntry {
  key: string;
  label: string;
  colour: string;
  subject: RatingSubject;
}

export function teamSubjectKey(team: number): string {
  return `team-${team}`;
}

export function subjectKey(subject: RatingSubject): string {
  return subject.kind === "team" ? teamSubjectKey(subject.team) : subject.playerKey;
}

// One entry per team among the payload's players (ascending), or one per
// payload player in payload order, leaving out the players who played too
// little of the match to judge (unratedPlayers names them).
export function ratingSubjects(payload: MetricsPayload, scope: Scope, theme: ResolvedTheme): SubjectEntry[] {
  return allSubjects(payload, scope, theme).filter((entry) => subjectUnjudged(payload, entry.subject)?.reason !== "partial");
}

// The players that the table and the radar leave out, each with why.
export function unratedPlayers(payload: MetricsPayload, theme: ResolvedTheme): Array<SubjectEntry & { why: string }> {
  return allSubjects(payload, "player", theme).flatMap((entry) => {
    const unjudged = subjectUnjudged(payload, entry.subject);
    return unjudged?.reason === "partial" ? [{ ...entry, why: unjudgedText(unjudged) }] : [];
  });
}

function allSubjects(payload: MetricsPayload, scope: Scope, theme: ResolvedTheme): SubjectEntry[] {
  const players = Array.isArray(payload?.players) ? payload.players : [];
  if (scope === "team") {
    return subjectsOf(payload, "team").map((subject) => {
      const team = subject.kind === "team" ? subject.team : 0;
      return { key: teamSubjectKey(team), label: teamName(team), colour: teamColour(team, theme), subject };
    });
  }
  const colours = playerColours(players, theme);
  return subjectsOf(payload, "player").map((subject) => {
    const key = subjectKey(subject);
    const player = players.find((p) => p && playerKeyOfId(p.player_id) === key);
    const name = typeof player?.name === "string" && player.name !== "" ? player.name : key;
    const colour = colours.get(key) ?? teamColour(typeof player?.team === "number" ? player.team : 0, theme);
    return { key, label: name, colour, subject };
  });
}

// The key of the viewer's subject in the scope (their player, or their team
// in team scope); null when the viewer is not in the payload.
export function viewerSubjectKey(payload: MetricsPayload, scope: Scope, viewerKey: string | null): string | null {
  if (viewerKey === null) return null;
  const subject = subjectForPlayer(payload, scope, viewerKey);
  return subject ? subjectKey(subject) : null;
}

// "Just my stats" keeps only the viewer's entry, and only when the viewer is
// in the match.
export function visibleSubjects<T extends { key: string }>(entries: readonly T[], solo: boolean, viewerSubject: string | null): T[] {
  if (!solo || viewerSubject === null) return [...entries];
  const mine = entries.filter((e) => e.key === viewerSubject);
  return mine.length > 0 ? mine : [...entries];
}

export interface RadarCandidate {
  key: string;
  overall: number | null;
}

// Whom the base is compared with by default: none when the base has no
// overall rating; else, among the other rated candidates, the lowest of those
// rated strictly above the base, or failing that the highest of the rest.
export function comparisonPartner<T extends RadarCandidate>(candidates: readonly T[], base: T): T | null {
  if (base.overall === null) return null;
  const baseRating = base.overall;
  const others = candidates.filter((c): c is T & { overall: number } => c.key !== base.key && c.overall !== null);
  const above = others.filter((c) => c.overall > baseRating);
  // Stable sorts keep candidate order on equal ratings.
  if (above.length > 0) return [...above].sort((a, b) => a.overall - b.overall)[0]!;
  const rest = [...others].sort((a, b) => b.overall - a.overall);
  return rest[0] ?? null;
}

export interface RadarSubject extends RadarCandidate {
  rating: SubjectRating | null;
}

// The candidates are the subjects with at least one category rating; the
// base is the viewer's candidate, else the first.
export function radarCandidates<T extends RadarSubject>(subjects: readonly T[]): T[] {
  return subjects.filter((s) => (s.rating?.categories.length ?? 0) > 0);
}

export function defaultDrawnKeys<T extends RadarSubject>(subjects: readonly T[], scope: Scope, viewerKey: string | null): string[] {
  const candidates = radarCandidates(subjects);
  if (scope === "team") return candidates.map((c) => c.key);
  const base = candidates.find((c) => c.key === viewerKey) ?? candidates[0];
  if (!base) return [];
  const partner = comparisonPartner(candidates, base);
  return partner ? [base.key, partner.key] : [base.key];
}

export interface DrawnSet {
  signature: string;
  keys: readonly string[];
}

export function radarSignature(scope: Scope, viewerKey: string | null, solo: boolean): string {
  return [scope, viewerKey ?? "", String(solo)].join(":");
}

export function drawnKeysInUse(remembered: DrawnSet | null, signature: string, defaults: readonly string[]): readonly string[] {
  return remembered !== null && remembered.signature === signature ? remembered.keys : defaults;
}

export function toggleDrawn(inUse: readonly string[], key: string, signature: string): DrawnSet {
  const keys = inUse.includes(key) ? inUse.filter((k) => k !== key) : [...inUse, key];
  return { signature, keys };
}

// A weight as the tooltips show it: rounded to two decimals.
export function weightText(weight: number): string {
  return (Math.round(weight * 100) / 100).toLocaleString(undefined, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}
