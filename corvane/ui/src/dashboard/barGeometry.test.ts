import { describe, expect, it } from "vitest";
import { barGeometry, baselineGeometry, fallbackTextWidth, fitText, LABEL_GAP, placeTooltip } from "./barGeometry";

// Every text is 10 px per character, so widths are easy to follow.
const tenPerChar = (text: string) => text.length * 10;
const plain = (value: number) => String(value);

describe("bar chart geometry", () => {
  it.each([
    // width, values, names, baseline max → names' column, plot width, bar widths
    ["values only: the plot leaves room for the longest value", 200, [50, 100], [], undefined, 0, 164, [82, 164]],
    ["the baseline's max widens the scale", 200, [50], [], 200, 0, 174, [43.5]],
    ["names take a column as wide as the longest", 300, [100, 10], ["Ann", "Bo"], undefined, 38, 226, [226, 22.6]],
    ["a long name's column is capped at 40% of the width", 300, [100, 99], ["abcdefghijklmnopqrstuvwxyz1234", "b"], undefined, 120, 144, [144, 142.56]],
    ["a tiny width keeps a 4 px plot", 2, [5], [], undefined, 0, 4, [4]],
  ])("%s", (_name, width, values, names, baselineMax, labelWidth, plotWidth, bars) => {
    const rows = values.map((value, i) => ({ value, barLabel: names[i] }));
    const geometry = barGeometry({ width, rows, baselineMax, hasBaseline: false, valueText: plain, textWidth: tenPerChar });
    expect(geometry.labelWidth).toBeCloseTo(labelWidth);
    expect(geometry.plotWidth).toBeCloseTo(plotWidth);
    geometry.rows.forEach((row, i) => expect(row.barWidth).toBeCloseTo(bars[i]!));
  });

  it.each([
    ["short names", 240, ["Ann", "Bo", "Cy"], [3, 12, 7]],
    ["names longer than the chart allows", 240, ["Nadir | gizmo.gg", "LEO Winaskin.comCSGOHandouts.com", "x"], [53, 0, 1]],
    ["a narrow card", 120, ["Yashabo", "Tynormous"], [1234, 5]],
    ["big values", 180, ["a", "b"], [123_456, 99_999]],
  ])("keeps every text inside its column and the chart: %s", (_name, width, names, values) => {
    const rows = values.map((value, i) => ({ value, barLabel: names[i] }));
    const geometry = barGeometry({ width, rows, hasBaseline: true, valueText: plain, textWidth: tenPerChar });
    geometry.rows.forEach((row, i) => {
      expect(tenPerChar(row.label ?? "")).toBeLessThanOrEqual(geometry.labelWidth - LABEL_GAP);
      expect(row.valueX).toBeGreaterThanOrEqual(geometry.labelWidth + row.barWidth);
      expect(row.valueX + tenPerChar(String(values[i]))).toBeLessThanOrEqual(width);
    });
  });

  it("cuts a name with an ellipsis, or drops it when not even that fits", () => {
    expect(fitText("Nadir | gizmo.gg", 60, tenPerChar)).toBe("Nadir…");
    expect(fitText("Bo", 60, tenPerChar)).toBe("Bo");
    expect(fitText("Nadir", 5, tenPerChar)).toBe("");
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
    // No value text: the plot is the whole width less the 6 px gap.
    const band = baselineGeometry(geometry, { min: 5, mean: 10, max: 15 });
    expect(band).toMatchObject({ bandX: 48.5, bandWidth: 97, bandTop: 10, bandBottom: 66, meanX: 97, meanTop: 2, meanBottom: 74, meanTextY: 4 });
  });

  it("lies over the bars' column, right of the names", () => {
    const named = barGeometry({ width: 300, rows: [{ value: 10, barLabel: "Ann" }], baselineMax: 20, hasBaseline: true, valueText: plain, textWidth: tenPerChar });
    expect(baselineGeometry(named, { min: 0, mean: 10, max: 20 }).bandX).toBe(named.labelWidth);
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
