import type { PayloadPlayer } from "../lib/types";

// (Shared display pieces: being built.)
export type ResolvedTheme = "light" | "dark";

export function teamColour(team: number, theme: ResolvedTheme): string {
  void theme;
  return team === 1 ? "#f59e0b" : "#0ea5e9";
}

export function playerColours(players: readonly PayloadPlayer[], theme: ResolvedTheme): Map<string, string> {
  void players;
  void theme;
  return new Map();
}

export function HatchPattern({ id }: { id: string }) {
  return <pattern id={id} width={5} height={5} patternUnits="userSpaceOnUse" />;
}

export function ViewerSwatch({ colour }: { colour: string }) {
  return <span style={{ background: colour, width: 12, height: 12, display: "inline-block" }} />;
}
