import { create } from "zustand";
import { deleteReplayFile, importReplay, listReplays, parseReplay } from "../lib/commands";
import {
  mapDisplayName, modeOfTeamSize, orUnknown, parseReplayDate, replayDisplayName, replayWinner, teamSizeOf, type Mode,
} from "../lib/format";
import { userKeyOf, type PlayerKey } from "../lib/playerKey";
import type { ReplayListEntry, ReplaySummary } from "../lib/types";

// The interface's picture of the replay folder: the listed files with their
// header summaries, a few derived fields and the players met in them.

export interface LibraryEntry extends ReplayListEntry {
  time: number | null;
  playerKeys: Array<PlayerKey | null>;
  teamSize: number | null;
  mode: Mode | null;
  winner: 0 | 1 | null;
  searchText: string;
}

export interface LibraryUser {
  key: PlayerKey;
  name: string;
  count: number;
}

export function toLibraryEntry(entry: ReplayListEntry): LibraryEntry {
  const meta = entry.meta;
  if (!meta) {
    return { ...entry, time: null, playerKeys: [], teamSize: null, mode: null, winner: null, searchText: entry.file_name.toLowerCase() };
  }
  const counted = teamSizeOf(meta.players);
  const searchText = [
    entry.file_name,
    replayDisplayName(entry.path, meta.replay_name),
    mapDisplayName(meta.map_name),
    meta.map_name ?? "",
    orUnknown(meta.match_type),
    ...meta.players.map((player) => player.name ?? ""),
  ]
    .join(" ")
    .toLowerCase();
  return {
    ...entry,
    time: parseReplayDate(meta.date)?.getTime() ?? null,
    playerKeys: meta.players.map(userKeyOf),
    teamSize: counted ?? meta.team_size ?? null,
    mode: modeOfTeamSize(counted),
    winner: replayWinner(meta),
    searchText,
  };
}

// Newest first; undated entries last; ties keep the listed (path) order.
export function sortNewestFirst(entries: readonly LibraryEntry[]): LibraryEntry[] {
  const time = (entry: LibraryEntry) => entry.time ?? Number.NEGATIVE_INFINITY;
  return [...entries].sort((a, b) => (time(a) === time(b) ? 0 : time(b) > time(a) ? 1 : -1));
}

export function deriveUsers(entries: readonly LibraryEntry[]): LibraryUser[] {
  const users = new Map<PlayerKey, LibraryUser>();
  for (const entry of entries) {
    entry.meta?.players.forEach((player, index) => {
      const key = entry.playerKeys[index];
      if (!player.name || !key) return;
      const user = users.get(key);
      if (user) user.count += 1;
      else users.set(key, { key, name: player.name, count: 1 });
    });
  }
  return [...users.values()].sort((a, b) => b.count - a.count);
}

export function involvesUser(entry: LibraryEntry, userKey: PlayerKey | null): boolean {
  return userKey !== null && entry.playerKeys.includes(userKey);
}

export function resultForUser(entry: LibraryEntry, userKey: PlayerKey | null): "W" | "L" | null {
  if (userKey === null || entry.winner === null || !entry.meta) return null;
  const index = entry.playerKeys.indexOf(userKey);
  const team = index < 0 ? null : entry.meta.players[index]?.team;
  if (team === null || team === undefined) return null;
  return team === entry.winner ? "W" : "L";
}

// Own imports and deletes silence the new-replay announcements for a while.
export const SUPPRESSION_MS = 4000;
let suppressedUntil = 0;

export function suppressAnnouncements(now: number = Date.now()): void {
  suppressedUntil = now + SUPPRESSION_MS;
}

export function announcementsSuppressed(now: number = Date.now()): boolean {
  return now < suppressedUntil;
}

export const PARSE_ATTEMPTS = 6;
export const PARSE_RETRY_MS = 400;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// parse_replay, tried up to six times 400 ms apart; the last failure is
// passed on. A file the game is still writing becomes readable meanwhile.
export async function parseReplayWithRetry(path: string): Promise<ReplaySummary> {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await parseReplay(path);
    } catch (error) {
      if (attempt >= PARSE_ATTEMPTS) throw error;
      await wait(PARSE_RETRY_MS);
    }
  }
}

export interface ReplayStoreState {
  replays: LibraryEntry[];
  loading: boolean;
  error: string | null;
  users: LibraryUser[];
  refresh: (options?: { silent?: boolean }) => Promise<void>;
  importPaths: (paths: readonly string[]) => Promise<string[]>;
  deleteReplay: (path: string) => Promise<void>;
}

// Refreshes may overlap (an event during an import). Only the answer of the
// newest-started one is applied, so an older, slower answer never replaces a
// newer list; every refresh returns once the newest one has been applied.
let newestRefresh = 0;
let newestDone: Promise<void> = Promise.resolve();
let visibleRefreshes = 0;

export const useReplayStore = create<ReplayStoreState>()((set, get) => ({
  replays: [],
  loading: false,
  error: null,
  users: [],
  async refresh(options = {}) {
    const silent = options.silent === true;
    const generation = ++newestRefresh;
    if (!silent) visibleRefreshes += 1;
    set({ error: null, ...(silent ? {} : { loading: true }) });
    const own = (async () => {
      try {
        const listed = await listReplays();
        if (generation !== newestRefresh) return;
        const replays = sortNewestFirst((Array.isArray(listed) ? listed : []).map(toLibraryEntry));
        set({ replays, users: deriveUsers(replays) });
      } catch (error) {
        if (generation === newestRefresh) set({ error: String(error) });
      } finally {
        if (!silent) {
          visibleRefreshes -= 1;
          if (visibleRefreshes === 0) set({ loading: false });
        }
      }
    })();
    if (generation === newestRefresh) newestDone = own;
    // A newer refresh started meanwhile: return once the newest is applied.
    let awaited = own;
    await own;
    while (newestDone !== awaited) {
      awaited = newestDone;
      await awaited;
    }
  },
  async importPaths(paths) {
    suppressAnnouncements();
    const destinations = await Promise.all(paths.map((path) => importReplay(path)));
    await get().refresh({ silent: true });
    return destinations;
  },
  async deleteReplay(path) {
    suppressAnnouncements();
    await deleteReplayFile(path);
    const replays = get().replays.filter((entry) => entry.path !== path);
    set({ replays, users: deriveUsers(replays) });
    await get().refresh({ silent: true });
  },
}));

export function resetReplayStoreForTests(): void {
  useReplayStore.setState({ replays: [], loading: false, error: null, users: [] });
  suppressedUntil = 0;
  visibleRefreshes = 0;
  newestRefresh += 1;
  newestDone = Promise.resolve();
}
