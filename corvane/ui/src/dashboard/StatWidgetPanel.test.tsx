// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toast } from "sonner";
import { findField } from "../rating/catalogue";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { TooltipProvider } from "../components/ui/tooltip";
import type { MetricsPayload } from "../lib/types";
import { makePayload } from "../rating/testing/payloads";
import { resetSettingsStoreForTests, useSettingsStore, type StoredWidget } from "../stores/settings";
import { installFakeBridge } from "../test/fakeBridge";
import { AppearanceMenu } from "./AppearanceMenu";
import { StatWidgetPanel } from "./StatWidgetPanel";

const payload = makePayload(
  [
    { id: "1", name: "Blue Player", team: 0, stats: { core: { goals: 2, shots: 4, saves: 1 }, boost: { amount_stolen: 300 } } },
    { id: "2", name: "Orange Player", team: 1, stats: { core: { goals: 1, shots: 2 } } },
  ],
  { core: [{ goals: 2, shots: 4 }, { goals: 1, shots: 2 }] },
) as unknown as MetricsPayload;

function renderPanel(props: Partial<Parameters<typeof StatWidgetPanel>[0]> = {}) {
  return render(
    <TooltipProvider>
      <StatWidgetPanel teamSize={1} metrics={payload} metricsLoading={false} metricsError={null} scope="player" {...props} />
    </TooltipProvider>,
  );
}

const cards = (kind: "team" | "player") => document.querySelectorAll(`[data-kind=${kind}] [data-widget]`);

beforeEach(() => {
  installFakeBridge({ "plugin:store|load": () => 1, "plugin:store|set": () => null, "plugin:store|get": () => [null, false], "plugin:store|delete": () => true });
  resetSettingsStoreForTests();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

// Rendering whole grids in happy-dom is slow on a busy machine.
describe("the stat-widget panel", () => {
  it("shows the winners preset: five player widgets, six team widgets kept mounted", () => {
    renderPanel();
    expect(cards("player")).toHaveLength(5);
    expect(cards("team")).toHaveLength(6);
    expect(screen.getByRole("button", { name: "Dashboard mode: Preset" })).toBeTruthy();
  });

  it("shows the preset for stored flaws when the viewer did not play, and keeps the stored mode", () => {
    useSettingsStore.setState({ dashboardMode: "flaws", selectedUserKey: "Steam:99" });
    renderPanel();
    expect(screen.getByTestId("stat-widget-panel").dataset.mode).toBe("preset");
    expect(screen.getByRole("button", { name: "Dashboard mode: Preset" })).toBeTruthy();
    expect(cards("player")).toHaveLength(5);
    expect(useSettingsStore.getState().dashboardMode).toBe("flaws");
  });

  it("adds a preset widget to the custom dashboard once; the second add is inactive", () => {
    const success = vi.spyOn(toast, "success");
    renderPanel();
    const first = cards("player")[0] as HTMLElement;
    const [statId, fieldKey] = first.dataset.widget!.slice("player:".length).split(".");
    fireEvent.click(within(first).getByRole("button", { name: "Add this widget to your custom dashboard" }));
    expect(useSettingsStore.getState().widgets).toMatchObject([{ type: "player", statId, fieldKey }]);
    const { def, field } = findField("player", statId!, fieldKey!);
    expect(success).toHaveBeenCalledWith("Added to Custom dashboard", { description: `${def!.label} — ${field!.label}` });
    const again = within(first).getByRole("button", { name: "Already in your custom dashboard" }) as HTMLButtonElement;
    expect(again.disabled).toBe(true);
    fireEvent.click(again);
    expect(useSettingsStore.getState().widgets).toHaveLength(1);
  });

  it("edits custom widgets: remove, add and save", () => {
    const widgets: StoredWidget[] = [
      { id: "a", type: "player", statId: "core", fieldKey: "goals" },
      { id: "t", type: "team", statId: "core", fieldKey: "shots" },
      { id: "b", type: "player", statId: "core", fieldKey: "saves" },
    ];
    useSettingsStore.setState({ dashboardMode: "custom", widgets });
    renderPanel();
    expect(cards("player")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Edit widgets" }));
    expect(screen.getByText("Edit mode")).toBeTruthy();
    expect(screen.getByRole("button", { name: /Dashboard mode/ }).hasAttribute("disabled")).toBe(true);
    expect(screen.queryByRole("button", { name: "Browse all stats" })).toBeNull();
    fireEvent.click(screen.getAllByRole("button", { name: "Remove widget" })[0]!);
    expect(useSettingsStore.getState().widgets.map((w) => w.id)).toEqual(["t", "b"]);
    fireEvent.click(screen.getByRole("button", { name: "Add stat widget" }));
    expect(useSettingsStore.getState().widgets).toHaveLength(3);
    expect(useSettingsStore.getState().widgets[2]!.type).toBe("player");
    fireEvent.click(screen.getByRole("button", { name: "Save widgets" }));
    expect(screen.queryByText("Edit mode")).toBeNull();
  });

  it("offers Add on an empty custom dashboard, which turns editing on", () => {
    useSettingsStore.setState({ dashboardMode: "custom", widgets: [] });
    renderPanel();
    const playerGrid = document.querySelector("[data-kind=player]") as HTMLElement;
    expect(within(playerGrid).getByText("No widgets yet — hit Add to build your own dashboard.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Edit widgets" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Add stat widget" }));
    expect(useSettingsStore.getState().widgets).toHaveLength(1);
    expect(screen.getByText("Edit mode")).toBeTruthy();
  });

  it.each([
    ["the failure's text", { metrics: null, metricsError: "couldn't compute stats: bad" }, "couldn't compute stats: bad"],
    ["the loading indicator", { metrics: null, metricsLoading: true }, "Loading…"],
  ])("shows %s in the grid's place", (_name, props, text) => {
    renderPanel(props);
    expect(screen.getAllByText(text).length).toBeGreaterThan(0);
    expect(cards("player")).toHaveLength(0);
  });
});

describe("the appearance menu", () => {
  async function openMenu() {
    const trigger = screen.getByRole("button", { name: "Appearance" });
    await act(async () => {
      fireEvent.pointerDown(trigger, { button: 0, ctrlKey: false, pointerType: "mouse" });
    });
    return screen.findByRole("menu");
  }

  it.each([
    ["disables just-my-stats when the viewer did not play", "Steam:99", true],
    ["enables just-my-stats for a viewer in the replay", "Steam:1", false],
  ])("%s", async (_name, viewer, disabled) => {
    useSettingsStore.setState({ selectedUserKey: viewer });
    render(<AppearanceMenu metrics={payload} scope="player" />);
    const menu = await openMenu();
    const item = within(menu).getByRole("menuitemcheckbox", { name: "Just my stats" });
    expect(item.hasAttribute("data-disabled")).toBe(disabled);
  });

  it("switches the grid to six columns", async () => {
    render(<AppearanceMenu metrics={payload} scope="team" />);
    const menu = await openMenu();
    await act(async () => {
      fireEvent.click(within(menu).getByRole("menuitemradio", { name: "6 columns" }));
    });
    expect(useSettingsStore.getState().widgetColumns).toBe(6);
  });
});
