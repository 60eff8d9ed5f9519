// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { TooltipProvider } from "../components/ui/tooltip";
import type { MetricsPayload } from "../lib/types";
import type { RatingInput } from "../rating/engine";
import { makePayload } from "../rating/testing/payloads";
import { CategoryInputsGrid } from "./CategoryInputsGrid";

afterEach(cleanup);

const payload = makePayload([{ id: "1", name: "A", team: 0 }]) as unknown as MetricsPayload;
const input = (kind: "team" | "player", statId: string, fieldKey: string): RatingInput => ({ kind, statId, fieldKey });

describe("the category inputs grid", () => {
  it("puts player stats first and heads both kinds when both occur", () => {
    const { container } = render(
      <TooltipProvider>
        <CategoryInputsGrid inputs={[input("team", "rush", "count"), input("player", "core", "goals"), input("player", "core", "saves")]} metrics={payload} mode="2v2" />
      </TooltipProvider>,
    );
    expect([...container.querySelectorAll("h4")].map((h) => h.textContent)).toEqual(["Player stats", "Team stats"]);
    const widgets = [...container.querySelectorAll("[data-widget]")].map((w) => w.getAttribute("data-widget")!.split(":")[0]);
    expect(widgets).toEqual(["player", "player", "team"]);
  });

  it("has no headings for one kind", () => {
    render(
      <TooltipProvider>
        <CategoryInputsGrid inputs={[input("player", "core", "goals")]} metrics={payload} mode="2v2" />
      </TooltipProvider>,
    );
    expect(screen.queryByText("Player stats")).toBeNull();
  });
});
