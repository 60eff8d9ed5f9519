#!/usr/bin/env python3
"""The program itself in its real window, driven through WebKitWebDriver (run
under a virtual X server and a private session bus, see
corvane/window_tests.cmake): replays dropped onto the replays page are
imported, listed, opened and one deleted; a bulk computation over the shared
replays shows progress, stops, starts again and ends with the count of the
replays that computed. Exit 0: passed; 1: a check failed; 77: skipped (no
shared replays or no embedded interface)."""
import argparse
import base64
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

from window_test import INVOKE, Checks, WebDriver, wait_for

APP_PAGE = "corvane://localhost/index.html"

# Delivers files to the page as the shell does for a drop on the window.
DROP = """
const [paths] = arguments;
window.__CORVANE_IPC__.__emit('drag-enter', {paths, position: {x: 10, y: 10}});
window.__CORVANE_IPC__.__emit('drag-drop', {paths, position: {x: 10, y: 10}});
"""

ROW_PATHS = "return [...document.querySelectorAll('[data-shot=replays-table] tbody tr')].map((r) => r.dataset.path)"
STATUS = "const s = document.querySelector('[data-testid=bulk-status]'); return s ? s.textContent : null"
PROGRESS = ("const d = document.querySelector('[data-shot=bulk-progress]');"
            "return d ? d.querySelector('span').textContent : null")
TOASTS = "return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent)"


def click_text(driver, selector, text):
    """Clicks the first element under `selector` whose text is `text`."""
    return driver.script("""
        const [selector, text] = arguments;
        const el = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
        if (!el) return false;
        el.click();
        return true;""", selector, text)


def goto(driver, hash_path):
    driver.script("location.hash = arguments[0]", hash_path)
    wait_for(lambda: driver.script("return location.hash") == hash_path, hash_path)


def start_app(driver, args, env):
    driver.start(args.corvane, [])
    wait_for(lambda: driver.script(
        "return document.readyState === 'complete' && !!window.__CORVANE_IPC__ && "
        "document.getElementById('root').children.length > 0"), "the interface")


def drop_and_delete(args, base_env, checks, replays):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="corvane-drop-"))
    env = dict(base_env, CORVANE_REPLAYS_DIR=str(folder))
    driver = WebDriver(args.webdriver, env)
    try:
        start_app(driver, args, env)
        goto(driver, "#/replays")
        wait_for(lambda: driver.script("return document.body.textContent.includes('No replays yet')"), "the empty page")
        sources = sorted(replays.glob("*.replay"), key=lambda p: p.stat().st_size)[1:3]
        driver.script(DROP, [str(p) for p in sources])
        rows = wait_for(lambda: (r := driver.script(ROW_PATHS)) and len(r) == 2 and r, "two listed replays", 30)
        copied = sorted(p.name for p in folder.iterdir())
        checks.check("two dropped replays are copied into the folder", copied == sorted(p.name for p in sources), copied)
        checks.check("two dropped replays are listed", sorted(pathlib.Path(r).name for r in rows) == copied, rows)
        driver.script("document.querySelector('[data-shot=replays-table] tbody tr').click()")
        opened = wait_for(lambda: (h := driver.script("return location.hash")).startswith("#/replays/detail") and h,
                          "the detail page")
        checks.check("a listed replay opens", "path=" in opened, opened)
        goto(driver, "#/replays")
        wait_for(lambda: len(driver.script(ROW_PATHS) or []) == 2, "the list again")
        driver.script("document.querySelector('[data-shot=replays-table] tbody tr [aria-label=\"Delete replay\"]').click()")
        wait_for(lambda: click_text(driver, "[role=alertdialog] button", "Delete"), "the delete confirmation")
        wait_for(lambda: len(driver.script(ROW_PATHS) or []) == 1, "one replay left", 20)
        left = sorted(p.name for p in folder.iterdir())
        checks.check("deleting a replay removes its file and its row", len(left) == 1, left)
        shot = pathlib.Path(args.artifacts) / "window-app-replays.png"
        shot.write_bytes(base64.b64decode(driver.call("GET", "/screenshot")))
    finally:
        driver.quit()
        shutil.rmtree(folder, ignore_errors=True)


