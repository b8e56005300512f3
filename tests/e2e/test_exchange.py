"""export and import: the formats as other programs read them (Python's csv
module, python3-icalendar), imports of exports, of another machine's database
file and of Timewarrior's export, and two machines merged both ways.

Stores are written by the reference engine through dbfixture, so the program
reads and merges files it did not write."""
import csv
import hashlib
import io
import json
import os
import shutil
import subprocess

import pytest

from conftest import Home, dump_db


def record(start, end, tags=None, completed=True, name="Work session"):
    """A stored session in the program's own compact form."""
    timeline = [{"start_time": start, "end_time": end}] if end != "0001-01-01T00:00:00Z" else None
    return json.dumps({"start_time": start, "end_time": end, "name": name, "tags": tags,
                       "timeline": timeline, "duration": 1500000000000, "completed": completed},
                      separators=(",", ":"))


def key(rec):
    return json.loads(rec)["start_time"]


TIMER = json.dumps({"opts": None, "paused_time": "2024-03-05T14:20:00+01:00",
                    "start_time": "2024-03-05T14:07:00+01:00",
                    "session_key": "2024-03-05T14:07:00+01:00", "work_cycle": 1},
                   separators=(",", ":"))
SESSIONS = [
    record("2024-03-01T09:00:00+01:00", "2024-03-01T09:25:00+01:00", ["keep"]),
    record("2024-03-05T14:07:00+01:00", "2024-03-05T14:32:00+01:00", ["work", "a,\"b\""]),
    record("2024-03-06T00:05:00+01:00", "0001-01-01T00:00:00Z", None, False),
]


def write_store(tool, path, sessions, timers=()):
    path.parent.mkdir(parents=True, exist_ok=True)
    lines = ["pomly\tversion\tv1.4.2"]
    lines += [f"timers\t{json.loads(t)['start_time']}\t{t}" for t in timers]
    lines += [f"sessions\t{key(r)}\t{r}" for r in sessions]
    subprocess.run([tool, "write", str(path)], input="\n".join(lines) + "\n", text=True,
                   check=True)


def db_path(home):
    return home.data / "pomly" / "pomly.db"


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def ok(result):
    assert result.returncode == 0, result.stdout + result.stderr
    return result.stdout


@pytest.fixture
def home_factory(tmp_path):
    """Makes further homes: the other machines of a test."""
    made = []

    def make():
        root = tmp_path / f"machine{len(made) + 1}"
        root.mkdir()
        made.append(Home(root))
        return made[-1]
    return make


@pytest.fixture
def filled(dbfixture, home):
    write_store(dbfixture, db_path(home), SESSIONS, [TIMER])
    return home


def test_export_json_is_the_stored_records_and_round_trips(filled, tmp_path, home_factory):
    home = filled
    out = ok(home.run("export"))
    assert out == "".join(r + "\n" for r in SESSIONS)
    assert ok(home.run("export", "--period", "all-time", "--tag", "keep")) == SESSIONS[0] + "\n"
    # Into a file, which a second home imports: both list the same.
    target = tmp_path / "backup.jsonl"
    assert ok(home.run("export", "--output", str(target))) == ""
    assert target.read_text() == out
    other = home_factory()
    assert ok(other.run("import", str(target))) == "3 added, 0 already present, 0 conflicts\n"
    assert ok(other.run("list", "--json", "--period", "all-time")) == \
        ok(home.run("list", "--json", "--period", "all-time"))


