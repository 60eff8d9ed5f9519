import { describe, expect, it } from "vitest";
import { barGeometry, baselineGeometry, fallbackTextWidth, placeTooltip } from "./barGeometry";

// Every text is 10 px per character, so widths are easy to follow.
const tenPerChar = (text: string) => text.length * 10;
const plain = (value: number) => String(value);

describe("bar chart geometry", () => {
  it.each([
    // width, values, bar labels, baseline max → reserve, plot width, bar widths
    ["bars short of the scale need no reserve", 200, [50, 100], [], 400, 0, 200, [25, 50]],
    ["a full bar reserves its value text", 200, [100, 50], [], undefined, 36, 164, [164, 82]],
    ["the baseline's max widens the scale", 200, [50], [], 200, 0, 200, [50]],
    ["a top bar label that fits keeps the reserve", 300, [100, 10], ["Ann", "Bo"], undefined, 36, 264, [264, 26.4]],
    ["a top bar label that does not fit goes beside it", 300, [100, 99], ["abcdefghijklmnopqrstuvwxyz1234", "b"], undefined, 150, 150, [150, 148.5]],
    ["the label reserve is capped at half the width", 100, [100], ["long name"], undefined, 50, 50, [50]],
    ["the label reserve otherwise adds both texts", 400, [100], ["abcd"], 1000, 82, 318, [31.8]],
    ["a tiny width keeps a 4 px plot", 2, [5], [], undefined, 16, 4, [4]],
  ])("%s", (_name, width, values, labels, baselineMax, reserve, plotWidth, bars) => {
    const rows = values.map((value, i) => ({ value, barLabel: labels[i] }));
    const geometry = barGeometry({ width, rows, baselineMax, hasBaseline: false, valueText: plain, textWidth: tenPerChar });
    expect(geometry.reserve).toBeCloseTo(reserve);
    expect(geometry.plotWidth).toBeCloseTo(plotWidth);
    geometry.rows.forEach((row, i) => expect(row.barWidth).toBeCloseTo(bars[i]!));
  });

  it("scales to 1 and draws every bar 4 px wide when the largest value is 0", () => {
    const geometry = barGeometry({ width: 240, rows: [{ value: 0 }, { value: 0 }, { value: -3 }], hasBaseline: false, valueText: plain, textWidth: tenPerChar });
    expect(geometry.scaleMax).toBe(1);
    expect(geometry.rows.map((row) => row.barWidth)).toEqual([4, 4, 4]);
  });

  it.each([
    ["without a baseline", false, 3, 0, [0, 24, 48], 68],
    ["with a baseline", true, 2, 16, [16, 40], 60],
    ["one row", false, 1, 0, [0], 20],
  ])("lays the rows out %s", (_name, hasBaseline, n, offset, ys, height) => {
    const rows = Array.from({ length: n }, () => ({ value: 1 }));
    const geometry = barGeometry({ width: 100, rows, hasBaseline, valueText: plain, textWidth: tenPerChar });
    expect(geometry.offset).toBe(offset);
    expect(geometry.rows.map((row) => row.y)).toEqual(ys);
    expect(geometry.height).toBe(height);
  });

  it("puts a bar label inside its bar only with 8 px to spare, else after the value", () => {
    const geometry = barGeometry({
      width: 1000, rows: [{ value: 100, barLabel: "abcd" }, { value: 4, barLabel: "abcd" }], hasBaseline: false, valueText: plain, textWidth: tenPerChar,
    });
    const [wide, narrow] = geometry.rows;
    expect(wide).toMatchObject({ labelInside: true, labelX: 4 });
    expect(narrow!.labelInside).toBe(false);
    expect(narrow!.labelX).toBeCloseTo(narrow!.barWidth + 6 + 10 + 6);
  });

  it("treats values that are not finite as 0", () => {
    const geometry = barGeometry({ width: 100, rows: [{ value: Number.NaN }, { value: Infinity }], hasBaseline: false, valueText: plain, textWidth: tenPerChar });
    expect(geometry.scaleMax).toBe(1);
    expect(geometry.rows.map((row) => row.barWidth)).toEqual([4, 4]);
  });

  it("measures 12 × 0.6 per character without a canvas", () => {
    expect(fallbackTextWidth("12:34")).toBeCloseTo(36);
  });
});

describe("the baseline band", () => {
  const geometry = barGeometry({ width: 200, rows: [{ value: 10 }, { value: 5 }], baselineMax: 20, hasBaseline: true, valueText: plain, textWidth: () => 0 });
  it.each([
    ["near the start", 2, "start"],
    ["in the middle", 10, "middle"],
    ["near the end", 18, "end"],
  ])("anchors the mean's text %s", (_name, mean, anchor) => {
    expect(baselineGeometry(geometry, { min: 0, mean, max: 20 }).anchor).toBe(anchor);
  });

  it("spans min to max from 6 px above the first row to 6 px below the last", () => {
    const band = baselineGeometry(geometry, { min: 5, mean: 10, max: 15 });
    expect(band).toMatchObject({ bandX: 50, bandWidth: 100, bandTop: 10, bandBottom: 66, meanX: 100, meanTop: 2, meanBottom: 74, meanTextY: 4 });
  });
});

describe("placeTooltip", () => {
  const viewport = { width: 800, height: 600 };
  const box = { width: 200, height: 100 };
  it.each([
    ["right of and below the pointer", { x: 100, y: 100 }, { x: 112, y: 112 }],
    ["left of the pointer near the right edge", { x: 700, y: 100 }, { x: 488, y: 112 }],
    ["above the pointer near the bottom", { x: 100, y: 550 }, { x: 112, y: 438 }],
    ["left and above in the corner", { x: 790, y: 590 }, { x: 578, y: 478 }],
    ["exactly at the margin it stays right", { x: 580, y: 100 }, { x: 592, y: 112 }],
    ["one pixel past the margin it flips", { x: 581, y: 100 }, { x: 369, y: 112 }],
    ["flipped past the left edge it is clamped", { x: 150, y: 100 }, { x: 162, y: 112 }],
  ])("places it %s", (_name, pointer, expected) => {
    expect(placeTooltip(pointer, box, viewport)).toEqual(expected);
  });

  it("clamps a flipped tooltip to the 8 px margin in a narrow window", () => {
    expect(placeTooltip({ x: 100, y: 50 }, box, { width: 250, height: 600 })).toEqual({ x: 8, y: 62 });
  });
});
