import { useCallback, useEffect, useMemo, useState } from "react";
import { XIcon } from "lucide-react";
import { LoadingIndicator } from "../components/display";
import { SearchBox } from "../components/SearchBox";
import { Button } from "../components/ui/button";
import {
  Pagination, PaginationContent, PaginationEllipsis, PaginationItem, PaginationLink, PaginationNext, PaginationPrevious,
} from "../components/ui/pagination";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../components/ui/select";
import { ToggleGroup, ToggleGroupItem } from "../components/ui/toggle-group";
import { openReplayFileDialog } from "../lib/commands";
import { formatMode, mapDisplayName } from "../lib/format";
import { openReplay } from "../lib/navigation";
import { cn } from "../lib/utils";
import { useReplayStore } from "../stores/replays";
import {
  hasActiveFilters, listMatches, PAGE_SIZE, pageCount, pageNumbers, rangeText, replayFacets, useReplayListViewStore,
  type ReplayListFilters,
} from "../stores/replayListView";
import { useSettingsStore } from "../stores/settings";
import { FolderPrompt } from "./FolderPrompt";
import { ImportDropZone } from "./ImportDropZone";
import { ReplaysTable } from "./ReplaysTable";

export const NOT_REPLAY_FILES = "Dropped file(s) aren't .replay files";

export function replayPathsOf(paths: readonly string[]): string[] {
  return paths.filter((path) => path.toLowerCase().endsWith(".replay"));
}

const DateRanges: ReadonlyArray<[ReplayListFilters["dateRange"], string]> = [
  ["all", "Any time"],
  ["7d", "Last 7 days"],
  ["30d", "Last 30 days"],
  ["90d", "Last 90 days"],
  ["365d", "Last year"],
];

