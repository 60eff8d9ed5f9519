#pragma once
// The page's side of the bridge, injected at document start into the top
// frame of the app's own origin. "@TOKEN@" is replaced by the run's secret,
// which only this script knows: messages without it are refused.

#include <string_view>

namespace corvane::shell {

inline constexpr std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  if (window.__CORVANE_IPC__ || window.top !== window) return;
  const channel = window.webkit.messageHandlers.corvane;
  const token = '@TOKEN@';
  const handlers = new Map();
  const listeners = new Map();
  let nextHandler = 1;

  function invoke(cmd, args) {
    if (typeof cmd !== 'string') return Promise.reject('the command name must be a text');
    let text;
    try {
      text = JSON.stringify({ token, cmd, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(String(e));
    }
    return channel.postMessage(text).then(
      (answer) => {
        if (typeof answer !== 'string' || answer.length === 0) throw 'malformed answer to ' + cmd;
        if (answer[0] === 'r') return JSON.parse(answer.slice(1));
        throw answer.slice(1);
      },
      (e) => { throw String((e && e.message) || e); });
  }

  async function listen(event, handler, target) {
    if (typeof handler !== 'function') throw 'the handler must be a function';
    const handlerId = nextHandler++;
    handlers.set(handlerId, handler);
    try {
      const id = await invoke('plugin:event|listen', { event, target: target || { kind: 'Any' }, handler: handlerId });
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handlerId);
      return id;
    } catch (e) {
      handlers.delete(handlerId);
      throw e;
    }
  }

  async function unlisten(event, id) {
    const byId = listeners.get(event);
    if (byId && byId.has(id)) {
      handlers.delete(byId.get(id));
      byId.delete(id);
    }
    await invoke('plugin:event|unlisten', { event, eventId: id });
  }

  function emit(event, payload) {
    const byId = listeners.get(event);
    if (!byId) return;
    for (const [id, handlerId] of Array.from(byId)) {
      const handler = handlers.get(handlerId);
      if (!handler) continue;
      try {
        handler({ event, id, payload });
      } catch (e) {
        console.error(e);
      }
    }
  }

  Object.defineProperty(window, '__CORVANE_IPC__', {
    value: Object.freeze({ invoke, listen, unlisten, __emit: emit }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

}  // namespace corvane::shell
