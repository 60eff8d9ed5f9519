import { useEffect } from "react";
import { toast } from "sonner";
import { useSettingsStore } from "../stores/settings";
import { advanceBuffer, typedCharacter } from "./hackerMode";

// Listens for the hidden word on the whole window and switches hacker mode
// when it is typed. Renders nothing.
export function HackerModeListener() {
  useEffect(() => {
    let buffer = "";
    const onKeyDown = (event: KeyboardEvent) => {
      const character = typedCharacter(event);
      if (character === null) return;
      const next = advanceBuffer(buffer, character);
      buffer = next.buffer;
      if (!next.matched) return;
      const { hackerMode, setHackerMode } = useSettingsStore.getState();
      setHackerMode(!hackerMode);
      toast(hackerMode ? "Hacker mode off" : "Hacker mode on");
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
  return null;
}
