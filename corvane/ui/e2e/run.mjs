// The interface in a real browser: the replays page over the shared replays'
// real list (made by `corvane --command list_replays`), hostile names, the
// drop zone, the bulk-compute dialog over payloads made by corvane-metrics,
// screenshots of the data-shot elements in light and dark, and the figures
// of filtering and sorting a list of 1,000 replays.
//
//   node e2e/run.mjs --dist DIR --corvane EXE --metrics EXE --replays DIR --artifacts DIR
//                    [--payload-cache DIR] [--only NAME | --no-scenarios]
//
// Each page adds its own checks as a module in e2e/scenarios/ whose default
// export is `async (ctx) => {}` (see `scenarioContext` below); they run after
// the replays page's checks, in file-name order. `--only NAME` runs just the
// scenario files whose names contain NAME; `--no-scenarios` runs just the
// replays page's.
//
// Exits 77 (skipped) when the replay folder or the browser is absent.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { closeSync, existsSync, mkdirSync, mkdtempSync, readFileSync, openSync, readdirSync, renameSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { CHROMIUM, launchBrowser, openPage, serveDist } from "./harness.mjs";

const SKIP = 77;
const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith("--") ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
);

if (!args.replays || !existsSync(args.replays)) {
  console.log(`skipped: the shared replays folder ${args.replays ?? "(none given)"} is absent`);
  process.exit(SKIP);
}
if (!existsSync(CHROMIUM)) {
  console.log(`skipped: no browser at ${CHROMIUM}`);
  process.exit(SKIP);
}
mkdirSync(args.artifacts, { recursive: true });

// Commands run with a private home, so nothing touches the user's folders.
const home = mkdtempSync(join(tmpdir(), "corvane-e2e-"));
const commandEnv = { ...process.env, HOME: home, XDG_CONFIG_HOME: join(home, "config"), XDG_DATA_HOME: join(home, "data"), CORVANE_REPLAYS_DIR: args.replays, CORVANE_CRASH_REPORTING: "0" };
function runCommand(name, json = "") {
  const out = execFileSync(args.corvane, json ? ["--command", name, json] : ["--command", name], { env: commandEnv, maxBuffer: 256 << 20 });
  return JSON.parse(out.toString());
}

const listed = runCommand("list_replays");
const readable = listed.filter((entry) => entry.meta);
// The metrics payload of a replay, made by corvane-metrics; null when the
// analysis refuses it. With --payload-cache DIR the payloads are kept there
// across runs, keyed by the replay's name, size and time and the tool's time,
// so the page checks, each a process of its own, compute each replay once.
const computedPayloads = new Map();
function sleepSync(ms) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}
function payloadFile(path) {
  if (!args["payload-cache"]) return null;
  try {
    const replay = statSync(path);
    const tool = statSync(args.metrics);
    const key = createHash("sha256").update(JSON.stringify([path, replay.size, replay.mtimeMs, tool.size, tool.mtimeMs])).digest("hex");
    return join(args["payload-cache"], `${key.slice(0, 32)}.json`);
  } catch {
    return null;
  }
}
function payloadOf(path) {
  if (!computedPayloads.has(path)) {
    const file = payloadFile(path);
    // Another check computing the same replay holds its lock: wait for its
    // file while the lock is there and fresh (a lock left by a check that
    // died goes stale after 90 s), then compute it here if it didn't come.
    let locked = false;
    if (file && !existsSync(file)) {
      mkdirSync(args["payload-cache"], { recursive: true });
      try {
        closeSync(openSync(`${file}.lock`, "wx"));
        locked = true;
      } catch {
        const lockAge = () => {
          try {
            return Date.now() - statSync(`${file}.lock`).mtimeMs;
          } catch {
            return Infinity;
          }
        };
        while (!existsSync(file) && lockAge() < 90_000) sleepSync(100);
      }
    }
    if (file && existsSync(file)) {
      if (locked) rmSync(`${file}.lock`, { force: true });
      computedPayloads.set(path, JSON.parse(readFileSync(file, "utf8")));
      return computedPayloads.get(path);
    }
    let text = "null";
    try {
      text = execFileSync(args.metrics, [path, "--no-cache"], { env: commandEnv, maxBuffer: 256 << 20, stdio: ["ignore", "pipe", "ignore"] }).toString();
    } catch {
      // refused: kept as null
    }
    computedPayloads.set(path, JSON.parse(text));
    if (file) {
      // Written whole under a private name, then renamed: a check running
      // beside this one reads a complete file or none.
      mkdirSync(args["payload-cache"], { recursive: true });
      const part = `${file}.${process.pid}.part`;
      writeFileSync(part, text);
      renameSync(part, file);
      if (locked) rmSync(`${file}.lock`, { force: true });
    }
  }
  return computedPayloads.get(path);
}
// Payloads of the two smallest replays that compute.
const payloads = {};
for (const entry of [...readable].sort((a, b) => a.size_bytes - b.size_bytes)) {
  if (Object.keys(payloads).length === 2) break;
  const payload = payloadOf(entry.path);
  if (payload) payloads[entry.path] = payload;
}


