import { ArrowDownIcon, ArrowUpDownIcon, ArrowUpIcon, ChevronRightIcon, CircleAlertIcon, HandIcon, ShieldIcon, StarIcon, TargetIcon } from "lucide-react";
import { Button } from "../components/ui/button";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../components/ui/table";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { RelativeDate, ShortcutButton } from "../components/display";
import {
  formatMode, gameLength, isOvertime, mapDisplayName, orUnknown, RECORDED_LENGTH_NOTE, replayDisplayName, replayLength, replayWinner, TeamColors,
  topTeamScore,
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

// A narrow list (the 1024 px window leaves about 700 px) folds the type
// column into the map's and keeps the actions to their icons, so that every
// column stays in the window.
const WideOnly = "hidden @4xl:table-cell";
const NarrowOnly = "@4xl:hidden";

function SortHeader({
  sortKey, label, sort, onSort, className,
}: { sortKey: SortKey; label: string; sort: ReplayListSort; onSort: (key: SortKey) => void; className?: string }) {
  const Icon = sort.key !== sortKey ? ArrowUpDownIcon : sort.dir === "asc" ? ArrowUpIcon : ArrowDownIcon;
  return (
    <TableHead className={className}>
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
    <span className={cn("font-mono text-xs font-semibold", lowConfidence && "text-muted-foreground")} data-replay-rating="">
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
    gameLength(meta) ? (
      <span key="length" title={replayLength(meta)?.measured === "recorded" ? RECORDED_LENGTH_NOTE : undefined}>
        {gameLength(meta)}
      </span>
    ) : null,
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
    <TableCell className="max-w-48 @5xl:max-w-64">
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
  const type = (
    <>
      <SearchHighlight text={String(orUnknown(meta.match_type))} query={query} /> <span className="whitespace-nowrap">{formatMode(entry.teamSize)}</span>
    </>
  );
  return (
    <TableRow
      className={cn("cursor-pointer", userKey !== null && !involvesUser(entry, userKey) && "opacity-50")}
      onClick={() => onOpen(entry.path)}
      data-path={entry.path}
    >
      <NameCell entry={entry} query={query} userKey={userKey} />
      <TableCell>
        <SearchHighlight text={mapDisplayName(meta.map_name)} query={query} />
        <div className={cn("text-xs text-muted-foreground", NarrowOnly)}>{type}</div>
      </TableCell>
      <TableCell className={WideOnly}>{type}</TableCell>
      <PlayersCell entry={entry} query={query} />
      <TableCell className="whitespace-nowrap">
        <span className="font-mono">
          {meta.team0_score ?? 0}:{meta.team1_score ?? 0}
        </span>{" "}
        {result ? <ResultTag result={result} /> : null}
      </TableCell>
      {userKey !== null ? <TableCell>{rating ? <RatingBadge rating={rating.rating} lowConfidence={rating.lowConfidence} /> : null}</TableCell> : null}
      <TableCell>
        <RelativeDate date={meta.date} />
      </TableCell>
      <TableCell onClick={(event) => event.stopPropagation()}>
        <div className="flex justify-end gap-1">
          {/* The buttons' own display classes would win over a hiding class: their wrappers hide them. */}
          <span className="hidden @4xl:inline-flex">
            <Button variant="outline" size="sm" aria-label="Details" onClick={() => onOpen(entry.path)}>
              Details
            </Button>
          </span>
          <span className={cn("inline-flex", NarrowOnly)}>
            <ShortcutButton label="Details" variant="outline" size="icon-sm" onClick={() => onOpen(entry.path)}>
              <ChevronRightIcon />
            </ShortcutButton>
          </span>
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
      {[WideOnly, NarrowOnly].map((shown) => (
        <TableCell key={shown} colSpan={(withRating ? 5 : 4) - (shown === NarrowOnly ? 1 : 0)} className={cn("italic", shown)}>
          Couldn't parse — file may be corrupt or still being written
        </TableCell>
      ))}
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
    <div className="@container">
      <Table data-shot="replays-table">
        <TableHeader>
          <TableRow>
            {SortableColumns.map(([key, label]) => (
              <SortHeader key={key} sortKey={key} label={label} sort={sort} onSort={onSort} className={key === "type" ? WideOnly : undefined} />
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
    </div>
  );
}
