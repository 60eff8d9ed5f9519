import { CrownIcon, ExternalLinkIcon, StarIcon } from "lucide-react";
import { teamColour, ViewerSwatch } from "../components/colours";
import { RatingBadge } from "../components/RatingBadge";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../components/ui/table";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { useResolvedTheme } from "../layout/AppLayout";
import { formatClock, modeLabel, TeamColors, topTeamScore, type Mode } from "../lib/format";
import { openUrl } from "../lib/opener";
import { payloadOnlyPlayers, playerKeyOfId, userKeyOf, type PlayerKey } from "../lib/playerKey";
import type { MetricsPayload, ReplaySummaryPlayer } from "../lib/types";
import { cn } from "../lib/utils";
import { subjectUnjudged, trackedSeconds, unjudgedText } from "../rating/judgeable";
import type { PlayerRatingEntry } from "../rating/judgements";
import { useSettingsStore } from "../stores/settings";
import { LeftTag } from "../replays/tags";
import { profileLinks, type ProfileLink } from "./profileLinks";

export interface RatingContext {
  mode: Mode;
  playerRatings: ReadonlyMap<PlayerKey, PlayerRatingEntry> | null;
  playmaker: PlayerKey | null;
}

// A player the analysis saw who isn't on the header's scoreboard: they left
// before the end. Their rating, when they played enough to have one, is
// under their network key.
export interface DepartedPlayer {
  key: PlayerKey;
  name: string;
  team: number;
  seconds: number | null;
  why: string | null;
}

export function departedPlayers(payload: MetricsPayload | null, summaryPlayers: readonly ReplaySummaryPlayer[]): DepartedPlayer[] {
  if (!payload) return [];
  return payloadOnlyPlayers(payload.players, summaryPlayers).map((player) => {
    const key = playerKeyOfId(player.player_id);
    const unjudged = subjectUnjudged(payload, { kind: "player", playerKey: key });
    return { key, name: player.name, team: player.team, seconds: trackedSeconds(payload, key), why: unjudged ? unjudgedText(unjudged) : null };
  });
}

// Team 0 then team 1, each by score with the highest first; a missing score
// goes last and equal scores keep the summary's order.
export function scoreboardTeams(players: readonly ReplaySummaryPlayer[]): [ReplaySummaryPlayer[], ReplaySummaryPlayer[]] {
  const byScore = (team: number) =>
    players
      .map((player, index) => ({ player, index }))
      .filter(({ player }) => player.team === team)
      .sort((a, b) => {
        const sa = a.player.score;
        const sb = b.player.score;
        if (sa === sb || (sa === null && sb === null)) return a.index - b.index;
        if (sa === null) return 1;
        if (sb === null) return -1;
        return sb - sa || a.index - b.index;
      })
      .map(({ player }) => player);
  return [byScore(0), byScore(1)];
}

const Columns = ["Score", "Goals", "Assists", "Saves", "Shots"] as const;

export function ReplayScoreboard({
  players, winningTeam, ratingContext, departed = [],
}: { players: readonly ReplaySummaryPlayer[]; winningTeam: 0 | 1 | null; ratingContext: RatingContext | null; departed?: readonly DepartedPlayer[] }) {
  const [blue, orange] = scoreboardTeams(players);
  const leftRows = (team: 0 | 1) =>
    departed.filter((player) => (player.team === 1 ? 1 : 0) === team).map((player) => <DepartedRow key={player.key} player={player} team={team} ratingContext={ratingContext} />);
  const mvpScore = topTeamScore(players, winningTeam);
  const isMvp = (player: ReplaySummaryPlayer) => winningTeam !== null && mvpScore !== null && player.team === winningTeam && player.score === mvpScore;
  const columns = Columns.length + 2 + (ratingContext ? 1 : 0);
  const row = (player: ReplaySummaryPlayer, index: number, team: 0 | 1) => (
    <ScoreboardRow key={`${team}-${index}`} player={player} team={team} mvp={isMvp(player)} ratingContext={ratingContext} />
  );
  return (
    <>
      <Table className="font-bold">
        <TableHeader>
          <TableRow>
            <TableHead>Player</TableHead>
            {Columns.map((column) => (
              <TableHead key={column} className="text-right">
                {column}
              </TableHead>
            ))}
            {ratingContext ? <TableHead className="text-right">Rating</TableHead> : null}
            <TableHead>
              <span className="sr-only">Profiles</span>
            </TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {blue.map((player, index) => row(player, index, 0))}
          {leftRows(0)}
          {players.length + departed.length > 2 ? (
            <TableRow data-separator aria-hidden className="hover:bg-transparent">
              <TableCell colSpan={columns} className="h-2 p-0" />
            </TableRow>
          ) : null}
          {orange.map((player, index) => row(player, index, 1))}
          {leftRows(1)}
        </TableBody>
      </Table>
      {departed.length > 0 ? (
        <p className="mt-2 text-xs text-muted-foreground" data-departed-note="">
          Players marked “left” were in the match but not on the game's final scoreboard; their time played is what the analysis tracked.
        </p>
      ) : null}
    </>
  );
}

