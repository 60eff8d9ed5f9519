// Where the error screen hands the errors it catches. The crash bridge
// installs its reporter at start; until then, and when it doesn't, errors
// only reach the console.

export type ErrorReporter = (error: Error, componentStack?: string) => void;

let reporter: ErrorReporter = () => {};

export function installErrorReporter(next: ErrorReporter): void {
  reporter = next;
}

// Reports Error objects; anything else is ignored.
export function reportError(error: unknown, componentStack?: string): void {
  if (error instanceof Error) reporter(error, componentStack);
}
