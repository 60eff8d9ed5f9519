import type { ReactNode } from "react";
import { FolderSearchIcon } from "lucide-react";
import { openUrl } from "../lib/opener";
import { cn } from "../lib/utils";
import { useReplayStore } from "../stores/replays";
import { LoadingIndicator } from "./LoadingIndicator";

// What a page shows while the library has no readable replay.

export const EXAMPLE_REPLAYS_URL = "https://corvane.jasko.dev/replays/replays.zip";

export function NoReplaysMessage({ importHint }: { importHint: ReactNode }) {
  return (
    <div className="flex flex-col items-center gap-3 py-8 text-center" data-no-replays="">
      <FolderSearchIcon aria-hidden className="size-12 text-muted-foreground" />
      <p className="max-w-md text-sm">
        No replays found. Point Corvane at your Rocket League replay folder in Settings → Library → Replay folder, or {importHint}.
      </p>
      <p className="text-sm text-muted-foreground">
        No Replays? Grab some{" "}
        <a
          href={EXAMPLE_REPLAYS_URL}
          target="_blank"
          rel="noopener noreferrer"
          className="underline underline-offset-4 hover:text-foreground"
          onClick={(event) => {
            // Opens in the system's browser; the page itself never leaves.
            event.preventDefault();
            openUrl(EXAMPLE_REPLAYS_URL).catch((error: unknown) => console.error("empty library: couldn't open the examples link", error));
          }}
        >
          examples
        </a>{" "}
        and drop them in.
      </p>
    </div>
  );
}

export function EmptyLibraryCard({ className }: { className?: string }) {
  const loading = useReplayStore((state) => state.loading);
  return (
    <section className={cn("cut-panel p-5", className)} data-shot="empty-library">
      {loading ? (
        <LoadingIndicator />
      ) : (
        <NoReplaysMessage
          importHint={
            <>
              import a <code className="font-mono text-xs">.replay</code> file on the{" "}
              <a href="#/replays" className="underline underline-offset-4 hover:text-foreground">
                Replays
              </a>{" "}
              page
            </>
          }
        />
      )}
    </section>
  );
}
