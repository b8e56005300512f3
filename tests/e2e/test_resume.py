"""Paused timers: resume and delete-timer on a database prepared by the reference engine.

The files are written through dbfixture (a small Go program beside this file),
so the program reads timers and sessions it did not write itself."""
import json
import os
import subprocess

import pexpect
import pytest

from conftest import interrupt

SELECT_PROMPT = "Type a number and press ENTER: "
DELETE_PROMPT = "Select the timers to delete and press ENTER: "
STRICT = "session resumption failed: strict mode is enabled"
ENV = {"NO_COLOR": "", "SDL_AUDIODRIVER": "dummy"}

SETTINGS = """work_duration: 25m
work_msg: Pomly on your task
short_break_msg: Take a breather
short_break_duration: 5m
long_break_msg: Take a long break
long_break_duration: 15m
long_break_interval: 4
auto_start_break: true
auto_start_work: false
notify: false
sound_on_break: false
sound: ""
session_cmd: ""
dark_theme: true
break_sound: bell
work_sound: loud_bell
strict: {strict}
"""

MINUTE = 60 * 10**9


def opts(**changes):
    """A timer's stored settings: 25/5/15 minutes, four work sessions a cycle."""
    o = {"duration": {"Long break": 15 * MINUTE, "Short break": 5 * MINUTE,
                      "Work session": 25 * MINUTE},
         "message": {"Long break": "Take a long break", "Short break": "Take a breather",
                     "Work session": "Pomly on your task"},
         "sound": "", "break_sound": "bell", "work_sound": "loud_bell", "path_to_config": "",
         "path_to_db": "", "session_cmd": "", "tags": ["maths"], "long_break_interval": 4,
         "notify": False, "dark_theme": True, "twenty_four_hour_clock": False,
         "sound_on_break": False, "auto_start_break": True, "auto_start_work": False,
         "strict": False}
    o.update(changes)
    return o


def compact(value):
    return json.dumps(value, separators=(",", ":"))


def session(start, end, completed):
    return {"start_time": start, "end_time": end, "name": "Work session", "tags": ["maths"],
            "timeline": [{"start_time": start, "end_time": end}], "duration": 25 * MINUTE,
            "completed": completed}


def timer(start, paused, session_key, cycle, **changes):
    return {"opts": opts(**changes), "paused_time": paused, "start_time": start,
            "session_key": session_key, "work_cycle": cycle}


# Interrupted 12 min 26.3 s into work session 2 of 4, paused last.
INTERRUPTED_KEY = "2024-01-19T17:30:00+01:00"
INTERRUPTED_SESSION = "2024-01-19T18:00:00+01:00"
# Stopped in the break after work session 2 of 4.
COMPLETED_KEY = "2024-01-19T15:30:00+01:00"
COMPLETED_SESSION = "2024-01-19T16:00:00+01:00"
SESSIONS = [session(INTERRUPTED_SESSION, "2024-01-19T18:12:26.3+01:00", False),
            session(COMPLETED_SESSION, "2024-01-19T16:25:00+01:00", True)]
TIMERS = [timer(INTERRUPTED_KEY, "2024-01-19T18:12:26.3+01:00", INTERRUPTED_SESSION, 2),
          timer(COMPLETED_KEY, "2024-01-19T16:27:10+01:00", COMPLETED_SESSION, 2)]

TABLE_ROWS = [
    "| # | DATE PAUSED              | DATE STARTED             | CYCLE            | TAGS  |",
    "| 1 | Jan 19, 2024 06:12:26 PM | Jan 19, 2024 05:30:00 PM | 2/4 -> 12:34     | maths |",
    "| 2 | Jan 19, 2024 04:27:10 PM | Jan 19, 2024 03:30:00 PM | 2/4 -> completed | maths |",
]


