"""The program against a hostile user and a hostile environment: damaged
database files, records another program wrote badly, texts with terminal
control sequences, odd files where the program keeps its own, and signals at
awkward moments. Nothing stored may be lost, nothing may hang, and every
refusal says what is wrong.

Database files are prepared through the reference engine (dbfixture), then
damaged byte by byte where a test needs it."""
import json
import os
import re
import signal
import struct
import subprocess
import threading
import time

import pytest

from conftest import BIN

QUIET = {"SDL_AUDIODRIVER": "dummy", "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent",
         "NO_COLOR": "1"}


def db_path(home):
    return home.data / "pomly" / "pomly.db"


def settings(home, **values):
    base = {"work_duration": "1s", "short_break_duration": "1s", "long_break_duration": "1s",
            "long_break_interval": 4, "notify": False}
    base.update(values)
    path = home.config / "pomly" / "config.yml"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("".join(f"{k}: {json.dumps(v)}\n" for k, v in base.items()))
    return path


def record(start, minutes=25, tags=None, duration=None):
    """A completed session starting at the given hour of 2024-03-05."""
    end = f"2024-03-05T{start}:{minutes:02d}:00+01:00"
    start = f"2024-03-05T{start}:00:00+01:00"
    return start, json.dumps({
        "start_time": start, "end_time": end, "name": "Work session", "tags": tags,
        "timeline": [{"start_time": start, "end_time": end}],
        "duration": minutes * 60 * 10**9 if duration is None else duration, "completed": True,
    }, separators=(",", ":"))


def write_db(tool, home, lines, version="v1.4.2"):
    """Writes bucket/key/value lines (bytes or text) in one transaction of the reference engine."""
    path = db_path(home)
    path.parent.mkdir(parents=True, exist_ok=True)
    if version is not None:
        lines = [f"pomly\tversion\t{version}"] + list(lines)
    data = b"".join((l if isinstance(l, bytes) else l.encode()) + b"\n" for l in lines)
    subprocess.run([tool, "write", str(path)], input=data, check=True)
    return path


def sessions(count):
    """count completed sessions, one an hour from 2024-01-01 on."""
    out = []
    for i in range(count):
        day, hour = divmod(i, 24)
        start = f"2024-01-{day + 1:02d}T{hour:02d}:00:00+01:00"
        end = f"2024-01-{day + 1:02d}T{hour:02d}:25:00+01:00"
        out.append(f"sessions\t{start}\t" + json.dumps({
            "start_time": start, "end_time": end, "name": "Work session", "tags": ["t"],
            "timeline": [{"start_time": start, "end_time": end}], "duration": 25 * 60 * 10**9,
            "completed": True}, separators=(",", ":")))
    return out


def listed(home, *args):
    r = home.run("list", "--json", "--start", "2000-01-01", "--end", "2100-01-01", *args,
                 env=QUIET)
    return r.returncode, r.stdout, r.stderr


class Pages:
    """The pages of a database file, as far as these tests damage them."""

    def __init__(self, data):
        self.data = bytearray(data)
        self.psz = struct.unpack_from("<I", self.data, 24)[0]
        metas = [struct.unpack_from("<QQQQQ", self.data, slot * self.psz + 32) for slot in (0, 1)]
        # root, sequence, freelist, high-water mark, txid: the higher txid is current.
        self.root, _, self.freelist, self.high_water, _ = max(metas, key=lambda m: m[4])

    def header(self, pid):
        return struct.unpack_from("<QHHI", self.data, pid * self.psz)

    def leaf(self, pid, base=None):
        """{key: (value offset in the file, value size, flags)} of a leaf page."""
        base = pid * self.psz if base is None else base
        _, _, count, _ = struct.unpack_from("<QHHI", self.data, base)
        out = {}
        for i in range(count):
            at = base + 16 + 16 * i
            flags, pos, ksize, vsize = struct.unpack_from("<IIII", self.data, at)
            key = bytes(self.data[at + pos:at + pos + ksize])
            out[key] = (at + pos + ksize, vsize, flags)
        return out

    def bucket_root(self, name):
        value_at, _, _ = self.leaf(self.root)[name.encode()]
        return struct.unpack_from("<Q", self.data, value_at)[0], value_at

    def free_ids(self):
        _, _, count, _ = self.header(self.freelist)
        return list(struct.unpack_from(f"<{count}Q", self.data, self.freelist * self.psz + 16))

    def set_free_id(self, index, pid):
        struct.pack_into("<Q", self.data, self.freelist * self.psz + 16 + 8 * index, pid)


