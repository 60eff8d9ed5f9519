import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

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
