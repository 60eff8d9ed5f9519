// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { TooltipProvider } from "../components/ui/tooltip";
import { installFakeBridge } from "../test/fakeBridge";
import { entryFixture, summaryPlayerFixture } from "../test/fixtures";
import { toLibraryEntry } from "../stores/replays";
import { RawHeaderDialog } from "./RawHeaderDialog";
import { ReplaysTable } from "./ReplaysTable";

const HOSTILE = "<img src=x onerror=alert(1)>";
const REGEX_NAME = "a.*b(c)?[d]+\\e$";

afterEach(cleanup);

function expectNoInjectedMarkup() {
  expect(document.querySelectorAll("img, script, iframe")).toHaveLength(0);
  expect(document.querySelectorAll("[onerror]")).toHaveLength(0);
}

describe("replay-sourced texts stay text", () => {
  it.each([
    ["without a search", ""],
    ["with a search inside the hostile name", "onerror"],
    ["with a regular-expression search", "(c)?["],
  ])("in the replays table %s", (_name, query) => {
    const entries = [
      entryFixture("/r/x.replay", {
        replay_name: HOSTILE,
        map_name: `${HOSTILE}_p`,
        match_type: REGEX_NAME,
        players: [summaryPlayerFixture({ name: HOSTILE, team: 0 }), summaryPlayerFixture({ name: REGEX_NAME, team: 1 })],
      }),
      entryFixture(`/r/${HOSTILE}.replay`, null),
    ].map(toLibraryEntry);
    render(
      <TooltipProvider>
        <ReplaysTable entries={entries} query={query} userKey={null} sort={{ key: "date", dir: "desc" }} onSort={() => {}} onOpen={() => {}} />
      </TooltipProvider>,
    );
    expectNoInjectedMarkup();
    const table = document.querySelector("table")!;
    expect(table.textContent).toContain(HOSTILE);
    expect(table.textContent).toContain(REGEX_NAME);
    expect(table.textContent).toContain(`${HOSTILE}.replay`);
  });

  it("in the raw header dialog", async () => {
    installFakeBridge({ dump_replay_header: () => ({ [HOSTILE]: REGEX_NAME, PlayerName: HOSTILE, properties: { [HOSTILE]: HOSTILE }, header_size: 1 }) });
    render(<RawHeaderDialog path={`/r/${HOSTILE}.replay`} open onOpenChange={() => {}} />);
    await waitFor(() => expect(screen.getByText("Download JSON")).toBeTruthy());
    expectNoInjectedMarkup();
    expect(document.body.textContent).toContain(`/r/${HOSTILE}.replay`);
    expect(document.body.textContent).toContain(HOSTILE);
    expect(document.body.textContent).toContain(REGEX_NAME);
  });
});
