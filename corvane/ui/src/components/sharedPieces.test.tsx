// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import type { MetricsPayload, PayloadPlayer } from "../lib/types";
import { fundamentalById } from "../rating/fundamentals";
import { resetReplayStoreForTests, useReplayStore } from "../stores/replays";
import { resetSettingsStoreForTests, useSettingsStore } from "../stores/settings";
import { summaryPlayerFixture } from "../test/fixtures";
import { installFakeBridge } from "../test/fakeBridge";
import { playerColours, teamColour, ViewerSwatch } from "./colours";
import { EmptyLibraryCard, EXAMPLE_REPLAYS_URL } from "./EmptyLibrary";
import { CardFooterLink, InsightCard, InsightMessageCard } from "./InsightCard";
import { firstQuipIndex, LoadingIndicator, LoadingQuips, nextQuipIndex, QUIP_INTERVAL_MS } from "./LoadingIndicator";
import { FundamentalPill, ImpactLadder, ImpactPill, ReasonPill } from "./pills";
import { RatingBadge } from "./RatingBadge";
import { SearchBox } from "./SearchBox";
import { TooltipProvider } from "./ui/tooltip";
import { useViewerKey, viewerInGame, viewerKeyFor, ViewerKeyProvider } from "./viewerKey";

const withTooltips = (node: ReactNode) => render(<TooltipProvider>{node}</TooltipProvider>);

// Opens the tooltip of a trigger by focus and answers the tooltip's text.
function tooltipOf(trigger: Element): string {
  fireEvent.focus(trigger);
  return document.querySelector("[role=tooltip]")?.textContent ?? "";
}

