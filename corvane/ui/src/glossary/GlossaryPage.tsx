import { useEffect, useRef, type ComponentType } from "react";
import { useNavigate, useSearch } from "@tanstack/react-router";
import { ChartColumnIcon, DatabaseIcon, DivideIcon, GraduationCapIcon, CrosshairIcon, StarIcon, UserIcon, type LucideIcon } from "lucide-react";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../components/ui/tabs";
import { validateGlossarySearch } from "../lib/search";
import { GlossaryTabs, useSettingsStore, type GlossaryTab } from "../stores/settings";
import { DatasetsGlossary } from "./DatasetsGlossary";
import { FundamentalsGlossary } from "./FundamentalsGlossary";
import { MetricsGlossary } from "./MetricsGlossary";
import { RatingMethod } from "./RatingMethod";
import { AgencyGlossary, ImpactGlossary, NormalizationGlossary } from "./TermGlossaries";

export const GlossaryTabDetails: Readonly<Record<GlossaryTab, { label: string; icon: LucideIcon; content: ComponentType }>> = {
  metrics: { label: "Metrics", icon: ChartColumnIcon, content: MetricsGlossary },
  rating: { label: "Rating", icon: StarIcon, content: RatingMethod },
  fundamentals: { label: "Fundamentals", icon: GraduationCapIcon, content: FundamentalsGlossary },
  impact: { label: "Impact", icon: CrosshairIcon, content: ImpactGlossary },
  agency: { label: "Agency", icon: UserIcon, content: AgencyGlossary },
  normalization: { label: "Normalization", icon: DivideIcon, content: NormalizationGlossary },
  datasets: { label: "Datasets", icon: DatabaseIcon, content: DatasetsGlossary },
};

const isGlossaryTab = (value: string): value is GlossaryTab => (GlossaryTabs as readonly string[]).includes(value);

// The glossary with its tab given: the page below wires it to the address
// and the settings.
export function GlossaryView({ tab, onTabChange }: { tab: GlossaryTab; onTabChange: (tab: GlossaryTab) => void }) {
  const Content = GlossaryTabDetails[tab].content;
  // A press and the focus it brings both report the choice; act on it once.
  const chosen = useRef(tab);
  useEffect(() => {
    chosen.current = tab;
  }, [tab]);
  return (
    <div className="flex flex-col gap-6" data-shot={`glossary-${tab}`}>
      <header className="flex flex-col gap-1">
        <h1 className="text-2xl font-bold tracking-tight">Glossary</h1>
        <p className="text-sm text-muted-foreground">Every term, metric and definition Corvane uses, straight from the source.</p>
      </header>
      <Tabs
        value={tab}
        onValueChange={(value) => {
          if (!isGlossaryTab(value) || value === chosen.current) return;
          chosen.current = value;
          onTabChange(value);
        }}
      >
        <TabsList className="h-auto w-full justify-start gap-1 overflow-x-auto border-b border-border bg-transparent p-0">
          {GlossaryTabs.map((key) => {
            const { label, icon: Icon } = GlossaryTabDetails[key];
            return (
              <TabsTrigger
                key={key}
                value={key}
                className="-mb-px rounded-none border-b-2 border-transparent px-3 py-2 data-[state=active]:border-foreground data-[state=active]:bg-transparent"
              >
                <Icon aria-hidden className="size-4" />
                {label}
              </TabsTrigger>
            );
          })}
        </TabsList>
        {/* Only the open tab is mounted, so its own state starts afresh. */}
        <TabsContent key={tab} value={tab} className="pt-6">
          <Content />
        </TabsContent>
      </Tabs>
    </div>
  );
}

// The open tab is the address's `tab`, else the saved one. Choosing a tab
// saves it and replaces the address without a new history entry; a tab that
// only came in through the address is not saved.
export function GlossaryPage() {
  const search: Record<string, unknown> = useSearch({ from: "/glossary" });
  const saved = useSettingsStore((state) => state.glossaryTab);
  const save = useSettingsStore((state) => state.setGlossaryTab);
  const navigate = useNavigate();
  // The router hands the raw address's members through beside the checked
  // ones, so the tab is checked here again.
  const tab = validateGlossarySearch(search).tab ?? saved;
  return (
    <GlossaryView
      tab={tab}
      onTabChange={(next) => {
        save(next);
        void navigate({ to: "/glossary", search: { tab: next }, replace: true });
      }}
    />
  );
}
