import type { ErrorEvent } from "@sentry/browser";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, nativeError } from "../test/fakeBridge";
import { filterCrashEvent, forwardEnvelope, scrubUserPaths } from "./crashClient";

beforeEach(() => vi.unstubAllGlobals());
afterEach(() => vi.unstubAllGlobals());

describe("scrubUserPaths", () => {
  it.each([
    ["C:\\Users\\me\\AppData\\x.json", "~\\AppData\\x.json"],
    ["C:\\\\Users\\\\me\\\\x", "~\\\\x"],
    ["/home/me/.config", "~/.config"],
    ["D:/Users/you", "~"],
    ["/Users/Ann Lee/Desktop/a.replay", "~/Desktop/a.replay"],
    ["open '/home/bob/x' and \"/home/eve\"", "open '~/x' and \"~\""],
    ["two: /home/a/x and C:\\Users\\b\\y", "two: ~/x and ~\\y"],
    ["C:\\Program Files\\x", "C:\\Program Files\\x"],
    ["c:\\users\\me\\x", "c:\\users\\me\\x"],
    ["/homework/me", "/homework/me"],
    ["/home/", "/home/"],
    ["C:Users\\me", "C:Users\\me"],
  ])("%s becomes %s", (text, scrubbed) => {
    expect(scrubUserPaths(text)).toBe(scrubbed);
  });
});

describe("filterCrashEvent", () => {
  const error = new Error("boom");

  it.each([
    ["a text rejection", "handler gone"],
    ["a message without an exception", undefined],
    ["a thrown object", { message: "x" }],
  ])("drops %s", (_label, original) => {
    expect(filterCrashEvent({ type: undefined, message: "m" }, { originalException: original })).toBeNull();
  });

  it("keeps an Error's event without request and extra data, its texts scrubbed", () => {
    const event: ErrorEvent = {
      type: undefined,
      message: "failed at /home/me/x",
      request: { url: "corvane://localhost/index.html?q=1" },
      extra: { path: "/home/me/secret" },
      exception: { values: [{ type: "Error", value: "C:\\Users\\me\\x.json missing" }, { type: "TypeError" }] },
      tags: { page: "/home/me" },
    };
    const kept = filterCrashEvent(event, { originalException: error });
    expect(kept).toEqual({
      type: undefined,
      message: "failed at ~/x",
      exception: { values: [{ type: "Error", value: "~\\x.json missing" }, { type: "TypeError" }] },
      tags: { page: "/home/me" },
    });
  });
});

describe("forwardEnvelope", () => {
  it.each([
    ["text", "{}\n{\"type\":\"event\"}\n{}", "{}\n{\"type\":\"event\"}\n{}"],
    ["bytes", new Uint8Array([123, 125, 10]), [123, 125, 10]],
  ])("hands %s envelopes to the native side and answers 200", async (_label, body, sent) => {
    const fake = installFakeBridge({ "plugin:sentry|envelope": () => null });
    await expect(forwardEnvelope(body, Promise.resolve(true))).resolves.toEqual({ statusCode: 200 });
    expect(fake.calls("plugin:sentry|envelope")).toEqual([{ envelope: sent }]);
  });

  it("answers 200 when the native side fails", async () => {
    installFakeBridge({
      "plugin:sentry|envelope": () => {
        throw nativeError("io", "crash envelope refused");
      },
    });
    await expect(forwardEnvelope("x", Promise.resolve(true))).resolves.toEqual({ statusCode: 200 });
  });

  it("waits for the answer and drops the envelope when crash reporting is off", async () => {
    const { invoke } = installFakeBridge({ "plugin:sentry|envelope": () => null });
    let answer: (enabled: boolean) => void = () => undefined;
    const enabled = new Promise<boolean>((resolve) => (answer = resolve));
    const forwarded = forwardEnvelope("x", enabled);
    await Promise.resolve();
    expect(invoke).not.toHaveBeenCalled();
    answer(false);
    await expect(forwarded).resolves.toEqual({ statusCode: 200 });
    expect(invoke).not.toHaveBeenCalled();
  });
});
