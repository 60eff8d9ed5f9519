import type { ReactNode } from "react";
import {
  CircleHelpIcon, SigmaIcon, SwordsIcon, UserIcon, UsersIcon, type LucideIcon,
} from "lucide-react";
import { NamedIcons } from "../components/namedIcons";
import { AgencyStyles, type Agency } from "../rating/catalogue";
import { cn } from "../lib/utils";

// The glossary's building blocks: sections, definition lists, cards and the
// agency pill.


export function NamedIcon({ name, className }: { name: string; className?: string }) {
  const Icon = NamedIcons[name] ?? CircleHelpIcon;
  return <Icon aria-hidden className={cn("size-4 shrink-0", className)} />;
}

export function GlossarySection({ title, description, actions, children }: { title: string; description?: ReactNode; actions?: ReactNode; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-4">
      <header className="flex flex-wrap items-end justify-between gap-3">
        <div className="flex flex-col gap-1">
          <h2 className="text-xl font-bold tracking-tight">{title}</h2>
          {description !== undefined ? <p className="max-w-[42rem] text-sm text-muted-foreground">{description}</p> : null}
        </div>
        {actions !== undefined ? <div className="flex flex-wrap items-center gap-2">{actions}</div> : null}
      </header>
      {children}
    </section>
  );
}

export interface DefinitionRow {
  key: string;
  title: ReactNode;
  badge?: ReactNode;
  body: ReactNode;
  detail?: ReactNode;
}

export function DefinitionList({ rows, label }: { rows: readonly DefinitionRow[]; label?: string }) {
  return (
    <dl aria-label={label} className="cut-panel w-fit max-w-full divide-y divide-border">
      {rows.map((row) => (
        <div key={row.key} data-row={row.key} className="flex flex-col gap-2 px-5 py-4 md:flex-row md:gap-6">
          <dt className="flex flex-col items-start gap-1.5 md:w-48 md:shrink-0">
            <span className="font-semibold">{row.title}</span>
            {row.badge}
          </dt>
          <dd className="flex flex-col gap-1 text-sm">
            <div>{row.body}</div>
            {row.detail !== undefined ? <div className="text-xs text-muted-foreground/70">{row.detail}</div> : null}
          </dd>
        </div>
      ))}
    </dl>
  );
}

export function Card({ title, description, children, className }: { title?: ReactNode; description?: ReactNode; children: ReactNode; className?: string }) {
  return (
    <div className={cn("cut-panel flex flex-col gap-3 p-5", className)}>
      {title !== undefined ? (
        <div className="flex flex-col gap-1">
          <h3 className="flex items-center gap-2 font-semibold">{title}</h3>
          {description !== undefined ? <p className="text-sm text-muted-foreground">{description}</p> : null}
        </div>
      ) : null}
      {children}
    </div>
  );
}

const AgencyIcons: Readonly<Record<Agency, LucideIcon>> = { self: UserIcon, shared: UsersIcon, opponent: SwordsIcon, context: SigmaIcon };

// The pill colours by colour family, spelled out so that the style sheet
// carries them.
const FamilyClasses: Readonly<Record<string, string>> = {
  emerald: "bg-emerald-500/12 text-emerald-700 dark:text-emerald-400",
  violet: "bg-violet-500/12 text-violet-700 dark:text-violet-400",
  orange: "bg-orange-500/12 text-orange-700 dark:text-orange-400",
  slate: "bg-slate-500/12 text-slate-700 dark:text-slate-400",
};

export function AgencyPill({ agency }: { agency: Agency }) {
  const style = AgencyStyles[agency];
  const Icon = AgencyIcons[agency];
  return (
    <span
      data-agency={agency}
      className={cn("inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-[10px] font-semibold tracking-wide uppercase", FamilyClasses[style.family] ?? style.className)}
    >
      <Icon aria-hidden className="size-3" />
      {style.label}
    </span>
  );
}
