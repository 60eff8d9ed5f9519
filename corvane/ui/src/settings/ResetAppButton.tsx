import { useState } from "react";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
  AlertDialogTrigger,
} from "../components/ui/alert-dialog";
import { Button } from "../components/ui/button";
import { errorText } from "./errorText";
import { resetApp } from "./reset";

export function ResetAppButton({ reset = resetApp }: { reset?: () => Promise<void> }) {
  const [open, setOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async () => {
    setBusy(true);
    setError(null);
    try {
      await reset();
    } catch (failure) {
      setError(errorText(failure));
      setBusy(false);
    }
  };
  return (
    <AlertDialog
      open={open}
      onOpenChange={(next) => {
        if (busy) return;
        setOpen(next);
        if (!next) setError(null);
      }}
    >
      <AlertDialogTrigger asChild>
        <Button variant="destructive" size="sm">
          Reset
        </Button>
      </AlertDialogTrigger>
      <AlertDialogContent data-shot="reset-dialog">
        <AlertDialogHeader>
          <AlertDialogTitle>Reset Corvane?</AlertDialogTitle>
          <AlertDialogDescription>
            This clears the metrics cache, every computed rating and all your settings (who you are, theme, dashboards, replay folder), then
            restarts the app. Your replay files are not touched. This can't be undone.
          </AlertDialogDescription>
        </AlertDialogHeader>
        {error !== null ? <p className="text-sm break-words text-destructive">{error}</p> : null}
        <AlertDialogFooter>
          <AlertDialogCancel disabled={busy}>Cancel</AlertDialogCancel>
          <AlertDialogAction disabled={busy} onClick={() => void run()}>
            {busy ? "Resetting..." : "Reset everything"}
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}