function FilterSelect({ label, value, allLabel, options, onChange }: { label: string; value: string; allLabel: string; options: ReadonlyArray<[string, string]>; onChange: (value: string) => void }) {
  return (
    <Select value={value} onValueChange={onChange}>
      <SelectTrigger aria-label={label} className={cn("min-w-32", value === "all" && "text-muted-foreground")}>
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        <SelectItem value="all">{allLabel}</SelectItem>
        {options.map(([optionValue, optionLabel]) => (
          <SelectItem key={optionValue} value={optionValue}>
            {optionLabel}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}

function FilterBar({ userKey, facets }: { userKey: string | null; facets: ReturnType<typeof replayFacets> }) {
  const filters = useReplayListViewStore((state) => state.filters);
  const patchFilters = useReplayListViewStore((state) => state.patchFilters);
  const resetFilters = useReplayListViewStore((state) => state.resetFilters);
  return (
    <div className="flex flex-wrap items-center justify-end gap-2">
      {hasActiveFilters(filters) ? (
        <Button variant="ghost" size="sm" onClick={resetFilters}>
          <XIcon />
          Clear
        </Button>
      ) : null}
      {userKey !== null ? (
        <ToggleGroup
          type="single"
          aria-label="Filter by result"
          value={filters.result === "all" ? "" : filters.result}
          onValueChange={(value) => patchFilters({ result: value === "W" || value === "L" ? value : "all" })}
        >
          <ToggleGroupItem value="W" aria-label="Wins only">
            Wins
          </ToggleGroupItem>
          <ToggleGroupItem value="L" aria-label="Losses only">
            Losses
          </ToggleGroupItem>
        </ToggleGroup>
      ) : null}
      {facets.maps.length > 1 ? (
        <FilterSelect label="Filter by map" value={filters.mapName} allLabel="All maps" options={facets.maps.map((map) => [map, mapDisplayName(map)])} onChange={(mapName) => patchFilters({ mapName })} />
      ) : null}
      {facets.matchTypes.length > 1 ? (
        <FilterSelect label="Filter by match type" value={filters.matchType} allLabel="All types" options={facets.matchTypes.map((type) => [type, type])} onChange={(matchType) => patchFilters({ matchType })} />
      ) : null}
      {facets.teamSizes.length > 1 ? (
        <FilterSelect label="Filter by team size" value={filters.teamSize} allLabel="Any size" options={facets.teamSizes.map((size) => [String(size), formatMode(size)])} onChange={(teamSize) => patchFilters({ teamSize })} />
      ) : null}
      <FilterSelect
        label="Filter by date"
        value={filters.dateRange}
        allLabel="Any time"
        options={DateRanges.slice(1)}
        onChange={(dateRange) => patchFilters({ dateRange: dateRange as ReplayListFilters["dateRange"] })}
      />
      <SearchBox className="w-56" placeholder="Search replays..." value={filters.search} onChange={(search) => patchFilters({ search })} />
    </div>
  );
}

function ReplayPagination({ page, pages, onPage }: { page: number; pages: number; onPage: (page: number) => void }) {
  const go = (target: number) => {
    const clamped = Math.min(Math.max(target, 1), pages);
    if (clamped !== page + 1) onPage(clamped - 1);
  };
  return (
    <Pagination>
      <PaginationContent>
        <PaginationItem>
          <PaginationPrevious disabled={page === 0} onClick={() => go(page)} />
        </PaginationItem>
        {pageNumbers(page + 1, pages).map((number, index) => (
          <PaginationItem key={number === null ? `gap-${index}` : number}>
            {number === null ? (
              <PaginationEllipsis />
            ) : (
              <PaginationLink isActive={number === page + 1} onClick={() => go(number)}>
                {number}
              </PaginationLink>
            )}
          </PaginationItem>
        ))}
        <PaginationItem>
          <PaginationNext disabled={page >= pages - 1} onClick={() => go(page + 2)} />
        </PaginationItem>
      </PaginationContent>
    </Pagination>
  );
}

function useImport() {
  const [importing, setImporting] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const importFiles = useCallback(async (paths: readonly string[]) => {
    const replays = replayPathsOf(paths);
    if (replays.length === 0) {
      setMessage(NOT_REPLAY_FILES);
      return;
    }
    setImporting(true);
    setMessage(null);
    try {
      const destinations = await useReplayStore.getState().importPaths(replays);
      const [only] = destinations;
      if (destinations.length === 1 && only) openReplay(only);
    } catch (error) {
      setMessage(String(error));
    } finally {
      setImporting(false);
    }
  }, []);
  const browse = useCallback(async () => {
    setMessage(null);
    try {
      const chosen = await openReplayFileDialog();
      if (chosen !== null) await importFiles([chosen]);
    } catch (error) {
      setMessage(String(error));
    }
  }, [importFiles]);
  return { importing, message, importFiles, browse };
}

export function ReplaysPage() {
  const replays = useReplayStore((state) => state.replays);
  const loading = useReplayStore((state) => state.loading);
  const error = useReplayStore((state) => state.error);
  const userKey = useSettingsStore((state) => state.selectedUserKey);
  const { filters, sort, page, toggleSort, setPage, resetFilters } = useReplayListViewStore();
  const facets = useMemo(() => replayFacets(replays), [replays]);
  const matches = useMemo(() => listMatches(replays, filters, sort, userKey), [replays, filters, sort, userKey]);
  const pages = pageCount(matches.length);
  const { importing, message, importFiles, browse } = useImport();

  // The page index follows a shrinking list to its new last page.
  useEffect(() => {
    if (page > pages - 1) setPage(pages - 1);
  }, [page, pages, setPage]);
  const shownPage = Math.min(page, pages - 1);
  const shown = matches.slice(shownPage * PAGE_SIZE, shownPage * PAGE_SIZE + PAGE_SIZE);
  const query = filters.search;

  let body;
  if (loading && replays.length === 0) body = <LoadingIndicator />;
  else if (replays.length === 0 && error) body = <FolderPrompt error={error} />;
  else if (replays.length === 0)
    body = (
      <div className="py-10 text-center text-sm text-muted-foreground" data-shot="replays-empty">
        <p className="font-medium text-foreground">No replays yet</p>
        <p>
          Play a match, or drop a <code className="font-mono">.replay</code> file below
        </p>
      </div>
    );
  else if (matches.length === 0)
    body = (
      <div className="py-10 text-center text-sm text-muted-foreground">
        No replays match your filters.{" "}
        {hasActiveFilters(filters) ? (
          <Button variant="link" size="sm" onClick={resetFilters}>
            Clear filters
          </Button>
        ) : null}
      </div>
    );
  else body = <ReplaysTable entries={shown} query={query} userKey={userKey} sort={sort} onSort={toggleSort} onOpen={(path) => openReplay(path)} />;

  return (
    <div className="flex flex-col gap-4" data-shot="replays-page">
      <FilterBar userKey={userKey} facets={facets} />
      <section className="cut-panel p-4">
        {message ? <p className="mb-2 text-center text-sm text-destructive">{message}</p> : null}
        {error && replays.length > 0 ? <p className="mb-2 text-center text-sm text-destructive">{error}</p> : null}
        {body}
        {matches.length > 0 ? (
          <div className="mt-3 flex flex-wrap items-center justify-between gap-2 text-sm text-muted-foreground">
            <span>{rangeText(shownPage, matches.length)}</span>
            {pages > 1 ? <ReplayPagination page={shownPage} pages={pages} onPage={setPage} /> : null}
          </div>
        ) : null}
      </section>
      <section className="cut-panel p-4">
        <ImportDropZone
          importing={importing}
          noFolder={replays.length === 0 && error !== null}
          onDrop={(paths) => void importFiles(paths)}
          onBrowse={() => void browse()}
        />
      </section>
    </div>
  );
}
