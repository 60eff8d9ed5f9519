import { describe, expect, it } from "vitest";
import { hoverValue, markerShape, nearestMarker, placeTooltip, radarRange, stripX, type Domain } from "./geometry";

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

describe("tooltip placement", () => {
  const viewport = { width: 1000, height: 800 };
  const box = { width: 200, height: 100 };
  it.each([
    ["below right of the pointer", { x: 100, y: 100 }, { x: 112, y: 112 }],
    ["left of the pointer near the right edge", { x: 900, y: 100 }, { x: 688, y: 112 }],
    ["above the pointer near the bottom", { x: 100, y: 750 }, { x: 112, y: 638 }],
  ])("places it %s", (_, pointer, expected) => {
    expect(placeTooltip(pointer, box, viewport)).toEqual(expected);
  });

  it("keeps a tooltip that cannot fit on either side inside the window's margin", () => {
    expect(placeTooltip({ x: 100, y: 50 }, { width: 300, height: 100 }, { width: 320, height: 800 })).toEqual({ x: 8, y: 62 });
  });
});
