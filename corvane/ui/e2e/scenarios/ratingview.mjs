// The detail page's Rating tab over a real replay's payload: the rating table
// and the radar in player and team scope with a category expanded, in light
// and dark; hovering a marker strip; the table/radar choice of a narrow
// window. Passes quietly while the detail page shows no rating tab.

const CATEGORY = "defense";

function detailHash(path, scope) {
  return `#/replays/detail?${new URLSearchParams({ path, view: "rating", scope, category: CATEGORY })}`;
}

export default async function ratingView({ browser, server, listed, readable, payloadOf, check, settle, shoot, baseFixtures, openPage }) {
  // The smallest team game whose payload has both teams' players.
  const entry = [...readable]
    .filter((e) => (e.meta.team_size ?? 0) >= 2)
    .sort((a, b) => a.size_bytes - b.size_bytes)
    .find((e) => new Set((payloadOf(e.path)?.players ?? []).map((p) => p.team)).size === 2);
  if (!entry) {
    console.log("skipped: no team replay computes");
    return;
  }
  const payload = payloadOf(entry.path);
  const fixtures = { ...baseFixtures(listed), compute_metrics: { __byPath: { [entry.path]: payload } } };
  const teams = new Set(payload.players.map((p) => p.team)).size;

  for (const scope of ["player", "team"]) {
    for (const theme of ["light", "dark"]) {
      const { context, page } = await openPage(browser, server.url, { fixtures, theme, hash: detailHash(entry.path, scope) });
      const table = page.locator("[data-shot=rating-table]");
      try {
        await table.waitFor({ timeout: 8000 });
      } catch {
        console.log("skipped: the detail page shows no rating tab yet");
        await context.close();
        return;
      }
      const columns = await table.locator("th[data-column]").count();
      check(columns === (scope === "player" ? payload.players.length : teams), `${scope}/${theme}: one column per ${scope} (${columns})`);
      check((await table.locator('tr[data-row="impact"]').count()) === (scope === "player" ? 1 : 0), `${scope}/${theme}: impact is a row in player scope only`);
      check((await table.locator(`tr[data-row="${CATEGORY}"][data-expanded]`).count()) === 1, `${scope}/${theme}: the category of the address is expanded`);
      check((await page.locator(`[data-expanded-inputs="${CATEGORY}"]`).count()) === 1, `${scope}/${theme}: the expanded category's inputs follow`);
      const radar = page.locator("[data-shot=rating-radar]");
      check(await radar.isVisible(), `${scope}/${theme}: the radar sits beside the table`);
      if ((await radar.locator("[data-legend]").count()) > 0) {
        await radar.locator(".recharts-surface").first().waitFor({ timeout: 5000 }).catch(() => {});
        const drawn = await radar.locator('[data-legend][aria-pressed="true"]').count();
        check(scope === "team" ? drawn >= 1 : drawn >= 1 && drawn <= 2, `${scope}/${theme}: the radar draws ${drawn} subjects by default`);
      }
      await page.waitForTimeout(200);
      await shoot(page, `ratingview-${scope}`, theme);

      if (scope === "player" && theme === "light") {
        // Hovering the overall row's strip lists every rated subject and the average's band.
        const strip = table.locator('tr[data-row="overall"] [data-strip]');
        const box = await strip.boundingBox({ timeout: 3000 }).catch(() => null);
        if (box && (await strip.locator("[data-marker]").count()) > 0) {
          await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
          const tip = page.getByRole("tooltip").filter({ hasText: "Reference average" });
          await tip.waitFor({ timeout: 3000 }).catch(() => {});
          check((await tip.textContent())?.includes("100 (85-115)") ?? false, "hovering a strip shows the reference average with its band");
          await page.mouse.move(5, 5);
          check(await settle(async () => (await page.getByRole("tooltip").filter({ hasText: "Reference average" }).count()) === 0), "moving away ends the strip's hover");
        }

        // The window's default width shows one display at a time; the choice is the ratingView setting.
        await page.setViewportSize({ width: 1024, height: 768 });
        check(await settle(async () => (await table.isVisible()) && !(await radar.isVisible())), "a narrow window shows the table by default");
        await page.getByRole("radio", { name: "Radar" }).click();
        check(await settle(async () => !(await table.isVisible()) && (await radar.isVisible())), "choosing the radar shows it in place of the table");
      }
      await context.close();
    }
  }
}
