import { useEffect } from "react";
import { ArrowLeftIcon } from "lucide-react";
import { useCanGoBack, useRouter } from "@tanstack/react-router";
import { ShortcutButton } from "../components/display";
import { isMacUserAgent } from "../lib/keys";

// Whether a key press means "back": Alt+Left, or Meta+[ on a Mac.
export function isBackShortcut(event: Pick<KeyboardEvent, "key" | "altKey" | "ctrlKey" | "metaKey">, mac: boolean): boolean {
  if (mac) return event.key === "[" && event.metaKey && !event.altKey && !event.ctrlKey;
  return event.key === "ArrowLeft" && event.altKey && !event.metaKey && !event.ctrlKey;
}

// Back one history entry; shown only while there is an entry to go back to.
export function BackButton() {
  const router = useRouter();
  const canGoBack = useCanGoBack();
  useEffect(() => {
    if (!canGoBack) return;
    const mac = isMacUserAgent();
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isBackShortcut(event, mac)) return;
      event.preventDefault();
      router.history.back();
    };
    const onMouseDown = (event: MouseEvent) => {
      if (event.button === 3) event.preventDefault();
    };
    const onMouseUp = (event: MouseEvent) => {
      if (event.button !== 3) return;
      event.preventDefault();
      router.history.back();
    };
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("mousedown", onMouseDown);
    window.addEventListener("mouseup", onMouseUp);
    return () => {
      window.removeEventListener("keydown", onKeyDown);
      window.removeEventListener("mousedown", onMouseDown);
      window.removeEventListener("mouseup", onMouseUp);
    };
  }, [canGoBack, router]);
  if (!canGoBack) return null;
  return (
    <ShortcutButton label="Back" keys={isMacUserAgent() ? ["⌘", "["] : ["Alt", "←"]} variant="ghost" size="icon-sm" onClick={() => router.history.back()}>
      <ArrowLeftIcon />
    </ShortcutButton>
  );
}
