import { PlaceholderPage } from "../components/display";

export function OverviewPage() {
  return <PlaceholderPage title="Overview" />;
}
