"""The session commands list, edit-tag and delete on a prepared database file.

The files are written by the reference engine through dbfixture (a small Go
program beside this file), so the program reads a file it did not write."""
import json
import os
import signal
import subprocess
import time

import pexpect
import pytest

from conftest import dump_db


EDIT_PROMPT = "The sessions above will be updated. Press ENTER to proceed"
DELETE_PROMPT = "The above sessions will be deleted permanently. Press ENTER to proceed"
NO_SESSIONS = "No sessions found for the specified time range"


def record(start, end, tags, completed):
    """A stored session in the program's own compact form."""
    timeline = [{"start_time": start, "end_time": end}] if end != "0001-01-01T00:00:00Z" else None
    return json.dumps({"start_time": start, "end_time": end, "name": "Work session",
                       "tags": tags, "timeline": timeline, "duration": 1500000000000,
                       "completed": completed}, separators=(",", ":"))


SESSIONS = [
    record("2024-03-01T09:00:00+01:00", "2024-03-01T09:25:00+01:00", ["keep"], True),
    record("2024-03-05T14:07:00+01:00", "2024-03-05T14:32:00+01:00", ["work", "deep"], True),
    record("2024-03-06T00:05:00+01:00", "0001-01-01T00:00:00Z", None, False),
]
# A paused timer of the second session.
TIMER = json.dumps({"opts": None, "paused_time": "2024-03-05T14:20:00+01:00",
                    "start_time": "2024-03-05T14:07:00+01:00",
                    "session_key": "2024-03-05T14:07:00+01:00", "work_cycle": 1},
                   separators=(",", ":"))

# The second and third sessions with colours off.
TABLE = (
    "┌─────────────────────────────────────────────────────────────────────────────┐\n"
    "| # | START DATE            | END DATE              | TAGS        | STATUS    |\n"
    "| 1 | Mar 05, 2024 02:07 PM | Mar 05, 2024 02:32 PM | work · deep | completed |\n"
    "| 2 | Mar 06, 2024 12:05 AM |                       |             | abandoned |\n"
    "└─────────────────────────────────────────────────────────────────────────────┘\n")
MARCH_5_TO_6 = ["--start", "2024-03-05", "--end", "2024-03-06 11:59:59 PM"]


class Store:
    """The database file of a home, prepared and read through the reference engine."""

    def __init__(self, tool, home):
        self.tool = tool
        self.path = home.data / "pomly" / "pomly.db"
        self.path.parent.mkdir(parents=True, exist_ok=True)
        lines = ["pomly\tversion\tv1.4.2", f"timers\t2024-03-05T14:07:00+01:00\t{TIMER}"]
        lines += [f"sessions\t{json.loads(r)['start_time']}\t{r}" for r in SESSIONS]
        subprocess.run([tool, "write", str(self.path)], input="\n".join(lines) + "\n",
                       text=True, check=True)

    def dump(self):
        return dump_db(self.tool, self.path)

    def sessions(self):
        return {k: json.loads(v) for k, v in self.dump().get("sessions", {}).items()}


@pytest.fixture
def store(dbfixture, home):
    return Store(dbfixture, home)


def spawn(home, *args, env=None):
    full = dict(home.env)
    full.update(env or {})
    return pexpect.spawn(os.environ.get("POMLY_BIN", "pomly"), list(args), env=full,
                         encoding="utf-8", timeout=30)


@pytest.mark.parametrize("env,args", [
    ({"NO_COLOR": ""}, []),
    ({"POMLY_NO_COLOR": "1"}, []),
    ({}, ["--no-color"]),
])
def test_list_without_colours(store, home, env, args):
    out, status = home.run_tty("list", *args, *MARCH_5_TO_6, env=env)
    assert status == 0
    assert out == TABLE


def test_list_with_colours(store, home):
    out, status = home.run_tty("list", *MARCH_5_TO_6)
    assert status == 0
    assert "\x1b[32mcompleted\x1b[0m" in out
    assert "\x1b[31mabandoned\x1b[0m" in out
    assert "\x1b[96m" in out, "the header row is bright cyan"


def test_list_json_prints_the_stored_records(store, home):
    r = home.run("list", "--json", "--period", "all-time")
    assert r.returncode == 0
    assert r.stdout == "[" + ",".join(SESSIONS) + "]\n"
    r = home.run("list", "--json", "--period", "today")
    assert (r.returncode, r.stdout) == (0, "null\n")