beforeEach(() => {
  resetSettingsStoreForTests();
  resetReplayStoreForTests();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("RatingBadge", () => {
  it("shows ? without a tooltip when there is no rating", () => {
    withTooltips(<RatingBadge rating={null} />);
    const badge = document.querySelector("[data-rating-badge]")!;
    expect(badge.textContent).toBe("?");
    expect(badge.className).toContain("text-muted-foreground");
    expect(tooltipOf(badge)).toBe("");
    expect(document.querySelector("[data-state]")).toBeNull();
  });

  it.each([
    [1.35, "135", "text-purple-500", "135+ Peaking"],
    [1.1496, "115", "text-emerald-500", "115+ Popping off"],
    [1.0, "100", "text-foreground", "100+ Consistent"],
    [0.85, "85", "text-yellow-500", "85+ Coasting"],
    [0.7, "70", "text-orange-500", "70+ Slipping"],
    [0.6949, "69", "text-rose-500", "<70 Choking"],
  ])("shows %s as %s in its tier's tone with the tier in the tooltip", (rating, text, tone, title) => {
    withTooltips(<RatingBadge rating={rating} />);
    const badge = document.querySelector("[data-rating-badge]")!;
    expect(badge.textContent).toBe(text);
    expect(badge.className).toContain(tone);
    expect(tooltipOf(badge.parentElement!)).toContain(title);
  });

  it("mutes a low-confidence rating, marks it with * and says why with the mode", () => {
    withTooltips(
      <RatingBadge rating={1.2} lowConfidence modeText="2v2" hideStar tooltip={<span>extra words</span>} />,
    );
    const badge = document.querySelector("[data-rating-badge]")!;
    expect(badge.textContent).toBe("120*");
    expect(badge.className).toContain("text-muted-foreground");
    expect(badge.className).not.toContain("text-emerald-500");
    expect(badge.querySelector("svg")).toBeNull();
    const text = tooltipOf(badge.parentElement!);
    expect(text).toContain(
      "Standout, well above the reference average. — low confidence: at least one input has too few samples in the 2v2 reference to be reliable.",
    );
    expect(text).toContain("extra words");
  });

  it("keeps the tooltip off when disabled, and on for no rating when forced", () => {
    withTooltips(
      <>
        <RatingBadge rating={1} tooltipDisabled />
        <RatingBadge rating={null} tooltipDisabled={false} tooltip="not rated yet" />
      </>,
    );
    const [off, forced] = [...document.querySelectorAll("[data-rating-badge]")];
    expect(off!.parentElement!.getAttribute("data-state")).toBeNull();
    expect(tooltipOf(forced!.parentElement!)).toContain("not rated yet");
  });
});

describe("LoadingIndicator", () => {
  it("picks a different quip each time, whatever the draw", () => {
    const count = LoadingQuips.length;
    for (let current = 0; current < count; current += 1) {
      for (const draw of [0, 0.5, 0.999999, 1]) {
        const next = nextQuipIndex(current, count, () => draw);
        expect(next).not.toBe(current);
        expect(next).toBeGreaterThanOrEqual(0);
        expect(next).toBeLessThan(count);
      }
    }
    expect([nextQuipIndex(0, 1, () => 0.7), nextQuipIndex(0, 0), firstQuipIndex(1, () => 0.9), firstQuipIndex(24, () => 1)]).toEqual([0, 0, 0, 23]);
  });

  it("changes its quip every 3 seconds and never shows the same one twice in a row", () => {
    vi.useFakeTimers();
    render(<LoadingIndicator />);
    const shown = [document.querySelector("[data-quip]")!.textContent];
    for (let i = 0; i < 40; i += 1) {
      act(() => vi.advanceTimersByTime(QUIP_INTERVAL_MS));
      shown.push(document.querySelector("[data-quip]")!.textContent);
    }
    for (let i = 1; i < shown.length; i += 1) expect(shown[i]).not.toBe(shown[i - 1]);
    expect(shown.every((quip) => LoadingQuips.includes(quip ?? ""))).toBe(true);
  });

  it("stays on its only quip", () => {
    vi.useFakeTimers();
    render(<LoadingIndicator quips={["Gol."]} />);
    act(() => vi.advanceTimersByTime(QUIP_INTERVAL_MS * 3));
    expect(screen.getByText("Gol.")).toBeTruthy();
  });
});

describe("team and player colours", () => {
  const player = (id: number, team: number): PayloadPlayer => ({ player_id: { Steam: String(id) }, name: `P${id}`, team });

  it.each([
    [0, "light", "#00a6f4"],
    [0, "dark", "#0084d1"],
    [1, "light", "#fe9a00"],
    [1, "dark", "#e17100"],
    [7, "light", "#00a6f4"],
  ] as const)("team %s in the %s theme is its palette's first shade", (team, theme, colour) => {
    expect(teamColour(team, theme)).toBe(colour);
  });

  it("gives each player the next shade of the team and wraps after the fourth", () => {
    const players = [player(1, 0), player(2, 1), player(3, 0), player(4, 0), player(5, 0), player(6, 0)];
    const colours = playerColours(players, "dark");
    // sky 600, 700, 800, 900, then sky 600 again; amber 600 for the first orange player.
    expect([1, 3, 4, 5, 6].map((id) => colours.get(`Steam:${id}`))).toEqual(["#0084d1", "#0069a8", "#00598a", "#024a70", "#0084d1"]);
    expect(colours.get("Steam:2")).toBe(teamColour(1, "dark"));
  });

  it("hatches the viewer's swatch over its colour", () => {
    render(<ViewerSwatch colour="#123456" />);
    const rects = document.querySelectorAll("[data-viewer-swatch] rect");
    const pattern = document.querySelector("[data-viewer-swatch] pattern")!;
    expect(rects[0]!.getAttribute("fill")).toBe("#123456");
    expect(rects[1]!.getAttribute("fill")).toBe(`url(#${pattern.id})`);
    expect(pattern.getAttribute("patternTransform")).toBe("rotate(45)");
  });
});

describe("pills", () => {
  it("writes the impact tier in capitals with its label and blurb as tooltip", () => {
    withTooltips(<ImpactPill tier="medium" />);
    const pill = document.querySelector("[data-impact=medium]")!;
    expect(pill.textContent).toBe("medium");
    expect(pill.className).toContain("uppercase");
    expect(tooltipOf(pill)).toContain("Medium impact");
  });

  it.each([
    ["no ladder", null, ""],
    ["the same tier at both ends", { bottom: { r: 0.2, impact: "high" }, top: { r: 0.21, impact: "high" } }, ""],
    ["a tier only at the top", { bottom: { r: 0.01, impact: undefined }, top: { r: 0.15, impact: "medium" } }, "Lower ranks: no edgeTop ranks: medium"],
  ] as const)("shows the ladder for %s", (_name, ladder, text) => {
    const { container } = render(<ImpactLadder ladder={ladder} />);
    expect(container.textContent).toBe(text);
  });

  it.each([
    ["a known metric", "player:core.goals", "Part of Core · Goals"],
    ["a metric the catalogue doesn't know", "player:nowhere.nothing", "Part of player:nowhere.nothing"],
  ])("names the larger stat of a derived metric: %s", (_name, ref, text) => {
    withTooltips(<ReasonPill reason="derived" derivedFrom={ref} />);
    const pill = document.querySelector("[data-reason=derived]")!;
    expect(pill.textContent).toBe("derived");
    expect(tooltipOf(pill)).toContain(text);
  });

  it("shows the no-edge pill's ladder and hides a tooltip on request", () => {
    withTooltips(
      <>
        <ReasonPill reason="noEdge" ladder={{ bottom: { r: 0.1, impact: "low" }, top: { r: 0.01, impact: undefined } }} />
        <ReasonPill reason="unstable" hideTooltip />
      </>,
    );
    expect(document.querySelector("[data-reason=unstable]")!.textContent).toBe("mixed");
    expect(document.querySelector("[data-reason=unstable]")!.getAttribute("data-state")).toBeNull();
    expect(tooltipOf(document.querySelector("[data-reason=noEdge]")!)).toContain("Lower ranks: lowTop ranks: no edge");
  });

  it("names the fundamental in its pill and gives its claim as tooltip", () => {
    const fundamental = fundamentalById("lastManDiscipline")!;
    withTooltips(<FundamentalPill fundamental={fundamental} />);
    const pill = document.querySelector("[data-fundamental=lastManDiscipline]")!;
    expect(pill.textContent).toBe("Last Man");
    expect(tooltipOf(pill)).toContain(`Fundemental: ${fundamental.label}${fundamental.claim}`);
  });
});

describe("the viewer key", () => {
  const payload = (players: PayloadPlayer[]) => ({ players }) as unknown as MetricsPayload;
  const me = summaryPlayerFixture({ name: "Me", team: 0, platform: "OnlinePlatform_PS4", online_id: "55" });
  const split = summaryPlayerFixture({ name: "Couch", team: 1 });
  const game = payload([
    { player_id: { PlayStation: { online_id: "55", name: "Me" } }, name: "Me", team: 0 },
    { player_id: { SplitScreen: 1 }, name: "Couch", team: 1 },
  ]);

  it.each([
    ["no selected user", game, null, null],
    ["no payload yet", null, "PlayStation:55", "PlayStation:55"],
    ["a platform player", game, "PlayStation:55", "PlayStation:55"],
    ["a player found by name and team", game, "name:Couch", "SplitScreen:1"],
    ["a user who didn't play", game, "Steam:1", null],
  ])("with %s", (_name, payloadValue, selected, expected) => {
    expect(viewerKeyFor(payloadValue, [me, split], selected)).toBe(expected);
  });

  it("tells whether the viewer is in the game", () => {
    expect([viewerInGame(game, "SplitScreen:1"), viewerInGame(game, "name:Couch"), viewerInGame(null, "SplitScreen:1"), viewerInGame(game, null)]).toEqual([true, false, false, false]);
  });

  it("is the provided key inside the detail page and the selected key elsewhere", () => {
    useSettingsStore.setState({ selectedUserKey: "name:Couch" });
    const Show = ({ label }: { label: string }) => <span data-viewer={label}>{useViewerKey() ?? "none"}</span>;
    render(
      <>
        <Show label="outside" />
        <ViewerKeyProvider payload={game} summaryPlayers={[me, split]}>
          <Show label="inside" />
        </ViewerKeyProvider>
      </>,
    );
    expect(document.querySelector("[data-viewer=outside]")!.textContent).toBe("name:Couch");
    expect(document.querySelector("[data-viewer=inside]")!.textContent).toBe("SplitScreen:1");
  });
});

describe("SearchBox", () => {
  it("reports typed text after the pause, clears at once and takes a new value from its owner", () => {
    vi.useFakeTimers();
    const reported: string[] = [];
    const { rerender } = render(<SearchBox value="" onChange={(text) => reported.push(text)} ariaLabel="Search metrics" />);
    const input = screen.getByRole("searchbox", { name: "Search metrics" }) as HTMLInputElement;
    expect(input.placeholder).toBe("Search...");
    fireEvent.change(input, { target: { value: "bo" } });
    act(() => vi.advanceTimersByTime(100));
    fireEvent.change(input, { target: { value: "boost" } });
    act(() => vi.advanceTimersByTime(199));
    expect(reported).toEqual([]);
    act(() => vi.advanceTimersByTime(1));
    expect(reported).toEqual(["boost"]);
    fireEvent.click(screen.getByRole("button", { name: "Clear search" }));
    expect(reported).toEqual(["boost", ""]);
    expect(input.value).toBe("");
    expect(screen.queryByRole("button", { name: "Clear search" })).toBeNull();
    rerender(<SearchBox value="kickoff" onChange={(text) => reported.push(text)} ariaLabel="Search metrics" />);
    expect(input.value).toBe("kickoff");
    act(() => vi.advanceTimersByTime(500));
    expect(reported).toEqual(["boost", ""]);
  });

  it("reports every key at once without a pause", () => {
    const reported: string[] = [];
    render(<SearchBox value="" onChange={(text) => reported.push(text)} debounceMs={0} placeholder="Search replays..." />);
    fireEvent.change(screen.getByPlaceholderText("Search replays..."), { target: { value: "a" } });
    expect(reported).toEqual(["a"]);
  });
});

describe("insight cards", () => {
  it("opens from the upper part by click, Enter or Space, but not from its footer", () => {
    const open = vi.fn();
    const footer = vi.fn();
    render(
      <InsightCard label="Strength" subtitle="See all" onOpen={open} footer={<CardFooterLink onClick={footer}>Open game</CardFooterLink>}>
        body
      </InsightCard>,
    );
    const upper = screen.getByRole("button", { name: /Strength/ });
    fireEvent.click(upper);
    fireEvent.keyDown(upper, { key: "Enter" });
    fireEvent.keyDown(upper, { key: " " });
    fireEvent.keyDown(upper, { key: "a" });
    expect(open).toHaveBeenCalledTimes(3);
    fireEvent.click(screen.getByRole("button", { name: "Open game" }));
    expect(footer).toHaveBeenCalledTimes(1);
    expect(open).toHaveBeenCalledTimes(3);
  });

  it("has no button without an open action", () => {
    render(<InsightMessageCard label="Flaw" tone="negative" message="Nothing stood out." />);
    expect(screen.queryByRole("button")).toBeNull();
    expect(screen.getByText("Nothing stood out.")).toBeTruthy();
  });
});

describe("EmptyLibraryCard", () => {
  it("shows a quip while the library loads, then the hint with its links", async () => {
    const bridge = installFakeBridge({ "plugin:opener|open_url": () => null });
    useReplayStore.setState({ loading: true });
    render(<EmptyLibraryCard />);
    expect(screen.getByRole("status").textContent).not.toBe("");
    act(() => useReplayStore.setState({ loading: false }));
    expect(document.querySelector("[data-no-replays] p")?.textContent).toMatch(/^No replays found in your replay folder yet\. .* Or import a \.replay file on the Replays page\.$/);
    expect(screen.getByRole("link", { name: "Replays" }).getAttribute("href")).toBe("#/replays");
    fireEvent.click(screen.getByRole("link", { name: "examples" }));
    await vi.waitFor(() => expect(bridge.calls("plugin:opener|open_url")).toEqual([{ url: EXAMPLE_REPLAYS_URL }]));
  });

  it("without a replay folder sends the user to the Replays page to choose one, and offers no import", () => {
    useReplayStore.setState({ loading: false, replays: [], error: "Rocket League replays folder not found at /home/u/Demos" });
    render(<EmptyLibraryCard />);
    const text = document.querySelector("[data-no-replays] p")?.textContent ?? "";
    expect(text).toBe("Corvane couldn't find your Rocket League replay folder. Choose it on the Replays page.");
    expect(text).not.toContain("Settings");
  });
});