// A player who left before the end: what the analysis knows, no scoreboard.
function DepartedRow({ player, team, ratingContext }: { player: DepartedPlayer; team: 0 | 1; ratingContext: RatingContext | null }) {
  const entry = ratingContext?.playerRatings?.get(player.key);
  const rating = entry?.rating.rating ?? null;
  return (
    <TableRow data-team={team} data-departed="" className="font-normal text-muted-foreground">
      <TableCell>
        <span className={cn("flex items-center gap-1.5", TeamColors[team].text)}>
          <span>{player.name}</span>
          <LeftTag />
          {player.seconds !== null ? <span className="text-xs text-muted-foreground">{formatClock(player.seconds, "clock")} played</span> : null}
        </span>
      </TableCell>
      <TableCell colSpan={Columns.length} className="text-right text-xs italic">
        not on the final scoreboard
      </TableCell>
      {ratingContext ? (
        <TableCell className="text-right" title={player.why ?? undefined}>
          {entry && rating !== null ? <RatingBadge rating={rating} lowConfidence={entry.rating.lowConfidence} modeText={modeLabel(ratingContext.mode)} /> : "—"}
        </TableCell>
      ) : null}
      <TableCell />
    </TableRow>
  );
}

const dash = (value: number | null | undefined) => (value === null || value === undefined ? "—" : value);

export function ScoreboardRow({
  player, team, mvp, ratingContext,
}: { player: ReplaySummaryPlayer; team: 0 | 1; mvp: boolean; ratingContext: RatingContext | null }) {
  const selectedUserKey = useSettingsStore((state) => state.selectedUserKey);
  const theme = useResolvedTheme();
  const key = userKeyOf(player);
  const entry = key === null ? undefined : ratingContext?.playerRatings?.get(key);
  const rating = entry?.rating.rating ?? null;
  const playmaker = key !== null && ratingContext?.playmaker === key;
  return (
    <TableRow data-team={team}>
      <TableCell>
        <span className={cn("flex items-center gap-1.5", TeamColors[team].text)}>
          {key !== null && key === selectedUserKey ? <ViewerSwatch colour={teamColour(team, theme)} /> : null}
          <span>{player.name ?? "—"}</span>
          {mvp ? <StarIcon aria-label="MVP" className="size-3.5 fill-yellow-500 text-yellow-500" /> : null}
          {playmaker ? <CrownIcon aria-label="Playmaker" className="size-3.5 text-yellow-500" /> : null}
        </span>
      </TableCell>
      <TableCell className="text-right">{dash(player.score)}</TableCell>
      <TableCell className="text-right">{dash(player.goals)}</TableCell>
      <TableCell className="text-right">{dash(player.assists)}</TableCell>
      <TableCell className="text-right">{dash(player.saves)}</TableCell>
      <TableCell className="text-right">{dash(player.shots)}</TableCell>
      {ratingContext ? (
        <TableCell className="text-right">
          {entry && rating !== null ? <RatingBadge rating={rating} lowConfidence={entry.rating.lowConfidence} modeText={modeLabel(ratingContext.mode)} /> : "—"}
        </TableCell>
      ) : null}
      <TableCell>
        <span className="flex items-center gap-1">
          {profileLinks(player).map((link) => (
            <ProfileAnchor key={link.site} link={link} />
          ))}
        </span>
      </TableCell>
    </TableRow>
  );
}

function ProfileAnchor({ link }: { link: ProfileLink }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <a
          href={link.url}
          target="_blank"
          rel="noopener noreferrer"
          aria-label={link.label}
          data-site={link.site}
          className="inline-flex size-6 items-center justify-center text-muted-foreground hover:text-foreground"
          onClick={(event) => {
            event.preventDefault();
            openUrl(link.url).catch((error: unknown) => console.error("profile link: open failed", error));
          }}
        >
          {link.site === "steam" ? <SteamMark /> : <ExternalLinkIcon className="size-4" />}
        </a>
      </TooltipTrigger>
      <TooltipContent>{link.label}</TooltipContent>
    </Tooltip>
  );
}

// A plain round mark for the Steam link.
function SteamMark() {
  return (
    <svg viewBox="0 0 16 16" className="size-4" aria-hidden>
      <circle cx="8" cy="8" r="7" fill="currentColor" opacity="0.25" />
      <circle cx="10.5" cy="5.5" r="2" fill="none" stroke="currentColor" strokeWidth="1.3" />
      <circle cx="5.5" cy="10.5" r="1.6" fill="currentColor" />
      <path d="M6.5 9.8 9.3 6.8" stroke="currentColor" strokeWidth="1.3" />
    </svg>
  );
}
