// Pixel geometry of the rating view's charts: the marker strip and the
// radar's outer ring. Pure functions, so the drawing components stay thin.

export type Domain = readonly [number, number];

export const STRIP_HEIGHT = 24;
export const MARKER_WIDTH = 6;
// How far inward the base of an edge triangle sits from the strip's edge.
export const EDGE_TRIANGLE_DEPTH = 7;

// Where a value falls on a strip of the given width, mapping the domain
// linearly onto [0, width]. Values outside the domain map outside too.
export function stripX(value: number, domain: Domain, width: number): number {
  const [low, high] = domain;
  if (high === low) return 0;
  return ((value - low) / (high - low)) * width;
}

export type MarkerShape =
  | { kind: "bar"; x: number; width: number; height: number }
  | { kind: "triangle"; side: "left" | "right"; points: string };

// A marker is a bar over the strip's full height, centred on its value and
// kept inside the strip; a value outside the domain becomes a triangle at the
// nearer edge, its tip on the edge and its base a few pixels inward, pointing
// out of the strip.
export function markerShape(value: number, domain: Domain, width: number, height = STRIP_HEIGHT): MarkerShape {
  const [low, high] = domain;
  if (value > high) {
    const base = width - EDGE_TRIANGLE_DEPTH;
    return { kind: "triangle", side: "right", points: `${width},${height / 2} ${base},0 ${base},${height}` };
  }
  if (value < low) {
    return { kind: "triangle", side: "left", points: `0,${height / 2} ${EDGE_TRIANGLE_DEPTH},0 ${EDGE_TRIANGLE_DEPTH},${height}` };
  }
  const centre = stripX(value, domain, width);
  const x = Math.min(Math.max(centre - MARKER_WIDTH / 2, 0), Math.max(width - MARKER_WIDTH, 0));
  return { kind: "bar", x, width: MARKER_WIDTH, height };
}

// The domain value under a pointer at clientX over a strip whose box starts
// at left and is width wide.
export function hoverValue(clientX: number, left: number, width: number, domain: Domain): number {
  const [low, high] = domain;
  const relative = width > 0 ? (clientX - left) / width : 0;
  return low + relative * (high - low);
}

// The index of the marker whose own value is nearest to the given one; the
// first on a tie; -1 without markers.
export function nearestMarker(values: readonly number[], value: number): number {
  let best = -1;
  let bestDistance = Number.POSITIVE_INFINITY;
  values.forEach((v, i) => {
    const distance = Math.abs(v - value);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  });
  return best;
}

// The radius range of the radar: the domain, with its upper end pulled in to
// 1.08 times the largest value when that is smaller, unless that would not
// lie above the lower end. Without any value the domain stays as it is.
export function radarRange(domain: Domain, values: readonly (number | null | undefined)[]): Domain {
  const finite = values.filter((v): v is number => typeof v === "number" && Number.isFinite(v));
  if (finite.length === 0) return domain;
  const [low, high] = domain;
  const upper = Math.max(...finite) * 1.08;
  return upper < high && upper > low ? [low, upper] : domain;
}

// The rating table's columns for its measured width: the row labels, one
// column per subject wide enough for a badge and two lines of name, and the
// marker strip in the rest, about a third of the table. When less than a
// readable strip is left the strip goes, so that names and ratings keep
// their room.
export const TABLE_LABEL_WIDTH = 112;
export const SUBJECT_MIN_WIDTH = 76;
export const SUBJECT_MAX_WIDTH = 132;
export const STRIP_MIN_WIDTH = 120;

export function tableColumns(width: number, subjects: number): { label: number; subject: number; strip: number } {
  const n = Math.max(subjects, 1);
  const room = Math.max(width - TABLE_LABEL_WIDTH, 0);
  const fit = (space: number) => Math.min(SUBJECT_MAX_WIDTH, Math.max(SUBJECT_MIN_WIDTH, space / n));
  const subject = fit(room - Math.max(STRIP_MIN_WIDTH, width / 3));
  const strip = room - n * subject;
  return strip < STRIP_MIN_WIDTH ? { label: TABLE_LABEL_WIDTH, subject: fit(room), strip: 0 } : { label: TABLE_LABEL_WIDTH, subject, strip };
}
