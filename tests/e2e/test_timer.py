"""The running timer in a pseudo-terminal: its cycle, prompts, interrupts,
status report, sessions recorded in the past, the first-run dialogue and
edit-config; what the screen shows is read from a tmux pane. After each
scenario the database is read through the reference engine (dbfixture) as
well as through the program itself."""
import json
import os
import re
import signal
import subprocess
import time
from datetime import datetime, timedelta

import pexpect
import pytest

from conftest import BIN, dump_db, interrupt

QUIET = {"SDL_AUDIODRIVER": "dummy", "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"}
PROMPT = "Press ENTER to start the next session"
ESC = "\x1b"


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
    return {bucket: {key: json.loads(value) if bucket != "pomly" else value
                     for key, value in entries.items()}
            for bucket, entries in dump_db(tool, db_path(home)).items()}


def listed(home):
    """The sessions as the program itself lists them (JSON)."""
    r = home.run("list", "--json", "--start", "2000-01-01", "--end", "2100-01-01", env=QUIET)
    assert r.returncode == 0, r.stdout + r.stderr
    return json.loads(r.stdout) if r.stdout.strip() else []


def parse_time(text):
    # Up to nine fraction digits: trim to microseconds for datetime.
    m = re.match(r"(.*T\d\d:\d\d:\d\d)(?:\.(\d+))?(.*)$", text)
    frac = (m.group(2) or "0")[:6].ljust(6, "0")
    return datetime.fromisoformat(f"{m.group(1)}.{frac}{m.group(3).replace('Z', '+00:00')}")


KEY = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d*[1-9])?(Z|[+-]\d\d:\d\d)")


