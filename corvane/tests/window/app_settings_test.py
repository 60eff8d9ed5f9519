#!/usr/bin/env python3
"""The settings dialog in the program's real window (run under a virtual X
server and a private session bus, see corvane/window_tests.cmake): the
configured replay folder goes back to the default folder and the settings
file forgets it; the hidden word typed on the page switches hacker mode and
its section, and typed in a text field does nothing; "Reset everything"
empties the metrics cache and the settings file and restarts the program.
Exit 0: passed; 1: a check failed; 77: skipped (no shared replays or no
embedded interface)."""
import json
import os
import pathlib
import shutil
import tempfile
import time

from app_window import INVOKE, TOASTS, WebDriver, choose_folder_in_chooser, click_text, goto, main, screenshot, start_app, wait_for

APP_ID = "dev.jasko.corvane"
FOLDER_LINE = ("const row = [...document.querySelectorAll('[role=dialog] div')]"
               ".find((d) => d.textContent === 'Replay folder' && d.nextElementSibling);"
               "return row ? row.nextElementSibling.textContent : null")


def settings_file(env):
    return pathlib.Path(env["XDG_CONFIG_HOME"]) / APP_ID / "settings.json"


def read_settings(env):
    try:
        return json.loads(settings_file(env).read_text() or "{}")
    except (OSError, ValueError):
        return None


def write_settings(env, values):
    path = settings_file(env)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps(values))


