#!/usr/bin/env python3
"""The program's shell in its real window, under load and under attack:
- a flood of 1,000 commands from the page is answered in order, none lost;
- killing the program during a store save, a metrics-cache write or an
  import leaves every file whole;
- a replay folder of 5,000 files lists (the time is printed);
- the page's guards hold together: no channel to forge a message on, a subframe, a new
  window, an off-origin navigation, an inline script without its hash, replay
  names that look like markup, and paths outside the replay folder.
Exit 0: passed; 1: a check failed; 77: skipped."""
import json
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time

from app_window import INVOKE, WebDriver, goto, main, screenshot, start_app, wait_for
from window_test import corvane_windows, enter_subframe

FLOOD = """
const [count, done] = arguments;
const ipc = window.__CORVANE_IPC__;
const order = [];
const calls = [];
for (let i = 0; i < count; i++) {
  const cmd = i % 2 ? 'crash_reporting_enabled' : 'plugin:app|version';
  calls.push(ipc.invoke(cmd, {}).then((value) => { order.push(i); return value; }));
}
Promise.allSettled(calls).then((settled) => done({
  order,
  rejected: settled.filter((s) => s.status !== 'fulfilled').length,
  wrong: settled.filter((s, i) => s.status === 'fulfilled' && s.value !== (i % 2 ? false : '0.1.36')).length,
}));
"""

# Saves the store again and again until the program dies under it.
STORE_CHURN = """
const ipc = window.__CORVANE_IPC__;
ipc.invoke('plugin:store|load', {path: 'churn.json', options: {serializer: 'compact-json'}}).then(async (rid) => {
  const big = 'x'.repeat(200000);
  for (let i = 0; ; i++) {
    await ipc.invoke('plugin:store|set', {rid, key: 'k' + (i % 50), value: {i, big}});
    await ipc.invoke('plugin:store|save', {rid});
    window.__saves = i + 1;
  }
});
"""


