import { useId } from "react";
import { playerKeyOfId } from "../lib/playerKey";
import type { PayloadPlayer } from "../lib/types";
import { PaletteColours } from "../rating/generated/palette";

// Team and player colours, and the hatch that marks the viewer's own series,
// markers and swatches.

export type ResolvedTheme = "light" | "dark";

// Four shades per team and theme, by palette name; a team's first shade is
// its colour.
export const TeamPalette: Readonly<Record<0 | 1, Readonly<Record<ResolvedTheme, readonly string[]>>>> = {
  0: { light: ["sky-500", "sky-600", "sky-700", "sky-800"], dark: ["sky-600", "sky-700", "sky-800", "sky-900"] },
  1: { light: ["amber-500", "amber-600", "amber-700", "amber-800"], dark: ["amber-600", "amber-700", "amber-800", "amber-900"] },
};

function shades(team: number, theme: ResolvedTheme): readonly string[] {
  return TeamPalette[team === 1 ? 1 : 0][theme === "dark" ? "dark" : "light"];
}

const colourOf = (name: string) => PaletteColours[name] ?? name;

export function teamColour(team: number, theme: ResolvedTheme): string {
  return colourOf(shades(team, theme)[0]!);
}

// In payload order each player takes the next shade of its team, wrapping
// after the fourth, so each team's first player has the team's colour.
export function playerColours(players: readonly PayloadPlayer[], theme: ResolvedTheme): Map<string, string> {
  const colours = new Map<string, string>();
  const taken = new Map<number, number>();
  for (const player of players) {
    const team = player.team === 1 ? 1 : 0;
    const palette = shades(team, theme);
    const index = taken.get(team) ?? 0;
    taken.set(team, index + 1);
    colours.set(playerKeyOfId(player.player_id), colourOf(palette[index % palette.length]!));
  }
  return colours;
}

// A 5 by 5 pattern turned by 45 degrees: one line 4 wide in the background
// colour at 20 % opacity. Place it in an SVG's <defs> and fill a shape laid
// over the series with `url(#id)`.
export function HatchPattern({ id }: { id: string }) {
  return (
    <pattern id={id} width={5} height={5} patternUnits="userSpaceOnUse" patternTransform="rotate(45)">
      <line x1={0} y1={0} x2={0} y2={5} stroke="var(--background)" strokeWidth={4} strokeOpacity={0.2} />
    </pattern>
  );
}

// A 12 by 12 square in the colour, hatched: the viewer's legend mark.
export function ViewerSwatch({ colour, className }: { colour: string; className?: string }) {
  const id = `viewer-hatch-${useId().replace(/[^a-zA-Z0-9_-]/g, "")}`;
  return (
    <svg width={12} height={12} viewBox="0 0 12 12" aria-hidden className={className} data-viewer-swatch="">
      <defs>
        <HatchPattern id={id} />
      </defs>
      <rect width={12} height={12} fill={colour} />
      <rect width={12} height={12} fill={`url(#${id})`} />
    </svg>
  );
}
