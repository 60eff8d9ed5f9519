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
