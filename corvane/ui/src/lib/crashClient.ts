// The browser crash-report client, a script chunk of its own: it is fetched
// only when crash reporting is on (crash.ts decides), and hands its envelopes
// to the native crash-report client, never to the network.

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

import { invokeCommand } from "./bridge";
import { queryCrashReportingEnabled, type KeptError } from "./crash";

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

export interface CrashClient {
  // An error the interface caught or kept itself, with the component stack
  // when there is one; the client's own handlers see everything after start.
  report(error: KeptError): void;
}

// Starts the client with its global handlers and console capture.
export function startCrashClient(): CrashClient {
  const client = new BrowserClient({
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
  return {
    report({ error, source, componentStack }) {
      const scope = getCurrentScope().clone();
      if (componentStack) scope.setContext("react", { componentStack });
      // As the client's own handler of that source would have reported it.
      const mechanism = { type: source === "react" ? "generic" : source, handled: source === "react" || source === "console" };
      client.captureException(error, { originalException: error, mechanism }, scope);
    },
  };
}
