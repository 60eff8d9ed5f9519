import { describe, expect, it } from "vitest";
import { gaugeGeometry } from "./PercentileGauge";

describe("percentile gauge geometry", () => {
  it.each([
    [50, 200, 100],
    [0, 200, 4],
    [1, 200, 4],
    [150, 200, 200],
    [-20, 200, 4],
  ])("a value of %s on %s px draws a bar of %s px", (value, width, bar) => {
    expect(gaugeGeometry(value, width).bar).toEqual({ width: bar });
  });

  it("shades the middle half, marks the median and draws no bar without a value", () => {
    expect(gaugeGeometry(null, 400)).toEqual({ band: { x: 100, width: 200 }, bar: null, centre: 200 });
  });
});
