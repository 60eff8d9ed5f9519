import { useEffect, useMemo } from "react";
import { CalendarIcon, ChevronLeftIcon, ChevronRightIcon, ClockIcon, CodeIcon, Gamepad2Icon, MapIcon, TargetIcon, TrophyIcon, UsersIcon } from "lucide-react";
import { RelativeDate, ShortcutButton, StatTile } from "../components/display";
import { Button } from "../components/ui/button";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import {
  formatClock, formatMode, gameLength, isOvertime, mapDisplayName, orUnknown, RECORDED_LENGTH_NOTE, replayDisplayName, replayLength, replayWinner,
  teamName, teamSizeOf, TeamColors, userResult,
} from "../lib/format";
import { bindKeyShortcut } from "../lib/keys";
import type { ReplaySummary } from "../lib/types";
import { DeleteReplayButton } from "../replays/DeleteReplayButton";
import { ForfeitTag, OvertimeTag, ResultTag } from "../replays/tags";
import { useReplayListViewStore } from "../stores/replayListView";
import { useReplayStore } from "../stores/replays";
import { useSettingsStore } from "../stores/settings";
import { replayNeighbours } from "./neighbours";

// The duration tile: the header's time played when it has one; else, once
// the metrics are in, the length of play the analysis measured; else the
// header's recorded length, marked as an estimate.
export function durationOf(summary: ReplaySummary, analysedSeconds: number | null): { text: string; title?: string } {
  const length = replayLength(summary);
  if (length?.measured === "played") return { text: gameLength(summary)! };
  if (analysedSeconds !== null && Number.isFinite(analysedSeconds) && analysedSeconds > 0) {
    return { text: formatClock(analysedSeconds, "clock"), title: "Length of play measured by the analysis" };
  }
  if (length) return { text: gameLength(summary)!, title: RECORDED_LENGTH_NOTE };
  return { text: "—" };
}

export function ReplayDetailHeader({
  path, summary, analysedSeconds = null, onShowRawHeader, onDeleted, onGoToReplay,
}: {
  path: string;
  summary: ReplaySummary;
  analysedSeconds?: number | null;
  onShowRawHeader: () => void;
  onDeleted: () => void;
  onGoToReplay: (path: string) => void;
}) {
  const selectedUserKey = useSettingsStore((state) => state.selectedUserKey);
  const winner = replayWinner(summary);
  const result = userResult(summary, selectedUserKey);
  const duration = durationOf(summary, analysedSeconds);
  return (
    <section data-shot="detail-header" className="cut-panel p-5">
      <header className="flex flex-wrap items-center justify-between gap-3">
        <h1 className="min-w-0 truncate text-2xl font-semibold tracking-tight">{replayDisplayName(path, summary.replay_name)}</h1>
        <div className="flex items-center gap-2">
          <ReplayNavigator path={path} onGoToReplay={onGoToReplay} />
          <div role="separator" aria-orientation="vertical" className="mx-1 h-6 w-px bg-border" />
          <Tooltip>
            <TooltipTrigger asChild>
              <Button variant="secondary" size="icon-sm" aria-label="Show raw replay header data" onClick={onShowRawHeader}>
                <CodeIcon />
              </Button>
            </TooltipTrigger>
            <TooltipContent>Show raw replay header data</TooltipContent>
          </Tooltip>
          <DeleteReplayButton path={path} replayName={summary.replay_name} onDeleted={onDeleted} withShortcut />
        </div>
      </header>
      <div className="mt-4 flex flex-wrap gap-x-8 gap-y-4">
        <StatTile
          icon={<TrophyIcon />}
          caption="Winner"
          value={winner === null ? "Unknown" : <span className={TeamColors[winner].text}>{teamName(winner)}</span>}
        />
        <StatTile
          icon={<TargetIcon />}
          caption="Score"
          value={
            <span className="flex items-center gap-2">
              <span className="font-mono">
                {summary.team0_score ?? 0}:{summary.team1_score ?? 0}
              </span>
              {result ? <ResultTag result={result} /> : null}
            </span>
          }
        />
        <StatTile icon={<MapIcon />} caption="Map" value={mapDisplayName(summary.map_name)} />
        <StatTile icon={<UsersIcon />} caption="Team size" value={formatMode(teamSizeOf(summary.players) ?? summary.team_size)} />
        <StatTile icon={<Gamepad2Icon />} caption="Playlist" value={orUnknown(summary.match_type)} />
        <StatTile
          icon={<ClockIcon />}
          caption="Duration"
          value={
            <span className="flex items-center gap-1.5" title={duration.title}>
              {duration.text}
              {isOvertime(summary) ? <OvertimeTag /> : null}
              {summary.forfeit === true ? <ForfeitTag /> : null}
            </span>
          }
        />
        <StatTile icon={<CalendarIcon />} caption="Played" value={<RelativeDate date={summary.date} />} />
      </div>
    </section>
  );
}

export function ReplayNavigator({ path, onGoToReplay }: { path: string; onGoToReplay: (path: string) => void }) {
  const replays = useReplayStore((state) => state.replays);
  const filters = useReplayListViewStore((state) => state.filters);
  const sort = useReplayListViewStore((state) => state.sort);
  const userKey = useSettingsStore((state) => state.selectedUserKey);
  const { previous, next, position, total } = useMemo(
    () => replayNeighbours(path, replays, filters, sort, userKey),
    [path, replays, filters, sort, userKey],
  );
  const previousPath = previous?.path ?? null;
  const nextPath = next?.path ?? null;
  useEffect(
    () =>
      bindKeyShortcut(["[", "]"], (key) => {
        const target = key === "[" ? previousPath : nextPath;
        if (target !== null) onGoToReplay(target);
      }, position !== null),
    [previousPath, nextPath, position, onGoToReplay],
  );
  if (position === null) return null;
  return (
    <div role="group" aria-label="Replay navigation" className="flex items-center gap-1">
      <ShortcutButton label="Previous replay" keys={["["]} variant="ghost" size="icon-sm" disabled={previousPath === null} onClick={() => previousPath && onGoToReplay(previousPath)}>
        <ChevronLeftIcon />
      </ShortcutButton>
      <span className="min-w-12 text-center font-mono text-xs text-muted-foreground">
        {position}/{total}
      </span>
      <ShortcutButton label="Next replay" keys={["]"]} variant="ghost" size="icon-sm" disabled={nextPath === null} onClick={() => nextPath && onGoToReplay(nextPath)}>
        <ChevronRightIcon />
      </ShortcutButton>
    </div>
  );
}