class Store:
    """The database and settings files of a home, prepared through the reference engine."""

    def __init__(self, tool, home, timers=TIMERS, sessions=SESSIONS, strict=False):
        self.tool = tool
        self.path = home.data / "pomly" / "pomly.db"
        self.path.parent.mkdir(parents=True, exist_ok=True)
        settings = home.config / "pomly" / "config.yml"
        settings.parent.mkdir(parents=True, exist_ok=True)
        settings.write_text(SETTINGS.format(strict="true" if strict else "false"))
        lines = ["pomly\tversion\tv1.4.2", "timers\t", "sessions\t"]
        lines += [f"timers\t{t['start_time']}\t{compact(t)}" for t in timers]
        lines += [f"sessions\t{s['start_time']}\t{compact(s)}" for s in sessions]
        subprocess.run([tool, "write", str(self.path)], input="\n".join(lines) + "\n",
                       text=True, check=True)

    def dump(self):
        out = subprocess.run([self.tool, "dump", str(self.path)], capture_output=True, text=True,
                             check=True).stdout
        entries = {}
        for line in out.splitlines():
            bucket, key, value = line.split("\t", 2)
            entries.setdefault(bucket, {})[key] = json.loads(value) if value[:1] == "{" else value
        return entries

    def timers(self):
        return self.dump().get("timers", {})

    def sessions(self):
        return self.dump().get("sessions", {})


@pytest.fixture
def store(dbfixture, home):  # noqa: F811
    return Store(dbfixture, home)


def spawn(home, *args, env=None):
    full = dict(home.env, **ENV)
    full.update(env or {})
    return pexpect.spawn(os.environ.get("POMLY_BIN", "pomly"), list(args), env=full,
                         encoding="utf-8", timeout=30)


@pytest.mark.parametrize("args,answer,label,clock,key", [
    # The newest paused timer, without asking.
    ([], None, "[Work 2/4]", "12:34", INTERRUPTED_KEY),
    (["--select"], "1", "[Work 2/4]", "12:34", INTERRUPTED_KEY),
    # Stopped after work session 2: the next work session, never the break.
    (["--select"], "2", "[Work 3/4]", "25:00", COMPLETED_KEY),
    (["--reset"], None, "[Work 1/4]", "25:00", INTERRUPTED_KEY),
    (["-s", "-r"], "2", "[Work 1/4]", "25:00", COMPLETED_KEY),
])
def test_resume_continues_the_cycle(store, home, args, answer, label, clock, key):
    child = spawn(home, "resume", *args)
    if answer is not None:
        child.expect_exact(SELECT_PROMPT)
        for row in TABLE_ROWS:
            assert row in child.before.replace("\r\n", "\n")
        child.sendline(answer)
    child.expect_exact(label + ": Pomly on your task (until ")
    # The first clock draw.
    child.expect_exact("\U0001F552" + clock)
    interrupt(child)

    timers = store.timers()
    # The same record was rewritten: no new timer, a new paused time.
    assert sorted(timers) == sorted([INTERRUPTED_KEY, COMPLETED_KEY])
    before = {t["start_time"]: t for t in TIMERS}
    resumed = timers[key]
    assert resumed["paused_time"] != before[key]["paused_time"]
    assert resumed["work_cycle"] == int(label[6])
    other = COMPLETED_KEY if key == INTERRUPTED_KEY else INTERRUPTED_KEY
    assert timers[other] == before[other]

    sessions = store.sessions()
    if clock == "12:34":
        # The interrupted session went on in a second stretch.
        assert resumed["session_key"] == INTERRUPTED_SESSION
        stretches = sessions[INTERRUPTED_SESSION]["timeline"]
        assert len(stretches) == 2
        assert stretches[0]["end_time"] == "2024-01-19T18:12:26.3+01:00"
    else:
        # A new work session, stored under its own key.
        assert resumed["session_key"] not in (INTERRUPTED_SESSION, COMPLETED_SESSION)
        assert len(sessions) == 3
        assert sessions[resumed["session_key"]]["completed"] is False
    for s in SESSIONS:
        if s["start_time"] != resumed["session_key"]:
            assert sessions[s["start_time"]] == s


@pytest.mark.parametrize("answer,status,message", [
    ("\n", 0, ""),  # an empty answer ends the run, nothing changed
    ("0\n", 1, "0 is not associated with a session\n"),
    ("x\n", 1, 'parsing "x": invalid syntax\n'),
])
def test_resume_select_answers_that_resume_nothing(store, home, answer, status, message):
    before = store.dump()
    r = home.run("resume", "--select", input=answer, env=ENV)
    assert r.returncode == status
    assert r.stdout.endswith(SELECT_PROMPT + message)
    assert store.dump() == before


