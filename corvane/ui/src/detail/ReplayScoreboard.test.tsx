// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, render, screen, within } from "@testing-library/react";
import { TooltipProvider } from "../components/ui/tooltip";
import type { ReplaySummaryPlayer } from "../lib/types";
import type { PlayerRatingEntry } from "../rating/judgements";
import { installFakeBridge } from "../test/fakeBridge";
import { summaryPlayerFixture } from "../test/fixtures";
import { resetSettingsStoreForTests } from "../stores/settings";
import { ReplayScoreboard, scoreboardTeams, type RatingContext } from "./ReplayScoreboard";

const player = (name: string, team: number, score: number | null, fields: Partial<ReplaySummaryPlayer> = {}) =>
  summaryPlayerFixture({ name, team, score, goals: 1, assists: 0, saves: 2, shots: 3, ...fields });

const threes = [
  player("B1", 0, 300), player("O1", 1, 500), player("B2", 0, 450), player("O2", 1, 200), player("B3", 0, null), player("O3", 1, 500),
];

function renderBoard(players: readonly ReplaySummaryPlayer[], winningTeam: 0 | 1 | null, ratingContext: RatingContext | null = null) {
  const { container } = render(
    <TooltipProvider>
      <ReplayScoreboard players={players} winningTeam={winningTeam} ratingContext={ratingContext} />
    </TooltipProvider>,
  );
  return [...container.querySelectorAll<HTMLElement>("tbody tr")];
}

const rowNames = (rows: HTMLElement[]) => rows.map((row) => (row.hasAttribute("data-separator") ? "|" : row.querySelector("td")!.textContent));

beforeEach(() => {
  installFakeBridge({});
  resetSettingsStoreForTests();
});
afterEach(cleanup);

describe("the replay scoreboard", () => {
  it("orders each team by score, a missing score last and ties in summary order", () => {
    const [blue, orange] = scoreboardTeams(threes);
    expect(blue.map((p) => p.name)).toEqual(["B2", "B1", "B3"]);
    expect(orange.map((p) => p.name)).toEqual(["O1", "O3", "O2"]);
  });

  it.each([
    ["a 1v1 has no separator row", [player("A", 0, 1), player("B", 1, 2)], ["A", "B"]],
    ["a 3v3 has one between the teams", threes, ["B2", "B1", "B3", "|", "O1", "O3", "O2"]],
  ] as const)("%s", (_name, players, expected) => {
    expect(rowNames(renderBoard(players, null))).toEqual(expected);
  });

  it("stars every winner with the top score and no one in a draw", () => {
    renderBoard(threes, 1);
    expect(screen.getAllByLabelText("MVP").map((star) => star.closest("tr")!.querySelector("td")!.textContent)).toEqual(["O1", "O3"]);
    cleanup();
    renderBoard(threes, null);
    expect(screen.queryAllByLabelText("MVP")).toHaveLength(0);
  });

  it("shows dashes for missing values and for an unrated player, and crowns the playmaker", () => {
    const players = [player("Ann", 0, 10, { platform: "OnlinePlatform_Steam", online_id: "1" }), summaryPlayerFixture({ team: 1 })];
    const rating = { rating: 1.2, rawZ: 1, categories: [], uncalibrated: false, lowConfidence: false };
    const entry: PlayerRatingEntry = { networkKey: "Steam:1", headerKey: "Steam:1", name: "Ann", team: 0, rating };
    const rows = renderBoard(players, 0, { mode: "1v1", playerRatings: new Map([["Steam:1", entry]]), playmaker: "Steam:1" });
    expect(screen.getByRole("columnheader", { name: "Rating" })).toBeTruthy();
    expect(within(rows[0]!).getByLabelText("Playmaker")).toBeTruthy();
    expect(within(rows[1]!).getAllByRole("cell").map((cell) => cell.textContent).slice(0, 7)).toEqual(["—", "—", "—", "—", "—", "—", "—"]);
    expect(within(rows[0]!).getAllByRole("link").map((link) => link.getAttribute("rel"))).toEqual(["noopener noreferrer", "noopener noreferrer"]);
  });

  it("has no rating column without a rating context", () => {
    renderBoard(threes, 0);
    expect(screen.queryByRole("columnheader", { name: "Rating" })).toBeNull();
  });
});
