import { useEffect, useState } from "react";
import { DownloadIcon } from "lucide-react";
import { JsonView, darkStyles, defaultStyles } from "react-json-view-lite";
import "react-json-view-lite/dist/index.css";
import { Button } from "../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "../components/ui/dialog";
import { dumpReplayHeader, saveJsonFile } from "../lib/commands";
import { replayFileName } from "../lib/format";
import { useResolvedTheme } from "../layout/AppLayout";

type Dump = { path: string; header: unknown; error: null } | { path: string; header: null; error: string };

export function headerDownloadName(path: string): string {
  return `${replayFileName(path).replace(/\.replay$/i, "")}.json`;
}

// The tree in the page's theme: the dark scheme's pale keys can't be read on
// the light dialog.
const treeStyles = {
  light: { ...defaultStyles, container: "bg-transparent font-mono text-xs leading-relaxed" },
  dark: { ...darkStyles, container: "bg-transparent font-mono text-xs leading-relaxed" },
} as const;

// Open: the top level and the header properties, which are what one opens
// the dialog to read; every other section starts collapsed.
export function expandHeaderNode(level: number, _value: unknown, field?: string): boolean {
  return level === 0 || (level === 1 && field === "properties");
}

// The replay's parsed header as a collapsible tree, with a download of it.
export function RawHeaderDialog({ path, open, onOpenChange }: { path: string; open: boolean; onOpenChange: (open: boolean) => void }) {
  const [dump, setDump] = useState<Dump | null>(null);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const theme = useResolvedTheme();

  // One request while open without an answer for the path; an answer that
  // arrives after the dialog closed or moved to another path is dropped.
  useEffect(() => {
    if (!open || dump?.path === path) return;
    let live = true;
    dumpReplayHeader(path).then(
      (header) => live && setDump({ path, header, error: null }),
      (error: unknown) => live && setDump({ path, header: null, error: String(error) }),
    );
    return () => {
      live = false;
    };
  }, [open, path, dump]);

  const current = dump?.path === path ? dump : null;
  const download = async () => {
    if (!current || current.error !== null) return;
    setSaveError(null);
    setSaving(true);
    try {
      await saveJsonFile(headerDownloadName(path), JSON.stringify(current.header, null, 2));
    } catch (error) {
      setSaveError(String(error));
    } finally {
      setSaving(false);
    }
  };
  const failure = current?.error ?? saveError;

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="flex max-h-[80vh] flex-col sm:max-w-3xl" data-shot="raw-header-dialog">
        <DialogTitle>Raw header JSON</DialogTitle>
        <DialogDescription asChild>
          <code className="block truncate font-mono text-xs">{path}</code>
        </DialogDescription>
        <div className="min-h-0 flex-1 overflow-auto">
          {current === null ? <p className="text-sm text-muted-foreground">Dumping...</p> : null}
          {current && current.error === null && current.header !== null && typeof current.header === "object" ? (
            <JsonView data={current.header} shouldExpandNode={expandHeaderNode} style={treeStyles[theme]} />
          ) : null}
          {failure ? <p className="text-sm text-destructive">{failure}</p> : null}
        </div>
        {current && current.error === null && current.header !== null && typeof current.header === "object" ? (
          <div>
            <Button variant="outline" disabled={saving} onClick={() => void download()}>
              <DownloadIcon />
              {saving ? "Downloading..." : "Download JSON"}
            </Button>
          </div>
        ) : null}
      </DialogContent>
    </Dialog>
  );
}
