import {
  BrowserClient,
  captureConsoleIntegration,
  createTransport,
  dedupeIntegration,
  defaultStackParser,
  getCurrentScope,
  globalHandlersIntegration,
  linkedErrorsIntegration,
  setCurrentClient,
} from "@sentry/browser";
import type { ErrorEvent, EventHint } from "@sentry/browser";

import { invokeCommand, isInsideShell } from "./bridge";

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

// The page never decides where its reports go: the native client replaces
// this address with its own. The host is a reserved invalid name.
const PLACEHOLDER_DSN = "https://00000000000000000000000000000000@crash-bridge.invalid/0";
const ENVELOPES_IN_FLIGHT = 64;

// A user-home prefix and the user name after it: "C:\Users\name",
// "C:/Users/name", "/Users/name", "/home/name".
const USER_HOME = /(?:[A-Za-z]:(?:\\+|\/)Users|\/Users|\/home)(?:\\+|\/)[^\\/'"\r\n]+/g;

export function scrubUserPaths(text: string): string {
  return text.replace(USER_HOME, "~");
}

// Only reports of real Error objects leave the page, without request or
// extra data, their texts scrubbed of user paths.
export function filterCrashEvent(event: ErrorEvent, hint: EventHint): ErrorEvent | null {
  if (!(hint.originalException instanceof Error)) return null;
  delete event.request;
  delete event.extra;
  for (const value of event.exception?.values ?? []) {
    if (value.value !== undefined) value.value = scrubUserPaths(value.value);
  }
  if (event.message !== undefined) event.message = scrubUserPaths(event.message);
  return event;
}

// Hands one serialized envelope to the native client once the answer to
// `crash_reporting_enabled` is known; with crash reporting off it is dropped.
// The client always hears 200, so it never retries or backs off.
export async function forwardEnvelope(
  body: string | Uint8Array,
  enabled: Promise<boolean> = queryCrashReportingEnabled(),
): Promise<{ statusCode: number }> {
  if (await enabled) {
    const envelope = typeof body === "string" ? body : Array.from(body);
    await invokeCommand("plugin:sentry|envelope", { envelope }).catch(() => undefined);
  }
  return { statusCode: 200 };
}

let client: BrowserClient | undefined;

// The browser crash-report client, inside the shell only.
export function initCrashReporting(): void {
  if (client || !isInsideShell()) return;
  client = new BrowserClient({
    dsn: PLACEHOLDER_DSN,
    stackParser: defaultStackParser,
    integrations: [
      globalHandlersIntegration({ onerror: true, onunhandledrejection: true }),
      linkedErrorsIntegration({ limit: 5 }),
      dedupeIntegration(),
      captureConsoleIntegration({ levels: ["error"] }),
    ],
    transport: (options) =>
      createTransport({ ...options, bufferSize: ENVELOPES_IN_FLIGHT }, (request) => forwardEnvelope(request.body)),
    dataCollection: { userInfo: false, cookies: false, httpHeaders: false, httpBodies: [], urlQueryParams: false },
    beforeBreadcrumb: () => null,
    beforeSend: filterCrashEvent,
  });
  setCurrentClient(client);
  client.init();
}

// Reports an error the interface caught itself, with the component stack
// when there is one; anything but an Error object is ignored.
export function reportError(error: unknown, componentStack?: string): void {
  if (!(error instanceof Error) || !client) return;
  const scope = getCurrentScope().clone();
  if (componentStack) scope.setContext("react", { componentStack });
  client.captureException(error, { originalException: error }, scope);
}

// The page's start-up of crash reporting: the query, then the client.
export function startCrashReporting(): void {
  void queryCrashReportingEnabled();
  initCrashReporting();
}
