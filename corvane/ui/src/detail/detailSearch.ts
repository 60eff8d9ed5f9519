import type { Mode } from "../lib/format";
import type { DetailSearch } from "../lib/search";
import type { CategoryId } from "../rating/engine";

export type DetailView = "rating" | "stats";
export type DetailScope = "team" | "player";

export interface DetailChange {
  view?: DetailView;
  scope?: DetailScope;
  category?: CategoryId | null;
}

// The search of one change of view, scope or category: the old parameters
// with the given ones, where the category is always the given one (so a
// change of view or scope alone closes the expanded category).
export function mergeDetailSearch(old: DetailSearch, change: DetailChange): DetailSearch {
  const next: DetailSearch = { path: old.path };
  const view = change.view ?? old.view;
  const scope = change.scope ?? old.scope;
  if (view) next.view = view;
  if (scope) next.scope = scope;
  if (change.category) next.category = change.category;
  return next;
}

// The open tab: the link's, else the saved one; the dashboard when the
// replay's mode can't be rated.
export function effectiveView(search: DetailSearch, saved: DetailView, mode: Mode | null): DetailView {
  if (mode === null) return "stats";
  return search.view ?? saved;
}

export function effectiveScope(search: DetailSearch, saved: DetailScope): DetailScope {
  return search.scope ?? saved;
}

// Another replay with the same view and scope, without the category.
export function neighbourSearch(old: DetailSearch, path: string): DetailSearch {
  return mergeDetailSearch({ ...old, path }, {});
}
