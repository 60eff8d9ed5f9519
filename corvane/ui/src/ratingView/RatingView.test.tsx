// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../rating/generated/bands", async () => (await import("../rating/testing/synthetic")).bandsModule);
vi.mock("../rating/generated/correlations", async () => (await import("../rating/testing/synthetic")).correlationsModule);
vi.mock("../rating/generated/calibration", async () => (await import("../rating/testing/synthetic")).calibrationModule);
vi.mock("../rating/generated/dataset", async () => (await import("../rating/testing/synthetic")).datasetModule);

// Ratings set by each test, by subject key ("team-0" or a player key).
const ratings = vi.hoisted(() => new Map<string, { overall: number | null; categories: Record<string, number> }>());
vi.mock("../rating/engine", async (importOriginal) => {
  const engine = await importOriginal<typeof import("../rating/engine")>();
  return {
    ...engine,
    rateSubjects: (_payload: unknown, _mode: unknown, subjects: Array<{ kind: string; team?: number; playerKey?: string }>) =>
      subjects.map((s) => {
        const r = ratings.get(s.kind === "team" ? `team-${s.team}` : s.playerKey!);
        if (!r) return null;
        const categories = Object.entries(r.categories).map(([categoryId, rating]) => ({
          categoryId, label: categoryId, rating, rawZ: 0, resolved: 1, uncalibrated: false, lowConfidence: false,
        }));
        return { rating: r.overall, rawZ: r.overall, categories, uncalibrated: false, lowConfidence: false };
      }),
  };
});

// The inputs grid shows which inputs it was handed.
vi.mock("../dashboard/CategoryInputsGrid", () => ({
  CategoryInputsGrid: ({ inputs }: { inputs: Array<{ statId: string; fieldKey: string }> }) => (
    <ul data-testid="inputs-grid">
      {inputs.map((i) => (
        <li key={`${i.statId}.${i.fieldKey}`}>{`${i.statId}.${i.fieldKey}`}</li>
      ))}
    </ul>
  ),
}));

import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { TooltipProvider } from "../components/ui/tooltip";
import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import { activeCategories, type CategoryId } from "../rating/engine";
import { makePayload } from "../rating/testing/payloads";
import { resetSettingsStoreForTests, useSettingsStore } from "../stores/settings";
import { MarkerStrip } from "./MarkerStrip";
import { RatingView } from "./RatingView";
import { CategoryWeightsTooltip } from "./WeightsTooltips";

const payload = makePayload([
  { id: "1", name: "Ana", team: 0 },
  { id: "2", name: "Bo", team: 0 },
  { id: "3", name: "Cy", team: 1 },
  { id: "4", name: "Di", team: 1 },
]) as unknown as MetricsPayload;
const ANA = "Steam:1";
const BO = "Steam:2";
const CY = "Steam:3";
const DI = "Steam:4";

function view(props: Partial<Parameters<typeof RatingView>[0]> = {}) {
  const onExpand = vi.fn();
  const utils = render(
    <TooltipProvider>
      <RatingView payload={payload} loading={false} failure={null} mode="2v2" scope="player" expanded={null} onExpand={onExpand} {...props} />
    </TooltipProvider>,
  );
  return { ...utils, onExpand };
}

const columns = () => [...document.querySelectorAll("[data-column]")].map((c) => c.getAttribute("data-column"));
const row = (id: string) => document.querySelector(`[data-row="${id}"]`)!;
const cellText = (id: string) => [...row(id).querySelectorAll("[data-cell]")].map((c) => c.textContent);

// Every element measures 200 by 24, so the strips have a width to draw on.
// Strips 200 px wide in a table of `tableWidth`.
let tableWidth = 1000;
function measured(this: Element) {
  const width = this.querySelector?.("[data-rating-table]") ? tableWidth : 200;
  return { left: 0, right: width, top: 0, bottom: 24, width, height: 24, x: 0, y: 0, toJSON: () => ({}) };
}
const realMeasure = Element.prototype.getBoundingClientRect;