def bulk_compute(args, base_env, checks, replays):
    # A metrics cache of its own, so that its count is this run's.
    env = dict(base_env, CORVANE_REPLAYS_DIR=str(replays), XDG_DATA_HOME=base_env["XDG_DATA_HOME"] + "-bulk")
    driver = WebDriver(args.webdriver, env)
    try:
        start_app(driver, args, env)
        goto(driver, "#/rating")
        wait_for(lambda: click_text(driver, "button", "Compute advanced stats"), "the compute button", 30)
        # The button counts 0 until the cached ids have arrived.
        label = wait_for(lambda: driver.script(
            "const b = [...document.querySelectorAll('[role=dialog] button')]"
            ".find((e) => /^Compute [1-9][0-9,]* replays$/.test(e.textContent)); return b ? b.textContent : null"),
            "the scope choice", 60)
        candidates = int(re.sub(r"\D", "", label))
        checks.check("the dialog offers the user's replays", candidates > 0, label)
        click_text(driver, "[role=dialog] button", label)
        first = wait_for(lambda: (p := driver.script(PROGRESS)) and not p.startswith("0 of") and p, "progress", 120)
        checks.check("the dialog shows progress", re.match(r"\d+ of \d+ replays", first) is not None, first)
        click_text(driver, "[role=dialog] button", "Stop")
        stopped = wait_for(lambda: (s := driver.script(STATUS)) and s.startswith("Stopped after") and s, "the stop", 300)
        checks.check("a stopped run says so", stopped.startswith("Stopped after"), stopped)
        done, total = map(int, re.match(r"(\d+) of (\d+)", driver.script(PROGRESS).replace(",", "")).groups())
        failed_text = driver.script("const d = document.querySelector('[data-shot=bulk-progress] .text-destructive');"
                                    "return d ? d.textContent : '0'")
        first_ok = done - int(re.sub(r"\D", "", failed_text) or 0)
        click_text(driver, "[role=dialog] button", "Close")
        time.sleep(0.5)
        click_text(driver, "button", "Compute advanced stats")
        offer = wait_for(lambda: driver.script(
            "const b = [...document.querySelectorAll('[role=dialog] button')]"
            ".find((e) => /^Compute [1-9][0-9,]* replays$/.test(e.textContent));"
            "if (b) return b.textContent;"
            "return document.body.textContent.includes('All your replays are computed.') ? 'none' : null"),
            "the remaining scope", 30)
        if offer == "none":
            computed = 0
            checks.check("a run stopped after its last replay leaves nothing to compute", first_ok == total,
                         (first_ok, total))
            toast = "(nothing left)"
        else:
            remaining = int(re.sub(r"\D", "", offer))
            checks.check("a restart offers what the stopped run didn't compute", remaining == candidates - first_ok,
                         (remaining, candidates, first_ok))
            click_text(driver, "[role=dialog] button", offer)
            toast = wait_for(lambda: next((t for t in driver.script(TOASTS) if t.startswith("Computed")), None),
                             "the end of the run", 900)
            m = re.match(r"Computed (?:(\d+) of )?(\d+) replays", toast)
            computed = int(m.group(1) if m.group(1) else m.group(2))
        answer = driver.async_script(INVOKE, "cached_metrics_ids", {})
        cached = len(answer.get("value") or [])
        print(f"bulk compute: {candidates} candidates; stopped at {done} of {total} ({first_ok} computed); "
              f"restart: {toast!r}; {cached} replays in the cache", flush=True)
        checks.check("the final count equals the replays that computed", cached == first_ok + computed,
                     (cached, first_ok, computed))
        shot = pathlib.Path(args.artifacts) / "window-app-bulk.png"
        shot.write_bytes(base64.b64decode(driver.call("GET", "/screenshot")))
    finally:
        driver.quit()


def run(args):
    replays = pathlib.Path(args.replays)
    if not replays.is_dir():
        print(f"skipped: the shared replays folder {replays} is absent")
        return 77
    if subprocess.run([args.probe, "--has-embedded-page"]).returncode == 77:
        print("skipped: the embedded interface isn't built into this program yet")
        return 77
    pathlib.Path(args.artifacts).mkdir(parents=True, exist_ok=True)
    home = pathlib.Path(tempfile.mkdtemp(prefix="corvane-app-"))
    env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / "config"), XDG_DATA_HOME=str(home / "data"),
               XDG_CACHE_HOME=str(home / "cache"), CORVANE_CRASH_REPORTING="0")
    checks = Checks()
    try:
        drop_and_delete(args, env, checks, replays)
        bulk_compute(args, env, checks, replays)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if checks.failed:
        print(f"{len(checks.failed)} check(s) failed: {', '.join(checks.failed)}")
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser()
    for name in ("--corvane", "--probe", "--replays", "--artifacts"):
        parser.add_argument(name, required=True)
    parser.add_argument("--webdriver", default="WebKitWebDriver")
    try:
        sys.exit(run(parser.parse_args()))
    except RuntimeError as error:
        print(f"FAIL {error}")
        sys.exit(1)


if __name__ == "__main__":
    main()
