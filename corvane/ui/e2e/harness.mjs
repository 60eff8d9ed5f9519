// Browser tests of the built interface: a tiny static server over dist/, the
// system's Chromium driven by playwright-core (nothing downloads a browser),
// and a stand-in for the shell's bridge answering from fixtures.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { chromium } from "playwright-core";

const ContentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".woff2": "font/woff2",
};

export async function serveDist(dist) {
  const server = createServer(async (request, response) => {
    const url = new URL(request.url ?? "/", "http://localhost");
    const relative = normalize(decodeURIComponent(url.pathname === "/" ? "/index.html" : url.pathname)).replace(/^(\.\.[/\\])+/, "");
    try {
      const body = await readFile(join(dist, relative));
      response.writeHead(200, { "content-type": ContentTypes[extname(relative)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

export const CHROMIUM = process.env.CORVANE_CHROMIUM ?? "/usr/bin/chromium";

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox", "--disable-gpu"] });
}

// Runs in the page before its scripts: the bridge object of the shell,
// answering commands from `fixtures` (command name -> answer; an answer
// {"__reject": text, "kind"?: kind} rejects as the shell does, with
// {kind, message}), keeping store files in memory and recording
// every call in window.__calls. window.__emit(event, payload) delivers an
// event as the shell would.
export function mockBridgeScript(fixtures) {
  const calls = [];
  const handlers = new Map();
  const stores = new Map();
  let nextId = 1;
  const storeFile = (rid) => {
    if (!stores.has(rid)) stores.set(rid, new Map());
    return stores.get(rid);
  };
  const answer = (cmd, args) => {
    if (cmd === "plugin:store|load") return 1;
    if (cmd === "plugin:store|get") {
      const file = storeFile(args.rid);
      return file.has(args.key) ? [file.get(args.key), true] : [null, false];
    }
    if (cmd === "plugin:store|set") return void storeFile(args.rid).set(args.key, args.value) ?? null;
    if (cmd === "plugin:store|delete") return storeFile(args.rid).delete(args.key);
    if (cmd.startsWith("plugin:store|")) return null;
    if (cmd === "plugin:event|listen" || cmd === "plugin:event|unlisten") return null;
    if (!(cmd in fixtures)) throw { kind: "unknown_command", message: `unknown command ${cmd}` };
    const value = fixtures[cmd];
    if (value && typeof value === "object" && "__reject" in value) {
      throw { kind: value.kind ?? "internal", message: value.__reject };
    }
    if (value && typeof value === "object" && "__byPath" in value) {
      const byPath = value.__byPath[args.path] ?? value.__fallback;
      if (byPath === undefined) throw { kind: "io", message: `couldn't read file: ${args.path}` };
      return byPath;
    }
    return value;
  };
  window.__calls = calls;
  const held = [];
  window.__hold = (cmd) => (window.__held ??= new Set()).add(cmd);
  window.__release = (cmd) => {
    window.__held?.delete(cmd);
    for (const waiting of held.splice(0)) {
      if (waiting.cmd === cmd) waiting.resolve();
      else held.push(waiting);
    }
  };
  window.__CORVANE_IPC__ = {
    async invoke(cmd, args = {}) {
      calls.push({ cmd, args });
      // A held command answers only when the scenario releases it, so that a
      // state between call and answer lasts however slow the machine is.
      if (window.__held?.has(cmd)) await new Promise((resolve) => held.push({ cmd, resolve }));
      return JSON.parse(JSON.stringify(answer(cmd, args) ?? null));
    },
    async listen(event, handler) {
      const id = nextId++;
      handlers.set(id, { event, handler });
      return id;
    },
    async unlisten(_event, id) {
      handlers.delete(id);
    },
    __emit(event, payload) {
      for (const [id, h] of handlers) if (h.event === event) h.handler({ event, id, payload });
    },
  };
  window.__emit = (event, payload) => window.__CORVANE_IPC__.__emit(event, payload);
}

// A page with time and randomness frozen, the theme given, and the bridge.
export async function openPage(browser, baseUrl, { fixtures, theme = "light", hash = "#/", now = Date.UTC(2024, 5, 1, 12) } = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 }, colorScheme: theme, reducedMotion: "reduce" });
  const page = await context.newPage();
  await page.addInitScript(({ frozen, stored }) => {
    const RealDate = Date;
    const offset = frozen - RealDate.now();
    class FrozenDate extends RealDate {
      constructor(...args) {
        super(...(args.length === 0 ? [RealDate.now() + offset] : args));
      }
      static now() {
        return RealDate.now() + offset;
      }
    }
    globalThis.Date = FrozenDate;
    let seed = 42;
    Math.random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    localStorage.setItem("theme", stored);
  }, { frozen: now, stored: theme });
  await page.addInitScript(mockBridgeScript, fixtures ?? {});
  await page.goto(`${baseUrl}/index.html${hash}`);
  return { context, page };
}
