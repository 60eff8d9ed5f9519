// The theme setting and the "dark" class on the root element. The page
// shell's inline script (index.html) applies the same rule before the first
// paint, from local storage alone; keep the two in step.

export type ThemeSetting = "light" | "dark" | "system";

// Local storage key that mirrors the theme setting for the next page load.
export const THEME_STORAGE_KEY = "theme";

export const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

// Whether a stored theme value means dark: "dark" always; a missing or empty
// value or "system" follows the system; anything else is light.
export function storedThemeIsDark(stored: string | null | undefined, systemPrefersDark: boolean): boolean {
  if (stored === "dark") return true;
  if (stored === null || stored === undefined || stored === "" || stored === "system") return systemPrefersDark;
  return false;
}

export function systemPrefersDark(): boolean {
  try {
    return window.matchMedia(DARK_SCHEME_QUERY).matches;
  } catch {
    return false;
  }
}

export function readStoredTheme(): string | null {
  try {
    return window.localStorage.getItem(THEME_STORAGE_KEY);
  } catch {
    return null;
  }
}

export function applyDarkClass(dark: boolean): void {
  document.documentElement.classList.toggle("dark", dark);
}

// Applies the stored theme now and again whenever the system's colour scheme
// changes (which matters only while the stored value follows the system).
// Answers the operation that stops following.
export function followSystemTheme(): () => void {
  const apply = () => applyDarkClass(storedThemeIsDark(readStoredTheme(), systemPrefersDark()));
  apply();
  let query: MediaQueryList;
  try {
    query = window.matchMedia(DARK_SCHEME_QUERY);
  } catch {
    return () => {};
  }
  query.addEventListener("change", apply);
  return () => query.removeEventListener("change", apply);
}

// The last theme choice applied; local storage mirrors it for the pre-paint
// step of the next page load.
let themeChoice: ThemeSetting = "system";

export function currentThemeChoice(): ThemeSetting {
  return themeChoice;
}

export function resolveTheme(choice: ThemeSetting, prefersDark: boolean = systemPrefersDark()): "light" | "dark" {
  return choice === "dark" || (choice === "system" && prefersDark) ? "dark" : "light";
}

// Makes a theme choice visible at once and remembers it.
export function applyTheme(choice: ThemeSetting): void {
  themeChoice = choice;
  applyDarkClass(resolveTheme(choice) === "dark");
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, choice);
  } catch {
    // The next load then follows the system until a choice is stored.
  }
}
