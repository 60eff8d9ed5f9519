import { useMemo } from "react";
import { closestCenter, DndContext, KeyboardSensor, PointerSensor, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { arrayMove, rectSortingStrategy, SortableContext, sortableKeyboardCoordinates, useSortable } from "@dnd-kit/sortable";
import { CSS } from "@dnd-kit/utilities";
import { toast } from "sonner";
import { LoadingIndicator } from "../components/display";
import type { Mode } from "../lib/format";
import type { MetricsPayload } from "../lib/types";
import { cn } from "../lib/utils";
import { findField, findGroup } from "../rating/catalogue";
import type { Kind } from "../rating/payload";
import { useSettingsStore, type StoredWidget } from "../stores/settings";
import { StatWidgetCard } from "./StatWidgetCard";
import { uuidV4 } from "./uuid";
import { isInCustom, mergeReorder, sortEntriesByImpact, type WidgetEntry } from "./widgets";

export interface WidgetGridProps {
  widgets: readonly WidgetEntry[];
  kind: Kind;
  metrics: MetricsPayload | null;
  loading: boolean;
  error: string | null;
  columns: 4 | 6;
  editing: boolean;
  emptyMessage?: string | null;
  baselineMode: Mode | null;
  highlightQuery?: string;
  sortByImpact?: boolean;
}

// Columns by the grid's own width, not the window's: beside the sidebar a
// 1024 px window leaves about 700 px, where four charts side by side are too
// narrow for their names and values. A card gets at least about 220 px.
export function gridColumnClasses(columns: 4 | 6): string {
  return columns === 6 ? "grid-cols-2 @4xl:grid-cols-4 @7xl:grid-cols-6" : "grid-cols-2 @4xl:grid-cols-4";
}

// Adds a stat to the custom dashboard and says so.
export function addToCustom(kind: Kind, statId: string, fieldKey: string): void {
  useSettingsStore.getState().addWidget({ id: uuidV4(), type: kind, statId, fieldKey });
  const { def: group, field } = findField(kind, statId, fieldKey);
  toast.success("Added to Custom dashboard", group ? { description: `${group.label} — ${field?.label ?? fieldKey}` } : undefined);
}

function SortableCard({ id, children }: { id: string; children: (handle: ReturnType<typeof useSortable>) => React.ReactNode }) {
  const sortable = useSortable({ id });
  return (
    <div ref={sortable.setNodeRef} style={{ transform: CSS.Transform.toString(sortable.transform), transition: sortable.transition }} className={cn(sortable.isDragging && "z-10 opacity-80")}>
      {children(sortable)}
    </div>
  );
}

export function WidgetGrid({
  widgets, kind, metrics, loading, error, columns, editing, emptyMessage = null, baselineMode, highlightQuery = "", sortByImpact = false,
}: WidgetGridProps) {
  const stored = useSettingsStore((state) => state.widgets);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const entries = useMemo(() => (sortByImpact ? sortEntriesByImpact(widgets, kind, baselineMode) : [...widgets]), [widgets, kind, baselineMode, sortByImpact]);

  if (error) return <p className="py-6 text-sm text-destructive">{error}</p>;
  if (loading) return <LoadingIndicator />;
  if (!metrics) return null;
  if (entries.length === 0 && emptyMessage) return <p className="py-10 text-center text-sm text-muted-foreground">{emptyMessage}</p>;

  const customIds = entries.flatMap((entry) => (entry.widgetId === null ? [] : [entry.widgetId]));
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over || active.id === over.id) return;
    const from = customIds.indexOf(String(active.id));
    const to = customIds.indexOf(String(over.id));
    if (from < 0 || to < 0) return;
    const state = useSettingsStore.getState();
    state.setWidgets(mergeReorder(state.widgets, arrayMove(customIds, from, to)));
  };

  const card = (entry: WidgetEntry, handle?: ReturnType<typeof useSortable>) => {
    const custom = entry.widgetId;
    const update = (changes: Partial<Omit<StoredWidget, "id">>) => custom !== null && useSettingsStore.getState().updateWidget(custom, changes);
    return (
      <StatWidgetCard
        metrics={metrics}
        kind={kind}
        editing={editing && custom !== null}
        statId={entry.statId}
        fieldKey={entry.fieldKey}
        baselineMode={baselineMode}
        highlightQuery={highlightQuery}
        alreadyInCustom={isInCustom(stored, kind, entry.statId, entry.fieldKey)}
        {...(handle ? { dragHandle: { ...handle.attributes, ...handle.listeners } } : {})}
        onChangeStat={(statId) => update({ statId, fieldKey: findGroup(kind, statId)?.fields[0]?.key ?? "", type: kind })}
        onChangeField={(fieldKey) => update({ statId: entry.statId, fieldKey, type: kind })}
        onRemove={() => custom !== null && useSettingsStore.getState().removeWidget(custom)}
        {...(custom === null ? { onAddToCustom: () => addToCustom(kind, entry.statId, entry.fieldKey) } : {})}
      />
    );
  };

  const grid = (content: React.ReactNode) => (
    <div className="@container">
      <div className={cn("grid gap-2.5", gridColumnClasses(columns))} data-columns={columns}>
        {content}
      </div>
    </div>
  );
  if (!editing) return grid(entries.map((entry) => <div key={entry.key}>{card(entry)}</div>));
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
      <SortableContext items={customIds} strategy={rectSortingStrategy}>
        {grid(entries.map((entry) =>
          entry.widgetId === null ? <div key={entry.key}>{card(entry)}</div> : (
            <SortableCard key={entry.key} id={entry.widgetId}>
              {(handle) => card(entry, handle)}
            </SortableCard>
          ),
        ))}
      </SortableContext>
    </DndContext>
  );
}