def test_a_free_list_naming_live_pages_is_refused_before_anything_is_written(dbfixture, home):
    # Two commits, so that the free list holds pages.
    write_db(dbfixture, home, sessions(300))
    path = write_db(dbfixture, home, sessions(301)[-1:], version=None)
    settings(home, work_duration="25m")
    before_list = listed(home)
    assert before_list[0] == 0 and len(json.loads(before_list[1])) == 301

    pages = Pages(path.read_bytes())
    root, _ = pages.bucket_root("sessions")
    assert root != 0 and pages.free_ids()
    # One 8-byte change: the sessions' root page is listed as free.
    pages.set_free_id(0, root)
    path.write_bytes(bytes(pages.data))
    damaged = path.read_bytes()

    # Reading still works, and costs no check.
    assert listed(home) == before_list
    r = home.run("--since", "1 hour ago", env=QUIET)
    assert r.returncode == 1
    assert (f"database file is damaged: its list of free pages includes page {root}, which is "
            "still in use; nothing was written") in r.stdout
    assert "session added successfully" not in r.stdout
    assert path.read_bytes() == damaged
    assert listed(home) == before_list


def test_a_file_cut_short_is_refused_and_left_as_it_was(dbfixture, home):
    # One commit into a new file: the older meta still describes the four
    # pages of a new file, which the cut file holds.
    path = write_db(dbfixture, home, sessions(300))
    high_water = Pages(path.read_bytes()).high_water
    assert high_water * 4096 > 16384
    os.truncate(path, 16384)
    cut = path.read_bytes()
    settings(home, work_duration="25m")
    want = (f"database file is damaged: it is 16384 bytes long, but its last commit uses "
            f"{high_water} pages of 4096 bytes; nothing was written")

    r = home.run("list", "--json", "--period", "all-time", env=QUIET)
    assert (r.returncode, r.stdout.strip()) == (1, want)
    r = home.run("--since", "1 hour ago", env=QUIET)
    assert r.returncode == 1
    assert want in r.stdout
    assert "session added successfully" not in r.stdout
    assert path.read_bytes() == cut


def test_a_file_without_version_whose_lengths_are_nanoseconds_is_left_as_it_was(dbfixture,
                                                                                home):
    start, value = record("09")  # a length in nanoseconds, as written since 1.4.0
    path = write_db(dbfixture, home, [f"sessions\t{start}\t{value}", "timers\t", "pomly\t"],
                    version=None)
    before = path.read_bytes()
    code, out, _ = listed(home)
    assert code == 1
    assert ("unable to convert the session stored under 2024-03-05T09:00:00+01:00 to the 1.4.0 "
            "format: its length of 1500000000000 minutes is too large to hold in nanoseconds; "
            "nothing was converted") in out
    assert "-1664335628902334464" not in out
    assert path.read_bytes() == before


def test_texts_that_are_not_utf8_are_listed_as_replacement_characters(dbfixture, home):
    start, good = record("09", tags=["ok"])
    bad_start, _ = record("10")
    bad = (b'{"start_time":"' + bad_start.encode() + b'","end_time":"2024-03-05T10:25:00+01:00",'
           b'"name":"Work session","tags":["r\xe9sum\xe9","\\ud800x"],"timeline":null,'
           b'"duration":1500000000000,"completed":true}')
    write_db(dbfixture, home, [f"sessions\t{start}\t{good}",
                               b"sessions\t" + bad_start.encode() + b"\t" + bad])
    code, out, err = listed(home)
    assert code == 0, out + err
    got = json.loads(out)
    assert [s["tags"] for s in got] == [["ok"], ["r\ufffdsum\ufffd", "\ufffdx"]]
    out, status = home.run_tty("list", "--start", "2024-03-05", "--end", "2024-03-06",
                               env=QUIET)
    assert status == 0
    assert "r\ufffdsum\ufffd \u00b7 \ufffdx" in out


