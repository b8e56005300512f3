"""Status bars, the daily goal and the session commands, end to end: the
README's tmux and i3blocks recipes run for real while a timer counts down and
after it stops, waybar's JSON is checked against the keys waybar reads, and
the session commands' environment, the header's goal progress and the
statistics' goal and streak are read back."""
import json
import os
import re
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pexpect
import pytest

from conftest import BIN
from test_timer import PROMPT, QUIET, dump, plain, settings, spawn

README = Path(os.environ.get("POMLY_SOURCE_DIR", Path(__file__).parents[2])) / "README.md"
BIN_DIR = os.path.dirname(os.path.abspath(BIN))


def recipe(first_line):
    """The lines of the README code block that opens with first_line, without it."""
    for block in re.findall(r"```\w*\n(.*?)```", README.read_text(), re.S):
        lines = block.splitlines()
        if lines and lines[0] == first_line:
            return lines[1:]
    raise AssertionError(f"README has no block starting {first_line!r}")


def bar_env(home):
    """What a bar runs the recipes with: the built program first on PATH."""
    return dict(home.env, **QUIET, PATH=BIN_DIR + os.pathsep + home.env["PATH"])


def wait_until(pred, what, timeout=20):
    deadline = time.time() + timeout
    while True:
        got = pred()
        if got:
            return got
        assert time.time() < deadline, what
        time.sleep(0.1)


def start_timer(home, *args):
    """A timer whose first work session began two minutes ago (so today has
    work in it) and has about a minute left."""
    child = spawn(home, "--since", "2 mins ago", *args)
    child.expect(r"\U0001F552")
    return child


def stop(child):
    child.sendintr()
    child.expect(pexpect.EOF)
    child.close()


@pytest.mark.skipif(not shutil.which("tmux"), reason="tmux is not installed (scripts/setup)")
def test_tmux_recipe_shows_the_timer_and_then_the_day(home):
    settings(home, work_duration="3m")
    lines = recipe("# tmux (~/.tmux.conf)")
    conf = home.root / "bar.tmux.conf"
    conf.write_text("\n".join(lines + ["set -g status-left ''", "set -g window-status-format ''",
                                       "set -g window-status-current-format ''",
                                       "set -g remain-on-exit on"]) + "\n")
    inner = str(home.root / "inner.sock")
    outer = str(home.root / "outer.sock")
    env = bar_env(home)

    def tmux(sock, *args):
        return subprocess.run(["tmux", "-u", "-S", sock, *args], env=env, check=True,
                              capture_output=True, text=True, timeout=10).stdout

    # The timer runs in a session whose status line is the recipe's; a second
    # tmux shows that session attached, so its status line can be captured.
    tmux(inner, "-f", str(conf), "new-session", "-d", "-x", "100", "-y", "10", BIN, "--since",
         "2 mins ago")
    try:
        (home.root / "outer.conf").write_text("set -g status off\nset -g remain-on-exit on\n")
        # TMUX, set inside the outer session, would make the client refuse to nest.
        tmux(outer, "-f", str(home.root / "outer.conf"), "new-session", "-d", "-x", "100", "-y",
             "10", "env", "-u", "TMUX", "tmux", "-u", "-S", inner, "attach")

        def status_line():
            screen = tmux(outer, "capture-pane", "-p").splitlines()
            return screen[-1].strip() if len(screen) == 10 else ""

        running = wait_until(
            lambda: (lambda s: s if re.search(r"\[Work 1/4\] 0[01]:\d\d · 2m today$", s) else "")(
                status_line()), "the running timer never showed in tmux's status line")
        assert "Focus" not in running
        # Ctrl-C stores the session; the bar goes on with the day's work.
        tmux(inner, "send-keys", "C-c")
        wait_until(lambda: status_line().endswith("2m today") and "[Work" not in status_line(),
                   "the idle form never showed: " + status_line())
    finally:
        subprocess.run(["tmux", "-S", outer, "kill-server"], capture_output=True)
        subprocess.run(["tmux", "-S", inner, "kill-server"], capture_output=True)


@pytest.mark.skipif(not shutil.which("i3blocks"), reason="i3blocks is not installed (scripts/setup)")
def test_i3blocks_recipe_reports_the_timer_and_the_goal(home):
    settings(home, work_duration="3m", daily_goal="1h")
    conf = home.root / "i3blocks.conf"
    conf.write_text("\n".join(recipe("# i3blocks (~/.config/i3blocks/config)")) + "\n")
    child = start_timer(home)
    bar = subprocess.Popen(["i3blocks", "-c", str(conf)], env=bar_env(home), stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, text=True)
    try:
        # i3bar's protocol: a header, "[", then one array of blocks per update.
        header = json.loads(bar.stdout.readline())
        assert header["version"] == 1

        def next_text():
            line = bar.stdout.readline().strip()
            # The first update comes after the "[" that opens the endless array.
            line = line[1:] if line.startswith("[[") else line.lstrip(",")
            line = "" if line == "[" else line
            blocks = [b for b in json.loads(line) if b.get("name") == "pomly"] if line else []
            return blocks[0]["full_text"] if blocks else next_text()

        text = next_text()
        while "[Work" not in text:
            text = next_text()
        assert re.fullmatch(r"\[Work 1/4\] 0[01]:\d\d · 2m/1h", text), text
        stop(child)
        while "[Work" in text:
            text = next_text()
        assert text == "2m today · 2m/1h"
    finally:
        bar.kill()
        bar.wait()
        if child.isalive():
            stop(child)


