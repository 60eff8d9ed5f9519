// The records the native side answers with, as the interface reads them.

import type { PlayerModuleRecords, TeamModuleRecords } from "./records.generated";

// A platform player id, externally tagged: one member named after the
// platform kind. 64-bit ids arrive as decimal texts. A console's split-screen
// guests share its platform id and carry their index beside it.
export type PlayerId = (
  | { Steam: string }
  | { Xbox: string }
  | { QQ: string }
  | { Epic: string }
  | { SplitScreen: number }
  | { PlayStation: { online_id: string; name?: string; unknown1?: unknown } }
  | { PsyNet: { online_id: string; unknown1?: unknown } }
  | { Switch: { online_id: string; unknown1?: unknown } }
) & { split_screen?: number };

export interface PayloadPlayer {
  player_id: PlayerId;
  name: string;
  team: number;
}

// The payload's records as the native side writes them, generated from the
// records' own field descriptions (records.generated.ts).
export type * from "./records.generated";

export type TeamModuleKey = keyof TeamModuleRecords;
export type PlayerModuleKey = keyof PlayerModuleRecords;

// Every module key of each section, generated with the record types from the
// native side's module list.
export { PlayerModuleKeys, TeamModuleKeys } from "./records.generated";

export interface TeamModuleStats<K extends TeamModuleKey = TeamModuleKey> {
  teamZero: TeamModuleRecords[K];
  teamOne: TeamModuleRecords[K];
}

export interface PlayerStatsEntry<K extends PlayerModuleKey = PlayerModuleKey> {
  player_id: PlayerId;
  stats: PlayerModuleRecords[K];
}

// The reply of compute_metrics and cached_metrics.
export interface MetricsPayload {
  players: PayloadPlayer[];
  duration_seconds: number;
  team: { [K in TeamModuleKey]: TeamModuleStats<K> };
  player: { [K in PlayerModuleKey]: Array<PlayerStatsEntry<K>> };
}

export interface ReplaySummaryPlayer {
  name: string | null;
  team: number | null;
  score: number | null;
  goals: number | null;
  assists: number | null;
  saves: number | null;
  shots: number | null;
  platform: string | null;
  online_id: string | null;
  epic_account_id: string | null;
}

// A replay's header summary; every member is present, null without a value.
export interface ReplaySummary {
  id: string;
  replay_name: string | null;
  map_name: string | null;
  match_type: string | null;
  date: string | null;
  team_size: number | null;
  team0_score: number | null;
  team1_score: number | null;
  num_frames: number | null;
  record_fps: number | null;
  total_seconds_played: number | null;
  winning_team: number | null;
  forfeit: boolean | null;
  players: ReplaySummaryPlayer[];
}

// One file of the replay folder: with `meta` when its header was read, with
// `error` otherwise (the native side writes the other one as null).
export interface ReplayListEntry {
  path: string;
  file_name: string;
  size_bytes: number;
  meta?: ReplaySummary | null;
  error?: string | null;
}

export interface ReplayFolderInfo {
  path: string | null;
  error: string | null;
  custom: boolean;
}

export interface MetricsCacheInfo {
  entries: number;
  bytes: number;
}
