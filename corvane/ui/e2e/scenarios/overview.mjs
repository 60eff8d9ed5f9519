// The overview page over the shared replays' real list, in light and dark:
// every card filled for the player of most replays, the form strip and its
// tooltip, the last session's ratings once the rating index holds the
// replays' metrics (made by corvane-metrics), and the empty library. Then the
// shared display pieces on a page of their own (built from e2e/gallery):
// the rating badge of each tier, the pills, the team colours and the insight
// cards with the placeholder.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { serveDist } from "../harness.mjs";

const uiDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

const cardText = (page, title) => page.locator(`[data-card="${title}"]`).innerText();

// Whether a summary player is the one a player key names.
function isPlayer(key, player) {
  const id = key.slice(key.indexOf(":") + 1);
  if (key.startsWith("name:")) return player.name === id;
  if (key.startsWith("Epic:")) return player.epic_account_id === id;
  return player.online_id === id;
}

async function selectedUser(page) {
  const answer = await page.evaluate(() => window.__CORVANE_IPC__.invoke("plugin:store|get", { rid: 1, key: "selectedUser" }));
  return Array.isArray(answer) && answer[1] ? answer[0] : null;
}

export default async function overview(ctx) {
  const { browser, server, listed, readable, payloadOf, check, shoot, baseFixtures, openPage } = ctx;

  // The whole page with the real list, both themes.
  let userKey = null;
  for (const theme of ["light", "dark"]) {
    const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures(listed), theme, hash: "#/" });
    await page.locator("[data-shot=overview]").waitFor();
    // The layout picks the player of most replays once the settings are in.
    await page.locator("[data-card=Record] [data-big-number]").waitFor({ timeout: 15_000 });
    userKey = await selectedUser(page);
    const replaysText = await cardText(page, "Replays");
    check(replaysText.includes(`/ ${readable.length.toLocaleString("en-US")} in library`), `${theme}: the replays card counts the ${readable.length} readable replays (${replaysText.replace(/\s+/g, " ")})`);
    const games = readable.filter((entry) => entry.meta.players.some((p) => isPlayer(userKey ?? "", p))).length;
    const slots = await page.locator("[data-form-strip] button").count();
    const empty = await page.locator("[data-form-strip] [data-empty-slot]").count();
    check(slots === Math.min(20, games) && slots + empty === 20, `${theme}: the form strip holds ${slots} of the player's ${games} games in 20 slots`);
    const playlists = await cardText(page, "Playlists");
    check(["Duel", "Doubles", "Standard"].every((label) => playlists.includes(label)), `${theme}: the playlists card always lists the three modes`);
    // Tall enough for the whole page, which scrolls inside the layout.
    await page.setViewportSize({ width: 1280, height: 1800 });
    await shoot(page, "overview", theme);
    // The twelve-column grid of extra-wide windows.
    await page.setViewportSize({ width: 1700, height: 1300 });
    await shoot(page, "overview-wide", theme);
    await page.setViewportSize({ width: 1280, height: 900 });
    if (theme === "light" && slots > 0) {
      await page.locator("[data-form-strip] button").last().hover();
      const tooltip = page.locator("[role=tooltip]");
      await tooltip.waitFor({ timeout: 5_000 });
      const text = await tooltip.innerText();
      check(/Duel|Doubles|Standard|N\/A/.test(text), `the newest slot's tooltip names its mode (${text.replace(/\s+/g, " ")})`);
      await page.locator("[data-radix-popper-content-wrapper]").first().screenshot({ path: join(ctx.args.artifacts, "ui-overview-form-tooltip-light.png"), animations: "disabled" });
      await page.locator("[data-form-strip] button").last().click();
      await page.waitForURL(/#\/replays\/detail\?path=/);
      check(true, "a slot of the form strip opens its replay");
    }
    await context.close();
  }

  // The last session's ratings: the rating index fills itself from the
  // metrics cache, which answers here with corvane-metrics' payloads of the
  // player's newest replays.
  if (userKey !== null) {
    const newest = readable
      .filter((entry) => entry.meta.players.some((p) => isPlayer(userKey, p)) && entry.meta.date)
      .sort((a, b) => (a.meta.date < b.meta.date ? 1 : -1))
      .slice(0, 6);
    const byId = {};
    const started = Date.now();
    for (const entry of newest) {
      const payload = payloadOf(entry.path);
      if (payload) byId[entry.meta.id] = payload;
    }
    console.log(`metrics of the player's ${Object.keys(byId).length} newest replays computed in ${((Date.now() - started) / 1000).toFixed(1)} s`);
    // The last session shows a rating only when it holds a game that can be
    // rated (a minute of play, both sides): a session of clips has none.
    const session = lastSession(newest);
    const rateable = session.some((entry) => {
      const payload = byId[entry.meta.id];
      return payload && payload.duration_seconds >= 60 && new Set(payload.players.map((p) => p.team)).size === 2;
    });
    for (const theme of ["light", "dark"]) {
      const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures(listed), theme, hash: "#/" });
      await page.addInitScript((answers) => {
        const ipc = window.__CORVANE_IPC__;
        const invoke = ipc.invoke.bind(ipc);
        ipc.invoke = async (cmd, args = {}) => {
          if (cmd === "cached_metrics_ids") return Object.keys(answers);
          if (cmd === "cached_metrics") return JSON.parse(JSON.stringify(answers[args.id] ?? null));
          return invoke(cmd, args);
        };
      }, byId);
      await page.reload();
      await page.locator("[data-card=Record] [data-big-number]").waitFor({ timeout: 15_000 });
      if (!rateable) {
        await page.waitForTimeout(3000);
        check((await page.locator("[data-session-mode]").count()) === 0, `${theme}: a last session of clips too short to rate shows no rating`);
        await context.close();
        continue;
      }
      const rated = await page
        .locator("[data-session-mode] [data-rating-badge]")
        .first()
        .waitFor({ timeout: 30_000 })
        .then(() => true, () => false);
      check(rated, `${theme}: the last session is rated once the rating index has filled itself from the metrics cache`);
      if (rated) {
        const change = await page.locator("[data-session-mode] [data-rating-change]").first().innerText();
        check(/^(▲\d+|▼\d+|±0)$/.test(change), `${theme}: the last session sets its rating against the usual (${change})`);
        await page.setViewportSize({ width: 1280, height: 1800 });
        await shoot(page, "overview-rated", theme);
      }
      await context.close();
    }
  }

  // A library whose replays all failed to read.
  for (const theme of ["light", "dark"]) {
    const unreadable = listed.map((entry) => ({ ...entry, meta: null, error: "Insufficient data. Expected 4 bytes, but only 0 left" }));
    const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures(unreadable), theme, hash: "#/" });
    await page.locator("[data-shot=empty-library]").waitFor();
    await page.getByText("No replays found in your replay folder yet.", { exact: false }).waitFor();
    check((await page.locator("[data-shot=overview]").count()) === 0, `${theme}: an unreadable library shows the empty-library card instead of the cards`);
    await shoot(page, "overview-empty", theme);
    await context.close();
  }

  // The shared pieces on their own page.
  const galleryDist = mkdtempSync(join(tmpdir(), "corvane-gallery-"));
  let gallery;
  try {
    const { build } = await import("vite");
    await build({ configFile: join(uiDir, "vite.config.ts"), root: join(uiDir, "e2e", "gallery"), base: "/", logLevel: "warn", build: { outDir: galleryDist, emptyOutDir: true } });
    gallery = await serveDist(galleryDist);
    for (const theme of ["light", "dark"]) {
      const { context, page } = await openPage(browser, gallery.url, { fixtures: baseFixtures([]), theme });
      await page.locator("[data-shot=badges]").waitFor();
      const badges = await page.locator("[data-shot=badges] [data-rating-badge]").allInnerTexts();
      check(JSON.stringify(badges.slice(0, 8)) === JSON.stringify(["140", "120", "100", "90", "75", "50", "120*", "?"]), `${theme}: a badge per tier, low confidence and none (${badges.slice(0, 8).join(" ")})`);
      const tiers = await page.locator("[data-shot=badges] [data-rating-badge]").evaluateAll((els) => els.slice(0, 6).map((e) => e.dataset.tier));
      check(tiers.join(",") === "0,1,2,3,4,5", `${theme}: the six ratings land in the six tiers`);
      check((await page.locator("[data-insight-placeholder]").count()) === 1, `${theme}: the insight-card placeholder is drawn`);
      await shoot(page, "pieces", theme);
      await page.locator("[data-shot=badges] [data-rating-badge]").nth(6).hover();
      const tooltip = page.locator("[role=tooltip]");
      await tooltip.waitFor({ timeout: 5_000 });
      check((await tooltip.innerText()).includes("low confidence"), `${theme}: a low-confidence badge says so in its tooltip`);
      await page.locator("[data-radix-popper-content-wrapper]").first().screenshot({ path: join(ctx.args.artifacts, `ui-pieces-badge-tooltip-${theme}.png`), animations: "disabled" });
      await context.close();
    }
  } finally {
    await gallery?.close();
    rmSync(galleryDist, { recursive: true, force: true });
  }
}

// A header date of either form ("2024-03-05 18-07-09", "2016-06-27:19-00")
// in milliseconds, or null.
function headerTime(date) {
  const m = /^(\d{4})-(\d{2})-(\d{2})[ :](\d{2})-(\d{2})(?:-(\d{2}))?$/.exec(date ?? "");
  return m ? new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +(m[6] ?? 0)).getTime() : null;
}

// The entries of the last session among the given ones: the newest dated
// game and those before it with gaps of at most 45 minutes.
function lastSession(entries) {
  const dated = entries.map((entry) => ({ entry, time: headerTime(entry.meta.date) })).filter((x) => x.time !== null).sort((a, b) => b.time - a.time);
  const session = dated.slice(0, 1);
  for (const next of dated.slice(1)) {
    if (session[session.length - 1].time - next.time > 45 * 60 * 1000) break;
    session.push(next);
  }
  return session.map((x) => x.entry);
}
