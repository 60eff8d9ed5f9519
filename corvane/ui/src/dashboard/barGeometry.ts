// The geometry of the horizontal bar charts: pure functions of the measured
// width, the values and the texts' widths, so that every number can be
// checked without a browser.

export const ROW_HEIGHT = 20;
export const ROW_GAP = 4;
export const ROW_STEP = ROW_HEIGHT + ROW_GAP;
export const BASELINE_OFFSET = 16;
export const MIN_BAR = 4;
export const TEXT_GAP = 6;
export const CHART_FONT = "bold 12px system-ui, sans-serif";

export type TextWidth = (text: string) => number;

let canvasContext: CanvasRenderingContext2D | null | undefined;

// The width of a text in bold 12 px sans-serif on a drawing canvas; without a
// canvas, 12 × 0.6 per character.
export function measureChartText(text: string): number {
  if (canvasContext === undefined) {
    try {
      canvasContext = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
    } catch {
      canvasContext = null;
    }
  }
  if (!canvasContext) return fallbackTextWidth(text);
  canvasContext.font = CHART_FONT;
  const width = canvasContext.measureText(text).width;
  return Number.isFinite(width) && width > 0 ? width : fallbackTextWidth(text);
}

export function fallbackTextWidth(text: string): number {
  return text.length * 12 * 0.6;
}

export interface GeometryRow {
  value: number;
  barLabel?: string | undefined;
}

// The chart is three columns: the rows' names (when they have any), the
// bars, and room for the longest value text after a full bar. Nothing is
// drawn over a neighbour: names never reach into the bars or past the
// card, value texts never past the chart's edge, and the baseline band
// spans the bars' column only.
export const LABEL_GAP = 8;
export const LABEL_SHARE = 0.4;

export interface BarGeometry {
  scaleMax: number;
  // Width of the names' column (0 without names); the bars start there.
  labelWidth: number;
  plotWidth: number;
  offset: number;
  height: number;
  // Per row: the bar's drawn width, its y, the value text's x and width, and
  // its name fitted to the names' column.
  rows: Array<{ y: number; barWidth: number; valueX: number; valueWidth: number; label: string | undefined }>;
}

export interface GeometryInput {
  width: number;
  rows: readonly GeometryRow[];
  baselineMax?: number | undefined;
  hasBaseline: boolean;
  valueText: (value: number) => string;
  textWidth?: TextWidth;
}

const finiteOr0 = (value: number) => (Number.isFinite(value) ? value : 0);

// The text cut, with an ellipsis, to the given width.
export function fitText(text: string, width: number, textWidth: TextWidth = measureChartText): string {
  if (textWidth(text) <= width) return text;
  for (let end = text.length - 1; end > 0; end -= 1) {
    const cut = `${text.slice(0, end).trimEnd()}…`;
    if (textWidth(cut) <= width) return cut;
  }
  return "";
}

export function barGeometry({ width, rows, baselineMax, hasBaseline, valueText, textWidth = measureChartText }: GeometryInput): BarGeometry {
  const values = rows.map((row) => finiteOr0(row.value));
  const scaleMax = Math.max(1, ...values, baselineMax !== undefined && Number.isFinite(baselineMax) ? baselineMax : 1);
  const labels = rows.map((row) => row.barLabel).filter((label): label is string => label !== undefined && label !== "");
  const labelWidth = labels.length === 0 ? 0 : Math.min(Math.max(...labels.map(textWidth)) + LABEL_GAP, width * LABEL_SHARE);
  const valueWidths = values.map((value) => textWidth(valueText(value)));
  const reserve = Math.max(0, ...valueWidths) + TEXT_GAP;
  const plotWidth = Math.max(width - labelWidth - reserve, MIN_BAR);
  const offset = hasBaseline ? BASELINE_OFFSET : 0;
  const n = rows.length;
  const height = n === 0 ? offset : offset + n * ROW_HEIGHT + (n - 1) * ROW_GAP;
  return {
    scaleMax,
    labelWidth,
    plotWidth,
    offset,
    height,
    rows: rows.map((row, index) => {
      const barWidth = Math.max((values[index]! / scaleMax) * plotWidth, 0, MIN_BAR);
      const label = row.barLabel === undefined ? undefined : fitText(row.barLabel, Math.max(labelWidth - LABEL_GAP, 0), textWidth);
      return { y: offset + ROW_STEP * index, barWidth, valueX: labelWidth + barWidth + TEXT_GAP, valueWidth: valueWidths[index]!, label };
    }),
  };
}

// Where the baseline band, its mean line and the mean's text go: over the
// bars' column, the text kept inside the chart.
export function baselineGeometry(geometry: BarGeometry, baseline: { min: number; mean: number; max: number }) {
  const x = (value: number) => geometry.labelWidth + (finiteOr0(value) / geometry.scaleMax) * geometry.plotWidth;
  const lastBottom = geometry.rows.length === 0 ? geometry.offset : geometry.rows[geometry.rows.length - 1]!.y + ROW_HEIGHT;
  const bandTop = geometry.offset - 6;
  const bandBottom = lastBottom + 6;
  const meanX = x(baseline.mean);
  const position = (meanX - geometry.labelWidth) / geometry.plotWidth;
  const anchor: "start" | "middle" | "end" = position < 0.15 ? "start" : position > 0.85 ? "end" : "middle";
  return {
    bandX: x(baseline.min),
    bandWidth: Math.max(x(baseline.max) - x(baseline.min), 0),
    bandTop,
    bandBottom,
    meanX,
    meanTop: bandTop - 8,
    meanBottom: bandBottom + 8,
    meanTextY: geometry.offset - 12,
    anchor,
  };
}

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export const TOOLTIP_OFFSET = 12;
export const TOOLTIP_MARGIN = 8;

// The tooltip's top-left corner: 12 px right of and below the pointer, or
// left of / above it where it would cross the window's edge less 8 px, then
// kept within the window.
export function placeTooltip(pointer: Point, box: Size, viewport: Size = { width: window.innerWidth, height: window.innerHeight }): Point {
  const along = (at: number, size: number, room: number) => {
    let place = at + TOOLTIP_OFFSET;
    if (place + size > room - TOOLTIP_MARGIN) place = at - TOOLTIP_OFFSET - size;
    return Math.max(TOOLTIP_MARGIN, Math.min(place, room - TOOLTIP_MARGIN - size));
  };
  return { x: along(pointer.x, box.width, viewport.width), y: along(pointer.y, box.height, viewport.height) };
}
