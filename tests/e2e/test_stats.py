"""`pomly stats --json` over database files written by the reference engine.

The files are written through dbfixture (a small Go program beside this file),
so the program reads a file it did not write."""
import json
import subprocess

from test_sessions import dbfixture  # noqa: F401  (the fixture that builds the tool)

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
    assert [k for k, _ in pairs] == KEYS
    return result.stdout, json.loads(result.stdout)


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


def test_errors(dbfixture, home):  # noqa: F811
    damaged = record([stretch("2024-03-05T09:00:00+01:00", "2024-03-05T25:00:00+01:00")],
                     ["work"])
    write_store(dbfixture, home, SESSIONS + [damaged])
    result = home.run("stats", "--json", *WEEK)
    assert result.returncode == 1
    # The error line only: no part of a document.
    assert "2024-03-05T25:00:00+01:00" in result.stdout
    assert "{" not in result.stdout and "null" not in result.stdout
    # A range needs a start.
    result = home.run("stats", "--json", "--end", "2024-03-10")
    assert result.returncode == 1
    assert "please provide a valid start date" in result.stdout
