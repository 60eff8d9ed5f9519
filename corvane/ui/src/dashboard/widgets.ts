import { groupsFor } from "../rating/catalogue";
import type { Kind, Mode } from "../rating/payload";
import { impactOf, sortByImpact, winCorrelation } from "../rating/reference";
import type { StoredWidget } from "../stores/settings";
import { uuidV4 } from "./uuid";

// One cell of a widget grid.
export interface WidgetEntry {
  key: string;
  statId: string;
  fieldKey: string;
  // The stored widget's id for a custom widget; null for every other entry.
  widgetId: string | null;
}

// An entry that is not one of the user's stored widgets.
export function addressEntry(statId: string, fieldKey: string): WidgetEntry {
  return { key: `${statId}:${fieldKey}`, statId, fieldKey, widgetId: null };
}

export function storedEntry(widget: StoredWidget): WidgetEntry {
  return { key: widget.id, statId: widget.statId, fieldKey: widget.fieldKey, widgetId: widget.id };
}

// A new custom widget: a group of the kind and one of its fields, each
// chosen uniformly at random.
export function randomWidget(kind: Kind): StoredWidget {
  const groups = groupsFor(kind);
  const group = groups[Math.floor(Math.random() * groups.length)]!;
  const field = group.fields[Math.floor(Math.random() * group.fields.length)]!;
  return { id: uuidV4(), type: kind, statId: group.id, fieldKey: field.key };
}

// The stored list after a grid reordered its widgets: every widget not in the
// grid keeps its slot, and the grid's widgets fill the slots they held before,
// in their new order. Ids in the order that the list does not hold are ignored.
export function mergeReorder(stored: readonly StoredWidget[], orderedIds: readonly string[]): StoredWidget[] {
  const byId = new Map(stored.map((widget) => [widget.id, widget]));
  const moved = orderedIds.filter((id) => byId.has(id)).map((id) => byId.get(id)!);
  const inGrid = new Set(moved.map((widget) => widget.id));
  let next = 0;
  return stored.map((widget) => (inGrid.has(widget.id) ? moved[next++]! : widget));
}

// Whether the user's custom dashboard already holds this stat.
export function isInCustom(stored: readonly StoredWidget[], kind: Kind, statId: string, fieldKey: string): boolean {
  return stored.some((widget) => widget.type === kind && widget.statId === statId && widget.fieldKey === fieldKey);
}

// Entries by impact tier in the mode (high, medium, low, none), then by the
// strength of the win correlation, then in their given order.
export function sortEntriesByImpact<T extends { statId: string; fieldKey: string }>(entries: readonly T[], kind: Kind, mode: Mode | null): T[] {
  const ranked = entries.map((entry) => ({
    entry,
    impact: impactOf(kind, entry.statId, entry.fieldKey, mode),
    strength: Math.abs(winCorrelation(kind, entry.statId, entry.fieldKey, mode)?.r ?? 0),
  }));
  return sortByImpact(ranked).map((ranked) => ranked.entry);
}
