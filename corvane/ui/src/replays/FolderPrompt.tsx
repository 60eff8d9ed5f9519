import { useState } from "react";
import { FolderOpenIcon } from "lucide-react";
import { Button } from "../components/ui/button";
import { pickFolder } from "../settings/commands";
import { useSettingsStore } from "../stores/settings";

// What the replays page shows when no replay folder could be listed: why,
// and a way to choose the folder the game writes its replays to.
export function FolderPrompt({ error }: { error: string }) {
  const setReplayFolder = useSettingsStore((state) => state.setReplayFolder);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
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
        corvane could not find the folder the game saves its replays in. Pick the folder that holds your{" "}
        <code className="font-mono">.replay</code> files; you can change it later in the settings.
      </p>
      <details className="max-w-md text-xs break-words" data-testid="folder-error">
        <summary className="cursor-pointer">Where corvane looked</summary>
        <p className="mt-1">{error}</p>
      </details>
      <Button onClick={() => void choose()} disabled={busy}>
        Choose folder…
      </Button>
      {failure ? <p className="text-destructive">{failure}</p> : null}
    </div>
  );
}
