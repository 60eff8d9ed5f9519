// The display formatter of each catalogue field format, over the interface's
// shared display formatters.
import { boostPercent, formatClock, formatDistance, formatNumber, formatSpeed } from "../lib/format";

export type SpeedUnit = "kmh" | "mph";

export type StatFormat = "number" | "time" | "speed" | "distance" | "fixed2" | "boost";
export type StatFormatter = (value: number, unit: SpeedUnit) => string;

export const STAT_FORMATTERS: Record<StatFormat, StatFormatter> = {
  number: (v) => formatNumber(v),
  time: (v) => formatClock(v),
  speed: (v, u) => formatSpeed(v, u),
  distance: (v, u) => formatDistance(v, u),
  fixed2: (v) => (Number.isFinite(v) ? v.toFixed(2) : "0.00"),
  boost: (v) => formatNumber(boostPercent(v)),
};
