import { useSyncExternalStore } from "react";
import { pluginStore } from "../lib/pluginStore";
import { RatingIndexStore, shellIndexCommands, type RatingIndex } from "./ratingIndex";

// The program's one rating index, kept in the store file "rating-index.json";
// the record builder comes with the rating engine, on first use.
export const ratingIndexStore = new RatingIndexStore(
  pluginStore("rating-index.json", { serializer: "compact-json" }),
  shellIndexCommands,
  () => import("./ratingRecords"),
);

// The index's records; a component re-renders when they change.
export function useRatingIndex(): RatingIndex {
  return useSyncExternalStore(
    (listener) => ratingIndexStore.subscribe(listener),
    () => ratingIndexStore.ratings,
  );
}
