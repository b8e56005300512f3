"""The running timer in a pseudo-terminal: its cycle, prompts, interrupts,
status report, sessions recorded in the past, the first-run dialogue and
edit-config. After each scenario the database is read through the reference
engine (dbfixture) as well as through the program itself."""
import json
import os
import re
import shutil
import signal
import subprocess
import time
from datetime import datetime, timedelta

import pexpect
import pytest

from conftest import BIN

HERE = os.path.dirname(os.path.abspath(__file__))
GO_ENV = {"GO111MODULE": "off", "GOPATH": "/usr/share/gocode", "GOFLAGS": ""}
QUIET = {"SDL_AUDIODRIVER": "dummy", "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}
PROMPT = "Press ENTER to start the next session"
ESC = "\x1b"


@pytest.fixture(scope="module")
def dbtool(tmp_path_factory):
    go = shutil.which("go")
    if not go:
        pytest.skip("go is not installed (scripts/setup installs golang-go and bbolt)")
    out = tmp_path_factory.mktemp("dbfixture") / "dbfixture"
    subprocess.run([go, "build", "-o", str(out), "."], cwd=os.path.join(HERE, "dbfixture"),
                   env=dict(os.environ, **GO_ENV), check=True)
    return str(out)


def settings(home, **values):
    """Writes the settings file so that no first-run dialogue is needed."""
    base = {"work_duration": "1s", "short_break_duration": "1s", "long_break_duration": "1s",
            "long_break_interval": 4, "notify": False, "auto_start_break": False,
            "auto_start_work": False, "work_msg": "Focus", "short_break_msg": "Breathe",
            "long_break_msg": "Walk"}
    base.update(values)
    path = home.config / "pomly" / "config.yml"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("".join(f"{k}: {json.dumps(v)}\n" for k, v in base.items()))
    return path


class _Collector:
    """Keeps everything a child printed, for assertions on the whole run."""

    def __init__(self):
        self.parts = []

    def write(self, s):
        self.parts.append(s)

    def flush(self):
        pass


def spawn(home, *args):
    env = dict(home.env, **QUIET)
    child = pexpect.spawn(BIN, list(args), env=env, encoding="utf-8", timeout=20)
    child.logfile_read = _Collector()
    return child


def output(child):
    return "".join(child.logfile_read.parts)


def db_path(home):
    return home.data / "pomly" / "pomly.db"


def dump(tool, home):
    """Every entry of the database, read by the reference engine:
    {bucket: {key: decoded value}}."""
    out = subprocess.run([tool, "dump", str(db_path(home))], capture_output=True, text=True,
                         check=True, timeout=10).stdout
    entries = {}
    for line in out.splitlines():
        bucket, key, value = line.split("\t", 2)
        entries.setdefault(bucket, {})[key] = json.loads(value) if bucket != "pomly" else value
    return entries


def listed(home):
    """The sessions as the program itself lists them (JSON)."""
    r = home.run("list", "--json", "--start", "2000-01-01", env=QUIET)
    assert r.returncode == 0, r.stdout + r.stderr
    return json.loads(r.stdout) if r.stdout.strip() else []


def parse_time(text):
    # Up to nine fraction digits: trim to microseconds for datetime.
    m = re.match(r"(.*T\d\d:\d\d:\d\d)(?:\.(\d+))?(.*)$", text)
    frac = (m.group(2) or "0")[:6].ljust(6, "0")
    return datetime.fromisoformat(f"{m.group(1)}.{frac}{m.group(3).replace('Z', '+00:00')}")


def check_records(entries):
    """What every stored scenario must hold: completed sessions end exactly
    their duration after their start, and each timer points at a stored session."""
    sessions = entries.get("sessions", {})
    for key, s in sessions.items():
        assert s["start_time"] == key
        assert s["name"] == "Work session"
        if s["completed"]:
            length = parse_time(s["end_time"]) - parse_time(s["start_time"])
            assert length == timedelta(microseconds=s["duration"] // 1000), s
        assert s["timeline"][-1]["end_time"] == s["end_time"]
    for key, t in entries.get("timers", {}).items():
        assert t["start_time"] == key
        assert t["session_key"] in sessions
    return sessions


def labels(text):
    plain = re.sub(ESC + r"\[[0-9;]*m", "", text)
    return re.findall(r"(\[(?:Work \d+/\d+|Short break|Long break)\]): ", plain)


def test_cycle_prompts_colours_and_records(home, dbtool):
    settings(home, auto_start_break=True, long_break_duration="2s")
    child = spawn(home, "--tag", "maths,reading")
    # Breaks start on their own; each work session after the first waits for ENTER.
    for _ in range(4):
        child.expect_exact(PROMPT)
        child.sendline("")
    child.expect(r"\[Work 1/4\]" + ESC + r"\[0m: Focus .*\n")
    child.sendintr()
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0
    text = output(child)
    assert labels(text) == ["[Work 1/4]", "[Short break]", "[Work 2/4]", "[Short break]",
                            "[Work 3/4]", "[Short break]", "[Work 4/4]", "[Long break]",
                            "[Work 1/4]"]
    # Dark theme (the default): bright colours; 12-hour ends; the tags.
    hl = ESC + r"\[97m\d\d:\d\d:\d\d [AP]M" + ESC + r"\[0m"
    tags = r" >>> maths \| reading\r\n"
    assert re.search(ESC + r"\[92m\[Work 2/4\]" + ESC + r"\[0m: Focus \(until " + hl + r"\)" + tags, text)
    assert re.search(ESC + r"\[94m\[Short break\]" + ESC + r"\[0m: Breathe \(until " + hl + r"\)" + tags, text)
    assert re.search(ESC + r"\[95m\[Long break\]" + ESC + r"\[0m: Walk \(until " + hl + r"\)" + tags, text)
    # The clock is drawn after a saved cursor and redrawn in place.
    assert f"{ESC}[s\r\U0001F552{ESC}[33m00{ESC}[0m:{ESC}[33m02{ESC}[0m{ESC}[u{ESC}[K\r\U0001F552" in text
    assert text.count("Session completed!") == 8

    sessions = check_records(dump(dbtool, home))
    done = [s for s in sessions.values() if s["completed"]]
    assert len(done) == 4
    assert all(s["tags"] == ["maths", "reading"] and s["duration"] == 10**9 for s in done)
    (timer,) = dump(dbtool, home)["timers"].values()
    assert timer["session_key"] == max(sessions)  # the last one stored: the interrupted W1
    assert timer["work_cycle"] == 1
    # The program's own reading of the file agrees on the completed ones.
    own = {s["start_time"]: s for s in listed(home)}
    assert all(own[k]["end_time"] == s["end_time"] for k, s in sessions.items() if s["completed"])


def test_status_prompt_lock_and_end_of_input(home, dbtool):
    settings(home, work_duration="4s", short_break_duration="3s", **{"24hr_clock": True})
    child = spawn(home)
    child.expect(r"\(until " + ESC + r"\[97m\d\d:\d\d:\d\d" + ESC + r"\[0m\)\r\n")
    child.expect("\U0001F552")
    # Counting down: status prints the line; the store is held.
    r = home.run("status")
    assert r.returncode == 0
    assert re.fullmatch(r"\[Work 1/4\]: 00:0[1-4]\n", r.stdout), r.stdout
    r = home.run("list", "--start", "2000-01-01", env=QUIET)
    assert r.returncode == 1
    assert "is Pomly already running? Only one instance can be active at a time" in r.stdout
    # At the prompt the store is free: status is silent, the reference engine opens it.
    child.expect_exact(PROMPT)
    time.sleep(0.2)
    assert home.run("status").stdout == ""
    before = dump(dbtool, home)
    assert [s["completed"] for s in check_records(before).values()] == [True]
    # End of input counts as ENTER: the break starts.
    child.sendeof()
    child.expect(r"\[Short break\]")
    child.expect("\U0001F552")
    r = home.run("status")
    assert re.fullmatch(r"\[Short break\]: 00:0[1-3]\n", r.stdout), r.stdout
    # Ctrl-C in a break: nothing more is stored, the status file goes.
    child.sendintr()
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0
    assert dump(dbtool, home) == before
    assert not (home.data / "pomly" / "status.json").exists()


def test_ctrl_c_at_the_prompt_writes_nothing(home, dbtool):
    settings(home)
    child = spawn(home)
    child.expect_exact(PROMPT)
    time.sleep(0.2)
    before = dump(dbtool, home)
    log_len = len(home.log_records())
    child.sendintr()
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0
    assert dump(dbtool, home) == before
    assert len(home.log_records()) == log_len


@pytest.mark.parametrize("how", ["interrupt", "terminate"])
def test_signal_during_countdown_stores_the_session(home, dbtool, how):
    settings(home, work_duration="30s")
    child = spawn(home)
    child.expect("\U0001F552")
    started = time.time()
    time.sleep(1.5)
    if how == "interrupt":
        child.sendintr()
    else:
        os.kill(child.pid, signal.SIGTERM)
    child.expect(pexpect.EOF)
    elapsed = time.time() - started
    child.close()
    assert child.exitstatus == 0
    assert not (home.data / "pomly" / "status.json").exists()
    entries = dump(dbtool, home)
    (s,) = check_records(entries).values()
    assert s["completed"] is False
    ran = (parse_time(s["end_time"]) - parse_time(s["start_time"])).total_seconds()
    assert 1.0 < ran <= elapsed + 0.5
    (timer,) = entries["timers"].values()
    assert timer["session_key"] == s["start_time"] and timer["work_cycle"] == 1
    assert timer["opts"]["duration"]["Work session"] == 30 * 10**9
    msgs = [r["msg"] for r in home.log_records()]
    assert "session interrupted, persisting timer state to db" in msgs
    assert listed(home)[0]["start_time"] == s["start_time"]


def test_since_records_a_past_session_and_refuses_overlaps(home, dbtool):
    settings(home, work_duration="25m")
    r = home.run("--since", "2 hours ago", env=QUIET)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "session added successfully" in r.stdout
    entries = dump(dbtool, home)
    (s,) = check_records(entries).values()
    assert s["completed"] is True
    start = parse_time(s["start_time"])
    now = datetime.now(start.tzinfo)
    assert timedelta(hours=2) <= now - start < timedelta(hours=2, seconds=5)
    assert parse_time(s["end_time"]) - start == timedelta(minutes=25)
    # A second past session over the first one is refused and changes nothing.
    r = home.run("--since", "110 mins ago", env=QUIET)
    assert r.returncode == 1
    assert "new sessions cannot overlap with existing ones" in r.stdout
    assert dump(dbtool, home) == entries
    msgs = [rec["msg"] for rec in home.log_records()]
    assert "unable to start timer, found overlapping sessions" in msgs


def test_since_in_the_recent_past_shortens_the_first_countdown(home):
    settings(home, work_duration="25m")
    child = spawn(home, "--since", "10 mins ago")
    child.expect("\U0001F552" + ESC + r"\[33m(\d\d)" + ESC + r"\[0m:" + ESC + r"\[33m(\d\d)")
    assert (child.match.group(1), child.match.group(2)) in {("15", "00"), ("14", "59")}
    child.sendintr()
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0


def test_first_run_dialogue_writes_the_settings_file(home):
    child = spawn(home)
    child.expect_exact("Press ENTER to continue")
    child.sendline("")
    child.expect_exact("Work length in minutes (default: ")
    child.sendline("30m")
    child.expect_exact("Expected an integer that must be greater than zero")
    child.expect_exact("Work length in minutes")
    child.sendline(" 2 ")
    child.expect_exact("Short break length in minutes")
    child.sendline("")
    child.expect_exact("Long break length in minutes")
    child.sendline("-5")
    child.expect_exact("Expected an integer that must be greater than zero")
    child.expect_exact("Long break length in minutes")
    child.sendline("20")
    child.expect_exact("Work sessions before long break")
    child.sendline("3")
    child.expect(r"\[Work 1/3\]")
    child.expect("\U0001F552" + ESC + r"\[33m02" + ESC + r"\[0m:" + ESC + r"\[33m00")
    child.sendintr()
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0
    assert (home.config / "pomly" / "config.yml").read_text() == (
        "auto_start_break: true\n"
        "auto_start_work: false\n"
        "break_sound: bell\n"
        "dark_theme: true\n"
        "long_break_duration: 20m\n"
        "long_break_interval: 3\n"
        "long_break_msg: Take a long break\n"
        "notify: true\n"
        "session_cmd: \"\"\n"
        "short_break_duration: 5m\n"
        "short_break_msg: Take a breather\n"
        "sound: \"\"\n"
        "sound_on_break: false\n"
        "strict: false\n"
        "work_duration: 2m\n"
        "work_msg: Pomly on your task\n"
        "work_sound: loud_bell\n")


def write_editor(home, name, status=0):
    """A stand-in editor that records its arguments, one per line."""
    path = home.root / name
    path.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > {home.root}/{name}.args\nexit {status}\n")
    path.chmod(0o755)
    return path


def test_edit_config_runs_the_chosen_editor_with_the_settings_path(home):
    config = settings(home)
    visual = write_editor(home, "visual-ed")
    editor = write_editor(home, "plain-ed")
    failing = write_editor(home, "failing-ed", status=3)
    home.env["PATH"] = f"{home.root}:{home.env['PATH']}"
    cases = [
        ({"VISUAL": str(visual), "EDITOR": str(editor)}, "visual-ed", 0, ""),
        ({"VISUAL": "", "EDITOR": "plain-ed"}, "plain-ed", 0, ""),
        ({"EDITOR": "failing-ed"}, "failing-ed", 1, "exit status 3"),
        ({"EDITOR": f"{editor} -w"}, None, 1, "unable to start"),
    ]
    for env, ran, status, message in cases:
        for f in home.root.glob("*.args"):
            f.unlink()
        r = home.run("edit-config", env=env)
        assert r.returncode == status, (env, r.stdout, r.stderr)
        assert message in r.stdout
        if ran:
            assert (home.root / f"{ran}.args").read_text() == f"{config}\n"
        else:
            assert not list(home.root.glob("*.args"))