def test_control_characters_of_a_tag_are_shown_not_sent_to_the_terminal(dbfixture, home):
    start, value = record("09", tags=["\x1b[31mred", "a\tb\x07"])
    write_db(dbfixture, home, [f"sessions\t{start}\t{value}"])
    for env in (QUIET, {"SDL_AUDIODRIVER": "dummy"}):  # colours off and on
        out, status = home.run_tty("list", "--start", "2024-03-05", "--end", "2024-03-06",
                                   env=env)
        assert status == 0
        assert "\\x1b[31mred \u00b7 a\\tb\\x07" in out
        assert "\x1b[31mred" not in out and "\x07" not in out
    # The JSON output keeps the texts, escaped as JSON escapes them.
    code, out, _ = listed(home)
    assert code == 0 and json.loads(out)[0]["tags"] == ["\x1b[31mred", "a\tb\x07"]


def test_a_store_the_timer_cant_write_is_found_before_the_countdown(dbfixture, home):
    start, value = record("09")
    path = write_db(dbfixture, home, [f"sessions\t{start}\t{value}", "timers\t"])
    pages = Pages(path.read_bytes())
    root, value_at = pages.bucket_root("sessions")
    assert root == 0, "one session keeps the bucket inline"
    # The inline page's element count now runs past the bucket's value.
    struct.pack_into("<H", pages.data, value_at + 16 + 10, 40)
    path.write_bytes(bytes(pages.data))
    want = 'bucket "sessions" is malformed: it counts more elements than it holds'

    code, out, _ = listed(home)
    assert code == 1 and want in out
    settings(home, work_duration="25m")
    started = time.time()
    r = home.run(env=QUIET, timeout=10)
    assert r.returncode == 1
    assert want in r.stdout
    assert "\U0001F552" not in r.stdout, "no countdown was shown"
    assert time.time() - started < 5


def test_a_database_replaced_during_the_countdown_gets_the_session(dbfixture, home, tmp_path):
    import pexpect
    settings(home, work_duration="3s")
    write_db(dbfixture, home, [])
    child = pexpect.spawn(BIN, [], env=dict(home.env, **QUIET), encoding="utf-8", timeout=20)
    child.expect("\U0001F552")
    # A sync tool puts another copy in place by rename while the clock runs.
    start, value = record("09")
    other = tmp_path / "synced.db"
    subprocess.run([dbfixture, "write", str(other)],
                   input=f"pomly\tversion\tv1.4.2\nsessions\t{start}\t{value}\n".encode(),
                   check=True)
    os.replace(other, db_path(home))
    child.expect_exact("Session completed!")
    child.expect_exact("Press ENTER to start the next session")
    child.sendintr()
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0
    out = subprocess.run([dbfixture, "dump", str(db_path(home))], capture_output=True,
                         text=True, check=True).stdout
    stored = [json.loads(l.split("\t", 2)[2]) for l in out.splitlines()
              if l.startswith("sessions\t")]
    assert [s["start_time"] for s in stored][0] == start
    assert len(stored) == 2 and stored[1]["completed"] is True
    msgs = [r["msg"] for r in home.log_records()]
    assert "database file was replaced, writing to the file now at its path" in msgs