beforeEach(() => {
  tableWidth = 1000;
  Element.prototype.getBoundingClientRect = measured as typeof realMeasure;
  resetSettingsStoreForTests();
  ratings.clear();
  ratings.set(ANA, { overall: 0.95, categories: { threat: 1.62, defense: 0.4 } });
  ratings.set(BO, { overall: 0.9, categories: { threat: 0.9 } });
  ratings.set(CY, { overall: 1.0, categories: { threat: 1.0 } });
  ratings.set(DI, { overall: 1.2, categories: { threat: 1.2 } });
  ratings.set("team-0", { overall: 1.05, categories: { threat: 1.1 } });
  ratings.set("team-1", { overall: 0.97, categories: { threat: 0.95 } });
  useSettingsStore.setState({ selectedUserKey: ANA });
});

afterEach(() => {
  cleanup();
  Element.prototype.getBoundingClientRect = realMeasure;
});

describe("the rating table", () => {
  it("has a column per player, the overall row and one row per category of the scope", () => {
    view();
    expect(columns()).toEqual([ANA, BO, CY, DI]);
    expect(cellText("overall")).toEqual(["95", "90", "100", "120"]);
    expect(cellText("defense")).toEqual(["40", "?", "?", "?"]);
    const ids = activeCategories("2v2", "player").map((c) => c.id);
    expect(ids).toContain("impact");
    for (const id of ids) expect(row(id)).toBeTruthy();
    // 1.62 and 0.4 sit at the strip's edges as triangles pointing out.
    expect(row("threat").querySelector(`[data-marker="${ANA}"]`)!.getAttribute("data-shape")).toBe("triangle-right");
    expect(row("defense").querySelector(`[data-marker="${ANA}"]`)!.getAttribute("data-shape")).toBe("triangle-left");
    expect(row("threat").querySelector(`[data-marker="${CY}"]`)!.getAttribute("data-shape")).toBe("bar");
    // The viewer's column is highlighted and their markers hatched.
    expect(row("threat").querySelector(`[data-marker="${ANA}"] polygon[fill^="url("]`)).toBeTruthy();
    expect(row("threat").querySelector(`[data-marker="${CY}"] rect[fill^="url("]`)).toBeNull();
    expect(document.querySelector(`[data-column="${ANA}"]`)!.className).toContain("bg-primary");
    expect(document.querySelector(`[data-column="${BO}"]`)!.className).not.toContain("bg-primary");
  });

  it("keeps the names as they are, and gives the strip up before the columns get too narrow", () => {
    payload.players[0]!.name = "Nadir | gizmo.gg";
    view();
    const header = document.querySelector(`[data-column="${ANA}"]`)!;
    expect(header.textContent).toBe("Nadir | gizmo.gg");
    expect(header.className).not.toContain("lowercase");
    expect(row("threat").querySelector("[data-strip]")).toBeTruthy();
    cleanup();
    tableWidth = 400;
    view();
    expect(row("threat").querySelector("[data-strip]")).toBeNull();
    expect(cellText("overall")).toEqual(["95", "90", "100", "120"]);
    payload.players[0]!.name = "Ana";
  });

  it("leaves impact out in team scope and marks no column there", () => {
    view({ scope: "team" });
    expect(columns()).toEqual(["team-0", "team-1"]);
    expect(document.querySelector('[data-row="impact"]')).toBeNull();
    expect([...document.querySelectorAll("[data-column]")].some((c) => c.className.includes("bg-primary"))).toBe(false);
    expect(document.querySelector('[data-marker] [fill^="url("]')).toBeNull();
  });

  it("keeps only the viewer with \"Just my stats\", and everyone when the viewer did not play", () => {
    useSettingsStore.setState({ soloActivePlayer: true });
    const first = view();
    expect(columns()).toEqual([ANA]);
    first.unmount();
    const team = view({ scope: "team" });
    expect(columns()).toEqual(["team-0"]);
    team.unmount();
    useSettingsStore.setState({ selectedUserKey: "Steam:404" });
    view();
    expect(columns()).toEqual([ANA, BO, CY, DI]);
  });

  it("rates nothing in a replay too short or too partial to judge, and says why", () => {
    view({ payload: makePayload([]) as unknown as MetricsPayload, scope: "team" });
    expect(screen.getByText("Too partial to rate: the analysis found no player in this replay.")).toBeTruthy();
    cleanup();
    view({ payload: { ...payload, duration_seconds: 11 } });
    expect(screen.getByText("Too short to rate: 0:11 of play, and a rating needs at least 1:00.")).toBeTruthy();
    expect(document.querySelector("[data-rating-table]")).toBeNull();
  });

  it("shows a subject without any rating as \"?\" with no markers", () => {
    ratings.delete(BO);
    view();
    expect(cellText("overall")[1]).toBe("?");
    expect(row("threat").querySelector(`[data-marker="${BO}"]`)).toBeNull();
    expect(row("threat").querySelector(`[data-marker="${CY}"]`)).toBeTruthy();
  });

  it("expands a clicked category, and clicking the expanded one keeps it", () => {
    const { onExpand, unmount } = view();
    fireEvent.click(row("threat"));
    expect(onExpand).toHaveBeenCalledWith("threat");
    unmount();
    const again = view({ expanded: "threat" });
    fireEvent.click(row("threat"));
    fireEvent.click(row("overall"));
    expect(again.onExpand).not.toHaveBeenCalled();
    fireEvent.click(row("defense"));
    expect(again.onExpand).toHaveBeenCalledWith("defense");
  });

  it.each([
    ["1v1", false],
    ["2v2", true],
  ] as const)("lists the expanded category's inputs below the table, assists only when weighted (%s)", (mode, withAssists) => {
    view({ mode, expanded: "impact" });
    const inputs = [...screen.getByTestId("inputs-grid").querySelectorAll("li")].map((li) => li.textContent);
    expect(inputs).toContain("core.goals");
    expect(inputs.includes("core.assists")).toBe(withAssists);
  });

  it("shows no inputs for a category outside the scope", () => {
    view({ scope: "team", expanded: "impact" as CategoryId });
    expect(screen.queryByTestId("inputs-grid")).toBeNull();
  });
});

