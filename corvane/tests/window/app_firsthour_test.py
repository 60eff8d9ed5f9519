#!/usr/bin/env python3
"""A new user's first hour with the program, in its real window: the first
start finds no replay folder and asks for one; the folder of the shared
replays is chosen in the system's folder chooser (driven by xdotool, as a
user types a path into it); the list fills; a bulk computation shows its
progress and ends; a replay opens with its scoreboard, its dashboard and its
players' ratings; the rating page rates the player; a setting is changed;
after a restart the folder, the player, the setting, the ratings and the
cached metrics are all still there. A screenshot is kept at every step
(artifacts/firsthour-NN-*.png). Exit 0: passed; 1: a check failed; 77:
skipped (no shared replays, no embedded interface or no xdotool)."""
import json
import os
import pathlib
import re
import shutil
import sys
import time
import urllib.parse

from app_window import PRESS_TAB, TOASTS, WebDriver, choose_folder_in_chooser, click_text, goto, main, replay_folder_copy, screenshot, start_app, wait_for

APP_ID = "dev.jasko.corvane"
ROWS = "return document.querySelectorAll('[data-shot=replays-table] tbody tr').length"
FIRST_ROW = "const r = document.querySelector('[data-shot=replays-table] tbody tr'); if (!r) return null; r.click(); return r.dataset.path"
PROGRESS = ("const d = document.querySelector('[data-shot=bulk-progress]');"
            "return d ? d.querySelector('span').textContent : null")
OPEN_BULK = ("const b = [...document.querySelectorAll('button')]"
             ".find((e) => /^(Compute [0-9,]+ more|Edit rating calculation)$/.test(e.textContent.trim()));"
             "if (!b) return false; b.click(); return true")
START_RUN = ("const b = [...document.querySelectorAll('[role=dialog] button')]"
             ".find((e) => /^Compute [1-9][0-9,]* replays?$/.test(e.textContent)); if (!b) return null;"
             "const label = b.textContent; b.click(); return label")
ACCURACY = "return [...document.querySelectorAll('[data-testid^=accuracy-]')].map((e) => e.textContent)"
SCOREBOARD_ROWS = ("return [...document.querySelectorAll('[data-shot=detail-results] tbody tr:not([data-separator])')]"
                   ".map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent.trim()))")
PLAYER = ("const b = [...document.querySelectorAll('button')].find((e) => /Playing as/.test(e.textContent));"
          "return b ? b.textContent.replace('Playing as', '').trim() : null")


class Steps:
    """Numbers the screenshots in the order of the walk."""

    def __init__(self, args):
        self.args = args
        self.n = 0

    def shot(self, driver, name):
        self.n += 1
        screenshot(driver, self.args, f"firsthour-{self.n:02d}-{name}")


def read_json(path):
    try:
        return json.loads(path.read_text() or "{}")
    except (OSError, ValueError):
        return None


def rated_games(driver):
    texts = driver.script(ACCURACY) or []
    if len(texts) != 3:
        return None
    return sum(int(t.split("/")[0].replace(",", "")) for t in texts)