def test_a_file_cut_short_during_the_countdown_is_reported_at_ctrl_c(dbfixture, home):
    import pexpect
    settings(home, work_duration="25m")
    path = write_db(dbfixture, home, sessions(300))
    child = pexpect.spawn(BIN, [], env=dict(home.env, **QUIET), encoding="utf-8", timeout=20)
    child.expect("\U0001F552")
    # Another program cuts the file while the timer has it open and mapped.
    os.truncate(path, 8192)
    child.sendintr()
    child.expect(pexpect.EOF)
    out = child.before
    child.close()
    assert child.signalstatus is None, out
    assert child.exitstatus == 1, out
    assert re.search(r"unable to save interrupted timer: database file is damaged: it is 8192 "
                     r"bytes long, but its last commit uses \d+ pages of 4096 bytes; nothing was "
                     r"written", out), out
    assert path.stat().st_size == 8192


@pytest.mark.parametrize("flag", ["0", "-5", "0s", "-1h"])
def test_a_length_of_nothing_or_less_is_unreadable_and_takes_the_default(home, flag):
    settings(home, work_duration="25m")
    r = home.run("--work", flag, "--since", "2 hours ago", env=QUIET)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "config error: invalid work_duration value, using default (25)" in r.stdout
    assert "session added successfully" in r.stdout
    (s,) = json.loads(listed(home)[1])
    assert s["duration"] == 25 * 60 * 10**9


def test_a_length_of_nothing_in_the_settings_file_takes_the_default(home):
    settings(home, work_duration="0", short_break_duration="-5m")
    r = home.run("--since", "2 hours ago", env=QUIET)
    assert r.returncode == 0, r.stdout + r.stderr
    assert "config error: invalid work_duration value, using default (25)" in r.stdout
    assert "config error: invalid short_break_duration value, using default (5)" in r.stdout
    (s,) = json.loads(listed(home)[1])
    assert s["duration"] == 25 * 60 * 10**9


@pytest.mark.parametrize("since", ["tomorrow", "2100-01-01"])
def test_since_in_the_future_is_refused(home, since):
    settings(home, work_duration="25m")
    r = home.run("--since", since, env=QUIET)
    assert r.returncode == 1
    assert "--since must be a time in the past" in r.stdout
    assert "session added successfully" not in r.stdout
    assert listed(home)[1].strip() in ("", "null")


def test_a_settings_file_that_is_a_fifo_is_refused_at_once(home):
    path = home.config / "pomly" / "config.yml"
    path.parent.mkdir(parents=True)
    os.mkfifo(path)
    started = time.time()
    r = home.run("--since", "2 hours ago", env=QUIET, timeout=10)
    assert r.returncode == 1
    assert f"{path} is not a regular file" in r.stdout
    assert time.time() - started < 5


def _run_and_interrupt(home, delay, results, index):
    """Starts a timer of 1-second sessions with standard input not a terminal
    (each prompt reads the end of input and goes on), sends one Ctrl-C
    `delay` seconds after the clock first shows, and records whether the
    process ended, and how."""
    proc = subprocess.Popen([BIN], env=dict(home.env, **QUIET), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seen = b""
    while "\U0001F552".encode() not in seen:
        chunk = proc.stdout.read1(4096)
        if not chunk:
            break
        seen += chunk
    time.sleep(delay)
    proc.send_signal(signal.SIGINT)
    try:
        proc.stdout.read()
        results[index] = proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        results[index] = "still running"


def test_no_ctrl_c_is_lost_around_the_end_of_a_session(tmp_path):
    """Ctrl-C sent at moments swept across the end of the first session
    (its storing, the hand-over between the watchers, the prompt that input
    at its end answers at once, the next session's start) always ends the
    run."""
    from conftest import Home
    delays = [0.90 + 0.01 * i for i in range(24)]
    homes = []
    for i, _ in enumerate(delays):
        h = Home(tmp_path / f"h{i}")
        settings(h, work_duration="1s", short_break_duration="1s")
        homes.append(h)
    results = [None] * len(delays)
    for batch in range(0, len(delays), 6):
        threads = [threading.Thread(target=_run_and_interrupt, args=(homes[i], delays[i],
                                                                    results, i))
                   for i in range(batch, min(batch + 6, len(delays)))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    assert results == [0] * len(delays), list(zip(delays, results))
