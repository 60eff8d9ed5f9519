import { useEffect, useState } from "react";
import { Trash2Icon } from "lucide-react";
import { toast } from "sonner";
import { ShortcutButton } from "../components/display";
import type { ButtonSize } from "../components/ui/button";
import {
  AlertDialog, AlertDialogAction, AlertDialogCancel, AlertDialogContent, AlertDialogDescription, AlertDialogFooter,
  AlertDialogHeader, AlertDialogTitle,
} from "../components/ui/alert-dialog";
import { replayDisplayName, replayFileName } from "../lib/format";
import { bindKeyShortcut, deleteKeyLabel } from "../lib/keys";
import { useReplayStore } from "../stores/replays";

export function DeleteReplayButton({
  path, replayName, size = "icon-sm", onDeleted, withShortcut = false,
}: { path: string; replayName: string | null; size?: ButtonSize; onDeleted?: () => void; withShortcut?: boolean }) {
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const name = replayDisplayName(path, replayName);
  useEffect(() => bindKeyShortcut(["Delete", "Backspace"], () => setOpen(true), withShortcut), [withShortcut]);

  const confirm = async () => {
    setMessage(null);
    setBusy(true);
    try {
      await useReplayStore.getState().deleteReplay(path);
      setOpen(false);
      toast.success(`Deleted ${name}`);
      onDeleted?.();
    } catch (error) {
      setMessage(String(error));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <ShortcutButton
        label="Delete replay"
        keys={withShortcut ? [deleteKeyLabel()] : undefined}
        variant="secondary"
        size={size}
        onClick={(event) => {
          event.stopPropagation();
          setOpen(true);
        }}
      >
        <Trash2Icon />
      </ShortcutButton>
      <AlertDialog
        open={open}
        onOpenChange={(next) => {
          setOpen(next);
          if (!next) setMessage(null);
        }}
      >
        <AlertDialogContent onClick={(event) => event.stopPropagation()}>
          <AlertDialogHeader>
            <AlertDialogTitle>Delete replay?</AlertDialogTitle>
            <AlertDialogDescription>
              This permanently deletes "{name}" ({replayFileName(path)}) from disk. This can't be undone.
            </AlertDialogDescription>
          </AlertDialogHeader>
          {message ? <p className="text-sm text-destructive">{message}</p> : null}
          <AlertDialogFooter>
            <AlertDialogCancel disabled={busy}>Cancel</AlertDialogCancel>
            <AlertDialogAction disabled={busy} onClick={() => void confirm()}>
              {busy ? "Deleting..." : "Delete"}
            </AlertDialogAction>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>
    </>
  );
}
