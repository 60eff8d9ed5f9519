import { ArrowDownIcon, ArrowUpDownIcon, ArrowUpIcon, CircleAlertIcon, HandIcon, ShieldIcon, StarIcon, TargetIcon } from "lucide-react";
import { Button } from "../components/ui/button";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../components/ui/table";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { RelativeDate } from "../components/display";
import {
  formatMode, gameLength, isOvertime, mapDisplayName, orUnknown, replayDisplayName, replayWinner, TeamColors, topTeamScore,
} from "../lib/format";
import { findUser } from "../lib/playerKey";
import type { ReplaySummaryPlayer } from "../lib/types";
import { cn } from "../lib/utils";
import { involvesUser, resultForUser, type LibraryEntry } from "../stores/replays";
import type { ReplayListSort, SortKey } from "../stores/replayListView";
import { ratingSeams } from "../stores/seams";
import { DeleteReplayButton } from "./DeleteReplayButton";
import { SearchHighlight } from "./highlight";
import { ForfeitTag, OvertimeTag, ResultTag } from "./tags";
import { useRatingIndex } from "../rating/ratingIndexInstance";

const SortableColumns: ReadonlyArray<[SortKey, string]> = [
  ["name", "Name"],
  ["map", "Map"],
  ["type", "Type"],
];

function SortHeader({ sortKey, label, sort, onSort }: { sortKey: SortKey; label: string; sort: ReplayListSort; onSort: (key: SortKey) => void }) {
  const Icon = sort.key !== sortKey ? ArrowUpDownIcon : sort.dir === "asc" ? ArrowUpIcon : ArrowDownIcon;
  return (
    <TableHead>
      <button type="button" aria-label={`Sort by ${label}`} className="flex cursor-pointer items-center gap-1 text-xs tracking-wider uppercase" onClick={() => onSort(sortKey)}>
        {label}
        <Icon className={cn("size-3", sort.key !== sortKey && "opacity-40")} />
      </button>
    </TableHead>
  );
}

// Named players by team: blue, orange, then those without a team.
export function playersByTeam(players: readonly ReplaySummaryPlayer[]): ReplaySummaryPlayer[] {
  const rank = (player: ReplaySummaryPlayer) => (player.team === 0 ? 0 : player.team === 1 ? 1 : 2);
  return players.filter((player) => player.name).sort((a, b) => rank(a) - rank(b));
}

export function RatingBadge({ rating, lowConfidence }: { rating: number; lowConfidence: boolean }) {
  return (
    <span className={cn("font-mono text-xs font-semibold", lowConfidence && "text-muted-foreground")}>
      {Math.floor(rating * 100 + 0.5)}
      {lowConfidence ? "*" : ""}
    </span>
  );
}

function NameCell({ entry, query, userKey }: { entry: LibraryEntry; query: string; userKey: string | null }) {
  const meta = entry.meta!;
  const user = findUser(meta, userKey);
  const winnerTop = topTeamScore(meta.players, replayWinner(meta));
  const items = [
    gameLength(meta) ? <span key="length">{gameLength(meta)}</span> : null,
    isOvertime(meta) ? <OvertimeTag key="ot" /> : null,
    meta.forfeit === true ? <ForfeitTag key="ff" /> : null,
    user ? (
      <span key="user" className="inline-flex items-center gap-1.5">
        <TargetIcon className="size-3" aria-label="Goals" />
        {user.goals ?? 0}
        <HandIcon className="size-3" aria-label="Assists" />
        {user.assists ?? 0}
        <ShieldIcon className="size-3" aria-label="Saves" />
        {user.saves ?? 0}
        {user.score !== null && user.score === winnerTop ? <StarIcon className="size-3 fill-amber-500 text-amber-500" aria-label="Top score" /> : null}
      </span>
    ) : null,
  ].filter((item) => item !== null);
  return (
    <TableCell>
      <div className="font-bold">
        <SearchHighlight text={replayDisplayName(entry.path, meta.replay_name)} query={query} />
      </div>
      <div className="flex items-center gap-1.5 text-xs text-muted-foreground">
        {items.length === 0
          ? "-"
          : items.map((item, index) => (
              <span key={index} className="inline-flex items-center gap-1.5">
                {index > 0 ? <span>/</span> : null}
                {item}
              </span>
            ))}
      </div>
    </TableCell>
  );
}

function PlayersCell({ entry, query }: { entry: LibraryEntry; query: string }) {
  const named = playersByTeam(entry.meta!.players);
  if (named.length === 0) return <TableCell>—</TableCell>;
  return (
    <TableCell className="max-w-64">
      <Tooltip>
        <TooltipTrigger asChild>
          <span className="line-clamp-2 text-sm">
            {named.map((player, index) => (
              <span key={index}>
                {index > 0 ? ", " : null}
                <span className={player.team === 0 || player.team === 1 ? TeamColors[player.team].text : "text-muted-foreground"}>
                  <SearchHighlight text={player.name ?? ""} query={query} />
                </span>
              </span>
            ))}
          </span>
        </TooltipTrigger>
        <TooltipContent>{named.map((player) => player.name).join(", ")}</TooltipContent>
      </Tooltip>
    </TableCell>
  );
}

