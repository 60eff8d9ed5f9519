// Checks the reference tables this build ships, whatever their size: keys
// name known metrics, tiers follow the thresholds and judgeability, bands are
// ordered, counts agree across the tables.

import { describe, expect, it } from "vitest";
import { findField, parseMetricRef } from "./catalogue";
import { ratingCategories } from "./engine";
import { MODES } from "./payload";
import { indexVersion } from "./ratingIndex";
import { versionOfTables } from "./ratingRecords";
import {
  DatasetSummary, impactTierOf, isKnownMetric, isReferenceBand, isTierable, RatingCalibration, ReferenceDistributions, WinCorrelations,
} from "./reference";

describe("shipped reference tables", () => {
  it("key correlations by catalogue metrics, with tiers only where the rules allow", () => {
    const minN = WinCorrelations.meta.minObservations ?? 200;
    for (const [table, entries] of Object.entries(WinCorrelations.buckets)) {
      expect(["1v1", "2v2", "3v3", "all"]).toContain(table);
      for (const [ref, e] of Object.entries(entries ?? {})) {
        const a = parseMetricRef(ref);
        const field = findField(a.kind, a.statId, a.fieldKey).field;
        expect(field, ref).toBeDefined();
        expect(Number.isInteger(e.n) && e.n > 0, ref).toBe(true);
        expect(Math.abs(e.r) <= 1, ref).toBe(true);
        const allowed = isTierable(field!) && !e.unstable && e.n >= minN;
        expect([ref, e.impact], table).toEqual([ref, allowed ? impactTierOf(e.rNet ?? e.r) : undefined]);
        expect([ref, e.impactBottom], table).toEqual([ref, allowed ? impactTierOf(e.rBottom) : undefined]);
        expect([ref, e.impactTop], table).toEqual([ref, allowed ? impactTierOf(e.rTop) : undefined]);
        if (e.rNet !== undefined) expect(field!.exposure, ref).toBeDefined();
      }
    }
  });

  it("hold ordered bands under known metrics", () => {
    for (const mode of MODES) {
      const t = ReferenceDistributions[mode];
      if (!t) continue;
      expect(t.mode).toBe(mode);
      for (const kind of ["team", "player"] as const) {
        for (const [module, fields] of Object.entries(t[kind])) {
          expect(module.endsWith("Stats"), module).toBe(true);
          for (const [key, band] of Object.entries(fields ?? {})) {
            const ref = `${kind}:${module.slice(0, -5)}.${key}`;
            if (!isReferenceBand(band)) continue;
            expect(isKnownMetric(ref), ref).toBe(true);
            const order = [band.min, band.p05, band.p10, band.p25, band.median, band.p75, band.p90, band.p95, band.max];
            expect(order.every((v, i) => i === 0 || v >= order[i - 1]!), ref).toBe(true);
            expect(band.mean >= band.min && band.mean <= band.max && band.n >= 1, ref).toBe(true);
          }
        }
      }
    }
  });

  it("calibrate only known categories with a positive spread", () => {
    for (const [mode, scopes] of Object.entries(RatingCalibration.modes)) {
      for (const kind of ["team", "player"] as const) {
        const known = ["overall", ...ratingCategories(kind).map((c) => c.id)];
        for (const [id, e] of Object.entries(scopes?.[kind] ?? {})) {
          expect(known, `${mode} ${kind}`).toContain(id);
          expect(e.sigma > 0 && e.n >= 2 && Number.isFinite(e.mean), `${mode} ${kind} ${id}`).toBe(true);
        }
      }
    }
  });

  it("agree on the replay counts", () => {
    const modes = Object.values(DatasetSummary.modes);
    expect(modes.reduce((a, m) => a + m!.replays, 0)).toBe(DatasetSummary.totalReplays);
    expect(WinCorrelations.meta.totals.linesRead).toBe(DatasetSummary.totalReplays);
    for (const m of modes) {
      expect(WinCorrelations.meta.modes[m!.mode]?.linesRead).toBe(m!.replays);
      expect(DatasetSummary.replaysPerMode[m!.mode]).toBe(m!.replays);
      expect(m!.ranked + m!.unrankedCount).toBe(m!.replays);
      expect(Object.values(m!.rankDistribution).reduce((a, b) => a + b, 0)).toBe(m!.ranked);
      for (const kind of ["team", "player"] as const) {
        for (const fields of Object.values(ReferenceDistributions[m!.mode]?.[kind] ?? {})) {
          for (const band of Object.values(fields ?? {})) {
            if (!isReferenceBand(band)) continue;
            // A band has at most one sample per team or player of each replay.
            expect(band.n).toBeLessThanOrEqual(m!.replays * (kind === "team" ? 2 : 2 * MODES.indexOf(m!.mode) + 2));
          }
        }
      }
    }
  });

  // The store stamps the index with its own copy of the version, so that it
  // loads without these tables: a stale copy would keep ratings made
  // against other tables.
  it("give the version the rating index is stamped with", () => {
    expect(indexVersion, `indexVersion in ratingIndex.ts must be "${versionOfTables}"`).toBe(versionOfTables);
  });
});
