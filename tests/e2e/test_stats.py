"""`pomly stats --json` over database files written by the reference engine.

The files are written through dbfixture (a small Go program beside this file),
so the program reads a file it did not write. Random histories are also
checked byte for byte against stats_ref (bench/stats_ref), a Go program that
follows the aggregation rules step by step with Go's own calendar."""
import datetime
import json
import os
import random
import re
import shutil
import subprocess
import time
import zoneinfo

import pytest

from conftest import BIN, GO_ENV

HERE = os.path.dirname(os.path.abspath(__file__))

MIN = 60_000_000_000
KEYS = ["start_time", "end_time", "tags", "hourly", "timeline", "daily", "weekday", "weekly",
        "yearly", "monthly", "totals", "averages"]
WEEK = ["--start", "2024-03-04", "--end", "2024-03-10 11:59:59 PM"]


def stretch(start, end):
    return {"start_time": start, "end_time": end}


def record(stretches, tags, completed=True):
    """A stored session in the program's own compact form."""
    return json.dumps({"start_time": stretches[0]["start_time"],
                       "end_time": stretches[-1]["end_time"], "name": "Work session",
                       "tags": tags, "timeline": stretches, "duration": 25 * MIN,
                       "completed": completed}, separators=(",", ":"))


SESSIONS = [
    record([stretch("2024-02-20T09:00:00+01:00", "2024-02-20T09:25:00+01:00")], ["old"]),
    record([stretch("2024-03-04T09:00:00+01:00", "2024-03-04T09:25:00+01:00")], ["work"]),
    # Across midnight.
    record([stretch("2024-03-05T23:50:00+01:00", "2024-03-06T00:20:00+01:00")],
           ["work", "reading"]),
    # Recorded under another zone's offset: its hour and date are read there.
    record([stretch("2024-03-07T10:00:00-05:00", "2024-03-07T10:30:00-05:00")], ["a<b & c"],
           completed=False),
    # Two stretches on the last day, no tags.
    record([stretch("2024-03-10T09:00:00+01:00", "2024-03-10T09:10:00+01:00"),
            stretch("2024-03-10T09:15:00+01:00", "2024-03-10T09:30:00+01:00")], None),
]


def write_store(tool, home, sessions):
    path = home.data / "pomly" / "pomly.db"
    path.parent.mkdir(parents=True, exist_ok=True)
    lines = ["pomly\tversion\tv1.4.2", "timers\t", "sessions\t"]
    lines += [f"sessions\t{json.loads(r)['start_time']}\t{r}" for r in sessions]
    subprocess.run([tool, "write", str(path)], input="\n".join(lines) + "\n", text=True,
                   check=True)


def stats(home, *args):
    result = home.run("stats", "--json", *args)
    assert result.returncode == 0, result.stdout + result.stderr
    assert result.stdout.endswith("}\n") and result.stdout.count("\n") == 1
    pairs = json.loads(result.stdout, object_pairs_hook=lambda p: p)
    # The daily goal and the streak come after everything the document had.
    assert [k for k, _ in pairs] == KEYS + ["daily_goal", "streak"]
    return result.stdout, json.loads(result.stdout)


def without_goal(text):
    """The document as it was before the goal and the streak were appended."""
    return re.sub(r',"daily_goal":(null|\{[^{}]*\}),"streak":\d+\}\n$', "}\n", text)


