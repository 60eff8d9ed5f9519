// The production build, made in memory with the project's own Vite
// configuration, as a list of script chunks: which modules each holds, what
// it imports statically and what it loads later. The page asks for the entry
// chunk and everything it imports statically before it can draw anything; a
// dynamic import is fetched only when that code first runs.

import { relative } from "node:path";
import { build, type Rolldown } from "vite";

export interface BuiltChunk {
  fileName: string;
  isEntry: boolean;
  isDynamicEntry: boolean;
  imports: string[];
  dynamicImports: string[];
  // The module the chunk stands for when something imports it by name.
  facade: string | null;
  // Module ids relative to the interface's folder ("src/…", "node_modules/…").
  modules: string[];
  bytes: number;
}

const uiFolder = import.meta.dirname + "/../..";
const uiRoot = relative(process.cwd(), uiFolder) || ".";
const moduleName = (id: string) => relative(uiFolder, id.replace(/^\0/, "").replace(/\?.*$/, ""));

export async function buildChunks(): Promise<BuiltChunk[]> {
  // Under the test runner NODE_ENV is "test", which would bundle the
  // libraries' development builds: the page gets the production ones.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = "production";
  let result: Awaited<ReturnType<typeof build>>;
  try {
    result = await build({ root: uiRoot, configFile: `${uiRoot}/vite.config.ts`, mode: "production", logLevel: "silent", build: { write: false } });
  } finally {
    process.env.NODE_ENV = nodeEnv;
  }
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  return outputs.flatMap((out) =>
    out.output.flatMap((item) =>
      item.type === "chunk"
        ? [{
            fileName: item.fileName,
            isEntry: item.isEntry,
            isDynamicEntry: item.isDynamicEntry,
            imports: item.imports,
            dynamicImports: item.dynamicImports,
            facade: item.facadeModuleId ? moduleName(item.facadeModuleId) : null,
            modules: item.moduleIds.map(moduleName),
            bytes: Buffer.byteLength(item.code),
          }]
        : [],
    ),
  );
}

// The chunks a page needs before it runs: the given ones and, transitively,
// everything they import statically.
export function staticClosure(chunks: readonly BuiltChunk[], start: readonly BuiltChunk[]): BuiltChunk[] {
  const byName = new Map(chunks.map((c) => [c.fileName, c]));
  const seen = new Map<string, BuiltChunk>();
  const visit = (c: BuiltChunk) => {
    if (seen.has(c.fileName)) return;
    seen.set(c.fileName, c);
    for (const name of c.imports) {
      const next = byName.get(name);
      if (next) visit(next);
    }
  };
  start.forEach(visit);
  return [...seen.values()];
}

// The chunk that stands for `module` (the entry, or a lazily loaded page).
export function chunkOf(chunks: readonly BuiltChunk[], module: string): BuiltChunk | undefined {
  return chunks.find((c) => c.facade === module);
}

// A table of the chunks' sizes, the entry first, for the test log.
export function sizeTable(chunks: readonly BuiltChunk[]): string {
  const kind = (c: BuiltChunk) => (c.isEntry ? "entry" : c.isDynamicEntry ? "lazy" : "shared");
  const rows = [...chunks].sort((a, b) => Number(b.isEntry) - Number(a.isEntry) || b.bytes - a.bytes);
  const total = chunks.reduce((sum, c) => sum + c.bytes, 0);
  return [
    ...rows.map((c) => `${kind(c).padEnd(6)} ${c.bytes.toLocaleString("en-US").padStart(11)}  ${c.fileName}`),
    `total  ${total.toLocaleString("en-US").padStart(11)}  (${chunks.length} script files)`,
  ].join("\n");
}
