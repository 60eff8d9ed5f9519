import { useMemo } from "react";
import { ImpactPill, ReasonPill } from "../components/pills";
import { AgencyStyles, NormalizationClasses, type Agency, type NormClass } from "../rating/catalogue";
import { MODE_LABELS } from "../rating/payload";
import { IMPACT_ORDER, ImpactThresholds, ImpactTiers, NotJudgedReasons } from "../rating/reference";
import { agencyOf, catalogueFieldList, countBy, impactCoverage, impactTierCounts, normClassOf, reasonCounts, ReasonOrder } from "./model";
import { AgencyPill, DefinitionList, GlossarySection, type DefinitionRow } from "./parts";

// The Impact, Agency and Normalization tabs: one definition list each, with
// the number of catalogue fields behind every term.

const metricsCount = (count: number) => `${count.toLocaleString()} metrics`;

export function ImpactGlossary() {
  const rows = useMemo((): DefinitionRow[] => {
    const entries = catalogueFieldList();
    const tiers = impactTierCounts(entries);
    const reasons = reasonCounts(entries);
    const coverage = impactCoverage(entries);
    return [
      ...IMPACT_ORDER.map((tier) => ({
        key: tier,
        badge: <ImpactPill tier={tier} hideTooltip />,
        title: ImpactTiers[tier].label,
        body: ImpactTiers[tier].blurb,
        detail: `|r| ≥ ${String(ImpactThresholds[tier])} · ${metricsCount(tiers[tier])}`,
      })),
      ...ReasonOrder.map((reason) => ({
        key: reason,
        badge: <ReasonPill reason={reason} hideTooltip />,
        title: NotJudgedReasons[reason].label,
        body: NotJudgedReasons[reason].blurb,
        detail: metricsCount(reasons[reason]),
      })),
      {
        key: "coverage",
        title: "Coverage",
        body: (
          <span className="flex flex-col gap-0.5">
            {coverage.map((mode) => (
              <span key={mode.mode} data-coverage={mode.mode}>
                {MODE_LABELS[mode.mode]}{" "}
                <span className="text-muted-foreground">
                  {mode.judged.toLocaleString()} of {mode.judgeable.toLocaleString()} judgeable metrics
                </span>
              </span>
            ))}
          </span>
        ),
      },
    ];
  }, []);
  return (
    <GlossarySection
      title="Impact"
      description="How strongly a metric moves with actually winning, measured on the win-signal replays rather than against the reference. Only own and team actions can earn a tier; a metric without one carries a dashed pill naming why, and is still worth reading, it just doesn't decide matches on its own."
    >
      <DefinitionList label="Impact" rows={rows} />
    </GlossarySection>
  );
}

export function AgencyGlossary() {
  const rows = useMemo((): DefinitionRow[] => {
    const agencies = Object.keys(AgencyStyles) as Agency[];
    const counts = countBy(catalogueFieldList(), agencies, agencyOf);
    return agencies.map((agency) => ({
      key: agency,
      badge: <AgencyPill agency={agency} />,
      title: AgencyStyles[agency].label,
      body: AgencyStyles[agency].blurb,
      detail: metricsCount(counts[agency]),
    }));
  }, []);
  return (
    <GlossarySection
      title="Agency"
      description="Whose action a metric measures, since winning correlates with the opponent's mirror of a stat just as strongly. Only own and team actions can earn an impact tier or count toward a rating; the rest is shown for context."
    >
      <DefinitionList label="Agency" rows={rows} />
    </GlossarySection>
  );
}

export function NormalizationGlossary() {
  const rows = useMemo((): DefinitionRow[] => {
    const classes = Object.keys(NormalizationClasses) as NormClass[];
    const counts = countBy(catalogueFieldList(), classes, normClassOf);
    return classes.map((normClass) => ({
      key: normClass,
      title: NormalizationClasses[normClass].label,
      body: NormalizationClasses[normClass].blurb,
      detail: metricsCount(counts[normClass]),
    }));
  }, []);
  return (
    <GlossarySection
      title="Normalization"
      description="What a raw per-match number is divided by before it is compared against the baseline, so comparisons measure play rather than game length: boost per minute, kickoff win rate, share of the match behind the ball."
    >
      <DefinitionList label="Normalization" rows={rows} />
    </GlossarySection>
  );
}
