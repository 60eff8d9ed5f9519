#pragma once
// The page's side of the bridge: two scripts that WebKit injects at document
// start into the top frame only, for pages of the app's own origin.
//
// The message handler "corvane" exists only in a script world of its own
// (kBridgeWorld), isolated from the page's: page script, in the top frame or
// any subframe, has no handler to post to and no way into that world. The
// world's one script, kChannelScript, holds the run's secret ("@TOKEN@") in
// its own closure and is the only sender of messages; the native side refuses
// any message without the secret.
//
// The page's own world gets kBridgeScript, which offers window.__CORVANE_IPC__
// and hands each call to the channel script as a DOM event on the window (the
// two worlds share the DOM, not their script objects), carrying only text:
// "<call id> <JSON {cmd, args}>". The answer comes back the same way as
// "<call id> <r JSON result | e JSON {kind, message}>", and a failed call
// rejects with that {kind, message} object, whichever side failed (the
// kinds of command_error.hpp; the scripts' own failures are "internal" or
// "invalid_argument"). Nothing of the secret ever
// passes through the page's world, so no page script can read it, however it
// wraps the page's globals.

#include <string_view>

namespace corvane::shell {

inline constexpr std::string_view kBridgeWorld = "corvane-bridge";

inline constexpr std::string_view kChannelScript = R"JS((() => {
  'use strict';
  const channel = window.webkit.messageHandlers.corvane;
  const token = '@TOKEN@';
  function failure(message) {
    return 'e' + JSON.stringify({ kind: 'internal', message: String(message) });
  }
  function answer(id, text) {
    window.dispatchEvent(new CustomEvent('corvane-bridge:answer', { detail: id + ' ' + text }));
  }
  window.addEventListener('corvane-bridge:request', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const space = detail.indexOf(' ');
    if (space <= 0) return;
    const id = detail.slice(0, space);
    channel.postMessage(token + ' ' + detail.slice(space + 1)).then(
      (reply) => answer(id, typeof reply === 'string' ? reply : failure('malformed answer')),
      (e) => answer(id, failure((e && e.message) || e)));
  });
})();
)JS";

inline constexpr std::string_view kBridgeScript = R"JS((() => {
  'use strict';
  if (window.__CORVANE_IPC__ || window.top !== window) return;
  const calls = new Map();
  const handlers = new Map();
  const listeners = new Map();
  let nextCall = 1;
  let nextHandler = 1;

  function failure(kind, message) {
    return Object.freeze({ kind, message });
  }
  // The native side's {kind, message}; anything else is a broken answer.
  function readFailure(text, cmd) {
    try {
      const error = JSON.parse(text);
      if (error && typeof error.kind === 'string' && typeof error.message === 'string') {
        return failure(error.kind, error.message);
      }
    } catch (e) {}
    return failure('internal', 'malformed answer to ' + cmd);
  }

  window.addEventListener('corvane-bridge:answer', (event) => {
    const detail = event.detail;
    if (typeof detail !== 'string') return;
    const space = detail.indexOf(' ');
    const id = Number(detail.slice(0, space));
    const call = calls.get(id);
    if (!call) return;
    calls.delete(id);
    const answer = detail.slice(space + 1);
    if (answer[0] === 'r') {
      try {
        call.resolve(JSON.parse(answer.slice(1)));
      } catch (e) {
        call.reject(failure('internal', 'malformed answer to ' + call.cmd));
      }
    } else if (answer[0] === 'e') {
      call.reject(readFailure(answer.slice(1), call.cmd));
    } else {
      call.reject(failure('internal', 'malformed answer to ' + call.cmd));
    }
  });

  function invoke(cmd, args) {
    if (typeof cmd !== 'string') return Promise.reject(failure('invalid_argument', 'the command name must be a text'));
    let text;
    try {
      text = JSON.stringify({ cmd, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject(failure('invalid_argument', String(e)));
    }
    const id = nextCall++;
    return new Promise((resolve, reject) => {
      calls.set(id, { cmd, resolve, reject });
      window.dispatchEvent(new CustomEvent('corvane-bridge:request', { detail: id + ' ' + text }));
    });
  }

  async function listen(event, handler, target) {
    if (typeof handler !== 'function') throw failure('invalid_argument', 'the handler must be a function');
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
