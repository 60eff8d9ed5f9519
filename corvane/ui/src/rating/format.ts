// Stat display formatters for catalogue fields. Same rules as the interface's
// shared display formatters; kept here so the rating code stands alone.

export type SpeedUnit = "kmh" | "mph";

export function formatNumber(value: number): string {
  if (!Number.isFinite(value)) return "0";
  if (Number.isInteger(value)) return value.toLocaleString();
  const a = Math.abs(value);
  const digits = a >= 10 ? 0 : a >= 0.1 ? 1 : 2;
  return value.toLocaleString(undefined, { minimumFractionDigits: digits, maximumFractionDigits: digits });
}

export function formatClock(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return "0:00";
  if (seconds < 10) return `${seconds.toFixed(2)}s`;
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export function formatSpeed(value: number, unit: SpeedUnit): string {
  const suffix = unit === "mph" ? "mph" : "km/h";
  if (!Number.isFinite(value)) return `0${suffix}`;
  const kmh = value * 0.036;
  return `${Math.round(unit === "mph" ? kmh * 0.621371 : kmh).toLocaleString()}${suffix}`;
}

export function formatDistance(value: number, unit: SpeedUnit): string {
  const oneDecimal = { maximumFractionDigits: 1 };
  if (unit === "mph") {
    if (!Number.isFinite(value)) return "0yd";
    const yards = (value / 100) * 1.09361;
    if (Math.abs(yards) >= 1760) return `${(yards / 1760).toLocaleString(undefined, oneDecimal)}mi`;
    return `${Math.round(yards).toLocaleString()}yd`;
  }
  if (!Number.isFinite(value)) return "0m";
  const metres = value / 100;
  if (Math.abs(metres) >= 1000) return `${(metres / 1000).toLocaleString(undefined, oneDecimal)}km`;
  return `${Math.round(metres).toLocaleString()}m`;
}

export const boostPercent = (amount: number): number => (amount * 100) / 255;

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
