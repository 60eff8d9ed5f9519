// Opening a replay's detail page from anywhere: the router installs how.
type OpenReplay = (path: string, view?: "rating" | "stats") => void;

let open: OpenReplay = () => {};

export function installReplayOpener(next: OpenReplay): void {
  open = next;
}

export function openReplay(path: string, view?: "rating" | "stats"): void {
  open(path, view);
}
