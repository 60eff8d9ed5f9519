import { afterEach, describe, expect, it, vi } from "vitest";
import { CommandError, invokeCommand, isInsideShell, listenEvent, OUTSIDE_SHELL_ERROR } from "./bridge";
import { installFakeBridge, nativeError } from "../test/fakeBridge";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("invokeCommand", () => {
  it("passes the name and arguments through and resolves with the result", async () => {
    const fake = installFakeBridge({ parse_replay: (args) => ({ replay_name: `name of ${String(args.path)}` }) });
    await expect(invokeCommand("parse_replay", { path: "/r/a.replay" })).resolves.toEqual({ replay_name: "name of /r/a.replay" });
    expect(fake.invoke).toHaveBeenCalledWith("parse_replay", { path: "/r/a.replay" });
  });

  it("sends an empty argument object when none is given", async () => {
    const fake = installFakeBridge({ crash_reporting_enabled: () => false });
    await expect(invokeCommand("crash_reporting_enabled")).resolves.toBe(false);
    expect(fake.invoke).toHaveBeenCalledWith("crash_reporting_enabled", {});
  });

  it("rejects with the native kind and text unchanged, shown as the text alone", async () => {
    installFakeBridge({
      compute_metrics: () => {
        throw nativeError("io", "couldn't read file: /r/missing.replay");
      },
    });
    const failure = await invokeCommand("compute_metrics", { path: "/r/missing.replay" }).catch((e: unknown) => e);
    expect(failure).toStrictEqual(new CommandError("io", "couldn't read file: /r/missing.replay"));
    expect(String(failure)).toBe("couldn't read file: /r/missing.replay");
    expect(`${failure as CommandError}`).toBe("couldn't read file: /r/missing.replay");
    expect(failure).not.toBeInstanceOf(Error);
  });

  it.each([
    ["a text", "bridge broken", new CommandError("internal", "bridge broken")],
    ["an Error", new TypeError("bridge broken"), new CommandError("internal", "bridge broken")],
    ["a kind this page doesn't know", { kind: "brand_new", message: "m" }, new CommandError("internal", "m")],
    ["a shape without a message", { kind: "io" }, new CommandError("internal", "[object Object]")],
  ])("turns a bridge that throws %s at once into a CommandError", async (_label, thrown, expected) => {
    vi.stubGlobal("window", {
      __CORVANE_IPC__: {
        invoke() {
          throw thrown;
        },
      },
    });
    await expect(invokeCommand("list_replays")).rejects.toStrictEqual(expected);
  });

  it("fails listening and unlistening with a CommandError too", async () => {
    const fake = installFakeBridge();
    fake.unlisten.mockRejectedValueOnce(nativeError("denied", "not allowed"));
    const stop = await listenEvent("replays-changed", () => {});
    await expect(stop()).rejects.toStrictEqual(new CommandError("denied", "not allowed"));
    fake.listen.mockRejectedValueOnce(nativeError("invalid_argument", "invalid event name: x y"));
    await expect(listenEvent("x y", () => {})).rejects.toStrictEqual(new CommandError("invalid_argument", "invalid event name: x y"));
  });

  it.each([
    ["no window", undefined],
    ["a window without the bridge", {}],
  ])("fails at once outside the shell (%s)", async (_label, windowValue) => {
    vi.stubGlobal("window", windowValue);
    expect(isInsideShell()).toBe(false);
    const outside = new CommandError("outside_shell", OUTSIDE_SHELL_ERROR);
    await expect(invokeCommand("list_replays")).rejects.toStrictEqual(outside);
    await expect(listenEvent("replays-changed", () => {})).rejects.toStrictEqual(outside);
  });
});

describe("listenEvent", () => {
  it("delivers events to the handler until the returned operation unregisters it, once", async () => {
    const fake = installFakeBridge();
    const seen: unknown[] = [];
    const stop = await listenEvent("replays-changed", (e) => seen.push([e.event, e.payload]));
    fake.emit("replays-changed", null);
    fake.emit("drag-drop", { paths: ["/x.replay"] });
    expect(seen).toEqual([["replays-changed", null]]);

    await stop();
    await stop();
    fake.emit("replays-changed", null);
    expect(seen).toHaveLength(1);
    expect(fake.unlisten).toHaveBeenCalledTimes(1);
    expect(fake.unlisten).toHaveBeenCalledWith("replays-changed", 1);
  });

  it.each([
    ["no target", undefined, { kind: "Any" }],
    ["a label", "main", { kind: "AnyLabel", label: "main" }],
    ["a target object", { kind: "Webview", label: "main" }, { kind: "Webview", label: "main" }],
  ])("names the target for %s", async (_label, target, expected) => {
    const fake = installFakeBridge();
    await listenEvent("drag-drop", () => {}, target);
    expect(fake.listen).toHaveBeenCalledWith("drag-drop", expect.any(Function), expected);
  });
});
