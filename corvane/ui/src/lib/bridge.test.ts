import { afterEach, describe, expect, it, vi } from "vitest";
import { invokeCommand, isInsideShell, listenEvent, OUTSIDE_SHELL_ERROR } from "./bridge";
import { installFakeBridge } from "../test/fakeBridge";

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

  it("rejects with the native error text unchanged", async () => {
    installFakeBridge({
      compute_metrics: () => {
        throw "couldn't read file: /r/missing.replay";
      },
    });
    await expect(invokeCommand("compute_metrics", { path: "/r/missing.replay" })).rejects.toBe("couldn't read file: /r/missing.replay");
  });

  it("turns a bridge that throws at once into a rejection", async () => {
    vi.stubGlobal("window", {
      __CORVANE_IPC__: {
        invoke() {
          throw "bridge broken";
        },
      },
    });
    await expect(invokeCommand("list_replays")).rejects.toBe("bridge broken");
  });

  it.each([
    ["no window", undefined],
    ["a window without the bridge", {}],
  ])("fails at once outside the shell (%s)", async (_label, windowValue) => {
    vi.stubGlobal("window", windowValue);
    expect(isInsideShell()).toBe(false);
    await expect(invokeCommand("list_replays")).rejects.toBe(OUTSIDE_SHELL_ERROR);
    await expect(listenEvent("replays-changed", () => {})).rejects.toBe(OUTSIDE_SHELL_ERROR);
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
