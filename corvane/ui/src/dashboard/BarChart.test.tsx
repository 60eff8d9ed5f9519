// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { BarChart, type BarRow } from "./BarChart";

afterEach(cleanup);

const rows: BarRow[] = [
  { key: "a", value: 3, fill: "#111", label: "Ann", hatched: true, endMarkColor: "#f00" },
  { key: "b", value: 1, fill: "#222", label: "Bo", hatched: false },
];
const config = { a: { label: "Ann", color: "#111" }, b: { label: "Bo", color: "#222" } };
const minutes = (value: number) => `${value}m`;

describe("the bar chart", () => {
  it("draws the hatch and end mark only where asked, and the band only with a baseline", () => {
    const { container, rerender } = render(<BarChart rows={rows} config={config} formatter={minutes} />);
    expect(container.querySelectorAll("[data-hatched]")).toHaveLength(1);
    expect(container.querySelectorAll("[data-end-mark]")).toHaveLength(1);
    expect(container.querySelector("[data-baseline]")).toBeNull();
    rerender(<BarChart rows={rows} config={config} formatter={minutes} baseline={{ min: 1, mean: 2, max: 4 }} />);
    expect(container.querySelector("[data-baseline]")).not.toBeNull();
    expect(container.querySelector("svg")!.getAttribute("height")).toBe(String(16 + 2 * 20 + 4));
  });

  it("opens the tooltip on a row with every row and the baseline's last row", () => {
    const { container } = render(<BarChart rows={rows} config={config} formatter={minutes} baseline={{ min: 1, mean: 2, max: 4 }} />);
    fireEvent.pointerMove(container.querySelector("[data-row=b]")!, { clientX: 10, clientY: 10 });
    const tooltip = screen.getByRole("tooltip");
    expect(tooltip.textContent).toContain("Ann3m");
    expect(tooltip.textContent).toContain("Bo1m");
    expect(tooltip.textContent).toContain("Baseline2m (1m-4m)");
    fireEvent.pointerLeave(container.firstElementChild!);
    expect(screen.queryByRole("tooltip")).toBeNull();
  });
});
