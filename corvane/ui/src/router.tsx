import {
  createHashHistory, createRootRoute, createRoute, createRouter, ErrorComponent, useNavigate, type RouterHistory,
} from "@tanstack/react-router";
import { parseReplay } from "./lib/commands";
import { installReplayOpener } from "./lib/navigation";
import { parsePlainSearch, stringifyPlainSearch, validateDetailSearch, validateGlossarySearch } from "./lib/search";
import type { ReplaySummary } from "./lib/types";
import { AppLayout } from "./layout/AppLayout";
import { ReplayDetailPage } from "./detail/ReplayDetailPage";
import { GlossaryPage } from "./glossary/GlossaryPage";
import { OverviewPage } from "./overview/OverviewPage";
import { RatingPage } from "./ratingPage/RatingPage";
import { ReplaysPage } from "./replays/ReplaysPage";
import { useReplayStore } from "./stores/replays";

const rootRoute = createRootRoute({ component: AppLayout });

const overviewRoute = createRoute({ getParentRoute: () => rootRoute, path: "/", component: OverviewPage });
const ratingRoute = createRoute({ getParentRoute: () => rootRoute, path: "/rating", component: RatingPage });
const replaysRoute = createRoute({ getParentRoute: () => rootRoute, path: "/replays", component: ReplaysPage });
const glossaryRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/glossary",
  validateSearch: validateGlossarySearch,
  component: GlossaryPage,
});

// The summary of a detail path: the listed one, else read from the file.
export async function loadDetailSummary(path: string): Promise<ReplaySummary> {
  const listed = useReplayStore.getState().replays.find((entry) => entry.path === path);
  return listed?.meta ?? (await parseReplay(path));
}

const detailRoute = createRoute({
  getParentRoute: () => rootRoute,
  path: "/replays/detail",
  validateSearch: validateDetailSearch,
  loaderDeps: ({ search }) => ({ path: search.path }),
  loader: ({ deps }) => loadDetailSummary(deps.path),
  component: DetailRouteView,
});

function DetailRouteView() {
  const { path } = detailRoute.useSearch();
  const summary = detailRoute.useLoaderData();
  const navigate = useNavigate();
  return <ReplayDetailPage key={path} path={path} summary={summary} onDeleted={() => void navigate({ to: "/replays" })} />;
}

const routeTree = rootRoute.addChildren([overviewRoute, ratingRoute, replaysRoute, detailRoute, glossaryRoute]);

export function buildRouter(history: RouterHistory = createHashHistory()) {
  return createRouter({
    routeTree,
    history,
    parseSearch: parsePlainSearch,
    stringifySearch: stringifyPlainSearch,
    defaultErrorComponent: ErrorComponent,
    defaultPendingComponent: () => null,
  });
}

export const router = buildRouter();

installReplayOpener((path, view) => {
  void router.navigate({ to: "/replays/detail", search: view ? { path, view } : { path } });
});

declare module "@tanstack/react-router" {
  interface Register {
    router: typeof router;
  }
}