def test_list_of_an_empty_period(store, home):
    out, status = home.run_tty("list", "--period", "today")
    assert status == 0
    assert out == f"\x1b[30;46m INFO \x1b[0m \x1b[96m{NO_SESSIONS}\x1b[0m\n"


def test_edit_tag_after_enter(store, home):
    child = spawn(home, "edit-tag", *MARCH_5_TO_6, "deep", "a,b", env={"NO_COLOR": ""})
    child.expect_exact(EDIT_PROMPT)
    assert "| deep · a,b |" in child.before, "the table shows the new tags"
    child.sendline("")
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0
    sessions = store.sessions()
    assert sessions["2024-03-05T14:07:00+01:00"]["tags"] == ["deep", "a,b"]
    assert sessions["2024-03-06T00:05:00+01:00"]["tags"] == ["deep", "a,b"]
    assert sessions["2024-03-01T09:00:00+01:00"]["tags"] == ["keep"]


def test_delete_after_enter_with_colours(store, home):
    child = spawn(home, "delete", *MARCH_5_TO_6)
    child.expect_exact(f"\x1b[30;43m WARNING \x1b[0m \x1b[33m{DELETE_PROMPT}\x1b[0m")
    assert "completed" in child.before
    child.sendline("")
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0
    entries = store.dump()
    assert list(entries["sessions"]) == ["2024-03-01T09:00:00+01:00"]
    assert "timers" not in entries, "the paused timer of a deleted session goes with it"


@pytest.mark.parametrize("command,prompt", [("edit-tag", EDIT_PROMPT), ("delete", DELETE_PROMPT)])
def test_end_of_input_confirms(store, home, command, prompt):
    # edit-tag without tags clears them.
    r = home.run(command, *MARCH_5_TO_6, input="", env={"NO_COLOR": ""})
    assert r.returncode == 0
    assert r.stdout.endswith("┘\n" + prompt)
    if command == "delete":
        assert r.stdout == TABLE + prompt
    sessions = store.sessions()
    if command == "edit-tag":
        assert sessions["2024-03-05T14:07:00+01:00"]["tags"] == []
    else:
        assert list(sessions) == ["2024-03-01T09:00:00+01:00"]


@pytest.mark.parametrize("command,prompt", [("edit-tag", EDIT_PROMPT), ("delete", DELETE_PROMPT)])
def test_ctrl_c_at_the_prompt_writes_nothing(store, home, command, prompt):
    before = store.dump()
    child = spawn(home, command, *MARCH_5_TO_6, env={"NO_COLOR": ""})
    child.expect_exact(prompt)
    child.sendintr()
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus != 0
    assert child.signalstatus == signal.SIGINT or child.exitstatus not in (0, None)
    assert store.dump() == before


def test_a_second_process_holding_the_file(dbfixture, store, home):
    holder = subprocess.Popen([dbfixture, "hold", str(store.path), "30"], stdout=subprocess.PIPE,
                              text=True)
    try:
        assert holder.stdout.readline().strip() == "locked"
        for command in ("list", "edit-tag", "delete"):
            began = time.monotonic()
            r = home.run(command, "--period", "all-time", env={"NO_COLOR": ""})
            waited = time.monotonic() - began
            assert r.returncode == 1
            assert r.stdout == ("is Pomly already running? "
                                "Only one instance can be active at a time\n")
            assert waited >= 0.9, "the lock is waited for about one second"
    finally:
        holder.kill()
        holder.wait()
    records = home.log_records()
    assert records[-1]["msg"] == "an error occurred"


@pytest.mark.parametrize("args,message", [
    (["--period", "week"], "please provide a valid time period"),
    ([], "please provide a valid start date"),
    (["--start", "2024-03-06", "--end", "2024-03-05"],
     "the start time must be earlier than the end time"),
])
@pytest.mark.parametrize("command", ["list", "edit-tag", "delete"])
def test_a_bad_filter_ends_the_run(store, home, command, args, message):
    before = store.path.read_bytes()
    r = home.run(command, *args, input="\n", env={"NO_COLOR": ""})
    assert (r.returncode, r.stdout) == (1, message + "\n")
    assert store.path.read_bytes() == before
