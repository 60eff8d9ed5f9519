// The shared display pieces side by side, for the browser checks' screenshots.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { LightbulbIcon, ShieldAlertIcon, TrophyIcon } from "lucide-react";
import "./gallery.css";
import { EmptyLibraryCard } from "../../src/components/EmptyLibrary";
import { CardFooterLink, InsightCard, InsightCardPlaceholder, InsightMessageCard } from "../../src/components/InsightCard";
import { FundamentalPill, FundamentalTitle, ImpactPill, ReasonPill } from "../../src/components/pills";
import { RatingBadge } from "../../src/components/RatingBadge";
import { playerColours, ViewerSwatch } from "../../src/components/colours";
import { TooltipProvider } from "../../src/components/ui/tooltip";
import { followSystemTheme, readStoredTheme } from "../../src/lib/theme";
import { FUNDAMENTALS } from "../../src/rating/fundamentals";
import { NotJudgedReasons, type NotJudgedReason } from "../../src/rating/reference";

followSystemTheme();
const theme = readStoredTheme() === "dark" ? "dark" : "light";

const TierRatings = [1.4, 1.2, 1.0, 0.9, 0.75, 0.5];
const players = [0, 1, 0, 1, 0, 1, 0, 0, 0].map((team, i) => ({ player_id: { Steam: String(i + 1) }, name: `P${i + 1}`, team }));

function Gallery() {
  const colours = [...playerColours(players, theme)];
  return (
    <div className="flex flex-col gap-6 p-6">
      <section className="cut-panel flex flex-wrap items-center gap-6 p-5" data-shot="badges">
        {TierRatings.map((rating) => (
          <RatingBadge key={rating} rating={rating} size="lg" />
        ))}
        <RatingBadge rating={1.2} lowConfidence size="lg" />
        <RatingBadge rating={null} size="lg" />
        {TierRatings.map((rating) => (
          <RatingBadge key={`sm-${rating}`} rating={rating} hideStar size="sm" />
        ))}
      </section>
      <section className="cut-panel flex flex-col gap-3 p-5" data-shot="pills">
        <div className="flex flex-wrap gap-2">
          <ImpactPill tier="high" />
          <ImpactPill tier="medium" />
          <ImpactPill tier="low" />
          {(Object.keys(NotJudgedReasons) as NotJudgedReason[]).map((reason) => (
            <ReasonPill key={reason} reason={reason} />
          ))}
        </div>
        <div className="flex flex-wrap gap-2">
          {FUNDAMENTALS.map((fundamental) => (
            <FundamentalPill key={fundamental.id} fundamental={fundamental} />
          ))}
        </div>
        <FundamentalTitle fundamentalId="lastManDiscipline" name="Last Man">
          <ImpactPill tier="high" hideTooltip />
        </FundamentalTitle>
      </section>
      <section className="cut-panel flex flex-wrap items-center gap-3 p-5" data-shot="colours">
        {colours.map(([key, colour], i) => (
          <span key={key} className="flex items-center gap-1 text-xs">
            {i === 0 ? <ViewerSwatch colour={colour} /> : <span className="inline-block size-3" style={{ background: colour }} />}
            {key}
          </span>
        ))}
      </section>
      <section className="grid grid-cols-3 gap-4" data-shot="insight-cards">
        <InsightCardPlaceholder />
        <InsightCard label="Strength" icon={<TrophyIcon />} tone="positive" subtitle="See all 2 strengths" onOpen={() => {}} footer={<CardFooterLink onClick={() => {}}>Open the game</CardFooterLink>}>
          <p className="text-lg font-bold">Boost discipline</p>
        </InsightCard>
        <InsightMessageCard label="Flaw" icon={<ShieldAlertIcon />} tone="negative" message="Nothing stood out this game." />
        <InsightMessageCard label="Tip" icon={<LightbulbIcon />} tone="info" message="Compute advanced stats to see more." />
      </section>
      <EmptyLibraryCard />
    </div>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <TooltipProvider>
      <Gallery />
    </TooltipProvider>
  </StrictMode>,
);
