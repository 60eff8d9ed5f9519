#!/usr/bin/env python3
"""The program in its real window against a hostile page and hostile files:
- page script that wraps the page's globals finds no bridge secret, and the
  bridge still answers under the wrapped globals;
- a same-origin subframe, even handed whatever the page could find, has no
  channel to the native side, in its own world or through the top frame's;
- the page's policy stops an injected <base>, a form submission and an
  <object>;
- paths with a NUL character, links named like replays and files that are no
  replays are refused; deleting a link in the folder removes the link only;
- an error about a file that is no replay names the file and shows none of
  its bytes.
Exit 0: passed; 1: a check failed; 77: skipped (see app_window.py)."""
import os
import pathlib
import shutil

from app_window import INVOKE, WebDriver, main, screenshot, start_app
from window_test import enter_subframe

# Wraps every global through which page script could watch a call go out,
# records each text that passes, makes one call and answers the 32-digit hex
# texts seen (the form of the bridge's secret) and the call's answer.
STEAL = r"""
const done = arguments[0];
const seen = [];
const note = (values) => { for (const v of values) if (typeof v === 'string') seen.push(v); };
const wrap = (owner, name) => {
  if (!owner || typeof owner[name] !== 'function') return;
  const original = owner[name];
  owner[name] = function (...values) { note(values); const r = original.apply(this, values); note([r]); return r; };
};
wrap(JSON, 'stringify');
wrap(JSON, 'parse');
wrap(String.prototype, 'concat');
wrap(String.prototype, 'slice');
wrap(EventTarget.prototype, 'dispatchEvent');
wrap(EventTarget.prototype, 'addEventListener');
const handlers = window.webkit && window.webkit.messageHandlers;
if (handlers && handlers.corvane) wrap(Object.getPrototypeOf(handlers.corvane), 'postMessage');
const NativeCustomEvent = window.CustomEvent;
window.CustomEvent = function (type, init) {
  if (init) note([init.detail]);
  return new NativeCustomEvent(type, init);
};
window.__CORVANE_IPC__.invoke('crash_reporting_enabled', {}).then(
  (value) => done({tokens: [...new Set(seen.join('\n').match(/[0-9a-f]{32}/g) || [])], answer: value}),
  (error) => done({tokens: [...new Set(seen.join('\n').match(/[0-9a-f]{32}/g) || [])], answer: 'E' + error.message}));
"""

# In a subframe: every way to the native channel, with the secret if the page
# found one; what each gave.
FRAME_POST = r"""
const [token, done] = arguments;
const channelOf = (w) => { try { return w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.corvane; }
                           catch (e) { return undefined; } };
const found = {own: channelOf(window), top: channelOf(window.top)};
const request = JSON.stringify({cmd: 'list_replays', args: {}});
const tries = [];
for (const [where, channel] of Object.entries(found)) {
  if (!channel) continue;
  for (const message of [token + ' ' + request, JSON.stringify({token, cmd: 'list_replays', args: {}})]) {
    tries.push(channel.postMessage(message).then((a) => where + ':' + String(a).slice(0, 1), (e) => where + ':E'));
  }
}
Promise.all(tries).then((answers) => done({own: typeof found.own, top: typeof found.top,
                                          bridge: typeof window.__CORVANE_IPC__, answers}));
"""

# Markup the page's policy must stop; the directives it reports.
POLICY = r"""
const done = arguments[0];
const seen = [];
document.addEventListener('securitypolicyviolation', (e) => seen.push(e.violatedDirective));
const base = document.createElement('base');
base.href = 'https://example.com/';
document.head.appendChild(base);
const baseAfter = document.baseURI;
base.remove();
const object = document.createElement('object');
object.data = '/index.html';
document.body.appendChild(object);
const form = document.createElement('form');
form.action = '/index.html';
form.method = 'post';
form.target = '_self';
document.body.appendChild(form);
form.submit();
setTimeout(() => { object.remove(); form.remove(); done({baseAfter, seen}); }, 800);
"""


