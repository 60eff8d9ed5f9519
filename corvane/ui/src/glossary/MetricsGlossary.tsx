import { useMemo, useState } from "react";
import * as Accordion from "@radix-ui/react-accordion";
import { ChevronDownIcon, UserIcon, UsersIcon } from "lucide-react";
import { FundamentalPill, ImpactPill, ReasonPill } from "../components/pills";
import { SearchBox } from "../components/SearchBox";
import { ToggleGroup, ToggleGroupItem } from "../components/ui/toggle-group";
import { SearchHighlight } from "../replays/highlight";
import { groupsFor, metricRef, NormalizationClasses, type StatField, type StatGroup } from "../rating/catalogue";
import { fundamentalsWithRef } from "../rating/fundamentals";
import type { Kind } from "../rating/payload";
import { impactLadder, impactOf, notJudgedReason } from "../rating/reference";
import { matchingGroups, NoOpenModules, openModuleIds, searchQuery, toggleModules, type OpenModules } from "./model";
import { AgencyPill, GlossarySection } from "./parts";

export function MetricEntry({ kind, group, field, query }: { kind: Kind; group: StatGroup; field: StatField; query: string }) {
  const tier = impactOf(kind, group.id, field.key);
  const ladder = impactLadder(kind, group.id, field.key);
  const reason = tier ? null : notJudgedReason(kind, group.id, field);
  const fundamentals = fundamentalsWithRef(kind, group.id, field.key, "all");
  return (
    <li data-metric={metricRef(kind, group.id, field.key)} className="flex flex-col gap-2 py-3 md:flex-row md:items-start md:justify-between md:gap-6">
      <div className="flex min-w-0 flex-col gap-1">
        <span className="font-semibold">
          <SearchHighlight text={field.label} query={query} />
        </span>
        {field.description !== "" ? (
          <span className="text-sm text-muted-foreground">
            <SearchHighlight text={field.description} query={query} />
          </span>
        ) : (
          <span className="text-sm text-muted-foreground/70 italic">No description yet.</span>
        )}
        <span className="flex flex-wrap gap-x-3 gap-y-0.5 font-mono text-[11px] text-muted-foreground/70">
          <span>
            <SearchHighlight text={metricRef(kind, group.id, field.key)} query={query} />
          </span>
          <span>{NormalizationClasses[field.norm.class]?.label ?? field.norm.class}</span>
          {field.derivedFrom ? <span>part of {field.derivedFrom}</span> : null}
          {field.exposure ? <span>exposure: {field.exposure}</span> : null}
        </span>
      </div>
      <div className="flex flex-wrap items-center gap-1.5 md:max-w-[45%] md:shrink-0 md:justify-end">
        {tier ? (
          <ImpactPill tier={tier} ladder={ladder} />
        ) : reason ? (
          <ReasonPill reason={reason} {...(field.derivedFrom ? { derivedFrom: field.derivedFrom } : {})} ladder={ladder} />
        ) : null}
        <AgencyPill agency={field.agency} />
        {fundamentals.map((fundamental) => (
          <FundamentalPill key={fundamental.id} fundamental={fundamental} />
        ))}
      </div>
    </li>
  );
}

export function MetricsGlossary() {
  const [kind, setKind] = useState<Kind>("player");
  const [text, setText] = useState("");
  const [modules, setModules] = useState<OpenModules>(NoOpenModules);
  const query = searchQuery(text);
  const matches = useMemo(() => matchingGroups(groupsFor(kind), query), [kind, query]);
  const shown = matches.map((match) => match.group.id);
  const open = openModuleIds(shown, query, modules);
  const count = matches.reduce((sum, match) => sum + match.fields.length, 0);
  const description =
    "Every stat Corvane computes from a replay, grouped by the module that measures it." +
    ` ${count} ${kind} fields${query === "" ? "" : " match"} across ${matches.length} modules.`;

  return (
    <GlossarySection
      title="Metrics"
      description={description}
      actions={
        <>
          <span className="text-xs text-muted-foreground/70">
            {count} {kind} metrics
          </span>
          <SearchBox value={text} onChange={setText} placeholder="Search metrics..." className="w-56" />
          <ToggleGroup
            type="single"
            aria-label="Team or player metrics"
            value={kind}
            onValueChange={(value) => {
              if (value === "player" || value === "team") setKind(value);
            }}
          >
            <ToggleGroupItem value="player" aria-label="Player metrics">
              <UserIcon aria-hidden className="size-4" /> Player
            </ToggleGroupItem>
            <ToggleGroupItem value="team" aria-label="Team metrics">
              <UsersIcon aria-hidden className="size-4" /> Team
            </ToggleGroupItem>
          </ToggleGroup>
        </>
      }
    >
      {matches.length === 0 ? (
        <p className="py-10 text-center text-sm text-muted-foreground">No metrics match “{text}”.</p>
      ) : (
        <Accordion.Root
          type="multiple"
          value={open}
          onValueChange={(next) => setModules((state) => toggleModules(shown, query, next, state))}
          className="cut-panel divide-y divide-border"
        >
          {matches.map(({ group, fields }) => (
            <Accordion.Item key={group.id} value={group.id} data-module={group.id}>
              <Accordion.Header>
                <Accordion.Trigger className="group flex w-full cursor-pointer items-center justify-between gap-3 px-5 py-3 text-left font-semibold hover:bg-muted/50">
                  <span>
                    <SearchHighlight text={group.label} query={query} />
                    <span className="ml-2 text-xs font-normal text-muted-foreground/70">{fields.length}</span>
                  </span>
                  <ChevronDownIcon aria-hidden className="size-4 shrink-0 transition-transform group-data-[state=open]:rotate-180" />
                </Accordion.Trigger>
              </Accordion.Header>
              <Accordion.Content className="px-5 pb-2">
                <ul className="divide-y divide-border">
                  {fields.map((field) => (
                    <MetricEntry key={field.key} kind={kind} group={group} field={field} query={query} />
                  ))}
                </ul>
              </Accordion.Content>
            </Accordion.Item>
          ))}
        </Accordion.Root>
      )}
    </GlossarySection>
  );
}
