#!/usr/bin/env python3
"""What a new user meets in the program's real window, checked against the
faults a first hour with it turned up: the first start without a replay
folder (where to choose it, where the program looked, no promise of a copy,
crash reporting shown as it is), the folder chosen in the system's chooser
and the settings following it, the list at the default 1024x768 window
(every column in the window, dates of the 2015-2016 header form, a
duration on every row), a 3v3 replay with two players who left (marked on
the scoreboard, names as written in the rating table, badges inside their
cells, labelled radar axes, no chart drawn at 0 by 0, bar-chart texts inside
their charts, units set off, the raw header readable with its properties
open), an 11-second clip left unrated with the reason, the rating page and
the bulk dialog counting the same replays and opening on the mode the
player plays, and the reference named for what it is. Every step is kept
as a screenshot at 1024x768 and 1920x1080 (artifacts/newuser-NN-*.png).
Exit 0: passed; 1: a check failed; 77: skipped (no shared replays, no
embedded interface or no xdotool)."""
import os
import pathlib
import re
import shutil
import sys
import time
import urllib.parse

from app_window import INVOKE, PRESS_TAB, WebDriver, choose_folder_in_chooser, click_text, goto, main, replay_folder_copy, screenshot, start_app, wait_for

APP_ID = "dev.jasko.corvane"
SIZES = ((1024, 768), (1920, 1080))
ROWS = "return [...document.querySelectorAll('[data-shot=replays-table] tbody tr')].map((r) => r.dataset.path || '')"
BODY = "return document.body.innerText"
# The switch of a settings row, by the row's label.
SWITCH = """
const [label] = arguments;
const row = [...document.querySelectorAll('[data-shot=settings-dialog] label')].find((l) => l.textContent.startsWith(label));
const s = row && row.querySelector('[role=switch]');
return s ? {checked: s.getAttribute('aria-checked'), disabled: s.disabled, text: row.textContent} : null;
"""
FOLDER_LINE = ("const row = [...document.querySelectorAll('[data-shot=settings-dialog] div')]"
               ".find((d) => d.textContent === 'Replay folder' && d.nextElementSibling);"
               "return row ? row.nextElementSibling.textContent : null")
# Whether the table's box scrolls sideways, and where its last column ends.
TABLE_FIT = """
const table = document.querySelector('[data-shot=replays-table]');
if (!table) return null;
const box = table.parentElement;
const rights = [...table.querySelectorAll('tbody tr:first-child td:last-child button')].map((b) => b.getBoundingClientRect()).filter((r) => r.width > 0).map((r) => r.right);
return {scroll: box.scrollWidth, client: box.clientWidth, lastRight: rights.length ? Math.max(...rights) : null, window: innerWidth};
"""
# The first line under each row's name: the length of play and the tags.
ROW_LENGTHS = ("return [...document.querySelectorAll('[data-shot=replays-table] tbody tr')]"
               ".map((r) => { const d = r.querySelector('td:first-child div:nth-child(2)'); return d ? d.textContent : null; })")
PLAYED = "return [...document.querySelectorAll('[data-shot=replays-table] tbody tr')].map((r) => r.children[r.children.length - 2].textContent.trim())"
SCOREBOARD_NAMES = ("return [...document.querySelectorAll('[data-shot=detail-results] tbody tr:not([data-separator]):not([data-departed]) td:first-child')]"
                    ".map((td) => td.textContent.trim())")
DURATION = ("const t = [...document.querySelectorAll('[data-shot=detail-header] *')].find((e) => e.textContent === 'Duration');"
            "return t ? t.parentElement.textContent.replace('Duration', '').trim() : null")
