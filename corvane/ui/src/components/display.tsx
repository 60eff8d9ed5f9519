import type { ComponentProps, ReactNode } from "react";
import { InfoIcon } from "lucide-react";
import { localDateTime, relativeTime } from "../lib/format";
import { cn } from "../lib/utils";
import { Button } from "./ui/button";
import { Kbd, Tooltip, TooltipContent, TooltipTrigger } from "./ui/tooltip";

// Small display pieces that several pages share.

// An icon button whose tooltip shows its label and, when given, its keys.
export function ShortcutButton({ label, keys, children, ...props }: ComponentProps<typeof Button> & { label: string; keys?: readonly string[] }) {
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <Button aria-label={label} {...props}>
          {children}
        </Button>
      </TooltipTrigger>
      <TooltipContent>
        <span>{label}</span>
        {keys?.map((key) => <Kbd key={key}>{key}</Kbd>)}
      </TooltipContent>
    </Tooltip>
  );
}

export function RelativeDate({ date, className }: { date: string | null | undefined; className?: string }) {
  const text = relativeTime(date);
  return (
    <Tooltip>
      <TooltipTrigger asChild>
        <span className={className}>{text.charAt(0).toUpperCase() + text.slice(1)}</span>
      </TooltipTrigger>
      <TooltipContent>{localDateTime(date)}</TooltipContent>
    </Tooltip>
  );
}

export function StatTile({ icon, caption, value }: { icon: ReactNode; caption: string; value: ReactNode }) {
  return (
    <div className="flex items-center gap-3">
      <div className="flex size-9 items-center justify-center bg-primary/10 [&_svg]:size-4">{icon}</div>
      <div>
        <div className="text-[11px] tracking-wider text-muted-foreground uppercase">{caption}</div>
        <div className="font-bold">{value}</div>
      </div>
    </div>
  );
}

export function WidgetCard({ title, action, children, className }: { title: ReactNode; action?: ReactNode; children: ReactNode; className?: string }) {
  return (
    <section className={cn("cut-panel p-5", className)}>
      <header className="mb-3 flex items-center justify-between gap-2">
        <h2 className="font-semibold">{title}</h2>
        {action}
      </header>
      {children}
    </section>
  );
}

export function TotalPerGame({ total, games }: { total: number; games: number }) {
  return (
    <span>
      {total.toLocaleString()}
      <span className="text-xs text-muted-foreground"> ({games === 0 ? "–" : (total / games).toFixed(2)}/g)</span>
    </span>
  );
}

export function PickPlayerHint() {
  return <p className="text-sm text-muted-foreground">Pick who you are in the header to see your stats.</p>;
}

export function LoadingIndicator({ label = "Loading…" }: { label?: string }) {
  return (
    <div role="status" className="flex items-center justify-center gap-2 py-10 text-sm text-muted-foreground">
      <span className="size-4 animate-spin rounded-full border-2 border-current border-t-transparent" />
      {label}
    </div>
  );
}

// A page whose screen is not built yet: its title in a panel.
export function PlaceholderPage({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <section className="cut-panel p-8" data-shot={`page-${title.toLowerCase()}`}>
      <h1 className="text-2xl font-semibold tracking-tight">{title}</h1>
      <div className="mt-2 text-sm text-muted-foreground">{children ?? "This page is coming soon."}</div>
    </section>
  );
}

// Why something is not rated (a replay too short or too partial to judge, a
// player who left early), where the rating would be.
export function NotRatedNote({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <p data-not-rated="" className={cn("flex items-center gap-2 text-sm text-muted-foreground", className)}>
      <InfoIcon aria-hidden className="size-4 shrink-0" />
      <span>{children}</span>
    </p>
  );
}
