import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useNavigate, useSearch } from "@tanstack/react-router";
import { LayoutGridIcon, StarIcon, UserIcon, UsersIcon } from "lucide-react";
import { ViewerKeyProvider } from "../components/viewerKey";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../components/ui/tabs";
import { ToggleGroup, ToggleGroupItem } from "../components/ui/toggle-group";
import { StatWidgetPanel } from "../dashboard/StatWidgetPanel";
import { buildReplayInsights } from "../insights/buildReplayInsights";
import { ReplayInsights } from "../insights/ReplayInsights";
import { modeOfTeamSize, replayWinner, teamSizeOf } from "../lib/format";
import { validateDetailSearch, type DetailSearch } from "../lib/search";
import type { ReplaySummary } from "../lib/types";
import { useReplayMetrics } from "../metrics/useReplayMetrics";
import type { CategoryId } from "../rating/engine";
import { ratePlayers, topRatedPlayer } from "../rating/judgements";
import { ratingIndexStore } from "../rating/ratingIndexInstance";
import { RatingView } from "../ratingView/RatingView";
import { RawHeaderDialog } from "../replays/RawHeaderDialog";
import { useSettingsStore } from "../stores/settings";
import { effectiveScope, effectiveView, mergeDetailSearch, neighbourSearch, type DetailChange, type DetailScope } from "./detailSearch";
import { ReplayDetailHeader } from "./ReplayDetailHeader";
import { departedPlayers, ReplayScoreboard } from "./ReplayScoreboard";

const DETAIL_ROUTE = "/replays/detail";

