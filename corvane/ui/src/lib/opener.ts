import { invokeCommand } from "./bridge";

// External pages open in the system browser through the opener plugin; the
// page itself never navigates away. Only https addresses are handed on.
export function openUrl(url: string): Promise<void> {
  if (!url.startsWith("https://")) return Promise.reject(`not an https address: ${url}`);
  return invokeCommand<unknown>("plugin:opener|open_url", { url }).then(() => undefined);
}
