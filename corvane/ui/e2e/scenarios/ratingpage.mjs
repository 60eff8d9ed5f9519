// The rating page over the shared replays: the rating index fills itself from
// a metrics cache holding every replay that computes (payloads made by
// corvane-metrics), then the cards, the trend, the breakdown with one row
// open and the period picker are checked and shot in light and dark.
import { join } from "node:path";

// Answers cached_metrics by id, as the shell does from its cache.
function cachedById(byId) {
  const ipc = window.__CORVANE_IPC__;
  const inner = ipc.invoke.bind(ipc);
  ipc.invoke = async (cmd, args = {}) => {
    if (cmd !== "cached_metrics") return inner(cmd, args);
    window.__calls.push({ cmd, args });
    return JSON.parse(JSON.stringify(byId[args.id] ?? null));
  };
}

export default async function ratingPage(ctx) {
  const { browser, server, args, listed, readable, payloadOf, check, shoot, baseFixtures, openPage } = ctx;
  const byId = {};
  for (const entry of readable) {
    const payload = payloadOf(entry.path);
    if (payload) byId[entry.meta.id] = payload;
  }
  const cached = Object.keys(byId);
  console.log(`figure: rating page over ${cached.length} of ${readable.length} readable replays with metrics`);
  const fixtures = { ...baseFixtures(listed), cached_metrics_ids: cached };

  for (const theme of ["light", "dark"]) {
    const { context, page } = await openPage(browser, server.url, { fixtures, theme, hash: "#/rating" });
    await page.addInitScript(cachedById, byId);
    await page.reload();
    const started = Date.now();
    await page.locator("[data-testid=trend-chart] svg circle").first().waitFor({ timeout: 120_000 });
    // The trend shows with the first rated games while the fill goes on; the
    // cards are read once it has asked for every replay it wants (no new
    // request for a second), so that rows don't reorder under a click.
    const asked = () => page.evaluate(() => window.__calls.filter((c) => c.cmd === "cached_metrics").length);
    let fetched = await asked();
    let filled = Date.now();
    for (let before = -1; fetched !== before; ) {
      before = fetched;
      await page.waitForTimeout(1000);
      fetched = await asked();
      if (fetched !== before) filled = Date.now();
    }
    console.log(`figure: ${theme}: rating index filled from ${fetched} cached payloads in about ${filled - started} ms`);
    check(fetched > 0 && fetched <= cached.length, `${theme}: the background fill asks each cached replay of the user once (${fetched})`);

    const accuracy = await page.locator("[data-testid^=accuracy-]").allTextContents();
    check(accuracy.length === 3 && accuracy.some((t) => !t.startsWith("0/")), `${theme}: each mode card counts rated of games (${accuracy.join(", ")})`);
    const ticks = (await page.locator("[data-testid=trend-chart]").getAttribute("data-ticks")).split(" ");
    check(ticks.includes("100"), `${theme}: the trend's axis has a tick at 100 (${ticks.join(" ")})`);
    const dots = await page.locator("[data-testid=trend-chart] circle[data-result]").count();
    const ratedText = await page.getByText(/^\d+ rated games$/).textContent();
    check(dots === Number(ratedText.split(" ")[0]), `${theme}: one dot per rated game of the mode (${dots}, ${ratedText})`);

    const firstRow = page.locator("tr[data-row] button").first();
    await firstRow.click();
    const fields = await page.locator("tr[data-field-row]").count();
    check((await firstRow.getAttribute("aria-expanded")) === "true" && fields > 0, `${theme}: an opened fundamental shows its ${fields} fields`);
    await page.mouse.move(0, 0);
    await page.waitForTimeout(300);
    await shoot(page, "ratingpage", theme);

    // The period picker: only started seasons, a season bounded when "Only
    // season" is on, and a calendar day turning it off.
    await page.locator("[data-testid=rating-period]").click();
    const popover = page.locator("[data-shot=rating-period-popover]");
    await popover.waitFor();
    const seasons = await popover.locator("ul[aria-label=Seasons] li").allTextContents();
    check(seasons[1] === "Season 14current" && !seasons.some((s) => s.startsWith("Season 15")), `${theme}: the season list starts at the current season (${seasons[1]})`);
    await popover.screenshot({ path: join(args.artifacts, `ui-ratingpage-rating-period-popover-${theme}.png`), animations: "disabled" });
    await popover.getByText("Only season").click();
    await popover.getByText("Season 13", { exact: true }).click();
    const seasonLabel = await page.locator("[data-testid=rating-period]").textContent();
    check(seasonLabel === "Season 13", `${theme}: Only season with season 13 reads "${seasonLabel}"`);
    await page.locator("[data-testid=rating-period]").click();
    await popover.waitFor();
    await popover.locator("[role=gridcell] button", { hasText: /^15$/ }).first().click();
    const dayLabel = await page.locator("[data-testid=rating-period]").textContent();
    await page.locator("[data-testid=rating-period]").click();
    await popover.waitFor();
    const onlyState = await popover.getByText("Only season").getAttribute("data-state");
    check(dayLabel.startsWith("Since ") && onlyState === "off", `${theme}: a calendar day reads "${dayLabel}" and turns Only season off (${onlyState})`);
    await context.close();
  }
}
