import { useMemo, useState } from "react";
import { DayPicker } from "react-day-picker";
import { CalendarIcon, XIcon } from "lucide-react";
import { Button } from "../components/ui/button";
import { Popover, PopoverContent, PopoverTrigger } from "../components/ui/popover";
import { ToggleGroup, ToggleGroupItem } from "../components/ui/toggle-group";
import { cn } from "../lib/utils";
import { formatDay, parseDay, ratingPeriodLabel, SEASONS } from "../rating/period";
import { useSettingsStore } from "../stores/settings";
import { chooseAllTime, chooseSeason, chooseSeasonOnly, listedSeasons, pickDay, type PeriodChange } from "./periodChoices";

const localDate = (text: string | null) => {
  const t = text === null ? null : parseDay(text);
  return t === null ? undefined : new Date(t);
};

function usePeriod() {
  const ratingFromDate = useSettingsStore((s) => s.ratingFromDate);
  const ratingUntilDate = useSettingsStore((s) => s.ratingUntilDate);
  const ratingSeasonOnly = useSettingsStore((s) => s.ratingSeasonOnly);
  const setFrom = useSettingsStore((s) => s.setRatingFromDate);
  const setUntil = useSettingsStore((s) => s.setRatingUntilDate);
  const setOnly = useSettingsStore((s) => s.setRatingSeasonOnly);
  const apply = (change: PeriodChange) => {
    if (change.ratingSeasonOnly !== undefined) setOnly(change.ratingSeasonOnly);
    if (change.ratingFromDate !== undefined) setFrom(change.ratingFromDate);
    if (change.ratingUntilDate !== undefined) setUntil(change.ratingUntilDate);
  };
  return { current: { ratingFromDate, ratingUntilDate, ratingSeasonOnly }, apply };
}

const monthYear = (start: string) => new Date(parseDay(start)!).toLocaleDateString(undefined, { month: "short", year: "numeric" });

export function RatingPeriodPicker({ label = "Only replays from", className }: { label?: string; className?: string }) {
  const { current, apply } = usePeriod();
  const [open, setOpen] = useState(false);
  const today = new Date();
  const todayKey = formatDay(today.getTime());
  const seasons = useMemo(() => listedSeasons(new Date(parseDay(todayKey)!)), [todayKey]);
  const from = current.ratingFromDate;
  const hasBound = from !== null || current.ratingUntilDate !== null;
  const selected = localDate(from);
  const seasonStarts = useMemo(() => seasons.map((s) => new Date(parseDay(s.start)!)), [seasons]);
  const choose = (change: PeriodChange) => {
    apply(change);
    setOpen(false);
  };

  return (
    <div className={cn("flex flex-wrap items-center gap-2 text-sm", className)}>
      <span className="text-muted-foreground">{label}</span>
      <Popover open={open} onOpenChange={setOpen}>
        <PopoverTrigger asChild>
          <Button variant="outline" size="sm" data-testid="rating-period">
            <CalendarIcon />
            {ratingPeriodLabel(from, current.ratingUntilDate)}
          </Button>
        </PopoverTrigger>
        <PopoverContent align="end" className="flex w-auto gap-4 p-3" data-shot="rating-period-popover">
          <div className="flex w-44 flex-col gap-2">
            <ToggleGroup
              type="single"
              aria-label="Season range"
              value={current.ratingSeasonOnly ? "only" : "since"}
              onValueChange={(value) => {
                if (value === "only" || value === "since") apply(chooseSeasonOnly(current, value === "only"));
              }}
            >
              <ToggleGroupItem value="since" className="h-8 flex-1 px-2 text-xs">
                Since season
              </ToggleGroupItem>
              <ToggleGroupItem value="only" className="h-8 flex-1 px-2 text-xs">
                Only season
              </ToggleGroupItem>
            </ToggleGroup>
            <ul className="max-h-64 overflow-y-auto" aria-label="Seasons">
              <li>
                <button
                  type="button"
                  className={cn("flex w-full px-2 py-1.5 text-left hover:bg-muted", !hasBound && "bg-accent text-accent-foreground")}
                  onClick={() => choose(chooseAllTime())}
                >
                  All time
                </button>
              </li>
              {seasons.map((s, i) => (
                <li key={s.season}>
                  <button
                    type="button"
                    className={cn("flex w-full items-center justify-between gap-2 px-2 py-1.5 text-left hover:bg-muted", from === s.start && "bg-accent text-accent-foreground")}
                    onClick={() => choose(chooseSeason(current, s.season))}
                  >
                    <span>Season {s.season}</span>
                    <span className="text-xs text-muted-foreground">{i === 0 ? "current" : monthYear(s.start)}</span>
                  </button>
                </li>
              ))}
            </ul>
          </div>
          <DayPicker
            mode="single"
            captionLayout="dropdown"
            selected={selected}
            defaultMonth={selected ?? today}
            startMonth={new Date(parseDay(SEASONS[0]!.start)!)}
            endMonth={today}
            disabled={{ after: today }}
            modifiers={{ seasonStart: seasonStarts }}
            modifiersClassNames={{ seasonStart: "bg-muted" }}
            onSelect={(day) => {
              apply(pickDay(day));
              if (day) setOpen(false);
            }}
            classNames={{
              root: "text-sm",
              months: "relative",
              month_caption: "flex h-8 items-center justify-center gap-1",
              dropdowns: "flex gap-1",
              dropdown_root: "relative",
              dropdown: "absolute inset-0 opacity-0 cursor-pointer",
              caption_label: "flex h-7 items-center gap-1 border border-border px-2 text-xs font-medium [&_svg]:size-3",
              nav: "absolute inset-x-0 top-0 flex h-8 items-center justify-between",
              button_previous: "size-7 inline-flex items-center justify-center hover:bg-muted disabled:opacity-40 [&_svg]:size-4",
              button_next: "size-7 inline-flex items-center justify-center hover:bg-muted disabled:opacity-40 [&_svg]:size-4",
              chevron: "fill-current",
              weekdays: "flex",
              weekday: "w-8 text-[11px] font-normal text-muted-foreground",
              week: "flex",
              day: "size-8 p-0 text-center",
              day_button: "size-8 cursor-pointer hover:bg-accent disabled:cursor-default",
              selected: "!bg-primary text-primary-foreground",
              today: "font-bold",
              outside: "text-muted-foreground opacity-50",
              disabled: "text-muted-foreground opacity-40",
            }}
          />
        </PopoverContent>
      </Popover>
      {hasBound ? (
        <Button variant="ghost" size="icon-sm" aria-label="Clear date range" onClick={() => apply(chooseAllTime())}>
          <XIcon />
        </Button>
      ) : null}
    </div>
  );
}
