// Joins class names, skipping the falsy ones, so that components can take
// conditional classes and a caller's className in one expression.
export function cn(...classes: Array<string | false | null | undefined>): string {
  return classes.filter(Boolean).join(" ");
}
