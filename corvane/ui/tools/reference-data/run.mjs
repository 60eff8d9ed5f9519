// The reference-data tool: runs the native metrics pipeline over a folder of
// replays and writes the rating reference tables (src/rating/generated/).
// Run by hand from corvane/ui, never by CI:
//
//   node tools/reference-data/run.mjs --build ../../build --replays ../../../shared/replays \
//     [--min-observations N] [--corpus ID]
//
// --build is the CMake build folder holding corvane/corvane-metrics (and,
// when built, corvane/corvane for the replay headers). The logic is in
// TypeScript (main.ts, sharing the interface's catalogue and engine); this
// launcher loads it through Vite's module runner. The tables come in two
// passes, each in a fresh module graph: bands, correlations and the dataset
// summary first, then the calibration, which rates the same replays with the
// engine over the tables just written.
import { runnerImport } from "vite";
import { fileURLToPath } from "node:url";
import path from "node:path";

const here = path.dirname(fileURLToPath(import.meta.url));
const [pass = "all"] = process.argv.slice(2).filter((a) => a.startsWith("--pass=")).map((a) => a.slice(7));

async function load() {
  const { module } = await runnerImport(path.join(here, "main.ts"), { configFile: false, logLevel: "silent" });
  return module;
}

if (pass === "calibrate") {
  await (await load()).calibratePass(process.argv.slice(2));
} else {
  await (await load()).tablesPass(process.argv.slice(2));
  const { spawnSync } = await import("node:child_process");
  const again = spawnSync(process.execPath, [fileURLToPath(import.meta.url), ...process.argv.slice(2), "--pass=calibrate"], { stdio: "inherit" });
  process.exit(again.status ?? 1);
}
