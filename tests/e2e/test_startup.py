"""Start-up, version output and the handling of a failed run."""
import os


def test_version_prints_two_lines_without_network(home):
    r = home.run("--version", env={"NO_COLOR": ""})
    assert r.returncode == 0
    lines = r.stdout.splitlines()
    assert lines[0] == "pomly version v1.4.2"
    assert lines[1].startswith("https://") and lines[1].endswith("/releases/v1.4.2")
    assert len(lines) == 2


def test_failed_run_logs_once_after_the_after_hook(home):
    r = home.run("list", "--nosuch", env={"NO_COLOR": "1", "POMLY_ENV": " test "})
    assert r.returncode == 1
    assert r.stdout.startswith("Incorrect Usage: flag provided but not defined: -nosuch\n\n")
    assert r.stdout.endswith("flag provided but not defined: -nosuch\n")
    records = home.log_records("test")
    assert [rec["msg"] for rec in records] == ["exiting pomly", "an error occurred"]
    last = records[-1]
    assert list(last)[:4] == ["time", "level", "msg", "pid"]
    assert last["level"] == "ERROR"
    assert last["error"] == "flag provided but not defined: -nosuch"
    assert isinstance(last["pid"], int)
    assert not home.log_path().exists(), "POMLY_ENV selects the log file"


def test_error_line_colours_follow_the_before_hook(home):
    # Before the hook ran: the standard style, two spaces around ERROR.
    out, status = home.run_tty("--nosuch")
    assert status == 1
    assert "\x1b[30;101m  ERROR  \x1b[0m" in out
    # After it: the restyled label.
    out, status = home.run_tty("list", "--nosuch")
    assert status == 1
    assert "\x1b[41;30m ERROR \x1b[0m" in out


def test_unusable_folders_print_and_exit_without_a_record(home, tmp_path):
    blocker = tmp_path / "blocker"
    blocker.write_text("")
    r = home.run("--version", env={"XDG_CONFIG_HOME": str(blocker),
                                   "XDG_CONFIG_DIRS": str(blocker / "x"),
                                   "NO_COLOR": ""})
    assert r.returncode == 1
    assert r.stdout == ("could not create any of the following paths: "
                        f"{blocker}/pomly, {blocker}/x/pomly\n")
    assert not home.log_path().exists()


def test_help_for_an_unknown_topic_exits_3(home):
    r = home.run("help", "nosuch", env={"NO_COLOR": ""})
    assert r.returncode == 3
    assert r.stderr == "No help topic for 'nosuch'\n"
    assert home.log_records() == []
