import { groupsFor, siblingStats, subjectForPlayer, subjectStats } from "../rating/catalogue";
import { fundamentalPolarity, normalizedValue } from "../rating/engine";
import { isJudged } from "../rating/judgeable";
import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import { impactOf, referenceBand, sortByImpact, type ImpactTier } from "../rating/reference";
import { addressEntry, type WidgetEntry } from "./widgets";

// The viewer's flaws or strengths in a replay: the judged stats of the
// viewer (player scope) or the viewer's team (team scope) that fall outside
// the reference range of the mode, strictly below p10 or above p90 on the
// bad or good side, ordered by impact. A replay or viewer too short or too
// partial to judge has none.
export function findOutliers(metrics: MetricsPayload | null, scope: "team" | "player", mode: Mode | null, viewerKey: string | null, kind: "flaws" | "strengths"): WidgetEntry[] {
  if (!metrics || !viewerKey) return [];
  const subject = subjectForPlayer(metrics, scope, viewerKey);
  if (!subject || !isJudged(metrics, subject)) return [];
  const context = { durationSeconds: metrics.duration_seconds, siblings: siblingStats(metrics, subject) };
  const found: Array<{ statId: string; fieldKey: string; impact?: ImpactTier }> = [];
  for (const group of groupsFor(scope)) {
    const record = subjectStats(metrics, group.id, subject) ?? {};
    for (const field of group.fields) {
      const band = referenceBand(mode, scope, group.id, field.key);
      if (!band) continue;
      const value = normalizedValue(scope, group.id, field.key, record, context);
      if (value === null) continue;
      const polarity = fundamentalPolarity(scope, group.id, field.key, field.agency, mode);
      if (polarity === "neutral") continue;
      const low = value < band.p10;
      const high = value > band.p90;
      const bad = polarity === "higherIsBetter" ? low : high;
      const good = polarity === "higherIsBetter" ? high : low;
      if (kind === "flaws" ? bad : good) {
        const impact = impactOf(scope, group.id, field.key, mode);
        found.push({ statId: group.id, fieldKey: field.key, ...(impact ? { impact } : {}) });
      }
    }
  }
  return sortByImpact(found).map((outlier) => addressEntry(outlier.statId, outlier.fieldKey));
}
