#!/usr/bin/env python3
"""Drives the real window through WebKitWebDriver (the WebDriver HTTP protocol,
standard library only). Run under a virtual X server and a private session
bus (see corvane/window_tests.cmake). Exit 0: every check passed; 1: a check
failed; 77: skipped (the embedded interface isn't built into this program).

Prints the time from the program's start to the page's first paint."""
import argparse
import base64
import json
import os
import pathlib
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

APP_PAGE = "corvane://localhost/index.html"
ACL_REFUSAL = "Command plugin:window|set_title not allowed by ACL"


class WebDriver:
    def __init__(self, binary, env):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.process = subprocess.Popen([binary, f"--port={self.port}"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.base = f"http://127.0.0.1:{self.port}"
        self.session = None
        deadline = time.time() + 20
        while time.time() < deadline:
            try:
                self.request("GET", "/status")
                return
            except (urllib.error.URLError, ConnectionError):
                time.sleep(0.1)
        raise RuntimeError("WebKitWebDriver did not start")

    def request(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=60) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            detail = error.read().decode(errors="replace")
            raise RuntimeError(f"{method} {path}: {error.code} {detail}") from None

    def start(self, probe, args):
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": probe, "args": ["--automation"] + args}}}}
        value = self.request("POST", "/session", caps)
        self.session = value["sessionId"]

    def call(self, method, path, body=None):
        return self.request(method, f"/session/{self.session}{path}", body)

    def script(self, source, *args):
        return self.call("POST", "/execute/sync", {"script": source, "args": list(args)})

    def async_script(self, source, *args):
        return self.call("POST", "/execute/async", {"script": source, "args": list(args)})

    def stop_session(self):
        if self.session:
            try:
                self.request("DELETE", f"/session/{self.session}")
            finally:
                self.session = None

    def quit(self):
        try:
            self.stop_session()
        except RuntimeError:
            pass
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


# Invokes through the page's bridge; the answer is {ok, value} or, as the
# bridge rejects with {kind, message}, {ok, kind, error}.
INVOKE = """
const [cmd, args, done] = arguments;
window.__CORVANE_IPC__.invoke(cmd, args).then(
  (value) => done({ok: true, value}), (error) => done({ok: false, kind: error.kind, error: error.message}));
"""


def wait_for(predicate, what, seconds=20):
    deadline = time.time() + seconds
    last = None
    while time.time() < deadline:
        try:
            last = predicate()
            if last:
                return last
        except RuntimeError as error:
            last = error
        time.sleep(0.1)
    raise RuntimeError(f"timed out waiting for {what} (last: {last})")


def corvane_windows():
    """(title, width, height) of every top-level X window named Corvane."""
    out = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        m = re.search(r'"([^"]*)":.*?\s(\d+)x(\d+)[+-]', line)
        if m and m.group(1) == "Corvane":
            found.append((m.group(1), int(m.group(2)), int(m.group(3))))
    return found


class Checks:
    def __init__(self):
        self.failed = []

    def check(self, name, ok, detail=""):
        print(f"{'ok  ' if ok else 'FAIL'} {name}{': ' + str(detail) if detail and not ok else ''}", flush=True)
        if not ok:
            self.failed.append(name)


def enter_subframe(driver, frame_id, src):
    """Adds an iframe of the app's own page `src` and moves the session into it."""
    driver.script("""
        const [id, src] = arguments;
        const f = document.createElement('iframe');
        f.id = id; f.src = src; document.body.appendChild(f);""", frame_id, src)
    wait_for(lambda: driver.script(
        "const f = document.getElementById(arguments[0]);"
        "return !!f && !!f.contentDocument && f.contentDocument.readyState === 'complete' && "
        "f.contentDocument.location.href.startsWith('corvane://localhost/')", frame_id), "the subframe")
    driver.call("POST", "/frame", {"id": driver.script("return document.getElementById(arguments[0])", frame_id)})


def open_page(driver):
    wait_for(lambda: driver.script(
        "return document.readyState === 'complete' && !!window.__CORVANE_IPC__ && location.href"),
        "the app page with its bridge")


def measure_first_paint(args, env, checks, runs=3):
    """Starts the probe alone (no WebDriver in between) a few times; it prints
    the time from its start to the page's first paint and ends."""
    figures = []
    for _ in range(runs):
        try:
            out = subprocess.run([args.probe, "--report-first-paint"], env=env, capture_output=True, text=True,
                                 timeout=60).stdout
        except subprocess.TimeoutExpired:
            out = ""
        m = re.search(r"start-up to first paint: (\d+) ms.*", out)
        if m:
            print(m.group(0), flush=True)
            figures.append(int(m.group(1)))
    checks.check("the first paint is reported", len(figures) == runs, figures)
    if figures:
        print(f"start-up to first paint, median of {len(figures)}: {sorted(figures)[len(figures) // 2]} ms", flush=True)


def run(args):
    if args.embedded and subprocess.run([args.probe, "--has-embedded-page"]).returncode == 77:
        print("skipped: the embedded interface isn't built into this program yet")
        return 77
    home = pathlib.Path(tempfile.mkdtemp(prefix="corvane-window-"))
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"),
               XDG_DATA_HOME=str(home / "data"), XDG_CACHE_HOME=str(home / "cache"))
    config_dir = home / "config" / "dev.jasko.corvane"
    checks = Checks()
    probe_args = ["--embedded"] if args.embedded else []
    driver = WebDriver(args.webdriver, env)
    try:
        driver.start(args.probe, probe_args)
        open_page(driver)

        created = sorted(str(p.relative_to(home)) for p in home.rglob("*")
                         if len(p.relative_to(home).parts) <= 2)
        # The system libraries' own caches (the settings daemon's flag file,
        # the GL shader cache) are theirs; the program adds nothing else.
        ours = ("config", "data", "config/dev.jasko.corvane", "data/dev.jasko.corvane")
        theirs = ("cache", "cache/dconf", "cache/mesa_shader_cache", "cache/fontconfig")
        checks.check("start-up creates only the app's own folders",
                     all(c in ours + theirs for c in created), created)

        windows = wait_for(corvane_windows, "the window on the X server")
        checks.check("one window titled Corvane", len(windows) == 1, windows)
        checks.check("the window opens at 1024x768", windows and windows[0][1:] == (1024, 768), windows)
        checks.check("the page loads at the app's origin", driver.script("return location.href") == APP_PAGE,
                     driver.script("return location.href"))

        violations = driver.script("return window.__cspViolations || null")
        if args.embedded:
            # The interface mounts only when its module bundle ran under the
            # page's policy; the violation listener is the probe page's own.
            mounted = wait_for(lambda: driver.script(
                "const r = document.getElementById('root'); return !!r && r.children.length > 0"),
                "the interface to mount")
            checks.check("the interface mounts under the page's policy", mounted, mounted)
        else:
            checks.check("the page loads with no policy violation", violations == [], violations)
            state = driver.script("return [document.documentElement.dataset.prepaint, !!window.__moduleRan]")
            checks.check("the hashed inline script and the module script run", state == ["ran", True], state)

        answer = driver.async_script(INVOKE, "crash_reporting_enabled", {})
        checks.check("an app command round-trips", answer == {"ok": True, "value": False}, answer)
        answer = driver.async_script(INVOKE, "plugin:app|version", {})
        checks.check("plugin:app|version answers the version", answer == {"ok": True, "value": "0.1.36"}, answer)
        answer = driver.async_script(INVOKE, "plugin:window|set_title", {"title": "x"})
        checks.check("a plugin command outside the table is refused",
                     answer == {"ok": False, "kind": "denied", "error": ACL_REFUSAL}, answer)

        if not args.embedded:
            answer = driver.async_script(INVOKE, "window_probe_echo", {"text": "é\u2028\"<\\/script>"})
            checks.check("arguments and answers keep their text",
                         answer == {"ok": True, "value": {"text": "é\u2028\"<\\/script>"}}, answer)
            answers = driver.async_script("""
                const done = arguments[0];
                const ipc = window.__CORVANE_IPC__;
                Promise.allSettled([ipc.invoke('window_probe_later', {k: 1}), ipc.invoke('window_probe_later', {k: 2}),
                                    ipc.invoke('window_probe_drop'), ipc.invoke('no_such_command')])
                  .then((r) => done(r.map((x) => x.status === 'fulfilled' ? x.value : `E${x.reason.kind} ${x.reason.message}`)));
                """)
            checks.check("answers from worker threads reach their own calls",
                         answers == [{"k": 1}, {"k": 2}, "Einternal command window_probe_drop ended without an answer",
                                     "Eunknown_command unknown command no_such_command"], answers)
            event = driver.async_script("""
                const done = arguments[0];
                const ipc = window.__CORVANE_IPC__;
                ipc.listen('probe-event', (e) => done({event: e.event, payload: e.payload}), {kind: 'Any'})
                  .then(() => ipc.invoke('window_probe_emit', {n: 7}));
                """)
            checks.check("an event reaches a listener", event == {"event": "probe-event", "payload": {"n": 7}}, event)

        # The channel to the native side lives in the bridge's own script
        # world: the page's world has none to forge a message on.
        channel = driver.script("const h = window.webkit && window.webkit.messageHandlers;"
                                "return typeof (h && h.corvane)")
        checks.check("the page's own world has no message handler", channel == "undefined", channel)

        enter_subframe(driver, "probe-frame", "/frame.html")
        in_frame = driver.script("""
            const h = window.webkit && window.webkit.messageHandlers;
            return [typeof window.__CORVANE_IPC__, typeof (h && h.corvane)];""")
        driver.call("POST", "/frame/parent", {})
        checks.check("a subframe has no bridge and no channel", in_frame == ["undefined", "undefined"], in_frame)

        driver.script("window.open('https://example.com/', '_blank');")
        time.sleep(0.5)
        checks.check("a new window is not opened in the app", len(corvane_windows()) == 1, corvane_windows())
        driver.script("location.href = 'https://example.com/';")
        time.sleep(1.0)
        checks.check("an off-origin navigation is refused", driver.script("return location.href") == APP_PAGE,
                     driver.script("return location.href"))

        if not args.embedded:
            driver.call("POST", "/url", {"url": "corvane://localhost/blocked.html"})
            wait_for(lambda: driver.script("return document.readyState === 'complete'"), "the blocked page")
            blocked = driver.script("return [window.__blockedRan === true, window.__cspViolations]")
            checks.check("an inline script without its hash is blocked",
                         blocked[0] is False and "script-src" in " ".join(blocked[1] or []), blocked)
            driver.call("POST", "/url", {"url": "corvane://localhost/replays"})
            open_page(driver)
            checks.check("an unknown path falls back to the page",
                         driver.script("return document.title") == "Corvane", driver.script("return document.title"))

        artifacts = pathlib.Path(args.artifacts)
        artifacts.mkdir(parents=True, exist_ok=True)
        shot = artifacts / ("window-embedded.png" if args.embedded else "window.png")
        png = base64.b64decode(driver.call("GET", "/screenshot"))
        shot.write_bytes(png)
        checks.check("a screenshot is taken", png.startswith(b"\x89PNG"), len(png))
        print(f"screenshot: {shot}", flush=True)

        if not args.embedded:
            driver.call("POST", "/window/rect", {"width": 900, "height": 700})
            wait_for(lambda: corvane_windows() and corvane_windows()[0][1:] == (900, 700), "the resize", 10)
            driver.stop_session()
            wait_for(lambda: (config_dir / ".window-state.json").exists(), "the window state file", 10)
            time.sleep(0.5)
            leftovers = [p.name for p in config_dir.iterdir() if p.name != ".window-state.json"]
            checks.check("the window state is written whole", leftovers == [], leftovers)
            driver.start(args.probe, probe_args)
            open_page(driver)
            windows = wait_for(corvane_windows, "the second window")
            checks.check("a second start restores the size", windows and windows[0][1:] == (900, 700), windows)
            driver.call("POST", "/window/rect", {"width": 800, "height": 600})
            wait_for(lambda: corvane_windows() and corvane_windows()[0][1:] == (800, 600), "the resize", 10)
            answer = driver.async_script(INVOKE, "plugin:window-state|restore_state", {"label": "main", "flags": 63})
            restored = wait_for(lambda: corvane_windows() and corvane_windows()[0][1:] == (900, 700) and
                                corvane_windows(), "the restored size", 10)
            checks.check("the page restores the saved state", answer == {"ok": True, "value": None}, (answer, restored))
            # A state saved on a larger screen that is gone: the window fits
            # the screen it opens on (the virtual one is 1280x1024).
            driver.stop_session()
            wait_for(lambda: not corvane_windows(), "the second window to close", 10)
            (config_dir / ".window-state.json").write_text(
                '{"main":{"width":5000,"height":4000,"x":90000,"y":90000}}')
            driver.start(args.probe, probe_args)
            open_page(driver)
            windows = wait_for(corvane_windows, "the third window")
            checks.check("a saved size larger than the screen is fitted to it",
                         windows and windows[0][1] <= 1280 and windows[0][2] <= 1024, windows)
    finally:
        driver.quit()
    try:
        if not args.embedded:
            measure_first_paint(args, env, checks)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if checks.failed:
        print(f"{len(checks.failed)} check(s) failed: {', '.join(checks.failed)}")
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--webdriver", default="WebKitWebDriver")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--embedded", action="store_true")
    args = parser.parse_args()
    try:
        sys.exit(run(args))
    except RuntimeError as error:
        print(f"FAIL {error}")
        sys.exit(1)


if __name__ == "__main__":
    main()
