import {
  createHashHistory, createRootRoute, createRoute, createRouter, ErrorComponent, useNavigate, type RouterHistory,
} from "@tanstack/react-router";
import { parseReplay } from "./lib/commands";
import { installReplayOpener } from "./lib/navigation";
import { parsePlainSearch, stringifyPlainSearch, validateDetailSearch, validateGlossarySearch } from "./lib/search";
import type { ReplaySummary } from "./lib/types";
import { AppLayout } from "./layout/AppLayout";
import { lazyPage } from "./layout/LazyPage";
import { OverviewPage } from "./overview/OverviewPage";
import { ReplaysPage } from "./replays/ReplaysPage";
import { useReplayStore } from "./stores/replays";

// The page opens on the Overview or the Replays list, which show stored
// ratings only; the pages that rate matches or draw reference bands come
// with the rating engine and its tables, fetched when first shown.
const RatingPage = lazyPage("rating page", async () => (await import("./ratingPage/RatingPage")).RatingPage);
const ReplayDetailPage = lazyPage("replay page", async () => (await import("./detail/ReplayDetailPage")).ReplayDetailPage);
const GlossaryPage = lazyPage("glossary", async () => (await import("./glossary/GlossaryPage")).GlossaryPage);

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