def test_export_csv_reads_back_with_pythons_csv_module(filled, tmp_path):
    target = tmp_path / "sessions.csv"
    ok(filled.run("export", "--format", "csv", "--output", str(target)))
    raw = target.read_bytes()
    assert raw.count(b"\r\n") == 4 and raw.count(b"\n") == 4
    with open(target, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    assert rows == [
        ["start", "end", "name", "tags", "planned_seconds", "worked_seconds", "completed"],
        ["2024-03-01T09:00:00+01:00", "2024-03-01T09:25:00+01:00", "Work session", "keep",
         "1500", "1500", "true"],
        ["2024-03-05T14:07:00+01:00", "2024-03-05T14:32:00+01:00", "Work session",
         "work,a,\"b\"", "1500", "1500", "true"],
        ["2024-03-06T00:05:00+01:00", "", "Work session", "", "1500", "0", "false"],
    ]


def test_export_ics_reads_back_with_icalendar(filled, tmp_path):
    icalendar = pytest.importorskip("icalendar")
    target = tmp_path / "sessions.ics"
    ok(filled.run("export", "--format", "ics", "--output", str(target)))
    out = target.read_bytes()
    assert out.count(b"\n") == out.count(b"\r\n")
    cal = icalendar.Calendar.from_ical(out)
    events = [c for c in cal.walk() if c.name == "VEVENT"]
    assert [str(e["UID"]) for e in events] == [key(r) + "@pomly" for r in SESSIONS]
    assert [e.decoded("DTSTART").isoformat() for e in events] == [
        "2024-03-01T08:00:00+00:00", "2024-03-05T13:07:00+00:00", "2024-03-05T23:05:00+00:00"]
    assert events[0].decoded("DTEND").isoformat() == "2024-03-01T08:25:00+00:00"
    assert "DTEND" not in events[2]
    assert [str(e["SUMMARY"]) for e in events] == ["Work session"] * 3
    assert [str(c) for c in events[0]["CATEGORIES"].cats] == ["keep"]
    # python3-icalendar 4.0 splits CATEGORIES at escaped commas too: the
    # escaping of a tag that holds one is checked on the text.
    assert b'\r\nCATEGORIES:work,a\\,"b"\r\n' in out
    assert str(events[2]["DESCRIPTION"]) == "abandoned, planned 1500 s, worked 0 s"


def test_export_errors_leave_the_output_alone(filled, tmp_path):
    target = tmp_path / "keep.csv"
    target.write_text("old")
    r = filled.run("export", "--format", "xml", "--output", str(target))
    assert r.returncode == 1
    assert 'unknown export format "xml": use json, csv or ics' in r.stdout + r.stderr
    r = filled.run("export", "--output", str(tmp_path / "missing" / "out.jsonl"))
    assert r.returncode == 1 and "open " in r.stdout + r.stderr
    assert target.read_text() == "old"
    assert not [p for p in tmp_path.iterdir() if ".tmp-" in p.name]


def test_import_reports_present_and_conflicting_sessions(filled, tmp_path):
    home = filled
    before = digest(db_path(home))
    incoming = [
        SESSIONS[0],  # already present
        record("2024-03-05T14:07:00+01:00", "2024-03-05T14:32:00+01:00", ["changed"]),
        record("2024-03-01T09:20:00+01:00", "2024-03-01T09:45:00+01:00", ["late"]),
        record("2024-03-02T10:00:00+01:00", "2024-03-02T10:25:00+01:00", ["new"]),
    ]
    src = tmp_path / "in.jsonl"
    src.write_text("\n".join(incoming) + "\n")
    report = (
        "1 added, 1 already present, 2 conflicts\n"
        f"conflict 2024-03-05T14:07:00+01:00 ({src}:2): "
        "a different session is stored under this key\n"
        f"conflict 2024-03-01T09:20:00+01:00 ({src}:3): "
        "overlaps the stored session 2024-03-01T09:00:00+01:00\n")
    assert ok(home.run("import", "--dry-run", str(src))) == report
    assert digest(db_path(home)) == before
    assert ok(home.run("import", str(src))) == report
    listed = json.loads(ok(home.run("list", "--json", "--period", "all-time")))
    assert [s["start_time"] for s in listed] == [
        "2024-03-01T09:00:00+01:00", "2024-03-02T10:00:00+01:00", "2024-03-05T14:07:00+01:00",
        "2024-03-06T00:05:00+01:00"]
    # Twice: nothing more to add; the conflicts stay conflicts.
    assert ok(home.run("import", str(src))).startswith("0 added, 2 already present, 2 conflicts\n")

    # With --replace the conflicting sessions take the place of the stored ones.
    assert ok(home.run("import", "--replace", str(src))) == report.replace(
        "1 added, 1 already present", "0 added, 2 already present").replace(
        "conflict ", "replaced ")
    listed = json.loads(ok(home.run("list", "--json", "--period", "all-time")))
    assert [s["tags"] for s in listed] == [["late"], ["new"], ["changed"], None]


def test_import_of_bad_input_adds_nothing(filled, tmp_path):
    home = filled
    before = ok(home.run("export"))
    good = record("2024-04-01T09:00:00+02:00", "2024-04-01T09:25:00+02:00")
    bad = tmp_path / "bad.jsonl"
    bad.write_text(good + "\n" + good[:30] + "\n")
    r = home.run("import", str(bad))
    assert r.returncode == 1
    assert f"{bad}:2: member \"start_time\": invalid JSON: unterminated string" in r.stdout
    good_file = tmp_path / "good.jsonl"
    good_file.write_text(good + "\n")
    missing = tmp_path / "missing.jsonl"
    r = home.run("import", str(good_file), str(missing))
    assert r.returncode == 1 and f"open {missing}: No such file or directory" in r.stdout
    r = home.run("import")
    assert r.returncode == 1 and "name the files to import" in r.stdout
    assert ok(home.run("export")) == before


def test_import_of_list_json_from_standard_input(filled, home_factory):
    listed = ok(filled.run("list", "--json", "--period", "all-time"))
    other = home_factory()
    assert ok(other.run("import", "-", input=listed)) == "3 added, 0 already present, 0 conflicts\n"
    assert ok(other.run("list", "--json", "--period", "all-time")) == listed


# Two machines with interleaved sessions, two of them on both (synced before).
SHARED = [record("2024-03-04T09:00:00+01:00", "2024-03-04T09:25:00+01:00", ["both"]),
          record("2024-03-06T15:00:00+01:00", "2024-03-06T15:25:00+01:00", None)]
ONLY_A = [record(f"2024-03-0{d}T10:00:00+01:00", f"2024-03-0{d}T10:25:00+01:00", ["a"])
          for d in (1, 3, 5, 7)] + [record("2024-03-09T08:00:00Z", "2024-03-09T08:25:00Z",
                                           ["a", "utc"])]
ONLY_B = [record(f"2024-03-0{d}T11:00:00+01:00", f"2024-03-0{d}T11:25:00+01:00", ["b"], d != 4)
          for d in (2, 3, 4, 8)]


def test_two_machines_merged_both_ways_list_the_same(dbfixture, home_factory, capsys):
    a, b = home_factory(), home_factory()
    timer_a = [TIMER.replace("2024-03-05T14:07:00+01:00", key(ONLY_A[2]))]
    write_store(dbfixture, db_path(a), SHARED + ONLY_A, timer_a)
    write_store(dbfixture, db_path(b), SHARED + ONLY_B)
    # A sync tool keeps the other machine's file beside ours: copies here.
    copy_of_a, copy_of_b = a.root / "from-a.db", b.root / "from-b.db"
    shutil.copy(db_path(a), copy_of_a)
    shutil.copy(db_path(b), copy_of_b)
    before_b = digest(copy_of_b)
    beside_b = sorted(os.listdir(b.root))

    assert ok(a.run("import", str(copy_of_b))) == "4 added, 2 already present, 0 conflicts\n"
    assert digest(copy_of_b) == before_b, "the other machine's file is read, never written"
    assert sorted(os.listdir(b.root)) == beside_b, "no lock or journal file beside it"
    assert ok(b.run("import", str(copy_of_a))) == "5 added, 2 already present, 0 conflicts\n"

    list_a = ok(a.run("list", "--json", "--period", "all-time"))
    list_b = ok(b.run("list", "--json", "--period", "all-time"))
    assert list_a == list_b
    assert len(json.loads(list_a)) == 11
    week = ["--start", "2024-03-01", "--end", "2024-03-10"]
    stats_a = ok(a.run("stats", "--json", *week))
    assert stats_a == ok(b.run("stats", "--json", *week))
    assert ok(a.run("export", "--format", "csv")) == ok(b.run("export", "--format", "csv"))
    # Paused timers stay with their machine.
    assert list(dump_db(dbfixture, db_path(a)).get("timers", {}).values()) == timer_a
    assert dump_db(dbfixture, db_path(b)).get("timers", {}) == {}
    # Merging again changes nothing.
    assert ok(a.run("import", str(copy_of_b))) == "0 added, 6 already present, 0 conflicts\n"
    with capsys.disabled():
        print(f"\nmerge: A {len(SHARED + ONLY_A)} + B {len(SHARED + ONLY_B)} sessions, "
              f"{len(SHARED)} shared -> both list {len(json.loads(list_a))} "
              f"({len(list_a)} bytes), stats {len(stats_a)} bytes equal")


def test_import_from_timewarrior(home, tmp_path):
    timew = shutil.which("timew")
    if not timew:
        pytest.skip("timew is not installed (scripts/setup installs timewarrior)")
    env = dict(home.env, TIMEWARRIORDB=str(tmp_path / "timew"))

    def tw(*args):
        return subprocess.run([timew, *args], env=env, capture_output=True, text=True,
                              check=True).stdout

    tw(":yes", "track", "2024-03-10T09:00:00", "-", "2024-03-10T09:25:00", "deep", "work")
    tw("track", "2024-03-10T10:00:00", "-", "2024-03-10T10:45:00", "with space")
    tw("track", "2024-03-10T11:00:00", "-", "2024-03-10T11:10:00")
    exported = tmp_path / "timew.json"
    exported.write_text(tw("export"))
    intervals = json.loads(exported.read_text())
    assert len(intervals) == 3

    assert ok(home.run("import", "--from", "timewarrior", str(exported))) == \
        "3 added, 0 already present, 0 conflicts\n"
    listed = json.loads(ok(home.run("list", "--json", "--period", "all-time")))

    def stretch(s, e):
        return {"start_time": s, "end_time": e}
    want = [
        ("2024-03-10T09:00:00+01:00", "2024-03-10T09:25:00+01:00", ["deep", "work"], 1500),
        ("2024-03-10T10:00:00+01:00", "2024-03-10T10:45:00+01:00", ["with space"], 2700),
        ("2024-03-10T11:00:00+01:00", "2024-03-10T11:10:00+01:00", None, 600),
    ]
    assert listed == [{"start_time": s, "end_time": e, "name": "Work session", "tags": t,
                       "timeline": [stretch(s, e)], "duration": d * 10**9, "completed": True}
                      for s, e, t, d in want]
    # Tracking goes on; the next export imports only what is new.
    tw("track", "2024-03-10T12:00:00", "-", "2024-03-10T12:25:00", "deep")
    exported.write_text(tw("export"))
    assert ok(home.run("import", "--from", "timewarrior", str(exported))) == \
        "1 added, 3 already present, 0 conflicts\n"
