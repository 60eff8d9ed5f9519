// What the glossary shows, computed from the tables the rest of the interface
// rates with: the stat catalogue, the win correlations, the fundamentals, the
// rating categories and the dataset summary. Nothing here is typed twice, so
// the page always matches the running rules.

import { findField, groupsFor, isJudgeable, parseMetricRef, type Agency, type NormClass, type StatField, type StatGroup } from "../rating/catalogue";
import { RATING_CATEGORY_DEFINITIONS, type RatingCategory } from "../rating/engine";
import { FUNDAMENTALS, type Fundamental } from "../rating/fundamentals";
import { MODES, MODE_LABELS, type Kind, type Mode } from "../rating/payload";
import {
  compareRanks, impactOf, IMPACT_ORDER, notJudgedReason, NotJudgedReasons, rankAbbreviation, WinCorrelations,
  type ImpactTier, type NotJudgedReason, type WinCorrelationsTable,
} from "../rating/reference";

export const GlossaryKinds: readonly Kind[] = ["team", "player"];

// One field of the catalogue with the group and kind it belongs to.
export interface CatalogueEntry {
  kind: Kind;
  group: StatGroup;
  field: StatField;
}

// Every field of every team group, then of every player group.
export function catalogueFieldList(groups: readonly StatGroup[] = [...groupsFor("team"), ...groupsFor("player")]): CatalogueEntry[] {
  return groups.flatMap((group) => group.fields.map((field) => ({ kind: group.kind, group, field })));
}

// --- metrics search ---------------------------------------------------------

export function searchQuery(text: string): string {
  return text.trim().toLowerCase();
}

export interface GroupMatch {
  group: StatGroup;
  fields: readonly StatField[];
}

// The groups with at least one field that matches the query, each with its
// matching fields; a query found in the group's label keeps every field.
export function matchingGroups(groups: readonly StatGroup[], query: string): GroupMatch[] {
  return groups.flatMap((group) => {
    const fields =
      query === ""
        ? group.fields
        : group.fields.filter(
            (field) =>
              group.label.toLowerCase().includes(query) ||
              field.label.toLowerCase().includes(query) ||
              field.key.includes(query) ||
              field.description.toLowerCase().includes(query),
          );
    return fields.length === 0 ? [] : [{ group, fields }];
  });
}

// The modules the user closed while a search was shown, under that search.
export interface ClosedDuringSearch {
  query: string;
  ids: readonly string[];
}

export interface OpenModules {
  // The user's own choice, used when there is no search.
  chosen: readonly string[];
  closed: ClosedDuringSearch | null;
}

export const NoOpenModules: OpenModules = { chosen: [], closed: null };

// Without a search the open modules are the user's; with one, every shown
// module is open except those closed under this very search.
export function openModuleIds(shown: readonly string[], query: string, state: OpenModules): string[] {
  if (query === "") return shown.filter((id) => state.chosen.includes(id));
  const closed = state.closed?.query === query ? state.closed.ids : [];
  return shown.filter((id) => !closed.includes(id));
}

// The state after the accordion reports its new open modules.
export function toggleModules(shown: readonly string[], query: string, open: readonly string[], state: OpenModules): OpenModules {
  if (query === "") return { ...state, chosen: [...open] };
  return { ...state, closed: { query, ids: shown.filter((id) => !open.includes(id)) } };
}

// --- impact, agency and normalisation counts -------------------------------

export function impactTierCounts(entries: readonly CatalogueEntry[], table: WinCorrelationsTable = WinCorrelations): Record<ImpactTier, number> {
  const counts = Object.fromEntries(IMPACT_ORDER.map((tier) => [tier, 0])) as Record<ImpactTier, number>;
  for (const { kind, group, field } of entries) {
    const tier = impactOf(kind, group.id, field.key, null, table);
    if (tier) counts[tier] += 1;
  }
  return counts;
}

export const ReasonOrder = Object.keys(NotJudgedReasons) as NotJudgedReason[];

export function reasonCounts(entries: readonly CatalogueEntry[], table: WinCorrelationsTable = WinCorrelations): Record<NotJudgedReason, number> {
  const counts = Object.fromEntries(ReasonOrder.map((reason) => [reason, 0])) as Record<NotJudgedReason, number>;
  for (const { kind, group, field } of entries) {
    const reason = notJudgedReason(kind, group.id, field, null, table);
    if (reason) counts[reason] += 1;
  }
  return counts;
}

export interface ModeCoverage {
  mode: Mode;
  judged: number;
  judgeable: number;
}

// Per mode, how many of the fields a tier can judge at all carry one.
export function impactCoverage(entries: readonly CatalogueEntry[], table: WinCorrelationsTable = WinCorrelations): ModeCoverage[] {
  const judgeable = entries.filter((entry) => isJudgeable(entry.field.agency));
  return MODES.map((mode) => ({
    mode,
    judged: judgeable.filter(({ kind, group, field }) => impactOf(kind, group.id, field.key, mode, table) !== undefined).length,
    judgeable: judgeable.length,
  }));
}