HEADERS = "return [...document.querySelectorAll('[data-rating-table] th[data-column]')].map((th) => th.textContent)"
# Badges of the overall row that stick out of their cells.
BADGES_OUT = """
return [...document.querySelectorAll('[data-rating-table] tr[data-row=overall] td[data-cell]')].flatMap((td) => {
  const badge = td.querySelector('[data-rating-badge]');
  if (!badge) return [];
  const c = td.getBoundingClientRect(), b = badge.getBoundingClientRect();
  return b.left < c.left - 0.5 || b.right > c.right + 0.5 ? [td.textContent] : [];
});
"""
# Texts of the bar charts that leave their chart.
CHART_TEXTS_OUT = """
return [...document.querySelectorAll('[data-testid=stat-widget-panel] svg[role=img]')].flatMap((svg) => {
  const box = svg.getBoundingClientRect();
  if (box.width === 0) return [];
  return [...svg.querySelectorAll('text')].flatMap((t) => {
    const r = t.getBoundingClientRect();
    return r.width > 0 && (r.left < box.left - 1 || r.right > box.right + 1) ? [t.textContent] : [];
  });
});
"""
WATCH_WARNINGS = """
if (!window.__warnings) {
  window.__warnings = [];
  const warn = console.warn.bind(console);
  console.warn = (...a) => { window.__warnings.push(a.map(String).join(' ')); warn(...a); };
}
return true;
"""
# The colour of the raw header tree's "properties" key, as [r, g, b].
KEY_COLOUR = """
const key = [...document.querySelectorAll('[data-shot=raw-header-dialog] span')].find((s) => /^"?properties"?:$/.test(s.textContent.trim()));
if (!key) return null;
return getComputedStyle(key).color.match(/[\\d.]+/g).slice(0, 3).map(Number);
"""
ACCURACY = "return [...document.querySelectorAll('[data-testid^=accuracy-]')].map((e) => e.textContent)"
MORE = ("const b = [...document.querySelectorAll('button')].find((e) => /^Compute [0-9,]+ more$/.test(e.textContent.trim()));"
        "return b ? b.textContent.trim() : null")
# The dialog's button counts 0 until the cached ids have arrived.
OFFER = ("const b = [...document.querySelectorAll('[role=dialog] button')].find((e) => /^Compute [1-9][0-9,]* replays?$/.test(e.textContent.trim()));"
         "if (b) return b.textContent.trim();"
         "return document.body.textContent.includes('All your replays are computed.') ? 'none' : null")
MODE_LABELS = {"1v1": "Duel", "2v2": "Doubles", "3v3": "Standard"}


class Walk:
    """Numbers the steps and keeps each one at both window sizes."""

    def __init__(self, driver, args):
        self.driver = driver
        self.args = args
        self.n = 0

    def resize(self, width, height):
        self.driver.call("POST", "/window/rect", {"width": width, "height": height})
        wait_for(lambda: self.driver.script("return innerWidth") == width, f"a {width} px wide page", 15)
        time.sleep(0.8)

    def shots(self, name, at_default=None):
        """Screenshots at both sizes; `at_default` runs its checks at 1024x768 first."""
        self.n += 1
        for width, height in SIZES:
            self.resize(width, height)
            if at_default and width == SIZES[0][0]:
                at_default()
            screenshot(self.driver, self.args, f"newuser-{self.n:02d}-{name}-{width}x{height}")
        self.resize(*SIZES[0])


def count(label):
    return int(re.sub(r"\D", "", label))


