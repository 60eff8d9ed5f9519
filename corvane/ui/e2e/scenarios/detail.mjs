// The replay detail page over real payloads: header, scoreboard, tabs and the
// insight cards in light and dark, without and with a chosen player and in
// both scopes; the navigator's counter; a hostile player name; and a failed
// metrics load, which hides the insights and keeps header and scoreboard.

const detailHash = (path, extra = "") => `#/replays/detail?path=${encodeURIComponent(path)}${extra}`;

function teamSize(meta) {
  return Math.max(...[0, 1].map((team) => meta.players.filter((p) => p.team === team).length));
}

export default async function detail({ browser, server, listed, payloadOf, check, shoot, baseFixtures, openPage }) {
  // The newest replay of a known mode that computes: recent replays carry
  // every stat the ratings read.
  const readableSorted = listed.filter((e) => e.meta).sort((a, b) => (b.meta.date ?? "").localeCompare(a.meta.date ?? ""));
  const entry = readableSorted.find((e) => teamSize(e.meta) >= 1 && teamSize(e.meta) <= 3 && payloadOf(e.path));
  if (!entry) {
    check(false, "detail: a computed replay of a known mode");
    return;
  }
  const summaries = Object.fromEntries(listed.filter((e) => e.meta).map((e) => [e.path, e.meta]));
  const fixtures = (list) => ({ ...baseFixtures(list), parse_replay: { __byPath: summaries }, compute_metrics: { __byPath: { [entry.path]: payloadOf(entry.path) } } });
  const names = entry.meta.players.map((p) => p.name).filter(Boolean).sort();
  const viewer = entry.meta.players.find((p) => p.name)?.name;
  const position = readableSorted.findIndex((e) => e.path === entry.path) + 1;

  for (const theme of ["light", "dark"]) {
    const { context, page } = await openPage(browser, server.url, { fixtures: fixtures(listed), theme, hash: detailHash(entry.path) });
    await page.locator("[data-shot=detail-results] tbody tr").first().waitFor();
    const shown = (await page.locator("[data-shot=detail-results] tbody tr:not([data-separator]) td:first-child").allTextContents()).map((t) => t.trim()).sort();
    check(JSON.stringify(shown) === JSON.stringify(names), `${theme}: the scoreboard lists the replay's players`);
    await page.locator("[data-shot=detail-insights]").getByText(/^(Playmaker|Top team)$/).first().waitFor({ timeout: 20_000 });
    const counter = await page.locator("[aria-label='Replay navigation']").textContent();
    check(counter.includes(`/${listed.length}`), `${theme}: the navigator counts over the whole list (${counter.trim()})`);
    if (theme === "light") check(counter.includes(`${position}/`), `light: the replay sits at ${position} of the newest-first list`);
    await shoot(page, "detail", theme);

    // With the user chosen: the cards speak of the user.
    await page.getByRole("button", { name: /Playing as|Not confirmed/ }).click();
    await page.getByPlaceholder("Search players").fill(viewer);
    await page.getByPlaceholder("Search players").press("Enter");
    await page.locator("[data-shot=detail-results] tbody tr").first().waitFor();
    await page.waitForTimeout(300);
    const pickYourself = await page.locator("[data-shot=detail-insights]").getByText("Pick yourself in the player list to see this.").count();
    check(pickYourself === 0, `${theme}: with the user chosen no card asks to pick yourself`);
    await page.getByRole("radio", { name: "Compare players" }).click();
    await page.waitForTimeout(200);
    await shoot(page, "detail-player", theme);
    await page.getByRole("radio", { name: "Compare teams" }).click();
    await page.waitForURL(/scope=team/);
    await page.waitForTimeout(200);
    await shoot(page, "detail-team", theme);
    await context.close();
  }

  // A hostile player name reads as typed and adds nothing to the page.
  {
    const hostile = "<img src=x onerror=alert(1)>";
    const list = listed.map((e) => (e.path === entry.path ? { ...e, meta: { ...e.meta, players: e.meta.players.map((p, i) => (i === 0 ? { ...p, name: hostile } : p)) } } : e));
    const { context, page } = await openPage(browser, server.url, { fixtures: { ...fixtures(list), parse_replay: { __byPath: { ...summaries, [entry.path]: list.find((e) => e.path === entry.path).meta } } }, hash: detailHash(entry.path) });
    let alerted = false;
    page.on("dialog", (dialog) => {
      alerted = true;
      void dialog.dismiss();
    });
    await page.locator("[data-shot=detail-results] tbody tr").first().waitFor();
    await page.waitForTimeout(500);
    const text = await page.locator("[data-shot=detail-results]").textContent();
    check(text.includes(hostile) && (await page.locator("main img[src=x]").count()) === 0 && !alerted, "detail: a hostile player name shows as text");
    await context.close();
  }

  // A failed metrics load: header and scoreboard stay, the insights go.
  {
    const { context, page } = await openPage(browser, server.url, {
      fixtures: { ...fixtures(listed), compute_metrics: { __reject: "couldn't compute stats: broken" } },
      hash: detailHash(entry.path, "&view=stats"),
    });
    await page.locator("[data-shot=detail-results] tbody tr").first().waitFor();
    await page.waitForTimeout(800);
    check((await page.locator("[data-shot=detail-insights]").count()) === 0, "detail: a failed metrics load hides the insights");
    check((await page.locator("[data-shot=detail-header]").count()) === 1, "detail: a failed metrics load keeps the header");
    await context.close();
  }
}
