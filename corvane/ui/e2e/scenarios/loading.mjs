// Which script files a page fetches. With crash reporting off, the first page
// (the Overview with the player's stored ratings, then the Replays list)
// fetches neither the rating tables nor the crash-report client. The rating
// page and the replay detail page's Rating tab come with their chunks, with a
// loading state while a chunk is on its way and an error, with a way to try
// again, when it can't be fetched. With crash reporting on, the client comes
// at start, and an error met before it ran still reaches the native side.

// The chunks the first page must not need (names from vite.config.ts and the
// lazily imported modules).
const RatingTables = /^\/assets\/rating-tables-[^/]+\.js$/;
const CrashClient = /^\/assets\/crashClient-[^/]+\.js$/;
const RatedPages = /^\/assets\/(RatingPage|ReplayDetailPage|ratingRecords)-[^/]+\.js$/;

// The script files the page has fetched, by path.
const scriptsOf = (page) =>
  page.evaluate(() => performance.getEntriesByType("resource").map((e) => new URL(e.name).pathname).filter((p) => p.endsWith(".js")));

// Answers cached_metrics by id as the shell does from its cache, and the
// store file from `stored` (the rating index, settings) before the page's own
// in-memory file. With `holdCrashAnswer` the answer to crash_reporting_enabled
// waits for window.__answerCrash().
function shellState({ byId, stored, holdCrashAnswer = false }) {
  const ipc = window.__CORVANE_IPC__;
  const inner = ipc.invoke.bind(ipc);
  const crashAnswer = new Promise((resolve) => (window.__answerCrash = resolve));
  ipc.invoke = async (cmd, args = {}) => {
    if (cmd === "crash_reporting_enabled" && holdCrashAnswer) await crashAnswer;
    if (cmd === "cached_metrics_ids") return Object.keys(byId);
    if (cmd === "cached_metrics") return JSON.parse(JSON.stringify(byId[args.id] ?? null));
    if (cmd === "plugin:store|get" && args.key in stored) {
      window.__calls.push({ cmd, args });
      const value = stored[args.key];
      delete stored[args.key];
      await inner("plugin:store|set", { ...args, value });
    }
    return inner(cmd, args);
  };
}

const storeValue = async (page, key) => {
  const [value, exists] = await page.evaluate((k) => window.__CORVANE_IPC__.invoke("plugin:store|get", { rid: 1, key: k }), key);
  return exists ? value : undefined;
};

