import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { keepEarlyErrors, startCrashClientWhen, type KeptError } from "./crash";
import { reportError } from "./errorReport";

// The crash-reporting answer is kept per page load: each case loads the
// module afresh.
async function freshQuery() {
  vi.resetModules();
  return (await import("./crash")).queryCrashReportingEnabled;
}

function fakeBridge(answer: () => Promise<unknown>) {
  const invoke = vi.fn(answer);
  vi.stubGlobal("window", { __CORVANE_IPC__: { invoke, listen: vi.fn(), unlisten: vi.fn() } });
  return invoke;
}

beforeEach(() => vi.unstubAllGlobals());
afterEach(() => vi.unstubAllGlobals());

describe("crash_reporting_enabled at start", () => {
  it.each([
    ["true", () => Promise.resolve(true), true],
    ["false", () => Promise.resolve(false), false],
    ["a failed call", () => Promise.reject("handler gone"), false],
    ["a value that isn't a boolean", () => Promise.resolve("true"), false],
  ])("inside the shell, %s gives %s, asked once", async (_label, answer, expected) => {
    const invoke = fakeBridge(answer);
    const query = await freshQuery();
    await expect(query()).resolves.toBe(expected);
    await expect(query()).resolves.toBe(expected);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith("crash_reporting_enabled", {});
  });

  it("outside the shell is off without a call", async () => {
    vi.stubGlobal("window", {});
    const query = await freshQuery();
    await expect(query()).resolves.toBe(false);
  });
});


describe("errors before the crash client runs", () => {
  const errorEvent = (error: unknown) => Object.assign(new Event("error"), { error });
  const rejection = (reason: unknown) => Object.assign(new Event("unhandledrejection"), { reason });
  function page() {
    const logged: unknown[][] = [];
    const original = (...args: unknown[]) => void logged.push(args);
    return { target: new EventTarget(), console: { error: original }, original, logged };
  }

  it("are kept as Error objects, oldest first, one entry per error, up to the limit", () => {
    const p = page();
    const early = keepEarlyErrors(p.target, p.console, 4);
    const [thrown, rejected, logged, caught, late] = ["thrown", "rejected", "logged", "caught", "late"].map((m) => new Error(m));
    p.target.dispatchEvent(errorEvent(thrown));
    p.target.dispatchEvent(rejection("couldn't read file: x"));
    p.target.dispatchEvent(rejection(rejected));
    p.console.error("settings: load failed", logged);
    p.console.error("only text");
    // The error screen logs what it caught, then reports it.
    p.console.error(caught, "\n    at Page");
    early.report(caught!, "\n    at Page");
    early.report(late!);
    expect(early.stop()).toEqual<KeptError[]>([
      { error: thrown!, source: "onerror" },
      { error: rejected!, source: "onunhandledrejection" },
      { error: logged!, source: "console" },
      { error: caught!, source: "console", componentStack: "\n    at Page" },
    ]);
    // The console still prints everything.
    expect(p.logged.map((args) => args[0])).toEqual(["settings: load failed", "only text", caught]);
  });

  it("stop listening and give the console back when stopped", () => {
    const p = page();
    const early = keepEarlyErrors(p.target, p.console);
    early.stop();
    expect(p.console.error).toBe(p.original);
    p.target.dispatchEvent(errorEvent(new Error("after")));
    early.report(new Error("after"));
    expect(early.stop()).toEqual([]);
  });

  it.each([
    ["the native side and the settings allow it", true, () => Promise.resolve(true), true],
    ["the native side says off", false, () => Promise.resolve(true), false],
    ["the settings say off", true, () => Promise.resolve(false), false],
    ["the settings can't be read", true, () => Promise.reject(new Error("no store")), false],
  ])("go to the client when %s, else the client is never fetched", async (_label, enabled, allowed, started) => {
    const p = page();
    const early = keepEarlyErrors(p.target, p.console);
    const reported: KeptError[] = [];
    const load = vi.fn(async () => ({ startCrashClient: () => ({ report: (e: KeptError) => void reported.push(e) }) }));
    const first = new Error("first");
    p.target.dispatchEvent(errorEvent(first));
    await expect(startCrashClientWhen(early, allowed(), Promise.resolve(enabled), load)).resolves.toBe(started);
    expect(load).toHaveBeenCalledTimes(started ? 1 : 0);
    expect(p.console.error).toBe(p.original);
    // The error screen's later reports go to the client, or nowhere.
    const later = new Error("later");
    reportError(later, "\n    at Page");
    expect(reported).toEqual(started ? [{ error: first, source: "onerror" }, { error: later, source: "react", componentStack: "\n    at Page" }] : []);
  });

  it("end crash reporting for the run when the client can't be fetched", async () => {
    const p = page();
    const early = keepEarlyErrors(p.target, p.console);
    const load = () => Promise.reject(new TypeError("Failed to fetch dynamically imported module"));
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      await expect(startCrashClientWhen(early, Promise.resolve(true), Promise.resolve(true), load)).resolves.toBe(false);
      expect(logged.mock.calls.map((args) => args[0])).toEqual(["crash reporting: the client couldn't be loaded"]);
    } finally {
      logged.mockRestore();
    }
    expect(p.console.error).toBe(p.original);
  });
});
