import { beforeAll, describe, expect, it } from "vitest";
import { buildChunks, chunkOf, sizeTable, staticClosure, type BuiltChunk } from "./bundle";

// The page opens on the Overview or the Replays list. What they and the
// entry import statically is fetched and evaluated before anything is drawn,
// so the rating tables (needed only where a match is rated or a band is
// drawn) and the crash-report client (needed only when crash reporting is on)
// must stay in chunks that are loaded when that work comes up.

const RatingTables = /^src\/rating\/generated\//;
const CrashClient = /^(node_modules\/@sentry(-internal)?\/|src\/lib\/crashClient\.ts$)/;

let chunks: BuiltChunk[] = [];

beforeAll(async () => {
  chunks = await buildChunks();
  console.log(`script chunks of the production build:\n${sizeTable(chunks)}`);
}, 300_000);

function firstPage(): BuiltChunk[] {
  return staticClosure(chunks, chunks.filter((c) => c.isEntry));
}

describe("the first page's scripts", () => {
  it("are the entry and its static imports, which hold the Overview and the Replays list", () => {
    const modules = firstPage().flatMap((c) => c.modules);
    expect(chunks.filter((c) => c.isEntry)).toHaveLength(1);
    expect(modules).toContain("src/main.tsx");
    expect(modules).toContain("src/overview/OverviewPage.tsx");
    expect(modules).toContain("src/replays/ReplaysPage.tsx");
  });

  it.each([
    ["the rating tables", RatingTables],
    ["the crash-report client", CrashClient],
  ])("hold none of %s", (_label, pattern) => {
    const found = firstPage().flatMap((c) => c.modules.filter((m) => pattern.test(m)).map((m) => `${c.fileName}: ${m}`));
    expect(found).toEqual([]);
  });

  it.each([
    ["the rating tables", RatingTables, "src/rating/generated/bands.ts"],
    ["the crash-report client", CrashClient, "src/lib/crashClient.ts"],
  ])("leave %s to chunks loaded on demand", (_label, pattern, module) => {
    const holders = chunks.filter((c) => c.modules.some((m) => pattern.test(m)));
    expect(holders.map((c) => c.modules).flat()).toContain(module);
    const loadedLater = new Set(chunks.flatMap((c) => c.dynamicImports).flatMap((name) => staticClosure(chunks, chunks.filter((c) => c.fileName === name))).map((c) => c.fileName));
    for (const c of holders) expect(loadedLater, c.fileName).toContain(c.fileName);
  });

  it.each([
    ["the rating page", "src/ratingPage/RatingPage.tsx"],
    ["the replay detail page", "src/detail/ReplayDetailPage.tsx"],
    ["the glossary", "src/glossary/GlossaryPage.tsx"],
  ])("load %s with the rating tables it draws from", (_label, module) => {
    const page = chunkOf(chunks, module);
    expect(page?.isDynamicEntry, module).toBe(true);
    expect(staticClosure(chunks, [page!]).flatMap((c) => c.modules)).toContain("src/rating/generated/bands.ts");
  });
});
