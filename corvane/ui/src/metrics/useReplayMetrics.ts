import { useEffect, useState } from "react";
import { computeMetrics } from "../lib/commands";
import type { MetricsPayload } from "../lib/types";

interface MetricsAnswer {
  path: string;
  payload: MetricsPayload | null;
  error: string | null;
}

// The detail page's metrics: asked once per shown path, never retried; an
// answer for a path no longer shown is dropped.
export function useReplayMetrics(path: string): { payload: MetricsPayload | null; loading: boolean; error: string | null } {
  const [answer, setAnswer] = useState<MetricsAnswer | null>(null);
  useEffect(() => {
    let live = true;
    computeMetrics(path).then(
      (payload) => live && setAnswer({ path, payload, error: null }),
      (error: unknown) => live && setAnswer({ path, payload: null, error: String(error) }),
    );
    return () => {
      live = false;
    };
  }, [path]);
  const current = answer?.path === path ? answer : null;
  return { payload: current?.payload ?? null, loading: current === null, error: current?.error ?? null };
}
