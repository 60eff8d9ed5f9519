// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { installFakeBridge, nativeError } from "../test/fakeBridge";
import { headerDownloadName, RawHeaderDialog } from "./RawHeaderDialog";

afterEach(cleanup);

describe("the raw header dialog", () => {
  it.each([
    ["/r/Match.REPLAY", "Match.json"],
    ["C:\\Demos\\a.replay.replay", "a.replay.json"],
    ["/r/noext", "noext.json"],
  ])("downloads %s as %s", (path, name) => {
    expect(headerDownloadName(path)).toBe(name);
  });

  it("dumps once per path, keeps the answer across closing and saves it indented", async () => {
    const bridge = installFakeBridge({ dump_replay_header: () => ({ header_size: 7, names: ["a"] }), save_json_file: () => true });
    const view = render(<RawHeaderDialog path="/r/a.replay" open onOpenChange={() => {}} />);
    await waitFor(() => expect(screen.getByText("Download JSON")).toBeTruthy());
    view.rerender(<RawHeaderDialog path="/r/a.replay" open={false} onOpenChange={() => {}} />);
    view.rerender(<RawHeaderDialog path="/r/a.replay" open onOpenChange={() => {}} />);
    expect(screen.getByText("Download JSON")).toBeTruthy();
    expect(bridge.calls("dump_replay_header")).toHaveLength(1);
    await act(async () => fireEvent.click(screen.getByText("Download JSON")));
    expect(bridge.calls("save_json_file")).toEqual([{ suggestedName: "a.json", contents: JSON.stringify({ header_size: 7, names: ["a"] }, null, 2) }]);
  });

  it("opens with the header properties expanded and the other sections collapsed", async () => {
    installFakeBridge({ dump_replay_header: () => ({ header_size: 7, properties: { ReplayName: "Final" }, names: ["GameInfo_Soccar"] }) });
    render(<RawHeaderDialog path="/r/a.replay" open onOpenChange={() => {}} />);
    await waitFor(() => expect(screen.getByText("Download JSON")).toBeTruthy());
    expect(screen.getByRole("dialog").textContent).toContain("ReplayName");
    expect(screen.getByRole("dialog").textContent).not.toContain("GameInfo_Soccar");
  });

  it("shows a dump failure, doesn't retry it, and drops an answer that comes after closing", async () => {
    let release: (() => void) | undefined;
    const bridge = installFakeBridge({
      dump_replay_header: ({ path }) => {
        if (path === "/r/bad.replay") throw nativeError("not_a_replay", "couldn't parse replay: Crc mismatch");
        return new Promise((resolve) => (release = () => resolve({ late: true })));
      },
    });
    const view = render(<RawHeaderDialog path="/r/bad.replay" open onOpenChange={() => {}} />);
    await waitFor(() => expect(screen.getByText("couldn't parse replay: Crc mismatch")).toBeTruthy());
    view.rerender(<RawHeaderDialog path="/r/bad.replay" open onOpenChange={() => {}} />);
    expect(bridge.calls("dump_replay_header")).toHaveLength(1);

    view.rerender(<RawHeaderDialog path="/r/slow.replay" open onOpenChange={() => {}} />);
    await waitFor(() => expect(release).toBeDefined());
    view.rerender(<RawHeaderDialog path="/r/slow.replay" open={false} onOpenChange={() => {}} />);
    await act(async () => release!());
    view.rerender(<RawHeaderDialog path="/r/slow.replay" open onOpenChange={() => {}} />);
    expect(screen.getByText("Dumping...")).toBeTruthy();
    expect(bridge.calls("dump_replay_header")).toHaveLength(3);
  });
});
