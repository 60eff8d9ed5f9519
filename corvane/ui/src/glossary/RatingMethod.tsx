import type { ReactNode } from "react";
import { FundamentalPill } from "../components/pills";
import { RATING_CATEGORY_DEFINITIONS, type RatingCategory } from "../rating/engine";
import { displayRating, RATING_SCALE_SENTENCE, RATING_TIERS, tierRangeLabel } from "../rating/tiers";
import { fundamentalById } from "../rating/fundamentals";
import { MIN_JUDGED_SECONDS } from "../rating/judgeable";
import { referenceSampleText } from "../rating/reference";
import { formatClock } from "../lib/format";
import { PaletteColours } from "../rating/generated/palette";
import { explicitInputs, modeWeights, ratesTeams } from "./model";
import { Card, GlossarySection, NamedIcon } from "./parts";

const RATING_STEP = 0.15;
const average = displayRating(1);
const step = displayRating(RATING_STEP);
const clock = (seconds: number) => formatClock(seconds, "clock");

const MethodSteps: ReadonlyArray<{ title: string; body: ReactNode }> = [
  { title: "Normalize", body: "Every metric becomes a rate first (per minute, per event, or a share of the match) so game length does not skew it." },
  {
    title: "Score against the baseline",
    body: "The rate becomes a z-score: how many standard deviations from the baseline mean you played it, with the spread taken from the baseline's 10th–90th percentile.",
  },
  { title: "Combine into categories", body: "A category is the weighted mean of its metrics' z-scores, drawn from the fundamentals it names." },
  {
    title: "Calibrate",
    body: `Each composite is re-standardised against the same baseline players, measured per team size; without it every rating would bunch up near ${average}.`,
  },
  { title: "Map onto the scale", body: `Rating = ${average} + ${step} × z, which pins the average baseline player at exactly ${average}.` },
];

// A tier's tone is a palette name, or the page's foreground colour.
function toneColour(tone: string): string {
  return PaletteColours[tone] ?? "var(--foreground)";
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <>
      <dt className="text-muted-foreground">{label}</dt>
      <dd className="flex flex-wrap items-center gap-1">{children}</dd>
    </>
  );
}

export function CategoryCard({ category }: { category: RatingCategory }) {
  const fundamentals = category.principles.flatMap((id) => {
    const fundamental = fundamentalById(id);
    return fundamental ? [fundamental] : [];
  });
  return (
    <Card
      title={
        <>
          <NamedIcon name={category.icon} />
          {category.label}
        </>
      }
      description={category.blurb}
    >
      <dl data-category={category.id} className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-2 text-sm">
        <Row label="Weight">
          <span data-weights>
            {modeWeights(category).map((part, index) => (
              <span key={part.mode}>
                {index > 0 ? ", " : ""}
                {part.label} <span className="text-muted-foreground">{part.weight}</span>
              </span>
            ))}
          </span>
        </Row>
        <Row label="Rated for">{ratesTeams(category) ? "Players and teams" : "Players only"}</Row>
        {fundamentals.length > 0 ? (
          <Row label="Fundamentals">
            {fundamentals.map((fundamental) => (
              <FundamentalPill key={fundamental.id} fundamental={fundamental} />
            ))}
          </Row>
        ) : null}
        {explicitInputs(category).map((inputs) => (
          <Row key={inputs.title} label={inputs.title}>
            {inputs.text}
          </Row>
        ))}
      </dl>
    </Card>
  );
}

export function RatingMethod() {
  return (
    <div className="flex flex-col gap-10">
      <GlossarySection
        title="Rating scale"
        description={`${RATING_SCALE_SENTENCE} You are measured against that sample (${referenceSampleText()}), not against your own rank.`}
      >
        <div className="cut-panel w-fit max-w-full divide-y divide-border">
          {RATING_TIERS.map((tier, index) => (
            <div key={tier.label} data-tier={tier.label} className="grid grid-cols-[4rem_8rem_1fr] items-baseline gap-4 px-5 py-3 text-sm">
              <span className="text-muted-foreground tabular-nums">{tierRangeLabel(index)}</span>
              <span className="font-semibold" style={{ color: toneColour(tier.tone) }}>
                {tier.label}
              </span>
              <span>{tier.description}</span>
            </div>
          ))}
        </div>
      </GlossarySection>

      <GlossarySection
        title="How a rating is calculated"
        description={`Almost nothing is weighted by hand: only the scoreline metrics, plus a weight of 0 where a metric can't mean anything (assists in 1v1). Not rated at all: a replay with under ${clock(MIN_JUDGED_SECONDS)} of play or with one side missing, and a player tracked for under half the match.`}
      >
        <ol className="cut-panel flex max-w-3xl flex-col gap-4 p-5">
          {MethodSteps.map((methodStep, index) => (
            <li key={methodStep.title} className="flex gap-3">
              <span className="w-5 shrink-0 font-semibold text-sky-500 tabular-nums">{index + 1}</span>
              <div className="flex flex-col gap-0.5">
                <span className="font-semibold">{methodStep.title}</span>
                <span className="text-sm text-muted-foreground">{methodStep.body}</span>
              </div>
            </li>
          ))}
        </ol>
      </GlossarySection>

      <GlossarySection
        title="Rating categories"
        description="The overall rating is a weighted mean of these categories. Each category scores the metrics of the fundamentals it names, plus any inputs listed separately. Teams are rated on every category except Impact: a team's goals are its scoreline, so scoring them would make the team rating restate the result."
      >
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-4">
          {RATING_CATEGORY_DEFINITIONS.map((category) => (
            <CategoryCard key={category.id} category={category} />
          ))}
        </div>
      </GlossarySection>
    </div>
  );
}
