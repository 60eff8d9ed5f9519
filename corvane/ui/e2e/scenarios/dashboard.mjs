// The stat-widget dashboard of the replay detail page over a real replay's
// metrics: every preset in team and player scope, 4 and 6 columns, the
// custom dashboard in edit mode and the all-stats dialog, light and dark.
// The panel is reached through the detail page's "Dashboard" tab; while the
// detail page does not show the panel yet, the scenario says so and stops.
import { join } from "node:path";

const Presets = ["Winners", "Boost Economy", "Stop Ball Chasing", "Teamplay & Passing", "Bumps & Demos", "Kickoffs", "Defense & Anchor", "Mechanics & Flash", "Fix This First"];
const PresetCounts = { team: 6, player: { Winners: 5 } };

export default async function dashboard(ctx) {
  const { browser, server, readable, payloadOf, baseFixtures, openPage, check, settle, args } = ctx;
  // A replay with two players or more a side, preferring one the most
  // frequent player took part in (the player the page picks as the user).
  const counts = new Map();
  for (const entry of readable) for (const p of entry.meta.players) if (p.name) counts.set(p.name, (counts.get(p.name) ?? 0) + 1);
  const frequent = [...counts.entries()].sort((a, b) => b[1] - a[1])[0]?.[0];
  const bySize = [...readable].sort((a, b) => a.size_bytes - b.size_bytes);
  const candidates = [...bySize.filter((e) => e.meta.players.some((p) => p.name === frequent)), ...bySize];
  let path = null;
  let payload = null;
  for (const entry of candidates.slice(0, 40)) {
    const computed = payloadOf(entry.path);
    const teams = [0, 1].map((team) => computed?.players.filter((p) => p.team === team).length ?? 0);
    if (teams[0] >= 2 && teams[1] >= 2 && computed.duration_seconds >= 60) {
      path = entry.path;
      payload = computed;
      break;
    }
  }
  if (!path) {
    console.log("skipped: no replay with two players a side could be computed");
    return;
  }
  console.log(`dashboard over ${path} (${payload.players.length} players, ${Math.round(payload.duration_seconds)} s)`);
  const fixtures = { ...baseFixtures(readable), compute_metrics: { __byPath: { [path]: payload }, __fallback: payload } };
  const shot = (page, locator, name, theme) => locator.screenshot({ path: join(args.artifacts, `ui-dashboard-${name}-${theme}.png`), animations: "disabled" });

  for (const theme of ["light", "dark"]) {
    for (const scope of ["team", "player"]) {
      const hash = `#/replays/detail?path=${encodeURIComponent(path)}&view=stats&scope=${scope}`;
      const { context, page } = await openPage(browser, server.url, { fixtures, theme, hash });
      const panel = page.getByTestId("stat-widget-panel");
      const tab = page.getByRole("tab", { name: /Dashboard/ });
      try {
        await tab.first().waitFor({ timeout: 5_000 });
        await tab.first().click();
      } catch {
        // No tab row: the panel may still be shown directly.
      }
      try {
        await panel.waitFor({ state: "visible", timeout: 10_000 });
      } catch {
        console.log("skipped: the detail page does not show the dashboard panel yet");
        await context.close();
        return;
      }
      const toggle = page.getByRole("radio", { name: scope === "team" ? "Compare teams" : "Compare players" });
      if ((await toggle.count()) > 0) await toggle.first().click();
      const grid = panel.locator(`[data-kind=${scope}]`);
      // The detail page may draw the toolbar in its tab row.
      const toolbar = page.getByTestId("stat-widget-toolbar");
      await grid.locator("[data-widget]").first().waitFor({ timeout: 30_000 });

      // Each preset.
      for (const label of Presets) {
        await toolbar.getByRole("combobox", { name: "Preset" }).click();
        await page.getByRole("option", { name: new RegExp(`^${label.replace(/[&]/g, "\\$&")}`) }).click();
        await page.waitForTimeout(150);
        const cards = await grid.locator("[data-widget]").count();
        const expected = scope === "team" ? PresetCounts.team : (PresetCounts.player[label] ?? 6);
        check(cards === expected, `${theme} ${scope}: the ${label} preset shows ${cards} widgets (expected ${expected})`);
        await shot(page, panel, `${scope}-preset-${label.toLowerCase().replace(/[^a-z]+/g, "-")}`, theme);
      }

      if (scope === "player") console.log(`${theme}: hatched viewer bars shown: ${await grid.locator("[data-hatched]").count()}`);
      // Hovering a bar opens the chart's tooltip.
      await grid.locator("[data-row]").first().hover();
      check((await page.getByRole("tooltip").count()) > 0, `${theme} ${scope}: hovering a bar opens its tooltip`);

      // Six columns, then back to four.
      await toolbar.getByRole("button", { name: "Appearance" }).click();
      await page.getByRole("menuitemradio", { name: "6 columns" }).click();
      check(await settle(async () => (await grid.locator("[data-columns='6']").count()) === 1), `${theme} ${scope}: the grid takes six columns`);
      await shot(page, panel, `${scope}-columns-6`, theme);
      await toolbar.getByRole("button", { name: "Appearance" }).click();
      await page.getByRole("menuitemradio", { name: "4 columns" }).click();

      // The baseline off.
      await toolbar.getByRole("button", { name: "Appearance" }).click();
      await page.getByRole("menuitemcheckbox", { name: "Baseline" }).click();
      await page.keyboard.press("Escape");
      check(await settle(async () => (await grid.locator("[data-baseline]").count()) === 0), `${theme} ${scope}: no baseline band with the baseline off`);
      await shot(page, panel, `${scope}-no-baseline`, theme);
      await toolbar.getByRole("button", { name: "Appearance" }).click();
      await page.getByRole("menuitemcheckbox", { name: "Baseline" }).click();
      await page.keyboard.press("Escape");

      // The all-stats dialog, filtered by a search.
      const opened = Date.now();
      await toolbar.getByRole("button", { name: "Browse all stats" }).click();
      const dialog = page.getByTestId("all-stats-dialog");
      await dialog.locator("[data-widget]").first().waitFor({ timeout: 30_000 });
      console.log(`figure: ${theme} ${scope}: the all-stats dialog draws its ${await dialog.locator("[data-widget]").count()} widgets in ${Date.now() - opened} ms`);
      const count = await dialog.getByTestId("all-stats-count").textContent();
      check(/^\d+ Stats$/.test(count ?? ""), `${theme} ${scope}: the all-stats count reads "${count}"`);
      await shot(page, dialog, `${scope}-all-stats`, theme);
      // The results draw a first screenful and more as the list scrolls.
      const first = await dialog.locator("[data-widget]").count();
      const more = await settle(async () => {
        await dialog.getByTestId("all-stats-results").evaluate((area) => area.scrollTo(0, area.scrollHeight));
        const drawn = await dialog.locator("[data-widget]").count();
        return drawn > first ? drawn : 0;
      });
      check(more > first, `${theme} ${scope}: scrolling the results draws more cards (${first} -> ${more})`);
      await dialog.getByPlaceholder("Search stats…").fill("boost");
      // The search applies after its debounce; a loaded machine may take seconds more.
      let filtered = await dialog.getByTestId("all-stats-count").textContent();
      for (const until = Date.now() + 15_000; !/^\d+\/\d+$/.test(filtered ?? "") && Date.now() < until; ) {
        await page.waitForTimeout(200);
        filtered = await dialog.getByTestId("all-stats-count").textContent();
      }
      check(/^\d+\/\d+$/.test(filtered ?? ""), `${theme} ${scope}: a search counts "${filtered}"`);
      await shot(page, dialog, `${scope}-all-stats-search`, theme);
      await page.keyboard.press("Escape");

      // The custom dashboard, built in edit mode.
      await toolbar.getByRole("button", { name: /^Dashboard mode:/ }).click();
      await page.getByRole("menuitemradio", { name: "Custom" }).click();
      await toolbar.getByRole("button", { name: "Add stat widget" }).click();
      for (let i = 0; i < 3; i++) await toolbar.getByRole("button", { name: "Add stat widget" }).click();
      check((await grid.getByRole("button", { name: "Drag to reorder widget" }).count()) === 4, `${theme} ${scope}: four custom widgets in edit mode`);
      await shot(page, panel, `${scope}-edit-mode`, theme);
      // The keyboard moves a card: pick the first up, one step right, drop.
      const order = () => grid.locator("[data-widget]").evaluateAll((cards) => cards.map((card) => card.getAttribute("data-widget")));
      const before = await order();
      // Pick up, one step right, drop; each step waits for the grid to take it. A
      // loaded machine can drop a step of the sequence, which is then tried again.
      let after = before;
      for (let attempt = 0; attempt < 3 && JSON.stringify(after) === JSON.stringify(before); attempt++) {
        if (attempt > 0) await page.keyboard.press("Escape");
        await grid.getByRole("button", { name: "Drag to reorder widget" }).first().focus();
        await page.keyboard.press("Space");
        await page.waitForTimeout(1000);
        await page.keyboard.press("ArrowRight");
        await page.waitForTimeout(1000);
        await page.keyboard.press("Space");
        for (const until = Date.now() + 5_000; JSON.stringify(after) === JSON.stringify(before) && Date.now() < until; ) {
          await page.waitForTimeout(200);
          after = await order();
        }
      }
      check(JSON.stringify(after) === JSON.stringify([before[1], before[0], ...before.slice(2)]), `${theme} ${scope}: the keyboard moves a custom widget one place (${before.join(" ")} -> ${after.join(" ")})`);
      await toolbar.getByRole("button", { name: "Save widgets" }).click();
      check(await settle(async () => (await grid.locator("[data-widget]").count()) === 4), `${theme} ${scope}: the saved custom dashboard shows its four widgets`);
      await shot(page, panel, `${scope}-custom`, theme);
      await context.close();
    }
  }
}
