#!/usr/bin/env python3
"""The replay detail page's Rating tab in the program's real window: a shared
team replay that can be rated shows one rating column per player (and
per team in team scope) with the overall and category rows; clicking a
category expands it into its inputs, replacing the address's category
without a new history entry, and clicking it again keeps it. Exit 0: passed;
1: a check failed; 77: skipped (no shared replays or no embedded interface)."""
import urllib.parse

from app_window import INVOKE, WebDriver, goto, main, screenshot, start_app, wait_for

COLUMNS = "return [...document.querySelectorAll('[data-shot=rating-table] th[data-column]')].map((th) => th.dataset.column)"
ROWS = "return [...document.querySelectorAll('[data-shot=rating-table] tbody tr[data-row]')].map((tr) => tr.dataset.row)"
EXPANDED = ("const r = document.querySelector('[data-shot=rating-table] tr[data-expanded]');"
            "return r ? r.dataset.row : null")
CLICK_ROW = ("const r = document.querySelector(`[data-shot=rating-table] tr[data-row=\"${arguments[0]}\"]`);"
             "if (!r) return false; r.click(); return true")


def invoke(driver, cmd, args):
    return driver.async_script(INVOKE, cmd, args) or {}


def detail_hash(path, extra=""):
    return "#/replays/detail?path=" + urllib.parse.quote(path, safe="") + extra


def rated_players(payload):
    """The payload's players that the interface rates: those the analysis
    tracked for at least half the match (a player without the figure counts
    as present)."""
    tracked = {str(e["player_id"]): e["stats"].get("tracked_time") for e in payload["player"].get("positioningStats", [])}
    half = payload["duration_seconds"] / 2
    return [p for p in payload["players"] if tracked.get(str(p["player_id"])) is None or tracked[str(p["player_id"])] >= half]


def pick_team_replay(driver):
    """The smallest listed team replay that can be rated: metrics that
    compute, a minute of play or more, players on both teams."""
    listed = invoke(driver, "list_replays", {}).get("value") or []
    readable = [e for e in listed if e.get("meta") and (e["meta"].get("team_size") or 0) >= 2]
    for entry in sorted(readable, key=lambda e: e["size_bytes"]):
        answer = invoke(driver, "compute_metrics", {"path": entry["path"]})
        payload = answer.get("value") or {}
        players = payload.get("players") or []
        if answer.get("ok") and {p.get("team") for p in players} == {0, 1} and payload.get("duration_seconds", 0) >= 60:
            return entry, rated_players(payload)
    return None, []


def ratingview_scenario(args, base_env, checks, replays):
    env = dict(base_env, CORVANE_REPLAYS_DIR=str(replays))
    driver = WebDriver(args.webdriver, env)
    try:
        start_app(driver, args, env)
        entry, players = pick_team_replay(driver)
        if entry is None:
            print("no shared team replay computes; nothing to rate")
            return
        goto(driver, detail_hash(entry["path"], "&view=rating&scope=player"))
        columns = wait_for(lambda: (c := driver.script(COLUMNS)) and c, "the rating table", 60)
        checks.check("one rating column per player who can be rated", len(columns) == len(players), (columns, len(players)))
        rows = driver.script(ROWS)
        checks.check("the overall row comes first, then the categories with impact", rows[:1] == ["overall"] and "impact" in rows, rows)

        depth = driver.script("return history.length")
        # The page may open with the insights' deciding category expanded.
        initially = driver.script(EXPANDED)
        category = next(r for r in rows if r not in ("overall", "impact", initially))
        driver.script(CLICK_ROW, category)
        wait_for(lambda: driver.script(EXPANDED) == category, "the expanded category")
        shown = driver.script("return location.hash")
        checks.check("expanding a category sets it in the address", f"category={category}" in shown, shown)
        checks.check("the expanded category's inputs follow the table",
                     wait_for(lambda: driver.script(f"return !!document.querySelector('[data-expanded-inputs=\"{category}\"]')"), "the inputs"), category)
        driver.script(CLICK_ROW, category)
        checks.check("clicking the expanded category keeps it", driver.script(EXPANDED) == category, driver.script(EXPANDED))
        other = next(r for r in rows if r not in ("overall", category))
        driver.script(CLICK_ROW, other)
        wait_for(lambda: driver.script(EXPANDED) == other, "another category")
        checks.check("another category replaces the address's entry", driver.script("return history.length") == depth,
                     (depth, driver.script("return history.length")))
        driver.script("document.querySelector('[data-shot=rating-table]').scrollIntoView()")
        screenshot(driver, args, "window-app-ratingview-player")

        goto(driver, detail_hash(entry["path"], "&view=rating&scope=team"))
        teams = wait_for(lambda: (c := driver.script(COLUMNS)) and c[0].startswith("team-") and c, "the team table", 30)
        checks.check("team scope has a column per team and no impact row",
                     teams == ["team-0", "team-1"] and "impact" not in driver.script(ROWS), teams)
        driver.script("document.querySelector('[data-shot=rating-table]').scrollIntoView()")
        screenshot(driver, args, "window-app-ratingview-team")
    finally:
        driver.quit()


if __name__ == "__main__":
    main(ratingview_scenario)