def program_pids(args, home):
    """The running program's processes that belong to this test's home."""
    found = []
    exe = os.path.realpath(args.corvane)
    for proc in pathlib.Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            if os.path.realpath(proc / "exe") != exe:
                continue
            environ = (proc / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if f"HOME={home}".encode() in environ:
            found.append(int(proc.name))
    return found


def kill_program(args, home):
    for pid in program_pids(args, home):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    wait_for(lambda: not program_pids(args, home), "the program to end", 10)


def json_whole(path):
    try:
        json.loads(path.read_text())
        return True
    except (OSError, ValueError):
        return False


def flood_and_guards(args, env, checks, replays, folder):
    driver = WebDriver(args.webdriver, env)
    try:
        start_app(driver, args, env)
        result = driver.async_script(FLOOD, 1000)
        checks.check("1,000 commands are all answered", len(result["order"]) == 1000 and result["rejected"] == 0,
                     {k: (v if k != "order" else len(v)) for k, v in result.items()})
        checks.check("every answer reaches its own call", result["wrong"] == 0, result["wrong"])
        checks.check("the answers come in the order of the calls", result["order"] == list(range(1000)),
                     result["order"][:20])

        channel = driver.script("const h = window.webkit && window.webkit.messageHandlers;"
                                "return typeof (h && h.corvane)")
        checks.check("the page's own world has no message handler to forge a message on", channel == "undefined",
                     channel)

        enter_subframe(driver, "guard-frame", "/index.html")
        in_frame = driver.script("""
            const h = window.webkit && window.webkit.messageHandlers;
            return [typeof window.__CORVANE_IPC__, typeof (h && h.corvane)];""")
        driver.call("POST", "/frame/parent", {})
        driver.script("document.getElementById('guard-frame').remove()")
        checks.check("a subframe has no bridge and no channel", in_frame == ["undefined", "undefined"], in_frame)

        blocked = driver.async_script("""
            const done = arguments[0];
            const seen = [];
            document.addEventListener('securitypolicyviolation', (e) => seen.push(e.violatedDirective));
            const s = document.createElement('script');
            s.textContent = 'window.__injected = true';
            document.body.appendChild(s);
            setTimeout(() => done([window.__injected === true, seen]), 300);
            """)
        checks.check("an inline script without its hash does not run",
                     blocked[0] is False and any("script-src" in d for d in blocked[1]), blocked)

        driver.script("window.open('https://example.com/', '_blank');")
        time.sleep(0.5)
        checks.check("a new window is not opened in the app", len(corvane_windows()) == 1, corvane_windows())
        page = driver.script("return location.href")
        driver.script("location.href = 'https://example.com/';")
        time.sleep(1.0)
        checks.check("an off-origin navigation is refused", driver.script("return location.href") == page,
                     driver.script("return location.href"))

        # Names that look like markup stay text.
        goto(driver, "#/replays")
        wait_for(lambda: driver.script("return !!document.querySelector('[data-shot=replays-table] tbody tr')"),
                 "the listed replays", 60)
        paths = driver.script("return [...document.querySelectorAll('[data-shot=replays-table] tbody tr')]"
                              ".map((r) => r.dataset.path)")
        checks.check("a replay with a markup-like file name is listed under that name",
                     any(p and p.endswith("/<img src=x onerror=window.__pwned=1>.replay") for p in paths), paths)
        checks.check("no markup from a name runs or adds an element",
                     driver.script("return window.__pwned === undefined && "
                                   "document.querySelectorAll('main img[src=x]').length === 0"))

        # Paths outside the replay folder.
        outside = pathlib.Path(env["HOME"]) / "outside"
        outside.mkdir(exist_ok=True)
        victim = outside / "keep.replay"
        shutil.copy(sorted(replays.glob("*.replay"))[0], victim)
        for shown, path in (("outside the folder", str(victim)),
                            ("through ..", str(folder / ".." / "outside" / "keep.replay"))):
            answer = driver.async_script(INVOKE, "delete_replay", {"path": path})
            checks.check(f"deleting a replay {shown} is refused", answer.get("ok") is False and victim.exists(), answer)
        (folder / "link.replay").symlink_to(victim)
        answer = driver.async_script(INVOKE, "delete_replay", {"path": str(folder / "link.replay")})
        checks.check("deleting through a link removes at most the link", victim.exists(), answer)
        answer = driver.async_script(INVOKE, "import_replay", {"path": "/etc/passwd"})
        checks.check("importing a file that isn't a replay is refused",
                     answer.get("ok") is False and not (folder / "passwd").exists(), answer)
        screenshot(driver, args, "window-app-shell")
    finally:
        driver.quit()


def kill_during_writes(args, env, checks, replays, folder):
    home = env["HOME"]
    config = pathlib.Path(env["XDG_CONFIG_HOME"]) / "dev.jasko.corvane"
    data = pathlib.Path(env["XDG_DATA_HOME"]) / "dev.jasko.corvane"
    largest = max(replays.glob("*.replay"), key=lambda p: p.stat().st_size)

    # A store save.
    driver = WebDriver(args.webdriver, env)
    try:
        start_app(driver, args, env)
        driver.script(STORE_CHURN)
        wait_for(lambda: (driver.script("return window.__saves || 0") or 0) > 20, "some saves", 60)
        kill_program(args, home)
    finally:
        driver.quit()
    churn = config / "churn.json"
    checks.check("a store file killed mid-save is whole", churn.exists() and json_whole(churn), churn.exists())
    leftovers = [p.name for p in config.iterdir() if p.name != "churn.json" and "churn" in p.name]
    print(f"store: leftovers after the kill: {leftovers}", flush=True)

    # A metrics-cache write and an import, started together and killed.
    for delay in (0.3, 1.0, 2.5):
        for p in folder.glob("*"):
            if p.name.startswith("big"):
                p.unlink()
        source = pathlib.Path(home) / "big.replay"
        shutil.copy(largest, source)
        driver = WebDriver(args.webdriver, env)
        try:
            start_app(driver, args, env)
            driver.script("""
                const [path, source] = arguments;
                window.__CORVANE_IPC__.invoke('compute_metrics', {path}).catch(() => {});
                window.__CORVANE_IPC__.invoke('import_replay', {path: source}).catch(() => {});""",
                          str(largest), str(source))
            time.sleep(delay)
            kill_program(args, home)
        finally:
            driver.quit()
        bad = []
        cache = data / "metrics"
        for entry in cache.rglob("*.json.zst") if cache.exists() else []:
            if subprocess.run(["zstd", "-tq", str(entry)], capture_output=True).returncode != 0:
                bad.append(entry.name)
        checks.check(f"every metrics-cache entry is whole after a kill at {delay} s", bad == [], bad)
        imported = [p for p in folder.iterdir() if p.name.startswith("big")]
        whole = all(p.stat().st_size == largest.stat().st_size for p in imported)
        checks.check(f"an import killed at {delay} s left no partial replay", whole and len(imported) <= 1,
                     [(p.name, p.stat().st_size) for p in imported])
        hidden = [p.name for p in folder.iterdir() if p.name.startswith(".")]
        checks.check(f"an import killed at {delay} s left no temporary file", hidden == [], hidden)


def many_files(args, env, checks, replays):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="corvane-many-"))
    try:
        sources = sorted(replays.glob("*.replay"))
        for i in range(5000):
            (folder / f"replay-{i:04d}.replay").symlink_to(sources[i % len(sources)])
        many_env = dict(env, CORVANE_REPLAYS_DIR=str(folder), XDG_CACHE_HOME=env["XDG_CACHE_HOME"] + "-many",
                        XDG_DATA_HOME=env["XDG_DATA_HOME"] + "-many")
        driver = WebDriver(args.webdriver, many_env)
        try:
            start_app(driver, args, many_env)
            started = time.time()
            answer = driver.async_script(INVOKE, "list_replays", {})
            cold = time.time() - started
            listed = len(answer.get("value") or [])
            started = time.time()
            driver.async_script(INVOKE, "list_replays", {})
            warm = time.time() - started
            print(f"figure: list_replays over 5,000 files in the window: cold {cold * 1000:.0f} ms, "
                  f"warm {warm * 1000:.0f} ms", flush=True)
            checks.check("a folder of 5,000 replays lists every one", listed == 5000, listed)
            goto(driver, "#/replays")
            wait_for(lambda: driver.script("return document.body.textContent.includes('of 5000 replays') || "
                                           "document.body.textContent.includes('of 5,000 replays')"),
                     "the page's count", 120)
            checks.check("the replays page counts 5,000 replays", True)
        finally:
            driver.quit()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def shell_scenario(args, env, checks, replays):
    folder = pathlib.Path(env["HOME"]) / "replays"
    folder.mkdir()
    for source in sorted(replays.glob("*.replay"), key=lambda p: p.stat().st_size)[:2]:
        shutil.copy(source, folder / source.name)
    shutil.copy(sorted(replays.glob("*.replay"))[0], folder / "<img src=x onerror=window.__pwned=1>.replay")
    env = dict(env, CORVANE_REPLAYS_DIR=str(folder))
    flood_and_guards(args, env, checks, replays, folder)
    kill_during_writes(args, env, checks, replays, folder)
    many_files(args, env, checks, replays)


if __name__ == "__main__":
    main(shell_scenario)
