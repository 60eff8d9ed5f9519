#!/usr/bin/env python3
"""The replay detail page in the program's real window: a shared replay whose
metrics are cached opens with its scoreboard (the time from the navigation to
the painted scoreboard is printed as "detail page paint: N ms"), its scope and
view switch, its dashboard is edited (six columns, the fundamentals mode), and after
a restart of the program the next opening keeps the view, the scope and the
dashboard's layout chosen before. Exit 0: passed; 1: a check failed; 77: skipped
(no shared replays or no embedded interface)."""
import time
import urllib.parse

from app_window import INVOKE, PRESS_TAB, WebDriver, click_text, goto, main, screenshot, start_app, wait_for

SCOREBOARD_NAMES = ("return [...document.querySelectorAll('[data-shot=detail-results] tbody tr:not([data-separator]) td:first-child')]"
                    ".map((td) => td.textContent.trim())")
SELECTED_TAB = ("const t = [...document.querySelectorAll('[role=tab]')].find((e) => e.getAttribute('aria-selected') === 'true');"
                "return t ? t.textContent.trim() : null")
SELECTED_SCOPE = ("const t = document.querySelector('[aria-label=\"Compare teams or players\"] [data-state=on]');"
                  "return t ? t.getAttribute('aria-label') : null")

# Navigates and answers the milliseconds until the scoreboard's rows are in
# the document and until two animation frames later, once they are painted.
PAINT = """
const [hash, done] = arguments;
const start = performance.now();
const painted = (inDom) => requestAnimationFrame(() => requestAnimationFrame(() => done([inDom, performance.now() - start])));
const observer = new MutationObserver(() => {
  if (!document.querySelector('[data-shot=detail-results] tbody tr')) return;
  observer.disconnect();
  painted(performance.now() - start);
});
observer.observe(document.body, {childList: true, subtree: true});
location.hash = hash;
"""

# Menus and selects open on the pointer press.
PRESS = """
const [selector] = arguments;
const el = document.querySelector(selector);
if (!el) return false;
el.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true, cancelable: true, button: 0, pointerType: 'mouse'}));
return true;
"""
GRID_COLUMNS = ("return [...document.querySelectorAll('[data-testid=stat-widget-panel] [data-columns]')]"
                ".map((g) => g.dataset.columns)")
MODE = ("const b = document.querySelector(\"[data-testid=stat-widget-toolbar] [aria-label^='Dashboard mode:']\");"
        "return b ? b.getAttribute('aria-label') : null")


def invoke(driver, cmd, args):
    return driver.async_script(INVOKE, cmd, args) or {}


def detail_hash(path, extra=""):
    return "#/replays/detail?path=" + urllib.parse.quote(path, safe="") + extra


def team_size(meta):
    return max(sum(1 for p in meta["players"] if p.get("team") == team) for team in (0, 1))


def pick_replay(driver):
    """The smallest listed replay of a known mode whose metrics compute (and so are cached)."""
    listed = invoke(driver, "list_replays", {}).get("value") or []
    readable = [e for e in listed if e.get("meta") and 1 <= team_size(e["meta"]) <= 3]
    for entry in sorted(readable, key=lambda e: e["size_bytes"]):
        if invoke(driver, "compute_metrics", {"path": entry["path"]}).get("ok"):
            return entry
    return None


