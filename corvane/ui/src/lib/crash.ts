// Crash reporting of the page. The crash-report client (crashClient.ts) is a
// chunk of its own, fetched only when crash reporting is on: the native side
// answers `crash_reporting_enabled` with true and the settings allow it. Until
// that is known and the client runs, the page keeps its own errors in a small
// buffer, which goes to the client once it starts or is dropped when crash
// reporting is off.

import { invokeCommand, isInsideShell } from "./bridge";
import { installErrorReporter } from "./errorReport";

// Whether the native side reports crashes, asked once while the bundle is
// evaluated and never renewed. A failed query counts as off; outside the
// shell it is off without asking.
let crashReportingEnabled: Promise<boolean> | undefined;

export function queryCrashReportingEnabled(): Promise<boolean> {
  if (!crashReportingEnabled) {
    crashReportingEnabled = isInsideShell()
      ? invokeCommand<unknown>("crash_reporting_enabled").then(
          (enabled) => enabled === true,
          () => false,
        )
      : Promise.resolve(false);
  }
  return crashReportingEnabled;
}

// An error met before the client runs, and where it was met: an uncaught
// error, an unhandled rejection, a console error call or the error screen.
// Only Error objects are kept: the client's filter drops everything else.
export interface KeptError {
  error: Error;
  source: "onerror" | "onunhandledrejection" | "console" | "react";
  componentStack?: string;
}

// The first errors are the ones that explain the rest: beyond these, later
// ones are dropped.
export const KEPT_ERRORS = 20;

export interface EarlyErrors {
  // The error screen's report of an error it caught.
  report(error: Error, componentStack?: string): void;
  // Stops listening and gives the kept errors, oldest first.
  stop(): KeptError[];
}

// Listens for errors on the page's window and console until stopped.
export function keepEarlyErrors(target: EventTarget, console: Pick<Console, "error">, limit = KEPT_ERRORS): EarlyErrors {
  const kept: KeptError[] = [];
  let stopped = false;
  const keep = (error: unknown, source: KeptError["source"], componentStack?: string) => {
    if (stopped || !(error instanceof Error)) return;
    // The error screen logs what it catches, then reports it: one entry,
    // with the component stack.
    const again = kept.find((k) => k.error === error);
    if (again) {
      if (componentStack && !again.componentStack) again.componentStack = componentStack;
    } else if (kept.length < limit) {
      kept.push(componentStack ? { error, source, componentStack } : { error, source });
    }
  };
  const onError = (event: Event) => keep((event as ErrorEvent).error, "onerror");
  const onRejection = (event: Event) => keep((event as PromiseRejectionEvent).reason, "onunhandledrejection");
  const consoleError = console.error;
  const keepingConsoleError = (...args: unknown[]) => {
    keep(args.find((arg) => arg instanceof Error), "console");
    consoleError.apply(console, args);
  };
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  console.error = keepingConsoleError;
  return {
    report: (error, componentStack) => keep(error, "react", componentStack),
    stop() {
      if (!stopped) {
        stopped = true;
        target.removeEventListener("error", onError);
        target.removeEventListener("unhandledrejection", onRejection);
        // Whoever wrapped it after us keeps their wrapper, which still ends
        // in ours, now passing through.
        if (console.error === keepingConsoleError) console.error = consoleError;
      }
      return kept.splice(0);
    },
  };
}

type ClientModule = { startCrashClient(): { report(error: KeptError): void } };

// Starts the client once both answers say yes, hands it the kept errors and
// makes it the error screen's reporter; otherwise drops them and never
// fetches it. A client chunk that can't be fetched ends crash reporting for
// this run: the page goes on without it.
export async function startCrashClientWhen(
  early: EarlyErrors,
  allowed: Promise<boolean>,
  enabled: Promise<boolean> = queryCrashReportingEnabled(),
  load: () => Promise<ClientModule> = () => import("./crashClient"),
): Promise<boolean> {
  const [native, setting] = await Promise.all([enabled, allowed.catch(() => false)]);
  const on = native && setting;
  let loaded: ClientModule | undefined;
  if (on) {
    try {
      loaded = await load();
    } catch (error) {
      console.error("crash reporting: the client couldn't be loaded", error);
    }
  }
  // The buffer stops and the client starts in one step, so no error falls
  // between them.
  const kept = early.stop();
  let client: ReturnType<ClientModule["startCrashClient"]> | undefined;
  try {
    client = loaded?.startCrashClient();
  } catch (error) {
    console.error("crash reporting: the client didn't start", error);
  }
  if (!client) {
    installErrorReporter(() => {});
    return false;
  }
  installErrorReporter((error, componentStack) => client.report(componentStack ? { error, source: "react", componentStack } : { error, source: "react" }));
  for (const entry of kept) client.report(entry);
  return true;
}

// The page's start of crash reporting, first thing of all: the query, and the
// buffer of errors from here on. `startClientWhen` follows once the settings
// are loading.
export function startCrashReporting(target: EventTarget = window, console: Pick<Console, "error"> = globalThis.console) {
  void queryCrashReportingEnabled();
  const early = keepEarlyErrors(target, console);
  installErrorReporter(early.report);
  return { startClientWhen: (allowed: Promise<boolean>) => startCrashClientWhen(early, allowed) };
}
