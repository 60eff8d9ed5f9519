// The page's way to the native side: commands by name with a JSON argument
// object, and shell events. The shell injects `window.__CORVANE_IPC__` into
// the top frame of the app's own origin before any script of the page runs;
// without it (a plain browser) commands fail at once.

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void;

// Whom an event listener hears: any emitter, a window or web view by label,
// or a given target object.
export type ListenTarget =
  | { kind: "Any" }
  | { kind: "AnyLabel"; label: string }
  | { kind: string; label?: string };

export interface CorvaneIpc {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler, target?: ListenTarget): Promise<number>;
  unlisten(event: string, id: number): Promise<void>;
}

declare global {
  interface Window {
    __CORVANE_IPC__?: CorvaneIpc;
  }
}

export const OUTSIDE_SHELL_ERROR = "not running inside the corvane shell";

function ipc(): CorvaneIpc | undefined {
  return typeof window === "undefined" ? undefined : window.__CORVANE_IPC__;
}

export function isInsideShell(): boolean {
  return ipc() !== undefined;
}

// Invokes an application command (plain name) or a plugin command
// ("plugin:<plugin>|<command>"). Resolves with the parsed JSON result; a
// failed command rejects with its error text as it came.
export function invokeCommand<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = ipc();
  if (!bridge) return Promise.reject(OUTSIDE_SHELL_ERROR);
  try {
    return bridge.invoke(cmd, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

export function listenTarget(target?: string | ListenTarget): ListenTarget {
  if (target === undefined) return { kind: "Any" };
  if (typeof target === "string") return { kind: "AnyLabel", label: target };
  return target;
}

// Registers `handler` for the shell event `event`. Resolves with the
// operation that unregisters it; calling that more than once unregisters once.
export async function listenEvent<T = unknown>(
  event: string,
  handler: EventHandler<T>,
  target?: string | ListenTarget,
): Promise<() => Promise<void>> {
  const bridge = ipc();
  if (!bridge) throw OUTSIDE_SHELL_ERROR;
  const id = await bridge.listen(event, handler as EventHandler, listenTarget(target));
  let listening = true;
  return async () => {
    if (!listening) return;
    listening = false;
    await bridge.unlisten(event, id);
  };
}