def first_hour(args, base_env, checks, replays):
    if shutil.which("xdotool") is None:
        print("skipped: xdotool is not installed")
        sys.exit(77)
    env = {k: v for k, v in base_env.items() if k != "CORVANE_REPLAYS_DIR"}
    config = pathlib.Path(env["XDG_CONFIG_HOME"]) / APP_ID
    replays = replay_folder_copy(env, replays)
    settings_file = config / "settings.json"
    index_file = config / "rating-index.json"
    steps = Steps(args)

    driver = WebDriver(args.webdriver, env)
    try:
        # 1. The first start: no replay folder anywhere, and the page says so.
        started = time.time()
        start_app(driver, args, env)
        goto(driver, "#/replays")
        wait_for(lambda: driver.script("return document.body.textContent.includes('Choose your replay folder')"),
                 "the replay-folder prompt", 30)
        reason = driver.script("const e = document.querySelector('[data-testid=folder-error]'); return e ? e.textContent : ''")
        checks.check("the prompt says why no folder was found", "not found" in reason, reason)
        steps.shot(driver, "no-folder")

        # 2. The folder is chosen in the system's chooser; the list fills.
        checks.check("the prompt offers a folder chooser", click_text(driver, "button", "Choose folder…"))
        choose_folder_in_chooser(env, replays)
        rows = wait_for(lambda: (n := driver.script(ROWS)) and n, "the listed replays", 60)
        checks.check("the chosen folder's replays are listed", rows > 0, rows)
        stored = wait_for(lambda: (s := read_json(settings_file)) and s.get("replayFolder") and s, "the saved folder", 10)
        checks.check("the chosen folder is saved",
                     pathlib.Path(stored.get("replayFolder")).resolve() == pathlib.Path(replays).resolve(),
                     stored.get("replayFolder"))
        player = wait_for(lambda: driver.script(PLAYER), "the chosen player", 30)
        print(f"first hour: {rows} rows listed {time.time() - started:.1f} s after the start; playing as {player!r}",
              flush=True)
        steps.shot(driver, "listed")

        # 3. Bulk compute from the rating page, with its progress.
        goto(driver, "#/rating")
        wait_for(lambda: driver.script(OPEN_BULK), "the compute button", 30)
        label = wait_for(lambda: driver.script(START_RUN), "the scope choice", 60)
        first = wait_for(lambda: (p := driver.script(PROGRESS)) and not p.startswith("0 of") and p, "progress", 300)
        checks.check("the run shows its progress", re.match(r"\d+ of \d+ replays?", first) is not None, first)
        steps.shot(driver, "computing")
        toast = wait_for(lambda: next((t for t in driver.script(TOASTS) if t.startswith("Computed")), None),
                         "the end of the run", 900)
        m = re.match(r"Computed (?:(\d+) of )?(\d+) replays?", toast)
        computed = int(m.group(1) or m.group(2))
        checks.check("the run computes replays", computed > 0, (label, toast))
        steps.shot(driver, "computed")
        click_text(driver, "[role=dialog] button", "Close")

        # 4. The rating page rates the player.
        rated = wait_for(lambda: (n := rated_games(driver)) and n, "the player's rating", 60)
        checks.check("the player is rated", 0 < rated <= computed, (rated, computed))
        steps.shot(driver, "rating-page")

        # 5. A replay opens: scoreboard, ratings, dashboard.
        goto(driver, "#/replays")
        wait_for(lambda: driver.script(ROWS), "the list again", 30)
        opened = driver.script(FIRST_ROW)
        wait_for(lambda: driver.script("return location.hash").startswith("#/replays/detail"), "the detail page", 30)
        board = wait_for(lambda: driver.script(SCOREBOARD_ROWS), "the scoreboard", 60)
        checks.check("the scoreboard lists the replay's players", len(board) >= 2, board)
        steps.shot(driver, "scoreboard")
        if wait_for(lambda: driver.script(PRESS_TAB, "Rating") or driver.script(
                "return [...document.querySelectorAll('[role=tab]')].some((t) => t.textContent.trim() === 'Rating' && t.disabled) ? 'off' : false"),
                "the rating tab", 30) is True:
            view = wait_for(lambda: driver.script(
                "const t = document.querySelector('[data-shot=rating-table]'); return t && t.textContent.length > 0"),
                "the rating view", 60)
            checks.check("the replay's players are rated", view)
            steps.shot(driver, "replay-rating")
        wait_for(lambda: driver.script(PRESS_TAB, "Dashboard"), "the dashboard tab", 30)
        widgets = wait_for(lambda: driver.script(
            "const p = document.querySelector('[data-testid=stat-widget-panel]');"
            "return p && p.querySelectorAll('svg').length > 0 ? p.querySelectorAll('svg').length : null"),
            "the dashboard's charts", 60)
        checks.check("the dashboard draws its widgets", widgets > 0, widgets)
        steps.shot(driver, "dashboard")

        # 6. A setting is changed: the dark theme.
        wait_for(lambda: click_text(driver, "aside button, nav button, button", "Settings"), "the settings button")
        wait_for(lambda: driver.script("return !!document.querySelector('[data-shot=settings-dialog]')"), "the settings dialog")
        driver.script("document.querySelector('[data-shot=settings-dialog] [aria-label=Dark]').click()")
        theme = wait_for(lambda: (s := read_json(settings_file)) and s.get("theme"), "the saved theme", 10)
        checks.check("the theme change is saved", theme == "dark", theme)
        steps.shot(driver, "settings")
        driver.script("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
        index = wait_for(lambda: (d := read_json(index_file)) and d.get("ratings") and d, "the rating index file", 30)
        recorded = len(index["ratings"])
    finally:
        driver.quit()

    # 7. A restart keeps everything.
    driver = WebDriver(args.webdriver, env)
    try:
        start_app(driver, args, env)
        dark = wait_for(lambda: driver.script("return document.documentElement.classList.contains('dark')"),
                        "the dark theme after the restart", 30)
        checks.check("the theme is kept", dark)
        goto(driver, "#/replays")
        again = wait_for(lambda: (n := driver.script(ROWS)) and n, "the list after the restart", 60)
        checks.check("the folder is kept: the list fills without asking", again == rows and not driver.script(
            "return document.body.textContent.includes('Choose your replay folder')"), (again, rows))
        checks.check("the player is kept", wait_for(lambda: driver.script(PLAYER), "the player", 30) == player)
        goto(driver, "#/rating")
        kept = wait_for(lambda: (n := rated_games(driver)) and n, "the rating after the restart", 60)
        checks.check("the ratings are kept", kept == rated, (kept, rated))
        checks.check("the rating index is kept", len((read_json(index_file) or {}).get("ratings", {})) == recorded)
        steps.shot(driver, "restarted-rating")
        driver.script("location.hash = arguments[0]", "#/replays/detail?path=" + urllib.parse.quote(opened, safe=""))
        board = wait_for(lambda: driver.script(SCOREBOARD_ROWS), "the scoreboard after the restart", 60)
        checks.check("the opened replay's scoreboard comes back", len(board) >= 2, board)
        steps.shot(driver, "restarted-detail")
    finally:
        driver.quit()


if __name__ == "__main__":
    os.environ.pop("CORVANE_REPLAYS_DIR", None)
    main(first_hour)
