import { findOutliers } from "../dashboard/outliers";
import { replayWinner, teamName, type Mode } from "../lib/format";
import { networkKeyForUser, playerKeyOfId, type PlayerKey } from "../lib/playerKey";
import type { MetricsPayload, ReplaySummary } from "../lib/types";
import type { RatingSubject } from "../rating/catalogue";
import type { CategoryRating, SubjectRating } from "../rating/engine";
import {
  decidingCategory, pickStrengthAndFlaw, playerInsightSource, rateTeams, scoreFundamentals, topRatedPlayer, topRatedTeam,
  type DecidingCategory, type FlawPick, type FundamentalScore, type PlayerRatingEntry,
} from "../rating/judgements";

export type InsightScope = "team" | "player";

export interface InsightTop {
  name: string;
  team: number;
  // The player's header key; null for a team.
  headerKey: PlayerKey | null;
  rating: SubjectRating;
  bestCategory?: CategoryRating;
}

export interface InsightSide {
  name: string;
  team: number;
}

export interface InsightDeciding {
  pick: DecidingCategory | null;
  mine: InsightSide;
  theirs: InsightSide;
}

export interface ReplayInsightRecord {
  scope: InsightScope;
  top: InsightTop | null;
  viewerKey: PlayerKey | null;
  viewerTeam: number | null;
  flawCount: number;
  strengthCount: number;
  subject: RatingSubject | null;
  subjectLabel: string;
  deciding: InsightDeciding | null;
  leak: FlawPick | null;
  strength: FundamentalScore | null;
}

// What the insight cards of one replay say for a scope: the top player or
// team, and for the user (or the user's team, else the winners) the deciding
// category, the strongest fundamental and the biggest flaw.
export function buildReplayInsights(
  payload: MetricsPayload | null,
  playerRatings: ReadonlyMap<PlayerKey, PlayerRatingEntry> | null,
  summary: ReplaySummary,
  mode: Mode | null,
  scope: InsightScope,
  selectedUserKey: PlayerKey | null,
): ReplayInsightRecord | null {
  if (!payload || !playerRatings || !mode) return null;
  const viewerKey = networkKeyForUser(payload.players, summary.players, selectedUserKey);
  const viewer = viewerKey === null ? undefined : payload.players.find((player) => networkKeyForPlayer(player) === viewerKey);
  const viewerTeam = viewer?.team ?? null;
  const inGame = viewer !== undefined;
  const flawCount = inGame ? findOutliers(payload, scope, mode, viewerKey, "flaws").length : 0;
  const strengthCount = inGame ? findOutliers(payload, scope, mode, viewerKey, "strengths").length : 0;
  const winner = replayWinner(summary);
  const base = { scope, viewerKey, viewerTeam, flawCount, strengthCount };

  if (scope === "player") {
    const top = topRatedPlayer(playerRatings.values());
    const source = selectedUserKey ? playerInsightSource(payload, mode, playerRatings, selectedUserKey, winner) : undefined;
    const topRecord: InsightTop | null = top
      ? { name: top.name, team: top.team, headerKey: top.headerKey, rating: top.rating, ...(top.bestCategory ? { bestCategory: top.bestCategory } : {}) }
      : null;
    if (!source) {
      return { ...base, top: topRecord, subject: null, subjectLabel: "You", deciding: null, leak: null, strength: null };
    }
    const opponents = source.opponents;
    const deciding: InsightDeciding | null =
      opponents.length > 0
        ? {
            pick: source.deciding ?? null,
            mine: { name: "You", team: source.me.team },
            theirs: { name: opponents.length === 1 ? opponents[0]!.name : "Opponents", team: opponents[0]!.team },
          }
        : null;
    return {
      ...base,
      top: topRecord,
      subject: { kind: "player", playerKey: source.me.networkKey },
      subjectLabel: "You",
      deciding,
      leak: source.leak ?? null,
      strength: source.strength ?? null,
    };
  }

  const teams = rateTeams(payload, mode);
  const bestTeam = topRatedTeam(teams);
  const top: InsightTop | null = bestTeam
    ? { name: bestTeam.name, team: bestTeam.team, headerKey: null, rating: bestTeam.rating, ...(bestTeam.bestCategory ? { bestCategory: bestTeam.bestCategory } : {}) }
    : null;
  const side = viewerTeam === 0 || viewerTeam === 1 ? viewerTeam : winner;
  if (side === null) {
    return { ...base, top, subject: null, subjectLabel: "", deciding: null, leak: null, strength: null };
  }
  const other = side === 1 ? 0 : 1;
  const subject: RatingSubject = { kind: "team", team: side };
  const picked = pickStrengthAndFlaw(scoreFundamentals(payload, mode, subject));
  const mineRating = teams[side];
  const theirRating = teams[other];
  const deciding: InsightDeciding | null =
    mineRating && theirRating
      ? {
          pick: decidingCategory(mineRating.categories, theirRating.categories, winner === null ? null : winner === side) ?? null,
          mine: { name: teamName(side), team: side },
          theirs: { name: teamName(other), team: other },
        }
      : null;
  return {
    ...base,
    top,
    subject,
    subjectLabel: inGame ? "Your team" : `${teamName(side)} team`,
    deciding,
    leak: picked.leak ?? null,
    strength: picked.strength ?? null,
  };
}

function networkKeyForPlayer(player: MetricsPayload["players"][number]): PlayerKey {
  return playerKeyOfId(player.player_id);
}
