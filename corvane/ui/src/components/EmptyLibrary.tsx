import type { ReactNode } from "react";
import { FolderSearchIcon } from "lucide-react";
import { openUrl } from "../lib/opener";
import { cn } from "../lib/utils";
import { useReplayStore } from "../stores/replays";
import { LoadingIndicator } from "./LoadingIndicator";

// What a page shows while the library has no readable replay.

export const EXAMPLE_REPLAYS_URL = "https://corvane.jasko.dev/replays/replays.zip";

// `lead` says why the library is empty: no replay folder found, or one
// without replays.
export function NoReplaysMessage({ lead, importHint }: { lead: ReactNode; importHint?: ReactNode }) {
  return (
    <div className="flex flex-col items-center gap-3 py-8 text-center" data-no-replays="">
      <FolderSearchIcon aria-hidden className="size-12 text-muted-foreground" />
      <p className="max-w-md text-sm">
        {lead}
        {importHint ? <> Or {importHint}.</> : null}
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

const replaysLink = (
  <a href="#/replays" className="underline underline-offset-4 hover:text-foreground">
    Replays
  </a>
);

export function EmptyLibraryCard({ className }: { className?: string }) {
  const loading = useReplayStore((state) => state.loading);
  // A failed listing with nothing listed: no replay folder could be read.
  const noFolder = useReplayStore((state) => state.error !== null && state.replays.length === 0);
  return (
    <section className={cn("cut-panel p-5", className)} data-shot="empty-library">
      {loading ? (
        <LoadingIndicator />
      ) : (
        <NoReplaysMessage
          lead={
            noFolder ? (
              <>Corvane couldn't find your Rocket League replay folder. Choose it on the {replaysLink} page.</>
            ) : (
              <>No replays found in your replay folder yet. Play a match, or choose another folder in Settings → Library.</>
            )
          }
          // Imports are copied into the replay folder: none without one.
          importHint={noFolder ? undefined : <>import a <code className="font-mono text-xs">.replay</code> file on the {replaysLink} page</>}
        />
      )}
    </section>
  );
}
