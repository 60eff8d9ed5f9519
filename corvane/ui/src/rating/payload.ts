import { platformKeyOf, userKeyOf, type PlayerKey } from "../lib/playerKey";
import type { PayloadPlayer } from "../lib/types";

export { platformKeyOf, userKeyOf, type PlayerKey };

// The replay summary that the rating code reads, the payload it reads (the
// interface's own definition), and the few player-key and winner rules it
// needs.

export type Kind = "team" | "player";
export type Mode = "1v1" | "2v2" | "3v3";
export const MODES: readonly Mode[] = ["1v1", "2v2", "3v3"];
export const MODE_LABELS: Record<Mode, string> = { "1v1": "Duel", "2v2": "Doubles", "3v3": "Standard" };

// A record as the rating reads it: members by name, whatever the module.
export type StatsRecord = Record<string, unknown>;

// The payload is the interface's one definition (its records are generated
// from the native side's descriptions).
export type { MetricsPayload, PayloadPlayer } from "../lib/types";

export interface ReplaySummaryPlayer {
  name: string | null;
  team: number | null;
  score: number | null;
  goals?: number | null;
  assists?: number | null;
  saves?: number | null;
  shots?: number | null;
  platform: string | null;
  online_id: string | null;
  epic_account_id: string | null;
}

export interface ReplaySummary {
  id: string;
  replay_name?: string | null;
  map_name?: string | null;
  match_type?: string | null;
  date?: string | null;
  team_size?: number | null;
  team0_score: number | null;
  team1_score: number | null;
  winning_team: number | null;
  total_seconds_played?: number | null;
  forfeit?: boolean | null;
  players: ReplaySummaryPlayer[];
}

// The key of a payload player: the variant of the externally tagged id, a
// colon and the id (the `online_id` member where the value is an object).
export function playerKeyOfId(id: unknown): PlayerKey | null {
  if (id === null || typeof id !== "object" || Array.isArray(id)) return null;
  const entries = Object.entries(id as Record<string, unknown>);
  if (entries.length !== 1) return null;
  const [variant, value] = entries[0]!;
  let raw: unknown = value;
  if (value !== null && typeof value === "object" && "online_id" in (value as object)) {
    raw = (value as Record<string, unknown>).online_id;
  }
  if (typeof raw !== "string" && typeof raw !== "number") return null;
  return `${variant}:${String(raw)}`;
}

// Network key → header key, in payload order; a payload player without a
// summary partner keeps its network key.
export function matchPayloadPlayers(
  payloadPlayers: readonly PayloadPlayer[],
  summaryPlayers: readonly ReplaySummaryPlayer[],
): Map<PlayerKey, PlayerKey> {
  const out = new Map<PlayerKey, PlayerKey>();
  for (const pp of payloadPlayers) {
    const net = playerKeyOfId(pp.player_id);
    if (net === null) continue;
    const partner =
      summaryPlayers.find((s) => platformKeyOf(s) === net) ??
      summaryPlayers.find((s) => s.name === pp.name && s.team === pp.team);
    out.set(net, (partner && userKeyOf(partner)) || net);
  }
  return out;
}

// The match's winner: the header's winning team when it names one (0 or 1),
// otherwise no winner. A tied forfeit or a missing winning team is never
// guessed from the score or the clock.
// The winner of a match: the header's winning team when it names one, else
// the side that scored more (a tied forfeit goes by the forfeit rules of
// the replay list). The game's own headers rarely name the winning team.
export function replayWinner(
  summary: Pick<ReplaySummary, "winning_team" | "team0_score" | "team1_score" | "forfeit" | "total_seconds_played">,
): 0 | 1 | null {
  if (summary.winning_team === 0 || summary.winning_team === 1) return summary.winning_team;
  const blue = summary.team0_score ?? 0;
  const orange = summary.team1_score ?? 0;
  if (blue !== orange) return blue > orange ? 0 : 1;
  if (summary.forfeit !== true) return null;
  return summary.total_seconds_played !== null && summary.total_seconds_played !== undefined ? 0 : null;
}

export function modeOfTeamSize(n: number): Mode | null {
  return n === 1 ? "1v1" : n === 2 ? "2v2" : n === 3 ? "3v3" : null;
}

// A match's mode from its players: the larger of the two team counts.
export function modeOfPlayers(players: ReadonlyArray<{ team: number | null }>): Mode | null {
  let zero = 0;
  let one = 0;
  for (const p of players) {
    if (p.team === 0) zero++;
    else if (p.team === 1) one++;
  }
  return modeOfTeamSize(Math.max(zero, one));
}

// Halves round upward (towards positive infinity).
export function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5);
}
