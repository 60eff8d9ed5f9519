import { invokeCommand } from "./bridge";

// A key-value store file of the native store plugin. The handle is opened by
// the first operation and shared by every later one; a failed open is tried
// again by the next operation.
export interface PluginStore {
  get(key: string): Promise<{ value: unknown; exists: boolean }>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  clear(): Promise<void>;
  save(): Promise<void>;
}

export function pluginStore(path: string, options?: Record<string, unknown>): PluginStore {
  let handle: Promise<unknown> | undefined;
  const rid = () => {
    if (!handle) {
      handle = invokeCommand<unknown>("plugin:store|load", options ? { path, options } : { path });
      handle.catch(() => {
        handle = undefined;
      });
    }
    return handle;
  };
  const call = async <T,>(command: string, args: Record<string, unknown> = {}) =>
    invokeCommand<T>(`plugin:store|${command}`, { rid: await rid(), ...args });
  return {
    async get(key) {
      const answer = await call<unknown>("get", { key });
      const [value, exists] = Array.isArray(answer) ? answer : [undefined, false];
      return exists === true ? { value, exists: true } : { value: undefined, exists: false };
    },
    async set(key, value) {
      await call("set", { key, value });
    },
    async delete(key) {
      return (await call<unknown>("delete", { key })) === true;
    },
    async clear() {
      await call("clear");
    },
    async save() {
      await call("save");
    },
  };
}