export function ReplayDetailPage({ path, summary, onDeleted }: { path: string; summary: ReplaySummary; onDeleted: () => void }) {
  const rawSearch = useSearch({ strict: false }) as Record<string, unknown>;
  const search: DetailSearch = useMemo(() => ({ ...validateDetailSearch(rawSearch), path }), [rawSearch, path]);
  const navigate = useNavigate();
  const detailView = useSettingsStore((state) => state.detailView);
  const activeStatTab = useSettingsStore((state) => state.activeStatTab);
  const selectedUserKey = useSettingsStore((state) => state.selectedUserKey);
  const [rawHeaderOpen, setRawHeaderOpen] = useState(false);
  const tabsRef = useRef<HTMLDivElement>(null);
  const [ratingToolbar, setRatingToolbar] = useState<HTMLDivElement | null>(null);
  const [statsToolbar, setStatsToolbar] = useState<HTMLDivElement | null>(null);

  const teamSize = useMemo(() => teamSizeOf(summary.players), [summary]);
  const mode = useMemo(() => modeOfTeamSize(teamSize), [teamSize]);
  const { payload, loading, error } = useReplayMetrics(path);

  useEffect(() => {
    if (payload) void ratingIndexStore.record(summary.id, payload, summary);
  }, [payload, summary]);

  const playerRatings = useMemo(() => (payload && mode ? ratePlayers(payload, summary.players, mode) : null), [payload, summary, mode]);
  const departed = useMemo(() => departedPlayers(payload, summary.players), [payload, summary]);
  const playmaker = useMemo(() => (playerRatings ? (topRatedPlayer(playerRatings.values())?.headerKey ?? null) : null), [playerRatings]);

  const view = effectiveView(search, detailView, mode);
  const scope = effectiveScope(search, activeStatTab);
  const insights = useMemo(
    () => buildReplayInsights(payload, playerRatings, summary, mode, scope, selectedUserKey),
    [payload, playerRatings, summary, mode, scope, selectedUserKey],
  );
  const expanded: CategoryId | null = search.category ?? insights?.deciding?.pick?.categoryId ?? null;

  // Every change of view, scope or category: saved where it is a setting,
  // and the current history entry takes the new search.
  const searchRef = useRef(search);
  searchRef.current = search;
  const change = useCallback(
    (next: DetailChange) => {
      const settings = useSettingsStore.getState();
      if (next.view) settings.setDetailView(next.view);
      if (next.scope) settings.setActiveStatTab(next.scope);
      void navigate({ to: DETAIL_ROUTE, search: mergeDetailSearch(searchRef.current, next), replace: true });
    },
    [navigate],
  );
  const scrollToTabs = useCallback(() => {
    requestAnimationFrame(() => tabsRef.current?.scrollIntoView?.({ behavior: "smooth", block: "start" }));
  }, []);

  const openCategory = useCallback(
    (category: CategoryId, nextScope: DetailScope) => {
      change({ view: "rating", scope: nextScope, category });
      scrollToTabs();
    },
    [change, scrollToTabs],
  );
  const openFundamental = useCallback(
    (fundamentalId: string, nextScope: DetailScope) => {
      const settings = useSettingsStore.getState();
      settings.setDashboardMode("principle");
      settings.setActivePrinciple(fundamentalId);
      change({ view: "stats", scope: nextScope });
      scrollToTabs();
    },
    [change, scrollToTabs],
  );
  const openList = useCallback(
    (list: "flaws" | "strengths", nextScope: DetailScope) => {
      useSettingsStore.getState().setDashboardMode(list);
      change({ view: "stats", scope: nextScope });
      scrollToTabs();
    },
    [change, scrollToTabs],
  );
  const goToReplay = useCallback(
    (nextPath: string) => void navigate({ to: DETAIL_ROUTE, search: neighbourSearch(searchRef.current, nextPath) }),
    [navigate],
  );

  return (
    <ViewerKeyProvider payload={payload} summaryPlayers={summary.players}>
      <div className="flex flex-col gap-4">
        <ReplayDetailHeader
          path={path}
          summary={summary}
          analysedSeconds={payload?.duration_seconds ?? null}
          onShowRawHeader={() => setRawHeaderOpen(true)}
          onDeleted={onDeleted}
          onGoToReplay={goToReplay}
        />
        <section data-shot="detail-results" className="cut-panel p-5">
          <ReplayScoreboard
            players={summary.players}
            winningTeam={replayWinner(summary)}
            ratingContext={mode ? { mode, playerRatings, playmaker } : null}
            departed={departed}
          />
        </section>
        <ToggleGroup
          type="single"
          aria-label="Compare teams or players"
          className="self-start border-0 border-b"
          value={scope}
          onValueChange={(value) => {
            if (value === "team" || value === "player") change({ scope: value });
          }}
        >
          <ToggleGroupItem value="team" aria-label="Compare teams">
            <UsersIcon className="size-4" /> Teams
          </ToggleGroupItem>
          <ToggleGroupItem value="player" aria-label="Compare players">
            <UserIcon className="size-4" /> Players
          </ToggleGroupItem>
        </ToggleGroup>
        {mode && !error ? (
          <ReplayInsights
            payload={payload}
            loading={loading}
            summary={summary}
            mode={mode}
            scope={scope}
            playerRatings={playerRatings}
            insights={insights}
            onOpenCategory={openCategory}
            onOpenFundamental={openFundamental}
            onOpenList={openList}
          />
        ) : null}
        <Tabs
          value={view}
          onValueChange={(value) => {
            if (value === "rating" || value === "stats") change({ view: value });
          }}
        >
          <div ref={tabsRef} data-shot="detail-tabs" className="flex scroll-mt-4 flex-wrap items-end justify-between gap-2 border-b border-border">
            <TabsList className="bg-transparent p-0">
              <TabsTrigger value="rating" disabled={mode === null}>
                <StarIcon className="size-4" /> Rating
              </TabsTrigger>
              <TabsTrigger value="stats">
                <LayoutGridIcon className="size-4" /> Dashboard
              </TabsTrigger>
            </TabsList>
            {/* The open panel's toolbar, at the right end of the tab row. */}
            <div ref={setRatingToolbar} hidden={view !== "rating"} className="pb-1" />
            <div ref={setStatsToolbar} hidden={view !== "stats"} className="pb-1" />
          </div>
          <TabsContent value="rating" forceMount hidden={view !== "rating"} className="mt-4">
            <RatingView
              payload={payload}
              loading={loading}
              failure={error}
              mode={mode}
              scope={scope}
              expanded={expanded}
              onExpand={(category) => change({ category })}
              toolbarContainer={ratingToolbar}
            />
          </TabsContent>
          <TabsContent value="stats" forceMount hidden={view !== "stats"} className="mt-4">
            <StatWidgetPanel
              teamSize={teamSize}
              metrics={payload}
              metricsLoading={loading}
              metricsError={error}
              scope={scope}
              toolbarContainer={statsToolbar}
            />
          </TabsContent>
        </Tabs>
        <RawHeaderDialog path={path} open={rawHeaderOpen} onOpenChange={setRawHeaderOpen} />
      </div>
    </ViewerKeyProvider>
  );
}
