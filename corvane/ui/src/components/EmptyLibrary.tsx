import type { ReactNode } from "react";

// (Shared display pieces: being built.)
export function NoReplaysMessage({ importHint }: { importHint: ReactNode }) {
  return <p>No replays found. {importHint}</p>;
}

export function EmptyLibraryCard() {
  return <NoReplaysMessage importHint="import a .replay file on the Replays page" />;
}
