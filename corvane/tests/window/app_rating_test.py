#!/usr/bin/env python3
"""The rating page in the program's real window over the shared replays: a
bulk computation for the chosen player gives them a rating on the rating
page; the rating index file (rating-index.json in the config folder) is
written, read back after a restart without being rebuilt, and filled again
from the metrics cache when it is deleted and the program restarted.
Exit 0: passed; 1: a check failed; 77: skipped (no shared replays or no
embedded interface)."""
import json
import pathlib
import re
import time

from app_window import TOASTS, WebDriver, click_text, goto, main, screenshot, start_app, wait_for

OPEN_BULK = ("const b = [...document.querySelectorAll('button')]"
             ".find((e) => /^(Compute [0-9,]+ more|Edit rating calculation)$/.test(e.textContent.trim()));"
             "if (!b) return false; b.click(); return true")
START_RUN = ("const b = [...document.querySelectorAll('[role=dialog] button')]"
             ".find((e) => /^Compute [1-9][0-9,]* replays?$/.test(e.textContent)); if (!b) return null;"
             "const label = b.textContent; b.click(); return label")
ACCURACY = "return [...document.querySelectorAll('[data-testid^=accuracy-]')].map((e) => e.textContent)"
USER = "return document.querySelector('[data-testid=rating-page]') ? 1 : 0"


def rated_games(driver):
    """Rated games over the three mode cards, or None before they show."""
    texts = driver.script(ACCURACY) or []
    if len(texts) != 3:
        return None
    return sum(int(t.split("/")[0].replace(",", "")) for t in texts)


def read_index(path):
    try:
        data = json.loads(path.read_text())
    except (OSError, ValueError):
        return None
    return data if isinstance(data.get("ratings"), dict) else None


def open_rating_page(args, env):
    driver = WebDriver(args.webdriver, env)
    start_app(driver, args, env)
    goto(driver, "#/rating")
    wait_for(lambda: driver.script(USER), "the rating page", 30)
    return driver


def rating_scenario(args, base_env, checks, replays):
    env = dict(base_env, CORVANE_REPLAYS_DIR=str(replays))
    index_file = pathlib.Path(env["XDG_CONFIG_HOME"]) / "dev.jasko.corvane" / "rating-index.json"

    # 1. Compute the chosen player's replays; the page rates them.
    driver = open_rating_page(args, env)
    try:
        wait_for(lambda: driver.script(OPEN_BULK), "the compute button", 30)
        label = wait_for(lambda: driver.script(START_RUN), "the scope choice", 60)
        toast = wait_for(lambda: next((t for t in driver.script(TOASTS) if t.startswith("Computed")), None),
                         "the end of the run", 900)
        m = re.match(r"Computed (?:(\d+) of )?(\d+) replays?", toast)
        computed = int(m.group(1) or m.group(2))
        print(f"rating: {label!r} ended with {toast!r}", flush=True)
        click_text(driver, "[role=dialog] button", "Close")
        rated = wait_for(lambda: (n := rated_games(driver)) and n, "a rating on the rating page", 30)
        checks.check("the computed replays rate the player", 0 < rated <= computed, (rated, computed))
        chart = wait_for(lambda: driver.script("return !!document.querySelector('[data-testid=trend-chart] circle')"),
                         "the trend's dots", 30)
        checks.check("the rating trend draws the rated games", chart)
        stored = wait_for(lambda: (d := read_index(index_file)) and len(d["ratings"]) >= computed and d,
                          "the rating index file", 30)
        checks.check("the index file holds a record per computed replay", len(stored["ratings"]) == computed,
                     (len(stored["ratings"]), computed))
        checks.check("the index file carries its version", str(stored.get("version", "")).startswith("8-"),
                     stored.get("version"))
        checks.check("the index file is written compact", "\n" not in index_file.read_text().strip())
        screenshot(driver, args, "window-app-rating")
    finally:
        driver.quit()

    # 2. A restart reads the index back and leaves the file as it was.
    written = index_file.stat().st_mtime_ns
    driver = open_rating_page(args, env)
    try:
        again = wait_for(lambda: (n := rated_games(driver)) and n, "the ratings after a restart", 60)
        checks.check("a restart shows the same ratings", again == rated, (again, rated))
        time.sleep(2.5)
        checks.check("a restart does not rebuild the index", index_file.stat().st_mtime_ns == written)
    finally:
        driver.quit()

    # 3. Without the file, the index fills itself from the metrics cache.
    index_file.unlink()
    driver = open_rating_page(args, env)
    try:
        started = time.time()
        refilled = wait_for(lambda: (n := rated_games(driver)) == rated and n, "the ratings from the cache", 300)
        print(f"rating: {refilled} rated games filled again from the cache in {time.time() - started:.1f} s", flush=True)
        rebuilt = wait_for(lambda: (d := read_index(index_file)) and len(d["ratings"]) >= len(stored["ratings"]) and d,
                           "the rebuilt index file", 60)
        checks.check("the rebuilt index has the same replays", sorted(rebuilt["ratings"]) == sorted(stored["ratings"]),
                     (len(rebuilt["ratings"]), len(stored["ratings"])))
        differing = [rid for rid, record in stored["ratings"].items()
                     if {k: round(v["rating"], 9) for k, v in record.items()}
                     != {k: round(v["rating"], 9) for k, v in rebuilt["ratings"].get(rid, {}).items()}]
        checks.check("cached metrics rate every player as the computation did", not differing, differing[:3])
        screenshot(driver, args, "window-app-rating-refilled")
    finally:
        driver.quit()


if __name__ == "__main__":
    main(rating_scenario)