def bridge_and_policy(driver, checks):
    page = driver.script("return location.href")
    channel = driver.script("const h = window.webkit && window.webkit.messageHandlers;"
                            "return typeof (h && h.corvane)")
    checks.check("the page's own world has no message handler", channel == "undefined", channel)

    stolen = driver.async_script(STEAL)
    checks.check("page script that wraps its globals sees no bridge secret", stolen["tokens"] == [], stolen)
    checks.check("the bridge answers under wrapped globals", stolen["answer"] is False, stolen)

    enter_subframe(driver, "hostile-frame", "/index.html")
    token = stolen["tokens"][0] if stolen["tokens"] else "0" * 32
    in_frame = driver.async_script(FRAME_POST, token)
    driver.call("POST", "/frame/parent", {})
    driver.script("document.getElementById('hostile-frame').remove()")
    checks.check("a subframe has no bridge and no channel of its own or through the top frame",
                 in_frame["own"] == "undefined" and in_frame["top"] == "undefined" and
                 in_frame["bridge"] == "undefined", in_frame)
    checks.check("a subframe holding the secret is not answered",
                 not any(a.endswith(":r") for a in in_frame["answers"]), in_frame)

    policy = driver.async_script(POLICY)
    checks.check("an injected <base> doesn't move the page's base", policy["baseAfter"] == page, policy)
    for directive in ("base-uri", "form-action", "object-src"):
        checks.check(f"the page's policy reports {directive}", directive in policy["seen"], policy)
    checks.check("the page stays where it was", driver.script("return location.href") == page,
                 driver.script("return location.href"))


def hostile_paths(driver, checks, replays, folder, outside):
    passwd = outside / "passwd"
    passwd.write_text("root:x:0:0:root:/root:/bin/bash\n")
    for name, args in (("import_replay", {"path": str(passwd) + "\u0000.replay"}),
                       ("set_replay_folder", {"path": str(outside) + "\u0000/x"}),
                       ("compute_metrics", {"path": str(passwd) + "\u0000.replay"})):
        answer = driver.async_script(INVOKE, name, args)
        checks.check(f"{name} refuses a path with a NUL",
                     answer.get("ok") is False and answer.get("kind") == "invalid_argument" and
                     "NUL" in answer.get("error", ""), answer)
    folder_now = driver.async_script(INVOKE, "replay_folder", {})
    checks.check("the replay folder stays as it was", folder_now.get("value", {}).get("path") == str(folder), folder_now)

    (outside / "passwd.replay").symlink_to(passwd)
    answer = driver.async_script(INVOKE, "import_replay", {"path": str(outside / "passwd.replay")})
    checks.check("a link named like a replay to a file that is none is not imported",
                 answer.get("ok") is False and answer.get("kind") == "not_a_replay" and
                 "isn't a replay file" in answer.get("error", ""), answer)
    checks.check("nothing of it reaches the folder", not any("passwd" in p.name for p in folder.iterdir()),
                 sorted(p.name for p in folder.iterdir()))
    answer = driver.async_script(INVOKE, "compute_metrics", {"path": str(passwd)})
    error = answer.get("error", "")
    checks.check("a file that is no replay is named and said to be none",
                 answer.get("ok") is False and answer.get("kind") == "not_a_replay" and
                 error == f'couldn\'t parse replay "{passwd}": it isn\'t a replay file',
                 answer)

    target = folder / "target.replay"
    shutil.copy(sorted(replays.glob("*.replay"), key=lambda p: p.stat().st_size)[0], target)
    (folder / "alias.replay").symlink_to(target)
    (folder / "dangling.replay").symlink_to(folder / "gone.replay")
    for name in ("alias.replay", "dangling.replay"):
        answer = driver.async_script(INVOKE, "delete_replay", {"path": str(folder / name)})
        checks.check(f"deleting the link {name} answers", answer == {"ok": True, "value": None}, answer)
        checks.check(f"deleting the link {name} removes the link", not os.path.lexists(folder / name),
                     sorted(p.name for p in folder.iterdir()))
    checks.check("the replay a deleted link pointed to stays", target.is_file() and target.stat().st_size > 0)


def hostile_scenario(args, env, checks, replays):
    home = pathlib.Path(env["HOME"])
    folder = home / "replays"
    outside = home / "outside"
    folder.mkdir()
    outside.mkdir()
    env = dict(env, CORVANE_REPLAYS_DIR=str(folder))
    driver = WebDriver(args.webdriver, env)
    try:
        start_app(driver, args, env)
        bridge_and_policy(driver, checks)
        hostile_paths(driver, checks, replays, folder, outside)
        screenshot(driver, args, "window-app-hostile")
    finally:
        driver.quit()


if __name__ == "__main__":
    main(hostile_scenario)
