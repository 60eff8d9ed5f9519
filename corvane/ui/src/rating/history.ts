// A player's game history across the replay library: one game per replay the
// player took part in, oldest first, and the player's last session.

import { mapDisplayName } from "../lib/format";
import type { Mode, PlayerKey, ReplaySummary, ReplaySummaryPlayer } from "./payload";
import { replayWinner, userKeyOf } from "./payload";

// The library entry fields this reads (the replay store's entries carry more).
export interface LibraryEntryLike {
  path: string;
  meta?: ReplaySummary | null;
  time: number | null;
  playerKeys: Array<PlayerKey | null>;
  mode: Mode | null;
  teamSize: number | null;
}

export interface Teammate {
  key: PlayerKey;
  name: string;
  goals: number;
  assists: number;
  saves: number;
  shots: number;
  mvp: boolean;
}

export interface PlayerGame {
  path: string;
  id: string;
  date: string | null;
  time: number | null;
  result: "W" | "L" | null;
  mode: Mode | null;
  teamSize: number | null;
  map: string | null;
  seconds: number;
  goals: number;
  assists: number;
  saves: number;
  shots: number;
  score: number;
  mvp: boolean;
  ownScore: number | null;
  opponentScore: number | null;
  teammates: Teammate[];
}

export interface PlayerSession {
  games: PlayerGame[];
  firstDate: string | null;
  lastDate: string | null;
  wins: number;
  losses: number;
  seconds: number;
  goals: number;
  assists: number;
  saves: number;
}

export const SESSION_GAP_MS = 45 * 60 * 1000;

// The MVP: a player of the winning team whose score is that team's highest.
// Without a winner nobody is MVP; a player of the losing team never is.
export function isMvp(summary: ReplaySummary, player: ReplaySummaryPlayer): boolean {
  const winner = replayWinner(summary);
  if (winner === null || player.team !== winner || typeof player.score !== "number") return false;
  const scores = summary.players.filter((p) => p.team === winner && typeof p.score === "number").map((p) => p.score as number);
  return scores.length > 0 && player.score === Math.max(...scores);
}

const n0 = (v: number | null | undefined) => (typeof v === "number" ? v : 0);

export function buildPlayerGames(entries: readonly LibraryEntryLike[], userKey: PlayerKey): PlayerGame[] {
  const games: PlayerGame[] = [];
  for (const e of entries) {
    const s = e.meta;
    if (!s) continue;
    const at = e.playerKeys.indexOf(userKey);
    const me = at < 0 ? undefined : s.players[at];
    if (!me) continue;
    const winner = replayWinner(s);
    const team = me.team === 0 || me.team === 1 ? me.team : null;
    const teamScore = (t: 0 | 1) => n0(t === 0 ? s.team0_score : s.team1_score);
    const teammates = team === null ? [] : s.players.flatMap((p, i) => {
      const key = userKeyOf(p);
      if (i === at || p.team !== team || !key || !p.name) return [];
      return [{ key, name: p.name, goals: n0(p.goals), assists: n0(p.assists), saves: n0(p.saves), shots: n0(p.shots), mvp: isMvp(s, p) }];
    });
    games.push({
      path: e.path, id: s.id, date: s.date ?? null, time: e.time,
      result: winner === null || team === null ? null : winner === team ? "W" : "L",
      mode: e.mode, teamSize: e.teamSize, map: s.map_name ? mapDisplayName(s.map_name) : null,
      seconds: n0(s.total_seconds_played), goals: n0(me.goals), assists: n0(me.assists), saves: n0(me.saves),
      shots: n0(me.shots), score: n0(me.score), mvp: isMvp(s, me),
      ownScore: team === null ? null : teamScore(team), opponentScore: team === null ? null : teamScore(team === 0 ? 1 : 0),
      teammates,
    });
  }
  // Stable: games without a time first, in library order.
  return games
    .map((g, i) => ({ g, i }))
    .sort((a, b) => (a.g.time ?? Number.NEGATIVE_INFINITY) - (b.g.time ?? Number.NEGATIVE_INFINITY) || a.i - b.i)
    .map((x) => x.g);
}

export function findLastSession(games: readonly PlayerGame[]): PlayerSession | null {
  const dated = games.filter((g) => g.time !== null && g.date !== null);
  if (dated.length === 0) return null;
  let start = dated.length - 1;
  while (start > 0 && dated[start]!.time! - dated[start - 1]!.time! <= SESSION_GAP_MS) start--;
  const run = dated.slice(start);
  const sum = (pick: (g: PlayerGame) => number) => run.reduce((a, g) => a + pick(g), 0);
  return {
    games: run, firstDate: run[0]!.date, lastDate: run[run.length - 1]!.date,
    wins: run.filter((g) => g.result === "W").length, losses: run.filter((g) => g.result === "L").length,
    seconds: sum((g) => g.seconds), goals: sum((g) => g.goals), assists: sum((g) => g.assists), saves: sum((g) => g.saves),
  };
}
