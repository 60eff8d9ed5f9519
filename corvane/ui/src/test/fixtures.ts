import type { ReplayListEntry, ReplaySummary, ReplaySummaryPlayer } from "../lib/types";

// Small records for the interface's tests: every member present, null unless given.

export function summaryPlayerFixture(fields: Partial<ReplaySummaryPlayer>): ReplaySummaryPlayer {
  return { name: null, team: null, score: null, goals: null, assists: null, saves: null, shots: null, platform: null, online_id: null, epic_account_id: null, ...fields };
}

export function summaryFixture(fields: Partial<ReplaySummary>): ReplaySummary {
  return {
    id: "id", replay_name: null, map_name: null, match_type: null, date: null, team_size: null, team0_score: null,
    team1_score: null, num_frames: null, record_fps: null, total_seconds_played: null, winning_team: null,
    forfeit: null, players: [], ...fields,
  };
}

export function entryFixture(path: string, meta: Partial<ReplaySummary> | null, fields: Partial<ReplayListEntry> = {}): ReplayListEntry {
  const file_name = path.slice(path.lastIndexOf("/") + 1);
  const base = { path, file_name, size_bytes: 1000, ...fields };
  // Both members present, the other one null, as the native side writes them.
  return meta === null
    ? { meta: null, error: "Insufficient data", ...base }
    : { meta: summaryFixture({ id: `id-${file_name}`, ...meta }), error: null, ...base };
}
