import type { ReactNode } from "react";
import { DatabaseIcon, TrophyIcon } from "lucide-react";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../components/ui/tabs";
import { MODES, MODE_LABELS, type Mode } from "../rating/payload";
import {
  corpusDescription, corpusMeta, DatasetSummary, datasetMode, rankAbbreviation, referenceSampleText, topThree, WinCorrelations,
  type CorpusDescription, type DatasetSummaryRecord, type WinCorrelationsTable,
} from "../rating/reference";
import { datasetDate, playersText, rankListText } from "./model";
import { Card, GlossarySection } from "./parts";

// The tables the Datasets tab reads; tests hand in their own.
export interface DatasetSources {
  summary: DatasetSummaryRecord;
  correlations: WinCorrelationsTable;
  corpus: CorpusDescription | null;
}

export const ShippedSources: DatasetSources = {
  summary: DatasetSummary,
  correlations: WinCorrelations,
  corpus: corpusDescription(WinCorrelations),
};

const count = (value: number) => value.toLocaleString();

// The win signal's rank span: first and last rank, or none when the corpus
// names no ranks.
function rankSpan(corpus: CorpusDescription | null): { first: string; last: string; ranks: number } | null {
  if (!corpus || corpus.ranks.length === 0) return null;
  return { first: corpus.ranks[0]!, last: corpus.ranks[corpus.ranks.length - 1]!, ranks: corpus.ranks.length };
}

export function baselineRows(mode: Mode, summary: DatasetSummaryRecord): Array<[string, string]> {
  const details = datasetMode(mode, summary);
  if (!details) return [["Status", `No reference sample for ${MODE_LABELS[mode]} yet.`]];
  const ranks = rankListText(topThree(details.rankDistribution));
  return [
    ["Date range", `${datasetDate(details.dateRange.oldest)} – ${datasetDate(details.dateRange.newest)}`],
    ["Replays", `${count(details.replays)} ${mode} replays`],
    ["Ranked / private", `${count(details.ranked)} / ${count(details.private)}`],
    ["Ranks", ranks === "" ? "none" : ranks],
    ["Players", playersText(details.topPlayers, details.uniquePlayerCount)],
  ];
}

export function winSignalRows(mode: Mode, correlations: WinCorrelationsTable, corpus: CorpusDescription | null): Array<[string, string]> {
  const replays = corpusMeta(correlations).modes[mode]?.linesRead ?? 0;
  const span = rankSpan(corpus);
  return [
    ...(corpus ? [["Date range", `${datasetDate(corpus.from)} – ${datasetDate(corpus.to)}`] as [string, string]] : []),
    ["Replays", `${count(replays)} ${mode} replays`],
    ...(span
      ? [["Ranks", `${rankAbbreviation(span.first)} to ${rankAbbreviation(span.last)}, ${count(Math.round(replays / span.ranks))} per rank`] as [string, string]]
      : []),
  ];
}

function TitledList({ title, rows }: { title: string; rows: ReadonlyArray<[string, string]> }) {
  return (
    <div className="flex flex-col gap-2">
      <h4 className="text-sm font-semibold">{title}</h4>
      <dl className="flex flex-col gap-1.5 text-sm">
        {rows.map(([label, value]) => (
          <div key={label} className="flex gap-3">
            <dt className="w-32 shrink-0 text-muted-foreground">{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}

export function DatasetModeDetails({ mode, sources = ShippedSources }: { mode: Mode; sources?: DatasetSources }) {
  return (
    <div data-mode={mode} className="grid grid-cols-1 gap-6 xl:grid-cols-2">
      <TitledList title="Reference sample" rows={baselineRows(mode, sources.summary)} />
      <TitledList title={winSignalTitle(sources.corpus)} rows={winSignalRows(mode, sources.correlations, sources.corpus)} />
    </div>
  );
}

// "Cross-rank" only when the win signal's replays carry ranks.
const winSignalTitle = (corpus: CorpusDescription | null) => (rankSpan(corpus) ? "Cross-rank win signal" : "Win signal");

export function DatasetsGlossary({ sources = ShippedSources }: { sources?: DatasetSources }) {
  const span = rankSpan(sources.corpus);
  const bold = (text: ReactNode) => <strong className="font-semibold text-foreground">{text}</strong>;
  return (
    <GlossarySection
      title="Datasets"
      description="Two separate sets of replays sit behind every number: one decides what you are measured against, the other decides what counts and which way is better."
    >
      <div className="grid grid-cols-1 gap-4 xl:grid-cols-2">
        <Card
          title={
            <>
              <DatabaseIcon aria-hidden className="size-4 text-sky-500" /> Reference sample
            </>
          }
          description="What you are measured against."
        >
          <p data-baseline className="text-sm text-muted-foreground">
            {bold(referenceSampleText(sources.summary))}. Every metric's baseline is the {bold("median")} of that set, with the 25th–75th
            percentile drawn as the normal range on charts; ratings, percentiles and flaws say how a game compares with it, and no more.
            
          </p>
          <p className="text-sm text-muted-foreground">
            {bold("Flaws")} and {bold("Strengths")} dashboards pick themselves from the wider 10th–90th percentile: every metric where you landed
            clearly outside the reference's normal range, on the bad or the good side.
          </p>
        </Card>
        <Card
          title={
            <>
              <TrophyIcon aria-hidden className="size-4 text-amber-500" /> {winSignalTitle(sources.corpus)}
            </>
          }
          description="What counts, and which way is better."
        >
          <p data-win-signal className="text-sm text-muted-foreground">
            {bold(count(corpusMeta(sources.correlations).totals.linesRead))} {span ? "ranked " : ""}replays
            {span ? ` spanning ${span.first} to ${span.last}` : ""}. It never moves the reference; it measures which metrics go with winning.
          </p>
          <p className="text-sm text-muted-foreground">That decides each metric's impact tier, which direction is better, and whether it may count toward a rating.</p>
        </Card>
      </div>
      <Card>
        <Tabs defaultValue="1v1">
          <TabsList className="h-auto gap-4 bg-transparent p-0">
            {MODES.map((mode) => (
              <TabsTrigger
                key={mode}
                value={mode}
                className="border-b-2 border-transparent px-1 pb-1.5 data-[state=active]:border-foreground data-[state=active]:bg-transparent"
              >
                {MODE_LABELS[mode]}
              </TabsTrigger>
            ))}
          </TabsList>
          {MODES.map((mode) => (
            <TabsContent key={mode} value={mode} className="pt-4">
              <DatasetModeDetails mode={mode} sources={sources} />
            </TabsContent>
          ))}
        </Tabs>
      </Card>
    </GlossarySection>
  );
}