describe("the view's states", () => {
  it.each([
    ["no mode: nothing at all", { mode: null }, (c: HTMLElement) => expect(c.textContent).toBe("")],
    ["a failure: its text", { failure: "couldn't read file: x" }, () => expect(screen.getByText("couldn't read file: x").className).toContain("text-red")],
    ["loading: the indicator", { loading: true }, () => expect(screen.getByRole("status")).toBeTruthy()],
  ] as const)("shows %s", (_, props, check) => {
    const { container } = view(props as Partial<Parameters<typeof RatingView>[0]>);
    check(container);
    expect(document.querySelector("[data-shot=rating-table]")).toBeNull();
  });

  it("shows the display that the ratingView setting chooses on narrow screens", () => {
    useSettingsStore.setState({ ratingView: "radar" });
    view();
    expect(document.querySelector("[data-shot=rating-table]")!.className).toContain("hidden");
    expect(document.querySelector("[data-shot=rating-radar]")!.className).not.toContain("hidden");
    fireEvent.click(screen.getByRole("radio", { name: "Table" }));
    expect(useSettingsStore.getState().ratingView).toBe("table");
  });
});

describe("the marker strip", () => {
  it("draws out-of-domain ratings as edge triangles and reads their own value on hover", () => {
    const markers = [
      { key: "hi", value: 1.62, colour: "red", label: "High", hatched: true },
      { key: "lo", value: 0.4, colour: "blue", label: "Low", hatched: false },
      { key: "mid", value: 1.0, colour: "green", label: "Mid", hatched: false },
    ];
    render(<MarkerStrip markers={markers} domain={[0.5, 1.5]} band={[0.85, 1.15]} center={1} centerLabel="Reference average" showBaseline valueText={(v) => Math.round(v * 100)} width={200} />);
    const shapes = [...document.querySelectorAll("[data-marker]")].map((m) => [m.getAttribute("data-marker"), m.getAttribute("data-shape")]);
    // The hatched marker is drawn last.
    expect(shapes).toEqual([["lo", "triangle-left"], ["mid", "bar"], ["hi", "triangle-right"]]);

    const box = document.querySelector("[data-strip]") as HTMLElement;
    fireEvent.pointerMove(box, { clientX: 199, clientY: 10 });
    const tip = screen.getByRole("tooltip");
    const line = (label: string) => within(tip).getByText(label).closest("div.flex")!;
    expect(line("High").textContent).toBe("High162");
    expect(line("High").className).toContain("font-semibold");
    expect(line("Low").className).not.toContain("font-semibold");
    expect(line("Reference average").textContent).toBe("Reference average100 (85-115)");
    expect(document.querySelector('[data-marker="mid"]')!.getAttribute("opacity")).toBe("0.2");

    // A move elsewhere in the document ends the hover, and so does a scroll.
    act(() => void document.dispatchEvent(new MouseEvent("mousemove", { clientX: 500, clientY: 300 })));
    expect(screen.queryByRole("tooltip")).toBeNull();
    fireEvent.pointerMove(box, { clientX: 1, clientY: 10 });
    expect(within(screen.getByRole("tooltip")).getByText("Low").closest("div.flex")!.className).toContain("font-semibold");
    act(() => void window.dispatchEvent(new Event("scroll")));
    expect(screen.queryByRole("tooltip")).toBeNull();
  });
});

