import { useState } from "react";
import { EmptyLibraryCard } from "../components/EmptyLibrary";
import { MODES, type Mode } from "../rating/payload";
import { defaultRatingMode } from "../rating/summaries";
import { FundamentalBreakdownCard } from "./FundamentalBreakdownCard";
import { ComputedReplaysCard, ModeRatingCard } from "./ModeCards";
import { useRatingPageData } from "./playerGames";
import { RatingInsightCards } from "./RatingInsightCards";
import { RatingTrendCard, StandoutGamesCard } from "./TrendCards";

// How the chosen player rates over time in each mode, from the rating index.
export function RatingPage() {
  const { userKey, rated, modeRatings, hasSummaries } = useRatingPageData();
  const [selectedMode, setSelectedMode] = useState<Mode | null>(null);
  const [expandedId, setExpandedId] = useState<string | null>(null);
  if (!hasSummaries) return <EmptyLibraryCard />;
  const mode = selectedMode ?? defaultRatingMode(rated ?? [], modeRatings);

  const openFundamental = (id: string) => {
    setExpandedId(id);
    requestAnimationFrame(() => document.getElementById(`fundamental-${id}`)?.scrollIntoView({ behavior: "smooth", block: "start" }));
  };

  return (
    <div className="space-y-4" data-testid="rating-page">
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-4" data-shot="rating-cards">
        <ComputedReplaysCard userKey={userKey} modeRatings={modeRatings} />
        {MODES.map((m) => (
          <ModeRatingCard key={m} mode={m} userKey={userKey} modeRatings={modeRatings} rated={rated} selectedMode={mode} onSelect={setSelectedMode} />
        ))}
      </div>
      <div className="grid grid-cols-1 gap-4 xl:grid-cols-3">
        <div className="xl:col-span-2" data-shot="rating-trend">
          <RatingTrendCard rated={rated} mode={mode} />
        </div>
        <StandoutGamesCard rated={rated} mode={mode} />
      </div>
      <RatingInsightCards rated={rated} mode={mode} onOpenFundamental={openFundamental} />
      <FundamentalBreakdownCard rated={rated} mode={mode} expandedId={expandedId} onToggle={(id) => setExpandedId((open) => (open === id ? null : id))} />
    </div>
  );
}
