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

// What kind of failure a call met: the native side's kinds (ErrorKind in
// corvane/errors/command_error.hpp, by the same ids), and "outside_shell"
// for a page that runs without the shell.
const KINDS = [
  "invalid_argument",
  "unknown_command",
  "denied",
  "not_found",
  "not_a_replay",
  "io",
  "analysis",
  "internal",
  "outside_shell",
] as const;
export type CommandErrorKind = (typeof KINDS)[number];

const isKind = (kind: string): kind is CommandErrorKind => (KINDS as readonly string[]).includes(kind);

// The one form of a failed call. Its text form is the message alone, so a
// failure shown through String() or a template reads as the native text
// did. Not an Error: a failed command is an answer, not a fault of the page,
// and the crash reporter leaves it alone.
export class CommandError {
  constructor(
    readonly kind: CommandErrorKind,
    readonly message: string,
  ) {}

  toString(): string {
    return this.message;
  }
}

// A rejection of the shell's bridge as a CommandError: the bridge rejects
// with {kind, message}; anything else it might throw is an internal failure
// with that value's text.
export function toCommandError(reason: unknown): CommandError {
  if (reason instanceof CommandError) return reason;
  if (typeof reason === "object" && reason !== null) {
    const { kind, message } = reason as { kind?: unknown; message?: unknown };
    if (typeof kind === "string" && typeof message === "string") {
      return new CommandError(isKind(kind) ? kind : "internal", message);
    }
  }
  return new CommandError("internal", reason instanceof Error ? reason.message : String(reason));
}

const outsideShell = () => new CommandError("outside_shell", OUTSIDE_SHELL_ERROR);

function ipc(): CorvaneIpc | undefined {
  return typeof window === "undefined" ? undefined : window.__CORVANE_IPC__;
}

export function isInsideShell(): boolean {
  return ipc() !== undefined;
}

// Invokes an application command (plain name) or a plugin command
// ("plugin:<plugin>|<command>"). Resolves with the parsed JSON result; a
// failed command rejects with a CommandError that holds its kind and its
// text as it came.
export async function invokeCommand<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = ipc();
  if (!bridge) throw outsideShell();
  try {
    return (await bridge.invoke(cmd, args)) as T;
  } catch (error) {
    throw toCommandError(error);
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
  if (!bridge) throw outsideShell();
  let id: number;
  try {
    id = await bridge.listen(event, handler as EventHandler, listenTarget(target));
  } catch (error) {
    throw toCommandError(error);
  }
  let listening = true;
  return async () => {
    if (!listening) return;
    listening = false;
    try {
      await bridge.unlisten(event, id);
    } catch (error) {
      throw toCommandError(error);
    }
  };
}
