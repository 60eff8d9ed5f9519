import { useEffect, useRef, useState } from "react";
import { UploadIcon } from "lucide-react";
import { isInsideShell, listenEvent } from "../lib/bridge";
import { cn } from "../lib/utils";

export const DropEvents = ["drag-enter", "drag-over", "drag-drop", "drag-leave"] as const;
const WEBVIEW_TARGET = { kind: "Webview", label: "main" };

interface DropPayload {
  paths?: unknown;
}

const ignoreDrop = () => {};

export function droppedPaths(payload: unknown): string[] {
  const paths = (payload as DropPayload | null)?.paths;
  return Array.isArray(paths) ? paths.filter((path): path is string => typeof path === "string") : [];
}

// Files dropped on the window while the page is shown reach `onDrop`; the
// web view itself never opens a dropped file.
function useWindowDrop(onDrop: (paths: string[]) => void, setOver: (over: boolean) => void) {
  const latest = useRef(onDrop);
  latest.current = onDrop;
  useEffect(() => {
    const block = (event: DragEvent) => event.preventDefault();
    document.addEventListener("dragover", block);
    document.addEventListener("drop", block);
    const stops: Array<() => Promise<void>> = [];
    let live = true;
    if (isInsideShell()) {
      for (const name of DropEvents) {
        listenEvent(
          name,
          (event) => {
            if (name === "drag-enter" || name === "drag-over") setOver(true);
            else setOver(false);
            if (name === "drag-drop") latest.current(droppedPaths(event.payload));
          },
          WEBVIEW_TARGET,
        ).then(
          (stop) => (live ? stops.push(stop) : void stop()),
          (error: unknown) => console.error("replay import: drop listener failed", error),
        );
      }
    }
    return () => {
      live = false;
      document.removeEventListener("dragover", block);
      document.removeEventListener("drop", block);
      for (const stop of stops) void stop();
    };
  }, [setOver]);
}

// Imports are copied into the replay folder: without one the zone says so
// and takes nothing.
export function ImportDropZone({
  importing, noFolder = false, onDrop, onBrowse,
}: { importing: boolean; noFolder?: boolean; onDrop: (paths: string[]) => void; onBrowse: () => void }) {
  const [over, setOver] = useState(false);
  useWindowDrop(noFolder ? ignoreDrop : onDrop, setOver);
  return (
    <button
      type="button"
      disabled={importing || noFolder}
      onClick={onBrowse}
      data-over={over || undefined}
      className={cn(
        "flex w-full cursor-pointer flex-col items-center gap-1 border-2 border-dashed border-border px-6 py-8 text-sm transition-colors hover:bg-accent/40",
        over && "border-amber-500 bg-amber-500/10",
        (importing || noFolder) && "pointer-events-none opacity-50",
      )}
    >
      <UploadIcon className="size-5 text-muted-foreground" />
      <span className="font-medium">{importing ? "Importing..." : "Drop a .replay file here, or click to browse"}</span>
      <span className="text-xs text-muted-foreground">
        {noFolder ? "Choose your replay folder above first: imported files are copied into it" : "It'll be copied into your replay folder"}
      </span>
    </button>
  );
}
