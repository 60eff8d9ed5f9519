import { relativeTime } from "../lib/format";
import { cn } from "../lib/utils";
import type { PlayerGame } from "../rating/history";

// One game in a line: the score in the result's colour, the map and when.
export function GameLine({ game, className }: { game: Pick<PlayerGame, "ownScore" | "opponentScore" | "result" | "map" | "date">; className?: string }) {
  const scored = game.ownScore !== null && game.opponentScore !== null;
  const tone = game.result === "W" ? "text-emerald-500" : game.result === "L" ? "text-rose-500" : undefined;
  return (
    <span className={cn("flex min-w-0 items-baseline gap-2", className)} data-game-line="">
      {scored ? (
        <b className={cn("shrink-0 tabular-nums", tone)}>
          {game.ownScore}-{game.opponentScore}
        </b>
      ) : null}
      <span className="max-w-48 truncate">{game.map ?? "Unknown map"}</span>
      <span className="shrink-0 text-muted-foreground">{relativeTime(game.date)}</span>
    </span>
  );
}
