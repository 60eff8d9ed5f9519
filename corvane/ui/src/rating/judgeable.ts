// Whether a match, and each player in it, holds enough play to be judged
// against the reference at all. A few seconds of a training clip, a replay
// with one side missing, or a player who left after half a minute give
// per-minute rates that say nothing, yet would be rated and ranked like a
// whole match. Such a replay or player gets no rating, no strengths or flaws
// and no place in the rating index; the pages say why.
//
// The rule:
// - a replay is judged only when its metrics cover at least one minute of
//   play (the payload's `duration_seconds`) and both teams have a player;
// - a player is judged only when the analysis tracked them for at least half
//   of that play (the positioning module's `tracked_time`); a player without
//   that figure counts as present throughout.

import { subjectStats, type RatingSubject } from "./catalogue";
import type { MetricsPayload, PlayerKey } from "./payload";
import { formatClock } from "../lib/format";

export const MIN_JUDGED_SECONDS = 60;
export const MIN_PRESENCE_SHARE = 0.5;

export type Unjudged =
  | { reason: "short"; seconds: number }
  | { reason: "noPlayers" }
  | { reason: "oneSided" }
  | { reason: "partial"; seconds: number; of: number };

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

export function replayUnjudged(payload: MetricsPayload): Unjudged | null {
  const seconds = finite(payload.duration_seconds) ? payload.duration_seconds : 0;
  if (seconds < MIN_JUDGED_SECONDS) return { reason: "short", seconds };
  if (payload.players.length === 0) return { reason: "noPlayers" };
  const teams = new Set(payload.players.map((player) => player.team));
  if (!teams.has(0) || !teams.has(1)) return { reason: "oneSided" };
  return null;
}

// The seconds of play the analysis tracked a player for, or null when the
// payload doesn't say.
export function trackedSeconds(payload: MetricsPayload, playerKey: PlayerKey): number | null {
  const tracked = subjectStats(payload, "positioning", { kind: "player", playerKey })?.tracked_time;
  return finite(tracked) ? tracked : null;
}

export function subjectUnjudged(payload: MetricsPayload, subject: RatingSubject): Unjudged | null {
  const replay = replayUnjudged(payload);
  if (replay || subject.kind === "team") return replay;
  const seconds = trackedSeconds(payload, subject.playerKey);
  const of = payload.duration_seconds;
  return seconds !== null && seconds < of * MIN_PRESENCE_SHARE ? { reason: "partial", seconds, of } : null;
}

export function isJudged(payload: MetricsPayload, subject: RatingSubject): boolean {
  return subjectUnjudged(payload, subject) === null;
}

const clock = (seconds: number) => formatClock(seconds, "clock");

export function unjudgedText(unjudged: Unjudged): string {
  switch (unjudged.reason) {
    case "short":
      return `Too short to rate: ${clock(unjudged.seconds)} of play, and a rating needs at least ${clock(MIN_JUDGED_SECONDS)}.`;
    case "noPlayers":
      return "Too partial to rate: the analysis found no player in this replay.";
    case "oneSided":
      return "Too partial to rate: only one team is in this replay.";
    case "partial":
      return `Not rated: played ${clock(unjudged.seconds)} of ${clock(unjudged.of)}, under half the match.`;
  }
}
