import { describe, expect, it } from "vitest";
import { hoverValue, markerShape, nearestMarker, radarRange, STRIP_MIN_WIDTH, stripX, SUBJECT_MIN_WIDTH, tableColumns, type Domain } from "./geometry";

const DOMAIN: Domain = [0.5, 1.5];

describe("marker strip", () => {
  it.each([
    // value, expected shape, bar x on a 200 px strip
    [1, "bar", 97],
    [0.5, "bar", 0],
    [1.5, "bar", 194],
    [0.51, "bar", 0],
    [1.25, "bar", 147],
  ] as const)("draws %s as a bar kept inside the strip", (value, kind, x) => {
    const shape = markerShape(value, DOMAIN, 200);
    expect(shape.kind).toBe(kind);
    if (shape.kind === "bar") {
      expect(shape.x).toBeCloseTo(x, 6);
      expect(shape.width).toBe(6);
      expect(shape.height).toBe(24);
    }
  });

  it.each([
    [1.62, "right", "200,12 193,0 193,24"],
    [0.4, "left", "0,12 7,0 7,24"],
  ] as const)("draws %s outside the domain as a triangle pointing out at the %s edge", (value, side, points) => {
    expect(markerShape(value, DOMAIN, 200)).toEqual({ kind: "triangle", side, points });
  });

  it("maps the domain linearly onto the width", () => {
    expect(stripX(0.5, DOMAIN, 300)).toBe(0);
    expect(stripX(1.5, DOMAIN, 300)).toBe(300);
    expect(stripX(0.85, DOMAIN, 300)).toBeCloseTo(105, 6);
    expect(stripX(1, [1, 1], 300)).toBe(0);
  });

  it("reads the pointer's value and picks the marker nearest by its own unclamped value", () => {
    expect(hoverValue(150, 50, 200, DOMAIN)).toBeCloseTo(1, 9);
    expect(hoverValue(250, 50, 200, DOMAIN)).toBeCloseTo(1.5, 9);
    // At the right edge, 1.62 (drawn at the edge) loses to 1.45, which is nearer by value.
    expect(nearestMarker([1.62, 1.45], 1.5)).toBe(1);
    // A tie goes to the first marker.
    expect(nearestMarker([0.9, 1.1], 1)).toBe(0);
    expect(nearestMarker([], 1)).toBe(-1);
  });
});

describe("radar range", () => {
  it.each([
    ["a largest value of 1.1", [0.9, 1.1, 1], 1.188],
    ["a largest value of 1.4", [1.4, 1], 1.5],
    ["a largest value above the domain", [1.7], 1.5],
    ["only low values, whose ring would not lie above the lower end", [0.4], 1.5],
    ["no value at all", [null, null], 1.5],
  ] as const)("puts the outer ring for %s at %s", (_, values, upper) => {
    const [low, high] = radarRange(DOMAIN, values);
    expect(low).toBe(0.5);
    expect(high).toBeCloseTo(upper, 9);
  });
});

describe("the rating table's columns", () => {
  it.each([
    // table width, subjects → strip shown, subject column width
    ["a wide table, six players", 1000, 6, true, (888 - 1000 / 3) / 6],
    ["a wide table, two players", 1000, 2, true, 132],
    ["the default window, six players", 670, 6, false, 93],
    ["the default window, two players", 670, 2, true, 132],
    ["eight players in a narrow table", 600, 8, false, 76],
  ])("%s", (_name, width, subjects, strip, subject) => {
    const columns = tableColumns(width, subjects);
    expect(columns.strip > 0).toBe(strip);
    expect(columns.subject).toBeCloseTo(subject);
    if (strip) expect(columns.strip).toBeGreaterThanOrEqual(STRIP_MIN_WIDTH);
    expect(columns.subject).toBeGreaterThanOrEqual(SUBJECT_MIN_WIDTH);
  });
});
