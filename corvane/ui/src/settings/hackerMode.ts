// The hidden word that switches hacker mode, typed anywhere outside a text field.
export const HackerWord = "dnnxrortc";

export interface KeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

const EditableSelector = 'input, textarea, [contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]';

function insideEditable(target: EventTarget | null): boolean {
  if (typeof Element === "undefined" || !(target instanceof Element)) return false;
  return target.closest(EditableSelector) !== null || (target as HTMLElement).isContentEditable === true;
}

// The typed character a key press adds to the buffer, or null when the press
// doesn't count (a shortcut, a named key such as Shift, or typing in a field).
export function typedCharacter(press: KeyPress): string | null {
  if (press.metaKey || press.ctrlKey || press.altKey) return null;
  if ([...press.key].length !== 1) return null;
  if (insideEditable(press.target)) return null;
  return press.key.toLowerCase();
}

// The buffer after one typed character, and whether it now spells the word
// (the buffer is then emptied).
export function advanceBuffer(buffer: string, character: string): { buffer: string; matched: boolean } {
  const next = (buffer + character).slice(-HackerWord.length);
  return next === HackerWord ? { buffer: "", matched: true } : { buffer: next, matched: false };
}
