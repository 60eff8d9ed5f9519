import { MapNames } from "./maps";
import { findUser } from "./playerKey";
import type { ReplaySummary, ReplaySummaryPlayer } from "./types";

// Display formatting, replay naming and the game facts read from a summary.
// Absent or non-finite values never raise: they fall back to fixed texts.

export type SpeedUnit = "kmh" | "mph" | string;

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

// One formatter per digit count: building a number formatter costs far more
// than using one, and charts format hundreds of values per render.
const LocaleNumberFormats = new Map<number, Intl.NumberFormat>();

export function localeNumber(value: number, maximumFractionDigits = 0): string {
  let format = LocaleNumberFormats.get(maximumFractionDigits);
  if (!format) {
    format = new Intl.NumberFormat(undefined, { maximumFractionDigits });
    LocaleNumberFormats.set(maximumFractionDigits, format);
  }
  return format.format(value);
}

// Units are set off from their number by a space ("83 km/h", "1.5 KB"),
// except in the compact clock and play-time forms ("1:05", "1h 5m").

export function formatClock(seconds: unknown, form: "auto" | "clock" = "auto"): string {
  if (!isFiniteNumber(seconds) || seconds < 0) return "0:00";
  if (seconds < 10 && form === "auto") return `${seconds.toFixed(2)} s`;
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export function formatPlayTime(seconds: unknown): string {
  if (!isFiniteNumber(seconds) || seconds <= 0) return "0m";
  const minutes = Math.round(seconds / 60);
  const hours = Math.floor(minutes / 60);
  return hours === 0 ? `${minutes}m` : `${localeNumber(hours)}h ${minutes % 60}m`;
}

const ByteUnits = ["B", "KB", "MB", "GB"] as const;

export function formatBytes(bytes: number): string {
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < ByteUnits.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${value} B` : `${value.toFixed(1)} ${ByteUnits[unit]}`;
}

export function boostPercent(amount: number): number {
  return (amount * 100) / 255;
}

export function formatSpeed(value: unknown, unit: SpeedUnit): string {
  const imperial = unit === "mph";
  const suffix = imperial ? " mph" : " km/h";
  if (!isFiniteNumber(value)) return `0${suffix}`;
  const kmh = value * 0.036;
  return `${localeNumber(Math.round(imperial ? kmh * 0.621371 : kmh))}${suffix}`;
}

// "long" writes kilometres or miles whatever the size, so that a chart of
// distances reads in one unit.
export function formatDistance(value: unknown, unit: SpeedUnit, form: "auto" | "long" = "auto"): string {
  const imperial = unit === "mph";
  if (!isFiniteNumber(value)) return imperial ? "0 yd" : "0 m";
  if (imperial) {
    const yards = (value / 100) * 1.09361;
    return Math.abs(yards) >= 1760 || form === "long" ? `${localeNumber(yards / 1760, 1)} mi` : `${localeNumber(Math.round(yards))} yd`;
  }
  const metres = value / 100;
  return Math.abs(metres) >= 1000 || form === "long" ? `${localeNumber(metres / 1000, 1)} km` : `${localeNumber(Math.round(metres))} m`;
}

// Whether a distance in the game's units is written in the long unit.
export function isLongDistance(value: number, unit: SpeedUnit): boolean {
  return unit === "mph" ? Math.abs((value / 100) * 1.09361) >= 1760 : Math.abs(value / 100) >= 1000;
}

export function formatMode(teamSize: number | null | undefined): string {
  return teamSize === null || teamSize === undefined ? "unknown" : `${teamSize}v${teamSize}`;
}

export function orUnknown<T>(value: T | null | undefined): T | "unknown" {
  return value === null || value === undefined ? "unknown" : value;
}

export function prettifyMapKey(key: string): string {
  return key
    .replace(/_p$/i, "")
    .split(/[_\s]+/)
    .filter((piece) => piece !== "")
    .map((piece) => piece.charAt(0).toUpperCase() + piece.slice(1))
    .join(" ");
}

export function mapDisplayName(key: string | null | undefined): string {
  if (key === null || key === undefined) return "unknown";
  return MapNames[key.toLowerCase()] ?? prettifyMapKey(key);
}

// The decimals of a non-whole number by its size: none from 10 up, one from
// 0.1 up to 10, two below.
export function decimalsFor(value: number): number {
  const magnitude = Math.abs(value);
  return magnitude >= 10 ? 0 : magnitude >= 0.1 ? 1 : 2;
}

// With `decimals` given, every value is written with that many (a chart
// passes the decimals of its largest value, so that its numbers line up).
export function formatNumber(value: unknown, decimals?: number): string {
  if (!isFiniteNumber(value)) return "0";
  if (decimals === undefined && Number.isInteger(value)) return localeNumber(value);
  const digits = decimals ?? decimalsFor(value);
  return value.toLocaleString(undefined, { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

// The decimals that one set of numbers is written with: none when all are
// whole, else those of the largest in size, so "7.0" never stands among
// whole numbers and 114 doesn't sit beside 3.5.
export function sharedDecimals(values: readonly number[]): number {
  const finite = values.filter(isFiniteNumber);
  if (finite.every((value) => Number.isInteger(value))) return 0;
  return decimalsFor(Math.max(...finite.map(Math.abs)));
}

// "1 game", "2 games": a count in locale form with its noun.
export function countOf(count: number, singular: string, plural = `${singular}s`): string {
  return `${localeNumber(count)} ${count === 1 ? singular : plural}`;
}

export function formatPercent(fraction: number): string {
  return `${Math.round(fraction * 100)}%`;
}

// Stat formatters of the catalogue's fields.
export const statTime = (value: unknown) => formatClock(value);
export const statSpeed = (value: unknown, unit: SpeedUnit) => formatSpeed(value, unit);
export const statDistance = (value: unknown, unit: SpeedUnit) => formatDistance(value, unit);
export const statFixed2 = (value: unknown) => (isFiniteNumber(value) ? value.toFixed(2) : "0.00");
export const statBoost = (value: unknown) => formatNumber(isFiniteNumber(value) ? boostPercent(value) : value);

// Replay naming.

export function replayFileName(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  return name === "" ? path : name;
}

export function replayDisplayName(path: string, replayName: string | null | undefined): string {
  const trimmed = replayName?.trim() ?? "";
  if (trimmed !== "") return trimmed;
  const stem = replayFileName(path).replace(/\.replay$/i, "");
  return stem !== "" ? stem : "Unknown replay";
}

export function teamName(team: number | null | undefined): string {
  return team === 0 ? "Blue" : team === 1 ? "Orange" : "unknown";
}

// Game facts.

export function teamSizeOf(players: readonly Pick<ReplaySummaryPlayer, "team">[]): number | null {
  const blue = players.filter((player) => player.team === 0).length;
  const orange = players.filter((player) => player.team === 1).length;
  const larger = Math.max(blue, orange);
  return larger === 0 ? null : larger;
}

export function replayWinner(summary: ReplaySummary): 0 | 1 | null {
  const blue = summary.team0_score ?? 0;
  const orange = summary.team1_score ?? 0;
  if (blue !== orange) return blue > orange ? 0 : 1;
  if (summary.forfeit !== true) return null;
  if (summary.winning_team === 1) return 1;
  return summary.total_seconds_played !== null && summary.total_seconds_played !== undefined ? 0 : null;
}

export function topTeamScore(players: readonly ReplaySummaryPlayer[], team: number | null | undefined): number | null {
  if (team === null || team === undefined) return null;
  let best: number | null = null;
  for (const player of players) {
    if (player.team === team && player.score !== null && player.score !== undefined && (best === null || player.score > best)) best = player.score;
  }
  return best;
}

export const OVERTIME_AFTER_SECONDS = 310;

export function isOvertime(summary: ReplaySummary): boolean {
  return isFiniteNumber(summary.total_seconds_played) && summary.total_seconds_played > OVERTIME_AFTER_SECONDS;
}

// How long a replay ran, from its header: the seconds played when the header
// gives them (most don't), else the recorded length, frames over frame
// rate, which every header has. The recorded length counts kickoff
// countdowns and goal pauses and some recordings drop frames, so it only
// approximates the match: it is written "~" and never decides overtime.
export interface ReplayLength {
  seconds: number;
  measured: "played" | "recorded";
}

export interface LengthFields {
  total_seconds_played?: number | null;
  num_frames?: number | null;
  record_fps?: number | null;
}

export function replayLength(summary: LengthFields): ReplayLength | null {
  if (isFiniteNumber(summary.total_seconds_played)) return { seconds: summary.total_seconds_played, measured: "played" };
  const frames = summary.num_frames;
  const rate = summary.record_fps;
  return isFiniteNumber(frames) && frames > 0 && isFiniteNumber(rate) && rate > 0 ? { seconds: frames / rate, measured: "recorded" } : null;
}

export const RECORDED_LENGTH_NOTE = "Recorded length (frames ÷ frame rate): the header gives no time played";

export function gameLength(summary: ReplaySummary): string | null {
  const length = replayLength(summary);
  if (length === null) return null;
  if (length.measured === "recorded") return `~${formatClock(length.seconds, "clock")}`;
  return length.seconds >= 300 && !isOvertime(summary) ? formatClock(300) : formatClock(length.seconds);
}

export function userResult(summary: ReplaySummary, userKey: string | null | undefined): "W" | "L" | null {
  if (!userKey) return null;
  const winner = replayWinner(summary);
  if (winner === null) return null;
  const player = findUser(summary, userKey);
  if (player === null || player.team === null || player.team === undefined) return null;
  return player.team === winner ? "W" : "L";
}

// Dates.

// Headers write "2024-03-05 18-07-09"; those of 2015 and 2016 wrote
// "2016-06-27:19-00", without seconds.
const ReplayDatePattern = /^(\d{4})-(\d{2})-(\d{2}) (\d{2})-(\d{2})-(\d{2})$/;
const EarlyReplayDatePattern = /^(\d{4})-(\d{2})-(\d{2}):(\d{2})-(\d{2})$/;
const DayPattern = /^(\d{4})-(\d{2})-(\d{2})$/;

// A local date that must not roll over: 2024-02-30 is no date.
function exactLocalDate(parts: number[]): Date | null {
  const [year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0] = parts;
  const date = new Date(year, month - 1, day, hour, minute, second);
  const same =
    date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day &&
    date.getHours() === hour && date.getMinutes() === minute && date.getSeconds() === second;
  return same ? date : null;
}

export function parseReplayDate(text: string | null | undefined): Date | null {
  const match = text ? (ReplayDatePattern.exec(text) ?? EarlyReplayDatePattern.exec(text)) : null;
  return match ? exactLocalDate(match.slice(1).map(Number)) : null;
}

export function parseDay(text: string | null | undefined): Date | null {
  const match = text ? DayPattern.exec(text) : null;
  return match ? exactLocalDate(match.slice(1).map(Number)) : null;
}

export function formatDay(date: Date): string {
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

const RelativeUnits: ReadonlyArray<[Intl.RelativeTimeFormatUnit, number]> = [
  ["year", 31_536_000],
  ["month", 2_592_000],
  ["week", 604_800],
  ["day", 86_400],
  ["hour", 3_600],
  ["minute", 60],
  ["second", 1],
];

export function relativeTime(headerDate: string | null | undefined, now: number = Date.now()): string {
  const date = parseReplayDate(headerDate);
  if (date === null) return "unknown";
  const seconds = (date.getTime() - now) / 1000;
  const [unit, length] = RelativeUnits.find(([, size]) => size <= Math.abs(seconds)) ?? ["second", 1];
  return new Intl.RelativeTimeFormat(undefined, { numeric: "auto" }).format(Math.round(seconds / length), unit);
}

export function localDateTime(headerDate: string | null | undefined): string {
  if (headerDate === null || headerDate === undefined) return "unknown";
  const date = parseReplayDate(headerDate);
  return date === null ? headerDate : date.toLocaleString();
}

// Modes.

export const Modes = ["1v1", "2v2", "3v3"] as const;
export type Mode = (typeof Modes)[number];
export const ModeLabels: Readonly<Record<Mode, string>> = { "1v1": "Duel", "2v2": "Doubles", "3v3": "Standard" };

export function modeOfTeamSize(size: number | null | undefined): Mode | null {
  return size === 1 ? "1v1" : size === 2 ? "2v2" : size === 3 ? "3v3" : null;
}

export function modeRank(mode: string | null | undefined): number {
  return Modes.indexOf(mode as Mode) + 1;
}

export function modeLabel(mode: string | null | undefined): string {
  return mode && mode in ModeLabels ? ModeLabels[mode as Mode] : "N/A";
}

// Team colours by team: blue and orange, a shade deeper in the dark theme.
export const TeamColors: Readonly<Record<0 | 1, { light: string; dark: string; text: string }>> = {
  0: { light: "var(--color-sky-500)", dark: "var(--color-sky-600)", text: "text-sky-500 dark:text-sky-600" },
  1: { light: "var(--color-amber-500)", dark: "var(--color-amber-600)", text: "text-amber-500 dark:text-amber-600" },
};
