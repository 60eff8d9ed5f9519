// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { bindKeyShortcut } from "./keys";

afterEach(() => {
  document.body.replaceChildren();
});

function pressIn(target: Element, key: string, mods: KeyboardEventInit = {}) {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...mods });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe("the key-shortcut rule", () => {
  it.each([
    ["a listed key on the page", "<div id=t></div>", "Delete", {}, true],
    ["another key", "<div id=t></div>", "Enter", {}, false],
    ["with Ctrl held", "<div id=t></div>", "Delete", { ctrlKey: true }, false],
    ["with Alt held", "<div id=t></div>", "Backspace", { altKey: true }, false],
    ["inside a text field", "<input id=t>", "Backspace", {}, false],
    ["inside a text area", "<textarea id=t></textarea>", "Delete", {}, false],
    ["inside an open dialog", "<div role=dialog><button id=t></button></div>", "Delete", {}, false],
    ["inside an alert dialog", "<div role=alertdialog><span id=t></span></div>", "Delete", {}, false],
    ["inside an editable element", "<div contenteditable=true><b id=t></b></div>", "Delete", {}, false],
  ])("%s", (_name, markup, key, mods, fires) => {
    const parser = new DOMParser();
    for (const node of [...parser.parseFromString(markup, "text/html").body.childNodes]) document.body.append(node);
    const action = vi.fn();
    const stop = bindKeyShortcut(["Delete", "Backspace"], action);
    const prevented = pressIn(document.getElementById("t")!, key, mods);
    stop();
    expect([action.mock.calls.length > 0, prevented]).toEqual([fires, fires]);
  });

  it("does nothing while off", () => {
    const action = vi.fn();
    bindKeyShortcut(["Delete"], action, false)();
    pressIn(document.body, "Delete");
    expect(action).not.toHaveBeenCalled();
  });
});