describe("the weights tooltip", () => {
  const impact = (mode: Mode) => activeCategories(mode, "player").find((c) => c.id === "impact")!;

  it("leaves weight-0 inputs out and shows a mode weight of exactly 1 as \"-\"", () => {
    render(<CategoryWeightsTooltip category={impact("1v1")} mode="1v1" />);
    const labels = [...document.querySelectorAll("[data-input]")].map((e) => e.getAttribute("data-input"));
    expect(labels.some((l) => /assist/i.test(l ?? ""))).toBe(false);
    expect(labels.length).toBe(3);
    const goals = document.querySelector("[data-input]")!;
    const cells = [goals.nextElementSibling, goals.nextElementSibling!.nextElementSibling, goals.nextElementSibling!.nextElementSibling!.nextElementSibling].map((e) => e!.textContent);
    expect(cells).toEqual(["×2.00", "-", "×2.00"]);
    expect(document.body.textContent).toContain("Base is a stat's worth, scaled for 1v1. Total is each stat's share.");
  });

  it("speaks of fundamentals for a category built from them", () => {
    const threat = activeCategories("2v2", "player").find((c) => c.id === "threat")!;
    render(<CategoryWeightsTooltip category={threat} mode="2v2" />);
    expect(document.body.textContent).toContain("Base is a fundamental's worth, split evenly over the stats 2v2 measures. Total is each stat's share.");
    expect(document.body.textContent).toContain("Fundamentals");
  });
});

describe("the radar", () => {
  const pressed = () => [...document.querySelectorAll("[data-legend]")].filter((b) => b.getAttribute("aria-pressed") === "true").map((b) => b.getAttribute("data-legend"));

  it("draws the viewer and the next better player by default; the legend toggles", () => {
    view();
    expect(pressed()).toEqual([ANA, CY]);
    fireEvent.click(document.querySelector(`[data-legend="${DI}"]`)!);
    expect(pressed()).toEqual([ANA, CY, DI]);
    fireEvent.click(document.querySelector(`[data-legend="${ANA}"]`)!);
    expect(pressed()).toEqual([CY, DI]);
    // "Just my stats" changes the signature: back to the default.
    act(() => useSettingsStore.setState({ soloActivePlayer: true }));
    expect(pressed()).toEqual([ANA]);
    act(() => useSettingsStore.setState({ soloActivePlayer: false }));
    expect(pressed()).toEqual([ANA, CY]);
  });

  it("draws both teams in team scope, and a baseline row only with the baseline on", () => {
    view({ scope: "team" });
    expect(pressed()).toEqual(["team-0", "team-1"]);
    expect(document.querySelector("[data-legend-baseline]")!.textContent).toBe("Baseline");
    cleanup();
    useSettingsStore.setState({ showMedian: false });
    view({ scope: "team" });
    expect(document.querySelector("[data-legend-baseline]")).toBeNull();
  });

  it("disables the legend item of a subject without an overall rating, yet draws it as the base", () => {
    ratings.set(ANA, { overall: null, categories: { threat: 1.1 } });
    ratings.delete(BO);
    view();
    expect((document.querySelector(`[data-legend="${ANA}"]`) as HTMLButtonElement).disabled).toBe(true);
    expect((document.querySelector(`[data-legend="${BO}"]`) as HTMLButtonElement).disabled).toBe(true);
    expect(pressed()).toEqual([ANA]);
  });

  it("shows nothing when no subject has a category rating", () => {
    ratings.clear();
    view();
    expect(document.querySelector("[data-rating-radar]")).toBeNull();
  });
});
