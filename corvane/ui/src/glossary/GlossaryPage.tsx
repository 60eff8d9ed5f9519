import { PlaceholderPage } from "../components/display";

export function GlossaryPage() {
  return <PlaceholderPage title="Glossary" />;
}