export default async function loading({ browser, server, listed, readable, payloadOf, check, settle, baseFixtures, openPage }) {
  const off = { ...baseFixtures(listed), crash_reporting_enabled: false };

  // A rating index of the player's newest replays, as the page builds it
  // from the metrics cache: that page has replays to rate, so it fetches the
  // record builder and the tables.
  const { context: filling, page: filler } = await openPage(browser, server.url, { fixtures: off, hash: "#/" });
  await filler.locator("[data-card=Record] [data-big-number]").waitFor({ timeout: 15_000 });
  const userKey = await storeValue(filler, "selectedUser");
  const keyId = userKey?.slice(userKey.indexOf(":") + 1);
  const mine = readable
    .filter((e) => e.meta.date && e.meta.players.some((p) => p.online_id === keyId || p.epic_account_id === keyId || p.name === keyId))
    .sort((a, b) => (a.meta.date < b.meta.date ? 1 : -1))
    .slice(0, 6);
  const byId = Object.fromEntries(mine.flatMap((e) => (payloadOf(e.path) ? [[e.meta.id, payloadOf(e.path)]] : [])));
  await filler.addInitScript(shellState, { byId, stored: {} });
  await filler.reload();
  const indexed = await settle(async () => Object.keys((await storeValue(filler, "ratings")) ?? {}).length === Object.keys(byId).length, 60_000);
  const stored = { version: await storeValue(filler, "version"), ratings: await storeValue(filler, "ratings"), selectedUser: userKey };
  const rated = Object.values(stored.ratings ?? {}).filter((record) => userKey in record).length;
  check(indexed && rated > 0, `a first page with replays to rate builds the index from the cache (${rated} of ${Object.keys(byId).length} replays rate the player)`);
  check((await scriptsOf(filler)).some((p) => RatingTables.test(p)), "that page fetched the rating tables to build it");
  await filling.close();
  if (rated === 0) return;

  // The first page over that index, crash reporting off.
  const { context, page } = await openPage(browser, server.url, { fixtures: off, hash: "#/" });
  await page.addInitScript(shellState, { byId, stored: structuredClone(stored) });
  await page.reload();
  await page.locator("[data-card=Record] [data-big-number]").waitFor({ timeout: 15_000 });
  // What the layout starts after the first paint (update check, backfill,
  // the settings dialog's queries) has had its time.
  await page.waitForTimeout(1500);
  let scripts = await scriptsOf(page);
  console.log(`figure: the Overview fetched ${scripts.length} script file(s): ${scripts.join(" ")}`);
  check(scripts.some((p) => /^\/assets\/index-[^/]+\.js$/.test(p)), "the Overview runs from the entry script");
  check(!scripts.some((p) => RatingTables.test(p)), "the Overview fetches no rating tables");
  check(!scripts.some((p) => CrashClient.test(p)), "with crash reporting off the Overview fetches no crash client");
  check(!scripts.some((p) => RatedPages.test(p)), "the Overview fetches neither the rating page, the detail page nor the record builder");
  await page.getByRole("button", { name: "Replays", exact: true }).click();
  await page.locator("[data-shot=replays-table]").waitFor();
  // A replay the index rated, found by its name: its row shows the rating.
  const ratedEntry = mine.find((e) => userKey in (stored.ratings[e.meta.id] ?? {}));
  const expected = String(Math.floor(stored.ratings[ratedEntry.meta.id][userKey].rating * 100 + 0.5));
  await page.getByPlaceholder("Search replays...").fill(ratedEntry.file_name.replace(/\.replay$/i, ""));
  const ratingCell = page.locator("[data-shot=replays-table] [data-replay-rating]").first();
  const shownRating = await ratingCell.waitFor({ timeout: 10_000 }).then(() => ratingCell.innerText(), () => "");
  check(shownRating.replace("*", "") === expected, `the Replays list shows the stored rating ${expected} (${shownRating})`);
  scripts = await scriptsOf(page);
  check(!scripts.some((p) => RatingTables.test(p) || CrashClient.test(p) || RatedPages.test(p)), "nor does the Replays list after it");

  // The rating page: a loading state while its chunk comes, then the page.
  await page.route(/\/assets\/RatingPage-[^/]+\.js$/, async (route) => {
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await route.continue();
  });
  await page.getByRole("button", { name: "Rating", exact: true }).click();
  const waiting = await page.getByRole("status").filter({ hasText: "Loading the rating page" }).waitFor({ timeout: 1500 }).then(() => true, () => false);
  check(waiting, "the rating page says it is loading while its chunk comes");
  const ratingShown = await page.locator("[data-testid^=accuracy-]").first().waitFor({ timeout: 20_000 }).then(() => true, () => false);
  check(ratingShown, "the rating page shows its cards once its chunk is in");
  check((await scriptsOf(page)).some((p) => RatingTables.test(p)), "the rating page brought the rating tables");
  await context.close();

  // The detail page's Rating tab, and a detail chunk that can't be fetched.
  {
    const entry = ratedEntry;
    const fixtures = { ...off, compute_metrics: { __byPath: { [entry.path]: byId[entry.meta.id] } } };
    const hash = `#/replays/detail?${new URLSearchParams({ path: entry.path, view: "rating" })}`;
    const { context: failing, page: detail } = await openPage(browser, server.url, { fixtures, hash: "#/replays" });
    await detail.locator("[data-shot=replays-table]").waitFor();
    let refused = 0;
    await detail.route(/\/assets\/ReplayDetailPage-[^/]+\.js$/, (route) => {
      refused++;
      return route.abort("connectionrefused");
    });
    await detail.evaluate((h) => (window.location.hash = h), hash);
    const error = detail.locator("[data-page-error]");
    await error.waitFor({ timeout: 15_000 }).catch(() => {});
    check((await error.count()) === 1 && (await error.innerText()).includes("The replay page couldn't be loaded."), "a detail chunk that can't be fetched shows an error in the page area");
    check((await detail.locator("nav, [data-sidebar]").count()) > 0, "the layout stays around that error");
    await detail.unroute(/\/assets\/ReplayDetailPage-[^/]+\.js$/);
    await detail.getByRole("button", { name: "Try again" }).click();
    const recovered = await detail.locator("[data-shot=detail-results]").waitFor({ timeout: 20_000 }).then(() => true, () => false);
    check(refused > 0 && recovered, "trying again loads the detail page");
    const table = await detail.locator("[data-shot=rating-table]").waitFor({ timeout: 20_000 }).then(() => true, () => false);
    check(table, "the detail page's Rating tab shows the rating table");
    await failing.close();
  }

  // Crash reporting on: the client is fetched at start, and an error thrown
  // before it runs (the answer to crash_reporting_enabled is held back until
  // then) is kept and sent through the native side once it does, its user
  // path scrubbed.
  for (const [label, setting, sent] of [["on", true, true], ["off in the settings", false, false]]) {
    const fixtures = { ...baseFixtures(listed), crash_reporting_enabled: true, "plugin:sentry|envelope": null };
    const { context: crashing, page: crash } = await openPage(browser, server.url, { fixtures, hash: "#/replays" });
    await crash.addInitScript(shellState, { byId: {}, stored: { crashReporting: setting }, holdCrashAnswer: true });
    await crash.reload();
    await crash.locator("[data-shot=replays-table]").waitFor();
    const early = (await scriptsOf(crash)).some((p) => CrashClient.test(p));
    await crash.evaluate(() => new Promise((resolve) => setTimeout(() => {
      setTimeout(resolve);
      throw new Error("early failure reading /home/someone/replays/a.replay");
    })));
    await crash.evaluate(() => window.__answerCrash());
    const envelopesOf = () => crash.evaluate(() => window.__calls.filter((c) => c.cmd === "plugin:sentry|envelope").map((c) => JSON.stringify(c.args.envelope)));
    await settle(async () => (await envelopesOf()).length > 0, sent ? 15_000 : 3000);
    const envelopes = await envelopesOf();
    const fetched = (await scriptsOf(crash)).some((p) => CrashClient.test(p));
    if (sent) {
      check(!early && fetched, "crash reporting on: the client is fetched once the native side has answered");
      const report = envelopes.find((e) => e.includes("early failure reading"));
      check(report !== undefined && report.includes("~/replays/a.replay") && !report.includes("/home/someone"), "an error from before the client ran reaches the native side, scrubbed");
    } else {
      check(!fetched && envelopes.length === 0, `crash reporting ${label}: no client is fetched and nothing is sent`);
    }
    await crashing.close();
  }
}