def table(records):
    return {r["name"]: r["duration"] // MIN for r in records}


def test_a_week(dbfixture, home):  # noqa: F811
    write_store(dbfixture, home, SESSIONS)
    raw, doc = stats(home, *WEEK)
    assert doc["start_time"] == "2024-03-04T00:00:00+01:00"
    assert doc["end_time"] == "2024-03-10T23:59:59+01:00"
    # Largest first; equal times by name.
    assert [(t["name"], t["duration"] // MIN) for t in doc["tags"]] == [
        ("work", 55), ("a<b & c", 30), ("reading", 30), ("uncategorized", 25)]
    assert '"name":"a\\u003cb \\u0026 c"' in raw
    hourly = table(doc["hourly"])
    assert list(hourly) == [f"{h:02d}:00" for h in range(24)]
    assert {k: v for k, v in hourly.items() if v} == {"00:00": 20, "09:00": 50, "10:00": 30,
                                                      "23:00": 10}
    assert table(doc["daily"]) == {"2024-03-04": 25, "2024-03-05": 10, "2024-03-06": 20,
                                   "2024-03-07": 30, "2024-03-08": 0, "2024-03-09": 0,
                                   "2024-03-10": 25}
    assert table(doc["weekday"]) == {"Sunday": 25, "Monday": 25, "Tuesday": 10,
                                     "Wednesday": 20, "Thursday": 30, "Friday": 0, "Saturday": 0}
    assert table(doc["weekly"]) == {"2024-W10": 110}
    assert table(doc["yearly"]) == {"2024": 110}
    assert table(doc["monthly"]) == {"March": 110}
    assert doc["timeline"] == [
        {"start_time": "2024-03-10T09:00:00+01:00", "tags": None, "duration": 10 * MIN},
        {"start_time": "2024-03-10T09:15:00+01:00", "tags": None, "duration": 15 * MIN}]
    assert doc["totals"] == {"completed": 3, "abandoned": 1, "duration": 110 * MIN}
    assert doc["averages"] == {"completed": 0, "abandoned": 0, "duration": 110 * MIN // 7}


def test_periods_and_tags(dbfixture, home):  # noqa: F811
    write_store(dbfixture, home, SESSIONS)
    # All time begins at midnight of the oldest session's day.
    _, doc = stats(home, "--period", "all-time")
    assert doc["start_time"] == "2024-02-20T00:00:00+01:00"
    assert doc["daily"][0] == {"name": "2024-02-20", "duration": 25 * MIN}
    assert doc["totals"]["duration"] == 135 * MIN
    # A tag filter keeps the sessions with any of the tags, and those are
    # credited to every tag they carry.
    _, doc = stats(home, "--tag", "reading,old", *WEEK)
    assert table(doc["tags"]) == {"work": 30, "reading": 30}
    # An explicit period wins over start and end; without one, they select.
    _, doc = stats(home, "--period", "yesterday", *WEEK)
    assert doc["start_time"] != "2024-03-04T00:00:00+01:00"
    assert len(doc["daily"]) == 1
    _, doc = stats(home, "--start", "2024-03-06")
    assert doc["start_time"] == "2024-03-06T00:00:00+01:00"
    assert doc["tags"][0]["name"] == "a<b & c"


def test_an_empty_period(dbfixture, home):  # noqa: F811
    write_store(dbfixture, home, [])
    raw, doc = stats(home, "--period", "today")
    for key in ["tags", "weekly", "yearly", "monthly"]:
        assert f'"{key}":null' in raw
    assert '"timeline":[]' in raw
    assert len(doc["hourly"]) == 24 and len(doc["weekday"]) == 7 and len(doc["daily"]) == 1
    assert all(r["duration"] == 0 for r in doc["hourly"] + doc["weekday"] + doc["daily"])
    assert doc["totals"] == doc["averages"] == {"completed": 0, "abandoned": 0, "duration": 0}


@pytest.mark.parametrize("tz,first,last", [
    ("Pacific/Apia", "2011-12-29", "2011-12-31"),
    ("Pacific/Fakaofo", "2011-12-29", "2011-12-31"),
    ("Pacific/Kanton", "1994-12-30", "1995-01-01"),
    ("Pacific/Kiritimati", "1994-12-30", "1995-01-01"),
    ("Pacific/Kwajalein", "1993-08-20", "1993-08-22"),
    ("Asia/Manila", "1844-12-30", "1845-01-01"),
])
def test_a_period_over_a_date_the_zone_skipped(dbfixture, home, tz, first, last):  # noqa: F811
    # The date between first and last never happened there (the zone moved
    # across the date line); the report lists the two around it and ends.
    home.env["TZ"] = tz
    write_store(dbfixture, home, [])
    _, doc = stats(home, "--start", first, "--end", f"{last} 11:59:59 PM")
    assert [r["name"] for r in doc["daily"]] == [first, last]


@pytest.mark.parametrize("tz,skipped", [("Pacific/Fakaofo", "2011-12-30"),
                                        ("Pacific/Kwajalein", "1993-08-21")])
def test_decades_up_to_today_over_a_skipped_date(dbfixture, home, tz, skipped):  # noqa: F811
    home.env["TZ"] = tz
    write_store(dbfixture, home, [])
    _, doc = stats(home, "--start", "1971-01-01")
    dates = [r["name"] for r in doc["daily"]]
    today = datetime.datetime.now(zoneinfo.ZoneInfo(tz)).date()
    assert dates[0] == "1971-01-01" and dates[-1] == str(today)
    # Every date once, but the skipped one.
    assert skipped not in dates and len(dates) == len(set(dates))
    assert len(dates) == (today - datetime.date(1971, 1, 1)).days


@pytest.mark.parametrize("tz,date,start", [
    ("America/Santiago", "2020-09-06", "2020-09-06T01:00:00-03:00"),
    ("America/Havana", "2020-03-08", "2020-03-08T01:00:00-04:00"),
])
def test_a_date_whose_midnight_a_clock_change_skips(dbfixture, home, tz, date, start):  # noqa: F811
    # The period starts when the date does, not on the evening before.
    home.env["TZ"] = tz
    write_store(dbfixture, home, [])
    _, doc = stats(home, "--start", date, "--end", f"{date} 11:59:59 PM")
    assert doc["start_time"] == start
    assert [r["name"] for r in doc["daily"]] == [date]


def test_errors(dbfixture, home):  # noqa: F811
    damaged = record([stretch("2024-03-05T09:00:00+01:00", "2024-03-05T25:00:00+01:00")],
                     ["work"])
    write_store(dbfixture, home, SESSIONS + [damaged])
    result = home.run("stats", "--json", *WEEK)
    assert result.returncode == 1
    # The error line only, naming the damaged record's key: no part of a document.
    assert "record 2024-03-05T09:00:00+01:00: " in result.stdout
    assert "2024-03-05T25:00:00+01:00" in result.stdout
    assert "{" not in result.stdout and "null" not in result.stdout
    # A range needs a start.
    result = home.run("stats", "--json", "--end", "2024-03-10")
    assert result.returncode == 1
    assert "please provide a valid start date" in result.stdout


@pytest.fixture(scope="session")
def stats_ref(tmp_path_factory):
    go = shutil.which("go")
    if not go:
        pytest.skip("go is not installed (scripts/setup installs golang-go and bbolt)")
    out = tmp_path_factory.mktemp("stats_ref") / "stats_ref"
    env = dict(os.environ, **GO_ENV)
    subprocess.run([go, "build", "-o", str(out), "."],
                   cwd=os.path.join(HERE, "..", "..", "bench", "stats_ref"), env=env, check=True)
    return str(out)


def rfc3339(t):
    """A time as the store writes it: nanoseconds without trailing zeros, Z for UTC."""
    text = t.strftime("%Y-%m-%dT%H:%M:%S")
    nanos = getattr(t, "nanos", 0)
    if nanos:
        text += "." + f"{nanos:09d}".rstrip("0")
    offset = t.utcoffset()
    if not offset:
        return text + "Z"
    minutes = int(offset.total_seconds()) // 60
    sign = "-" if minutes < 0 else "+"
    return text + f"{sign}{abs(minutes) // 60:02d}:{abs(minutes) % 60:02d}"


class Moment(datetime.datetime):
    nanos = 0


def moment(t, nanos=0):
    m = Moment(t.year, t.month, t.day, t.hour, t.minute, t.second, tzinfo=t.tzinfo)
    m.nanos = nanos
    return m


def random_history(rng, zone):
    """Sessions around the year's DST changes and its end, some under other offsets."""
    others = [datetime.timezone.utc, datetime.timezone(datetime.timedelta(hours=5, minutes=30)),
              datetime.timezone(datetime.timedelta(hours=-10))]
    bases = [datetime.datetime(2024, 3, 10, 2, tzinfo=zone), datetime.datetime(2024, 3, 31, 2, tzinfo=zone),
             datetime.datetime(2024, 10, 27, 2, tzinfo=zone), datetime.datetime(2024, 11, 3, 2, tzinfo=zone),
             datetime.datetime(2024, 12, 31, 23, tzinfo=zone)]
    records = []
    for _ in range(120):
        base = rng.choice(bases)
        at = base.astimezone(datetime.timezone.utc) + datetime.timedelta(
            seconds=rng.randrange(-2 * 86400, 2 * 86400))
        if rng.random() < 0.5:
            at = at.replace(second=0)
        stretches = []
        for _ in range(rng.randint(1, 4)):
            length = datetime.timedelta(seconds=rng.choice(
                [rng.randrange(60, 5400), rng.randrange(3600, 30 * 3600)]))
            shown = rng.choice([zone] * 6 + others)
            nanos = rng.choice([0, 0, rng.randrange(1, 10**9)])
            stretches.append(stretch(rfc3339(moment(at.astimezone(shown), nanos)),
                                     rfc3339(moment((at + length).astimezone(shown)))))
            at += length + datetime.timedelta(seconds=rng.randrange(0, 1800))
        records.append(record(stretches, rng.choice([None, [], ["work"], ["work", "read"]]),
                              completed=rng.random() < 0.7))
    # Keys are start texts; later duplicates replace earlier ones, as in the store.
    return list({json.loads(r)["start_time"]: r for r in records}.values())


@pytest.mark.parametrize("tz", ["Europe/Berlin", "America/New_York"])
def test_random_histories_match_the_reference_program(dbfixture, stats_ref, home, tz):  # noqa: F811
    zone = zoneinfo.ZoneInfo(tz)
    home.env["TZ"] = tz
    rng = random.Random(tz)
    write_store(dbfixture, home, random_history(rng, zone))
    db = str(home.data / "pomly" / "pomly.db")
    env = dict(os.environ, TZ=tz)
    ranges = [("2024-03-09", "2024-03-11"), ("2024-03-30", "2024-04-01"), ("2024-10-26", "2024-11-04"),
              ("2024-12-30", "2025-01-01"), ("2024-01-01", "2024-12-31"), ("2024-03-31", "2024-03-31")]
    for first, last in ranges:
        start = datetime.datetime.fromisoformat(first).replace(tzinfo=zone)
        end = datetime.datetime.fromisoformat(last).replace(hour=23, minute=59, second=59, tzinfo=zone)
        ours = home.run("stats", "--json", "--start", first, "--end", f"{last} 11:59:59 PM")
        assert ours.returncode == 0, ours.stdout
        ref = subprocess.run([stats_ref, "range", rfc3339(start), rfc3339(end), db], env=env,
                             capture_output=True, text=True, check=True)
        assert without_goal(ours.stdout) == ref.stdout, (first, last)
    ours = home.run("stats", "--json", "--period", "all-time")
    ref = subprocess.run([stats_ref, "stats", "all-time", db], env=env, capture_output=True,
                         text=True, check=True)
    assert without_goal(ours.stdout) == ref.stdout


def test_summary_in_a_terminal_fits_its_width(dbfixture, home, tmp_path):  # noqa: F811
    """stats --summary in a tmux pane 60 columns wide, without COLUMNS: the
    terminal's own width is used, and the screen shows every line whole."""
    write_store(dbfixture, home, SESSIONS)
    sock = str(tmp_path / "tmux.sock")
    conf = tmp_path / "tmux.conf"
    conf.write_text("set -g remain-on-exit on\nset -g status off\n")

    def tmux(*args):
        return subprocess.run(["tmux", "-u", "-S", sock, *args], env=home.env, check=True,
                              capture_output=True, text=True, timeout=10).stdout

    # The exit status is printed after the program's output: tmux may mark the
    # pane dead before it has read what the program wrote, but once the status
    # line shows, everything before it has been read.
    tmux("-f", str(conf), "new-session", "-d", "-x", "60", "-y", "40", "sh", "-c",
         '"$0" "$@"; echo "exit status $?"', BIN, "stats", "--summary", *WEEK)
    try:
        deadline = time.time() + 20
        while True:
            # The pane's history too: the lines may have scrolled off the screen.
            screen = [line.rstrip()
                      for line in tmux("capture-pane", "-p", "-S", "-100").splitlines()]
            status = [line for line in screen if line.startswith("exit status ")]
            if status:
                break
            assert time.time() < deadline, "the summary did not end:\n" + "\n".join(screen)
            time.sleep(0.05)
    finally:
        subprocess.run(["tmux", "-S", sock, "kill-server"], capture_output=True)
    assert status == ["exit status 0"], screen
    shown = [line for line in screen[:screen.index(status[0])] if line]
    assert shown[0] == "Statistics 2024-03-04 to 2024-03-10 (7 days)"
    assert "Total time  1h 50m" in shown
    assert "Time per day" in shown
    bars = shown[shown.index("Time per day") + 1:]
    assert [b[:9] for b in bars] == ["Mon 03-04", "Tue 03-05", "Wed 03-06", "Thu 03-07",
                                     "Fri 03-08", "Sat 03-09", "Sun 03-10"]
    # Thursday's 30 minutes are the most: its bar fills the pane's width.
    assert len(bars[3]) == 60 and bars[3].endswith("█ 30m"), bars[3]
    assert all(len(line) <= 60 for line in shown)


def test_the_daily_goal_and_the_streak_in_the_document_and_the_summary(dbfixture, home):  # noqa: F811
    """The settings file's goal and the current streak end the document and
    add two lines to the summary; the flag overrides the file. A settings file
    whose goal doesn't read costs the goal only: the document stays whole."""
    now = datetime.datetime.now().astimezone().replace(microsecond=0)
    # Three days in a row up to today (or up to yesterday just after
    # midnight: a streak may end yesterday).
    starts = [now - datetime.timedelta(days=d, minutes=30) for d in (2, 1, 0)]
    write_store(dbfixture, home, [
        record([stretch(s.isoformat(), (s + datetime.timedelta(minutes=25)).isoformat())],
               ["goal"]) for s in starts])
    config = home.config / "pomly" / "config.yml"
    config.parent.mkdir(parents=True, exist_ok=True)

    config.write_text("daily_goal: 1\n")
    _, doc = stats(home)
    assert (doc["daily_goal"], doc["streak"]) == ({"kind": "sessions", "target": 1}, 3)
    _, doc = stats(home, "--daily-goal", "2h")
    assert (doc["daily_goal"], doc["streak"]) == ({"kind": "duration", "target": 120 * MIN}, 0)
    summary = home.run("stats", "--summary", env={"NO_COLOR": "1", "COLUMNS": "80"})
    assert summary.returncode == 0, summary.stdout
    lines = summary.stdout.splitlines()
    assert "Daily goal  1 session a day" in lines and "Streak      3 days" in lines

    config.write_text("daily_goal: 0\n")
    _, doc = stats(home)
    assert (doc["daily_goal"], doc["streak"]) == (None, 3)
    assert any(r.get("msg") == "unable to read the daily goal" for r in home.log_records())
    summary = home.run("stats", "--summary", env={"NO_COLOR": "1"})
    assert summary.returncode == 0 and 'invalid daily goal "0"' in summary.stdout
    assert "Daily goal" not in summary.stdout
    bad_flag = home.run("stats", "--json", "--daily-goal", "soon")
    assert bad_flag.returncode != 0 and 'invalid daily goal "soon"' in bad_flag.stdout
