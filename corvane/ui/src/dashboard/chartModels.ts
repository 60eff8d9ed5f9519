import { findGroup, groupsFor, siblingStats, subjectForPlayer, subjectStats, type StatField, type StatGroup } from "../rating/catalogue";
import { bandMarkColor, displayBand, displayStatValue, fundamentalPolarity } from "../rating/engine";
import { sharedStatFormatter, type SpeedUnit } from "../rating/format";
import type { Kind, MetricsPayload, Mode, PlayerKey, StatsRecord } from "../rating/payload";
import { playerKeyOfId } from "../rating/payload";
import { referenceBand, type ReferenceBand } from "../rating/reference";
import { teamName } from "../lib/format";
import type { Baseline, BarRow, ChartConfig, ValueFormatter } from "./BarChart";

// The rows, colours and baseline of the players' and the teams' charts of
// one stat, as pure functions of the payload and the chart settings.

export interface ChartOptions {
  mode: Mode | null;
  viewerKey: PlayerKey | null;
  soloActivePlayer: boolean;
  showPlayerNames: boolean;
  showMedian: boolean;
  speedUnit: SpeedUnit;
  // Payload player key → colour, and each team's colour.
  playerColours: ReadonlyMap<string, string>;
  teamColours: readonly [string, string];
  // Players who left before the end: named so beside their bars.
  departed?: ReadonlySet<string>;
}

export interface ChartModel {
  rows: BarRow[];
  config: ChartConfig;
  baseline: Baseline | null;
  formatter: ValueFormatter;
  baselineFormatter: ValueFormatter;
  group: StatGroup;
  field: StatField;
}

// The group of `statId` (else the kind's first) and its field of `fieldKey`
// (else the group's first).
export function chartAddress(kind: Kind, statId: string, fieldKey: string): { group: StatGroup; field: StatField } {
  const group = findGroup(kind, statId) ?? groupsFor(kind)[0]!;
  const field = group.fields.find((candidate) => candidate.key === fieldKey) ?? group.fields[0]!;
  return { group, field };
}

function baselineOf(band: ReferenceBand | null): Baseline | null {
  return band ? { min: band.p25, mean: band.median, max: band.p75, label: "Baseline" } : null;
}

const teamOf = (team: number) => (team === 1 ? 1 : 0);

// One chart's formatters: the bars' values in the one form that they call
// for together (sharedStatFormatter), the baseline's three numbers in theirs,
// so whole counts stay whole beside a median of 0.14. A chart formats each value several times
// (layout, drawing, tooltip) and locale formatting is slow, so the texts
// are kept for the chart's life.
function chartFormatter(field: StatField, unit: SpeedUnit, values: readonly number[]): ValueFormatter {
  const format = sharedStatFormatter(field.format, unit, values);
  const texts = new Map<number, string>();
  return (value) => {
    let text = texts.get(value);
    if (text === undefined) {
      text = format(value);
      texts.set(value, text);
    }
    return text;
  };
}

function formatters(field: StatField, unit: SpeedUnit, rows: readonly BarRow[], baseline: Baseline | null) {
  return {
    formatter: chartFormatter(field, unit, rows.map((row) => row.value)),
    baselineFormatter: chartFormatter(field, unit, baseline ? [baseline.min, baseline.mean, baseline.max] : []),
  };
}