export function countBy<K extends string>(entries: readonly CatalogueEntry[], keys: readonly K[], keyOf: (field: StatField) => K): Record<K, number> {
  const counts = Object.fromEntries(keys.map((key) => [key, 0])) as Record<K, number>;
  for (const { field } of entries) {
    const key = keyOf(field);
    if (key in counts) counts[key] += 1;
  }
  return counts;
}

export const agencyOf = (field: StatField): Agency => field.agency;
export const normClassOf = (field: StatField): NormClass => field.norm.class;

// --- fundamentals -----------------------------------------------------------

export function modeList(modes: readonly Mode[] | undefined): string {
  return (modes && modes.length > 0 ? MODES.filter((mode) => modes.includes(mode)) : MODES).map((mode) => MODE_LABELS[mode]).join(", ");
}

// The rating categories that score a fundamental, or "Not scored".
export function fundamentalRatingText(fundamental: Fundamental, categories: readonly RatingCategory[] = RATING_CATEGORY_DEFINITIONS): string {
  const names = categories.filter((category) => category.principles.includes(fundamental.id)).map((category) => category.label);
  return names.length === 0 ? "Not scored" : names.join(", ");
}

export interface FundamentalFieldRow {
  ref: string;
  kind: string;
  direction: Fundamental["fields"][number]["direction"];
  label: string;
  groupLabel: string;
}

export function fundamentalFieldRows(fundamental: Fundamental): FundamentalFieldRow[] {
  return fundamental.fields.map(({ ref, direction }) => {
    const { kind, statId, fieldKey } = parseMetricRef(ref);
    const { def, field } = findField(kind, statId, fieldKey);
    return { ref, kind, direction, label: field?.label ?? fieldKey, groupLabel: def?.label ?? statId };
  });
}

export { FUNDAMENTALS };

// --- rating categories ------------------------------------------------------

export function modeWeights(category: Pick<RatingCategory, "modeWeight">): Array<{ mode: Mode; label: string; weight: string }> {
  return MODES.map((mode) => ({ mode, label: MODE_LABELS[mode], weight: `×${String(category.modeWeight[mode])}` }));
}

export function weightText(category: Pick<RatingCategory, "modeWeight">): string {
  return modeWeights(category).map((part) => `${part.label} ${part.weight}`).join(", ");
}

// Teams are rated on the categories that list team inputs of their own.
export function ratesTeams(category: Pick<RatingCategory, "teamInputs">): boolean {
  return category.teamInputs !== undefined;
}

// The category's explicit inputs per kind, team first, by field label.
export function explicitInputs(category: Pick<RatingCategory, "teamInputs" | "playerInputs">): Array<{ title: string; text: string }> {
  return GlossaryKinds.flatMap((kind) => {
    const inputs = (kind === "team" ? category.teamInputs : category.playerInputs) ?? [];
    if (inputs.length === 0) return [];
    const text = inputs
      .map((input) => findField(kind, input.statId, input.fieldKey).field?.label ?? `${input.statId}.${input.fieldKey}`)
      .join(", ");
    return [{ title: `${kind.charAt(0).toUpperCase()}${kind.slice(1)} inputs`, text }];
  });
}

// --- datasets ---------------------------------------------------------------

// Unknown rank names first, then the known ones from the lowest up.
export function rankListText(ranks: readonly string[]): string {
  return [...ranks].sort(compareRanks).map(rankAbbreviation).join(", ");
}

const DayOnly = /^(\d{4})-(\d{2})-(\d{2})$/;

// A day "YYYY-MM-DD" is that local calendar day; anything else is read as a
// date-time. Missing or unreadable dates read "unknown".
export function datasetDate(text: string | null | undefined): string {
  if (typeof text !== "string" || text === "") return "unknown";
  const day = DayOnly.exec(text);
  let date: Date;
  if (day) {
    const [year, month, dayOfMonth] = day.slice(1).map(Number) as [number, number, number];
    date = new Date(year, month - 1, dayOfMonth);
    if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== dayOfMonth) return "unknown";
  } else {
    date = new Date(text);
  }
  return Number.isNaN(date.getTime()) ? "unknown" : date.toLocaleDateString();
}

// The top players' names, then how many more players the set holds (left
// out when the names are all of them).
export function playersText(top: ReadonlyArray<{ name: string }>, uniqueCount: number): string {
  const names = top.map((player) => player.name).join(", ");
  const more = uniqueCount - top.length;
  if (more <= 0) return names;
  return names === "" ? `${more.toLocaleString()} more` : `${names} and ${more.toLocaleString()} more`;
}