# The members a waybar custom module reads from a JSON line, and their types.
WAYBAR = {"text": str, "alt": str, "tooltip": str, "class": str, "percentage": int}
FIELDS = ["name", "kind", "label", "remaining", "remaining_minutes", "end", "cycle", "interval",
          "tags", "percent", "today", "today_sessions", "goal", "goal_percent"]


def test_waybar_json_in_every_state(home):
    settings(home, work_duration="3m", daily_goal=4, **{"24hr_clock": True})
    (line,) = recipe("// waybar (~/.config/waybar/config): add \"custom/pomly\" to a modules list")
    module = json.loads("{" + line + "}")["custom/pomly"]
    assert module["return-type"] == "json"
    command = module["exec"].split()
    assert command[0] == "pomly"

    def shown():
        r = home.run(*command[1:], env=QUIET)
        assert r.returncode == 0, r.stderr
        assert r.stdout.endswith("\n") and r.stdout.count("\n") == 1
        doc = json.loads(r.stdout)
        assert list(doc) == list(WAYBAR) + FIELDS
        for key, kind in WAYBAR.items():
            assert isinstance(doc[key], kind), (key, doc)
        assert 0 <= doc["percentage"] <= 100
        return doc

    idle = shown()
    assert (idle["class"], idle["alt"], idle["text"], idle["today"]) == ("idle", "idle", "0/4 today",
                                                                       "0m")
    assert idle["remaining"] is None and idle["goal"] == "0/4"

    child = start_timer(home, "--tag", "maths")
    try:
        doc = shown()
        assert doc["class"] == "work" and doc["text"].startswith("[Work 1/4]: 0")
        assert 60 <= doc["percentage"] <= 70 and doc["tags"] == "maths"
        assert re.fullmatch(r"\d\d:\d\d:\d\d", doc["end"])
        assert doc["today"] == "2m" and doc["goal"] == "0/4"
        assert doc["tooltip"].startswith("Work session 1/4: 0")
    finally:
        stop(child)


def test_session_commands_are_told_what_happened(home, dbfixture):
    log = home.root / "commands.log"
    record = f"sh -c 'env | grep ^POMLY_ | sort >> {log}; echo >> {log}'"
    settings(home, work_duration="2s", short_break_duration="30s", daily_goal=2,
             session_cmd=record, session_start_cmd=record)
    child = spawn(home, "--tag", "a,b")
    child.expect(PROMPT)
    child.sendintr()
    child.expect(pexpect.EOF)
    child.close()
    # The header shows the day's progress toward the goal after the clock.
    assert re.search(r"\[Work 1/4\]: Focus \(until [^)]*\) · 0/2 today >>> a \| b", plain(
        "".join(child.logfile_read.parts)))

    starting, ended = [dict(line.split("=", 1) for line in block.splitlines())
                       for block in log.read_text().strip().split("\n\n")]
    assert starting["POMLY_SESSION_COMPLETED"] == "false"
    assert starting["POMLY_SESSION_SECONDS"] == "0"
    assert starting["POMLY_TODAY_SECONDS"] == "0"
    assert ended["POMLY_SESSION_NAME"] == "Work session"
    assert ended["POMLY_SESSION_KIND"] == "work"
    assert ended["POMLY_SESSION_TAGS"] == "a,b"
    assert ended["POMLY_SESSION_COMPLETED"] == "true"
    assert ended["POMLY_SESSION_SECONDS"] == "2"
    assert ended["POMLY_TODAY_SECONDS"] == "2"
    assert ended["POMLY_NEXT_KIND"] == starting["POMLY_NEXT_KIND"] == "short-break"
    assert ended["POMLY_SESSION_START"] == starting["POMLY_SESSION_START"]
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d",
                        ended["POMLY_SESSION_END"])

    # The stored timer keeps its seventeen settings: the goal and the start
    # command belong to the run, not to the record.
    (timer,) = dump(dbfixture, home)["timers"].values()
    assert len(timer["opts"]) == 17

    # stats --json appends the goal and the streak, after everything it had.
    def stats(*flags):
        r = home.run("stats", "--json", "--period", "today", *flags, env=QUIET)
        assert r.returncode == 0, r.stderr
        return json.loads(r.stdout)

    doc = stats()
    assert list(doc)[-3:] == ["averages", "daily_goal", "streak"]
    assert (doc["daily_goal"], doc["streak"]) == ({"kind": "sessions", "target": 2}, 0)
    doc = stats("--daily-goal", "1")
    assert (doc["daily_goal"], doc["streak"]) == ({"kind": "sessions", "target": 1}, 1)
    assert stats("--daily-goal", "off")["daily_goal"] is None
    r = home.run("stats", "--json", "--daily-goal", "eight", env=QUIET)
    assert r.returncode == 1 and "--daily-goal: invalid daily goal \"eight\"" in r.stdout + r.stderr
