import type { ReactNode } from "react";
import { CalendarIcon, ClockIcon, GoalIcon, HandshakeIcon, HeartIcon, ShieldIcon, StarIcon, TargetIcon, TrophyIcon, UserIcon } from "lucide-react";
import { EmptyLibraryCard } from "../components/EmptyLibrary";
import { RatingBadge } from "../components/RatingBadge";
import { PickPlayerHint, RelativeDate, StatTile, TotalPerGame, WidgetCard } from "../components/display";
import { Tooltip, TooltipContent, TooltipTrigger } from "../components/ui/tooltip";
import { countOf, formatPercent, formatPlayTime, localeNumber, modeLabel, modeOfTeamSize, Modes } from "../lib/format";
import { openReplay } from "../lib/navigation";
import { cn } from "../lib/utils";
import { displayRating } from "../rating/tiers";
import type { PlayerGame, PlayerSession } from "../rating/history";
import { sessionRatingComparison, type RatedGame } from "../rating/summaries";
import { useReplayStore } from "../stores/replays";
import { GameLine } from "./GameLine";
import { BigNumber, FAINT, LOSS, Rule, SegmentBar, SumLine, SumRow, WIN } from "./pieces";
import { currentStreak, usePlayerGamesView, type LibraryStats, type TeammateStats } from "./playerGames";

// The home page: the selected player's games at a glance.

export const RECENT_FORM_GAMES = 20;

const count = (value: number) => localeNumber(value);
const Win = ({ children }: { children: ReactNode }) => <span className="text-emerald-500">{children}</span>;
const Loss = ({ children }: { children: ReactNode }) => <span className="text-rose-500">{children}</span>;
const NoGames = ({ text = "No games yet." }: { text?: string }) => <p className="text-sm text-muted-foreground">{text}</p>;

function Card({ title, className, children }: { title: string; className?: string; children: ReactNode }) {
  return (
    <WidgetCard title={title} className={cn("flex flex-col", className)}>
      <div className="flex flex-1 flex-col" data-card={title}>
        {children}
      </div>
    </WidgetCard>
  );
}

export function ReplaysCard({ stats }: { stats: LibraryStats }) {
  return (
    <>
      <BigNumber
        value={count(stats.games)}
        detail={`/ ${count(stats.parsed)} in library`}
        bar={<SegmentBar segments={[{ weight: stats.games, className: "bg-foreground" }, { weight: stats.parsed - stats.games, className: FAINT }]} />}
      />
      {stats.firstDate !== null ? (
        <>
          <Rule />
          <StatTile icon={<CalendarIcon />} caption="First game" value={<RelativeDate date={stats.firstDate} />} />
        </>
      ) : null}
    </>
  );
}

export function PlaytimeCard({ stats }: { stats: LibraryStats }) {
  return (
    <>
      <BigNumber value={formatPlayTime(stats.totalSeconds)} />
      {stats.lastDate !== null ? (
        <>
          <Rule />
          <StatTile icon={<ClockIcon />} caption="Last played" value={<RelativeDate date={stats.lastDate} />} />
        </>
      ) : null}
    </>
  );
}

export function RecordCard({ stats }: { stats: LibraryStats }) {
  const tiles: Array<[string, ReactNode, number]> = [
    ["Goals", <GoalIcon />, stats.goals],
    ["Assists", <HandshakeIcon />, stats.assists],
    ["Saves", <ShieldIcon />, stats.saves],
    ["Shots", <TargetIcon />, stats.shots],
    ["MVP", <StarIcon />, stats.mvps],
  ];
  return (
    <>
      <BigNumber
        value={<Win>{count(stats.wins)}</Win>}
        detail={
          <>
            {"- "}
            <Loss>{count(stats.losses)}</Loss>
            {stats.winRate !== null ? ` · ${formatPercent(stats.winRate)} won` : null}
          </>
        }
        bar={<SegmentBar segments={[{ weight: stats.wins, className: WIN }, { weight: stats.losses, className: LOSS }]} />}
      />
      <Rule />
      <div className="grid grid-cols-2 gap-4 sm:grid-cols-5">
        {tiles.map(([caption, icon, total]) => (
          <StatTile key={caption} icon={icon} caption={caption} value={<TotalPerGame total={total} games={stats.games} />} />
        ))}
      </div>
    </>
  );
}

function FormSlot({ game }: { game: PlayerGame }) {
  const colour = game.result === "W" ? WIN : game.result === "L" ? LOSS : FAINT;
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <button
          type="button"
          aria-label={`Open ${game.map ?? "replay"}`}
          className={cn("flex-1 cursor-pointer transition-opacity hover:opacity-60", colour)}
          onClick={() => openReplay(game.path)}
          data-result={game.result ?? ""}
        />
      </TooltipTrigger>
      <TooltipContent>
        <b>{modeLabel(game.mode)}</b>
        <GameLine game={game} />
      </TooltipContent>
    </Tooltip>
  );
}

