// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { TooltipProvider } from "../components/ui/tooltip";
import { groupsFor } from "../rating/catalogue";
import { fundamentalsWithRef } from "../rating/fundamentals";
import { impactOf } from "../rating/reference";
import { AllStatsBrowser, allStatsEntries, countText, fieldCount, NoFilters } from "./AllStatsBrowser";

afterEach(cleanup);

describe("the all-stats filters", () => {
  it("lists every field of the kind in catalogue order without filters", () => {
    const all = allStatsEntries("player", "3v3", NoFilters);
    expect(all.map((e) => e.key)).toEqual(groupsFor("player").flatMap((g) => g.fields.map((f) => `${g.id}:${f.key}`)));
    expect(all).toHaveLength(fieldCount("player"));
  });

  it.each([
    ["a category", { category: "boost" }, (statId: string) => statId === "boost"],
    ["an impact tier", { impact: "high" as const }, (statId: string, fieldKey: string) => impactOf("player", statId, fieldKey, "3v3") === "high"],
    ["a fundamental", { fundamental: "lastManDiscipline" }, (statId: string, fieldKey: string) => fundamentalsWithRef("player", statId, fieldKey, "3v3").some((f) => f.id === "lastManDiscipline")],
  ])("keeps exactly the fields of %s", (_name, filter, keep) => {
    const found = allStatsEntries("player", "3v3", { ...NoFilters, ...filter });
    const expected = allStatsEntries("player", "3v3", NoFilters).filter((e) => keep(e.statId, e.fieldKey));
    expect(found.length).toBeGreaterThan(0);
    expect(found).toEqual(expected);
  });

  it("searches group labels, field labels and descriptions, trimmed and in any case", () => {
    const boost = allStatsEntries("team", null, { ...NoFilters, search: "  BOOST " });
    expect(boost.some((e) => e.statId === "boost")).toBe(true);
    const group = groupsFor("team").find((g) => g.id === "boost")!;
    expect(boost.filter((e) => e.statId === "boost")).toHaveLength(group.fields.length);
    expect(allStatsEntries("team", null, { ...NoFilters, search: "zzzz-nothing" })).toEqual([]);
  });

  it.each([
    [10, 10, "10 Stats"],
    [3, 10, "3/10"],
    [0, 10, "0/10"],
  ])("counts %i of %i as %s", (shown, total, text) => {
    expect(countText(shown, total)).toBe(text);
  });
});

describe("the all-stats dialog", () => {
  it("opens with its title, the kind given and the full count, and switches kind", async () => {
    // Without a payload the grid draws nothing, which keeps this test quick.
    render(
      <TooltipProvider>
        <AllStatsBrowser payload={null} loading={false} failure={null} mode="2v2" initialKind="team" />
      </TooltipProvider>,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole("button", { name: "Browse all stats" }));
    });
    expect(screen.getByText("All stats")).toBeTruthy();
    expect(screen.getByText("Copy any one into your Custom dashboard.")).toBeTruthy();
    expect(screen.getByTestId("all-stats-count").textContent).toBe(`${fieldCount("team")} Stats`);
    expect(document.activeElement?.getAttribute("placeholder")).toBe("Search stats…");
    await act(async () => {
      fireEvent.click(screen.getByRole("radio", { name: "Player stats" }));
    });
    expect(screen.getByTestId("all-stats-count").textContent).toBe(`${fieldCount("player")} Stats`);
  });
});
