import { describe, expect, it } from "vitest";
import { InitialProgress } from "./bulkCompute";
import { progressStatusText } from "./BulkComputeDialog";

describe("bulk progress status text", () => {
  const base = { ...InitialProgress, total: 4, startedAt: 0 };
  it.each([
    ["stopping with two in flight", { ...base, status: "cancelling", inFlight: 2 }, "Stopping, waiting for 2 replays in progress"],
    ["stopping with one in flight", { ...base, status: "cancelling", inFlight: 1 }, "Stopping, waiting for 1 replay in progress"],
    ["stopped", { ...base, status: "cancelled", finishedAt: 125_000 }, "Stopped after ~2 min"],
    ["finished", { ...base, status: "finished", finishedAt: 30_000 }, "Finished in ~30 sec"],
    ["running on the run's own rate", { ...base, status: "running", done: 4, totalBytes: 8, doneBytes: 4 }, "~1 min left"],
  ] as const)("%s", (_name, progress, text) => {
    expect(progressStatusText(progress, 60_000)).toBe(text);
  });
});
