#!/usr/bin/env python3
"""The overview page in the program's real window over the shared replays:
the metrics of the most frequent player's newest replays are computed
through the program's own command, the program is started again so that the
rating index fills itself from the metrics cache, and the overview then
shows every card for that player (the replay count, the form strip and the
playlists) and the last session's rating. Exit 0: passed; 1: a
check failed; 77: skipped (no shared replays or no embedded interface)."""
import time
from collections import Counter
from datetime import datetime, timedelta

from app_window import INVOKE, WebDriver, goto, main, screenshot, start_app, wait_for

PLATFORMS = {
    "OnlinePlatform_Steam": "Steam", "OnlinePlatform_Dingo": "Xbox", "OnlinePlatform_QQ": "QQ",
    "OnlinePlatform_PS4": "PlayStation", "OnlinePlatform_PS5": "PlayStation", "OnlinePlatform_Switch": "Switch",
    "OnlinePlatform_PsyNet": "PsyNet", "OnlinePlatform_Epic": "Epic",
}
NEWEST = 8

CARD_TEXT = "const c = document.querySelector(`[data-card=\"${arguments[0]}\"]`); return c ? c.innerText : null"
COMPUTE = """
const [paths] = arguments;
window.__overviewComputed = null;
(async () => {
  const out = [];
  for (const path of paths) {
    const started = performance.now();
    try {
      const payload = await window.__CORVANE_IPC__.invoke('compute_metrics', {path});
      // What decides whether the game can be rated: a minute of play, both sides.
      const judged = payload.duration_seconds >= 60 && new Set(payload.players.map((p) => p.team)).size === 2;
      out.push({path, ok: true, judged, ms: performance.now() - started});
    } catch (error) {
      out.push({path, ok: false, error: error.message});
    }
  }
  window.__overviewComputed = out;
})();
"""


def user_key(player):
    """The interface's key of a header player: its platform id, else its name."""
    if player.get("platform") == "OnlinePlatform_Epic":
        if player.get("epic_account_id"):
            return f"Epic:{player['epic_account_id']}"
    elif player.get("online_id") not in (None, "", "0") and player.get("platform") in PLATFORMS:
        return f"{PLATFORMS[player['platform']]}:{player['online_id']}"
    return f"name:{player['name']}" if player.get("name") else None


def most_frequent_player(readable):
    """The player of most replays, ties to the one met first newest first, as
    the interface picks it."""
    dated = sorted((e for e in readable if e["meta"].get("date")), key=lambda e: e["meta"]["date"], reverse=True)
    counts = Counter()
    for entry in dated + [e for e in readable if not e["meta"].get("date")]:
        for player in entry["meta"]["players"]:
            key = user_key(player)
            if key and player.get("name"):
                counts[key] += 1
    return counts.most_common(1)[0][0] if counts else None


def header_time(date):
    """A header date of either form as a datetime, or None."""
    for form in ("%Y-%m-%d %H-%M-%S", "%Y-%m-%d:%H-%M"):
        try:
            return datetime.strptime(date or "", form)
        except ValueError:
            pass
    return None


def last_session(games):
    """The paths of the player's last session: the newest dated game and those
    before it with gaps of at most 45 minutes, as the interface finds it."""
    dated = sorted(((header_time(e["meta"].get("date")), e["path"]) for e in games if header_time(e["meta"].get("date"))), reverse=True)
    session = dated[:1]
    for time_, path in dated[1:]:
        if session[-1][0] - time_ > timedelta(minutes=45):
            break
        session.append((time_, path))
    return {path for _, path in session}


def open_overview(driver, args, env):
    start_app(driver, args, env)
    goto(driver, "#/")
    wait_for(lambda: driver.script("return !!document.querySelector('[data-card=Record] [data-big-number]')"),
             "the overview's cards for the chosen player", 60)


def overview_scenario(args, base_env, checks, replays):
    env = dict(base_env, CORVANE_REPLAYS_DIR=str(replays))
    driver = WebDriver(args.webdriver, env)
    try:
        open_overview(driver, args, env)
        listed = driver.async_script(INVOKE, "list_replays", {})["value"]
        readable = [entry for entry in listed if entry.get("meta")]
        user = most_frequent_player(readable)
        games = [e for e in readable if any(user_key(p) == user for p in e["meta"]["players"])]
        replays_text = driver.script(CARD_TEXT, "Replays")
        checks.check("the replays card counts the readable replays",
                     f"/ {len(readable):,} in library" in replays_text, replays_text)
        checks.check("the replays card counts the player's games", replays_text.startswith(f"{len(games):,}"),
                     (replays_text, len(games)))
        slots = driver.script("return document.querySelectorAll('[data-form-strip] button').length")
        checks.check("the form strip holds the player's newest games", slots == min(20, len(games)), (slots, len(games)))
        newest = sorted((e for e in games if e["meta"].get("date")), key=lambda e: e["meta"]["date"], reverse=True)[:NEWEST]
        started = time.time()
        driver.script(COMPUTE, [e["path"] for e in newest])
        computed = wait_for(lambda: driver.script("return window.__overviewComputed"), "the metrics", 600)
        ok = [c for c in computed if c["ok"]]
        print(f"overview: metrics of {len(ok)} of the player's {len(newest)} newest replays computed in "
              f"{time.time() - started:.1f} s", flush=True)
        checks.check("the player's newest replays compute", len(ok) > 0, computed)
    finally:
        driver.quit()

    # Started again, the program fills the rating index from the cache.
    driver = WebDriver(args.webdriver, env)
    try:
        open_overview(driver, args, env)
        cached = driver.async_script(INVOKE, "cached_metrics_ids", {})["value"]
        checks.check("the computed replays are in the metrics cache", len(cached) >= len(ok), (len(cached), len(ok)))
        # The last session shows a rating when it holds a game that can be
        # rated; a session of clips under a minute has none to show.
        session = last_session(games)
        rateable = any(c["judged"] for c in ok if c["path"] in session)
        if rateable:
            badge = wait_for(lambda: driver.script(
                "const b = document.querySelector('[data-session-mode] [data-rating-badge]'); return b && b.textContent"),
                "the last session's rating", 60)
            print(f"overview: last session rated {badge}", flush=True)
            checks.check("the last session shows a rating", badge.rstrip("*").isdigit(), badge)
        else:
            time.sleep(3)
            shown = driver.script("return document.querySelectorAll('[data-session-mode]').length")
            print(f"overview: the last session ({len(session)} game(s)) holds no game that can be rated", flush=True)
            checks.check("a last session of clips shows no rating", shown == 0, shown)
        playlists = driver.script(CARD_TEXT, "Playlists")
        checks.check("the playlists card lists the three modes",
                     all(label in playlists for label in ("Duel", "Doubles", "Standard")), playlists)
        time.sleep(0.5)
        screenshot(driver, args, "window-app-overview")
    finally:
        driver.quit()


if __name__ == "__main__":
    main(overview_scenario)
