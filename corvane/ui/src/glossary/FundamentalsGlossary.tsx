import { ArrowDownIcon, ArrowUpIcon, EqualIcon } from "lucide-react";
import type { Fundamental } from "../rating/fundamentals";
import { fundamentalFieldRows, fundamentalRatingText, FUNDAMENTALS, modeList } from "./model";
import { Card, GlossarySection, NamedIcon } from "./parts";

function DirectionIcon({ direction }: { direction: Fundamental["fields"][number]["direction"] }) {
  const label = direction ?? "comparison only";
  const Icon = direction === "higherIsBetter" ? ArrowUpIcon : direction === "lowerIsBetter" ? ArrowDownIcon : EqualIcon;
  return (
    <span role="img" aria-label={label} title={label} className="mt-0.5 inline-flex">
      <Icon aria-hidden className="size-3.5 text-muted-foreground" />
    </span>
  );
}

export function FundamentalCard({ fundamental }: { fundamental: Fundamental }) {
  return (
    <Card
      title={
        <>
          <NamedIcon name={fundamental.icon} className="text-purple-500" />
          {fundamental.label}
        </>
      }
      description={fundamental.claim}
    >
      <dl data-fundamental={fundamental.id} className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
        <dt className="text-muted-foreground">Modes</dt>
        <dd data-modes>{modeList(fundamental.modes)}</dd>
        <dt className="text-muted-foreground">Rating</dt>
        <dd data-rating>{fundamentalRatingText(fundamental)}</dd>
      </dl>
      <ul className="flex flex-col gap-1 text-sm">
        {fundamentalFieldRows(fundamental).map((row) => (
          <li key={row.ref} data-ref={row.ref} className="flex items-start gap-2">
            <DirectionIcon direction={row.direction} />
            <span className="min-w-0 flex-1">
              {row.label}
              <span className="text-muted-foreground/70"> · {row.groupLabel}</span>
            </span>
            <span className="mt-0.5 text-[10px] tracking-wide text-muted-foreground/70 uppercase">{row.kind}</span>
          </li>
        ))}
      </ul>
    </Card>
  );
}

export function FundamentalsGlossary() {
  return (
    <GlossarySection
      title="Fundamentals"
      description="One thing competitive play asks you to master: challenge for the ball, keep boost, stay goal-side. Which metrics belong to a fundamental is our call; which way is better is not, since a metric only counts toward a rating once the cross-rank win signal has measured a direction for it. Each fundamental takes an equal share of its rating category, split over the metrics the team size can measure."
    >
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 xl:grid-cols-4">
        {FUNDAMENTALS.map((fundamental) => (
          <FundamentalCard key={fundamental.id} fundamental={fundamental} />
        ))}
      </div>
    </GlossarySection>
  );
}
