import { describe, expect, it } from "vitest";
import pageShell from "../../index.html?raw";
import { storedThemeIsDark } from "./theme";

// The page shell's inline pre-paint script, run against fake browser objects.
function prePaintScript(): string {
  const match = /<head>\s*<script>([\s\S]*?)<\/script>/.exec(pageShell);
  if (!match?.[1]) throw new Error("no inline script at the start of the head");
  return match[1];
}

interface ThemeFakes {
  stored: string | null | "throws";
  systemDark: boolean;
  startDark?: boolean;
}

function runPrePaint({ stored, systemDark, startDark = false }: ThemeFakes): boolean {
  const classes = new Set<string>(startDark ? ["dark"] : []);
  const localStorage = {
    getItem(key: string) {
      if (stored === "throws") throw new Error("storage unavailable");
      return key === "theme" ? stored : null;
    },
  };
  const window = {
    matchMedia: (query: string) => ({ matches: query === "(prefers-color-scheme: dark)" && systemDark }),
  };
  const document = {
    documentElement: {
      classList: {
        toggle(name: string, force: boolean) {
          if (force) classes.add(name);
          else classes.delete(name);
          return force;
        },
      },
    },
  };
  new Function("localStorage", "window", "document", prePaintScript())(localStorage, window, document);
  return classes.has("dark");
}

describe("theme rule", () => {
  // stored value, system prefers dark, dark applies
  const cases: [string | null, boolean, boolean][] = [
    ["dark", false, true],
    ["dark", true, true],
    ["light", true, false],
    ["light", false, false],
    ["system", true, true],
    ["system", false, false],
    ["", true, true],
    ["", false, false],
    [null, true, true],
    [null, false, false],
    ["Dark", true, false],
    ["solarized", true, false],
    ["solarized", false, false],
  ];

  it.each(cases)("stored %j with system dark %s: dark %s in the pre-paint script and theme.ts", (stored, systemDark, dark) => {
    expect(runPrePaint({ stored, systemDark })).toBe(dark);
    expect(storedThemeIsDark(stored, systemDark)).toBe(dark);
  });

  it("removes a dark class that the stored value doesn't call for", () => {
    expect(runPrePaint({ stored: "light", systemDark: true, startDark: true })).toBe(false);
  });

  it("leaves the page light when local storage can't be read", () => {
    expect(runPrePaint({ stored: "throws", systemDark: true })).toBe(false);
  });
});
