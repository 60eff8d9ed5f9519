// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { toast } from "sonner";
import { fakeStoreFile, installFakeBridge, settle } from "../test/fakeBridge";
import { resetSettingsStoreForTests, useSettingsStore } from "../stores/settings";
import { HackerModeListener } from "./HackerModeListener";

vi.mock("sonner", () => ({ toast: vi.fn() }));

// Each entry is one key press: a character, a named key ("Shift") or a
// press with a modifier ({key, ctrlKey: true}).
type Press = string | { key: string; ctrlKey?: boolean; altKey?: boolean; metaKey?: boolean };

function typeInto(target: EventTarget, presses: readonly Press[]) {
  for (const press of presses) {
    const init = typeof press === "string" ? { key: press } : press;
    target.dispatchEvent(new KeyboardEvent("keydown", { ...init, bubbles: true }));
  }
}
const letters = (text: string) => [...text];

let bridge: ReturnType<typeof installFakeBridge>;

beforeEach(() => {
  resetSettingsStoreForTests();
  vi.mocked(toast).mockClear();
  bridge = installFakeBridge({ ...fakeStoreFile().answers, set_auto_save: () => null });
});

afterEach(cleanup);

describe("the hacker-mode word", () => {
  it.each<[string, Press[], string[]]>([
    ["typed in lower case", letters("dnnxrortc"), ["Hacker mode on"]],
    ["typed in capitals with Shift held", letters("DNNXRORTC").flatMap((c) => ["Shift", c]), ["Hacker mode on"]],
    ["after other typing", letters("hello dnnxrortc"), ["Hacker mode on"]],
    ["typed twice", letters("dnnxrortcdnnxrortc"), ["Hacker mode on", "Hacker mode off"]],
    ["spoiled by a blank", letters("dnnx rortc"), []],
    ["spoiled by a digit", letters("dnnxr1ortc"), []],
    ["with one letter pressed as a shortcut", [...letters("dnnxrort"), { key: "c", ctrlKey: true }], []],
    ["with a named key in between", [...letters("dnnx"), "Enter", ...letters("rortc")], ["Hacker mode on"]],
  ])("%s", async (_name, presses, toasts) => {
    render(<HackerModeListener />);
    typeInto(document.body, presses);
    await settle();
    expect(vi.mocked(toast).mock.calls.map(([text]) => text)).toEqual(toasts);
    expect(useSettingsStore.getState().hackerMode).toBe(toasts.length % 2 === 1);
  });

  it("does nothing while typing in a text field or an editable element", async () => {
    render(
      <div>
        <input aria-label="search" />
        <textarea aria-label="notes" />
        <div contentEditable suppressContentEditableWarning>
          <span>text</span>
        </div>
      </div>,
    );
    render(<HackerModeListener />);
    for (const target of [document.querySelector("input")!, document.querySelector("textarea")!, document.querySelector("span")!]) {
      typeInto(target, letters("dnnxrortc"));
    }
    await settle();
    expect(toast).not.toHaveBeenCalled();
    expect(useSettingsStore.getState().hackerMode).toBe(false);
  });

  it("passes the switch on to the native auto-save and the settings file", async () => {
    useSettingsStore.setState({ autoSaveReplay: true, autoSaveReplayKey: "F3" });
    render(<HackerModeListener />);
    typeInto(document.body, letters("dnnxrortc"));
    await settle();
    expect(bridge.calls("set_auto_save")).toEqual([{ enabled: true, key: "F3" }]);
    expect(bridge.calls("plugin:store|set")).toContainEqual({ rid: 1, key: "hackerMode", value: true });
  });

  it("stops listening once unmounted", async () => {
    const { unmount } = render(<HackerModeListener />);
    unmount();
    typeInto(document.body, letters("dnnxrortc"));
    await settle();
    expect(toast).not.toHaveBeenCalled();
  });
});