export function playerChart(payload: MetricsPayload, statId: string, fieldKey: string, options: ChartOptions): ChartModel {
  const { group, field } = chartAddress("player", statId, fieldKey);
  const players = payload.players.map((player) => ({ player, key: playerKeyOfId(player.player_id) }));
  const viewerIn = options.viewerKey !== null && players.some((entry) => entry.key === options.viewerKey);
  const shown = (options.soloActivePlayer && viewerIn ? players.filter((entry) => entry.key === options.viewerKey) : players)
    .map((entry, index) => ({ ...entry, index }))
    .sort((a, b) => teamOf(a.player.team) - teamOf(b.player.team) || a.index - b.index);
  const recordOf = (key: PlayerKey | null): { record: StatsRecord | null; context: { durationSeconds: number; siblings: (id: string) => StatsRecord | null } } => {
    const subject = key === null ? null : subjectForPlayer(payload, "player", key);
    if (!subject) return { record: null, context: { durationSeconds: payload.duration_seconds, siblings: () => null } };
    return { record: subjectStats(payload, group.id, subject), context: { durationSeconds: payload.duration_seconds, siblings: siblingStats(payload, subject) } };
  };

  // The band as this replay's numbers, from the viewer's record, else the first player's.
  const band = referenceBand(options.mode, "player", group.id, field.key);
  const bandSubject = recordOf(viewerIn ? options.viewerKey : (players[0]?.key ?? null));
  const shownBand = band ? displayBand("player", group.id, field.key, band, bandSubject.record ?? {}, bandSubject.context) : null;
  const polarity = fundamentalPolarity("player", group.id, field.key, field.agency, options.mode);

  const config: ChartConfig = {};
  const rows = shown.map(({ player, key }, index): BarRow => {
    const rowKey = key ?? `player-${index}`;
    const colour = (key !== null ? options.playerColours.get(key) : undefined) ?? options.teamColours[teamOf(player.team)];
    const { record, context } = recordOf(key);
    const value = displayStatValue("player", group.id, field.key, record, context) ?? 0;
    const isViewer = viewerIn && key === options.viewerKey;
    const name = key !== null && options.departed?.has(key) ? `${player.name} (left)` : player.name;
    config[rowKey] = { label: name, color: colour };
    return {
      key: rowKey,
      value,
      fill: colour,
      label: name,
      ...(options.showPlayerNames ? { barLabel: name } : {}),
      ...(isViewer && options.showMedian ? { endMarkColor: bandMarkColor(value, shownBand, polarity) } : {}),
      hatched: isViewer,
    };
  });
  const baseline = options.showMedian ? baselineOf(shownBand) : null;
  return { rows, config, baseline, ...formatters(field, options.speedUnit, rows, baseline), group, field };
}

export function teamChart(payload: MetricsPayload, statId: string, fieldKey: string, options: ChartOptions): ChartModel {
  const { group, field } = chartAddress("team", statId, fieldKey);
  const viewerSubject = options.viewerKey === null ? null : subjectForPlayer(payload, "team", options.viewerKey);
  const viewerTeam = viewerSubject?.kind === "team" ? teamOf(viewerSubject.team) : null;
  const context = (team: number) => ({ durationSeconds: payload.duration_seconds, siblings: siblingStats(payload, { kind: "team", team }) });
  const recordOf = (team: number) => subjectStats(payload, group.id, { kind: "team", team });

  const band = referenceBand(options.mode, "team", group.id, field.key);
  const bandTeam = viewerTeam ?? 0;
  const shownBand = band ? displayBand("team", group.id, field.key, band, recordOf(bandTeam) ?? {}, context(bandTeam)) : null;
  const polarity = fundamentalPolarity("team", group.id, field.key, field.agency, options.mode);

  const teams = options.soloActivePlayer && viewerTeam !== null ? [viewerTeam] : [0, 1];
  const config: ChartConfig = {};
  const rows = teams.map((team): BarRow => {
    const key = team === 0 ? "team_zero" : "team_one";
    const value = displayStatValue("team", group.id, field.key, recordOf(team), context(team)) ?? 0;
    const colour = options.teamColours[team]!;
    config[key] = { label: teamName(team), color: colour };
    return {
      key,
      value,
      fill: colour,
      label: teamName(team),
      ...(team === viewerTeam && options.showMedian ? { endMarkColor: bandMarkColor(value, shownBand, polarity) } : {}),
      hatched: false,
    };
  });
  const baseline = options.showMedian ? baselineOf(shownBand) : null;
  return { rows, config, baseline, ...formatters(field, options.speedUnit, rows, baseline), group, field };
}
