import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";

// Replay-sourced texts (player, replay and map names, raw headers) may only
// ever reach the page as text nodes. No source file may build markup from
// strings, by any of these doors.
const Forbidden = ["innerHTML", "outerHTML", "insertAdjacentHTML", "dangerouslySetInnerHTML", "document.write", "createContextualFragment", "srcdoc"];

const root = join(import.meta.dirname, "..");
const thisFile = relative(root, import.meta.filename);

function sources(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(ts|tsx|js|jsx|mjs|html)$/.test(name) ? [path] : [];
  });
}

describe("no markup from strings", () => {
  it("finds none of the HTML-string doors anywhere in src/", () => {
    const found: string[] = [];
    for (const path of sources(root)) {
      const name = relative(root, path);
      if (name === thisFile) continue;
      readFileSync(path, "utf8").split("\n").forEach((line, index) => {
        for (const word of Forbidden) if (line.includes(word)) found.push(`${name}:${index + 1}: ${word}`);
      });
    }
    expect(found).toEqual([]);
  });
});
