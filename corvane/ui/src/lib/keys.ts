// Key captions and the shortcut rule shared by the pages.

export function isMacUserAgent(): boolean {
  return typeof navigator !== "undefined" && navigator.userAgent.includes("Mac");
}

export const modifierKeyLabel = () => (isMacUserAgent() ? "⌘" : "Ctrl");
export const deleteKeyLabel = () => (isMacUserAgent() ? "⌫" : "Del");

// Whether a key event comes from where typing or a dialog owns the keys.
export function isFromTypingOrDialog(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest("input, textarea, select, [contenteditable=''], [contenteditable='true'], [role='dialog'], [role='alertdialog']")) return true;
  return target instanceof HTMLElement && target.isContentEditable;
}

// While `on`, a key-down of one of `keys` with no Meta, Ctrl or Alt held,
// from outside text fields and open dialogs, runs `action` and loses its
// default. Answers the operation that stops listening.
export function bindKeyShortcut(keys: readonly string[], action: (key: string) => void, on = true): () => void {
  if (!on) return () => {};
  const onKeyDown = (event: KeyboardEvent) => {
    if (!keys.includes(event.key) || event.metaKey || event.ctrlKey || event.altKey) return;
    if (isFromTypingOrDialog(event.target) || isFromTypingOrDialog(document.activeElement)) return;
    event.preventDefault();
    action(event.key);
  };
  window.addEventListener("keydown", onKeyDown);
  return () => window.removeEventListener("keydown", onKeyDown);
}
