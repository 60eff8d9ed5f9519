import { Fragment, useState } from "react";
import { FolderOpenIcon } from "lucide-react";
import { Button } from "../components/ui/button";
import { pickFolder } from "../settings/commands";
import { useSettingsStore } from "../stores/settings";

// The native side says where it looked in one line, "… not found at "A",
// "B", "C"" (each folder quoted, with any quote in it written as an
// apostrophe; older builds wrote them bare): the lead and the folders apart, so that each
// folder shows on a line of its own. A text of another form is all lead.
export function folderSearch(error: string): { lead: string; paths: string[] } {
  const quoted = error.search(/ at "/);
  if (quoted >= 0) {
    const list = error.slice(quoted + 4);
    const paths = [...list.matchAll(/"([^"]*)"(?:, |$)/g)].map((m) => m[1] ?? "");
    if (paths.length > 0) return { lead: error.slice(0, quoted), paths };
  }
  const at = error.search(/ at (?=\/|~|[A-Za-z]:[\\/])/);
  if (at < 0) return { lead: error, paths: [] };
  return { lead: error.slice(0, at), paths: error.slice(at + 4).split(/, (?=\/|~|[A-Za-z]:[\\/])/) };
}

// A path that wraps only after its separators, never inside a folder's name.
function BreakablePath({ path }: { path: string }) {
  const pieces = path.match(/[^\\/]*[\\/]?/g)?.filter((piece) => piece !== "") ?? [path];
  return (
    <code className="font-mono">
      {pieces.map((piece, index) => (
        <Fragment key={index}>
          {piece}
          <wbr />
        </Fragment>
      ))}
    </code>
  );
}

// What the replays page shows when no replay folder could be listed: why,
// and a way to choose the folder the game writes its replays to.
export function FolderPrompt({ error }: { error: string }) {
  const setReplayFolder = useSettingsStore((state) => state.setReplayFolder);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const search = folderSearch(error);
  const choose = async () => {
    setBusy(true);
    setFailure(null);
    try {
      const path = await pickFolder();
      if (path !== null) await setReplayFolder(path);
    } catch (error) {
      setFailure(String(error));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="flex flex-col items-center gap-3 py-10 text-center text-sm text-muted-foreground" data-shot="replays-no-folder">
      <FolderOpenIcon className="size-8" aria-hidden />
      <p className="font-medium text-foreground">Choose your replay folder</p>
      <p className="max-w-md">
        Corvane could not find the folder the game saves its replays in. Pick the folder that holds your{" "}
        <code className="font-mono">.replay</code> files; you can change it later in the settings.
      </p>
      <details className="w-full max-w-xl text-left text-xs" data-testid="folder-error">
        <summary className="cursor-pointer text-center">Where Corvane looked</summary>
        <p className="mt-2">{search.paths.length > 0 ? `${search.lead} at:` : search.lead}</p>
        {search.paths.length > 0 ? (
          <ul className="mt-1 list-disc space-y-1 pl-5">
            {search.paths.map((path) => (
              <li key={path}>
                <BreakablePath path={path} />
              </li>
            ))}
          </ul>
        ) : null}
      </details>
      <Button onClick={() => void choose()} disabled={busy}>
        Choose folder…
      </Button>
      {failure ? <p className="text-destructive">{failure}</p> : null}
    </div>
  );
}