export function RecentFormCard({ games }: { games: readonly PlayerGame[] }) {
  if (games.length === 0) return <NoGames />;
  const window = games.slice(-RECENT_FORM_GAMES);
  const streak = currentStreak(games);
  const wins = window.filter((game) => game.result === "W").length;
  const losses = window.filter((game) => game.result === "L").length;
  const sum = (pick: (game: PlayerGame) => number) => window.reduce((total, game) => total + pick(game), 0);
  const streakText = streak ? `${streak.result}${streak.length}` : "–";
  return (
    <>
      <BigNumber
        value={streak === null ? streakText : streak.result === "W" ? <Win>{streakText}</Win> : <Loss>{streakText}</Loss>}
        detail={`streak · ${wins}-${losses} last ${window.length}`}
        bar={
          <div className="flex h-3 gap-1" data-form-strip="">
            {Array.from({ length: RECENT_FORM_GAMES - window.length }, (_, i) => (
              <div key={`empty-${i}`} className={cn("flex-1", FAINT)} data-empty-slot="" />
            ))}
            {window.map((game) => (
              <FormSlot key={game.path} game={game} />
            ))}
          </div>
        }
      />
      <SumRow>
        <SumLine count={sum((game) => game.goals)} noun="goal" />
        <SumLine count={sum((game) => game.assists)} noun="assist" />
        <SumLine count={sum((game) => game.saves)} noun="save" />
        <SumLine count={window.filter((game) => game.mvp).length} noun="MVP" />
      </SumRow>
    </>
  );
}

function RatingChange({ session, usual, mode }: { session: number; usual: number; mode: string }) {
  const usualShown = displayRating(usual);
  const d = displayRating(session) - usualShown;
  const text = d > 0 ? <Win>▲{d}</Win> : d < 0 ? <Loss>▼{-d}</Loss> : <span className="text-muted-foreground">±0</span>;
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <span tabIndex={0} className="text-sm font-semibold tabular-nums outline-none" data-rating-change={d}>
          {text}
        </span>
      </TooltipTrigger>
      <TooltipContent>{`vs your ${modeLabel(mode)} average of ${usualShown}`}</TooltipContent>
    </Tooltip>
  );
}

export function LastSessionCard({ session, rated }: { session: PlayerSession | null | undefined; rated: readonly RatedGame[] }) {
  if (!session) return <NoGames />;
  const games = session.games.length;
  const comparisons = sessionRatingComparison(session, rated);
  return (
    <>
      <BigNumber
        value={
          <>
            <Win>{count(session.wins)}</Win>-<Loss>{count(session.losses)}</Loss>
          </>
        }
        detail={
          <>
            {`${countOf(games, "game")} · ${formatPlayTime(session.seconds)} · `}
            <RelativeDate date={session.lastDate} />
          </>
        }
        bar={<SegmentBar segments={[{ weight: session.wins, className: WIN }, { weight: session.losses, className: LOSS }]} />}
      />
      <SumRow>
        <SumLine count={session.goals} noun="goal" />
        <SumLine count={session.assists} noun="assist" />
        <SumLine count={session.saves} noun="save" />
        {Modes.map((mode) => {
          const entry = comparisons.find((c) => c.mode === mode);
          if (!entry || !Number.isFinite(entry.sessionAverage) || !Number.isFinite(entry.usual)) return null;
          return (
            <span key={mode} className="flex items-center gap-1.5 text-sm" data-session-mode={mode}>
              <span className="text-muted-foreground">{modeLabel(mode)}</span>
              <RatingBadge rating={entry.sessionAverage} modeText={mode} />
              <RatingChange session={entry.sessionAverage} usual={entry.usual} mode={mode} />
            </span>
          );
        })}
      </SumRow>
    </>
  );
}

const recordText = (mate: Pick<TeammateStats, "wins" | "losses" | "winRate">) =>
  `${count(mate.wins)}-${count(mate.losses)}${mate.winRate !== null ? ` (${formatPercent(mate.winRate)})` : ""}`;