def detail_scenario(args, base_env, checks, replays):
    env = dict(base_env, CORVANE_REPLAYS_DIR=str(replays))
    driver = WebDriver(args.webdriver, env)
    try:
        start_app(driver, args, env)
        entry = pick_replay(driver)
        checks.check("a shared replay computes", entry is not None)
        if entry is None:
            return
        names = sorted(p["name"] for p in entry["meta"]["players"] if p.get("name"))
        goto(driver, "#/replays")
        wait_for(lambda: driver.script("return document.querySelectorAll('[data-shot=replays-table] tbody tr').length > 0"),
                 "the replay list", 30)
        figures = []
        for _ in range(3):
            figures.append(driver.async_script(PAINT, detail_hash(entry["path"])))
            goto(driver, "#/replays")
        paints = [paint for _, paint in figures]
        print(f"detail page paint: {round(min(paints))} ms (runs: {', '.join(str(round(p)) for p in paints)}; "
              f"scoreboard in the document after {', '.join(str(round(d)) for d, _ in figures)} ms)", flush=True)

        goto(driver, detail_hash(entry["path"]))
        shown = wait_for(lambda: (n := driver.script(SCOREBOARD_NAMES)) and len(n) == len(names) and n, "the scoreboard", 20)
        checks.check("the scoreboard lists the replay's players", sorted(shown) == names, (shown, names))
        checks.check("the insights show for a replay of a known mode",
                     wait_for(lambda: driver.script("return !!document.querySelector('[data-shot=detail-insights]')"),
                              "the insights", 30) is True)
        screenshot(driver, args, "window-app-detail")

        wait_for(lambda: driver.script(
            "const b = document.querySelector('[aria-label=\"Compare teams\"]'); if (!b) return false; b.click(); return true"),
            "the scope toggle")
        checks.check("choosing teams puts the scope in the address",
                     wait_for(lambda: "scope=team" in driver.script("return location.hash"), "scope=team") is True)
        wait_for(lambda: driver.script(PRESS_TAB, "Dashboard"), "the Dashboard tab")
        checks.check("choosing the dashboard puts the view in the address",
                     wait_for(lambda: "view=stats" in driver.script("return location.hash"), "view=stats") is True)
        checks.check("the Dashboard tab is open", driver.script(SELECTED_TAB) == "Dashboard", driver.script(SELECTED_TAB))
        # Edit the dashboard: six columns from the appearance menu, another preset.
        wait_for(lambda: driver.script(PRESS, "[data-testid=stat-widget-toolbar] [aria-label=Appearance]"),
                 "the appearance menu")
        wait_for(lambda: click_text(driver, "[role=menuitemradio]", "6 columns"), "the 6-column choice")
        columns = wait_for(lambda: (c := driver.script(GRID_COLUMNS)) and all(x == "6" for x in c) and c,
                           "six columns", 20)
        checks.check("the dashboard takes six columns", bool(columns), columns)
        wait_for(lambda: driver.script(PRESS, "[data-testid=stat-widget-toolbar] [aria-label^='Dashboard mode:']"),
                 "the dashboard mode menu")
        wait_for(lambda: click_text(driver, "[role=menuitemradio]", "Fundamentals"), "the Fundamentals mode")
        chosen = wait_for(lambda: (m := driver.script(MODE)) == "Dashboard mode: Fundamentals" and m, "the new mode", 20)
        checks.check("the dashboard shows the fundamentals", chosen == "Dashboard mode: Fundamentals", chosen)
        screenshot(driver, args, "window-app-detail-dashboard-edited")
        # The settings file is written by the store plugin; give it a moment.
        time.sleep(1.5)
    finally:
        driver.quit()

    driver = WebDriver(args.webdriver, env)
    try:
        start_app(driver, args, env)
        goto(driver, "#/replays")
        wait_for(lambda: driver.script("return document.querySelectorAll('[data-shot=replays-table] tbody tr').length > 0"),
                 "the replay list after the restart", 30)
        goto(driver, detail_hash(entry["path"]))
        wait_for(lambda: driver.script(SCOREBOARD_NAMES), "the scoreboard after the restart")
        tab = wait_for(lambda: driver.script(SELECTED_TAB), "a selected tab")
        checks.check("after a restart the detail page opens the saved view", tab == "Dashboard", tab)
        scope = driver.script(SELECTED_SCOPE)
        checks.check("after a restart the detail page opens the saved scope", scope == "Compare teams", scope)
        kept = wait_for(lambda: (c := driver.script(GRID_COLUMNS)) and c, "the dashboard after the restart", 30)
        checks.check("after a restart the dashboard keeps six columns", all(x == "6" for x in kept), kept)
        checks.check("after a restart the dashboard keeps its mode", driver.script(MODE) == chosen,
                     (driver.script(MODE), chosen))
        screenshot(driver, args, "window-app-detail-restarted")
    finally:
        driver.quit()


if __name__ == "__main__":
    main(detail_scenario)
