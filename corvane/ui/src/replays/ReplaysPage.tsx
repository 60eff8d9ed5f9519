import { PlaceholderPage } from "../components/display";

export function ReplaysPage() {
  return <PlaceholderPage title="Replays" />;
}
