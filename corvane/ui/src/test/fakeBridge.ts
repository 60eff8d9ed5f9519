import { vi } from "vitest";
import type { CommandErrorKind, CorvaneIpc, EventHandler } from "../lib/bridge";

export type FakeAnswer = (args: Record<string, unknown>) => unknown;

// A failure as the shell's bridge rejects with it: throw one from a fake
// answer to make the command fail.
export function nativeError(kind: CommandErrorKind, message: string): { kind: CommandErrorKind; message: string } {
  return { kind, message };
}

// A stand-in for the bridge object the shell injects: records calls, answers
// commands from a table (an answer that throws rejects with what it threw,
// a nativeError as the shell's own failures) and delivers events through
// `emit`. Install it with `installFakeBridge`.
export function fakeBridge(answers: Record<string, FakeAnswer> = {}) {
  const handlers = new Map<number, { event: string; handler: EventHandler }>();
  let nextId = 1;
  const invoke = vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
    const answer = answers[cmd];
    if (!answer) throw nativeError("unknown_command", `unknown command ${cmd}`);
    return answer(args ?? {});
  });
  return {
    answers,
    invoke,
    listen: vi.fn(async (event: string, handler: EventHandler) => {
      const id = nextId++;
      handlers.set(id, { event, handler });
      return id;
    }),
    unlisten: vi.fn(async (_event: string, id: number) => {
      handlers.delete(id);
    }),
    emit(event: string, payload: unknown) {
      for (const [id, h] of handlers) if (h.event === event) h.handler({ event, id, payload });
    },
    listening(event: string) {
      return [...handlers.values()].filter((h) => h.event === event).length;
    },
    calls(cmd: string) {
      return invoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args ?? {});
    },
  } satisfies CorvaneIpc & Record<string, unknown>;
}

export type FakeBridge = ReturnType<typeof fakeBridge>;

// Puts the fake on `window` (in node a stand-in window; in happy-dom the
// real one).
export function installFakeBridge(answers: Record<string, FakeAnswer> = {}): FakeBridge {
  const fake = fakeBridge(answers);
  if (typeof window !== "undefined" && typeof document !== "undefined") {
    window.__CORVANE_IPC__ = fake;
  } else {
    vi.stubGlobal("window", { __CORVANE_IPC__: fake });
  }
  return fake;
}

// The store plugin over one in-memory file: `file` holds its members,
// `saves` counts immediate saves.
export function fakeStoreFile(initial: Record<string, unknown> = {}) {
  const file = new Map<string, unknown>(Object.entries(initial));
  const state = { file, saves: 0 };
  const answers: Record<string, FakeAnswer> = {
    "plugin:store|load": () => 1,
    "plugin:store|get": ({ key }) => (file.has(String(key)) ? [file.get(String(key)), true] : [null, false]),
    "plugin:store|set": ({ key, value }) => {
      file.set(String(key), value);
      return null;
    },
    "plugin:store|delete": ({ key }) => file.delete(String(key)),
    "plugin:store|clear": () => {
      file.clear();
      return null;
    },
    "plugin:store|save": () => {
      state.saves += 1;
      return null;
    },
  };
  return { state, answers };
}

// Lets every pending promise callback run.
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}
