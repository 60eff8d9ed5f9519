// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { installFakeBridge } from "../test/fakeBridge";
import { resetSettingsStoreForTests, useSettingsStore } from "../stores/settings";
import { RatingPeriodPicker } from "./RatingPeriodPicker";

const period = () => {
  const { ratingFromDate, ratingUntilDate, ratingSeasonOnly } = useSettingsStore.getState();
  return { ratingFromDate, ratingUntilDate, ratingSeasonOnly };
};

beforeEach(() => {
  installFakeBridge({});
  resetSettingsStoreForTests();
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(2024, 5, 1, 12));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the rating period picker", () => {
  it("lists the started seasons, bounds a season when Only season is on, and clears", () => {
    useSettingsStore.setState({ ratingSeasonOnly: true });
    render(<RatingPeriodPicker label="Period" />);
    expect(screen.getByText("Period")).toBeTruthy();
    expect(screen.queryByLabelText("Clear date range")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /All time/ }));
    const seasons = within(screen.getByRole("list", { name: "Seasons" })).getAllByRole("button").map((b) => b.textContent);
    expect(seasons.slice(0, 3)).toEqual(["All time", "Season 14current", expect.stringMatching(/^Season 13Dec 2023$/)]);
    expect(seasons).toHaveLength(15);
    fireEvent.click(screen.getByText("Season 12"));
    expect(period()).toEqual({ ratingFromDate: "2023-09-06", ratingUntilDate: "2023-12-06", ratingSeasonOnly: true });
    expect(screen.queryByRole("list", { name: "Seasons" })).toBeNull();
    expect(screen.getByRole("button", { name: /Season 12$/ })).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Clear date range"));
    expect(period()).toEqual({ ratingFromDate: null, ratingUntilDate: null, ratingSeasonOnly: true });
  });

  it("turns Only season off when a day is picked in the calendar", () => {
    useSettingsStore.setState({ ratingSeasonOnly: true, ratingFromDate: "2024-03-06", ratingUntilDate: "2024-06-05" });
    render(<RatingPeriodPicker />);
    fireEvent.click(screen.getByRole("button", { name: /Season 14/ }));
    const day = screen.getAllByRole("button").find((b) => b.closest("[role=gridcell]") && b.textContent === "12")!;
    fireEvent.click(day);
    expect(period()).toEqual({ ratingFromDate: "2024-03-12", ratingUntilDate: null, ratingSeasonOnly: false });
  });
});