def type_keys(driver, text):
    """Types `text` as key presses on whatever has the focus."""
    actions = []
    for ch in text:
        actions += [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
    driver.call("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
    driver.call("DELETE", "/actions")


def open_settings(driver):
    wait_for(lambda: click_text(driver, "aside button, nav button, button", "Settings"), "the settings button")
    wait_for(lambda: driver.script("return !!document.querySelector('[data-shot=settings-dialog]')"), "the settings dialog")


def close_dialog(driver):
    driver.script("document.querySelector('[role=dialog] button span.sr-only').parentElement.click()")
    wait_for(lambda: driver.script("return !document.querySelector('[data-shot=settings-dialog]')"), "the dialog to close")


def folder_and_hacker_mode(args, base_env, checks, replays):
    custom = pathlib.Path(tempfile.mkdtemp(prefix="corvane-folder-"))
    env = dict(base_env, CORVANE_REPLAYS_DIR=str(replays))
    write_settings(env, {"replayFolder": str(custom)})
    driver = WebDriver(args.webdriver, env)
    try:
        start_app(driver, args, env)
        goto(driver, "#/replays")
        wait_for(lambda: driver.script("return document.body.textContent.includes('No replays yet')"),
                 "the empty custom folder")
        open_settings(driver)
        line = wait_for(lambda: driver.script(FOLDER_LINE), "the folder line")
        checks.check("the folder line shows the configured folder", line == str(custom), line)
        driver.script("document.querySelector('[aria-label=\"Reset replay folder\"]').click()")
        line = wait_for(lambda: (t := driver.script(FOLDER_LINE)) != str(custom) and t, "the default folder")
        checks.check("after Reset the line shows the default folder", line.endswith(replays.name), line)
        stored = wait_for(lambda: (s := read_settings(env)) is not None and "replayFolder" not in s and s or None,
                          "the settings file to forget the folder", 10)
        checks.check("the settings file forgets the folder", "replayFolder" not in stored, stored)
        listed = driver.async_script(INVOKE, "replay_folder", {})
        checks.check("the native side uses the default folder again",
                     listed.get("value", {}).get("custom") is False, listed)
        # Change: the system's folder chooser, answered as a user types a path into it.
        checks.check("the folder row offers a change", click_text(driver, "[data-shot=settings-dialog] button", "Change"))
        choose_folder_in_chooser(env, custom)
        line = wait_for(lambda: (t := driver.script(FOLDER_LINE)) == str(custom) and t, "the chosen folder", 30)
        checks.check("after Change the line shows the chosen folder", line == str(custom), line)
        stored = wait_for(lambda: (s := read_settings(env)) and s.get("replayFolder") and s, "the saved folder", 10)
        checks.check("the chosen folder is saved", pathlib.Path(stored["replayFolder"]).resolve() == custom.resolve(),
                     stored)
        driver.script("document.querySelector('[aria-label=\"Reset replay folder\"]').click()")
        wait_for(lambda: (s := read_settings(env)) is not None and "replayFolder" not in s, "the default folder again", 10)
        no_hacker = driver.script("return !document.body.textContent.includes('Save every match')")
        checks.check("no hacker-mode section before the word", no_hacker)
        close_dialog(driver)
        wait_for(lambda: driver.script("return document.querySelectorAll('[data-shot=replays-table] tbody tr').length > 0"),
                 "the default folder's replays", 30)

        # Typed in the search field, the word does nothing.
        search = driver.call("POST", "/element", {"using": "css selector", "value": "input[type=search]"})
        element = next(iter(search.values()))
        driver.call("POST", f"/element/{element}/value", {"text": "dnnxrortc"})
        time.sleep(1)
        checks.check("the word typed in a text field changes nothing",
                     not any("Hacker mode" in t for t in driver.script(TOASTS)) and
                     not (read_settings(env) or {}).get("hackerMode", False))
        driver.script("document.activeElement.blur()")

        type_keys(driver, "DnnxRortc")
        wait_for(lambda: any(t == "Hacker mode on" for t in driver.script(TOASTS)), "the hacker-mode toast")
        stored = wait_for(lambda: (s := read_settings(env)) and s.get("hackerMode") is True and s, "hackerMode saved", 10)
        checks.check("hacker mode is saved at once", stored.get("hackerMode") is True, stored)
        supported = driver.async_script(INVOKE, "auto_save_supported", {}).get("value") is True
        open_settings(driver)
        shown = wait_for(lambda: driver.script("return document.body.textContent.includes('Save every match')") or
                         (not supported and "absent"), "the hacker-mode section")
        checks.check("the hacker-mode section follows auto-save support",
                     (shown is True) == supported, (shown, supported))
        screenshot(driver, args, "window-app-settings")
        close_dialog(driver)
        type_keys(driver, "dnnxrortc")
        wait_for(lambda: any(t == "Hacker mode off" for t in driver.script(TOASTS)), "the second toggle")
        stored = wait_for(lambda: (s := read_settings(env)) and s.get("hackerMode") is False and s, "hackerMode off", 10)
        checks.check("typed again, the word switches hacker mode off", stored.get("hackerMode") is False, stored)
    finally:
        driver.quit()
        shutil.rmtree(custom, ignore_errors=True)


def alive(pid):
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2] != "Z"


def children(pid):
    """The pids of a process's live children."""
    found = set()
    try:
        for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
            found |= {int(c) for c in (task / "children").read_text().split()}
    except OSError:
        pass
    return {c for c in found if alive(c)}


def quit_driver(driver):
    try:
        driver.quit()
    except Exception:  # the session may be gone with the restarted program
        driver.process.kill()


def reset_everything(args, base_env, checks, replays):
    env = dict(base_env, CORVANE_REPLAYS_DIR=str(replays), XDG_DATA_HOME=base_env["XDG_DATA_HOME"] + "-reset")
    write_settings(env, {"theme": "dark", "hackerMode": True, "autoSaveReplay": True, "showMedian": False})
    cache = pathlib.Path(env["XDG_DATA_HOME"]) / APP_ID / "metrics"
    driver = WebDriver(args.webdriver, env)
    pid = None
    try:
        start_app(driver, args, env)
        driver.call("POST", "/timeouts", {"script": 180_000})
        pid = next(iter(children(driver.process.pid)), None)
        smallest = min(replays.glob("*.replay"), key=lambda p: p.stat().st_size)
        computed = driver.async_script(INVOKE, "compute_metrics", {"path": str(smallest)})
        info = driver.async_script(INVOKE, "metrics_cache_info", {}).get("value") or {}
        checks.check("the metrics cache holds the computed replay", computed.get("ok") and info.get("entries", 0) >= 1, info)
        open_settings(driver)
        wait_for(lambda: driver.script("return document.body.textContent.includes('1 replay · ')"), "the cache line")
        screenshot(driver, args, "window-app-settings-reset")
        helpers = children(pid) if pid else set()
        driver.script("[...document.querySelectorAll('[data-shot=settings-dialog] button')]"
                      ".find((b) => b.textContent === 'Reset' && !b.hasAttribute('aria-label')).click()")
        wait_for(lambda: click_text(driver, "[role=alertdialog] button", "Reset everything"), "the reset confirmation")
        stored = wait_for(lambda: read_settings(env) == {} and {"empty": True}, "the settings file to empty", 20)
        checks.check("the reset empties the settings file", stored)
        entries = [p for p in cache.rglob("*") if p.is_file()] if cache.exists() else []
        checks.check("the reset empties the metrics cache", entries == [], entries)
        # The program replaces itself in the same process, whose web view
        # helpers then start afresh.
        fresh = wait_for(lambda: (c := children(pid)) and not (c & helpers) and c, "the restarted program", 30)
        checks.check("the program restarts itself", bool(fresh) and bool(helpers), (helpers, fresh))
        print(f"reset: settings {read_settings(env)}, cache files {len(entries)}, "
              f"web helpers {sorted(helpers)} -> {sorted(fresh)}", flush=True)
    finally:
        quit_driver(driver)
        if pid and pathlib.Path(f"/proc/{pid}").exists():
            try:
                os.kill(pid, 15)
            except ProcessLookupError:
                pass


def settings_scenario(args, env, checks, replays):
    folder_and_hacker_mode(args, env, checks, replays)
    reset_everything(args, env, checks, replays)


if __name__ == "__main__":
    main(settings_scenario)
