#!/usr/bin/env python3
"""The program itself in its real window, driven through WebKitWebDriver (run
under a virtual X server and a private session bus, see
corvane/window_tests.cmake): replays dropped onto the replays page are
imported, listed, opened and one deleted; a bulk computation over the shared
replays shows progress, stops, starts again and ends with the count of the
replays that computed. Exit 0: passed; 1: a check failed; 77: skipped (no
shared replays or no embedded interface)."""
import pathlib
import re
import shutil
import tempfile
import time

from app_window import DROP, INVOKE, TOASTS, WebDriver, click_text, goto, main, screenshot, start_app, wait_for

ROW_PATHS = "return [...document.querySelectorAll('[data-shot=replays-table] tbody tr')].map((r) => r.dataset.path)"
STATUS = "const s = document.querySelector('[data-testid=bulk-status]'); return s ? s.textContent : null"
PROGRESS = ("const d = document.querySelector('[data-shot=bulk-progress]');"
            "return d ? d.querySelector('span').textContent : null")
# The rating page's button that opens the bulk computation.
OPEN_BULK = ("const b = [...document.querySelectorAll('button')]"
             ".find((e) => /^(Compute [0-9,]+ more|Edit rating calculation)$/.test(e.textContent.trim()));"
             "if (!b) return false; b.click(); return true")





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
        screenshot(driver, args, "window-app-replays")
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
        wait_for(lambda: driver.script(OPEN_BULK), "the compute button", 30)
        # The button counts 0 until the cached ids have arrived.
        label = wait_for(lambda: driver.script(
            "const b = [...document.querySelectorAll('[role=dialog] button')]"
            ".find((e) => /^Compute [1-9][0-9,]* replays?$/.test(e.textContent)); return b ? b.textContent : null"),
            "the scope choice", 60)
        candidates = int(re.sub(r"\D", "", label))
        checks.check("the dialog offers the user's replays", candidates > 0, label)
        click_text(driver, "[role=dialog] button", label)
        first = wait_for(lambda: (p := driver.script(PROGRESS)) and not p.startswith("0 of") and p, "progress", 120)
        checks.check("the dialog shows progress", re.match(r"\d+ of \d+ replays?", first) is not None, first)
        click_text(driver, "[role=dialog] button", "Stop")
        stopped = wait_for(lambda: (s := driver.script(STATUS)) and s.startswith("Stopped after") and s, "the stop", 300)
        checks.check("a stopped run says so", stopped.startswith("Stopped after"), stopped)
        done, total = map(int, re.match(r"(\d+) of (\d+)", driver.script(PROGRESS).replace(",", "")).groups())
        failed_text = driver.script("const d = document.querySelector('[data-shot=bulk-progress] .text-destructive');"
                                    "return d ? d.textContent : '0'")
        first_ok = done - int(re.sub(r"\D", "", failed_text) or 0)
        click_text(driver, "[role=dialog] button", "Close")
        time.sleep(0.5)
        wait_for(lambda: driver.script(OPEN_BULK), "the compute button again", 30)
        offer = wait_for(lambda: driver.script(
            "const b = [...document.querySelectorAll('[role=dialog] button')]"
            ".find((e) => /^Compute [1-9][0-9,]* replays?$/.test(e.textContent));"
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
            m = re.match(r"Computed (?:(\d+) of )?(\d+) replays?", toast)
            computed = int(m.group(1) if m.group(1) else m.group(2))
        answer = driver.async_script(INVOKE, "cached_metrics_ids", {})
        cached = len(answer.get("value") or [])
        print(f"bulk compute: {candidates} candidates; stopped at {done} of {total} ({first_ok} computed); "
              f"restart: {toast!r}; {cached} replays in the cache", flush=True)
        checks.check("the final count equals the replays that computed", cached == first_ok + computed,
                     (cached, first_ok, computed))
        screenshot(driver, args, "window-app-bulk")
    finally:
        driver.quit()


def replays_scenario(args, env, checks, replays):
    drop_and_delete(args, env, checks, replays)
    bulk_compute(args, env, checks, replays)


if __name__ == "__main__":
    main(replays_scenario)
