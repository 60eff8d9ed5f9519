import { useEffect, useRef } from "react";
import { listenForNewReplays } from "./newReplays";

export function NewReplayListener({ onOpenReplay }: { onOpenReplay: (path: string) => void }) {
  const open = useRef(onOpenReplay);
  open.current = onOpenReplay;
  useEffect(() => listenForNewReplays((path) => open.current(path)), []);
  return null;
}
