// The display formatter of each catalogue field format, over the interface's
// shared display formatters.
import { boostPercent, formatClock, formatDistance, formatNumber, formatSpeed, isLongDistance, sharedDecimals } from "../lib/format";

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

// The formatter of values shown side by side (one chart's bars and its
// baseline): one form for all of them, so a chart never puts "0:15" beside
// "2.74 s", "7.0" among whole numbers or "640 m" beside "1.5 km".
export function sharedStatFormatter(format: StatFormat, unit: SpeedUnit, values: readonly number[]): (value: number) => string {
  const finite = values.filter(Number.isFinite);
  switch (format) {
    case "time": {
      const form = finite.some((v) => v >= 10) ? "clock" : "auto";
      return (v) => formatClock(v, form);
    }
    case "distance": {
      const form = finite.some((v) => isLongDistance(v, unit)) ? "long" : "auto";
      return (v) => formatDistance(v, unit, form);
    }
    case "number": {
      const decimals = sharedDecimals(finite);
      return (v) => formatNumber(v, decimals);
    }
    case "boost": {
      const decimals = sharedDecimals(finite.map(boostPercent));
      return (v) => formatNumber(boostPercent(v), decimals);
    }
    default:
      return (v) => STAT_FORMATTERS[format](v, unit);
  }
}
