import { describe, expect, it } from "vitest";
import { sharedStatFormatter, type StatFormat } from "./format";

const n = (value: number, digits: number) => value.toLocaleString(undefined, { minimumFractionDigits: digits, maximumFractionDigits: digits });

describe("values shown side by side share one form", () => {
  it.each<[string, StatFormat, "kmh" | "mph", number[], string[]]>([
    ["times with one of 10 s or more read as a clock", "time", "kmh", [15.2, 2.74], ["0:15", "0:03"]],
    ["times all below 10 s keep their seconds", "time", "kmh", [2.74, 0.5], ["2.74 s", "0.50 s"]],
    ["a near-whole number among whole ones", "number", "kmh", [12, 6.99, 3], ["12", "7", "3"]],
    ["small fractions take the decimals of the largest", "number", "kmh", [3.5, 2, 7], [n(3.5, 1), n(2, 1), n(7, 1)]],
    ["a large value drops the decimals of all", "number", "kmh", [114, 3.5, 1.2], ["114", "4", "1"]],
    ["distances take the long unit when one needs it", "distance", "kmh", [150_000, 64_000], [`${n(1.5, 1)} km`, `${n(0.6, 1)} km`]],
    ["short distances stay in metres", "distance", "kmh", [64_000, 1_000], ["640 m", "10 m"]],
    ["imperial distances likewise", "distance", "mph", [1_000_000, 10_000], [`${n(6.2, 1)} mi`, `${n(0.1, 1)} mi`]],
  ])("%s", (_name, format, unit, values, texts) => {
    const write = sharedStatFormatter(format, unit, values);
    expect(values.map(write)).toEqual(texts);
  });
});