def new_user(args, base_env, checks, replays):
    if shutil.which("xdotool") is None:
        print("skipped: xdotool is not installed")
        sys.exit(77)
    env = {k: v for k, v in base_env.items() if k != "CORVANE_REPLAYS_DIR"}
    driver = WebDriver(args.webdriver, env)
    walk = Walk(driver, args)
    replays = replay_folder_copy(env, replays)
    path_of = {p.stem: str(p) for p in replays.glob("*.replay")}
    try:
        # 1. The first start: no replay folder anywhere.
        start_app(driver, args, env)
        walk.resize(*SIZES[0])
        empty = wait_for(lambda: driver.script(
            "const e = document.querySelector('[data-no-replays]'); return e ? e.textContent : null"), "the empty library", 30)
        checks.check("the overview sends a new user to the Replays page for the folder",
                     "Choose it on the Replays page" in empty and "Settings → Library → Replay folder" not in empty, empty)
        walk.shots("no-folder-overview")

        goto(driver, "#/replays")
        wait_for(lambda: driver.script("return document.body.textContent.includes('Choose your replay folder')"), "the folder prompt", 30)
        driver.script("document.querySelector('[data-testid=folder-error]').open = true")
        looked = driver.script("return [...document.querySelectorAll('[data-testid=folder-error] li')].map((l) => l.textContent)")
        checks.check("each folder looked in is a line of its own", len(looked) >= 2 and all(p.startswith("/") for p in looked), looked)
        checks.check("the folders are listed left-aligned", driver.script(
            "return getComputedStyle(document.querySelector('[data-testid=folder-error]')).textAlign") in ("left", "start"))
        # Paths and file names may hold the word; prose may not.
        prose = re.findall(r"(?<![/\w.-])corvane(?![/\w.-])", driver.script(BODY))
        checks.check("the program's name is written one way", prose == [], prose)
        zone = driver.script("const b = [...document.querySelectorAll('button')].find((e) => e.textContent.includes('Drop a .replay file'));"
                             "return b ? {text: b.textContent, disabled: b.disabled} : null")
        checks.check("without a folder the drop zone promises no copy and takes nothing",
                     zone and zone["disabled"] and "Choose your replay folder above first" in zone["text"], zone)
        walk.shots("no-folder-replays")

        wait_for(lambda: click_text(driver, "button", "Settings"), "the settings button")
        wait_for(lambda: driver.script(FOLDER_LINE) not in (None, "Loading…"), "the folder line", 20)
        before = driver.script(FOLDER_LINE)
        checks.check("before a folder is chosen the settings say none was found", "not found" in before, before)
        crash = wait_for(lambda: (s := driver.script(SWITCH, "Crash reporting")) and "Off:" in s["text"] and s, "the crash-reporting row", 20)
        checks.check("crash reporting, kept off for this run, reads off and can't be turned on",
                     crash["checked"] == "false" and crash["disabled"], crash)
        walk.shots("no-folder-settings")
        driver.script("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
        wait_for(lambda: not driver.script("return !!document.querySelector('[data-shot=settings-dialog]')"), "the dialog to close")

        # 2. The folder is chosen on the replays page; the settings follow.
        checks.check("the prompt offers a folder chooser", click_text(driver, "button", "Choose folder…"))
        choose_folder_in_chooser(env, replays)
        wait_for(lambda: len(driver.script(ROWS) or []) == 10, "a full first page of replays", 60)
        wait_for(lambda: click_text(driver, "button", "Settings"), "the settings button")
        after = wait_for(lambda: (line := driver.script(FOLDER_LINE)) and line != before and line != "Loading…" and line,
                         "the folder line after choosing", 20)
        checks.check("the settings show the chosen folder, not the failure from before",
                     pathlib.Path(after).resolve() == replays.resolve(), after)
        driver.script("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")
        wait_for(lambda: not driver.script("return !!document.querySelector('[data-shot=settings-dialog]')"), "the dialog to close")

        # 3. The list at the default window.
        def table_fits():
            fit = driver.script(TABLE_FIT)
            checks.check("at 1024x768 the replays table fits its card, actions included",
                         fit and fit["scroll"] <= fit["client"] + 1 and fit["lastRight"] is not None and fit["lastRight"] <= fit["window"],
                         fit)
        # A length wherever the header has frames and a frame rate (every
        # header but a damaged one), though none gives the seconds played.
        listed = {e["path"]: e["meta"] for e in driver.async_script(INVOKE, "list_replays", {})["value"]}
        has_length = [bool(m and (m["total_seconds_played"] or (m["num_frames"] and m["record_fps"]))) for m in map(listed.get, driver.script(ROWS))]
        lengths = driver.script(ROW_LENGTHS)
        shown = [bool(re.match(r"~?\d+:\d\d", t or "")) for t in lengths]
        checks.check("every listed replay whose header has frames shows a length", shown == has_length and any(shown), list(zip(lengths, has_length)))
        walk.shots("list", table_fits)
        click_text(driver, "[data-shot=replays-table] th button", "Played")
        oldest = wait_for(lambda: (rows := driver.script(ROWS)) and rows[0].endswith("504e.replay") and rows, "the oldest replay first", 15)
        played = driver.script(PLAYED)
        checks.check("the 2015 replay, dated in the old header form, sorts as the oldest", oldest[0].endswith("504e.replay"), oldest[:3])
        checks.check("the old-form dates read as dates", all(t and t.lower() != "unknown" for t in played), played)
        walk.shots("list-oldest-first")
        click_text(driver, "[data-shot=replays-table] th button", "Played")

        # 4. A 3v3 replay with two players who left early.
        driver.script(WATCH_WARNINGS)
        detail = "#/replays/detail?" + urllib.parse.urlencode({"path": path_of["2266"], "view": "rating", "scope": "player"})
        goto(driver, detail)
        wait_for(lambda: driver.script(HEADERS), "the rating table", 120)
        duration = driver.script(DURATION)
        checks.check("the detail page gives the replay a duration", duration not in (None, "—") and re.search(r"\d+:\d\d", duration), duration)
        departed = driver.script("return [...document.querySelectorAll('[data-departed]')].map((r) => r.textContent)")
        checks.check("the two players who left are on the scoreboard, marked", len(departed) == 2 and all("left" in d for d in departed), departed)
        names = set(driver.script(SCOREBOARD_NAMES))
        headers = driver.script(HEADERS)
        checks.check("the rating table names the players as the scoreboard does", set(headers) == names, (headers, sorted(names)))
        notes = driver.script("const n = document.querySelector('[data-rating-notes]'); return n ? n.textContent : ''")
        checks.check("the table says why the players who left aren't rated", notes.count("Not rated: played") == 2, notes)
        checks.check("the rating view says what the reference is", "unranked Standard replays" in notes, notes)
        checks.check("no page claims a rank the reference doesn't hold", "SSL" not in driver.script(BODY))
        walk.shots("detail-rating", lambda: checks.check("the overall badges stay inside their cells at 1024x768",
                                                            driver.script(BADGES_OUT) == [], driver.script(BADGES_OUT)))
        driver.script("const r = document.querySelector('[role=radio][aria-label=Radar]'); if (r) r.click(); return !!r")
        axes = wait_for(lambda: driver.script("return [...document.querySelectorAll('[data-axis]')].map((a) => a.textContent)"), "the radar", 20)
        checks.check("the radar's axes carry their labels", "Threat" in axes and "Defense" in axes, axes)
        walk.shots("detail-radar")
        driver.script("const r = document.querySelector('[role=radio][aria-label=Table]'); if (r) r.click(); return true")

        wait_for(lambda: driver.script(PRESS_TAB, "Dashboard"), "the dashboard tab")
        wait_for(lambda: driver.script("return document.querySelectorAll('[data-testid=stat-widget-panel] svg[role=img]').length"), "the charts", 30)
        # The charts' texts are SVG text: in the text content, not the inner
        # text. The charts are drawn one after another, so the panel is read
        # once the one naming the players who left is there (or after 30 s).
        panel_text = "return document.querySelector('[data-testid=stat-widget-panel]').textContent"
        settled = time.time() + 30
        while "(left)" not in (text := driver.script(panel_text)) and time.time() < settled:
            time.sleep(0.5)
        checks.check("units are set off from their numbers", re.search(r"\d(km/h|mph|KB|MB)\b", text) is None, re.findall(r"\S*\d(?:km/h|mph)", text))
        checks.check("the charts say who left", "(left)" in text)
        walk.shots("detail-dashboard", lambda: checks.check("at 1024x768 every chart text stays inside its chart",
                                                               driver.script(CHART_TEXTS_OUT) == [], driver.script(CHART_TEXTS_OUT)))
        warnings = [w for w in driver.script("return window.__warnings") if "width(0)" in w or "height(0)" in w]
        checks.check("no chart is drawn into a hidden 0 by 0 box", warnings == [], warnings[:2])

        driver.script("document.querySelector('[aria-label=\"Show raw replay header data\"]').click()")
        wait_for(lambda: driver.script("return document.body.textContent.includes('Download JSON')"), "the raw header", 30)
        checks.check("the raw header opens with its properties", "TeamSize" in driver.script(
            "return document.querySelector('[data-shot=raw-header-dialog]').textContent"))
        colour = driver.script(KEY_COLOUR)
        checks.check("the raw header's keys are dark on the light dialog", colour is not None and sum(colour) / 3 < 140, colour)
        walk.shots("raw-header")
        driver.script("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))")

        # 5. An 11-second clip.
        goto(driver, "#/replays/detail?" + urllib.parse.urlencode({"path": path_of["35f6"], "view": "rating", "scope": "player"}))
        notice = wait_for(lambda: driver.script(
            "const n = document.querySelector('[data-shot=detail-insights] [data-not-rated]'); return n ? n.textContent : null"), "the clip's insights", 120)
        checks.check("an 11-second clip is shown as too short and not rated", notice.startswith("Too short to rate: 0:11 of play"), notice)
        checks.check("the clip offers no strengths or flaws", "See all" not in driver.script(BODY))
        walk.shots("clip")

        # 6. The rating page and the bulk dialog count the same replays.
        goto(driver, "#/rating")
        accuracy = wait_for(lambda: (a := driver.script(ACCURACY)) and len(a) == 3 and a, "the mode cards", 30)
        rated_games = [tuple(int(x) for x in re.findall(r"\d+", t)[:2]) for t in accuracy]
        modes = list(MODE_LABELS)
        by_rated = max(range(3), key=lambda i: (rated_games[i][0], -i))
        by_games = max(range(3), key=lambda i: (rated_games[i][1], -i))
        expected = modes[by_rated if rated_games[by_rated][0] > 0 else by_games]
        body = driver.script(BODY)
        checks.check("the rating page opens on the mode the player plays", f"Rating trend {MODE_LABELS[expected]}" in body,
                     (accuracy, expected))
        checks.check("counts of games take their noun's number", re.search(r"\b1 (games|goals|wins|losses|replays)\b", body) is None)
        more = wait_for(lambda: driver.script(MORE), "the compute button", 30)
        click_text(driver, "button", more)
        offer = wait_for(lambda: driver.script(OFFER), "the bulk dialog's offer", 60)
        checks.check("the bulk dialog offers exactly the replays the page counts as not computed",
                     offer != "none" and count(offer) == count(more), (more, offer))
        walk.shots("rating-and-bulk")
        click_text(driver, "[role=dialog] button", "Cancel")

        goto(driver, "#/glossary?tab=datasets")
        datasets = wait_for(lambda: (t := driver.script(BODY)) and "Reference sample" in t and t, "the datasets tab", 30)
        checks.check("the glossary names the reference for what it is", "unranked replays" in datasets and "SSL baseline" not in datasets)
        walk.shots("glossary-datasets")

        goto(driver, "#/")
        overview = wait_for(lambda: (t := driver.script(BODY)) and "Recent form" in t and t, "the overview", 30)
        checks.check("the overview's counts take their noun's number",
                     re.search(r"\b1 (goals|assists|saves|games|MVPs)\b", overview) is None, re.findall(r"\b1 \w+s\b", overview))
        walk.shots("overview")
    finally:
        driver.quit()


if __name__ == "__main__":
    os.environ.pop("CORVANE_REPLAYS_DIR", None)
    main(new_user)