function ReadableRow({ entry, query, userKey, onOpen }: { entry: LibraryEntry; query: string; userKey: string | null; onOpen: (path: string) => void }) {
  const meta = entry.meta!;
  const result = resultForUser(entry, userKey);
  const rating = userKey !== null && entry.mode !== null && involvesUser(entry, userKey) ? ratingSeams().ratingOf(meta.id, userKey) : null;
  return (
    <TableRow
      className={cn("cursor-pointer", userKey !== null && !involvesUser(entry, userKey) && "opacity-50")}
      onClick={() => onOpen(entry.path)}
      data-path={entry.path}
    >
      <NameCell entry={entry} query={query} userKey={userKey} />
      <TableCell>
        <SearchHighlight text={mapDisplayName(meta.map_name)} query={query} />
      </TableCell>
      <TableCell className="whitespace-nowrap">
        <SearchHighlight text={String(orUnknown(meta.match_type))} query={query} /> {formatMode(entry.teamSize)}
      </TableCell>
      <PlayersCell entry={entry} query={query} />
      <TableCell className="whitespace-nowrap">
        <span className="font-mono">
          {meta.team0_score ?? 0}:{meta.team1_score ?? 0}
        </span>{" "}
        {result ? <ResultTag result={result} /> : null}
      </TableCell>
      {userKey !== null ? <TableCell>{rating ? <RatingBadge rating={rating.rating} lowConfidence={rating.lowConfidence} /> : null}</TableCell> : null}
      <TableCell className="whitespace-nowrap">
        <RelativeDate date={meta.date} />
      </TableCell>
      <TableCell onClick={(event) => event.stopPropagation()}>
        <div className="flex justify-end gap-1">
          <Button variant="outline" size="sm" onClick={() => onOpen(entry.path)}>
            Details
          </Button>
          <DeleteReplayButton path={entry.path} replayName={meta.replay_name} />
        </div>
      </TableCell>
    </TableRow>
  );
}

function UnreadableRow({ entry, query, withRating }: { entry: LibraryEntry; query: string; withRating: boolean }) {
  return (
    <TableRow className="text-muted-foreground" data-path={entry.path}>
      <TableCell>
        <Tooltip>
          <TooltipTrigger asChild>
            <span className="inline-flex items-center gap-1.5">
              <CircleAlertIcon className="size-4 text-destructive" />
              <SearchHighlight text={entry.file_name} query={query} />
            </span>
          </TooltipTrigger>
          <TooltipContent>{entry.error ?? "Couldn't read this replay file"}</TooltipContent>
        </Tooltip>
      </TableCell>
      <TableCell colSpan={withRating ? 5 : 4} className="italic">
        Couldn't parse — file may be corrupt or still being written
      </TableCell>
      <TableCell />
      <TableCell>
        <div className="flex justify-end">
          <DeleteReplayButton path={entry.path} replayName={null} />
        </div>
      </TableCell>
    </TableRow>
  );
}

export function ReplaysTable({
  entries, query, userKey, sort, onSort, onOpen,
}: { entries: readonly LibraryEntry[]; query: string; userKey: string | null; sort: ReplayListSort; onSort: (key: SortKey) => void; onOpen: (path: string) => void }) {
  // The rows read their ratings from the rating index: draw them again when it changes.
  useRatingIndex();
  return (
    <Table data-shot="replays-table">
      <TableHeader>
        <TableRow>
          {SortableColumns.map(([key, label]) => (
            <SortHeader key={key} sortKey={key} label={label} sort={sort} onSort={onSort} />
          ))}
          <TableHead className="text-xs tracking-wider uppercase">Players</TableHead>
          <SortHeader sortKey="score" label="Score" sort={sort} onSort={onSort} />
          {userKey !== null ? <TableHead className="text-xs tracking-wider uppercase">Rating</TableHead> : null}
          <SortHeader sortKey="date" label="Played" sort={sort} onSort={onSort} />
          <TableHead />
        </TableRow>
      </TableHeader>
      <TableBody>
        {entries.map((entry) =>
          entry.meta ? (
            <ReadableRow key={entry.path} entry={entry} query={query} userKey={userKey} onOpen={onOpen} />
          ) : (
            <UnreadableRow key={entry.path} entry={entry} query={query} withRating={userKey !== null} />
          ),
        )}
      </TableBody>
    </Table>
  );
}