def test_resume_flags_change_only_what_they_name(dbfixture, home):  # noqa: F811
    # A stored timer with an ambient sound, a session command and a bell.
    t = timer(INTERRUPTED_KEY, "2024-01-19T18:12:26.3+01:00", INTERRUPTED_SESSION, 2,
              sound="rain", session_cmd="true", notify=True)
    s = Store(dbfixture, home, timers=[t], sessions=SESSIONS[:1])
    child = spawn(home, "resume", "--sound", "off", "--break-sound", "off", "--tag", "other",
                  "--sound-on-break", "--disable-notification")
    child.expect_exact("\U0001F55212:34")
    interrupt(child)
    stored = s.timers()[INTERRUPTED_KEY]["opts"]
    assert stored == opts(sound="", break_sound="", session_cmd="true", notify=False)
    recovered = [r for r in home.log_records()
                 if r["msg"] == "paused timer and session recovered successfully"]
    assert len(recovered) == 1
    assert recovered[0]["timer"]["start_time"] == INTERRUPTED_KEY
    assert recovered[0]["timer"]["config"]["sound"] == ""


def test_resume_strict(dbfixture, home):  # noqa: F811
    Store(dbfixture, home, strict=True)
    db = home.data / "pomly" / "pomly.db"
    holder = subprocess.Popen([dbfixture, "hold", str(db), "30"], stdout=subprocess.PIPE,
                              text=True)
    try:
        assert holder.stdout.readline().strip() == "locked"
        # Refused before the store is opened: not "already running".
        r = home.run("resume", env=ENV)
        assert (r.returncode, r.stdout) == (1, STRICT + "\n")
    finally:
        holder.kill()
        holder.wait()


@pytest.mark.parametrize("flag_or_stored", ["flag", "stored"])
def test_resume_strict_flag_or_stored_settings(dbfixture, home, flag_or_stored):  # noqa: F811
    strict_timer = timer(INTERRUPTED_KEY, "2024-01-19T18:12:26.3+01:00", INTERRUPTED_SESSION, 2,
                         strict=flag_or_stored == "stored")
    s = Store(dbfixture, home, timers=[strict_timer], sessions=SESSIONS[:1])
    before = s.dump()
    r = home.run("resume", *(["--strict"] if flag_or_stored == "flag" else []), env=ENV)
    assert (r.returncode, r.stdout) == (1, STRICT + "\n")
    assert s.dump() == before


def test_no_paused_timers(dbfixture, home):  # noqa: F811
    Store(dbfixture, home, timers=[])
    for command in ("resume", "delete-timer"):
        r = home.run(command, env=ENV)
        assert (r.returncode, r.stdout) == (1, "no paused timers were found\n"), command


def test_delete_timer_by_number(store, home):
    child = spawn(home, "delete-timer")
    child.expect_exact(DELETE_PROMPT)
    for row in TABLE_ROWS:
        assert row in child.before.replace("\r\n", "\n")
    child.sendline("2")
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0
    assert list(store.timers()) == [INTERRUPTED_KEY]
    assert len(store.sessions()) == 2, "sessions stay"


def test_delete_timer_empty_answer(store, home):
    r = home.run("delete-timer", input="\n", env=ENV)
    assert r.returncode == 1
    assert r.stdout.endswith(
        DELETE_PROMPT + "invalid input: only comma-separated numbers are accepted\n")
    assert len(store.timers()) == 2


def test_delete_timer_all(store, home):
    r = home.run("delete-timer", "--all", env=ENV)
    assert (r.returncode, r.stdout) == (0, "")
    entries = store.dump()
    assert "timers" not in entries or entries["timers"] == {}
    assert len(entries["sessions"]) == 2, "sessions stay"


def test_timer_without_its_session(dbfixture, home):  # noqa: F811
    # The newest timer points at a session that is not in the store.
    orphan = timer("2024-01-19T19:00:00+01:00", "2024-01-19T19:10:00+01:00",
                   "2024-01-19T19:00:00+01:00", 1)
    s = Store(dbfixture, home, timers=[orphan] + TIMERS)
    r = home.run("delete-timer", input="1\n", env=ENV)
    assert r.returncode == 0
    assert "| 1 | Jan 19, 2024 07:10:00 PM | Jan 19, 2024 07:00:00 PM | 1/4 -> session missing" \
        in r.stdout
    assert sorted(s.timers()) == sorted([INTERRUPTED_KEY, COMPLETED_KEY])

    Store(dbfixture, home, timers=[orphan] + TIMERS)
    child = spawn(home, "resume")
    child.expect_exact("skipped the paused timer of Jan 19, 2024 07:10:00 PM (session missing)")
    child.expect_exact("[Work 2/4]")
    child.expect_exact("\U0001F55212:34")
    interrupt(child)