const failures = [];
function check(condition, message) {
  if (!condition) failures.push(message);
  console.log(`${condition ? "ok  " : "FAIL"} ${message}`);
}

// Asks `probe` again until it answers true or `timeout` ms pass, and answers
// its last answer: a page on a loaded machine may take a while to apply a
// change, so a check waits for the state it expects instead of a fixed time.
async function settle(probe, timeout = 15_000) {
  const until = Date.now() + timeout;
  for (;;) {
    const answer = await probe();
    if (answer || Date.now() > until) return answer;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const server = await serveDist(args.dist);
const browser = await launchBrowser();

async function shoot(page, name, theme) {
  for (const element of await page.locator("[data-shot]").all()) {
    const shot = await element.getAttribute("data-shot");
    if (!(await element.isVisible())) continue;
    await element.screenshot({ path: join(args.artifacts, `ui-${name}-${shot}-${theme}.png`), animations: "disabled" });
  }
}

function baseFixtures(list) {
  return { list_replays: list, "plugin:app|version": "0.1.36", cached_metrics_ids: [], compute_metrics: { __byPath: payloads, __fallback: Object.values(payloads)[0] }, import_replay: { __byPath: {} }, delete_replay: null, dump_replay_header: { header_size: 1 } };
}

const scenarioDir = join(dirname(fileURLToPath(import.meta.url)), "scenarios");
const scenarios = existsSync(scenarioDir) && !("no-scenarios" in args)
  ? readdirSync(scenarioDir).filter((name) => name.endsWith(".mjs") && (!args.only || name.includes(args.only))).sort()
  : [];
// What a scenario module is handed.
const scenarioContext = { browser, server, args, listed, readable, payloads, payloadOf, check, settle, shoot, baseFixtures, openPage, commandEnv, runCommand };

try {
  if (!args.only) await replaysPageChecks();
  for (const name of scenarios) {
    console.log(`scenario ${name}`);
    const module = await import(pathToFileURL(join(scenarioDir, name)).href);
    await module.default(scenarioContext);
  }
} catch (error) {
  failures.push(String(error?.stack ?? error));
  console.log(`FAIL ${error}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(home, { recursive: true, force: true });
}

async function replaysPageChecks() {
  // The real list, both themes.
  for (const theme of ["light", "dark"]) {
    const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures(listed), theme, hash: "#/replays" });
    await page.locator("[data-shot=replays-table]").waitFor();
    const rows = await page.locator("[data-shot=replays-table] tbody tr").count();
    check(rows === Math.min(10, listed.length), `${theme}: the first page lists ${rows} of ${listed.length} replays`);
    check((await page.getByText(`1–${Math.min(10, listed.length)} of ${listed.length} replays`).count()) === 1, `${theme}: the range text counts every listed replay`);
    await shoot(page, "replays", theme);
    await context.close();
  }

  // An empty folder.
  for (const theme of ["light", "dark"]) {
    const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures([]), theme, hash: "#/replays" });
    await page.locator("[data-shot=replays-empty]").waitFor();
    const hint = await page.locator("[data-shot=replays-empty]").textContent();
    check(hint.includes("drop a .replay file below"), `${theme}: an empty folder shows the import hint`);
    await shoot(page, "empty", theme);
    await context.close();
  }

  // Hostile names show as text, and nothing runs.
  {
    const hostile = "<img src=x onerror=alert(1)>";
    const list = listed.slice(0, 3).map((entry, i) =>
      entry.meta ? { ...entry, meta: { ...entry.meta, replay_name: i === 0 ? hostile : "a.*b(c)?[d]+", players: entry.meta.players.map((p, j) => (j === 0 ? { ...p, name: hostile } : p)) } } : entry,
    );
    const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures(list), hash: "#/replays" });
    let alerted = false;
    page.on("dialog", (dialog) => {
      alerted = true;
      void dialog.dismiss();
    });
    await page.locator("[data-shot=replays-table]").waitFor();
    const search = page.getByPlaceholder("Search replays...");
    await search.fill("(c)?[");
    await page.waitForTimeout(400);
    check((await page.locator("main img").count()) === 0 && !alerted, "hostile names add no element and run nothing");
    await search.fill("");
    await page.waitForTimeout(400);
    check((await page.locator("[data-shot=replays-table]").textContent()).includes(hostile), "the hostile replay name reads as typed");
    await context.close();
  }

  // Dropping files: only .replay files are imported; one import opens it.
  {
    const target = listed[0];
    const fixtures = { ...baseFixtures(listed), import_replay: { __byPath: { "/elsewhere/new.replay": target.path } } };
    const { context, page } = await openPage(browser, server.url, { fixtures, hash: "#/replays" });
    await page.locator("[data-shot=replays-table]").waitFor();
    await page.evaluate(() => window.__emit("drag-enter", { paths: ["/elsewhere/notes.txt"], position: { x: 1, y: 1 } }));
    check((await page.locator("[data-over]").count()) === 1, "a drag over the window highlights the drop zone");
    await page.evaluate(() => window.__emit("drag-drop", { paths: ["/elsewhere/notes.txt"], position: { x: 1, y: 1 } }));
    await page.getByText("Dropped file(s) aren't .replay files").waitFor();
    check((await page.locator("[data-over]").count()) === 0, "a drop ends the highlight and refuses other files");
    await page.evaluate(() => window.__emit("drag-drop", { paths: ["/elsewhere/notes.txt", "/elsewhere/new.replay"], position: { x: 1, y: 1 } }));
    await page.waitForURL(/#\/replays\/detail\?path=/);
    const imports = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "import_replay").map((c) => c.args.path));
    check(JSON.stringify(imports) === JSON.stringify(["/elsewhere/new.replay"]), "a mixed drop imports the replay file alone and opens it");
    await context.close();
  }

  // Bulk compute: progress, stop, and the end state.
  for (const theme of ["light", "dark"]) {
    const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures(listed), theme, hash: "#/rating" });
    // The computations wait until the run has been stopped, so the run is
    // still going for the screenshots and the click however slow the machine.
    await page.evaluate(() => window.__hold("compute_metrics"));
    await page.getByRole("button", { name: /^(Compute [\d,]+ more|Edit rating calculation)$/ }).click();
    const dialog = page.locator("[data-shot=bulk-compute-dialog]");
    await dialog.getByText("All modes").waitFor();
    await shoot(page, "bulk-idle", theme);
    await dialog.getByRole("button", { name: /^Compute \d+ replays?$/ }).click();
    await dialog.getByText(/ of \d+ replays?$/).waitFor();
    await page.waitForTimeout(500);
    await shoot(page, "bulk-running", theme);
    await dialog.getByRole("button", { name: "Stop" }).click();
    await dialog.getByRole("button", { name: "Stopping…" }).waitFor();
    await page.evaluate(() => window.__release("compute_metrics"));
    await dialog.getByText(/Stopped after/).waitFor({ timeout: 10_000 });
    check(true, `${theme}: bulk compute shows progress and stops`);
    await shoot(page, "bulk-stopped", theme);
    await context.close();
  }

  // 1,000 replays: each keystroke's filter and each sort, timed in the page.
  {
    const many = Array.from({ length: 1000 }, (_, i) => {
      const source = listed[i % listed.length];
      const path = `${source.path.replace(/\.replay$/i, "")}-${i}.replay`;
      return { ...source, path, file_name: path.split("/").pop() };
    });
    const { context, page } = await openPage(browser, server.url, { fixtures: baseFixtures(many), hash: "#/replays" });
    await page.getByText("of 1000 replays").waitFor();
    const figures = await page.evaluate(async () => {
      const input = document.querySelector("input[type=search]");
      const card = document.querySelector("[data-shot=replays-table]").closest("section");
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      const changed = () => new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          observer.disconnect();
          resolve(performance.now());
        });
        observer.observe(card, { subtree: true, childList: true, characterData: true });
      });
      const keystrokes = [];
      let text = "";
      for (const ch of "stadiu") {
        text += ch;
        const settled = changed();
        const typed = performance.now();
        setValue.call(input, text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
        const handled = performance.now() - typed;
        const done = await Promise.race([settled, new Promise((resolve) => setTimeout(() => resolve(null), 1500))]);
        // The search box waits 200 ms after the last key; what follows is
        // the filtering, sorting and drawing of the list.
        keystrokes.push({ handled, ms: done === null ? Number.NaN : Math.max(0, done - typed - 200) });
      }
      const sorts = [];
      for (const label of ["Sort by Name", "Sort by Map", "Sort by Score", "Sort by Played", "Sort by Name"]) {
        const settled = changed();
        const start = performance.now();
        document.querySelector(`[aria-label="${label}"]`).click();
        sorts.push((await settled) - start);
      }
      return { keystrokes: keystrokes.map((k) => k.ms), handled: keystrokes.map((k) => k.handled), sorts };
    });
    const max = (list) => Math.max(...list);
    console.log(`figure: 1000 replays, filter per keystroke after the debounce (ms): ${figures.keystrokes.map((v) => v.toFixed(1)).join(" ")}; max ${max(figures.keystrokes).toFixed(1)}`);
    console.log(`figure: 1000 replays, key handling per keystroke (ms): ${figures.handled.map((v) => v.toFixed(1)).join(" ")}; max ${max(figures.handled).toFixed(1)}`);
    check(figures.keystrokes.every((v) => Number.isFinite(v)), "every keystroke's filter reaches the list");
    console.log(`figure: 1000 replays, sort per click (ms): ${figures.sorts.map((v) => v.toFixed(1)).join(" ")}; max ${max(figures.sorts).toFixed(1)}`);
    await context.close();
  }
}

console.log(`screenshots: ${readdirSync(args.artifacts).filter((name) => name.startsWith("ui-")).length} in ${args.artifacts}`);
if (failures.length > 0) {
  console.log(`${failures.length} check(s) failed`);
  process.exit(1);
}
console.log("all browser checks passed");