def check_records(entries):
    """What every stored scenario must hold: completed sessions end exactly
    their duration after their start, and each timer points at a stored session."""
    sessions = entries.get("sessions", {})
    for key, s in sessions.items():
        assert KEY.fullmatch(key), key
        assert s["start_time"] == key
        assert s["name"] == "Work session"
        if s["completed"]:
            length = parse_time(s["end_time"]) - parse_time(s["start_time"])
            assert length == timedelta(microseconds=s["duration"] // 1000), s
        assert s["timeline"][0]["start_time"] == key
        assert s["timeline"][-1]["end_time"] == s["end_time"]
    for key, t in entries.get("timers", {}).items():
        assert t["start_time"] == key
        assert t["session_key"] in sessions
        assert t["opts"] is not None
    return sessions


def stored(tool, home):
    """The database read by the reference engine, checked as check_records
    does; each run stores one timer record, and the last run's points at the
    last session stored; the program's own reading of the sessions is the same."""
    entries = dump(tool, home)
    assert entries["pomly"] == {"version": "v1.4.2"}
    sessions = check_records(entries)
    timers = entries.get("timers", {})
    assert bool(timers) == bool(sessions)
    if timers:
        assert timers[max(timers)]["session_key"] == max(sessions)
    for t in timers.values():
        assert parse_time(t["paused_time"]) >= parse_time(t["session_key"])
    assert {s["start_time"]: s for s in listed(home)} == sessions
    return entries


def plain(text):
    return re.sub(ESC + r"\[[0-9;]*m", "", text)


def labels(text):
    return re.findall(r"(\[(?:Work \d+/\d+|Short break|Long break)\]): ", plain(text))


def events(text):
    """Session headers and prompts, in the order they were printed."""
    return re.findall(r"\[(?:Work \d+/\d+|Short break|Long break)\](?=: )|" + PROMPT,
                      plain(text))


def status_line(home):
    r = home.run("status")
    assert r.returncode == 0, r.stdout + r.stderr
    return r.stdout


def test_cycle_prompts_colours_and_records(home, dbfixture):
    settings(home, auto_start_break=True, long_break_duration="2s")
    child = spawn(home, "--tag", "maths,reading")
    # Breaks start on their own; each work session after the first waits for ENTER.
    for _ in range(4):
        child.expect_exact(PROMPT)
        child.sendline("")
    child.expect(r"\[Work 1/4\]" + ESC + r"\[0m: Focus .*\n")
    interrupt(child)
    text = output(child)
    assert labels(text) == ["[Work 1/4]", "[Short break]", "[Work 2/4]", "[Short break]",
                            "[Work 3/4]", "[Short break]", "[Work 4/4]", "[Long break]",
                            "[Work 1/4]"]
    assert events(text) == ["[Work 1/4]", "[Short break]", PROMPT, "[Work 2/4]", "[Short break]",
                            PROMPT, "[Work 3/4]", "[Short break]", PROMPT, "[Work 4/4]",
                            "[Long break]", PROMPT, "[Work 1/4]"]
    # Dark theme (the default): bright colours; 12-hour ends; the tags.
    hl = ESC + r"\[97m\d\d:\d\d:\d\d [AP]M" + ESC + r"\[0m"
    tags = r" >>> maths \| reading\r\n"
    assert re.search(ESC + r"\[92m\[Work 2/4\]" + ESC + r"\[0m: Focus \(until " + hl + r"\)" + tags, text)
    assert re.search(ESC + r"\[94m\[Short break\]" + ESC + r"\[0m: Breathe \(until " + hl + r"\)" + tags, text)
    assert re.search(ESC + r"\[95m\[Long break\]" + ESC + r"\[0m: Walk \(until " + hl + r"\)" + tags, text)
    # The clock is drawn after a saved cursor and redrawn in place.
    assert f"{ESC}[s\r\U0001F552{ESC}[33m00{ESC}[0m:{ESC}[33m02{ESC}[0m{ESC}[u{ESC}[K\r\U0001F552" in text
    assert text.count("Session completed!") == 8

    entries = stored(dbfixture, home)
    sessions = entries["sessions"]
    done = [s for s in sessions.values() if s["completed"]]
    assert len(done) == 4
    assert all(s["tags"] == ["maths", "reading"] and s["duration"] == 10**9 for s in done)
    # Each header announced the end at which its session was stored.
    ends = re.findall(r"\[Work \d/4\]: Focus \(until (\d\d:\d\d:\d\d [AP]M)\)", plain(text))
    assert ends[:4] == [parse_time(s["end_time"]).strftime("%I:%M:%S %p")
                        for s in sorted(done, key=lambda s: s["start_time"])]
    (timer,) = entries["timers"].values()
    assert timer["session_key"] == max(sessions)  # the last one stored: the interrupted W1
    assert timer["work_cycle"] == 1
    assert timer["opts"]["tags"] == ["maths", "reading"]


@pytest.mark.parametrize("auto_break,auto_work", [(False, False), (True, False), (False, True),
                                                  (True, True)])
def test_prompts_wait_unless_auto_start_applies(home, dbfixture, auto_break, auto_work):
    settings(home, work_duration="2s", auto_start_break=auto_break, auto_start_work=auto_work)
    child = spawn(home)
    if not auto_break:
        child.expect_exact(PROMPT)
        child.sendline("")
    child.expect(r"\[Short break\]")
    if not auto_work:
        child.expect_exact(PROMPT)
        child.sendline("")
    child.expect(r"\[Work 2/4\]")
    child.expect("\U0001F552")
    assert re.fullmatch(r"\[Work 2/4\]: 00:0[0-2]\n", status_line(home))
    interrupt(child)
    want = ["[Work 1/4]"] + [PROMPT] * (not auto_break) + ["[Short break]"] + \
        [PROMPT] * (not auto_work) + ["[Work 2/4]"]
    assert events(output(child)) == want
    # The first work session is stored completed, the second as interrupted,
    # and the timer points at the second.
    entries = stored(dbfixture, home)
    first, second = sorted(entries["sessions"].values(), key=lambda s: s["start_time"])
    assert first["completed"] is True and second["completed"] is False
    (timer,) = entries["timers"].values()
    assert timer["session_key"] == second["start_time"] and timer["work_cycle"] == 2


def test_status_prompt_lock_and_end_of_input(home, dbfixture):
    settings(home, work_duration="4s", short_break_duration="3s", dark_theme=False,
             **{"24hr_clock": True})
    # No timer has run yet: status prints nothing and leaves an empty store.
    assert status_line(home) == ""
    assert db_path(home).exists() and dump(dbfixture, home) == {}
    child = spawn(home)
    # The light theme's colours and a 24-hour end.
    child.expect(ESC + r"\[32m\[Work 1/4\]" + ESC + r"\[0m: Focus \(until " + ESC +
                 r"\[30m(\d\d:\d\d:\d\d)" + ESC + r"\[0m\)\r\n")
    end = child.match.group(1)
    child.expect("\U0001F552")
    # Counting down: status prints the line; the store is held.
    assert re.fullmatch(r"\[Work 1/4\]: 00:0[1-4]\n", status_line(home))
    r = home.run("list", "--start", "2000-01-01", env=QUIET)
    assert r.returncode == 1
    assert "is Pomly already running? Only one instance can be active at a time" in r.stdout
    # At the prompt the store is free: status is silent, the reference engine opens it.
    child.expect_exact(PROMPT)
    time.sleep(0.2)
    assert status_line(home) == ""
    before = stored(dbfixture, home)
    (first,) = before["sessions"].values()
    assert first["completed"] is True
    assert parse_time(first["end_time"]).strftime("%H:%M:%S") == end
    # End of input counts as ENTER: the break starts.
    child.sendeof()
    child.expect(ESC + r"\[34m\[Short break\]")
    child.expect("\U0001F552")
    assert re.fullmatch(r"\[Short break\]: 00:0[1-3]\n", status_line(home))
    # Ctrl-C in a break: nothing more is stored, the status file goes.
    interrupt(child)
    assert dump(dbfixture, home) == before
    assert not (home.data / "pomly" / "status.json").exists()
    assert status_line(home) == ""


def test_end_of_input_at_a_terminal_answers_only_the_prompt_it_is_typed_at(home, dbfixture):
    settings(home)
    child = spawn(home)
    child.expect_exact(PROMPT)
    # Ctrl-D: the break starts, as for ENTER.
    child.sendeof()
    child.expect(r"\[Short break\]")
    # The next prompt waits for the user again instead of running the cycle
    # unattended.
    child.expect_exact(PROMPT)
    with pytest.raises(pexpect.TIMEOUT):
        child.expect(r"\[Work 2/4\]", timeout=3)
    child.sendline("")
    child.expect(r"\[Work 2/4\]")
    child.expect("\U0001F552")
    interrupt(child)
    assert events(output(child)) == ["[Work 1/4]", PROMPT, "[Short break]", PROMPT, "[Work 2/4]"]
    first, second = sorted(stored(dbfixture, home)["sessions"].values(),
                           key=lambda s: s["start_time"])
    assert first["completed"] is True and second["completed"] is False


def test_a_folder_as_standard_input_is_an_error_at_the_prompt(home, dbfixture):
    """A read that fails (not the end of input) is no ENTER: the run ends
    with an error instead of going on unattended."""
    settings(home)
    folder = os.open(home.root, os.O_RDONLY)
    try:
        r = subprocess.run([BIN], stdin=folder, env=dict(home.env, **QUIET, NO_COLOR="1"),
                           capture_output=True, text=True, timeout=20)
    finally:
        os.close(folder)
    assert r.returncode == 1, r.stdout + r.stderr
    assert r.stdout.endswith(
        f"{ESC}[s{PROMPT}\nunable to read standard input: Is a directory\n"), r.stdout
    assert labels(r.stdout) == ["[Work 1/4]"]
    (s,) = stored(dbfixture, home)["sessions"].values()
    assert s["completed"] is True
    errors = [r["error"] for r in home.log_records() if r["msg"] == "an error occurred"]
    assert errors == ["unable to read standard input: Is a directory"]


def test_ctrl_c_at_the_prompt_writes_nothing(home, dbfixture):
    settings(home)
    child = spawn(home)
    child.expect_exact(PROMPT)
    time.sleep(0.2)
    before = stored(dbfixture, home)
    log_len = len(home.log_records())
    interrupt(child)
    # The break never began: the prompt waited for ENTER.
    assert events(output(child)) == ["[Work 1/4]", PROMPT]
    assert dump(dbfixture, home) == before
    assert len(home.log_records()) == log_len
    # The status file of the finished session stays, and is harmless: no
    # timer holds the store, so status prints nothing.
    assert (home.data / "pomly" / "status.json").exists()
    assert status_line(home) == ""


# A hang-up is the terminal being closed: the session is stored exactly as
# for the other two, not left at its last minute's snapshot.
@pytest.mark.parametrize("how", ["interrupt", "terminate", "hangup"])
def test_signal_during_countdown_stores_the_session(home, dbfixture, how):
    settings(home, work_duration="30s")
    child = spawn(home)
    child.expect("\U0001F552")
    started = time.time()
    time.sleep(1.5)
    if how == "interrupt":
        child.sendintr()
    else:
        os.kill(child.pid, signal.SIGTERM if how == "terminate" else signal.SIGHUP)
    child.expect(pexpect.EOF)
    elapsed = time.time() - started
    child.close()
    assert child.exitstatus == 0
    assert not (home.data / "pomly" / "status.json").exists()
    entries = stored(dbfixture, home)
    (s,) = entries["sessions"].values()
    assert s["completed"] is False
    ran = (parse_time(s["end_time"]) - parse_time(s["start_time"])).total_seconds()
    assert 1.0 < ran <= elapsed + 0.5
    (timer,) = entries["timers"].values()
    assert timer["session_key"] == s["start_time"] and timer["work_cycle"] == 1
    assert timer["opts"]["duration"]["Work session"] == 30 * 10**9
    msgs = [r["msg"] for r in home.log_records()]
    assert "session interrupted, persisting timer state to db" in msgs


def test_since_records_a_past_session_and_refuses_overlaps(home, dbfixture):
    settings(home, work_duration="25m")
    r = home.run("--since", "2 hours ago", env=QUIET)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "session added successfully" in r.stdout
    entries = stored(dbfixture, home)
    (s,) = entries["sessions"].values()
    assert s["completed"] is True
    start = parse_time(s["start_time"])
    now = datetime.now(start.tzinfo)
    assert timedelta(hours=2) <= now - start < timedelta(hours=2, seconds=5)
    assert parse_time(s["end_time"]) - start == timedelta(minutes=25)
    # Refused, changing nothing: a stored session starts between the new
    # start and now; the stored session before the new start runs into it;
    # the text is no time at all.
    for since, message in [("3 hours ago", "new sessions cannot overlap with existing ones"),
                           ("110 mins ago", "new sessions cannot overlap with existing ones"),
                           ("now-ish", 'failed to parse "now-ish": unknown format')]:
        r = home.run("--since", since, env=QUIET)
        assert r.returncode == 1, since
        assert message in r.stdout, (since, r.stdout)
        assert dump(dbfixture, home) == entries
    msgs = [rec["msg"] for rec in home.log_records()]
    assert "unable to start timer, found overlapping sessions" in msgs
    # The session before a start that ended before it is no overlap.
    r = home.run("--since", "90 mins ago", env=QUIET)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "session added successfully" in r.stdout
    entries = stored(dbfixture, home)
    first, second = sorted(entries["sessions"].values(), key=lambda s: s["start_time"])
    assert first == s and second["completed"] is True
    # One timer record per run that stored a session, each pointing at its own.
    assert sorted(t["session_key"] for t in entries["timers"].values()) == \
        [first["start_time"], second["start_time"]]


@pytest.mark.parametrize("since,ago,clocks", [("10 mins ago", 10, {"15:00", "14:59"}),
                                              ("", 0, {"25:00", "24:59"})])
def test_since_in_the_recent_past_shortens_the_first_countdown(home, dbfixture, since, ago, clocks):
    settings(home, work_duration="25m")
    child = spawn(home, "--since", since)
    child.expect("\U0001F552" + ESC + r"\[33m(\d\d)" + ESC + r"\[0m:" + ESC + r"\[33m(\d\d)")
    assert f"{child.match.group(1)}:{child.match.group(2)}" in clocks
    interrupt(child)
    (s,) = stored(dbfixture, home)["sessions"].values()
    assert s["completed"] is False
    start = parse_time(s["start_time"])
    since_start = datetime.now(start.tzinfo) - start
    assert timedelta(minutes=ago) <= since_start < timedelta(minutes=ago, seconds=10)


SETTINGS_FILE = (
    "auto_start_break: true\n"
    "auto_start_work: false\n"
    "break_sound: bell\n"
    "dark_theme: true\n"
    "long_break_duration: {long}\n"
    "long_break_interval: {interval}\n"
    "long_break_msg: Take a long break\n"
    "notify: true\n"
    "session_cmd: \"\"\n"
    "short_break_duration: {short}\n"
    "short_break_msg: Take a breather\n"
    "sound: \"\"\n"
    "sound_on_break: false\n"
    "strict: false\n"
    "work_duration: {work}\n"
    "work_msg: Pomly on your task\n"
    "work_sound: loud_bell\n")

WORK_Q = "Work length in minutes (default: "
SHORT_Q = "Short break length in minutes (default: "
LONG_Q = "Long break length in minutes (default: "
INTERVAL_Q = "Work sessions before long break (default: "
REJECTED = "Expected an integer that must be greater than zero"

# Each dialogue: what to wait for and what to answer (None: only wait), the
# settings it writes, the first session's label and clock, and how often each
# question was asked (a rejection asks again from the first unanswered one).
DIALOGUES = {
    "answers and rejections": (
        [(WORK_Q, "30m"), (REJECTED, None), (WORK_Q, " 2 "), (SHORT_Q, ""), (LONG_Q, "-5"),
         (REJECTED, None), (LONG_Q, "20"), (INTERVAL_Q, "3")],
        dict(work="2m", short="5m", long="20m", interval=3), "[Work 1/3]", "02:00",
        {WORK_Q: 2, SHORT_Q: 1, LONG_Q: 2, INTERVAL_Q: 1}),
    "enter for defaults": (
        [(WORK_Q, ""), (SHORT_Q, ""), (LONG_Q, ""), (INTERVAL_Q, "")],
        dict(work="25m", short="5m", long="15m", interval=4), "[Work 1/4]", "25:00",
        {WORK_Q: 1, SHORT_Q: 1, LONG_Q: 1, INTERVAL_Q: 1}),
    "zero rejected": (
        [(WORK_Q, "0"), (REJECTED, None), (WORK_Q, "1"), (SHORT_Q, "1"), (LONG_Q, "1"),
         (INTERVAL_Q, "1")],
        dict(work="1m", short="1m", long="1m", interval=1), "[Work 1/1]", "01:00",
        {WORK_Q: 2, SHORT_Q: 1, LONG_Q: 1, INTERVAL_Q: 1}),
}


@pytest.mark.parametrize("name", DIALOGUES)
def test_first_run_dialogue_writes_the_settings_file(home, dbfixture, name):
    steps, values, label, clock, asked = DIALOGUES[name]
    child = spawn(home)
    child.expect_exact("Press ENTER to continue")
    child.sendline("")
    for wait_for, answer in steps:
        child.expect_exact(wait_for)
        if answer is not None:
            child.sendline(answer)
    child.expect_exact("Your settings have been saved. Thanks for using Pomly!")
    child.expect_exact(label)
    child.expect("\U0001F552" + ESC + r"\[33m" + clock[:2] + ESC + r"\[0m:" + ESC + r"\[33m" +
                 clock[3:])
    interrupt(child)
    assert (home.config / "pomly" / "config.yml").read_text() == SETTINGS_FILE.format(**values)
    text = output(child)
    assert {q: text.count(q) for q in asked} == asked
    (s,) = stored(dbfixture, home)["sessions"].values()
    assert s["duration"] == int(values["work"][:-1]) * 60 * 10**9


INPUT_ENDED = ("Unable to initialise Pomly settings from the configuration file: "
               "standard input ended before the first-run questions were answered")


# At a terminal, Ctrl-D answers the prompt it is typed at: at "Press ENTER
# to continue" the dialogue goes on to its first question, and at a question
# the first run stops.
@pytest.mark.parametrize("answers", [[], ["", "30"]], ids=["at-once", "after-two-answers"])
def test_first_run_stops_when_input_ends_in_a_terminal(home, answers):
    child = spawn(home)
    child.expect_exact("Press ENTER to continue")
    if answers:
        child.sendline(answers[0])
        child.expect_exact(WORK_Q)
        child.sendline(answers[1])
        child.expect_exact(SHORT_Q)
    else:
        child.sendeof()
        child.expect_exact(WORK_Q)
    child.sendeof()
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 1
    text = output(child)
    assert INPUT_ENDED in text
    assert "An error occurred while reading input" not in text
    assert not (home.config / "pomly" / "config.yml").exists()
    assert not db_path(home).exists()


def test_first_run_stops_when_piped_input_ends(home):
    r = home.run(input="\n30\n", env=QUIET, timeout=10)
    assert r.returncode == 1
    assert INPUT_ENDED in r.stdout
    assert r.stdout.count(SHORT_Q) == 1
    assert not (home.config / "pomly" / "config.yml").exists()


class Tmux:
    """One program in a detached tmux session of its own, for what the
    screen shows rather than what was written to it."""

    def __init__(self, home, *args):
        self.sock = str(home.root / "tmux.sock")
        self.status = home.root / "tmux.status"
        self.tty = home.root / "tmux.tty"
        conf = home.root / "tmux.conf"
        conf.write_text("set -g remain-on-exit on\nset -g status off\n")
        env = dict(home.env, **QUIET)
        # The exit status goes to a file: tmux's own record of it is not
        # reliable for a status of 0. The shell outlives the Ctrl-C sent to
        # the program (its trap, unlike an ignored signal, is not inherited),
        # and records the terminal's mode as the program left it.
        run = (f'trap : INT; "$0" "$@"; s=$?; stty -a > {self.tty} 2>&1; '
               f'echo $s > {self.status}')
        self._tmux("-f", str(conf), "new-session", "-d", "-x", "100", "-y", "20", "sh", "-c", run,
                   BIN, *args, env=env)

    def _tmux(self, *args, env=None):
        return subprocess.run(["tmux", "-u", "-S", self.sock, *args], env=env, check=True,
                              capture_output=True, text=True, timeout=10).stdout

    def screen(self):
        return [line.rstrip() for line in self._tmux("capture-pane", "-p").splitlines()]

    def wait_for(self, pred, what):
        deadline = time.time() + 20
        while True:
            lines = self.screen()
            if pred(lines):
                return lines
            assert time.time() < deadline, f"{what}; screen:\n" + "\n".join(lines)
            time.sleep(0.05)

    def keys(self, *keys):
        self._tmux("send-keys", *keys)

    def exit_status(self):
        self.wait_for(lambda _: self.status.exists() and self.status.read_text().endswith("\n"),
                      "the program did not end")
        return int(self.status.read_text())

    def echo_after_exit(self):
        """Whether the terminal echoed typed keys once the program had ended."""
        self.exit_status()
        flags = self.tty.read_text().split()
        assert "echo" in flags or "-echo" in flags, flags
        return "echo" in flags

    def program_pid(self):
        """The program's process: the only child of the pane's shell."""
        shell = self._tmux("display-message", "-p", "#{pane_pid}").strip()
        out = subprocess.run(["pgrep", "-P", shell], capture_output=True, text=True).stdout
        (pid,) = out.split()
        return int(pid)

    def close(self):
        subprocess.run(["tmux", "-S", self.sock, "kill-server"], capture_output=True)


def test_screen_shows_one_clock_redrawn_in_place(home, dbfixture):
    # The lengths come from flags, over the settings file's.
    settings(home, **{"24hr_clock": True})
    tmux = Tmux(home, "--work", "3s", "--short-break", "2s")
    try:
        def clocks(lines):
            return [(i, line) for i, line in enumerate(lines) if "\U0001F552" in line]

        first = tmux.wait_for(lambda s: clocks(s), "no clock")
        ((row, _),) = clocks(first)
        assert re.fullmatch(r"\[Work 1/4\]: Focus \(until \d\d:\d\d:\d\d\)", first[row - 1])
        # A later second replaces the clock on the same line.
        later = tmux.wait_for(lambda s: clocks(s) and clocks(s) != clocks(first),
                              "the clock was not redrawn")
        assert clocks(later) == [(row, later[row])]
        assert re.fullmatch("\U0001F55200:0[0-3]", later[row])
        # At its end the clock gives way to the completion line and the prompt.
        done = tmux.wait_for(lambda s: PROMPT in s, "no prompt")
        assert done[row - 1:row + 3] == [first[row - 1], "Session completed!", "", PROMPT]
        assert not clocks(done)
        # ENTER: the prompt is erased and the break's header takes its line.
        tmux.keys("Enter")
        brk = tmux.wait_for(lambda s: clocks(s), "the break did not start")
        assert re.fullmatch(r"\[Short break\]: Breathe \(until \d\d:\d\d:\d\d\)", brk[row + 2])
        assert clocks(brk) == [(row + 3, brk[row + 3])]
        assert PROMPT not in "\n".join(brk)
        tmux.keys("C-c")
        assert tmux.exit_status() == 0
    finally:
        tmux.close()
    (s,) = stored(dbfixture, home)["sessions"].values()
    assert s["completed"] is True and s["duration"] == 3 * 10**9


def test_keys_typed_during_a_countdown_neither_show_nor_answer_the_prompt(home, dbfixture):
    settings(home, **{"24hr_clock": True})
    tmux = Tmux(home, "--work", "3s", "--short-break", "2s")
    try:
        first = tmux.wait_for(lambda s: any("\U0001F552" in line for line in s), "no clock")
        row = next(i for i, line in enumerate(first) if "\U0001F552" in line)
        # Typed while the clock runs: a word, Enter, another word.
        tmux.keys("abc", "Enter", "def")
        done = tmux.wait_for(lambda s: PROMPT in s, "no prompt")
        # Nothing typed shows: the clock's line gave way to the completion line,
        # and no line below it holds the keys.
        assert done[row - 1:row + 3] == [first[row - 1], "Session completed!", "", PROMPT]
        assert not any(k in "\n".join(done) for k in ("abc", "def"))
        # The Enter typed during the countdown does not start the break.
        time.sleep(2.5)
        still = tmux.screen()
        assert still[row + 2] == PROMPT and "Short break" not in "\n".join(still)
        # At the prompt what is typed shows again, and Enter starts the break.
        tmux.keys("xyz")
        tmux.wait_for(lambda s: s[row + 2] == PROMPT + "xyz", "the answer is not shown")
        tmux.keys("Enter")
        tmux.wait_for(lambda s: "[Short break]" in "\n".join(s), "the break did not start")
        tmux.keys("C-c")
        assert tmux.exit_status() == 0
        assert tmux.echo_after_exit()
    finally:
        tmux.close()
    (s,) = stored(dbfixture, home)["sessions"].values()
    assert s["completed"] is True


# Echo is stopped while a session counts down and until its prompt; every
# way out gives it back to the shell that shares the terminal.
@pytest.mark.parametrize("how", ["interrupt", "terminate", "error"])
def test_the_terminal_echoes_again_after_the_program_ends(home, how):
    if how == "error":
        # The session command fails after the countdown, before any prompt.
        settings(home, session_cmd="false")
    else:
        settings(home, work_duration="30s")
    tmux = Tmux(home)
    try:
        tmux.wait_for(lambda s: any("\U0001F552" in line for line in s), "no clock")
        if how == "interrupt":
            tmux.keys("C-c")
        elif how == "terminate":
            os.kill(tmux.program_pid(), signal.SIGTERM)
        assert tmux.exit_status() == (1 if how == "error" else 0)
        assert tmux.echo_after_exit()
    finally:
        tmux.close()


def test_a_timer_in_the_background_runs_on_and_ends_without_touching_the_terminal(home):
    """A background job that changed the terminal's mode would be stopped
    (SIGTTOU), before its first countdown and again on its way out."""
    settings(home, auto_start_break=True, auto_start_work=True)
    env = dict(home.env, **QUIET)
    # A shell with job control runs the timer as a background job on the terminal.
    child = pexpect.spawn("/bin/sh", ["-c", 'set -m; "$0" & wait $!; echo "ended $?"', BIN],
                          env=env, encoding="utf-8", timeout=20)
    child.logfile_read = _Collector()
    echo_before = child.getecho()
    child.expect(r"\[Work 2/4\]")
    child.expect("\U0001F552")
    (pid,) = subprocess.run(["pgrep", "-P", str(child.pid)], capture_output=True,
                            text=True).stdout.split()
    os.kill(int(pid), signal.SIGTERM)
    child.expect(r"ended (\d+)")
    assert child.match.group(1) == "0"
    assert child.getecho() == echo_before
    child.expect(pexpect.EOF)


def write_editor(folder, name, status=0):
    """A stand-in editor that records its arguments, one per line."""
    folder.mkdir(parents=True, exist_ok=True)
    path = folder / name
    path.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{folder}/{name}.args'\nexit {status}\n")
    path.chmod(0o755)
    return path


def test_edit_config_runs_the_chosen_editor_with_the_settings_path(home):
    config = settings(home)
    tools = home.root / "tools"
    visual = write_editor(tools, "visual-ed")
    editor = write_editor(tools, "plain-ed")
    write_editor(tools, "failing-ed", status=3)
    write_editor(tools, "my ed")
    home.env["PATH"] = f"{tools}:{home.env['PATH']}"
    # (environment, editor that ran, its arguments before the path, status, message)
    cases = [
        ({"VISUAL": str(visual), "EDITOR": str(editor)}, "visual-ed", [], 0, ""),
        ({"VISUAL": "", "EDITOR": "plain-ed"}, "plain-ed", [], 0, ""),
        ({"VISUAL": "  ", "EDITOR": "plain-ed"}, "plain-ed", [], 0, ""),
        ({"EDITOR": "failing-ed"}, "failing-ed", [], 1, "exit status 3"),
        # Options after the name, and a quoted path with a blank in it.
        ({"EDITOR": "plain-ed --wait"}, "plain-ed", ["--wait"], 0, ""),
        ({"VISUAL": f"'{tools}/my ed' -nw \"+a b\""}, "my ed", ["-nw", "+a b"], 0, ""),
        ({"EDITOR": "plain-ed 'open"}, None, [], 1,
         "unable to parse EDITOR: Unterminated single-quoted string"),
        ({"EDITOR": "no-such-ed -w"}, None, [], 1, 'unable to start "no-such-ed"'),
    ]
    for env, ran, args, status, message in cases:
        for f in tools.glob("*.args"):
            f.unlink()
        r = home.run("edit-config", env=env)
        assert r.returncode == status, (env, r.stdout, r.stderr)
        assert message in r.stdout
        if ran:
            assert (tools / f"{ran}.args").read_text() == "".join(
                f"{a}\n" for a in [*args, str(config)])
        else:
            assert not list(tools.glob("*.args"))


@pytest.mark.parametrize("installed, ran, status", [
    (["vi", "editor", "sensible-editor"], "vi", 0),
    (["editor", "sensible-editor"], "editor", 0),
    (["sensible-editor"], "sensible-editor", 0),
    # An editor that is there but fails is the command's failure: no other is tried.
    (["vi=3", "editor"], "vi", 1),
])
def test_edit_config_without_a_chosen_editor_tries_vi_then_debians_editors(home, installed, ran,
                                                                          status):
    config = settings(home)
    tools = home.root / "bin"
    for entry in installed:
        name, _, code = entry.partition("=")
        write_editor(tools, name, status=int(code or 0))
    r = home.run("edit-config", env={"PATH": str(tools)})
    assert r.returncode == status, (r.stdout, r.stderr)
    assert [f.name for f in tools.glob("*.args")] == [f"{ran}.args"]
    assert (tools / f"{ran}.args").read_text() == f"{config}\n"


def test_edit_config_without_any_editor_says_what_to_set(home):
    settings(home)
    empty = home.root / "bin"
    empty.mkdir()
    r = home.run("edit-config", env={"PATH": str(empty)})
    assert r.returncode == 1
    assert "unable to find an editor: set VISUAL or EDITOR" in r.stdout