export function HomiesCard({ teammates }: { teammates: readonly TeammateStats[] }) {
  const [first, ...rest] = teammates;
  if (!first) return <NoGames text="No games with a teammate yet." />;
  const tiles: Array<[string, ReactNode, ReactNode]> = [
    ["Record", <TrophyIcon />, recordText(first)],
    ["Goals", <GoalIcon />, <TotalPerGame total={first.goals} games={first.games} />],
    ["Assists", <HandshakeIcon />, <TotalPerGame total={first.assists} games={first.games} />],
    ["Saves", <ShieldIcon />, <TotalPerGame total={first.saves} games={first.games} />],
    ["Shots", <TargetIcon />, <TotalPerGame total={first.shots} games={first.games} />],
    ["MVPs", <StarIcon />, <TotalPerGame total={first.mvps} games={first.games} />],
  ];
  return (
    <div className="@container">
      <div className="flex flex-col gap-4 @xl:flex-row">
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-3">
            <div className="flex size-12 shrink-0 items-center justify-center bg-rose-500/15 text-rose-500">
              <HeartIcon aria-hidden className="size-6 fill-current" />
            </div>
            <div className="min-w-0">
              <div className="truncate text-2xl font-bold" data-teammate={first.key}>
                {first.name}
              </div>
              <div className="text-sm text-muted-foreground">
                {`${countOf(first.games, "game")} together`}
                {first.lastDate !== null ? (
                  <>
                    {" - last "}
                    <RelativeDate date={first.lastDate} />
                  </>
                ) : null}
              </div>
            </div>
          </div>
          {rest.length > 0 ? (
            <>
              <Rule />
              <ul className="flex flex-col gap-2">
                {rest.slice(0, 2).map((mate) => (
                  <li key={mate.key} className="flex items-center gap-2 text-sm" data-teammate={mate.key}>
                    <UserIcon aria-hidden className="size-4 shrink-0 text-muted-foreground" />
                    <span className="min-w-0 truncate">{mate.name}</span>
                    <span className="ml-auto shrink-0 text-muted-foreground tabular-nums">
                      {`${countOf(mate.games, "game")} · ${count(mate.wins)}-${count(mate.losses)}`}
                    </span>
                  </li>
                ))}
              </ul>
            </>
          ) : null}
        </div>
        <div className="grid shrink-0 grid-cols-2 gap-4 @xl:w-80">
          {tiles.map(([caption, icon, value]) => (
            <StatTile key={caption} icon={icon} caption={caption} value={value} />
          ))}
        </div>
      </div>
    </div>
  );
}

export function PlaylistsCard({ stats }: { stats: LibraryStats }) {
  const sizes = [...stats.teamSizes].sort((a, b) => a.value - b.value);
  const largest = Math.max(0, ...sizes.map((size) => size.count));
  const favourite = stats.maps[0];
  return (
    <>
      <div className="flex flex-col gap-4">
        {sizes.map((size) => (
          <BigNumber
            key={size.value}
            className="[&_[data-big-number]]:text-2xl"
            value={count(size.count)}
            detail={`${modeLabel(modeOfTeamSize(size.value))} · ${formatPercent(stats.games === 0 ? 0 : size.count / stats.games)}`}
            bar={<SegmentBar segments={[{ weight: size.count, className: "bg-foreground" }, { weight: largest - size.count, className: FAINT }]} />}
          />
        ))}
      </div>
      {favourite ? (
        <p className="mt-4 text-sm" data-favourite-map="">
          {"Favourite map - "}
          <b>{favourite.value}</b> {`(${countOf(favourite.count, "game")})`}
        </p>
      ) : null}
    </>
  );
}

export function OverviewPage() {
  const replays = useReplayStore((state) => state.replays);
  const view = usePlayerGamesView();
  if (!replays.some((entry) => entry.meta)) return <EmptyLibraryCard />;
  const { stats, games } = view;
  const body = (render: () => ReactNode) => (stats === null || games === null ? <PickPlayerHint /> : render());
  return (
    <div className="grid grid-cols-1 gap-4 md:grid-cols-2 2xl:grid-cols-12" data-shot="overview">
      <Card title="Replays" className="2xl:col-span-3">
        {body(() => <ReplaysCard stats={stats!} />)}
      </Card>
      <Card title="Playtime" className="2xl:col-span-2">
        {body(() => <PlaytimeCard stats={stats!} />)}
      </Card>
      <Card title="Record" className="md:col-span-2 2xl:col-span-7">
        {body(() => <RecordCard stats={stats!} />)}
      </Card>
      <Card title="Recent form" className="2xl:col-span-7">
        {body(() => <RecentFormCard games={games!} />)}
      </Card>
      <Card title="Last session" className="2xl:col-span-5">
        {body(() => <LastSessionCard session={view.session} rated={view.rated ?? []} />)}
      </Card>
      <Card title="Homies" className="2xl:col-span-7">
        {body(() => <HomiesCard teammates={stats!.topTeammates} />)}
      </Card>
      <Card title="Playlists" className="2xl:col-span-5">
        {body(() => <PlaylistsCard stats={stats!} />)}
      </Card>
    </div>
  );
}
