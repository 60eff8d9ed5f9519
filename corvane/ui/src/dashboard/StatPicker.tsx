import { groupsFor } from "../rating/catalogue";
import type { Kind } from "../rating/payload";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../components/ui/select";

const byLabel = <T extends { label: string }>(items: readonly T[]) => [...items].sort((a, b) => a.label.localeCompare(b.label));

// The group and field selects of a widget being edited.
export function StatPicker({ kind, statId, fieldKey, onChangeStat, onChangeField }: {
  kind: Kind;
  statId: string;
  fieldKey: string;
  onChangeStat: (statId: string) => void;
  onChangeField: (fieldKey: string) => void;
}) {
  const groups = groupsFor(kind);
  const group = groups.find((candidate) => candidate.id === statId) ?? groups[0]!;
  const field = group.fields.find((candidate) => candidate.key === fieldKey) ?? group.fields[0]!;
  return (
    <div className="grid grid-cols-2 gap-2">
      <Select value={group.id} onValueChange={onChangeStat}>
        <SelectTrigger aria-label="Stat" className="w-full min-w-0 [&>span]:min-w-0 [&>span]:truncate">
          <SelectValue placeholder="Select a stat" />
        </SelectTrigger>
        <SelectContent>
          {byLabel(groups).map((candidate) => (
            <SelectItem key={candidate.id} value={candidate.id}>
              {candidate.label}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
      <Select value={field.key} onValueChange={onChangeField}>
        <SelectTrigger aria-label="Field" className="w-full min-w-0 [&>span]:min-w-0 [&>span]:truncate">
          <SelectValue placeholder="Select a field">{field.label}</SelectValue>
        </SelectTrigger>
        <SelectContent>
          {byLabel(group.fields).map((candidate) => (
            <SelectItem key={candidate.key} value={candidate.key}>
              <span className="flex flex-col">
                <span>{candidate.label}</span>
                <span className="text-xs text-muted-foreground">{candidate.description}</span>
              </span>
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
    </div>
  );
}
