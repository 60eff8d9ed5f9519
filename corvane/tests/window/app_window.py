"""What the program's real-window tests share: starting the program in its
window through WebKitWebDriver with a private home, moving between routes,
clicking by text, dropping files, screenshots and the common command line
(--corvane, --probe, --replays, --artifacts, --webdriver). A test module
calls `main(scenario)` where `scenario(args, env, checks, replays)` runs its
steps; exit 0: passed, 1: a check failed, 77: skipped (no shared replays or no
embedded interface)."""
import argparse
import base64
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from window_test import INVOKE, Checks, WebDriver, wait_for  # noqa: F401  (re-exported for the tests)

APP_PAGE = "corvane://localhost/index.html"

# Delivers files to the page as the shell does for a drop on the window.
DROP = """
const [paths] = arguments;
window.__CORVANE_IPC__.__emit('drag-enter', {paths, position: {x: 10, y: 10}});
window.__CORVANE_IPC__.__emit('drag-drop', {paths, position: {x: 10, y: 10}});
"""

TOASTS = "return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent)"

# Presses a tab by its text: Radix tabs switch on the mouse press, not on the
# click. False when there is no such tab or it is disabled.
PRESS_TAB = """
const [text] = arguments;
const tab = [...document.querySelectorAll('[role=tab]')].find((e) => e.textContent.trim() === text);
if (!tab || tab.disabled) return false;
tab.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, cancelable: true, button: 0}));
return true;
"""


def click_text(driver, selector, text):
    """Clicks the first element under `selector` whose text is `text`."""
    return driver.script("""
        const [selector, text] = arguments;
        const el = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text);
        if (!el) return false;
        el.click();
        return true;""", selector, text)


def choose_folder_in_chooser(env, folder):
    """Types `folder` into the system's folder chooser and accepts it."""
    def xdotool(*command):
        return subprocess.run(["xdotool", *command], env=env, capture_output=True, text=True).stdout.split()

    def chooser():
        found = xdotool("search", "--onlyvisible", "--name", "^Choose a folder$")
        return found[0] if found else None

    window = wait_for(chooser, "the system's folder chooser", 30)
    # On a loaded machine the chooser can be shown a while before it takes
    # the focus, and keys sent before that go to the main window: each try
    # waits for the focus, and a try whose Return left the chooser open is
    # typed again.
    for attempt in range(3):
        wait_for(lambda: (xdotool("windowfocus", "--sync", window), xdotool("getwindowfocus"))[1] == [window],
                 "the chooser to take the focus", 30)
        # Typing a path opens the chooser's location field, which completes
        # it inline with the first subfolder (a folder with one subfolder
        # gets it appended, selected): Delete drops that completion, so the
        # folder typed is the folder chosen. A later try first empties the
        # field an earlier one may have left open (in the folder list the
        # same keys only go up to the root).
        if attempt:
            xdotool("key", "--repeat", "120", "--delay", "10", "BackSpace")
        time.sleep(0.5)
        xdotool("type", "--delay", "40", str(folder))
        time.sleep(1.0)
        xdotool("key", "Delete")
        time.sleep(0.3)
        xdotool("key", "Return")
        closed = time.time() + 10
        while time.time() < closed and chooser() is not None:
            time.sleep(0.2)
        if chooser() is None:
            return
    raise AssertionError("the system's folder chooser took no folder")


def replay_folder_copy(env, replays):
    """A copy of the top-level replays of `replays` in the test's home, a
    folder without subfolders, for choosing in the system's chooser: its
    location field completes a typed folder inline with the folder's only
    subfolder once it has read the folder, and on a loaded machine that
    read can end after the key that drops the completion, so that the
    subfolder would be chosen instead."""
    copy = pathlib.Path(env["HOME"]) / "chosen-replays"
    copy.mkdir()
    for replay in sorted(pathlib.Path(replays).glob("*.replay")):
        shutil.copy2(replay, copy / replay.name)
    return copy


def goto(driver, hash_path):
    driver.script("location.hash = arguments[0]", hash_path)
    wait_for(lambda: driver.script("return location.hash") == hash_path, hash_path)


def start_app(driver, args, env):
    driver.start(args.corvane, [])
    wait_for(lambda: driver.script(
        "return document.readyState === 'complete' && !!window.__CORVANE_IPC__ && "
        "document.getElementById('root').children.length > 0"), "the interface")


def screenshot(driver, args, name):
    """Saves the window as artifacts/<name>.png."""
    shot = pathlib.Path(args.artifacts) / f"{name}.png"
    shot.write_bytes(base64.b64decode(driver.call("GET", "/screenshot")))


def run(args, scenario):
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
        scenario(args, env, checks, replays)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if checks.failed:
        print(f"{len(checks.failed)} check(s) failed: {', '.join(checks.failed)}")
        return 1
    return 0


def main(scenario):
    parser = argparse.ArgumentParser()
    for name in ("--corvane", "--probe", "--replays", "--artifacts"):
        parser.add_argument(name, required=True)
    parser.add_argument("--webdriver", default="WebKitWebDriver")
    try:
        sys.exit(run(parser.parse_args(), scenario))
    except RuntimeError as error:
        print(f"FAIL {error}")
        sys.exit(1)
