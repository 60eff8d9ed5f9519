import type { KeyboardEvent, ReactNode } from "react";
import { ChevronRightIcon } from "lucide-react";
import { cn } from "../lib/utils";

// The frame of the insight cards: an icon and a label in the card's tone, an
// optional subtitle, the body, and an optional footer action. With an open
// action the upper part opens the card's details.

export type InsightTone = "positive" | "negative" | "neutral" | "info";

export const InsightToneClasses: Readonly<Record<InsightTone, string>> = {
  positive: "text-emerald-500",
  negative: "text-rose-500",
  neutral: "text-muted-foreground",
  info: "text-sky-500",
};

export interface InsightCardProps {
  label: string;
  icon?: ReactNode;
  tone?: InsightTone;
  subtitle?: ReactNode;
  onOpen?: () => void;
  footer?: ReactNode;
  children?: ReactNode;
  className?: string;
}

export function InsightCard({ label, icon, tone = "neutral", subtitle, onOpen, footer, children, className }: InsightCardProps) {
  const header = (
    <header className="flex items-center gap-2">
      <span className={cn("flex items-center gap-1.5 text-xs font-bold tracking-wider uppercase [&_svg]:size-4", InsightToneClasses[tone])}>
        {icon}
        {label}
      </span>
      {subtitle !== undefined || onOpen ? (
        <span className="ml-auto flex items-center gap-1 text-xs text-muted-foreground">
          {subtitle}
          {onOpen ? <ChevronRightIcon aria-hidden className="size-4" /> : null}
        </span>
      ) : null}
    </header>
  );
  const upper = onOpen ? (
    <div
      role="button"
      tabIndex={0}
      className="flex cursor-pointer flex-col gap-3 p-4 transition-colors outline-none hover:bg-muted/50 focus-visible:ring-2 focus-visible:ring-ring"
      onClick={onOpen}
      onKeyDown={(event: KeyboardEvent<HTMLDivElement>) => {
        if (event.target !== event.currentTarget) return;
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          onOpen();
        }
      }}
    >
      {header}
      {children}
    </div>
  ) : (
    <div className="flex flex-col gap-3 p-4">
      {header}
      {children}
    </div>
  );
  return (
    <section className={cn("cut-panel flex flex-col", className)} data-insight-card={tone}>
      {upper}
      {footer}
    </section>
  );
}

export function InsightCardPlaceholder({ className }: { className?: string }) {
  return (
    <section aria-busy="true" className={cn("cut-panel flex flex-col gap-3 p-4", className)} data-insight-placeholder="">
      <div className="h-3 w-24 animate-pulse bg-muted" />
      <div className="h-6 w-3/4 animate-pulse bg-muted" />
      <div className="h-3 w-full animate-pulse bg-muted" />
      <div className="h-3 w-2/3 animate-pulse bg-muted" />
    </section>
  );
}

export function InsightMessageCard({ label, icon, tone, message, className }: { label: string; icon?: ReactNode; tone?: InsightTone; message: ReactNode; className?: string }) {
  return (
    <InsightCard label={label} icon={icon} tone={tone} className={className}>
      <p className="text-sm text-muted-foreground">{message}</p>
    </InsightCard>
  );
}

export function CardFooterLink({ onClick, children, className }: { onClick: () => void; children: ReactNode; className?: string }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={cn(
        "group flex w-full cursor-pointer items-center gap-2 border-t border-border px-4 py-2.5 text-left text-sm transition-colors hover:bg-muted/50",
        className,
      )}
    >
      <span className="min-w-0 flex-1">{children}</span>
      <ChevronRightIcon aria-hidden className="size-4 shrink-0 text-muted-foreground transition-transform group-hover:translate-x-1" />
    </button>
  );
}
